// colour_wheel.hpp - the hue and saturation picker of the split-toning section.
//
//   bool changed = colour_wheel("shadows", ImVec2(s, s), hue.value, sat.value, image);
//   hue.dirty = sat.dirty = changed;
//
// Pressing inside the size.x square and dragging sets the hue from the
// direction to the centre and the saturation from the distance; the button
// stays held wherever the mouse goes, and saturation 1 lies at the picking
// radius and beyond. A right click resets both to 0. The hue is in turns: 0
// straight up, 0.25 left, 0.5 down, 0.75 right; the wheel writes 0 to 1 (not
// 1 itself), the range of the "Hue" slider under it, and draws any hue
// periodically, so -0.25 from an older preset shows at the right like 0.75.
// `image` is the ImGui texture id of the wheel picture, or 0 to draw without
// it.
//
// Returns true in the frame of a click, every frame the wheel is held, and
// the frame of a right click. The marker shows the values after this frame's
// input.
#pragma once

#include <imgui.h>

namespace grading {

bool colour_wheel(const char* id, ImVec2 size, float& hue, float& saturation, ImTextureID image);

} // namespace grading
