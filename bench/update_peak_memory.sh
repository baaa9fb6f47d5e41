#!/usr/bin/env bash
# The console's peak memory during the README's main job: `romlift --simulate /lfo` updates the
# built-in simulated drive, answered y, u, y, RUNS times (default 5), each in a fresh folder.
# It prints each run's maximum resident set size and their median. The figure moves by a few
# hundred KiB from run to run: the shared libraries' pages count as far as they are mapped,
# which depends on what the page cache holds. The simulated drive's flash (about 2 MiB) is part
# of the figure, since the simulator runs inside the program.
#
#   bash bench/update_peak_memory.sh [BUILD_DIR]    (default build/release: cmake --preset release)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build/release}"
runs="${ROMLIFT_BENCH_RUNS:-5}"
program="$(cd "${build}" 2> /dev/null && pwd)/bin/romlift"
[ -x "${program}" ] || { echo "missing ${program}: build the release preset first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing: scripts/setup-debian.sh installs it" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

peaks=()
for ((i = 0; i < runs; ++i)); do
  mkdir "${work}/${i}"
  status=0
  (cd "${work}/${i}" && printf 'y\nu\ny\n' |
    /usr/bin/time -f '%M' -o "${work}/${i}.rss" "${program}" --simulate /lfo > /dev/null) ||
    status=$?
  # 3010 modulo 256: the update ended asking for a restart, as it should.
  [ "${status}" -eq 194 ] || { echo "run ${i} ended with status ${status}" >&2; exit 1; }
  peaks+=("$(tail -n 1 "${work}/${i}.rss")")
done
echo "maximum resident set size per run (KiB): ${peaks[*]}"
printf '%s\n' "${peaks[@]}" | sort -n |
  awk '{ v[NR] = $1 } END { m = v[int((NR + 1) / 2)]; printf "median: %d KiB (%.2f MiB; goal: at most about 8 MiB)\n", m, m / 1024 }'
