// value_slider.hpp - a labelled drag field for one float binding.
//
//   value_slider("Temperature", state.params.temp, 10, 1900, 10000);
//
// The number shows in the disabled text colour while the value equals its
// default. The binding's dirty flag is assigned the drag's result, so it is
// true exactly in a frame that changed the value. A right click on the number
// or the label opens a popup whose "Reset to default" button restores the
// default and sets dirty.
#pragma once

#include "core/uniform_param.hpp"

namespace grading {

// U+F0E2, which the host's font shows as a reset icon.
inline constexpr const char* reset_button_label = "\xEF\x83\xA2 Reset to default";
inline constexpr float reset_button_width = 230;

void value_slider(const char* label, UniformParam<float>& binding, float speed, float minimum, float maximum);

} // namespace grading
