// imgui_functions.hpp - the Dear ImGui function table the host hands out.
//
// Filled from the Dear ImGui 1.86 linked into the host. The same table serves
// add-ons built for 1.86 (18600) and for 1.89.7 (18971): the members are the
// same, and the one call 1.86 lacks, SeparatorText, is supplied here.
// Widgets, text and the scopes around them are also recorded into the item
// log while one is set (item_log.hpp).
#pragma once

#include <cstdint>

#include "imgui_table.hpp"

namespace standin {

// The table for an ImGui version number, or null for versions not served.
const host::ImGuiFunctionTable* imgui_function_table(uint32_t imgui_version);

// A label followed, on the same line, by a horizontal separator line that
// runs to the right edge of the content region.
void separator_text(const char* label);

} // namespace standin
