#!/usr/bin/env bash
# Installs whatever the build, the tests and the main job need from Debian's
# packages: the one place the project changes what apt has. Idempotent, and
# quiet when everything is already there.
#
#   scripts/setup.sh            the Linux build, tests and main job
#   scripts/setup.sh windows    also the cross compilers and Wine, 64-bit and
#                               32-bit (the i386 architecture and wine32:i386)
#   scripts/setup.sh imgui-source
#                               before the Windows stage downloads Dear ImGui's
#                               source package: Debian source entries, only
#                               when apt cannot reach that package yet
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

install_missing() {
  local missing=() p
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "setup: installing ${missing[*]}"
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    run_apt "add the i386 architecture" dpkg --add-architecture i386
  fi
  run_apt "update the package lists from the archive" apt-get update -qq --error-on=any
  run_apt "install ${missing[*]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The Windows build compiles Dear ImGui from the source package of the very
# version the Linux package has. When apt cannot reach it, source entries go
# next to every Debian binary entry apt already has; nothing otherwise.
add_source_entries() {
  local version list=/etc/apt/sources.list.d/colour-deb-src
  version=$(dpkg-query -W -f='${source:Version}' libimgui-dev)
  apt-cache showsrc "imgui=$version" 2>/dev/null | grep -q '^Package:' && return
  local entries="" format=sources f line
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$list.sources" ] || continue
    grep -q 'debian-archive-keyring' "$f" || continue
    entries+=$(sed 's/^Types: deb$/Types: deb-src/' "$f")$'\n\n'
  done
  if [ -z "$entries" ] && [ -f /etc/apt/sources.list ]; then
    format=list
    while read -r line; do
      entries+="${line/#deb /deb-src }"$'\n'
    done < <(grep -E '^deb .*debian' /etc/apt/sources.list || true)
  fi
  if [ -z "$entries" ]; then
    echo "setup: no Debian entry in apt's sources to add a source entry beside" >&2
    exit 1
  fi
  echo "setup: adding Debian source entries to apt ($list.$format), for the source package imgui $version"
  printf '%s' "$entries" | "${sudo_cmd[@]}" tee "$list.$format" >/dev/null
  run_apt "update the package lists with the source entries" apt-get update -qq
}

install_missing
if [ "${1:-}" = "imgui-source" ]; then
  add_source_entries
fi
