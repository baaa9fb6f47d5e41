#!/usr/bin/env bash
# Builds everything and runs every test from a fresh clone: a plain Release build the way a new
# user makes one (no preset: the programs only, warnings stay warnings, the distribution's
# hardening flags) with its Debian package checked by lintian, the README's main job (the release
# preset, warnings as errors at -O3, and an update on the simulated drive), the debug build with
# its unit tests, the same under AddressSanitizer and UBSan, a short fuzzing run, the Windows
# build with its tests under Wine, and the formatting check.
set -euo pipefail
cd "$(dirname "$0")/.."

# The real-kernel stage comes last; a folder its guest cannot show is said now, not after the rest.
. tests/kernel/folders.sh
kstage_unshowable "$(pwd -P)" "${ROMLIFT_KSTAGE_RESULTS:-build/kernel-stage}" \
  ${ROMLIFT_KSTAGE_PROGRAM:+"$(dirname "$ROMLIFT_KSTAGE_PROGRAM")"} || exit 2

bash scripts/setup-debian.sh

echo "== plain release build"
cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=Release
cmake --build build/plain --parallel

echo "== the Debian package: cpack, its fields and files, installed into a throwaway root"
(cd build/plain && cpack -G DEB)
bash packaging/check_deb.sh build/plain

echo "== the main job: release preset and an update on the simulated drive"
bash scripts/demo.sh
# The rest of the release preset, which the main job leaves out: the benchmarks.
cmake --build --preset release

echo "== debug build and tests"
cmake --preset dev
cmake --build --preset dev
ctest --preset dev

echo "== sanitizer build and tests"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

if [ -f fuzz/run.sh ]; then
  echo "== fuzzing"
  bash fuzz/run.sh
fi

if [ -f scripts/test-windows.sh ]; then
  echo "== Windows build and end-to-end tests under Wine"
  bash scripts/test-windows.sh
fi

echo "== real-kernel stage"
bash tests/kernel/run.sh

echo "== formatting"
bash scripts/check-format.sh
