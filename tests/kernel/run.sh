#!/usr/bin/env bash
# The real-kernel stage: Debian's own kernel under QEMU, scsi_debug as a KTV "DVDRW JJX-573" in
# boot mode, and the console program as built (build/dev/bin/romlift, or ROMLIFT_KSTAGE_PROGRAM)
# run against it case after case in one guest (stage-guest.sh); check_stage.py then holds each
# run's exit code, lines and report, and the device's own command log against the trace.
# Then the Windows programs under Wine in the same guest (stage-windows.sh): the shipped 32-bit
# one (build/win32/bin/romlift.exe, or ROMLIFT_KSTAGE_WIN32) with its demonstration layer beside
# it and without, and the 64-bit build of the same sources (build/win64-test/bin/romlift.exe, or
# ROMLIFT_KSTAGE_WIN64); ROMLIFT_KSTAGE_WINDOWS=0 leaves them out.
# Results: build/kernel-stage (or ROMLIFT_KSTAGE_RESULTS). Ends non-zero when a case fails that
# check_stage.py does not list as a known failure, or when the guest does not finish.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd -P)

program=$(realpath -m "${ROMLIFT_KSTAGE_PROGRAM:-$root/build/dev/bin/romlift}")
results=${ROMLIFT_KSTAGE_RESULTS:-$root/build/kernel-stage}
windows=${ROMLIFT_KSTAGE_WINDOWS:-1}
win32=$(realpath -m "${ROMLIFT_KSTAGE_WIN32:-$root/build/win32/bin/romlift.exe}")
win64=$(realpath -m "${ROMLIFT_KSTAGE_WIN64:-$root/build/win64-test/bin/romlift.exe}")
. tests/kernel/guest.sh
. tests/kernel/wine-template.sh
kstage_unshowable "$root" "$(dirname "$program")" "$results" || exit 2
if [ "$windows" = 1 ]; then
  kstage_unshowable "$(dirname "$win32")" "$(dirname "$win64")" "$wine_cache" || exit 2
  dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q "ok installed" ||
    { echo "kstage: the Windows part needs 32-bit Wine (wine32:i386, scripts/setup-debian.sh)" >&2; exit 2; }
fi

if [ -z "${ROMLIFT_KSTAGE_PROGRAM:-}" ]; then
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target romlift
fi
[ "$windows" = 1 ] || echo "kstage: the Windows program's cases are left out (ROMLIFT_KSTAGE_WINDOWS=$windows)"
if [ "$windows" = 1 ] && [ -z "${ROMLIFT_KSTAGE_WIN32:-}${ROMLIFT_KSTAGE_WIN64:-}" ]; then
  cmake --build --preset dev --target romlift_shipped_package
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target romlift wnaspi32
  cmake --preset win64-test >/dev/null
  cmake --build --preset win64-test --target romlift
fi
kstage_prepare
if [ "$windows" = 1 ]; then wine_template_ensure; fi

rm -rf "$results"
mkdir -p "$results"
# A copy of the program in a folder of its own under /tmp, which the guest has of its own too:
# the stage's start shows the guest that folder as this machine has it, wherever the checkout is.
probe=$(mktemp -d /tmp/kstage-probe.XXXXXX)
trap 'rm -rf "$probe"' EXIT
cp "$program" "$probe/romlift"
"$probe/romlift" --version >"$results/probe-host.out"
script=$results/stage.sh
printf "ROOT='%s'\nROMLIFT='%s'\nPROBE='%s'\n" "$root" "$program" "$probe/romlift" >"$script"
if [ "$windows" = 1 ]; then
  printf "WIN32='%s'\nWIN32_LAYER='%s'\nWIN64='%s'\nWINE_LINKS='%s'\n" "$win32" \
    "$(dirname "$(dirname "$win32")")/demo/wnaspi32.dll" "$win64" "$wine_template.links.tar" >>"$script"
  echo "$win32" >"$results/win32.program"
fi
printf ". '%s'\n" "$root/tests/kernel/stage-guest.sh" >>"$script"
# Bystanders that QEMU plays (attached when the case loads virtio_scsi): a disk and a CD/DVD
# drive of another model.
truncate -s 16M "$results/disk.img"

started=$(date +%s)
status=0
shares=(--share "$root" --share "$(dirname "$program")" --share "$probe")
[ "$windows" = 1 ] &&
  shares+=(--share "$(dirname "$(dirname "$win32")")" --share "$(dirname "$win64")" --share "$wine_cache")
kstage_boot --limit 2400 "${shares[@]}" \
  --qemu -device --qemu virtio-scsi-pci,id=vscsi \
  --qemu -drive --qemu "if=none,id=disk,format=raw,file=${results//,/,,}/disk.img" \
  --qemu -device --qemu scsi-hd,drive=disk,bus=vscsi.0 \
  --qemu -device --qemu scsi-cd,bus=vscsi.0 \
  "$results" "$script" \
  'ptype=5 opts=1 max_luns=2 inq_vendor="KTV     " inq_product="DVDRW JJX-573   " inq_rev=BOOT' ||
  status=$?
echo "kstage: the guest ran for $(($(date +%s) - started)) s (accelerator: $(kstage_accel))"
cat "$results/kstage-script.log" 2>/dev/null || true
if [ "$status" -ne 0 ]; then
  echo "kstage: the guest's script ended with $status" >&2
  exit 1
fi
python3 tests/kernel/check_stage.py "$results"
