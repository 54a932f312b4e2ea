/*
 * Draws the bypass switch: an invisible button takes the click and flips the value, then a track
 * and a half-height knob are painted over the button's rectangle in style colours, with hover
 * choosing the knob's colour.
 */
#include "editor/bypass_toggle.hpp"

#include "addon_binding.hpp"
#include "ui_text.hpp"

namespace grading {

bool bypass_toggle(const char* label, ImVec2 size, bool& value)
{
    const host::ImGuiFunctionTable& ui = addon::ui();
    const bool pressed = ui.InvisibleButton(label, size, 0);
    if (pressed)
        value = !value;

    const ImVec2 min = ui.GetItemRectMin();
    // The far corner comes from the requested size, the same size the button was given.
    const ImVec2 max(min.x + size.x, min.y + size.y);
    const float mid = (min.y + max.y) * 0.5f;
    ImDrawList* draw_list = ui.GetWindowDrawList();
    ui.AddRectFilled(draw_list, min, max, ui.GetColorU32(ImGuiCol_ScrollbarBg, 1), 0, 0);

    // No flags: ImGui rejects the window-only ones for items.
    const bool hovered = ui.IsItemHovered(ImGuiHoveredFlags_None);
    if (!value) {
        const ImGuiCol colour = hovered ? ImGuiCol_SliderGrab : ImGuiCol_SliderGrabActive;
        // The knob sits one pixel inside the track on three sides and ends at the middle.
        ui.AddRectFilled(draw_list, ImVec2(min.x + 1, min.y + 1), ImVec2(max.x - 1, mid), ui.GetColorU32(colour, 1),
                         0, 0);
    } else {
        const ImGuiCol colour = hovered ? ImGuiCol_ButtonActive : ImGuiCol_Button;
        ui.AddRectFilled(draw_list, ImVec2(min.x + 1, mid), ImVec2(max.x - 1, max.y - 1), ui.GetColorU32(colour, 1),
                         0, 0);
    }
    return pressed;
}

} // namespace grading
