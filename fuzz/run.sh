#!/usr/bin/env bash
# Builds the fuzz harnesses (preset fuzz: clang, libFuzzer, AddressSanitizer and UBSan) and runs
# each for a while. A crash, a sanitizer report or a hang fails the run; the input that caused
# it is left in the build folder as crash-*, timeout-* or leak-*.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${ROMLIFT_FUZZ_SECONDS:-60}"

cmake --preset fuzz
cmake --build --preset fuzz --target romlift_fuzzers

out="build/fuzz/fuzz"
# decoder_long_fuzzer's inputs are short (they choose a long stream); each image is encoded once.
for run in "decoder_fuzzer 4096" "entry_lookup_fuzzer 4096" "decoder_long_fuzzer 64"; do
  read -r harness max_len <<<"${run}"
  corpus="build/fuzz/corpus/${harness}"
  mkdir -p "${corpus}"
  echo "-- ${harness}: ${seconds} s"
  (cd "${out}" && "./${harness}" -max_total_time="${seconds}" -max_len="${max_len}" -len_control=0 \
    -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 "../corpus/${harness}")
done
