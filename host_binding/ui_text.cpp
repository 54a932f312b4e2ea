/*
 * Printf-style text helpers that gather their variadic arguments into a va_list and pass it to the
 * host's ImGui table, reached through the add-on's imgui pointer.
 */
#include "ui_text.hpp"

#include "addon_binding.hpp"

namespace addon {

const host::ImGuiFunctionTable& ui()
{
    // Dereferenced without a check, so call this only once the add-on is attached.
    return *imgui;
}

void text(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ui().TextV(format, args);
    va_end(args);
}

void text_coloured(const ImVec4& colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ui().TextColoredV(colour, format, args);
    va_end(args);
}

void tooltip(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // tooltip forwards to tooltip_v, so both reach SetTooltipV through one path.
    tooltip_v(format, args);
    va_end(args);
}

void tooltip_v(const char* format, va_list args)
{
    ui().SetTooltipV(format, args);
}

} // namespace addon
