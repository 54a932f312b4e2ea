#include "editor/scopes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "addon_binding.hpp"
#include "editor/draw_replay.hpp"
#include "editor/text.hpp"

namespace grading {

namespace {

using Histogram = decltype(GradingState::histogram);

constexpr std::array<const char*, 6> scope_mode_labels{"Histogram Y",  "Histogram RGB",       "Waveform Y",
                                                       "Waveform RGB", "Waveform RGB Parade", "Vectorscope"};
// "%1.1f" of (100 - 10 i) / 100 for i = 0 to 10, formatted once here rather
// than every frame.
constexpr std::array<const char*, 11> scale_labels{"1.0", "0.9", "0.8", "0.7", "0.6", "0.5",
                                                   "0.4", "0.3", "0.2", "0.1", "0.0"};
constexpr int histogram_y_mode = 0;
constexpr int histogram_rgb_mode = 1;
constexpr int vectorscope_mode = 5;

// The effect draws the vectorscope into the left square of its scope
// picture, a chroma of 0.5 at 0.45 of the square from the centre.
constexpr float vectorscope_uv_width = 0.5f;
constexpr float vectorscope_radius = 0.45f;
constexpr float target_level = 0.75f;
constexpr float target_half_size = 0.02f; // of the square
constexpr float label_distance = 1.35f;    // of a target's distance from the centre
// The skin-tone line, in degrees from Cb towards Cr.
constexpr float skin_tone_angle = 123.0f;

struct Target {
    const char* label;
    float r, g, b;
};
constexpr std::array<Target, 6> vectorscope_targets{
    {{"R", 1, 0, 0}, {"Mg", 1, 0, 1}, {"B", 0, 0, 1}, {"Cy", 0, 1, 1}, {"G", 0, 1, 0}, {"Yl", 1, 1, 0}}};

const std::array<ImVec4, 4> channel_colours{ImVec4(0.8f, 0, 0, 1), ImVec4(0, 0.8f, 0, 1), ImVec4(0, 0, 0.8f, 1),
                                            ImVec4(0.8f, 0.8f, 0.8f, 1)};
constexpr int luma_channel = 3;

// The docking branch's "no docking" bit; 1.86 leaves it unused, so only the
// missing scrollbar takes effect here.
constexpr ImGuiWindowFlags docking_branch_no_docking = 0x200000;
constexpr ImGuiWindowFlags scopes_window_flags = docking_branch_no_docking | ImGuiWindowFlags_NoScrollbar;

// Bin i starts i / 256 of the way across, so the last bin stops short of the
// right edge by one bin.
constexpr float bin_step = 1.0f / static_cast<float>(histogram_bins);

// Sizes in W, the width of "W" in the current font.
constexpr float heading_gap_w = 40;      // the heading row's room before the selector and button
constexpr float mode_selector_w = 23;
constexpr float scale_column_w = 4;      // the levels 1.0 to 0.0 left of the scope
constexpr float docked_height_w = 35;    // at most; else half the width
const ImVec2 undocked_min_w(80, 40);
const ImVec2 undocked_max_w(240, 120);
constexpr float undocked_fill = 0.975f;  // of the window's height, leaving room below

constexpr size_t plot_vertices = 2 * histogram_bins;
constexpr size_t plot_indices = 6 * (histogram_bins - 1);

// The area from the curve down to the bottom edge, written as one block of
// vertices and indices. PrimReserve may open a new draw command whose vertex
// offset starts here, resetting _VtxCurrentIdx to 0, so indices are taken from
// _VtxCurrentIdx after the reserve.
std::array<ImVec2, histogram_bins> write_area(const host::ImGuiFunctionTable& ui, ImDrawList* draw_list,
                                              const Histogram& histogram, size_t channel, ImVec2 min, ImVec2 max,
                                              ImU32 fill)
{
    const ImVec2 uv = ui.GetFontTexUvWhitePixel();
    ui.PrimReserve(draw_list, static_cast<int>(plot_indices), static_cast<int>(plot_vertices));
    std::array<ImVec2, histogram_bins> points{};
    ImDrawVert* vertex = draw_list->_VtxWritePtr;
    for (size_t i = 0; i < histogram_bins; ++i) {
        // NaN and negative bins lie on the bottom edge, 1 and more on the top.
        const float value = histogram[i][channel] > 0 ? histogram[i][channel] : 0.0f;
        const float k = std::max(0.0f, 1 - value);
        const float x = min.x + static_cast<float>(i) * (max.x - min.x) * bin_step;
        points[i] = ImVec2(x, min.y + (max.y - min.y) * k);
        *vertex++ = ImDrawVert{points[i], uv, fill};
        *vertex++ = ImDrawVert{ImVec2(x, max.y), uv, fill};
    }
    draw_list->_VtxWritePtr = vertex;

    ImDrawIdx* index = draw_list->_IdxWritePtr;
    for (size_t q = 0; q + 1 < histogram_bins; ++q) {
        const unsigned b = draw_list->_VtxCurrentIdx;
        for (unsigned corner : {b, b + 1, b + 2, b + 1, b + 2, b + 3})
            *index++ = static_cast<ImDrawIdx>(corner);
        draw_list->_VtxCurrentIdx += 2;
    }
    draw_list->_VtxCurrentIdx += 2;
    draw_list->_IdxWritePtr = index;
    return points;
}

// A mode from the effect outside the list shows its number.
void mode_selector(const host::ImGuiFunctionTable& ui, UniformParam<int32_t>& mode)
{
    char unknown[32];
    const char* preview = unknown;
    if (mode.value >= 0 && mode.value < static_cast<int32_t>(scope_mode_labels.size()))
        preview = scope_mode_labels[static_cast<size_t>(mode.value)];
    else
        std::snprintf(unknown, sizeof(unknown), "Mode %d", static_cast<int>(mode.value));
    if (!ui.BeginCombo("##Scopes", preview, 0)) {
        item_tooltip("What the scopes show: the histogram of luma or of each channel, a waveform or the vectorscope");
        return;
    }
    for (int32_t i = 0; i < static_cast<int32_t>(scope_mode_labels.size()); ++i) {
        const bool selected = mode.value == i;
        if (ui.Selectable(scope_mode_labels[static_cast<size_t>(i)], selected, 0, ImVec2(0, 0))) {
            mode.value = i;
            mode.dirty = true;
        }
        if (selected)
            ui.SetItemDefaultFocus();
    }
    ui.EndCombo();
}

void heading_row(const host::ImGuiFunctionTable& ui, GradingState& state, ImVec2 avail0, float w)
{
    text("Scopes");
    ui.SameLine(0, -1);
    ui.Dummy(ImVec2(std::max(avail0.x - heading_gap_w * w, 0.0f), 1));
    ui.SameLine(0, -1);
    ui.PushItemWidth(mode_selector_w * w);
    mode_selector(ui, state.params.histogram_mode);
    ui.PopItemWidth();
    ui.SameLine(0, -1);
    if (ui.Button(state.scopes_undocked ? " Dock " : "Undock", ImVec2(0, 0)))
        state.scopes_undocked = !state.scopes_undocked;
    item_tooltip("%s", state.scopes_undocked ? "Put the scopes back into this window"
                                             : "Show the scopes in a window of their own");
    ui.Separator();
}

// The view of the effect's waveform image, or 0.
host::ResourceView scope_view(host::EffectRuntime& runtime)
{
    const host::TextureVariable variable = runtime.find_texture_variable(effect_file, "API_TEX_SCOPE_TITLE");
    host::ResourceView view{};
    if (variable.handle != 0)
        runtime.get_texture_binding(variable, &view, nullptr);
    return view;
}

// Offset from the vectorscope's centre of a colour at `level`, in parts of
// the square: Rec. 709 Cb to the right, Cr up.
ImVec2 target_offset(const Target& t, float level)
{
    const float y = 0.2126f * t.r + 0.7152f * t.g + 0.0722f * t.b;
    const float cb = (t.b - y) / 1.8556f;
    const float cr = (t.r - y) / 1.5748f;
    const float scale = level * 2 * vectorscope_radius;
    return ImVec2(cb * scale, -cr * scale);
}

// The graticule over the square at screen `min` of side `side`: the outer
// circle, the 75 % targets with their labels, the skin-tone line. The labels
// are items placed from the window position `local` of the square.
void vectorscope_graticule(const host::ImGuiFunctionTable& ui, ImVec2 min, ImVec2 local, float side)
{
    ImDrawList* draw_list = ui.GetWindowDrawList();
    const ImU32 line = ui.GetColorU32(ImGuiCol_TextDisabled, 1);
    const ImU32 mark = ui.GetColorU32(ImGuiCol_Text, 1);
    const ImVec2 centre(min.x + side / 2, min.y + side / 2);
    const float radius = vectorscope_radius * side;
    ui.AddCircle(draw_list, centre, radius, line, 0, 1);
    const float angle = skin_tone_angle * 3.14159265f / 180.0f;
    ui.AddLine(draw_list, centre, ImVec2(centre.x + radius * std::cos(angle), centre.y - radius * std::sin(angle)),
               line, 1);
    // Whole pixels, so that the one-pixel outlines stay crisp.
    const float half = std::round(target_half_size * side);
    for (const Target& t : vectorscope_targets) {
        const ImVec2 o = target_offset(t, target_level);
        const ImVec2 at(std::round(centre.x + o.x * side), std::round(centre.y + o.y * side));
        ui.AddRect(draw_list, ImVec2(at.x - half, at.y - half), ImVec2(at.x + half, at.y + half), mark, 0, 0, 1);
        // The label centred beyond the target, away from the centre.
        const ImVec2 size = ui.CalcTextSize(t.label, nullptr, false, -1);
        ui.SetCursorPos(ImVec2(local.x + side / 2 + o.x * side * label_distance - size.x / 2,
                               local.y + side / 2 + o.y * side * label_distance - size.y / 2));
        text("%s", t.label);
    }
}

// The vectorscope square, as high as the plot, at its left; the cursor ends
// after it as after the other scopes.
void draw_vectorscope(const host::ImGuiFunctionTable& ui, host::ResourceView view, ImVec2 size)
{
    const ImVec2 local = ui.GetCursorPos();
    ui.Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(view.handle)), ImVec2(size.y, size.y),
             ImVec2(0, 0), ImVec2(vectorscope_uv_width, 1), ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0));
    const ImVec2 after = ui.GetCursorPos();
    vectorscope_graticule(ui, ui.GetItemRectMin(), local, size.y);
    ui.SetCursorPos(after);
}

// The levels 1.0 at the top down to 0.0 at the bottom, then the scope beside
// them.
void draw_scope(const host::ImGuiFunctionTable& ui, host::EffectRuntime* runtime, int32_t mode,
                host::ResourceView view, ImVec2 size, float w)
{
    const ImVec2 o = ui.GetCursorPos();
    for (int i = 0; i <= 10; ++i) {
        ui.SetCursorPosY(o.y + static_cast<float>(i) * 0.1f * size.y);
        text("%s", scale_labels[static_cast<size_t>(i)]);
    }
    ui.SetCursorPos(ImVec2(o.x + scale_column_w * w, o.y + w));
    const ImVec2 p = ui.GetCursorPos();
    if (mode == histogram_y_mode) {
        histogram_plot(runtime, size.x, size.y, luma_channel, true, 1);
    } else if (mode == histogram_rgb_mode) {
        for (int channel = 0; channel < 3; ++channel) {
            ui.SetCursorPos(p);
            histogram_plot(runtime, size.x, size.y, channel, channel == 0, 1);
        }
    } else if (mode == vectorscope_mode) {
        draw_vectorscope(ui, view, size);
    } else {
        ui.Image(reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(view.handle)), size, ImVec2(0, 0), ImVec2(1, 1),
                 ImVec4(1, 1, 1, 1), ImVec4(0, 0, 0, 0));
    }
}

ImVec2 plot_size(float width, float height)
{
    return ImVec2(std::max(width, 0.0f), std::max(height, 0.0f));
}

// The faint area under the curve, then the curve.
void draw_plot(const host::ImGuiFunctionTable& ui, ImDrawList* draw_list, const Histogram& histogram, size_t channel,
               ImVec2 min, ImVec2 max, float alpha)
{
    ImVec4 colour = channel_colours[channel];
    colour.w = alpha;
    const ImU32 line = ui.ColorConvertFloat4ToU32(colour);
    colour.w = alpha * 0.25f;
    const ImU32 fill = ui.ColorConvertFloat4ToU32(colour);
    const std::array<ImVec2, histogram_bins> points = write_area(ui, draw_list, histogram, channel, min, max, fill);
    ui.AddPolyline(draw_list, points.data(), static_cast<int>(points.size()), line, 0, 2);
}

} // namespace

void histogram_plot(host::EffectRuntime* runtime, float width, float height, int channel, bool background,
                    float alpha)
{
    const host::ImGuiFunctionTable& ui = addon::ui();
    ui.Dummy(ImVec2(width, height));
    const ImVec2 min = ui.GetItemRectMin();
    const ImVec2 max(min.x + width, min.y + height);
    ImDrawList* draw_list = ui.GetWindowDrawList();
    const GradingState* state = grading_state(runtime);
    const bool plotted = state && channel >= 0 && channel < static_cast<int>(channel_colours.size());

    // A frame draws up to four plots (three scopes and the one under the
    // curve); each is drawn again only when its histogram, place or colour
    // changed.
    static DrawReplay<4> replays;
    DrawKey& key = replays.key(ui, draw_list);
    key.add(min);
    key.add(max);
    key.add(background);
    key.add(alpha);
    key.add(plotted ? channel : -1);
    if (plotted) {
        std::array<float, histogram_bins> values;
        for (size_t i = 0; i < histogram_bins; ++i)
            values[i] = state->histogram[i][static_cast<size_t>(channel)];
        key.add_bytes(values.data(), sizeof values);
    }
    if (replays.replay(ui, draw_list))
        return;
    const DrawMark start = replays.mark(draw_list);
    if (background)
        ui.AddRectFilled(draw_list, min, max, ui.ColorConvertFloat4ToU32(ImVec4(0.1f, 0.1f, 0.1f, alpha)), 0, 0);
    if (plotted)
        draw_plot(ui, draw_list, state->histogram, static_cast<size_t>(channel), min, max, alpha);
    replays.keep(draw_list, start);
}

void draw_scopes(host::EffectRuntime* runtime, GradingState& state, ImVec2 avail0, float w)
{
    const host::ImGuiFunctionTable& ui = addon::ui();
    heading_row(ui, state, avail0, w);
    const host::ResourceView view = runtime ? scope_view(*runtime) : host::ResourceView{};
    if (view.handle == 0)
        return;
    const int32_t mode = state.params.histogram_mode.value;
    if (!state.scopes_undocked) {
        const ImVec2 size = plot_size(avail0.x - scale_column_w * w, std::min(avail0.x * 0.5f, docked_height_w * w));
        draw_scope(ui, runtime, mode, view, size, w);
        ui.Spacing();
        ui.Spacing();
        return;
    }
    ui.SetNextWindowSizeConstraints(ImVec2(undocked_min_w.x * w, undocked_min_w.y * w),
                                    ImVec2(undocked_max_w.x * w, undocked_max_w.y * w), nullptr, nullptr);
    // The close button clears scopes_undocked, which docks the scopes again.
    if (ui.Begin("Scopes", &state.scopes_undocked, scopes_window_flags)) {
        const ImVec2 a = ui.GetContentRegionAvail();
        draw_scope(ui, runtime, mode, view, plot_size(a.x - scale_column_w * w, a.y * undocked_fill), w);
    }
    ui.End();
}

} // namespace grading
