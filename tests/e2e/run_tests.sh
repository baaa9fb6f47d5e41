#!/usr/bin/env bash
# Runs the end-to-end tests of one Windows build under Wine on the display given in DISPLAY
# (scripts/test-windows.sh starts a headless one). The Wine prefix is the build's own.
#   run_tests.sh BUILD-DIR [ctest arguments...]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
export WINEPREFIX=$build/wineprefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES=wnaspi32=n

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "e2e: preparing the Wine prefix $WINEPREFIX"
  # Without Mono and Gecko: nothing here needs them, and their installers would ask.
  WINEDLLOVERRIDES="mscoree=;mshtml=" "$wine" wineboot --init >/dev/null 2>&1
  # One virtual desktop of a fixed size: Wine draws the frames itself, and the form's place
  # on the screen is the same on every machine.
  "$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  "$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null 2>&1
  # A crash ends the crashed program at once instead of waiting in the debugger.
  "$wine" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
    >/dev/null 2>&1 || true
  "$wineserver" -w
fi

status=0
ctest --test-dir "$build" --output-on-failure "$@" || status=$?
"$wineserver" -k 2>/dev/null || true

picture=$build/tests/e2e/romlift-window.bmp
if [ -f "$picture" ]; then
  convert "$picture" -strip "$build/tests/e2e/romlift-window.png"
fi
exit "$status"
