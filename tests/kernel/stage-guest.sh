# The real-kernel stage's runs, in the guest's chroot (POSIX sh, sourced after lib.sh; run.sh
# sets ROMLIFT to the console program and PROBE to a copy of it in a folder under /tmp). scsi_debug is loaded as one KTV "DVDRW JJX-573" in boot
# mode at LUN 0 with a second LUN beside it, logging every command it receives (opts=1).
# Each run leaves LABEL.{rc,out,err,trace,json,dmesg} and LABEL.devices (the SCSI devices at its
# start, "H:C:T:L type") in the results folder; check_stage.py judges them on the host.

# The first block of the main region of a family D upload (WRITE BUFFER mode 05h, offset 0,
# control 40h), after the 64 blocks of the upper region.
main_region='cmd 3b 05 00 00 00 00 00 20 00 40'
run_limit=600
signal_all="$KSTAGE/busybox killall"

# The scsi_debug drive at LUN 0 and its nodes.
drive_hctl=$(basename "$(ls -d /sys/bus/pseudo/drivers/scsi_debug/adapter0/host*/target*/*:0:0:0)")
drive_sg() { basename "$(ls -d /sys/bus/scsi/devices/"$drive_hctl"/scsi_generic/sg* 2>/dev/null)" 2>/dev/null; }
drive_sr() { basename "$(ls -d /sys/bus/scsi/devices/"$drive_hctl"/block/sr* 2>/dev/null)" 2>/dev/null; }
echo "$drive_hctl" >drive.hctl

devices() {
  for d in /sys/bus/scsi/devices/*:*:*:*; do
    echo "$(basename "$d") $(cat "$d/type")"
  done
}

# run LABEL ARGS...: the console with its trace and report, input closed, as root or as the
# user $as_user names ("uid:gid").
run() {
  label=$1
  shift
  devices >"$label.devices"
  kbb dmesg -c >/dev/null
  echo "kstage: run $label" >/dev/kmsg
  began=$(date +%s)
  if [ -n "${as_user:-}" ]; then
    set -- /usr/bin/setpriv --reuid="${as_user%:*}" --regid="${as_user#*:}" --clear-groups -- "$ROMLIFT" \
      --trace="$label.trace" --report="$label.json" "$@"
  else
    set -- "$ROMLIFT" --trace="$label.trace" --report="$label.json" "$@"
  fi
  kbb timeout -s KILL "$run_limit" "$@" </dev/null >"$label.out" 2>"$label.err"
  echo $? >"$label.rc"
  finish "$label"
}

finish() {
  echo "   $1: exit status $(cat "$1.rc") after $(($(date +%s) - began)) s"
  sleep 1 # what the kernel does once the program ends (the drive given back) is logged too
  kbb dmesg -c >"$1.dmesg"
  ls /sys/bus/scsi/devices/"$drive_hctl"/block 2>/dev/null >"$1.after"
}

# The drive answers the package's revision from the main region of the upload on. The program
# reads the revision again only once the upload is over, so the device answers as a drive
# restarting on new firmware would, and a watcher that lags behind the device's log by seconds
# (the guest shares its processors with the program) still acts in time.
new_revision_after_upload() {
  kstage_set inq_rev BOOT
  kstage_when 1 "$drive_hctl" "$main_region" \
    ". $KSTAGE/lib.sh; kstage_set inq_rev 1.02; echo \"\$(date +%T.%N) new revision\" >>watchers.log"
  revision_watcher=$kstage_watcher
}
revision_back() {
  kill "$revision_watcher" 2>/dev/null
  kstage_set inq_rev BOOT
}

echo "$(date +%T) == the start: a program in a folder of this machine's /tmp, which the guest has of its own"
"$PROBE" --version >probe-guest.out 2>probe-guest.err
echo $? >probe-guest.rc

echo "$(date +%T) == the check of a drive in boot mode"
run check /check

echo "$(date +%T) == a command that times out: the first one of the check (scsi_debug ignores it)"
kstage_set opts 5
kstage_set every_nth -1
kstage_when 1 "$drive_hctl" "cmd " ". $KSTAGE/lib.sh; kstage_set every_nth 0; kstage_set opts 1"
run timeout /check
kill "$kstage_watcher" 2>/dev/null
kstage_set every_nth 0
kstage_set opts 1

echo "$(date +%T) == an identity padded with NUL bytes"
kstage_set inq_product 'DVDRW JJX-573'
run nul-identity /check
kstage_set inq_product 'DVDRW JJX-573   '

echo "$(date +%T) == a device whose INQUIRY says it is a disk, though the kernel took it for a CD/DVD drive"
kstage_set ptype 0
run disk-type /check
kstage_set ptype 5

echo "$(date +%T) == a node that another program holds exclusively"
python3 -c "
import os, sys, time
fd = os.open('/dev/$(drive_sg)', os.O_RDWR | os.O_EXCL | os.O_NONBLOCK)
print('held', flush=True)
time.sleep(3600)" >holder.out &
holder=$!
while kill -0 "$holder" 2>/dev/null && ! grep -qs held holder.out; do sleep 0.2; done
run busy-check /check
run busy-update /s
kill "$holder"
wait "$holder" 2>/dev/null

echo "$(date +%T) == a user who may not open the node"
chmod 777 .
as_user=65534:65534
run permission-check /check
run permission-update /s
as_user=

echo "$(date +%T) == the unattended update of the drive in boot mode"
new_revision_after_upload
run update /s /lfo
revision_back
mv outfile update.outfile 2>/dev/null

echo "$(date +%T) == bystanders: a disk and another CD/DVD drive (QEMU's, another model), another LUN"
kstage_load virtio_scsi
sleep 2
new_revision_after_upload
run bystanders /s
revision_back

echo "$(date +%T) == stop signals while blocks are in the kernel"
new_revision_after_upload
# From the 20th block on, each command takes 100 ms (25 jiffies), so the signals reach the
# program while a command waits in the kernel.
kstage_when 20 "$drive_hctl" "cmd 3b 05" \
  ". $KSTAGE/lib.sh; kstage_set delay 25; sleep 0.35; $signal_all -TERM romlift; sleep 0.35
   $signal_all -INT romlift; sleep 0.35; $signal_all -TERM romlift; sleep 0.3; kstage_set delay 0"
signal_watcher=$kstage_watcher
run signal /s
kill "$signal_watcher" 2>/dev/null
revision_back

echo "$(date +%T) == stop and continue while blocks are in the kernel"
new_revision_after_upload
# From the 20th block on, each command takes about 30 ms (8 jiffies at the 250 Hz of Debian's
# kernel), and the program is stopped and continued eight times. A stop cannot be held: a command
# the kernel holds when the program stops must still reach the device once. Each stop is marked
# in the kernel log, so that the check sees it fell within the upload.
held=$(cat /sys/module/scsi_debug/parameters/delay)
kstage_when 20 "$drive_hctl" "cmd 3b 05" \
  ". $KSTAGE/lib.sh; kstage_set delay 8; for pair in 1 2 3 4 5 6 7 8; do sleep 0.2
   echo \"kstage: stop \$pair\" >/dev/kmsg; $signal_all -STOP romlift; sleep 0.1
   $signal_all -CONT romlift; done; kstage_set delay $held"
stop_watcher=$kstage_watcher
run stop-continue /s
kill "$stop_watcher" 2>/dev/null
kstage_set delay "$held"
revision_back

echo "$(date +%T) == a program reading the drive's block node all through the update"
sr=$(drive_sr)
(while :; do dd if="/dev/$sr" of=/dev/null bs=2048 count=1 2>/dev/null; sleep 0.05; done) &
reader=$!
sleep 1
new_revision_after_upload
run reader /s
revision_back
kill "$reader"
wait "$reader" 2>/dev/null

echo "$(date +%T) == the SCSI generic driver not loaded"
kbb rmmod sg
new_revision_after_upload
run nosg-check /check
run nosg-update /s
revision_back
kstage_load sg

if [ -n "${WIN32:-}" ]; then
  . "$ROOT/tests/kernel/stage-windows.sh"
fi
