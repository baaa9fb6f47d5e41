# Wine in the guest (POSIX sh, sourced by the guest's scripts that run Windows programs). The
# prefix is the kept template's (wine-template.sh): WINE_LINKS names its archive of small files
# and links, unpacked in seconds into a prefix of the guest's own in tmpfs.

wine=/usr/lib/wine/wine64 # starts 32-bit programs with the 32-bit loader itself
wineserver=/usr/lib/wine/wineserver
# Programs run from tmpfs (one run from the 9p share faulted on a page); mktemp names a folder
# that no folder shown from the host can be.
win=$(mktemp -d /tmp/kstage-win.XXXXXX)
mount -t tmpfs -o size=1200m tmpfs "$win"
# No Mono, no Gecko, no menu entries; an ASPI library is the file beside the program, never
# Wine's own.
export HOME="$win" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;wnaspi32=n"

# wine_prefix FOLDER: a prefix of its own in FOLDER from the template; WINEPREFIX names it.
wine_prefix() {
  mkdir -p "$1"
  tar -xf "$WINE_LINKS" -C "$1"
  export WINEPREFIX="$1"
}

# wine_services: Xvfb and Wine's services, started once before the runs (10 s and more under
# TCG, which a run would otherwise spend with the drive open). The prefix's drives must be
# written before: the server reads them when it starts.
# A Wine program stays through all runs (a command prompt waiting for input until
# wine_services_end), and with it Wine's desktop, started for it by a short program with no pipe
# of a run's: Wine closes a desktop no program uses, and a run that started it again spent 3 s
# on it under TCG and had its output pipe held open by it for as long as the desktop stayed;
# and the 64-bit program, started just after the last 32-bit one had ended, had its first
# window refused by X (BadWindow) and ended with 1. The program holds no window, so none takes
# the foreground from the programs under test.
wine_services() {
  Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  export DISPLAY=:7
  "$wineserver" -p
  mkfifo "$win/resident"
  "$wine" cmd <"$win/resident" >/dev/null 2>&1 &
  exec 9>"$win/resident"
  # rundll32 makes a hidden window of its own, for which Wine starts the desktop.
  "$wine" rundll32 user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1
  tries=600
  until pgrep -f 'explorer.exe /desktop' >/dev/null; do
    [ $((tries -= 1)) -gt 0 ] || { echo "wine: no desktop after a minute" >&2; return 1; }
    sleep 0.1
  done
}

# wine_services_end: Wine's server ends, and every program of its session with it.
wine_services_end() {
  exec 9>&-
  "$wineserver" -k 2>/dev/null
}
