#!/usr/bin/env bash
# Builds the Windows program: the shipped 32-bit romlift.exe with its demonstration
# wnaspi32.dll (preset win32), and the same sources for 64-bit Windows (preset win64-test),
# whose end-to-end tests then run under Wine on a headless X server, with a private Wine
# prefix inside the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-debian.sh

# The cross builds take the firmware package from the native build, and the tests its
# romlift-pack (nothing to do when the native build is complete).
echo "== native build of the firmware package and romlift-pack"
cmake --preset dev >/dev/null
cmake --build --preset dev --target romlift_shipped_package romlift-pack

echo "== shipped 32-bit program"
cmake --preset win32
cmake --build --preset win32

echo "== 64-bit build for the tests under Wine"
cmake --preset win64-test
cmake --build --preset win64-test

echo "== end-to-end tests under Wine"
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -nolisten tcp" \
  bash tests/e2e/run_tests.sh build/win64-test
