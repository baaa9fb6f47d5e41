#!/usr/bin/env bash
# Builds the Windows program: the shipped 32-bit romlift.exe with its demonstration
# wnaspi32.dll (preset win32), and the same sources for 64-bit Windows (preset win64-test),
# whose own tests (the built-in drive layer over fake devices) and end-to-end tests then run
# under Wine on a headless X server, with a private Wine prefix inside the build tree; the
# end-to-end cases also run against the shipped 32-bit program: here where the kernel runs
# 32-bit code, else in the real-kernel stage's guest, whose kernel does. The real-kernel stage
# (tests/kernel/run.sh) runs both programs against the kernel's own drive in its guest.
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

# What Windows will need to load the shipped files, checked on the files themselves.
# Only known DLLs, which Windows never takes from the program's folder: the program loads the
# common controls and the multimedia timer from the system folder itself.
echo "== the shipped files import only Windows' known DLLs; the layer exports its two names"
system_dlls=" advapi32.dll gdi32.dll kernel32.dll msvcrt.dll user32.dll "
for file in build/win32/bin/romlift.exe build/win32/demo/wnaspi32.dll; do
  for dll in $(i686-w64-mingw32-objdump -p "$file" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z'); do
    [[ "$system_dlls" == *" $dll "* ]] || { echo "$file needs $dll"; exit 1; }
  done
done
exports=$(i686-w64-mingw32-objdump -p build/win32/demo/wnaspi32.dll |
  sed -n 's/^\t\[ *[0-9]*\] \([A-Za-z_][A-Za-z0-9_]*\)$/\1/p' | sort | tr '\n' ' ')
[ "$exports" = "GetASPI32SupportInfo SendASPI32Command " ] || {
  echo "wnaspi32.dll exports: $exports"
  exit 1
}

echo "== 64-bit build for the tests under Wine"
cmake --preset win64-test
cmake --build --preset win64-test

echo "== Windows-side and end-to-end tests under Wine"
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24 -nolisten tcp" \
  bash tests/e2e/run_tests.sh build/win64-test
