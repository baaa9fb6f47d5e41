#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Writes a program's manual page: the hand-written page PAGE_IN, whose line "@HELP@" becomes the
# sections that the program's own --help gives (help_to_roff.awk), so that the page cannot
# disagree with --help; "@VERSION@" becomes the version.
# Usage: help_to_man.sh PROGRAM PAGE_IN OUTPUT VERSION
set -eu
program=$1 page_in=$2 output=$3 version=$4
here=$(dirname "$0")

generated=$(mktemp)
trap 'rm -f "$generated" "$output.tmp"' EXIT
sh "$here/all_help.sh" "$program" | awk -f "$here/help_to_roff.awk" > "$generated"

awk -v generated="$generated" -v version="$version" '
  $0 == "@HELP@" { while ((getline line < generated) > 0) print line; next }
  { gsub(/@VERSION@/, version); print }
' "$page_in" > "$output.tmp"
mv "$output.tmp" "$output"
