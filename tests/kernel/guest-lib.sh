# Helpers for a script that runs in the guest's chroot (sourced before it, POSIX sh).
KSTAGE=/run/kstage
. "$KSTAGE/modules.sh"

kbb() { "$KSTAGE/busybox" "$@"; }

# kstage_when COUNT H:C:T:L TEXT COMMAND: runs COMMAND (sh) once COUNT records of scsi_debug's
# log for the device H:C:T:L that hold TEXT ("cmd 3b 05") have been written from now on (with
# "-" for H:C:T:L, records of the kernel log that hold TEXT); the watcher's process is
# $kstage_watcher. A mark written first tells the records that count from
# those written before; this returns once the watcher has read up to it. The watcher compares
# plain text, so that it keeps pace with a device logging every command.
kstage_marks=0
kstage_when() {
  kstage_marks=$((kstage_marks + 1))
  kstage_mark="kstage: mark $$ $kstage_marks"
  # A folder made afresh, so that no folder shown from the host (a checkout in /tmp) is in the way.
  [ -n "${kstage_marks_dir:-}" ] || kstage_marks_dir=$(mktemp -d /tmp/kstage-marks.XXXXXX)
  kstage_ready=$kstage_marks_dir/ready-$kstage_marks
  kstage_device=" $2: scsi_debug: tag="
  [ "$2" != - ] || kstage_device=
  echo "$kstage_mark" >/dev/kmsg
  "$KSTAGE/busybox" awk -v mark="$kstage_mark" -v ready="$kstage_ready" -v count="$1" \
    -v device="$kstage_device" -v text="$3" -v command="$4" '
    !on { if (index($0, mark)) { on = 1; printf "" >ready; close(ready) } next }
    (device == "" || index($0, device)) && index($0, text) && ++seen == count { system(command); exit }' </dev/kmsg &
  kstage_watcher=$!
  while [ ! -e "$kstage_ready" ] && kill -0 "$kstage_watcher" 2>/dev/null; do sleep 0.1; done
}

# kstage_set PARAMETER VALUE: sets a scsi_debug parameter; one the module refuses while
# commands are in flight (delay) is set again until it takes.
kstage_set() {
  until printf '%s' "$2" 2>/dev/null >"/sys/module/scsi_debug/parameters/$1"; do sleep 0.05; done
}

# kstage_load MODULE: loads a module the initramfs carries (sg, virtio_scsi, ...) and what it
# needs, when it is not loaded yet.
kstage_load() {
  for kstage_m in $(kstage_needs "$1"); do
    kbb grep -q "^$(basename "$kstage_m" .ko | tr - _) " /proc/modules ||
      kbb insmod "$KSTAGE/modules/$kstage_m"
  done
}

kstage_needs() {
  eval "echo \"\$NEEDS_$(echo "$1" | tr - _)\""
}
