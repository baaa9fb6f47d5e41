# SPDX-License-Identifier: Apache-2.0
# The words a shell completes for a program, from the text all_help.sh prints: the
# subcommands, each one's switches (the main program's under "-"), and the switches that take
# the next word as their value. Prints them as the shell assignments the completion template
# takes: "commands=...", "switches=...", "takes_value=...".
#
# A switch is a word starting with "-" or "/" in the term of an item (an indented line, up to two
# spaces); "--name=VALUE" gives "--name=". A term that goes on after its switches with a
# metavariable ("--image IMG") takes a value, and so does a long switch listed only with "="
# ("--trace=FILE"), whose value may be the next word too ("--trace FILE"); one listed bare as
# well ("--simulate", "--simulate=SCENARIO") takes a value only after "=". Items under "Exit..."
# and "Positionals" are not switches; the items under "Subcommands" are the subcommands.

function add_switches(term,    n, words, i, w, names, has_value) {
  gsub(/,/, " ", term)
  n = split(term, words, " ")
  names = ""
  has_value = 0
  for (i = 1; i <= n; i++) {
    w = words[i]
    if (w ~ /^[-\/][^ ]/) {
      if (index(w, "=") > 0) {
        w = substr(w, 1, index(w, "="))
        if (w ~ /^--/) with_equals[command, substr(w, 1, length(w) - 1)] = 1
      } else {
        bare[command, w] = 1
      }
      names = names " " w
    } else if (names != "") {
      has_value = 1
    }
  }
  if (names == "") return
  if (!(command in switches)) order[++ncommands] = command
  switches[command] = switches[command] names
  if (has_value) {
    n = split(names, words, " ")
    for (i = 1; i <= n; i++) if (!(words[i] in valued)) {
      valued[words[i]] = 1
      takes_value = takes_value " " words[i]
    }
  }
}

BEGIN { command = "-"; list = "switches" }

# The usage lines name switches too, and their carried-on lines are indented like items.
/^Usage:/ { in_usage = 1; next }
/^$/ { in_usage = 0 }
in_usage { next }

/^\f/ { command = substr($0, 2); list = "switches"; next }

/^[^ ].*:$/ {
  if ($0 ~ /^Exit/ || $0 == "Positionals:") list = "none"
  else if ($0 == "Subcommands:") list = "commands"
  else list = "switches"
  next
}

# An item's term: an indented line that does not carry on a usage or an item's text, which
# are indented further.
/^ +[^ ]/ {
  match($0, /^ +/)
  if (RLENGTH >= 8) next
  text = substr($0, RLENGTH + 1)
  if (index(text, "  ") > 0) text = substr(text, 1, index(text, "  ") - 1)
  if (list == "commands") commands = commands " " text
  else if (list == "switches") add_switches(text)
}

END {
  for (key in with_equals) {
    if (key in bare) continue
    split(key, parts, SUBSEP)
    if (!(parts[2] in valued)) {
      valued[parts[2]] = 1
      takes_value = takes_value " " parts[2]
    }
  }
  printf "commands=\"%s\"\n", substr(commands, 2)
  printf "switches=("
  for (i = 1; i <= ncommands; i++) printf "%s[%s]=\"%s\"", (i > 1 ? " " : ""), order[i], substr(switches[order[i]], 2)
  printf ")\n"
  printf "takes_value=\"%s \"\n", takes_value
}
