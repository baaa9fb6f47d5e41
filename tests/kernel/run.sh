#!/usr/bin/env bash
# The real-kernel stage: Debian's own kernel under QEMU, scsi_debug as a KTV "DVDRW JJX-573" in
# boot mode, and the console program as built (build/dev/bin/romlift, or ROMLIFT_KSTAGE_PROGRAM)
# run against it case after case in one guest (stage-guest.sh); check_stage.py then holds each
# run's exit code, lines and report, and the device's own command log against the trace.
# Then the shipped 32-bit Windows program (build/win32/bin/romlift.exe, or ROMLIFT_KSTAGE_WIN32)
# under 32-bit Wine in the same guest (stage-windows.sh); ROMLIFT_KSTAGE_WINDOWS=0 leaves it out.
# Results: build/kernel-stage (or ROMLIFT_KSTAGE_RESULTS). Ends non-zero when a case fails that
# check_stage.py does not list as a known failure, or when the guest does not finish.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd -P)

program=$(realpath -m "${ROMLIFT_KSTAGE_PROGRAM:-$root/build/dev/bin/romlift}")
results=${ROMLIFT_KSTAGE_RESULTS:-$root/build/kernel-stage}
windows=${ROMLIFT_KSTAGE_WINDOWS:-1}
win32=$(realpath -m "${ROMLIFT_KSTAGE_WIN32:-$root/build/win32/bin/romlift.exe}")
# The Wine prefix's template, made once and kept while Wine and its recipe stay.
wine_cache=${ROMLIFT_WINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/romlift-wine}
. tests/kernel/guest.sh
kstage_unshowable "$root" "$(dirname "$program")" "$results" || exit 2
if [ "$windows" = 1 ]; then
  kstage_unshowable "$(dirname "$win32")" "$wine_cache" || exit 2
  dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "ok installed" ||
    { echo "kstage: the Windows part needs 32-bit Wine (wine32:i386, scripts/setup-debian.sh)" >&2; exit 2; }
fi

if [ -z "${ROMLIFT_KSTAGE_PROGRAM:-}" ]; then
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target romlift
fi
[ "$windows" = 1 ] || echo "kstage: the Windows program's cases are left out (ROMLIFT_KSTAGE_WINDOWS=$windows)"
if [ "$windows" = 1 ] && [ -z "${ROMLIFT_KSTAGE_WIN32:-}" ]; then
  cmake --build --preset dev --target romlift_shipped_package
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target romlift
fi
kstage_prepare

rm -rf "$results"
mkdir -p "$results"
# A copy of the program in a folder of its own under /tmp, which the guest has of its own too:
# the stage's start shows the guest that folder as this machine has it, wherever the checkout is.
probe=$(mktemp -d /tmp/kstage-probe.XXXXXX)
trap 'rm -rf "$probe"' EXIT
cp "$program" "$probe/romlift"
"$probe/romlift" --version >"$results/probe-host.out"
# keep_wine_template TEMPLATE: the prefix made in TEMPLATE.tmp becomes the template (a folder
# the guest reads) with its archive of links beside it (wine_links.py).
keep_wine_template() {
  rm -rf "$1" && mv "$1.tmp" "$1"
  python3 tests/kernel/wine_links.py "$1"
}

script=$results/stage.sh
printf "ROOT='%s'\nROMLIFT='%s'\nPROBE='%s'\n" "$root" "$program" "$probe/romlift" >"$script"
memory=1024
if [ "$windows" = 1 ]; then
  key=$( (dpkg-query -W -f='${Version}' wine32:i386; cat tests/e2e/prepare_prefix.sh) | sha256sum | cut -c1-16)
  template=$wine_cache/prefix32-$key
  mkdir -p "$wine_cache"
  # Where this machine runs 32-bit code the template is made here, in seconds; elsewhere the
  # guest makes it (minutes under TCG).
  if [ ! -f "$template.links.tar" ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo "kstage: making the Wine prefix's template $template"
    rm -rf "$template.tmp"
    bash tests/e2e/prepare_prefix.sh "$template.tmp" win32
    keep_wine_template "$template"
  fi
  printf "WIN32='%s'\n" "$win32" >>"$script"
  echo "$win32" >"$results/win32.program"
  if [ -f "$template.links.tar" ]; then
    printf "WINE_LINKS='%s'\n" "$template.links.tar" >>"$script"
  else
    memory=2048 # the prefix is made in the guest's memory
  fi
fi
printf ". '%s'\n" "$root/tests/kernel/stage-guest.sh" >>"$script"
# Bystanders that QEMU plays (attached when the case loads virtio_scsi): a disk and a CD/DVD
# drive of another model.
truncate -s 16M "$results/disk.img"

started=$(date +%s)
status=0
shares=(--share "$root" --share "$(dirname "$program")" --share "$probe")
[ "$windows" = 1 ] && shares+=(--share "$(dirname "$win32")" --share "$wine_cache")
kstage_boot --limit 2400 "${shares[@]}" --qemu -m --qemu "$memory" \
  --qemu -device --qemu virtio-scsi-pci,id=vscsi \
  --qemu -drive --qemu "if=none,id=disk,format=raw,file=${results//,/,,}/disk.img" \
  --qemu -device --qemu scsi-hd,drive=disk,bus=vscsi.0 \
  --qemu -device --qemu scsi-cd,bus=vscsi.0 \
  "$results" "$script" \
  'ptype=5 opts=1 max_luns=2 inq_vendor="KTV     " inq_product="DVDRW JJX-573   " inq_rev=BOOT' ||
  status=$?
echo "kstage: the guest ran for $(($(date +%s) - started)) s (accelerator: $(kstage_accel))"
if [ -f "$results/wine-prefix32.tar" ]; then
  rm -rf "$template.tmp" && mkdir -p "$template.tmp"
  tar -xf "$results/wine-prefix32.tar" -C "$template.tmp"
  keep_wine_template "$template"
  rm -f "$results/wine-prefix32.tar"
fi
cat "$results/kstage-script.log" 2>/dev/null || true
if [ "$status" -ne 0 ]; then
  echo "kstage: the guest's script ended with $status" >&2
  exit 1
fi
python3 tests/kernel/check_stage.py "$results"
