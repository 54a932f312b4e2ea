#!/usr/bin/env bash
# Installs whatever the build, the tests and the main job need from Debian's
# packages. Idempotent, and quiet when everything is already there.
#
#   scripts/setup.sh            the Linux build, tests and main job
#   scripts/setup.sh windows    also the cross compilers and Wine, 64-bit and
#                               32-bit (the i386 architecture and wine32:i386)
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  libimgui-dev libstb-dev libeigen3-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-font-awesome zlib1g-dev
  clang libclang-rt-14-dev
  glslang-dev libvulkan-dev mesa-vulkan-drivers
)
if [ "${1:-}" = "windows" ]; then
  packages+=(mingw-w64 wine64 wine32:i386 dpkg-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

# apt's own output on failure, reduced to one line that says what failed.
run_apt() {
  local what=$1 out; shift
  if ! out=$("${sudo_cmd[@]}" "$@" 2>&1); then
    echo "setup: cannot $what: $(grep -m 1 -E '^(E|W):' <<<"$out" || tail -n 1 <<<"$out")" >&2
    exit 1
  fi
}

echo "setup: installing ${missing[*]}"
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  run_apt "add the i386 architecture" dpkg --add-architecture i386
fi
run_apt "update the package lists from the archive" apt-get update -qq --error-on=any
run_apt "install ${missing[*]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
