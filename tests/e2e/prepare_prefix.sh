#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in (64-bit, with the 32-bit side where 32-bit Wine
# is installed and the kernel runs it): no Mono or Gecko (nothing here needs them, and their
# installers would ask), one virtual desktop of a fixed size (Wine draws the frames itself, so
# the form's place on the screen is the same on every machine), and a crash that ends the
# crashed program at once instead of waiting in the debugger.
# With "win32", a 32-bit prefix, made by 32-bit Wine (only where the kernel runs 32-bit code).
#   prepare_prefix.sh PREFIX [win64|win32]
set -euo pipefail
export WINEPREFIX=$1 WINEARCH=${2:-win64} WINEDEBUG=-all
if [ "$WINEARCH" = win32 ]; then
  wine=/usr/lib/wine/wine
else
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

WINEDLLOVERRIDES="mscoree=;mshtml=" "$wine" wineboot --init >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null 2>&1
"$wine" reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
  >/dev/null 2>&1 || true
"$wineserver" -w
