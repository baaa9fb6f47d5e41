# The guest's side of shipped32_in_guest.sh (POSIX sh): the build's Wine prefix, ctest records
# and the cases' work folder become tmpfs of the guest's own, and ctest runs the shipped32
# cases as on a host that runs 32-bit code.
. "$ROOT/tests/kernel/guest-wine.sh"
for folder in wineprefix Testing tests/e2e/work32; do
  mount -t tmpfs -o size=1200m tmpfs "$BUILD/$folder"
done
began=$(date +%s)
wine_prefix "$BUILD/wineprefix"
# Without a desktop of their own, the cases would start one that holds ctest's pipe open.
wine_services || { wine_services_end; exit 1; }
echo "Wine's services are up after $(($(date +%s) - began)) s"
status=0
# The driver's bounds on a window or a program's end, stretched: Wine runs several times slower
# under TCG.
export ROMLIFT_E2E_WAIT_SCALE=4
eval "set -- $CTEST_ARGS"
ctest --test-dir "$BUILD" --output-on-failure -L shipped32 "$@" >ctest.out 2>&1 || status=$?
cat ctest.out
echo "the cases ran in $(($(date +%s) - began)) s"
cp "$BUILD/Testing/Temporary/LastTest.log" . 2>/dev/null
cp -r "$BUILD/tests/e2e/work32" . 2>/dev/null
wine_services_end
exit "$status"
