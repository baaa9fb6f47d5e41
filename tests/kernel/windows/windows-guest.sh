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
run_limit=600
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
# Two prefixes: the 64-bit one run.sh made (its 32-bit side cannot be made on a machine that
# runs no 32-bit code: a 32-bit program there finds no kernel32.dll), and a 32-bit one for the
# shipped program, made here by 32-bit Wine when run.sh has none yet (run.sh keeps it).
base=/tmp/win/prefix
mkdir -p "$base" && tar -xf "$PREFIX_CACHE" -C "$base"
base32=/tmp/win/prefix32
if [ -f "$PREFIX32_CACHE" ]; then
  mkdir -p "$base32" && tar -xf "$PREFIX32_CACHE" -C "$base32"
else
  bash "$ROOT/tests/e2e/prepare_prefix.sh" "$base32" win32
  tar -cf prefix32.tar -C "$base32" .
fi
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

# The drive letters are written into the prefix's files directly: each start of Wine costs
# seconds under TCG. Wine reads system.reg when its server starts.
unmap_drives() {
  prefix=$1
  rm -rf "$prefix"/dosdevices/?: "$prefix"/dosdevices/?:: "$prefix"/dosdevices/cdrom*
  ln -s ../drive_c "$prefix/dosdevices/c:"
  ln -s / "$prefix/dosdevices/z:"
  [ -f "$prefix/system.reg.plain" ] || cp "$prefix/system.reg" "$prefix/system.reg.plain"
  cp "$prefix/system.reg.plain" "$prefix/system.reg"
}
map_drives() {
  prefix=$1
  shift
  unmap_drives "$prefix"
  printf '\n[Software\\\\Wine\\\\Drives] 1700000000\n' >>"$prefix/system.reg"
  n=0
  for hctl in "$@"; do
    letter=$(echo defgh | cut -c$((n + 1)))
    node=$(node_of "$hctl")
    mkdir -p "$prefix/dosdevices/$letter:"
    ln -sfn "/dev/$node" "$prefix/dosdevices/$letter::"
    ln -sfn "/dev/$node" "$prefix/dosdevices/cdrom$n"
    printf '"%s:"="cdrom"\n' "$letter" >>"$prefix/system.reg"
    n=$((n + 1))
  done
}

devices() {
  for d in /sys/bus/scsi/devices/*:*:*:*; do
    echo "$(basename "$d") $(cat "$d/type")"
  done
}

# run LABEL BITS ARGS...: the program of that width (32: the shipped one) copied to tmpfs alone
# (no ASPI layer beside it), with its trace and report, under Wine in its prefix.
run() {
  label=$1
  if [ "$2" = 32 ]; then
    program=$BUILD32/bin/romlift.exe wine=/usr/lib/wine/wine prefix=$base32
  else
    program=$BUILD64/bin/romlift.exe wine=$wine64 prefix=$base
  fi
  shift 2
  rm -rf /tmp/win/run && mkdir -p /tmp/win/run
  cp "$program" /tmp/win/run/romlift.exe
  devices >"$label.devices"
  kbb dmesg -c >/dev/null
  echo "windows: run $label" >/dev/kmsg
  (cd /tmp/win/run && WINEPREFIX=$prefix kbb timeout -s KILL "$run_limit" "$wine" romlift.exe \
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
  kstage_when 1 "$drive_hctl: scsi_debug: tag=[^ ]+, $last_block" "printf 1.02 >$sdebug/inq_rev"
  revision_watcher=$kstage_watcher
}
revision_back() {
  kill "$revision_watcher" 2>/dev/null
  printf BOOT >"$sdebug/inq_rev"
}

echo "== the check, the drive and its bystanders mapped (the other LUN, QEMU's drive)"
map_drives "$base32" "$drive_hctl" "$other_lun_hctl" $qemu_cd_hctl
run check32 32 /check

echo "== the unattended update of the drive in boot mode, its bystanders mapped"
new_revision_after_upload
run update32 32 /s /lfo
revision_back

echo "== the 64-bit program's update, the drive alone"
map_drives "$base" "$drive_hctl"
new_revision_after_upload
run update64 64 /s
revision_back

echo "== a command that times out: the one after the first INQUIRY (scsi_debug ignores it)"
# Each command takes two seconds meanwhile, so that the device is told before the next comes;
# the second watcher, set before the device is told, gives it back its answers once it has
# ignored one.
cat >/tmp/win/ignore-next.sh <<EOF
. /run/kstage/lib.sh
kstage_when 1 "$drive_hctl: scsi_debug: tag=" "printf 0 >$sdebug/every_nth; printf 1 >$sdebug/opts; printf 0 >$sdebug/delay"
printf 5 >$sdebug/opts
printf -- -1 >$sdebug/every_nth
wait
EOF
printf 500 >"$sdebug/delay"
kstage_when 1 "$drive_hctl: scsi_debug: tag=[^ ]+, cmd 12 " "sh /tmp/win/ignore-next.sh &"
run timeout32 32 /check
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
  unmap_drives "$base"
  mount --bind "$base" "$BUILD64/wineprefix"
  pattern="^e2e32\\.($(echo $E2E32_CASES | tr ' ' '|'))\$"
  ctest --test-dir "$BUILD64" --output-on-failure -L shipped32 -R "$pattern" >e2e32.log 2>&1
  echo $? >e2e32.rc
  WINEPREFIX=$BUILD64/wineprefix "$wineserver" -k 2>/dev/null
  elapsed "e2e32 cases"
fi

elapsed "done"
