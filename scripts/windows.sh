#!/usr/bin/env bash
# The Windows files: has setup.sh install mingw-w64 and Wine (64-bit and
# 32-bit) when missing, fetches Dear ImGui's Debian source package for the
# stand-in host, cross-builds for x86_64 and i686 (add-ons, stand-in host,
# tests), checks every file's exports and imports, and runs the Windows tests
# and the portable suites under Wine, 64-bit files under wine64, 32-bit under
# wine.
#
#   scripts/windows.sh            build and test
#   scripts/windows.sh --build    build only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-2}
build_only=0
[ "${1:-}" = "--build" ] && build_only=1

stage_start=$SECONDS
stage() {
  echo "windows: $1 ($((SECONDS - stage_start)) s so far)"
}

# Dear ImGui's sources, the same version as the Linux package the stand-in
# host links there.
fetch_imgui_sources() {
  local dest=$1
  [ -f "$dest/imgui.cpp" ] && return
  local version
  version=$(dpkg-query -W -f='${source:Version}' libimgui-dev)
  "$root/scripts/setup.sh" imgui-source
  stage "fetching the source package imgui $version"
  local work="$dest.download"
  rm -rf "$work" "$dest"
  mkdir -p "$work"
  # As root, apt would hand the download to its own user, who cannot write
  # here, and warn.
  local as_root=()
  [ "$(id -u)" -eq 0 ] && as_root=(-o APT::Sandbox::User=root)
  (cd "$work" && apt-get source -qq "${as_root[@]}" "imgui=$version" >/dev/null)
  local unpacked
  unpacked=$(find "$work" -mindepth 2 -maxdepth 2 -name imgui.cpp -printf '%h\n' | head -n 1)
  if [ -z "$unpacked" ]; then
    echo "windows: the imgui source package holds no imgui.cpp" >&2
    exit 1
  fi
  mv "$unpacked" "$dest"
  rm -rf "$work"
}

"$root/scripts/setup.sh" windows

imgui_src="$root/build/imgui-source"
fetch_imgui_sources "$imgui_src"

build_dir() {
  local dir=$1 toolchain=$2; shift 2
  stage "building $(basename "$dir")"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOLOUR_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" -DCOLOUR_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

x64="$root/build/windows-x64"
x86="$root/build/windows-x86"
build_dir "$x64" mingw-w64-x86_64.cmake -DCOLOUR_IMGUI_SOURCE_DIR="$imgui_src"
build_dir "$x86" mingw-w64-i686.cmake -DCOLOUR_IMGUI_SOURCE_DIR="$imgui_src"

if [ "$build_only" -eq 1 ]; then
  stage "built"
  exit 0
fi

# The demo's pictures on Linux, which each Windows run is compared with, in
# the sample folder as run.sh plays it.
demo_reference() {
  [ -f "$root/samples/demo.script" ] || return 0
  local linux_build="$root/build/test"
  if [ ! -f "$linux_build/build.ninja" ]; then
    linux_build="$root/build/windows-linux"
    cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOLOUR_WERROR=ON \
      -DCOLOUR_BUILD_BENCH=OFF >/dev/null
  fi
  stage "running the demo on Linux"
  cmake --build "$linux_build" -j "$jobs" --target standin-host varorer_addon zovodov >/dev/null
  local demo="$x64/demo"
  rm -rf "$demo" "$x86/demo"
  # The Windows host grades with the C++ passes, so the Linux pictures do too.
  DEMO_PASSES=cpu "$root/scripts/demo.sh" "$linux_build" "$demo/linux" windows demo preset >/dev/null
  mkdir -p "$x86/demo"
  cp -r "$demo/linux" "$x86/demo/linux"
}
demo_reference

# Without the .NET and HTML engines, which Wine would offer to download.
export WINEDEBUG=-all WINEDLLOVERRIDES="winemenubuilder.exe,mscoree,mshtml=d"
unset DISPLAY WAYLAND_DISPLAY
export LC_ALL=C.UTF-8

# The build folder's own prefix, made once before the tests, which run two at
# a time and would otherwise race to make it.
make_prefix() {
  local dir=$1 loader=$2 arch=$3 package=$4 log="$1/wineboot.log"
  if [ ! -x "$loader" ]; then
    echo "windows: no $loader to run the $arch files: $package is not installed" >&2
    exit 1
  fi
  if ! WINEPREFIX="$dir/wine-prefix" WINEARCH="$arch" timeout 600 "$loader" wineboot --init >"$log" 2>&1; then
    echo "windows: wineboot could not make the Wine prefix $dir/wine-prefix:" >&2
    tail -n 5 "$log" >&2
    exit 1
  fi
}

run_tests() {
  local dir=$1 loader=$2 arch=$3 package=$4
  stage "making the $arch Wine prefix"
  make_prefix "$dir" "$loader" "$arch" "$package"
  stage "checking the files of $(basename "$dir") and running its tests under Wine ($arch)"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}
run_tests "$x64" /usr/lib/wine/wine64 win64 wine64
run_tests "$x86" /usr/lib/wine/wine win32 wine32:i386
stage "done"
