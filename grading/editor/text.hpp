// text.hpp - printf-style text through the host's ImGui table.
//
//   text("%d nodes", count);
//   text_coloured(ImVec4(1, 0, 0, 1), "%s", message);
//   item_tooltip("Right-click to reset to %.3f", default_value);
//
// The table offers only the argument-list forms, so these gather their
// arguments and hand them on.
#pragma once

#include <imgui.h>

namespace grading {

void text(const char* format, ...) IM_FMTARGS(1);
void text_coloured(const ImVec4& colour, const char* format, ...) IM_FMTARGS(2);

// A tooltip for the last item while the mouse rests on it, disabled or not,
// and no gesture is under way; it only explains and changes nothing.
void item_tooltip(const char* format, ...) IM_FMTARGS(1);

} // namespace grading
