#!/usr/bin/env bash
# Installs what is missing on a fresh Debian 12 machine: with "core", what the README's main
# command needs (a compiler, CMake, Ninja and the libraries of a release-preset build); with
# "all" (the default), what the builds, the tests, the Debian package and the Windows build need.
# Safe to run again: it installs only what is missing.
# Usage: setup-debian.sh [core | all]
set -euo pipefail

core=(build-essential cmake ninja-build pkg-config nlohmann-json3-dev libcli11-dev zlib1g-dev libbenchmark-dev
  libsystemd-dev)

# all: the core and the rest.
packages=(
  file man-db lintian
  build-essential cmake ninja-build git pkg-config
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev zlib1g-dev libsystemd-dev
  lhasa sg3-utils time
  python3-jsonschema ansible-core
  osslsigncode openssl
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev
  wine64 xvfb xauth x11-apps imagemagick
  wine32:i386
  qemu-system-x86 busybox-static cpio
)

case "${1:-all}" in
  core) packages=("${core[@]}") ;;
  all) ;;
  *) echo "usage: setup-debian.sh [core | all]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
((${#missing[@]})) || exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# 32-bit Wine runs the shipped i686 program; its packages come from the i386 architecture,
# which only the full set needs (its package lists make every update slower).
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
