# The Wine prefix the guest's Windows runs start from (sourced by run.sh and
# tests/e2e/shipped32_in_guest.sh after guest.sh). One prefix serves both programs: Debian's
# Wine makes a 64-bit prefix with a 32-bit side (syswow64), in which the 64-bit program, the
# shipped 32-bit one and the 64-bit end-to-end driver starting the 32-bit program all run. Its
# 32-bit side is only made where 32-bit code runs: a prefix made by a kernel that runs none has
# an empty syswow64, and a 32-bit program then fails to load kernel32.dll.
#
# The prefix is made once and kept as a template folder in the cache (ROMLIFT_WINE_CACHE, else
# ~/.cache/romlift-wine) while the Wine packages and tests/e2e/prepare_prefix.sh stay the same:
# here where this machine runs 32-bit code (seconds), else in a guest of its own (minutes under
# TCG). Beside it, wine_links.py's archive, which a guest unpacks into a prefix of its own.

wine_cache=${ROMLIFT_WINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/romlift-wine}

# wine32_runs_here: whether this machine's kernel runs 32-bit Wine. ROMLIFT_HOST_RUNS_32BIT=0
# answers no, to try on such a machine what happens on one whose kernel runs no 32-bit code.
wine32_runs_here() {
  [ "${ROMLIFT_HOST_RUNS_32BIT:-1}" != 0 ] && /usr/lib/wine/wine --version >/dev/null 2>&1
}

# wine_template_ensure: sets wine_template (its archive is $wine_template.links.tar), making the
# template when it is missing. Needs kstage_prepare done where it is made in a guest.
wine_template_ensure() {
  local here key status=0 made
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  key=$( (dpkg-query -W -f='${Version}\n' wine64 wine32:i386; cat "$here/../e2e/prepare_prefix.sh") |
    sha256sum | cut -c1-16)
  wine_template=$wine_cache/prefix-$key
  [ -f "$wine_template.links.tar" ] && return 0
  mkdir -p "$wine_cache"
  rm -rf "$wine_template.tmp"
  made=$(date +%s)
  if wine32_runs_here; then
    echo "wine: making the Wine prefix's template $wine_template here"
    bash "$here/../e2e/prepare_prefix.sh" "$wine_template.tmp" win64
  else
    echo "wine: making the Wine prefix's template $wine_template in a guest (this machine runs no 32-bit code)"
    local work
    work=$(mktemp -d "$wine_cache/make.XXXXXX")
    printf "ROOT='%s'\n. '%s'\n" "$(cd "$here/../.." && pwd -P)" "$here/guest-wine-template.sh" >"$work/make.sh"
    kstage_boot --limit 1500 --share "$here/../.." --qemu -m --qemu 2048 "$work" "$work/make.sh" ||
      status=$?
    if [ "$status" -ne 0 ] || [ ! -f "$work/wine-prefix.tar" ]; then
      echo "wine: the guest did not make the prefix (status $status); $work/kstage-script.log:" >&2
      cat "$work/kstage-script.log" >&2 2>/dev/null || true
      return 1
    fi
    mkdir -p "$wine_template.tmp"
    tar -xf "$work/wine-prefix.tar" -C "$wine_template.tmp"
    rm -rf "$work"
  fi
  rm -rf "$wine_template" && mv "$wine_template.tmp" "$wine_template"
  python3 "$here/wine_links.py" "$wine_template"
  echo "wine: the template was made in $(($(date +%s) - made)) s"
}
