# help_switches PROGRAM: prints "COMMAND SWITCH" for every switch the program's --help lists
# ("-" for the program itself, else the subcommand whose --help lists it). Read with plain
# bash, apart from the build's own scripts: the term of each item (a line two spaces in, up to
# the next two spaces), its words that start with "-" or "/" ("--name=VALUE" as "--name="),
# leaving out the lists of exit codes, positionals and subcommands.
help_switches() {
  local program=$1 command line term word list
  local -a commands=(-)
  while IFS= read -r line; do
    [[ $line =~ ^\ \ ([a-z]+)\ \  ]] && commands+=("${BASH_REMATCH[1]}")
  done < <("$program" --help | sed -n '/^Subcommands:$/,/^$/p')
  for command in "${commands[@]}"; do
    list=switches
    while IFS= read -r line; do
      if [[ $line == [!\ ]*: ]]; then
        [[ $line == Exit* || $line == Positionals: || $line == Subcommands: ]] && list=other ||
          list=switches
        continue
      fi
      [[ $list == switches && $line == "  "[!\ ]* ]] || continue
      term=${line#  }
      term=${term%%  *}
      for word in ${term//,/ }; do
        [[ $word == [-/]?* ]] || continue
        [[ $word == *=* ]] && word=${word%%=*}=
        echo "$command $word"
      done
    done < <(if [[ $command == - ]]; then "$program" --help; else "$program" "$command" --help; fi)
  done
}
