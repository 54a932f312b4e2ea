// hue_wheel.hpp - the hue band disc of the "Color Correction" section.
//
// draw_hue_wheel draws the eight hue bands as points on a size x size disc at
// the ImGui cursor and lets the user drag them; it marks the bands it changes
// dirty. The disc's mode (saturation or luma) and its selected band are
// process-wide; hue_wheel_saturation_mode tells the editor which heading to
// show.
#pragma once

#include "core/grading_state.hpp"

namespace grading {

void draw_hue_wheel(host::EffectRuntime* runtime, float size, HueBands& bands);

bool hue_wheel_saturation_mode();

} // namespace grading
