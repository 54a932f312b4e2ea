#include "editor/text.hpp"

#include <cstdarg>

#include "addon_binding.hpp"

namespace grading {

void text(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    addon::imgui->TextV(format, args);
    va_end(args);
}

void text_coloured(const ImVec4& colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    addon::imgui->TextColoredV(colour, format, args);
    va_end(args);
}

void item_tooltip(const char* format, ...)
{
    const host::ImGuiFunctionTable& ui = *addon::imgui;
    if (!ui.IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) || ui.IsAnyItemActive())
        return;
    va_list args;
    va_start(args, format);
    ui.SetTooltipV(format, args);
    va_end(args);
}

} // namespace grading
