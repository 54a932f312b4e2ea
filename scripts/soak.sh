#!/usr/bin/env bash
# Plays random input over both add-ons in the stand-in host (the script
# command "monkey SEED FRAMES", checked after every frame), built with
# AddressSanitizer and UndefinedBehaviorSanitizer, seed after fresh seed for
# as long as asked. The first run that breaks a check stops it with the seed,
# the frame and the input that broke it, and the command that plays it again.
#
#   scripts/soak.sh [SECONDS]     fresh seeds for SECONDS (default 600)
#   scripts/soak.sh --seed SEED   that seed's run again
#   SOAK_FRAMES=N                 frames per seed (default 2000)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

seconds=${1:-600}
only_seed=
if [ "${1:-}" = --seed ]; then
  only_seed=${2:?"soak: --seed needs a seed"}
  seconds=0
fi
frames=${SOAK_FRAMES:-2000}
build="$root/build/soak"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOLOUR_SANITIZE=address,undefined \
  -DCOLOUR_BUILD_TESTS=OFF -DCOLOUR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target standin-host varorer_addon zovodov

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$root/samples/LUTs" "$work/LUTs"
host=("$build/standin_host/standin-host" --addon "$build/grading/VarorerAddon.so"
      --addon "$build/lut_addon/zovodov.so" --effects "$root/effects" --working-dir "$work" --output "$work/out")

# One seed's run; fails on a broken check, a sanitizer report or a
# validation message at shut-down.
play() {
  echo "monkey $1 $frames" >"$work/monkey.script"
  if ! (. "$root/scripts/sanitizer_env.sh" && "${host[@]}" --script "$work/monkey.script" >"$work/host.log" 2>&1) ||
     grep -qE '^standin-host: .* [1-9][0-9]* validation messages' "$work/host.log"; then
    cat "$work/host.log"
    echo "soak: seed $1 broke a check; play it again with: SOAK_FRAMES=$frames scripts/soak.sh --seed $1" >&2
    exit 1
  fi
}

if [ -n "$only_seed" ]; then
  play "$only_seed"
  echo "soak: seed $only_seed: $frames frames, every check kept"
  exit 0
fi
end=$((SECONDS + seconds))
runs=0
while [ "$SECONDS" -lt "$end" ]; do
  seed=$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')
  play "$seed"
  runs=$((runs + 1))
  echo "soak: seed $seed: $frames frames, every check kept"
done
echo "soak: $runs runs of $frames frames with fresh seeds, no check broken"
