# SPDX-License-Identifier: Apache-2.0
# The sections of a manual page that a program's own --help gives: SYNOPSIS, DESCRIPTION,
# OPTIONS, ARGUMENTS, COMMANDS and EXIT STATUS, in roff, those with content, in that order.
#
# Input: what all_help.sh prints: the program's --help, then for each subcommand a line
# "\f" NAME followed by that subcommand's --help. The help is read as plain text: "Usage:" and its indented continuation;
# a line at the left margin ending in ":" heads a list; an indented line is an item of a list
# (a term, two spaces, its text), a deeper indented line carries on the item's text; other
# lines at the left margin are paragraphs. Items before any heading are options. A list headed
# "Exit..." gives the exit statuses. The main help's list of subcommands gives way to their
# own helps where they follow, and a subcommand's paragraph that the main help has already (a common
# footer) is not repeated.

function roff_text(s) {
  gsub(/\\/, "\\e", s)
  gsub(/-/, "\\-", s)
  if (s ~ /^[.']/) s = "\\&" s
  return s
}

# Switches and numbers in bold, what a switch takes in italics.
function roff_term(term,    n, words, i, w, comma, out, eq) {
  n = split(term, words, " ")
  out = ""
  for (i = 1; i <= n; i++) {
    w = words[i]
    comma = ""
    if (w ~ /,$/) {
      comma = ","
      w = substr(w, 1, length(w) - 1)
    }
    if (w ~ /^[-\/]/ && (eq = index(w, "=")) > 0)
      w = "\\fB" roff_text(substr(w, 1, eq)) "\\fI" roff_text(substr(w, eq + 1)) "\\fR"
    else if (w ~ /^[-\/0-9]/)
      w = "\\fB" roff_text(w) "\\fR"
    else if (w ~ /^[(]/ || n == 1 || words[1] ~ /^[(]/)
      w = roff_text(w)
    else
      w = "\\fI" roff_text(w) "\\fR"
    out = out (i > 1 ? " " : "") w comma
  }
  return out
}

function add(section, text) {
  body[section] = body[section] text
}

# The text of the block read so far goes where it belongs.
function close_block() {
  if (state == "para") {
    if (sub_name == "") {
      seen_para[para] = 1
      add("DESCRIPTION", ".PP\n" para_roff)
    } else if (!(para in seen_para)) {
      sub_text = sub_text ".PP\n" para_roff
    }
  } else if (state == "item") {
    if (sub_name == "") add(list, ".TP\n" item_roff)
    else sub_items = sub_items ".TP\n" item_roff
  }
  state = ""
  para = para_roff = item_roff = ""
}

function close_subcommand() {
  close_block()
  if (sub_name == "") return
  add("COMMANDS", ".SS " roff_text(sub_name) "\n.nf\n" sub_usage ".fi\n" sub_text sub_items)
  sub_text = sub_items = sub_usage = ""
}

# A usage line with the program's name in bold.
function usage_line(text,    name) {
  name = text
  sub(/ .*/, "", name)
  return "\\fB" roff_text(name) "\\fR" roff_text(substr(text, length(name) + 1)) "\n"
}

BEGIN { list = "OPTIONS" }

/^\f/ {
  close_subcommand()
  sub_name = substr($0, 2)
  list = "OPTIONS"
  next
}

/^[ \t]*$/ { close_block(); next }

/^Usage: / {
  close_block()
  state = "usage"
  line = usage_line(substr($0, 8))
  add("SYNOPSIS", line)
  if (sub_name != "") sub_usage = sub_usage line
  next
}

/^ / && state == "usage" {
  # Continuation lines keep their place under the program's name.
  line = substr($0, 8)
  line = roff_text(line) "\n"
  add("SYNOPSIS", line)
  if (sub_name != "") sub_usage = sub_usage line
  next
}

/^[^ ].*:$/ {
  close_block()
  heading = substr($0, 1, length($0) - 1)
  if (heading ~ /^Exit/) {
    list = "EXIT STATUS"
    add(list, ".PP\n" roff_text(heading) ".\n")
  } else if (heading == "Positionals") {
    list = "ARGUMENTS"
  } else if (heading == "Subcommands") {
    list = "COMMAND LIST"
  } else {
    list = "OPTIONS"
  }
  next
}

/^[^ ]/ {
  if (state != "para") close_block()
  state = "para"
  para = para $0 " "
  para_roff = para_roff roff_text($0) "\n"
  next
}

{
  match($0, /^ +/)
  indent = RLENGTH
  text = substr($0, indent + 1)
  gsub(/  +/, "  ", text)
  if (state == "item" && indent >= 8) {
    gsub(/  +/, " ", text)
    item_roff = item_roff roff_text(text) "\n"
    next
  }
  close_block()
  state = "item"
  split_at = index(text, "  ")
  if (split_at > 0) {
    term = substr(text, 1, split_at - 1)
    rest = substr(text, split_at + 2)
    gsub(/  +/, " ", rest)
    item_roff = roff_term(term) "\n" roff_text(rest) "\n"
  } else {
    item_roff = roff_term(text) "\n"
  }
}

END {
  close_subcommand()
  if (body["COMMANDS"] == "") body["COMMANDS"] = body["COMMAND LIST"]
  n = split("SYNOPSIS|DESCRIPTION|OPTIONS|ARGUMENTS|COMMANDS|EXIT STATUS", order, "|")
  for (i = 1; i <= n; i++) {
    if (body[order[i]] == "") continue
    if (order[i] == "SYNOPSIS") printf ".SH SYNOPSIS\n.nf\n%s.fi\n", body[order[i]]
    else printf ".SH %s\n%s", (order[i] ~ / / ? "\"" order[i] "\"" : order[i]), body[order[i]]
  }
}
