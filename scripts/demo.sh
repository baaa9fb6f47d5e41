#!/usr/bin/env bash
# The main job from a fresh clone: installs what is missing of the few packages it needs and
# builds the console program and the package tool with the release preset, quietly (the log is
# kept in build/demo-build.log and shown when something fails). Then, on simulated drives, it
# shows what a person sees: a check, an update answered through the pipe (Yes to the
# administrator question, Update, Yes to the restart question; the restart is printed, never
# carried out), the report it wrote, and an update that fails. No terminal and no typing are
# needed.
set -euo pipefail
cd "$(dirname "$0")/.."

mkdir -p build
log=build/demo-build.log
echo "== Building romlift and romlift-pack (release preset; the log is in $log)"
if ! {
  bash scripts/setup-debian.sh core &&
    cmake --preset release &&
    cmake --build --preset release --target romlift romlift-pack
} > "$log" 2>&1; then
  cat "$log" >&2
  echo "demo: the build failed; its whole log is above and in $log" >&2
  exit 1
fi

program="$PWD/build/release/bin/romlift"
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
cd "$workdir"
"$program" --version | sed 's/^/   /'

# Runs a command whose exit status is part of what is shown; leaves it in $status.
run() {
  status=0
  "$@" || status=$?
}

echo
echo "== 1. A check: does a drive want the package? Nothing is changed."
echo "   \$ romlift --simulate --check"
run "$program" --simulate --check
echo "   exit status $status: an update is pending (0 would say none is wanted, 11 a drive not judged)"
[ "$status" -eq 10 ]

echo
echo "== 2. The update, with a report: answered y (administrator), u (Update), y (restart)"
echo "   \$ printf 'y\\nu\\ny\\n' | romlift --simulate /lfo --report=update.json"
run "$program" --simulate /lfo --report=update.json < <(printf 'y\nu\ny\n')
echo "   exit status $status, which is 3010 (updated, restart to finish) as a shell keeps its 8 bits;"
echo "   outfile holds the whole code: $(cat outfile)"
[ "$status" -eq 194 ]

echo
echo "== 3. The report for machines (update.json; the lines a person looks at first):"
grep -E '^ *"(decision|outcome|revisionBefore|revisionAfter|exitCode|restartRequired)"' update.json

echo
echo "== 4. A failure: a drive that refuses a block halfway, updated unattended (/s)"
cat > refusing-drive.json << 'EOF'
{ "virtualTime": true,
  "adapters": [ { "devices": [
    { "target": 0, "vendor": "KTV", "product": "DVDRW JJX-573", "revision": "1.01",
      "familyChar": "1", "vendorQuery": true, "vendorProbe": true,
      "block7Triple": "12ED34CB56A9", "revisionAfterFlash": "1.02",
      "faults": [ { "cdb": "3B", "nth": 100, "senseKey": 3, "asc": 12, "ascq": 0 } ] } ] } ] }
EOF
echo "   \$ romlift --simulate=refusing-drive.json /s /norestart --report=failed.json"
run "$program" --simulate=refusing-drive.json /s /norestart --report=failed.json 2>&1
echo "   exit status $status: the drive may not start; contact the vendor before restarting"
[ "$status" -eq 5 ]
echo "   failed.json says which drive, which error and what the drive answered:"
grep -E '^ *"(product|outcome|errorNumber|refusedBlock|sense|key|asc|ascq)"' failed.json
