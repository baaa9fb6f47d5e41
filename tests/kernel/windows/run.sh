#!/usr/bin/env bash
# The Windows program on the real kernel: the stage's guest (Debian's kernel under QEMU,
# scsi_debug as a KTV "DVDRW JJX-573" in boot mode, a second LUN, QEMU's disk and CD/DVD drive)
# runs the shipped 32-bit program and the 64-bit test build under Wine with their built-in
# pass-through (windows-guest.sh), and the shipped program's end-to-end cases named below;
# check_windows.py then holds each run against the device's own log.
#   run.sh            (after scripts/test-windows.sh has built build/win32 and build/win64-test)
# Results: build/kernel-windows (or ROMLIFT_KWIN_RESULTS). The Wine prefix is made here once (in
# the guest under TCG it takes many minutes) and kept in ~/.cache/romlift-wine
# (ROMLIFT_WINE_CACHE); the guest unpacks it into its tmpfs.
set -euo pipefail
cd "$(dirname "$0")/../../.."
root=$(pwd -P)
build32=$root/build/win32
build64=$root/build/win64-test
results=${ROMLIFT_KWIN_RESULTS:-$root/build/kernel-windows}
cache=${ROMLIFT_WINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/romlift-wine}
# The shipped program's end-to-end cases (the window's update, the unattended update, the
# check, the start without a layer) are meant to run in the guest where this machine runs no
# 32-bit code; they need the 64-bit driver in a prefix with a 32-bit side, made in the guest by
# 64-bit Wine, which did not finish there yet (wineboot ended 53 under TCG). Until it does,
# ROMLIFT_KWIN_E2E32 names the cases to try.
e2e32_cases=""
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  e2e32_cases=${ROMLIFT_KWIN_E2E32:-}
fi

for file in "$build32/bin/romlift.exe" "$build64/bin/romlift.exe" "$build64/tests/e2e/romlift-e2e.exe"; do
  [ -f "$file" ] || { echo "kernel-windows: $file is missing: run scripts/test-windows.sh first" >&2; exit 2; }
done

. tests/kernel/guest.sh
kstage_prepare

# The prefix depends on Wine and on how it is made.
key=$( (dpkg-query -W -f='${Version}' wine64 wine32:i386; cat tests/e2e/prepare_prefix.sh) | sha256sum | cut -c1-16)
mkdir -p "$cache"
# Kept as a plain tar: unpacking it in the guest is then reading, not decompressing under TCG.
prefix_cache=$cache/prefix-$key.tar
if [ ! -f "$prefix_cache" ]; then
  made=$(mktemp -d)
  echo "kernel-windows: making the Wine prefix for the guest"
  bash tests/e2e/prepare_prefix.sh "$made/prefix"
  tar -cf "$prefix_cache.tmp" -C "$made/prefix" .
  mv "$prefix_cache.tmp" "$prefix_cache"
  rm -rf "$made"
fi

rm -rf "$results"
mkdir -p "$results"
# Mount points for the tmpfs the guest puts over parts of the read-only build tree.
mkdir -p "$build64/Testing" "$build64/wineprefix"
script=$results/windows.sh
{
  printf "ROOT='%s'\nBUILD32='%s'\nBUILD64='%s'\n" "$root" "$build32" "$build64"
  printf "PREFIX_CACHE='%s'\nPREFIX32_CACHE='%s'\n" "$prefix_cache" "$cache/prefix32-$key.tar"
  printf "E2E32_CASES='%s'\n" "$e2e32_cases"
  printf ". '%s'\n" "$root/tests/kernel/windows/windows-guest.sh"
} >"$script"
truncate -s 16M "$results/disk.img"

started=$(date +%s)
status=0
kstage_boot --limit 3000 --qemu -m --qemu 2560 --share "$root" --share "$cache" \
  --qemu -device --qemu virtio-scsi-pci,id=vscsi \
  --qemu -drive --qemu "if=none,id=disk,format=raw,file=$results/disk.img" \
  --qemu -device --qemu scsi-hd,drive=disk,bus=vscsi.0 \
  --qemu -device --qemu scsi-cd,bus=vscsi.0 \
  "$results" "$script" \
  'ptype=5 opts=1 max_luns=2 inq_vendor="KTV     " inq_product="DVDRW JJX-573   " inq_rev=BOOT' ||
  status=$?
[ -f "$results/prefix32.tar" ] && mv "$results/prefix32.tar" "$cache/prefix32-$key.tar"
echo "kernel-windows: the guest ran for $(($(date +%s) - started)) s (accelerator: $(kstage_accel))"
cat "$results/kstage-script.log" 2>/dev/null || true
if [ "$status" -ne 0 ]; then
  echo "kernel-windows: the guest's script ended with $status" >&2
  exit 1
fi
python3 tests/kernel/windows/check_windows.py "$results"
