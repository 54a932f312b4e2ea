/*
 * Shows a formatted tooltip for the last item, passing the variadic arguments on to
 * addon::tooltip_v.
 */
#include "editor/text.hpp"

#include <cstdarg>

namespace grading {

void item_tooltip(const char* format, ...)
{
    const host::ImGuiFunctionTable& ui = addon::ui();
    if (!ui.IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) || ui.IsAnyItemActive())
        return;
    va_list args;
    va_start(args, format);
    addon::tooltip_v(format, args);
    va_end(args);
}

} // namespace grading
