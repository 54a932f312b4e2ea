#include "editor/hue_wheel.hpp"

namespace grading {

// The disc is not drawn yet; it starts in luma mode.
void draw_hue_wheel(host::EffectRuntime*, float, HueBands&) {}

bool hue_wheel_saturation_mode()
{
    return false;
}

} // namespace grading
