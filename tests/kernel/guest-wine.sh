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
wine_services() {
  Xvfb :7 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  export DISPLAY=:7
  "$wineserver" -p
  "$wine" cmd /c exit 0 >/dev/null 2>&1
}
