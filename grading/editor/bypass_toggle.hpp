// bypass_toggle.hpp - a two-state switch drawn over an invisible button.
//
//   state.params.bypass_hdr.dirty = bypass_toggle("HDR Bypass", size, state.params.bypass_hdr.value);
//
// A click flips the value and returns true for that frame only. The knob
// fills the upper half while the value is false (the stage is active) and the
// lower half while it is true (bypassed). Colours come from the current style
// in every frame.
#pragma once

#include <imgui.h>

namespace grading {

bool bypass_toggle(const char* label, ImVec2 size, bool& value);

} // namespace grading
