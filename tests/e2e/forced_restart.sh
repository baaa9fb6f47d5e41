#!/usr/bin/env bash
# The forced restart, checked from outside: after Yes at the "Romlift " prompt, Wine ends every
# program of its session. A bystander that would otherwise wait ten minutes must go with it;
# then the ASPI library file is gone, every block reached the drive, and Wine runs the program
# again as before. The session's end is told by its programs' going, not by Wine's server
# ending: a server started to persist (as in the real-kernel guest) outlives every session.
#   forced_restart.sh WINE DRIVER WORK DRIVER-ARGS...
set -uo pipefail
wine=$1 driver=$2 work=$3
shift 3
folder=$work/forced-restart
failed=0
fail() { echo "forced-restart: $*"; failed=1; }

# ended PID SECONDS: whether the process is gone within that many seconds, the driver's own
# bounds stretched as ROMLIFT_E2E_WAIT_SCALE stretches them.
scale=${ROMLIFT_E2E_WAIT_SCALE:-1}
[[ "$scale" =~ ^[0-9]+$ ]] && ((scale >= 1 && scale <= 20)) || scale=1
ended() {
  local tenths=$(($2 * scale * 10))
  while kill -0 "$1" 2>/dev/null; do
    ((tenths-- > 0)) || return 1
    sleep 0.1
  done
}

mkdir -p "$work"
output=$work/forced-restart.out
"$wine" "$driver" bystander &
bystander=$!
# The driver's words go to a file: a program of the session that inherited a pipe would keep it
# open after the driver has gone.
"$wine" "$driver" forced-restart "$@" >"$output" 2>&1 &
case_run=$!
ended "$case_run" 90 || fail "the case did not end"
cat "$output"
grep -q '^forced-restart: answering Yes' "$output" || fail "the restart prompt was not reached"
ended "$bystander" 30 || fail "the bystander outlived the session"
kill -9 "$case_run" "$bystander" 2>/dev/null
wait "$case_run" "$bystander" 2>/dev/null

[ ! -e "$folder/wnaspi32.dll" ] || fail "the ASPI library file is still there"
blocks=$(grep -i '"cdb":"3b05' "$folder/trace.jsonl" 2>/dev/null | grep -c '"len":8192')
[ "$blocks" = 248 ] || fail "WRITE BUFFER blocks in the trace: $blocks, expected 248"

"$wine" "$driver" no-aspi "$@" || fail "the program no longer runs as before after the restart"

[ "$failed" = 0 ] && echo "forced-restart: passed"
exit "$failed"
