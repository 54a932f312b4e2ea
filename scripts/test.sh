#!/usr/bin/env bash
# Builds everything in a fresh folder and runs every test, then does the same
# again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

jobs=${JOBS:-2}

build() {
  local dir=$1; shift
  rm -rf "$dir"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOLOUR_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== tests"
build "$root/build/test"
ctest --test-dir "$root/build/test" --output-on-failure -j "$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
build "$root/build/test-sanitize" -DCOLOUR_SANITIZE=address,undefined -DCOLOUR_BUILD_BENCH=OFF
(. "$root/scripts/sanitizer_env.sh" && ctest --test-dir "$root/build/test-sanitize" --output-on-failure -j "$jobs")

echo "== fuzzing the LUT and preset readers and the script parser under AddressSanitizer"
rm -rf "$root/build/fuzz"
"$root/scripts/fuzz.sh" all "${FUZZ_SECONDS:-30}"

echo "== Windows files: cross builds, export and import checks, tests under Wine"
"$root/scripts/windows.sh"

echo "== all tests passed"
