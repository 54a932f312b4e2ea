#!/usr/bin/env bash
# The demo's command lines, for run.sh and the Windows stage alike: plays the
# sample scripts in the stand-in host of a Linux build with both add-ons, both
# effects and the LUT folder of samples/, writing pictures to the output
# folder and the host's output to host.log there.
#
#   scripts/demo.sh BUILD OUT LABEL [demo] [preset] [editor]
#
#   demo    the demo script, which saves OUT/demo-preset.ini
#   preset  a fresh host with that preset
#   editor  the whole editor with that preset, in a display tall enough for it
# With no run named, all three, in that order. Each run says what it does,
# after LABEL; a run that fails prints the log and stops the script.
# DEMO_PASSES=cpu grades with the host's C++ passes instead of the effects'
# shaders, as the Windows build of the host does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1 out=$2 label=$3
shift 3
runs=("$@")
[ ${#runs[@]} -eq 0 ] && runs=(demo preset editor)

host="$build/standin_host/standin-host"
common=(--addon "$build/grading/VarorerAddon.so" --addon "$build/lut_addon/zovodov.so"
        --effects "$root/effects" --working-dir "$root/samples" # the LUT add-on finds LUTs/ in the working folder
        --passes "${DEMO_PASSES:-shaders}")
log="$out/host.log"
mkdir -p "$out"

play() {
  "$host" "${common[@]}" "$@" --output "$out" >>"$log" 2>&1 || { cat "$log"; exit 1; }
}

for run in "${runs[@]}"; do
  case $run in
    demo)
      echo "$label: the demo (samples/demo.script) with both add-ons, both effects and the LUT folder of samples/"
      play --script "$root/samples/demo.script" ;;
    preset)
      echo "$label: a fresh host with the preset the demo saved"
      play --preset "$out/demo-preset.ini" --script "$root/samples/demo_preset.script" ;;
    editor)
      echo "$label: the whole editor with that preset, in a display tall enough for it"
      play --display 1280x2560 --preset "$out/demo-preset.ini" --script "$root/samples/demo_editor.script" ;;
    *)
      echo "demo: no run named $run" >&2
      exit 2 ;;
  esac
done
