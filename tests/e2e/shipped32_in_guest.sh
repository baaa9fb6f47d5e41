#!/usr/bin/env bash
# The shipped 32-bit program's end-to-end cases (ctest label shipped32) in the real-kernel
# stage's guest, for a machine whose kernel runs no 32-bit code: Debian's kernel under QEMU runs
# it, and the guest runs this machine's own ctest, Wine and build tree, read-only. The guest
# writes into tmpfs laid over the build's Wine prefix (unpacked from the kept template:
# tests/kernel/wine-template.sh), its ctest records and the cases' work folder; the results
# (the ctest output, its log, the work folder) land in BUILD-DIR/tests/e2e/guest32.
#   shipped32_in_guest.sh BUILD-DIR [ctest arguments...]
set -euo pipefail
build=$(cd "$1" && pwd -P)
shift
root=$(cd "$(dirname "$0")/../.." && pwd -P)
. "$root/tests/kernel/guest.sh"
. "$root/tests/kernel/wine-template.sh"
results=$build/tests/e2e/guest32
kstage_unshowable "$root" "$build" "$wine_cache" "$results" || exit 2

kstage_prepare
wine_template_ensure
rm -rf "$results"
mkdir -p "$results" "$build/wineprefix" "$build/Testing" "$build/tests/e2e/work32"
script=$results/e2e.sh
{
  printf "ROOT='%s'\nBUILD='%s'\nWINE_LINKS='%s'\n" "$root" "$build" "$wine_template.links.tar"
  # The ctest arguments, quoted for the guest's shell to split them again.
  quoted=
  [ $# -eq 0 ] || quoted=$(printf '%q ' "$@")
  printf 'CTEST_ARGS=%q\n' "$quoted"
  printf ". '%s'\n" "$root/tests/e2e/shipped32_guest.sh"
} >"$script"
started=$(date +%s)
status=0
kstage_boot --limit 2400 --share "$root" --share "$build" --share "$wine_cache" \
  --qemu -m --qemu 1536 "$results" "$script" || status=$?
cat "$results/kstage-script.log" 2>/dev/null || true
echo "e2e: the guest ran for $(($(date +%s) - started)) s (accelerator: $(kstage_accel))"
exit "$status"
