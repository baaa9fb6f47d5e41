# The stage's Windows runs, in the same guest after the console's (POSIX sh, sourced by
# stage-guest.sh when run.sh sets WIN32 to the shipped i686 program). The program runs under
# 32-bit Wine with no ASPI layer beside it, so that its built-in pass-through
# (IOCTL_SCSI_PASS_THROUGH_DIRECT on \\.\CdRomN) reaches the drive through Wine's CD-ROM code,
# which sends each request to /dev/srN with SG_IO. The guest's kernel runs 32-bit code wherever
# this machine's does not.
#
# The prefix: WINE_LINKS (set by run.sh) is an archive of the kept template's small files with
# its large ones as links into the template, unpacked here in seconds. Without it the prefix is
# made here (minutes under TCG) and left in wine-prefix32.tar for run.sh to keep.

wine=/usr/lib/wine/wine
wineserver=/usr/lib/wine/wineserver
# Windows programs run from tmpfs (one run from the 9p share faulted on a page); mktemp names a
# folder that no folder shown from this machine can be.
win=$(mktemp -d /tmp/kstage-win.XXXXXX)
mount -t tmpfs -o size=1200m tmpfs "$win"
export HOME="$win" WINEDEBUG=-all WINEARCH=win32 WINEPREFIX="$win/prefix"
# No Mono, no Gecko, no menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
win_began=$(date +%s)

mkdir -p "$WINEPREFIX"
if [ -n "${WINE_LINKS:-}" ]; then
  tar -xf "$WINE_LINKS" -C "$WINEPREFIX"
else
  bash "$ROOT/tests/e2e/prepare_prefix.sh" "$WINEPREFIX" win32 >wine-prefix.log 2>&1
  tar -cf wine-prefix32.tar -C "$WINEPREFIX" .
fi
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
echo "$mapped" >win32-mapped

# Wine's services start once, before the runs (10 s and more under TCG, which a run would
# otherwise spend with the drive open).
Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=:7
"$wineserver" -p
"$wine" cmd /c exit 0 >/dev/null 2>&1
echo "   Wine's services are up after $(($(date +%s) - win_began)) s"

winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# win_run LABEL ARGS...: the shipped program, copied to tmpfs alone, with its trace and report;
# leaves the same files as run.
win_run() {
  label=$1
  shift
  rm -rf "$win/run" && mkdir "$win/run"
  cp "$WIN32" "$win/run/romlift.exe"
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

echo "$(date +%T) == the shipped i686 program under Wine: the check of the drive in boot mode"
win_run win32-check /check

echo "$(date +%T) == the shipped i686 program under Wine: the unattended update, no restart"
new_revision_after_upload
win_run win32-update /s /norestart /lfo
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
win_run win32-timeout /s /norestart
kill "$abort_watcher" "$block_watcher" 2>/dev/null
kstage_set every_nth 0
kstage_set opts 1

"$wineserver" -k
