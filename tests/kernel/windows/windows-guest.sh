# The Windows program on the real kernel, in the guest's chroot (POSIX sh, sourced after lib.sh;
# run.sh sets ROOT, BUILD32, BUILD64, PREFIX_CACHE and E2E32_CASES). scsi_debug is a KTV
# "DVDRW JJX-573" in boot mode at LUN 0 with a second LUN beside it, logging every command it
# receives (opts=1); QEMU adds a disk and a CD/DVD drive of another model.
#
# The program runs under Wine with no ASPI layer beside it, so that its built-in pass-through
# reaches the drives through Wine's CD-ROM code (SG_IO on /dev/srN); then the shipped program's
# end-to-end cases that E2E32_CASES names (the kernel here runs 32-bit code). Each run
# leaves LABEL.{rc,out,err,trace,json,dmesg,devices,after} like the console's runs.

sdebug=/sys/module/scsi_debug/parameters
last_block='cmd 3b 05 00 16 e0 00 00 20 00 40'
run_limit=900
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export HOME=/tmp WINEDEBUG=-all WINEARCH=win64

elapsed() { echo "windows: $1 after $(($(date +%s) - stage_start)) s"; }
stage_start=$(date +%s)

# Windows programs run from tmpfs: run from the 9p share, a 64-bit one faulted on a page. The
# prefix run.sh made comes here once (about 700 MB) and serves every run.
mkdir -p /tmp/win
mount -t tmpfs -o size=1600m tmpfs /tmp/win
Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=:7
base=/tmp/win/prefix
mkdir -p "$base" && tar -xzf "$PREFIX_CACHE" -C "$base"
elapsed "prefix ready"

# The drives as Wine gives them to a program: a drive letter of type cdrom, whose device is
# /dev/srN, so that Wine's mount manager names it CdRomN, and cdromN in dosdevices, so that
# opening \\.\CdRomN reaches the device itself.
node_of() { basename "$(ls -d /sys/bus/scsi/devices/"$1"/block/sr* 2>/dev/null)" 2>/dev/null; }
drive_hctl=$(basename "$(dirname "$(ls -d /sys/bus/pseudo/drivers/scsi_debug/adapter0/host*/target*/*:0:0:0/scsi_device)")")
echo "$drive_hctl" >drive.hctl
other_lun_hctl=${drive_hctl%:0}:1
kstage_load virtio_scsi
sleep 2
qemu_cd_hctl=
for d in /sys/bus/scsi/devices/*:*:*:*; do
  h=$(basename "$d")
  [ "$(cat "$d/type")" = 5 ] && [ "${h%%:*}" != "${drive_hctl%%:*}" ] && qemu_cd_hctl=$h
done

prefix=$base
unmap_drives() {
  rm -rf "$prefix"/dosdevices/?: "$prefix"/dosdevices/?:: "$prefix"/dosdevices/cdrom*
  WINEPREFIX=$prefix "$wine64" reg delete 'HKLM\Software\Wine\Drives' /f >/dev/null 2>&1
  WINEPREFIX=$prefix "$wineserver" -w
}
map_drives() {
  unmap_drives
  ln -s ../drive_c "$prefix/dosdevices/c:"
  ln -s / "$prefix/dosdevices/z:"
  n=0
  for hctl in "$@"; do
    letter=$(echo defgh | cut -c$((n + 1)))
    node=$(node_of "$hctl")
    mkdir -p "$prefix/dosdevices/$letter:"
    ln -sfn "/dev/$node" "$prefix/dosdevices/$letter::"
    ln -sfn "/dev/$node" "$prefix/dosdevices/cdrom$n"
    WINEPREFIX=$prefix "$wine64" reg add 'HKLM\Software\Wine\Drives' /v "$letter:" /d cdrom /f \
      >/dev/null 2>&1
    n=$((n + 1))
  done
  WINEPREFIX=$prefix "$wineserver" -w
}

devices() {
  for d in /sys/bus/scsi/devices/*:*:*:*; do
    echo "$(basename "$d") $(cat "$d/type")"
  done
}

# run LABEL PROGRAM ARGS...: the program copied to tmpfs alone (no ASPI layer beside it), with
# its trace and report, under Wine in the prefix of the mapped drives.
run() {
  label=$1 program=$2
  shift 2
  rm -rf /tmp/win/run && mkdir -p /tmp/win/run
  cp "$program" /tmp/win/run/romlift.exe
  devices >"$label.devices"
  kbb dmesg -c >/dev/null
  echo "windows: run $label" >/dev/kmsg
  (cd /tmp/win/run && WINEPREFIX=$prefix kbb timeout -s KILL "$run_limit" "$wine64" romlift.exe \
    '/trace=Z:\tmp\win\run\trace.jsonl' '/report=Z:\tmp\win\run\report.json' "$@" \
    </dev/null >"$KSTAGE_RESULTS/$label.out" 2>"$KSTAGE_RESULTS/$label.err")
  echo $? >"$label.rc"
  WINEPREFIX=$prefix "$wineserver" -w
  sleep 1
  kbb dmesg -c >"$label.dmesg"
  cp /tmp/win/run/trace.jsonl "$label.trace" 2>/dev/null
  cp /tmp/win/run/report.json "$label.json" 2>/dev/null
  cp /tmp/win/run/outfile "$label.outfile" 2>/dev/null
  ls /sys/bus/scsi/devices/"$drive_hctl"/block 2>/dev/null >"$label.after"
  elapsed "run $label"
}

new_revision_after_upload() {
  printf BOOT >"$sdebug/inq_rev"
  kstage_when 1 "$drive_hctl: scsi_debug: tag=\\S+, $last_block" "printf 1.02 >$sdebug/inq_rev"
  revision_watcher=$kstage_watcher
}
revision_back() {
  kill "$revision_watcher" 2>/dev/null
  printf BOOT >"$sdebug/inq_rev"
}

program32=$BUILD32/bin/romlift.exe
program64=$BUILD64/bin/romlift.exe

echo "== the check, the drive and its bystanders mapped (the other LUN, QEMU's drive)"
map_drives "$drive_hctl" "$other_lun_hctl" $qemu_cd_hctl
run check32 "$program32" /check

echo "== the unattended update of the drive in boot mode, its bystanders mapped"
new_revision_after_upload
run update32 "$program32" /s /lfo
revision_back

echo "== the 64-bit program's update, the drive alone"
map_drives "$drive_hctl"
new_revision_after_upload
run update64 "$program64" /s
revision_back

echo "== a command that times out: the one after the first INQUIRY (scsi_debug ignores it)"
# Each command takes two seconds meanwhile, so that the device is told before the next comes;
# the second watcher gives the device back its answers once it has ignored one.
printf 500 >"$sdebug/delay"
kstage_when 1 "$drive_hctl: scsi_debug: tag=\\S+, cmd 12 " \
  "printf 5 >$sdebug/opts; printf -- -1 >$sdebug/every_nth; python3 $KSTAGE/kmsg_watch.py 1 '$drive_hctl: scsi_debug: tag=' 'printf 0 >$sdebug/every_nth; printf 1 >$sdebug/opts; printf 0 >$sdebug/delay' >/dev/null"
run timeout32 "$program32" /check
kill "$kstage_watcher" 2>/dev/null
printf 0 >"$sdebug/delay"
printf 0 >"$sdebug/every_nth"
printf 1 >"$sdebug/opts"
# The shipped 32-bit program's end-to-end cases: the build tree is read-only here, so its
# prefix, the driver's folder (the driver runs from tmpfs too) and ctest's own files get tmpfs.
if [ -n "$E2E32_CASES" ]; then
  e2e=$BUILD64/tests/e2e
  mkdir -p /tmp/win/e2e-files
  (cd "$e2e" && tar -cf - --exclude=./work --exclude=./work32 .) | tar -xf - -C /tmp/win/e2e-files
  mount -t tmpfs tmpfs "$e2e" && cp -a /tmp/win/e2e-files/. "$e2e/"
  mount -t tmpfs tmpfs "$BUILD64/Testing"
  unmap_drives
  ln -s ../drive_c "$base/dosdevices/c:"
  ln -s / "$base/dosdevices/z:"
  mount --bind "$base" "$BUILD64/wineprefix"
  pattern="^e2e32\\.($(echo $E2E32_CASES | tr ' ' '|'))\$"
  ctest --test-dir "$BUILD64" --output-on-failure -L shipped32 -R "$pattern" >e2e32.log 2>&1
  echo $? >e2e32.rc
  WINEPREFIX=$BUILD64/wineprefix "$wineserver" -k 2>/dev/null
  elapsed "e2e32 cases"
fi

elapsed "done"
