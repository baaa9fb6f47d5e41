#!/usr/bin/env bash
# The manual page the build made for a program renders without a warning, has the sections a
# manual page of a command has, and shows every switch its --help lists (and each subcommand's).
# Usage: manual_test.sh PROGRAM PAGE
set -euo pipefail
program=$(realpath "$1") page=$(realpath "$2")
name=$(basename "$program")
source "$(dirname "$0")/help_switches.sh"

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -l "$page" > "$folder/page.txt" 2> "$folder/warnings.txt"
if [[ -s $folder/warnings.txt ]]; then
  cat "$folder/warnings.txt" >&2
  echo "manual_test: $name: the page renders with warnings" >&2
  exit 1
fi

failures=0
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
  grep -qx "$section" "$folder/page.txt" || {
    echo "manual_test: $name: no section $section" >&2
    failures=$((failures + 1))
  }
done
count=0
while read -r command switch; do
  count=$((count + 1))
  grep -qF -- "$switch" "$folder/page.txt" || {
    echo "manual_test: $name: $switch ($command) is not on the page" >&2
    failures=$((failures + 1))
  }
  [[ $command == - ]] || grep -qE "^ +$name $command( |$)" "$folder/page.txt" || {
    echo "manual_test: $name: the synopsis of $command is not on the page" >&2
    failures=$((failures + 1))
  }
done < <(help_switches "$program")
((count > 0)) || { echo "manual_test: $name: no switch read from --help" >&2; exit 1; }
((failures == 0)) || exit 1
echo "manual_test: $name: the page shows the $count switches of --help"
