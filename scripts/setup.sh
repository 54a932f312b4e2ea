#!/usr/bin/env bash
# Installs whatever the build, the tests and the main job need from Debian's
# packages. Idempotent, and quiet when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  libimgui-dev libstb-dev libeigen3-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  fonts-font-awesome zlib1g-dev
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
