#!/usr/bin/env bash
# The exit-code file in c:\kv\bin\logs: romlift-pack gives a copy of romlift.exe a package that
# asks for it (exitLogDefault 1, the rest as shipped), which also proves that romlift-pack
# reads and writes the package of the Windows program; then the driver runs that copy.
#   exit_log.sh ROMLIFT-PACK WINE DRIVER PROGRAM WORK DRIVER-ARGS...
set -euo pipefail
pack=$1 wine=$2 driver=$3 program=$4 work=$5
shift 5
variant=$work/exit-log-program
rm -rf "$variant"
mkdir -p "$variant"

"$pack" extract "$program" -o "$variant/package.bin"
# exitLogDefault is byte 33 of the record behind the 2,097,152-byte image area.
printf '\001' | dd of="$variant/package.bin" bs=1 seek=$((2097152 + 33)) conv=notrunc status=none
cp "$program" "$variant/romlift.exe"
"$pack" embed "$variant/package.bin" "$variant/romlift.exe"
info=$("$pack" info "$variant/romlift.exe")
grep -q 'exitLogDefault *01h' <<< "$info" || {
  echo "exit-log: romlift-pack info does not show the embedded package"
  exit 1
}
"$pack" extract "$variant/romlift.exe" -o "$variant/readback.bin"
cmp -s "$variant/package.bin" "$variant/readback.bin" || {
  echo "exit-log: the package read back from romlift.exe differs from the one embedded"
  exit 1
}

"$wine" "$driver" exit-log "$@" --program "$variant/romlift.exe"
