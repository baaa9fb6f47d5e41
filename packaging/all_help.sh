#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Prints a program's --help, then for each subcommand its main help lists a line "\f" NAME and
# that subcommand's --help: the text the manual page and the shell completion are made from.
# Usage: all_help.sh PROGRAM
set -eu
program=$1
help=$("$program" --help)
printf '%s\n' "$help"
printf '%s\n' "$help" | awk '/^Subcommands:$/ { list = 1; next } /^[^ ]|^$/ { list = 0 } list { print $1 }' |
  while read -r subcommand; do
    printf '\f%s\n' "$subcommand"
    "$program" "$subcommand" --help
  done
