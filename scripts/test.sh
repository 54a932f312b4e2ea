#!/usr/bin/env bash
# Builds everything in a fresh folder and runs every test, then does the same
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

jobs=${JOBS:-2}

build_and_test() {
  local dir=$1; shift
  rm -rf "$dir"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOLOUR_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== tests"
build_and_test "$root/build/test"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
build_and_test "$root/build/test-sanitize" -DCOLOUR_SANITIZE=address,undefined -DCOLOUR_BUILD_BENCH=OFF

echo "== fuzzing the LUT catalogue reader and image decoder under AddressSanitizer"
fuzz_dir="$root/build/fuzz"
rm -rf "$fuzz_dir"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCOLOUR_BUILD_FUZZ=ON -DCOLOUR_SANITIZE=address -DCOLOUR_BUILD_TESTS=OFF -DCOLOUR_BUILD_BENCH=OFF >/dev/null
cmake --build "$fuzz_dir" -j "$jobs" --target catalogue_line_fuzz lut_image_fuzz
for fuzzer in catalogue_line_fuzz lut_image_fuzz; do
  mkdir -p "$fuzz_dir/corpus/$fuzzer"
  # New inputs go to the first folder; the samples only seed the search. No
  # decoder buffer may pass 512 MB: the harness decodes images of at most
  # 4 megapixels, whose buffers are capped far below that.
  if ! "$fuzz_dir/fuzz/$fuzzer" -max_total_time="${FUZZ_SECONDS:-30}" -malloc_limit_mb=512 \
      -artifact_prefix="$fuzz_dir/$fuzzer-" \
      "$fuzz_dir/corpus/$fuzzer" "$root/samples/LUTs" >"$fuzz_dir/$fuzzer.log" 2>&1; then
    tail -n 40 "$fuzz_dir/$fuzzer.log"
    echo "$fuzzer failed; the input that failed is in $fuzz_dir"
    exit 1
  fi
  echo "$fuzzer: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$fuzz_dir/$fuzzer.log")"
done

echo "== Windows files: cross builds, export and import checks, tests under Wine"
"$root/scripts/windows.sh"

echo "== all tests passed"
