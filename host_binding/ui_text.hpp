// ui_text.hpp - the ImGui table as both add-ons reach it, and printf-style
// text through it.
//
//   const host::ImGuiFunctionTable& ui = addon::ui();
//   addon::text("%d nodes", count);
//   addon::text_coloured(ImVec4(1, 0, 0, 1), "%s", message);
//   addon::tooltip("%s", reason);
//
// The table offers only the argument-list forms, so these gather their
// arguments and hand them on. ui() is valid once the add-on is attached
// (addon_binding.hpp).
#pragma once

#include <cstdarg>

#include <imgui.h>

#include "imgui_table.hpp"

namespace addon {

const host::ImGuiFunctionTable& ui();

void text(const char* format, ...) IM_FMTARGS(1);
void text_coloured(const ImVec4& colour, const char* format, ...) IM_FMTARGS(2);
void tooltip(const char* format, ...) IM_FMTARGS(1);
void tooltip_v(const char* format, va_list args);

} // namespace addon
