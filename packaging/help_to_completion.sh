#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Writes the bash completion of a program from its own --help (and its subcommands'), so that
# it completes every switch the program lists and no other.
# Usage: help_to_completion.sh PROGRAM TEMPLATE OUTPUT
set -eu
program=$1 template=$2 output=$3
here=$(dirname "$0")
name=$(basename "$program")

words=$(mktemp)
trap 'rm -f "$words" "$output.tmp"' EXIT
sh "$here/all_help.sh" "$program" | awk -f "$here/help_to_completion.awk" > "$words"

awk -v words="$words" -v program="$name" '
  function replace(line, marker, value,    at) {
    at = index(line, marker)
    if (at == 0) return line
    return substr(line, 1, at - 1) value substr(line, at + length(marker))
  }
  BEGIN {
    function_name = "_" program
    gsub(/[^A-Za-z0-9_]/, "_", function_name)
    while ((getline line < words) > 0) {
      split(line, parts, "=")
      assignment[parts[1]] = line
    }
  }
  {
    $0 = replace($0, "@FUNCTION@", function_name)
    $0 = replace($0, "@FUNCTION@", function_name)
    $0 = replace($0, "@PROGRAM@", program)
    $0 = replace($0, "@COMMANDS@", assignment["commands"])
    $0 = replace($0, "@SWITCHES@", assignment["switches"])
    $0 = replace($0, "@TAKES_VALUE@", assignment["takes_value"])
    print
  }
' "$template" > "$output.tmp"
mv "$output.tmp" "$output"
