#!/usr/bin/env bash
# Runs the libFuzzer targets under AddressSanitizer, each from its own seed
# folder (fuzz/seeds/TARGET). New inputs collect in build/fuzz/corpus/TARGET
# and are kept between runs; an input that fails is left in build/fuzz.
#
#   scripts/fuzz.sh                   every target, 60 s each
#   scripts/fuzz.sh TARGET [SECONDS]  one target ("all" for every one)
#   FUZZ_RUNS=N scripts/fuzz.sh ...   stop each target after N executions too
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

which=${1:-all}
seconds=${2:-60}
fuzz_dir="$root/build/fuzz"
targets=()
for seeds in "$root"/fuzz/seeds/*/; do
  targets+=("$(basename "$seeds")")
done
if [ "$which" != all ]; then
  if [ ! -d "$root/fuzz/seeds/$which" ]; then
    echo "fuzz: no target \"$which\"; the targets are: ${targets[*]}" >&2
    exit 2
  fi
  targets=("$which")
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCOLOUR_BUILD_FUZZ=ON -DCOLOUR_SANITIZE=address -DCOLOUR_BUILD_TESTS=OFF -DCOLOUR_BUILD_BENCH=OFF >/dev/null
cmake --build "$fuzz_dir" -j "${JOBS:-2}" --target "${targets[@]}"

for fuzzer in "${targets[@]}"; do
  mkdir -p "$fuzz_dir/corpus/$fuzzer"
  # New inputs go to the first folder; the seeds only start the search. No
  # buffer may pass 512 MB: the image harness decodes at most 4 megapixels.
  if ! "$fuzz_dir/fuzz/$fuzzer" -max_total_time="$seconds" -runs="${FUZZ_RUNS:--1}" -malloc_limit_mb=512 \
      -artifact_prefix="$fuzz_dir/$fuzzer-" \
      "$fuzz_dir/corpus/$fuzzer" "$root/fuzz/seeds/$fuzzer" >"$fuzz_dir/$fuzzer.log" 2>&1; then
    tail -n 40 "$fuzz_dir/$fuzzer.log"
    echo "fuzz: $fuzzer failed; the input that failed is in $fuzz_dir" >&2
    exit 1
  fi
  echo "fuzz: $fuzzer: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$fuzz_dir/$fuzzer.log")"
done
