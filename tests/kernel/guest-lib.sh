# Helpers for a script that runs in the guest's chroot (sourced before it, POSIX sh).
KSTAGE=/run/kstage
. "$KSTAGE/modules.sh"

kbb() { "$KSTAGE/busybox" "$@"; }

# kstage_when COUNT REGEX COMMAND: runs COMMAND (sh) once COUNT kernel log records written from
# now on have matched REGEX (awk's extended syntax); the watcher's process is $kstage_watcher.
# A mark written first tells the records that count from those written before.
kstage_marks=0
kstage_when() {
  kstage_marks=$((kstage_marks + 1))
  kstage_mark="kstage: mark $$ $kstage_marks"
  echo "$kstage_mark" >/dev/kmsg
  "$KSTAGE/busybox" awk -v mark="$kstage_mark" -v count="$1" -v pattern="$2" -v command="$3" '
    !on { on = index($0, mark) > 0; next }
    $0 ~ pattern && ++seen == count { system(command); exit }' </dev/kmsg &
  kstage_watcher=$!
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
