#!/usr/bin/env bash
# Nothing the program loads comes from its own folder but the ASPI library. Windows takes a
# library outside its known DLLs from the program's folder first; Wine prefers its own copy
# unless told otherwise, so the names outside that list are set to "native first" here, as
# Windows would treat them. The program imports only known DLLs; a library that leaves a mark
# when loaded is planted beside it under every imported name and the names it loads itself,
# and a check must run as always with no mark left.
#   planted_libraries.sh OBJDUMP WINE PROGRAM SIMULATOR PLANTED-DLL SCENARIO WORK
set -euo pipefail
objdump=$1 wine=$2 program=$3 simulator=$4 planted=$5 scenario=$6 work=$7
folder=$work/planted-libraries
rm -rf "$folder"
mkdir -p "$folder"

# The known DLLs of Windows that the program may import.
known=" advapi32.dll gdi32.dll kernel32.dll msvcrt.dll user32.dll "
loaded_by_name="comctl32.dll winmm.dll"
imports=$("$objdump" -p "$program" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z')
status=0
for dll in $imports; do
  [[ "$known" == *" $dll "* ]] || {
    echo "planted-libraries: the program imports $dll, which Windows may take from its folder"
    status=1
  }
done

cp "$program" "$folder/romlift.exe"
cp "$simulator" "$folder/wnaspi32.dll"
cp "$scenario" "$folder/simdrives.json"
for dll in $imports $loaded_by_name; do cp "$planted" "$folder/$dll"; done

overrides="wnaspi32=n;${loaded_by_name// /,}=n,b"
code=0
(cd "$folder" && WINEDLLOVERRIDES=$overrides "$wine" romlift.exe /check > stdout.txt 2> stderr.txt) ||
  code=$?
[ "$code" = 10 ] || {
  echo "planted-libraries: the check ended with $code, not 10 (an update pending)"
  cat "$folder/stderr.txt"
  status=1
}
marks=$(cd "$folder" && ls loaded-* 2>/dev/null || true)
[ -z "$marks" ] || {
  echo "planted-libraries: planted libraries were loaded:" $marks
  status=1
}
[ "$status" = 0 ] && echo "planted-libraries: passed ($(echo $imports $loaded_by_name))"
exit "$status"
