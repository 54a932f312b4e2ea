#!/usr/bin/env bash
# The main job: builds everything, then runs the stand-in host with both
# add-ons and their effects on the built-in scene, writing pictures to out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build/run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCOLOUR_BUILD_TESTS=OFF -DCOLOUR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-2}"

host="$build/standin_host/standin-host"
if [ ! -x "$host" ]; then
  echo "run: the stand-in host is not built yet; nothing to run"
  exit 0
fi

addons=()
for a in "$build/grading/VarorerAddon.so" "$build/lut_addon/zovodov.so"; do
  [ -f "$a" ] && addons+=(--addon "$a")
done
[ ${#addons[@]} -eq 0 ] && echo "run: no add-ons are built yet; running the host with none"

mkdir -p "$root/out"
"$host" "${addons[@]}" --effects "$root/effects" --output "$root/out" --frames 3
echo "run: pictures are in $root/out"
