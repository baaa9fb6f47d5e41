#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
#
# Checks the Debian package cpack made in a build tree: lintian finds no error and no warning
# (nor a missing hardening feature, which it reports only as information), its control fields
# and changelog agree, it holds exactly the installed files with root's ownership, and,
# installed with dpkg into a throwaway root, its programs run, its manual pages render and its
# completions load, and it removes cleanly.
# Usage: check_deb.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$(dirname "$0")/..")

# Whether PATTERN is in what COMMAND writes; the output is taken whole first, so that grep
# leaving the pipe early never ends the command with SIGPIPE (pipefail would count it).
# Usage: says PATTERN COMMAND...
says() {
  local out
  out=$("${@:2}") || return 1
  grep -q -- "$1" <<< "$out"
}

fail() {
  echo "check_deb: $*" >&2
  exit 1
}

version=$(sed -n 's/^project(romlift VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
deb="$build/romlift_${version}-1_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no package $deb (cpack -G DEB in $build makes it)"
echo "check_deb: $deb"

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == romlift ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version-1" ]] || fail "Version $(field Version), not $version-1"
[[ $(field Section) == admin ]] || fail "Section: $(field Section)"
[[ $(field Maintainer) == *@* ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Description) == *firmware* ]] || fail "Description: $(field Description)"
depends=$(field Depends)
[[ $depends == *libc6* && $depends == *libstdc++6* ]] || fail "Depends: $depends"
# Every package Depends names is a real one (this machine has them, having built the programs).
for package in $(echo "$depends" | sed 's/([^)]*)//g; s/|/,/g; s/,/ /g'); do
  dpkg-query -W "$package" > /dev/null 2>&1 || fail "Depends names $package, which is not installed here"
done
dpkg-deb --field "$deb"

# Debian's policy, as lintian reads it. Hardening lacking from a program is only information to
# lintian; here it fails the package too.
command -v lintian > /dev/null || fail "lintian is not installed (scripts/setup-debian.sh installs it)"
as_root=()
[[ $(id -u) -ne 0 ]] || as_root=(--allow-root)
lintian_says=$(lintian "${as_root[@]}" --display-info --fail-on none "$deb" 2>&1) || fail "lintian did not run: $lintian_says"
[[ -z $lintian_says ]] || echo "$lintian_says"
if grep -qE '^(E|W): |^I: [^ ]+: hardening-' <<< "$lintian_says"; then
  fail "lintian finds errors or warnings (above)"
fi
echo "check_deb: lintian finds no error or warning"

# The changelog's newest entry is this version, by the package's maintainer.
changelog=$(mktemp)
dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/romlift/changelog.Debian.gz | gzip -dc > "$changelog"
[[ $(dpkg-parsechangelog -l "$changelog" -S Version) == "$version-1" ]] ||
  fail "changelog.Debian's newest entry is $(dpkg-parsechangelog -l "$changelog" -S Version), not $version-1"
[[ $(dpkg-parsechangelog -l "$changelog" -S Maintainer) == "$(field Maintainer)" ]] ||
  fail "changelog.Debian's newest entry is not by $(field Maintainer)"
rm -f "$changelog"

expected="./usr/bin/romlift
./usr/bin/romlift-pack
./usr/share/bash-completion/completions/romlift
./usr/share/bash-completion/completions/romlift-pack
./usr/share/doc/romlift/README.md
./usr/share/doc/romlift/changelog.Debian.gz
./usr/share/doc/romlift/copyright
./usr/share/doc/romlift/report.schema.json
./usr/share/lintian/overrides/romlift
./usr/share/man/man1/romlift-pack.1.gz
./usr/share/man/man1/romlift.1.gz"
contents=$(dpkg-deb --contents "$deb")
files=$(echo "$contents" | awk '$1 !~ /^d/ { print $6 }' | sort)
[[ $files == "$expected" ]] || fail "the package holds:"$'\n'"$files"
echo "$contents" | awk '$2 != "root/root" { bad = 1; print } END { exit bad }' ||
  fail "files not owned by root"
echo "$contents" | awk '$1 !~ /^d/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" { bad = 1; print } END { exit bad }' ||
  fail "programs not mode 0755"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The throwaway root has no libc6 of its own to satisfy Depends; the programs use this machine's.
dpkg --root="$root" --force-depends --install "$deb" > /dev/null
says '^/usr/bin/romlift$' dpkg --root="$root" --listfiles romlift || fail "dpkg does not list /usr/bin/romlift"

says '^Usage: romlift' "$root/usr/bin/romlift" --help || fail "romlift --help"
for program in romlift romlift-pack; do
  if says '--version' "$root/usr/bin/$program" --help; then
    says "$version" "$root/usr/bin/$program" --version || fail "$program --version does not say $version"
    "$root/usr/bin/$program" --version
  fi
done
says 'JJX-573' "$root/usr/bin/romlift-pack" info "$root/usr/bin/romlift" ||
  fail "the installed romlift carries no package romlift-pack can read"
for page in romlift romlift-pack; do
  warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 > /dev/null)
  [[ -z $warnings ]] || fail "man -l $page.1.gz: $warnings"
  says '^SYNOPSIS' man --manpath="$root/usr/share/man" "$page" || fail "man $page finds no page"
  bash -c 'source "$1/usr/share/bash-completion/completions/$2" && complete -p "$2"' _ "$root" "$page" \
    > /dev/null || fail "the completion of $page does not load"
done
echo "check_deb: installed into $root: romlift --help, romlift-pack info, man and completions work"

dpkg --root="$root" --remove romlift > /dev/null
left=$(find "$root/usr" -type f 2>/dev/null || true)
[[ -z $left ]] || fail "files left after removal: $left"
echo "check_deb: the package checks out and removes cleanly"
