#!/usr/bin/env bash
# Builds both add-ons of an earlier commit into build/before (or the folder
# given second), for addons_frame_bench's ADDONS_BEFORE:
#
#   scripts/build_addons_before.sh 518fa4e
#   ADDONS_BEFORE=$PWD/build/before build/bench/.../addons_frame_bench
#
# The host interface of today (the ImGui function table and the host
# objects) replaces the commit's own: entries were added to the table since,
# so an add-on built against an older table calls the wrong functions of
# today's stand-in host. The add-ons' own code stays as it was.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:?usage: $0 COMMIT [FOLDER]}
out=${2:-$root/build/before}

source="$root/build/before-source"
build="$root/build/before-build"
rm -rf "$source" "$build"
mkdir -p "$source" "$out"
git -C "$root" archive "$commit" | tar -x -C "$source"
cp "$root/host_binding/imgui_table.hpp" "$root/host_binding/host_api.hpp" "$source/host_binding/"
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCOLOUR_BUILD_TESTS=OFF \
  -DCOLOUR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-2}" --target varorer_addon zovodov
cp "$build/grading/VarorerAddon.so" "$build/lut_addon/zovodov.so" "$out/"
echo "built $commit's add-ons into $out"
