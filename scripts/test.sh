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
  env "${test_env[@]}" ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}
test_env=()

echo "== tests"
build_and_test "$root/build/test"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# The Vulkan path runs here too. Leaks inside the driver are suppressed by
# library name; the driver is preloaded so that it stays mapped after the
# loader closes it, or its frames could not be named.
lavapipe=$(sed -n 's/.*"library_path": *"\([^"]*\)".*/\1/p' /usr/share/vulkan/icd.d/lvp_icd.*.json | head -n 1)
test_env=("LSAN_OPTIONS=suppressions=$root/scripts/vulkan_driver.supp:print_suppressions=0"
          "ASAN_OPTIONS=verify_asan_link_order=0" "LD_PRELOAD=$lavapipe")
build_and_test "$root/build/test-sanitize" -DCOLOUR_SANITIZE=address,undefined -DCOLOUR_BUILD_BENCH=OFF
test_env=()

echo "== fuzzing the LUT and preset readers and the script parser under AddressSanitizer"
rm -rf "$root/build/fuzz"
"$root/scripts/fuzz.sh" all "${FUZZ_SECONDS:-30}"

echo "== Windows files: cross builds, export and import checks, tests under Wine"
"$root/scripts/windows.sh"

echo "== all tests passed"
