# Sourced, in a subshell, before running programs of a sanitizer build.
#
# The Vulkan loader unloads the driver when a device closes, and what the CPU
# driver (lavapipe) still pointed to then reads as a leak from an unknown
# module, with no stack to name it by. Preloading the driver keeps it loaded
# for the whole process, so that memory stays reachable: no report is hidden,
# ours or the driver's. The sanitizer's runtime then no longer comes first in
# the library list, which it would otherwise refuse.
lvp=$(compgen -G "/usr/lib/*/libvulkan_lvp.so" | head -n 1 || true)
if [ -n "$lvp" ]; then
  export LD_PRELOAD="$lvp${LD_PRELOAD:+ $LD_PRELOAD}"
  export ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
fi
