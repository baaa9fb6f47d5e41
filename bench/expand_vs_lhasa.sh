#!/usr/bin/env bash
# Whole-process time of `romlift-pack expand` against lhasa's `lha` extracting the same stream
# to a file, side by side on this machine: a 1.6 MiB firmware-like image is compressed into a
# package and, as the same stream, into an LZH archive; each tool then expands it RUNS times
# (default 40) and the script prints the mean time per run (user + system CPU, and wall) and
# the ratio. The goal is a ratio of at most 0.5.
#
#   bash bench/expand_vs_lhasa.sh [BUILD_DIR]    (default build/release: cmake --preset release)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/release}"
runs="${ROMLIFT_BENCH_RUNS:-40}"
pack="${build}/tools/pack/romlift-pack"
wrap="${build}/bench/romlift_lzh_archive"
for tool in "${pack}" "${wrap}"; do
  [ -x "${tool}" ] || { echo "missing ${tool}: build the release preset first" >&2; exit 1; }
done
command -v lha > /dev/null || { echo "lha is missing: scripts/setup-debian.sh installs it" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
"${pack}" synth --size 0x1A0000 --seed 573 -o "${work}/image.bin" > /dev/null
"${pack}" compress --entry "${work}/image.bin:123456:JX02" --model ZJX-962 --version 1.04 \
  --upload-length 0x1A0000 \
  -o "${work}/package.bin" > /dev/null 2>&1  # it warns that the image fails the 16-bit check
"${wrap}" "${work}/image.bin" "${work}/image.lzh"
mkdir "${work}/lha"

# Runs "$@" RUNS times; prints the mean user+system and wall milliseconds per run.
timed() {
  local TIMEFORMAT='%3U %3S %3R'
  local totals
  totals="$( { time (for ((i = 0; i < runs; ++i)); do "$@" > /dev/null; done) ; } 2>&1 )"
  echo "${totals}" | awk -v n="${runs}" '{ printf "%.2f %.2f\n", ($1 + $2) * 1000 / n, $3 * 1000 / n }'
}

expand() { "${pack}" expand "${work}/package.bin" --entry 1 -o "${work}/expanded.bin"; }
extract() { lha -xfqw="${work}/lha" "${work}/image.lzh"; }

# One run each first: both must give back the image, and the file cache is warm.
expand > /dev/null
extract > /dev/null
cmp "${work}/image.bin" "${work}/expanded.bin"
cmp "${work}/image.bin" "${work}/lha/image.bin"

read -r ours ours_wall < <(timed expand)
read -r theirs theirs_wall < <(timed extract)
echo "romlift-pack expand: ${ours} ms CPU (user+system), ${ours_wall} ms wall per run"
echo "lha -x:              ${theirs} ms CPU (user+system), ${theirs_wall} ms wall per run"
awk -v a="${ours}" -v b="${theirs}" -v aw="${ours_wall}" -v bw="${theirs_wall}" \
  'BEGIN { printf "ratio (romlift-pack / lha): %.2f CPU, %.2f wall (goal: at most 0.50)\n", a / b, aw / bw }'
