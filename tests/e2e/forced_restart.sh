#!/usr/bin/env bash
# The forced restart, checked from outside: after Yes at the "Romlift " prompt, Wine ends every
# program of its session. A bystander that would otherwise wait ten minutes must go with it;
# then the ASPI library file is gone, every block reached the drive, and Wine runs the program
# again as before.
#   forced_restart.sh WINE DRIVER WORK DRIVER-ARGS...
set -uo pipefail
wine=$1 driver=$2 work=$3
shift 3
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
folder=$work/forced-restart
failed=0
fail() { echo "forced-restart: $*"; failed=1; }

"$wine" "$driver" bystander &
bystander=$!
output=$("$wine" "$driver" forced-restart "$@" 2>&1)
echo "$output"
grep -q '^forced-restart: answering Yes' <<<"$output" || fail "the restart prompt was not reached"

# The session ends, the bystander with it; a server still up after this bound means it did not.
if ! timeout 120 "$wineserver" -w; then
  fail "the Wine session did not end"
  "$wineserver" -k
fi
wait "$bystander"

[ ! -e "$folder/wnaspi32.dll" ] || fail "the ASPI library file is still there"
blocks=$(grep -i '"cdb":"3b05' "$folder/trace.jsonl" 2>/dev/null | grep -c '"len":8192')
[ "$blocks" = 248 ] || fail "WRITE BUFFER blocks in the trace: $blocks, expected 248"

"$wine" "$driver" no-aspi "$@" || fail "the program no longer runs as before after the restart"

[ "$failed" = 0 ] && echo "forced-restart: passed"
exit "$failed"
