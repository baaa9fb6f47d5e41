#!/usr/bin/env bash
# Runs the README's packaging guide as written: its one shell block between the guide markers,
# in a fresh folder holding a copy of the built program, with romlift-pack on the PATH.
# Usage: guide_test.sh README ROMLIFT ROMLIFT_PACK
set -euo pipefail
readme=$(realpath "$1") program=$(realpath "$2") pack=$(realpath "$3")

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
sed -n '/<!-- guide:begin -->/,/<!-- guide:end -->/p' "$readme" | sed '1,2d;$d' | sed '$d' > "$folder/guide.sh"
test -s "$folder/guide.sh" || { echo "guide: no shell block between the markers" >&2; exit 1; }

cp "$program" "$folder/romlift"
cd "$folder"
PATH="$(dirname "$pack"):$PATH" bash -euo pipefail guide.sh > guide.out 2>&1 || {
  cat guide.out
  echo "guide: a command of the guide failed" >&2
  exit 1
}
grep -q '^drive 0:0 KTV DVDRW ZJX-962 1.01: older, update pending (package 1.04)$' guide.out
grep -q '"exitCode": 3010' try.json
echo "guide: every command ran as written"
