#!/usr/bin/env bash
# The real-kernel stage: Debian's own kernel under QEMU, scsi_debug as a KTV "DVDRW JJX-573" in
# boot mode, and the console program as built (build/dev/bin/romlift, or ROMLIFT_KSTAGE_PROGRAM)
# run against it case after case in one guest (stage-guest.sh); check_stage.py then holds each
# run's exit code, lines and report, and the device's own command log against the trace.
# Results: build/kernel-stage (or ROMLIFT_KSTAGE_RESULTS). Ends non-zero when a case fails that
# check_stage.py does not list as a known failure, or when the guest does not finish.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd -P)

program=$(realpath -m "${ROMLIFT_KSTAGE_PROGRAM:-$root/build/dev/bin/romlift}")
results=${ROMLIFT_KSTAGE_RESULTS:-$root/build/kernel-stage}
. tests/kernel/guest.sh
kstage_unshowable "$root" "$(dirname "$program")" "$results" || exit 2

if [ -z "${ROMLIFT_KSTAGE_PROGRAM:-}" ]; then
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target romlift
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
script=$results/stage.sh
printf "ROMLIFT='%s'\nPROBE='%s'\n. '%s'\n" "$program" "$probe/romlift" "$root/tests/kernel/stage-guest.sh" >"$script"
# Bystanders that QEMU plays (attached when the case loads virtio_scsi): a disk and a CD/DVD
# drive of another model.
truncate -s 16M "$results/disk.img"

started=$(date +%s)
status=0
kstage_boot --limit 2400 --share "$root" --share "$(dirname "$program")" --share "$probe" \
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
