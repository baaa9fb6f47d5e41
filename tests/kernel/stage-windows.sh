# The stage's Windows runs, in the same guest after the console's (POSIX sh, sourced by
# stage-guest.sh when run.sh sets WIN32 to the shipped i686 program and WIN64 to the 64-bit
# build of the same sources). Both run under Wine in one prefix (guest-wine.sh): with the
# 32-bit demonstration layer beside the shipped program, and with no ASPI layer beside either,
# so that their built-in pass-through (IOCTL_SCSI_PASS_THROUGH_DIRECT on \\.\CdRomN) reaches
# the drive through Wine's CD-ROM code, which sends each request to /dev/srN with SG_IO. The
# guest's kernel runs 32-bit code wherever this machine's does not.

. "$ROOT/tests/kernel/guest-wine.sh"
win_began=$(date +%s)
wine_prefix "$win/prefix"
echo "   the Wine prefix is ready after $(($(date +%s) - win_began)) s"

# The drives as Wine gives them to a program: the letter ("d:") linked to a folder (the mount
# manager passes over a letter that is no link), the letter's device ("d::") linked to /dev/srN
# and the letter of type cdrom in the registry, so that the mount manager names the drive
# CdRomN; and dosdevices/cdromN linked to /dev/srN, so that opening \\.\CdRomN reaches the
# device itself. Written into the prefix's files before Wine's server starts and reads them.
# The drive, the other LUN and QEMU's drive are mapped.
node_of() { basename "$(ls -d /sys/bus/scsi/devices/"$1"/block/sr* 2>/dev/null)" 2>/dev/null; }
drive_h=${drive_hctl%%:*}
mapped="$drive_hctl ${drive_hctl%:0}:1"
for d in /sys/bus/scsi/devices/*:*:*:*; do
  h=$(basename "$d")
  [ "$(cat "$d/type")" = 5 ] && [ "${h%%:*}" != "$drive_h" ] && mapped="$mapped $h"
done
printf '\n[Software\\\\Wine\\\\Drives] 1700000000\n' >>"$WINEPREFIX/system.reg"
n=0
for hctl in $mapped; do
  letter=$(echo defgh | cut -c$((n + 1)))
  mkdir -p "$win/media/$letter"
  ln -sfn "$win/media/$letter" "$WINEPREFIX/dosdevices/$letter:"
  ln -sfn "/dev/$(node_of "$hctl")" "$WINEPREFIX/dosdevices/$letter::"
  ln -sfn "/dev/$(node_of "$hctl")" "$WINEPREFIX/dosdevices/cdrom$n"
  printf '"%s:"="cdrom"\n' "$letter" >>"$WINEPREFIX/system.reg"
  n=$((n + 1))
done
echo "$mapped" >wine-mapped

wine_services
echo "   Wine's services are up after $(($(date +%s) - win_began)) s"

winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# win_run LABEL PROGRAM ARGS...: a Windows program, copied to tmpfs alone (with the ASPI
# library $layer names beside it), with its trace and report; leaves the same files as run.
win_run() {
  label=$1
  rm -rf "$win/run" && mkdir "$win/run"
  cp "$2" "$win/run/romlift.exe"
  [ -z "${layer:-}" ] || cp "$layer" "$win/run/wnaspi32.dll"
  shift 2
  devices >"$label.devices"
  kbb dmesg -c >/dev/null
  echo "kstage: run $label" >/dev/kmsg
  began=$(date +%s)
  (cd "$win/run" && kbb timeout -s KILL "$run_limit" "$wine" romlift.exe \
    "/trace=$(winpath "$win/run/trace.jsonl")" "/report=$(winpath "$win/run/report.json")" "$@" \
    </dev/null >"$KSTAGE_RESULTS/$label.out" 2>"$KSTAGE_RESULTS/$label.err")
  echo $? >"$label.rc"
  for file in trace.jsonl:trace report.json:json outfile:outfile; do
    cp "$win/run/${file%:*}" "$label.${file#*:}" 2>/dev/null
  done
  finish "$label"
}

echo "$(date +%T) == the shipped i686 program with its demonstration layer: check and update of its drive"
layer=$WIN32_LAYER
win_run win32-demo-check "$WIN32" /check
win_run win32-demo-update "$WIN32" /s /norestart
layer=

echo "$(date +%T) == the shipped i686 program under Wine: the check of the drive in boot mode"
win_run win32-check "$WIN32" /check

echo "$(date +%T) == the shipped i686 program under Wine: the unattended update, no restart"
new_revision_after_upload
win_run win32-update "$WIN32" /s /norestart /lfo
revision_back

echo "$(date +%T) == the 64-bit program under Wine: the check and the unattended update"
win_run win64-check "$WIN64" /check
new_revision_after_upload
win_run win64-update "$WIN64" /s /norestart /lfo
revision_back

echo "$(date +%T) == the shipped i686 program under Wine: a block the device leaves unanswered"
# From the 20th block on, the 10th command the device receives (a block: during the upload it
# receives only the program's) gets no answer (scsi_debug's time-out option, which counts
# commands from when it is set); once the kernel has given up on it and aborted it, the device
# answers again (a command that comes before the watcher has told it gets no answer either).
kstage_when 1 - "scsi_debug_abort" ". $KSTAGE/lib.sh; kstage_set every_nth 0; kstage_set opts 1"
abort_watcher=$kstage_watcher
kstage_when 20 "$drive_hctl" "cmd 3b 05" ". $KSTAGE/lib.sh; kstage_set every_nth 10; kstage_set opts 5"
block_watcher=$kstage_watcher
win_run win32-timeout "$WIN32" /s /norestart
kill "$abort_watcher" "$block_watcher" 2>/dev/null
kstage_set every_nth 0
kstage_set opts 1

wine_services_end
