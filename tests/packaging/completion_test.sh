#!/usr/bin/env bash
# The bash completion the build made for a program completes every switch its --help lists (and
# each subcommand's), offers no switch that --help does not list, and completes files where a
# switch or a subcommand takes one.
# Usage: completion_test.sh PROGRAM COMPLETION
set -euo pipefail
program=$(realpath "$1") completion=$(realpath "$2")
name=$(basename "$program")
source "$(dirname "$0")/help_switches.sh"
source "$completion"
complete_function=$(complete -p "$name" | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
# compopt works only while bash itself completes.
compopt() { :; }

# Completes the last of the words after the program's name, as bash does on a tab; the answer
# is left in COMPREPLY and, sorted and on one line, in offered.
complete_line() {
  COMP_WORDS=("$name" "$@")
  COMP_CWORD=$#
  COMPREPLY=()
  "$complete_function"
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  offered=${offered% }
}
offers() {
  local word
  for word in "${COMPREPLY[@]}"; do [[ $word == "$1" ]] && return 0; done
  return 1
}

failures=0
fail() {
  echo "completion_test: $name: $*" >&2
  failures=$((failures + 1))
}

mapfile -t switches < <(help_switches "$program")
((${#switches[@]})) || fail "no switch read from --help"
declare -A listed
for line in "${switches[@]}"; do
  command=${line%% *} switch=${line#* }
  listed[$command]+="$switch"$'\n'
  words=()
  [[ $command == - ]] || words=("$command")
  # From its first two characters, which many switches share, and as a whole word.
  for typed in "${switch:0:2}" "$switch"; do
    complete_line "${words[@]}" "$typed"
    offers "$switch" || fail "'${words[*]:+${words[*]} }$typed' does not offer $switch"
  done
  # Its value, split off at "=" by bash, is a file; a long switch that --help lists only with
  # "=" takes its value as the next word too ("--trace FILE").
  if [[ $switch == *= ]]; then
    complete_line "${words[@]}" "${switch%=}" = /e
    offers /etc || fail "'${words[*]:+${words[*]} }${switch}/e' does not offer a file"
    if [[ $switch == --* ]] && ! grep -qx -- "$command ${switch%=}" <<< "$(printf '%s\n' "${switches[@]}")"; then
      complete_line "${words[@]}" "${switch%=}" /e
      offers /etc || fail "'${words[*]:+${words[*]} }${switch%=} /e' does not offer a file"
    fi
  fi
done

for command in "${!listed[@]}"; do
  words=()
  [[ $command == - ]] || words=("$command")
  # "/" starts a path where no switch starts so.
  for start in - /; do
    expected=$(printf '%s' "${listed[$command]}" | grep "^$start" | sort -u | tr '\n' ' ' || true)
    expected=${expected% }
    [[ $start == - || -n $expected ]] || continue
    complete_line "${words[@]}" "$start"
    [[ $offered == "$expected" ]] ||
      fail "'${words[*]:+${words[*]} }$start' offers $offered; --help lists $expected"
  done
done

subcommands=$(printf '%s\n' "${!listed[@]}" | grep -vx -- - | sort | tr '\n' ' ' || true)
if [[ -n $subcommands ]]; then
  complete_line ""
  [[ "$offered " == "$subcommands" ]] || fail "the first word offers $offered, not the subcommands"
  for command in $subcommands; do
    complete_line "$command" /e
    offers /etc || fail "'$command /e' does not offer a file"
  done
fi
if [[ $name == romlift-pack ]]; then
  complete_line build --image /e
  offers /etc || fail "'build --image /e' does not offer a file"
fi

((failures == 0)) || exit 1
echo "completion_test: $name: every switch of --help completes"
