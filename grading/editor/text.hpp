// text.hpp - the editor's tooltips.
//
//   item_tooltip("Right-click to reset to %.3f", default_value);
//
// Plain and coloured text come from host_binding (ui_text.hpp).
#pragma once

#include <imgui.h>

#include "ui_text.hpp"

namespace grading {

using addon::text;
using addon::text_coloured;

// A tooltip for the last item while the mouse rests on it, disabled or not,
// and no gesture is under way; it only explains and changes nothing.
void item_tooltip(const char* format, ...) IM_FMTARGS(1);

} // namespace grading
