#!/usr/bin/env bash
# cmake --install of a built tree puts exactly the programs, their manual pages and bash
# completions, the README, the copyright and the report's schema under the prefix (the Debian
# changelog goes into the package only), and the installed programs
# run and carry the firmware package.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" > /dev/null
expected="bin/romlift
bin/romlift-pack
share/bash-completion/completions/romlift
share/bash-completion/completions/romlift-pack
share/doc/romlift/README.md
share/doc/romlift/copyright
share/doc/romlift/report.schema.json
share/man/man1/romlift-pack.1.gz
share/man/man1/romlift.1.gz"
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort)
if [[ $installed != "$expected" ]]; then
  diff <(echo "$expected") <(echo "$installed") >&2 || true
  echo "install_test: the installed files differ from the list (< expected, > installed)" >&2
  exit 1
fi

gzip -t "$prefix"/share/man/man1/*.gz
# Each output is taken whole before it is searched: `grep -q` leaving a pipe early would end the
# writer with SIGPIPE, and pipefail would fail the test at random.
help=$("$prefix/bin/romlift" --help)
grep -q '^Usage: romlift' <<< "$help"
info=$("$prefix/bin/romlift-pack" info "$prefix/bin/romlift")
grep -q 'JJX-573' <<< "$info"
echo "install_test: the installed tree holds the programs, pages, completions and documents"
