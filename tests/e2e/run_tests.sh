#!/usr/bin/env bash
# Runs the end-to-end tests of one Windows build under Wine on the display given in DISPLAY
# (scripts/test-windows.sh starts a headless one). The Wine prefix is the build's own. The
# shipped 32-bit program's cases (label shipped32) run here where the kernel runs 32-bit
# programs; elsewhere (or with ROMLIFT_HOST_RUNS_32BIT=0) in the real-kernel stage's guest,
# whose kernel does (shipped32_in_guest.sh, about 6 minutes under TCG), or with
# ROMLIFT_E2E_GUEST=0 not at all.
#   run_tests.sh BUILD-DIR [ctest arguments...]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=$build/wineprefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES=wnaspi32=n

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "e2e: preparing the Wine prefix $WINEPREFIX"
  bash "$(dirname "$0")/prepare_prefix.sh" "$WINEPREFIX"
fi

# The shipped 32-bit program's cases need a kernel that runs 32-bit code, and 32-bit Wine.
. "$(dirname "$0")/../kernel/wine-template.sh"
filter=()
in_guest=0
if ! wine32_runs_here; then
  filter=(-LE shipped32)
  if [ "${ROMLIFT_E2E_GUEST:-1}" = 0 ]; then
    echo "e2e: this machine does not run 32-bit programs: the shipped32 cases are left out" \
      "(ROMLIFT_E2E_GUEST=0)"
  elif grep -q '^ *Test *#' <<<"$(ctest --test-dir "$build" -N -L shipped32 "$@")"; then
    echo "e2e: this machine does not run 32-bit programs: the shipped32 cases run in the real-kernel guest"
    in_guest=1
  fi
fi

status=0
ctest --test-dir "$build" --output-on-failure "${filter[@]}" "$@" || status=$?
"$wineserver" -k 2>/dev/null || true
if [ "$in_guest" = 1 ]; then
  bash "$(dirname "$0")/shipped32_in_guest.sh" "$build" "$@" || status=1
fi

picture=$build/tests/e2e/romlift-window.bmp
if [ -f "$picture" ]; then
  convert "$picture" -strip "$build/tests/e2e/romlift-window.png"
fi
exit "$status"
