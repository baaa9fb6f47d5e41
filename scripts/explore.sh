#!/usr/bin/env bash
# The long safety campaign: the explorer on every core, each process on its own seeds (process k
# takes FIRST+k, FIRST+k+N, ... for N cores), for SECONDS seconds. Each run that breaks a safety
# rule is shrunk and written to build/explore-findings as a case file; copy it into
# tests/safety/cases once the fault is mended. Ends with the campaign's figures, and non-zero
# when anything was found.
# Usage: scripts/explore.sh [SECONDS] [FIRST_SEED]    (defaults: 3600 and 1)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
first=${2:-1}

bash scripts/setup-debian.sh
# Optimised, with the tests' support code the explorer is made of.
cmake -S . -B build/explore -G Ninja -DCMAKE_BUILD_TYPE=Release -DROMLIFT_TESTS=ON >/dev/null
cmake --build build/explore --target romlift_explore

cores=$(nproc)
findings=build/explore-findings
mkdir -p "$findings"
pids=()
for ((k = 0; k < cores; k++)); do
  build/explore/tests/safety/romlift_explore --first-seed $((first + k)) --stride "$cores" \
    --seeds 0 --seconds "$seconds" --out "$findings" >"build/explore-$k.txt" 2>>"$findings/log.txt" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

# Each process's line: runs R seeds A..B stride S findings F seconds T runs/s X
awk '{runs += $2; found += $8; if ($10 > took) took = $10; split($4, r, /\.\./); if (r[2] + 0 > top) top = r[2] + 0}
     END {printf "explore: %d runs in %.0f s on %d cores (%.1f runs/s), seeds %d to %d, %d findings\n",
                 runs, took, NR, runs / took, '"$first"', top, found}' build/explore-*.txt
[ "$status" -eq 0 ] || echo "explore: findings in $findings (log.txt names each seed and rule)"
exit "$status"
