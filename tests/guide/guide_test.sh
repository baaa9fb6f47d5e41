#!/usr/bin/env bash
# Runs the README's packaging guide as written: its one shell block between the guide markers,
# in a fresh folder holding a copy of the built program and a small Windows program that carries
# the package area in place of romlift.exe, with romlift-pack on the PATH. The signing settings
# name a throwaway self-signed key and certificate made for the run in a folder of their own.
# Ends with 77 (skipped) when what signing needs is missing.
# Usage: guide_test.sh README ROMLIFT ROMLIFT_PACK WINDOWS_PROGRAM
set -euo pipefail
readme=$(realpath "$1") program=$(realpath "$2") pack=$(realpath "$3") windows=${4:-}

for tool in osslsigncode openssl; do
  command -v "$tool" > /dev/null || {
    echo "guide: skipped: $tool is not installed (scripts/setup-debian.sh installs it)"
    exit 77
  }
done
[ -n "$windows" ] && [ -f "$windows" ] || {
  echo "guide: skipped: no Windows program to sign (MinGW-w64 makes one; scripts/setup-debian.sh installs it)"
  exit 77
}

folder=$(mktemp -d) keys=$(mktemp -d)
trap 'rm -rf "$folder" "$keys"' EXIT
sed -n '/<!-- guide:begin -->/,/<!-- guide:end -->/p' "$readme" | sed '1,2d;$d' | sed '$d' > "$folder/guide.sh"
test -s "$folder/guide.sh" || { echo "guide: no shell block between the markers" >&2; exit 1; }

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Romlift guide test signer" \
  -keyout "$keys/key.pem" -out "$keys/cert.pem" 2> "$keys/openssl.err" || {
  cat "$keys/openssl.err"
  echo "guide: openssl could not make the test key" >&2
  exit 1
}

cp "$program" "$folder/romlift"
cp "$windows" "$folder/romlift.exe"
cd "$folder"
PATH="$(dirname "$pack"):$PATH" SIGNING_KEY="$keys/key.pem" SIGNING_CERT="$keys/cert.pem" \
  SIGNING_CA="$keys/cert.pem" bash -euo pipefail guide.sh > guide.out 2>&1 || {
  cat guide.out
  echo "guide: a command of the guide failed" >&2
  exit 1
}
grep -q '^drive 0:0 KTV DVDRW ZJX-962 1.01: older, update pending (package 1.04)$' guide.out
grep -q '"exitCode": 3010' try.json
# The shipped Windows program is the signed one, its signature holds, and it carries the package.
osslsigncode verify -CAfile "$keys/cert.pem" -in romlift-zjx962.exe > verify.out 2>&1 || {
  cat verify.out
  echo "guide: romlift-zjx962.exe is not signed as the guide says" >&2
  exit 1
}
info=$("$pack" info --json romlift-zjx962.exe)
grep -q '"firmwareVersion": "1.04"' <<< "$info"
echo "guide: every command ran as written"
