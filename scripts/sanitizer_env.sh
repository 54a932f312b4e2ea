# Sourced, in a subshell, before running programs of a sanitizer build.
#
# The Vulkan loader unloads the driver when a device closes, and what the CPU
# driver (lavapipe) leaked would then read as leaks from an unknown module,
# with no name to tell them from ours. Preloading the driver keeps it loaded
# for the whole process, so its memory still reachable stays reachable and
# its own leaks carry its name, which vulkan_driver.supp suppresses. The
# sanitizer's runtime then no longer comes first in the library list, which
# it would otherwise refuse.
lvp=$(compgen -G "/usr/lib/*/libvulkan_lvp.so" | head -n 1 || true)
if [ -n "$lvp" ]; then
  export LD_PRELOAD="$lvp${LD_PRELOAD:+ $LD_PRELOAD}"
  export ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  export LSAN_OPTIONS="suppressions=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/vulkan_driver.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi
