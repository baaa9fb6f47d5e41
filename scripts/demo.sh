#!/usr/bin/env bash
# The main job from a fresh clone: installs what is missing of the few packages it needs, builds
# the console program and the package tool with the release preset, shows the firmware package
# that the build puts into the program, and runs the updater on the built-in simulated drive to
# its end. No terminal and no typing are needed: the answers are piped in (Yes to the
# administrator question, Update, Yes to the restart question).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh core

cmake --preset release
cmake --build --preset release --target romlift romlift-pack

package=$(sed -n 's/^ROMLIFT_SHIPPED_PACKAGE:INTERNAL=//p' build/release/CMakeCache.txt)
echo "== the package built into the program: $package"
build/release/tools/pack/romlift-pack info "$package"

program="$PWD/build/release/bin/romlift"
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
echo "== romlift --simulate /lfo, answered by: y (administrator), u (Update), y (restart)"
status=0
(cd "$workdir" && printf 'y\nu\ny\n' | "$program" --simulate /lfo) || status=$?
echo "== exit status $status (3010 modulo 256 is 194); outfile holds: $(cat "$workdir/outfile")"
[ "$status" -eq 194 ]
