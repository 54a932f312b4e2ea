/*
 * Draws one colour wheel and turns a drag on it into hue and saturation. An invisible square
 * button takes the input; the backing with its cross and the marker each go through their own
 * static DrawReplay, while the picture is added every frame. Hue is the angle from straight up,
 * and saturation is the distance over the picking radius, capped at 1.
 */
#include "editor/colour_wheel.hpp"

#include <cmath>

#include "addon_binding.hpp"
#include "editor/text.hpp"
#include "editor/draw_replay.hpp"

namespace grading {

namespace {

constexpr float two_pi = 6.2831855f;
constexpr float pi = 3.1415927f;

// Fractions of the wheel's radius.
constexpr float picking_radius = 0.7544f; // saturation 1
constexpr float image_half_size = 0.82f;  // the picture and the cross
constexpr float backing_radius = 0.9f;
constexpr float backing_rim = 2; // pixels

// The editor shows three wheels; each part of each is drawn again only when
// what it is drawn from changed.
constexpr size_t wheels_per_frame = 3;

void draw_background(const host::ImGuiFunctionTable& ui, ImDrawList* draw_list, ImVec2 c, float radius,
                     ImTextureID image)
{
    const ImU32 frame = ui.GetColorU32(ImGuiCol_FrameBg, 1);
    const ImU32 back = ui.GetColorU32(ImGuiCol_WindowBg, 1);
    const ImU32 cross = ui.GetColorU32(ImGuiCol_Separator, 1);
    const float half = image_half_size * radius;
    // Static, so one set of kept draws per function serves all three wheels; the key takes
    // everything these commands depend on, and the commands made between mark and keep are what a
    // later replay adds.
    static DrawReplay<wheels_per_frame> replays;
    DrawKey& key = replays.key(ui, draw_list);
    key.add(c);
    key.add(radius);
    key.add(frame);
    key.add(back);
    key.add(cross);
    if (!replays.replay(ui, draw_list)) {
        const DrawMark start = replays.mark(draw_list);
        ui.AddCircleFilled(draw_list, c, backing_radius * radius + backing_rim, frame, 0);
        ui.AddCircleFilled(draw_list, c, backing_radius * radius, back, 0);
        ui.AddLine(draw_list, ImVec2(c.x, c.y - half), ImVec2(c.x, c.y + half), cross, 1);
        ui.AddLine(draw_list, ImVec2(c.x - half, c.y), ImVec2(c.x + half, c.y), cross, 1);
        replays.keep(draw_list, start);
    }
    // The picture's disc is translucent: the cross shows through it.
    if (image)
        ui.AddImage(draw_list, image, ImVec2(c.x - half, c.y - half), ImVec2(c.x + half, c.y + half), ImVec2(0, 0),
                    ImVec2(1, 1), IM_COL32_WHITE);
}

void draw_marker(const host::ImGuiFunctionTable& ui, ImDrawList* draw_list, ImVec2 c, ImVec2 marker)
{
    const ImU32 text_colour = ui.GetColorU32(ImGuiCol_Text, 1);
    const ImU32 frame = ui.GetColorU32(ImGuiCol_FrameBg, 1);
    static DrawReplay<wheels_per_frame> replays;
    DrawKey& key = replays.key(ui, draw_list);
    key.add(c);
    key.add(marker);
    key.add(text_colour);
    key.add(frame);
    if (replays.replay(ui, draw_list))
        return;
    const DrawMark start = replays.mark(draw_list);
    ui.AddLine(draw_list, c, marker, text_colour, 2);
    // A radius-7 disc of frame colour under a radius-6 dot leaves a one-pixel outline.
    ui.AddCircleFilled(draw_list, marker, 7, frame, 0);
    ui.AddCircleFilled(draw_list, marker, 6, text_colour, 0);
    replays.keep(draw_list, start);
}

// The arc tangent gives -0.5 to 0.5; the "Hue" slider under the wheel shows
// 0 to 1. Kept in [0, 1) so that a click on the slider starts from the same
// angle the wheel set.
float wrapped_hue(float turns)
{
    const float hue = turns - std::floor(turns);
    // A tiny negative turn rounds up: -1e-9 gives 1 - 1e-9, which is 1.0f, so 1 becomes 0. For
    // example, -0.25 gives 0.75.
    return hue < 1 ? hue : 0;
}

} // namespace

bool colour_wheel(const char* id, ImVec2 size, float& hue, float& saturation, ImTextureID image)
{
    const host::ImGuiFunctionTable& ui = addon::ui();
    // The wheel is square: only size.x is used.
    const float side = size.x;
    bool changed = ui.InvisibleButton(id, ImVec2(side, side), 0);

    const ImVec2 min = ui.GetItemRectMin();
    const float radius = 0.5f * side;
    const ImVec2 c(min.x + radius, min.y + radius);
    const ImVec2 mouse = ui.GetMousePos();
    ImDrawList* draw_list = ui.GetWindowDrawList();
    draw_background(ui, draw_list, c, radius, image);

    const float pick = picking_radius * radius;
    if (ui.IsItemActive()) {
        const float dx = (mouse.x - c.x) / pick;
        const float dy = (mouse.y - c.y) / pick;
        // atan2(-dx, -dy) is 0 with the mouse straight above the centre and grows towards the
        // left: directly left gives 0.25, and directly right gives -0.25, wrapped to 0.75.
        hue = wrapped_hue(std::atan2(-dx, -dy) / two_pi);
        saturation = std::fmin(std::sqrt(dx * dx + dy * dy), 1.0f);
        changed = true;
    }
    ImVec2 offset(0, 0);
    // Checked after the drag, so a right-click wins; the offset stays zero and the marker sits at
    // the centre for that frame.
    if (ui.IsItemClicked(ImGuiMouseButton_Right)) {
        hue = 0;
        saturation = 0;
        changed = true;
    } else {
        // The inverse of the drag mapping: hue 0.25 at saturation 1 points straight left.
        offset = ImVec2(-std::sin(2 * pi * hue) * saturation, -std::cos(2 * pi * hue) * saturation);
    }

    draw_marker(ui, draw_list, c, ImVec2(c.x + offset.x * pick, c.y + offset.y * pick));
    item_tooltip("Drag: the direction sets the hue, the distance from the centre the saturation\n"
                 "Right-click to reset");
    // True on the press frame, on every frame the drag lasts, and on a right-click.
    return changed;
}

} // namespace grading
