#!/usr/bin/env bash
# Builds the benchmarks with optimisation and runs each program. Every program
# measures a 1920 x 1080 RGBA8 frame copy in the same run and prints its
# figures as shares of it, with the goal beside each figure that has one.
# Arguments go to every program (for example --benchmark_filter=solve).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCOLOUR_BUILD_TESTS=OFF -DCOLOUR_BUILD_BENCH=ON >/dev/null
programs=(grading_bench grading_scopes_bench lut_scan_bench lut_atlas_bench addons_frame_bench
          standin_render_bench standin_screen_bench)
cmake --build "$build" -j "${JOBS:-2}" --target "${programs[@]}"

for program in "${programs[@]}"; do
  echo "== $program"
  "$(find "$build/bench" -type f -name "$program" -perm -u+x)" "$@"
done
