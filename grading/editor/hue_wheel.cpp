/*
 * Draws the hue bands as draggable points on a disc inside an invisible square button. Each band's
 * value[0] rotates its point from its base hue, and value[1] (saturation mode) or value[2] (luma
 * mode) moves it in or out. drag_band inverts exactly the mapping of band_offset. The mode and the
 * band being dragged live in one process-wide DiscView. The static backing, ring and band layers
 * are redrawn only when their DrawReplay key changes, while the colour-ball image is added on
 * every call.
 */
#include "editor/hue_wheel.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "addon_binding.hpp"
#include "editor/text.hpp"
#include "editor/draw_replay.hpp"

namespace grading {

namespace {

constexpr float two_pi = 2 * std::numbers::pi_v<float>;
constexpr float disc_scale = 0.85f;       // the picture's radius, as a fraction of half the side
constexpr float background_scale = 0.9f; // the backing discs, likewise
constexpr float pick_distance_sq = 256;   // 16 pixels
// This starting distance only matters when every band is farther away; picking still needs
// pick_distance_sq.
constexpr float no_band_distance_sq = 1000000;
constexpr ImU32 neutral_colour = 0x4FFFFFFF;
constexpr ImU32 guide_colour = 0xFFFFFFFF;
constexpr ImU32 white = 0xFFFFFFFF;
// Offset 0 puts a point at radius times sqrt(0.5), the neutral ring drawn by draw_picture and
// draw_band_marks.
const float sqrt_half = std::sqrt(0.5f);

// The disc's two process-wide values, shared by every runtime and never
// stored: view settings, not a grade.
struct DiscView {
    bool saturation_mode = false; // radius shows saturation; else lightness (luma mode)
    int selected_band = -1;       // the band being dragged; -1 none
};
DiscView disc_view;

struct Disc {
    ImVec2 corner; // top-left of the size x size square
    float size;
    ImVec2 centre;
    float radius; // where the shown offset is +1
};

Disc disc_at(ImVec2 corner, float size)
{
    // For example, size 200 gives a centre 100 pixels in on both axes and a radius of 85.
    return {corner, size, ImVec2(corner.x + size * 0.5f, corner.y + size * 0.5f), disc_scale * size * 0.5f};
}

size_t shown_component()
{
    // This is the index into a band's value for the radius: 1 in saturation mode, 2 in luma mode.
    return disc_view.saturation_mode ? 1 : 2;
}

// The band's point relative to the centre. An offset below -1 (possible in a
// preset written by hand) sits at the centre rather than at a NaN position.
ImVec2 band_offset(const HueBandParam& band, float hue, float radius)
{
    // value[0] in [-1, 1] shifts the hue by up to half a turn either way; for example, 1 adds 0.5
    // turn.
    const float angle = two_pi * (hue + band.value[0] * 0.5f);
    // The square root maps offset -1 to the centre, 0 to about 0.707 of the radius and +1 to the
    // full radius.
    const float rho = radius * std::sqrt(std::max(0.5f * band.value[shown_component()] + 0.5f, 0.0f));
    // Angle 0 points straight up, and growing angles turn anticlockwise on screen, because ImGui's
    // y axis points down.
    return ImVec2(-rho * std::sin(angle), -rho * std::cos(angle));
}

ImVec2 band_point(const Disc& disc, const HueBands& bands, size_t i)
{
    const ImVec2 offset = band_offset(bands[i], hue_band_hues[i], disc.radius);
    return ImVec2(disc.centre.x + offset.x, disc.centre.y + offset.y);
}

float distance_sq(ImVec2 a, ImVec2 b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

struct Nearest {
    int band = -1;
    float distance_sq = no_band_distance_sq;
};

// The first of equally near bands wins.
Nearest nearest_band(const Disc& disc, ImVec2 mouse, const HueBands& bands)
{
    Nearest nearest;
    for (size_t i = 0; i < bands.size(); ++i) {
        const float d = distance_sq(mouse, band_point(disc, bands, i));
        // The strict comparison keeps the earlier band on a tie.
        if (d < nearest.distance_sq)
            nearest = {static_cast<int>(i), d};
    }
    return nearest;
}

// Shift keeps the hue, Ctrl keeps the offset; the band is marked either way.
void drag_band(const ImGuiIO& io, const Disc& disc, ImVec2 mouse, HueBandParam& band, float hue)
{
    const float p = (mouse.x - disc.centre.x) / disc.radius;
    // q is flipped so that positive means up, matching band_offset.
    const float q = (disc.centre.y - mouse.y) / disc.radius;
    if (!io.KeyShift) {
        // This inverts band_offset: the mouse angle in turns, minus the base hue, doubled, then
        // wrapped into [-1, 1]. For hue 0.9 and the mouse at 0.1 turn: (0.1 - 0.9) * 2 = -1.6,
        // plus 2 gives 0.4, and 0.9 + 0.4 * 0.5 = 1.1, which is the same angle as 0.1.
        float h = (std::atan2(-p, q) / two_pi - hue) * 2;
        if (h < -1)
            h += 2;
        if (h > 1)
            h -= 2;
        band.value[0] = h;
    }
    if (!io.KeyCtrl)
        band.value[shown_component()] = 2 * std::min(p * p + q * q, 1.0f) - 1;
    band.dirty = true;
}

void handle_mouse(const host::ImGuiFunctionTable& ui, const Disc& disc, ImVec2 mouse, HueBands& bands)
{
    const Nearest nearest = nearest_band(disc, mouse, bands);
    const bool near_a_band = nearest.distance_sq < pick_distance_sq;
    // A right-click resets only a band within 16 pixels.
    if (ui.IsMouseClicked(ImGuiMouseButton_Right, false) && near_a_band) {
        HueBandParam& band = bands[static_cast<size_t>(nearest.band)];
        band.value = band.default_value;
        band.dirty = true;
    }
    if (ui.IsMouseClicked(ImGuiMouseButton_Left, false))
        disc_view.selected_band = near_a_band ? nearest.band : -1;
    // A negative threshold makes ImGui use its default drag threshold.
    if (ui.IsMouseDragging(ImGuiMouseButton_Left, -1.0f) && disc_view.selected_band >= 0) {
        const auto band = static_cast<size_t>(disc_view.selected_band);
        drag_band(ui.GetIO(), disc, mouse, bands[band], hue_band_hues[band]);
    }
}

// Image 102: the dark-centred ball on the left half, the grey-centred one on
// the right.
ImVec2 ball_uv_min(bool saturation)
{
    return ImVec2(saturation ? 0.5f : 0.0f, 0.0f);
}

ImVec2 ball_uv_max(bool saturation)
{
    return ImVec2(saturation ? 1.0f : 0.5f, 1.0f);
}

uint64_t colour_balls_texture(host::EffectRuntime* runtime)
{
    // With no runtime or no device state, the id is 0 and draw_picture skips both images.
    const DeviceState* device = runtime ? device_state(runtime->get_device()) : nullptr;
    return device ? device->colour_balls.texture_id : 0;
}

ImVec2 thumbnail_corner(const Disc& disc)
{
    return ImVec2(disc.corner.x + 0.04f * disc.size, disc.corner.y + 0.04f * disc.size);
}

bool on_thumbnail(const Disc& disc, ImVec2 mouse)
{
    const ImVec2 corner = thumbnail_corner(disc);
    // The thumbnail is size / 8 wide, and its hit area is the circle inscribed in it.
    const float half = disc.size / 16;
    return distance_sq(mouse, ImVec2(corner.x + half, corner.y + half)) < half * half;
}

void draw_picture(const host::ImGuiFunctionTable& ui, ImDrawList* draw_list, const Disc& disc, uint64_t texture)
{
    const ImVec2 c = disc.centre;
    const float back = background_scale * disc.size * 0.5f;
    const ImU32 frame = ui.GetColorU32(ImGuiCol_FrameBg, 1.0f);
    const ImU32 window = ui.GetColorU32(ImGuiCol_WindowBg, 1.0f);
    static DrawReplay<1> backing;
    DrawKey& backing_key = backing.key(ui, draw_list);
    backing_key.add(c);
    backing_key.add(back);
    backing_key.add(frame);
    backing_key.add(window);
    if (!backing.replay(ui, draw_list)) {
        const DrawMark start = backing.mark(draw_list);
        // The frame-coloured disc, 2 pixels wider, shows as a rim around the window-coloured one.
        ui.AddCircleFilled(draw_list, c, back + 2, frame, 0);
        ui.AddCircleFilled(draw_list, c, back, window, 0);
        backing.keep(draw_list, start);
    }
    const ImTextureID id = reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(texture));
    const float r = disc.radius;
    // The main image fills the square around the radius with the half of the texture for the
    // current mode.
    if (texture != 0)
        ui.AddImage(draw_list, id, ImVec2(c.x - r, c.y - r), ImVec2(c.x + r, c.y + r),
                    ball_uv_min(disc_view.saturation_mode), ball_uv_max(disc_view.saturation_mode), white);
    static DrawReplay<1> ring;
    DrawKey& ring_key = ring.key(ui, draw_list);
    ring_key.add(c);
    ring_key.add(r);
    if (!ring.replay(ui, draw_list)) {
        const DrawMark start = ring.mark(draw_list);
        // The faint circle marks the neutral offset 0.
        ui.AddCircle(draw_list, c, r * sqrt_half, neutral_colour, 0, 1);
        ring.keep(draw_list, start);
    }
    if (texture != 0) {
        const ImVec2 t0 = thumbnail_corner(disc);
        const float side = disc.size / 8;
        // The thumbnail shows the other mode's half, the one a click switches to.
        ui.AddImage(draw_list, id, t0, ImVec2(t0.x + side, t0.y + side), ball_uv_min(!disc_view.saturation_mode),
                    ball_uv_max(!disc_view.saturation_mode), white);
    }
}

// Shift: the ray the point moves along; Ctrl: the circle it moves around.
void draw_guide(const host::ImGuiFunctionTable& ui, ImDrawList* draw_list, const Disc& disc, const HueBands& bands)
{
    if (disc_view.selected_band < 0)
        return;
    const auto band = static_cast<size_t>(disc_view.selected_band);
    const ImVec2 d = band_offset(bands[band], hue_band_hues[band], disc.radius);
    // The tiny addition keeps the division below finite when the point sits at the centre.
    const float k = std::sqrt(d.x * d.x + d.y * d.y) + 1e-8f;
    const ImGuiIO& io = ui.GetIO();
    const ImVec2 c = disc.centre;
    if (io.KeyShift)
        ui.AddLine(draw_list, c, ImVec2(c.x + d.x * disc.radius / k, c.y + d.y * disc.radius / k), guide_colour, 2);
    else if (io.KeyCtrl)
        ui.AddCircle(draw_list, c, k, guide_colour, 0, 2);
}

void draw_band_marks(const host::ImGuiFunctionTable& ui, ImDrawList* draw_list, const Disc& disc,
                     const HueBands& bands, ImU32 frame)
{
    const ImVec2 c = disc.centre;
    const float neutral = disc.radius * sqrt_half;
    for (size_t i = 0; i < bands.size(); ++i) {
        const float hue = hue_band_hues[i];
        // Each tick sits on the neutral ring at the band's base hue, from 0.9 to 1.1 of that
        // radius.
        const ImVec2 t(-neutral * std::sin(two_pi * hue), -neutral * std::cos(two_pi * hue));
        ui.AddLine(draw_list, ImVec2(c.x + 0.9f * t.x, c.y + 0.9f * t.y), ImVec2(c.x + 1.1f * t.x, c.y + 1.1f * t.y),
                   neutral_colour, 1);
        ImVec4 colour(0, 0, 0, 1);
        // The band's base hue becomes a fully saturated, full-value colour for its point.
        ui.ColorConvertHSVtoRGB(hue, 1, 1, colour.x, colour.y, colour.z);
        const ImVec2 point = band_point(disc, bands, i);
        // The 9-pixel disc in the frame colour outlines the 8-pixel coloured one.
        ui.AddCircleFilled(draw_list, point, 9, frame, 0);
        ui.AddCircleFilled(draw_list, point, 8, ui.ColorConvertFloat4ToU32(colour), 0);
    }
}

void disc_tooltip(const Disc& disc, ImVec2 mouse)
{
    if (on_thumbnail(disc, mouse)) {
        // The thumbnail's tooltip names the mode that a click would switch to.
        item_tooltip("Click to show %s", disc_view.saturation_mode ? "Hue Vs. Luma" : "Hue Vs. Saturation");
        return;
    }
    item_tooltip("Drag a point around the disc to shift its hue, in or out to change its %s\n"
                 "Shift: only in or out; Ctrl: only around\n"
                 "Right-click a point to reset it",
                 disc_view.saturation_mode ? "saturation" : "lightness");
}

// The eight bands' ticks and points, drawn again only when a band, the disc
// or the shown component changed.
void draw_bands(const host::ImGuiFunctionTable& ui, ImDrawList* draw_list, const Disc& disc, const HueBands& bands)
{
    const ImU32 frame = ui.GetColorU32(ImGuiCol_FrameBg, 1.0f);
    static DrawReplay<1> replays;
    DrawKey& key = replays.key(ui, draw_list);
    key.add(disc.centre);
    key.add(disc.radius);
    key.add(frame);
    // The mode is part of the key because it changes which component sets each point's radius.
    key.add(disc_view.saturation_mode);
    for (size_t i = 0; i < bands.size(); ++i) {
        key.add(hue_band_hues[i]);
        for (const float value : bands[i].value)
            key.add(value);
    }
    if (replays.replay(ui, draw_list))
        return;
    const DrawMark start = replays.mark(draw_list);
    draw_band_marks(ui, draw_list, disc, bands, frame);
    replays.keep(draw_list, start);
}

} // namespace

void draw_hue_wheel(host::EffectRuntime* runtime, float size, HueBands& bands)
{
    // ImGui refuses an empty button, and the mouse mapping divides by the size.
    if (!(size > 0))
        return;
    const host::ImGuiFunctionTable& ui = addon::ui();
    ui.InvisibleButton("colorista", ImVec2(size, size), 0);
    const Disc disc = disc_at(ui.GetItemRectMin(), size);
    const ImVec2 mouse = ui.GetMousePos();
    ImDrawList* draw_list = ui.GetWindowDrawList();

    // Mouse input is handled only while the disc is held or right-clicked.
    if (ui.IsItemActive() || ui.IsItemClicked(ImGuiMouseButton_Right))
        handle_mouse(ui, disc, mouse, bands);
    draw_picture(ui, draw_list, disc, colour_balls_texture(runtime));
    // The mode toggles after handle_mouse has run, so the click has already set or cleared the
    // selected band.
    if (ui.IsItemClicked(ImGuiMouseButton_Left) && on_thumbnail(disc, mouse))
        disc_view.saturation_mode = !disc_view.saturation_mode;
    draw_guide(ui, draw_list, disc, bands);
    draw_bands(ui, draw_list, disc, bands);
    disc_tooltip(disc, mouse);
}

bool hue_wheel_saturation_mode()
{
    return disc_view.saturation_mode;
}

} // namespace grading
