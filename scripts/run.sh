#!/usr/bin/env bash
# The main job: builds everything, then grades the built-in scene through both
# add-ons in the stand-in host: the demo script moves a slider, drags the
# master curve, turns a split-toning wheel, picks a LUT strip and saves the
# preset; a second, fresh host loads that preset, and a third shows the whole
# editor with it. Pictures go to out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

build="$root/build/run"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCOLOUR_BUILD_TESTS=OFF -DCOLOUR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-2}"

out="$root/out"
rm -rf "$out"
log="$out/host.log"
"$root/scripts/demo.sh" "$build" "$out" run
grep -E '^standin-host: ' "$log" | sed 's/^/run: /'

cat <<TEXT
run: what the demo did, and its pictures:
  - put the scope technique after the LUT effect, so that the
    scopes measure the final picture (kept in the preset)
  - folded both windows: the scene as drawn                   01-scene-before.png
  - dragged Temperature, Contrast and Saturation              02-editor-tweaks-and-histogram.png
  - added two master-curve nodes and dragged them into an S   03-editor-tone-curve.png
  - turned the shadows and highlights split-toning wheels     04-editor-split-toning.png
  - undid the second turn with the Undo button, redid it      04a-editor-undo.png
  - the hue band disc in luma mode, then saturation mode      05-hue-disc-luma.png, 06-hue-disc-saturation.png
  - switched the scopes to the RGB parade waveform            07-scopes-waveform-parade.png
  - the vectorscope, then back to the parade                  07b-scopes-vectorscope.png
  - held Compare: the scene without the grade                 07a-compare-held.png
  - opened every sample LUT image, chose the Warm strip of
    looks_3x32.png and made it a favourite, then chose the
    film look of film_look_17.cube                            08-lut-panel.png
  - saved the preset, folded the windows: the graded scene    demo-preset.ini, 09-scene-after.png
  - a fresh host loaded demo-preset.ini                       10-scene-from-preset.png
  - the editor with every section open, from that preset      11-editor-all-sections.png
run: the values the effects hold after the demo (grading-values.txt, lut-values.txt):
TEXT
# The master curve's nodes up to its count, and the values the demo moved.
awk '/ EXT_CURVES_NODE_COUNT_RGB = / { nodes = $4 }
     / EXT_CURVES_NODE_COORDS_RGB[0-9] = / { i = substr($2, 27) + 0; if (i >= nodes) next }
     / (E_TEMP|E_CONTRAST|E_SATURATION|E_(SHADOWS|HIGHLIGHTS)_(HUE|SAT)|EXT_CURVES_NODE_(COUNT|COORDS)_RGB[0-9]*|ZOVODOV_[A-Z_]+) = / {
       print "  " $0 }' "$out/grading-values.txt" "$out/lut-values.txt"
# The pictures are written either way; a demo that went wrong still fails.
status=0
if cmp -s "$out/09-scene-after.png" "$out/10-scene-from-preset.png"; then
  echo "run: the preset gives the same picture in a fresh host"
else
  echo "run: the preset's picture differs from the demo's"
  status=1
fi
if grep -qE '^standin-host: .* [1-9][0-9]* validation messages' "$log"; then
  echo "run: the host reported validation messages (in $log)"
  status=1
fi
echo "run: pictures are in $out (the host's log: $log)"
exit "$status"
