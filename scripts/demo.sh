#!/usr/bin/env bash
# The main job from a fresh clone: installs what is missing, builds the release preset and
# shows the firmware package that the build puts into the program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh

cmake --preset release
cmake --build --preset release

package=$(sed -n 's/^ROMLIFT_SHIPPED_PACKAGE:INTERNAL=//p' build/release/CMakeCache.txt)
echo "== the package built into the program: $package"
build/release/tools/pack/romlift-pack info "$package"
