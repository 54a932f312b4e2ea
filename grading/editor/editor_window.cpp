/*
 * Draws the grading editor window each frame: the companion status and history line, the scopes,
 * then a child region with the Tweaks, Tone Curve and Color Correction sections. Constant tables
 * pair labels with member pointers into ParameterTable, so the section loops bind each slider,
 * toggle and wheel to a UniformParam whose value they edit and whose dirty flag they set for the
 * frame. A Frame built once in draw_window carries the ImGui table, the runtime, the state and the
 * width of "W" that every size scales by. The history action is read before any section edits a
 * value and is passed to finish_history_frame after all of them.
 */
#include "editor/editor_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string_view>
#include <vector>

#include "addon_binding.hpp"
#include "host_boundary.hpp"
#include "core/grading_state.hpp"
#include "editor/bypass_toggle.hpp"
#include "editor/colour_wheel.hpp"
#include "editor/curve_editor.hpp"
#include "editor/history_controls.hpp"
#include "editor/hue_wheel.hpp"
#include "editor/scopes.hpp"
#include "editor/text.hpp"
#include "editor/value_slider.hpp"

namespace grading {

namespace {

constexpr ImGuiTreeNodeFlags section_flags =
    ImGuiTreeNodeFlags_DefaultOpen | ImGuiTreeNodeFlags_Framed | ImGuiTreeNodeFlags_SpanAvailWidth;
constexpr ImGuiColorEditFlags swatch_flags = ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoBorder;
constexpr ImGuiTableFlags table_flags = ImGuiTableFlags_SizingStretchProp;

// Sizes in units of the width of "W", so that the layout follows the font.
constexpr float toggle_width = 2.472f;
constexpr float toggle_height = 2;
constexpr float curve_height_cap = 80;
constexpr float wheel_side_cap = 25;
constexpr float hue_disc_cap = 80;

// A colour kept constant-initialised; ImVec4 has no constexpr constructor.
struct Rgba {
    float r, g, b, a;
    ImVec4 vec() const { return ImVec4(r, g, b, a); }
};

constexpr Rgba error_colour{1, 0, 0, 1};

// One curve channel's button and heading; its button shows `selected` when its channel is the one
// on screen and `dim` otherwise.
struct CurveChannel {
    const char* title;
    const char* button;
    const char* name; // for the swatch's tooltip
    CurveIndex curve;
    Rgba selected;
    Rgba dim;
};

// By the value of EXT_HISTOGRAM_CURVES_MODE.
constexpr int master_channel = 3;
// Indexed by the mode value: entry 3 is the master curve, matching master_channel.
constexpr std::array<CurveChannel, 4> curve_channels{{
    {"Tone Curve: Red", "R", "Red curve", red_curve, {1, 0, 0, 1}, {0.3f, 0, 0, 1}},
    {"Tone Curve: Green", "G", "Green curve", green_curve, {0, 1, 0, 1}, {0, 0.3f, 0, 1}},
    {"Tone Curve: Blue", "B", "Blue curve", blue_curve, {0, 0, 1, 1}, {0, 0, 0.3f, 1}},
    {"Tone Curve: RGB", "Y", "Master curve, on all three channels", master_curve, {1, 1, 1, 1},
     {0.3f, 0.3f, 0.3f, 1}},
}};
// Buttons left to right: master first, then red, green and blue.
constexpr std::array<int, 4> channel_button_order{3, 0, 1, 2};

// One slider bound through a member pointer, so the same loop edits any float parameter; fields
// left unset give a step of 0.01 over -1 to 1.
struct Drag {
    const char* label;
    UniformParam<float> ParameterTable::*binding;
    float speed = 0.01f;
    float minimum = -1;
    float maximum = 1;
};

struct TweakGroup {
    const char* heading;
    const char* toggle;
    UniformParam<bool> ParameterTable::*bypass;
    std::span<const Drag> drags;
};

// Temperature alone uses its own step and range: 10 per step between 1900 and 10000.
constexpr Drag white_balance_drags[] = {
    {"Temperature", &ParameterTable::temp, 10, 1900, 10000},
    {"Lab Offset A", &ParameterTable::lab_a},
    {"Lab Offset B", &ParameterTable::lab_b},
};
constexpr Drag exposure_drags[] = {
    {"Exposure", &ParameterTable::exposure},     {"Contrast", &ParameterTable::contrast},
    {"Gamma", &ParameterTable::gamma},           {"Filmic Gamma", &ParameterTable::filmic_gamma},
    {"Saturation", &ParameterTable::saturation}, {"Vibrance", &ParameterTable::vibrance},
};
constexpr Drag dynamic_range_drags[] = {
    {"Shadows", &ParameterTable::shadows},
    {"Darks", &ParameterTable::darks},
    {"Lights", &ParameterTable::lights},
    {"Highlights", &ParameterTable::highlights},
};
// Drawn in this order, each group's heading row and toggle above its sliders.
constexpr TweakGroup tweak_groups[] = {
    {"White Balance", "White Balance Bypass", &ParameterTable::bypass_whitebalance, white_balance_drags},
    {"Exposure", "Exposure Bypass", &ParameterTable::bypass_exposure, exposure_drags},
    {"High Dynamic Range", "HDR Bypass", &ParameterTable::bypass_hdr, dynamic_range_drags},
};

struct SplitToneRange {
    const char* heading;
    const char* wheel_id;
    UniformParam<float> ParameterTable::*hue;
    UniformParam<float> ParameterTable::*saturation;
};

constexpr SplitToneRange split_tone_ranges[] = {
    {"Shadows", "shadows", &ParameterTable::shadows_hue, &ParameterTable::shadows_sat},
    {"Midtones", "midtones", &ParameterTable::midtones_hue, &ParameterTable::midtones_sat},
    {"Highlights", "highlights", &ParameterTable::highlights_hue, &ParameterTable::highlights_sat},
};

// Red, orange, yellow, green, cyan, blue, purple, magenta.
constexpr std::array<Rgba, hue_band_count> band_swatches{{
    {1, 0, 0, 1},
    {1, 0.5f, 0, 1},
    {1, 1, 0, 1},
    {0, 1, 0, 1},
    {0, 1, 1, 1},
    {0, 0, 1, 1},
    {0.5f, 0, 1, 1},
    {1, 0, 1, 1},
}};

// What every part of the window measures once per frame.
struct Frame {
    const host::ImGuiFunctionTable& ui;
    host::EffectRuntime* runtime;
    GradingState& state;
    float w;                 // width of "W" in the current font
    // 2.472 by 2 widths of "W", shared by every bypass toggle.
    ImVec2 toggle_size;
    ImTextureID wheel_image; // 0: the wheels draw without it
};

// ImGui refuses empty items; a window squeezed to nothing still gets one.
float at_least_a_pixel(float size)
{
    // A content width of 0 gives 1 pixel instead of 0.
    return std::max(size, 1.0f);
}

// Moves the cursor so that an item of `width` is centred in what is left of
// the line.
void centre_next(const host::ImGuiFunctionTable& ui, float width)
{
    const float avail = ui.GetContentRegionAvail().x;
    // With 200 pixels left and an item 50 wide, the cursor moves 75 pixels right.
    ui.SetCursorPosX(ui.GetCursorPosX() + (avail - width) * 0.5f);
}

// The history's buttons end the first line.
HistoryAction draw_status_lines(host::EffectRuntime& runtime, GradingState& state)
{
    const CompanionStatus status = companion_status(runtime);
    // Without the companion shader, only the error line and the history controls are drawn.
    if (!status.found) {
        text_coloured(error_colour.vec(), "ERROR: Companion shader missing or modified");
        return draw_history_controls(state);
    }
    if (status.grading_enabled)
        text("Varorer+ Shader: OK");
    else
        text_coloured(error_colour.vec(), "Varorer+ Shader: disabled");
    // The history controls are drawn once on either path, so an action is returned every frame.
    const HistoryAction action = draw_history_controls(state);
    if (status.histogram_enabled)
        text("Varorer+ Histogram Shader: OK");
    else
        text_coloured(error_colour.vec(), "Varorer+ Histogram Shader: disabled");
    return action;
}

// Where a section's bypass toggles start: flush with the right edge.
float toggle_column(const Frame& f)
{
    // Cursor x plus the room left, less the toggle's width: the toggle's right edge meets the
    // content edge.
    return f.ui.GetCursorPosX() + f.ui.GetContentRegionAvail().x - f.toggle_size.x;
}

// "White Balance Bypass" bypasses the stage "White Balance".
void bypass_tooltip(const char* toggle, bool bypassed)
{
    constexpr std::string_view suffix = " Bypass";
    std::string_view stage(toggle);
    // "HDR Bypass" becomes "HDR"; a name without the suffix is used whole.
    if (stage.ends_with(suffix))
        stage.remove_suffix(suffix.size());
    // The trimmed view is not NUL-terminated at its new end, so the format takes its length
    // through %.*s.
    const int length = static_cast<int>(stage.size());
    if (bypassed)
        item_tooltip("Bypass %.*s: click to apply this stage again\nNow skipped", length, stage.data());
    else
        item_tooltip("Bypass %.*s: click to skip this stage\nNow applied", length, stage.data());
}

void heading_row(const Frame& f, const char* heading, const char* toggle, UniformParam<bool>& bypass, float toggle_x)
{
    text("%s", heading);
    f.ui.SameLine(0, -1);
    f.ui.SetCursorPosX(toggle_x);
    // Assigned each frame the row is drawn, so the flag holds only this frame's bypass_toggle
    // result.
    bypass.dirty = bypass_toggle(toggle, f.toggle_size, bypass.value);
    bypass_tooltip(toggle, bypass.value);
    f.ui.Separator();
}

void draw_tweaks(const Frame& f)
{
    ParameterTable& params = f.state.params;
    // Measured once, before the first heading, so every group's toggle lines up in one column.
    const float toggle_x = toggle_column(f);
    for (const TweakGroup& group : tweak_groups) {
        heading_row(f, group.heading, group.toggle, params.*group.bypass, toggle_x);
        for (const Drag& drag : group.drags)
            value_slider(drag.label, params.*drag.binding, drag.speed, drag.minimum, drag.maximum);
    }
    f.ui.NewLine();
}

// The effect may hold any value; one outside 0 to 3 shows and edits the
// master curve, and is left as it is until a channel button is clicked.
int shown_channel(int32_t mode)
{
    // Mode 7 or -1 shows channel 3; the stored mode is not rewritten here.
    return mode >= 0 && mode < static_cast<int32_t>(curve_channels.size()) ? mode : master_channel;
}

// Whether the curve leaves its channel as it is: every node on the diagonal,
// from corner to corner.
bool is_identity(const ToneCurve& curve)
{
    const std::vector<CurveNode>& nodes = curve.nodes;
    const auto on_diagonal = [](CurveNode n) { return std::fabs(n.x - n.y) <= 1e-6f; };
    // Each node must lie within 1e-6 of the diagonal, the ends exactly at x 0 and 1; an empty
    // curve is not an identity.
    return !nodes.empty() && nodes.front().x == 0 && nodes.back().x == 1 &&
           std::all_of(nodes.begin(), nodes.end(), on_diagonal);
}

void channel_tooltip(const CurveChannel& channel, const ToneCurve& curve)
{
    if (is_identity(curve))
        item_tooltip("%s: unchanged\nClick to edit it", channel.name);
    else
        item_tooltip("%s: edited, %d nodes\nClick to edit it", channel.name, static_cast<int>(curve.nodes.size()));
}

void draw_channel_buttons(const Frame& f, int shown)
{
    UniformParam<int32_t>& mode = f.state.params.histogram_curves_mode;
    // SameLine before every button but the first keeps the four on one row.
    bool first = true;
    for (const int index : channel_button_order) {
        if (!first)
            f.ui.SameLine(0, -1);
        first = false;
        const CurveChannel& channel = curve_channels[static_cast<size_t>(index)];
        const Rgba colour = index == shown ? channel.selected : channel.dim;
        // Clicking the channel already shown still marks it for writing.
        if (f.ui.ColorButton(channel.button, colour.vec(), swatch_flags, ImVec2(0, 0))) {
            mode.value = index;
            mode.dirty = true;
        }
        // Each button's tooltip describes its own channel's curve, not the one shown.
        channel_tooltip(channel, f.state.curves[channel.curve]);
    }
}

void draw_tone_curve(const Frame& f)
{
    const host::ImGuiFunctionTable& ui = f.ui;
    GradingState& state = f.state;
    const int shown = shown_channel(state.params.histogram_curves_mode.value);
    const CurveChannel& channel = curve_channels[static_cast<size_t>(shown)];
    heading_row(f, channel.title, "Curves Bypass", state.params.bypass_curves, toggle_column(f));

    const ImVec2 origin = ui.GetCursorPos();
    const ImVec2 avail = ui.GetContentRegionAvail();
    const float width = at_least_a_pixel(0.9f * avail.x);
    // 90% of the room wide, and no taller than it is wide nor than 80 widths of "W".
    const float height = at_least_a_pixel(std::min(width, curve_height_cap * f.w));
    // Centres the group; its later lines keep this x.
    ui.SetCursorPosX(origin.x + (avail.x - width) * 0.5f);
    ui.BeginGroup();
    ui.NewLine();
    const ImVec2 graph_pos = ui.GetCursorPos();
    // The histogram is drawn first and the cursor put back, so the curve editor's invisible button
    // lies over it at the same place.
    histogram_plot(f.runtime, width, height, shown, true, 0.5f);
    ui.SetCursorPos(graph_pos);
    const bool changed = draw_curve_editor(width, height, 4, shown, state.curves[channel.curve]);
    state.curves_changed = changed;
    // Editing a curve also marks the mode for writing. The channel buttons come after this line so
    // that their click is not overwritten by this assignment.
    state.params.histogram_curves_mode.dirty = changed;
    ui.NewLine();
    draw_channel_buttons(f, shown);
    ui.NewLine();
    ui.EndGroup();
}

void draw_split_toning(const Frame& f, float toggle_x)
{
    const host::ImGuiFunctionTable& ui = f.ui;
    ParameterTable& params = f.state.params;
    heading_row(f, "Split Toning", "Split Toning Bypass", params.bypass_splittone, toggle_x);
    // Three equally weighted columns, one per tonal range.
    if (ui.BeginTable("colorwheels", 3, table_flags, ImVec2(0, 0), 0)) {
        for (const SplitToneRange& range : split_tone_ranges)
            ui.TableSetupColumn(range.heading, ImGuiTableColumnFlags_WidthStretch, 1.0f, 0);

        // Headings by hand: no header row.
        ui.TableNextRow(0, 0);
        for (const SplitToneRange& range : split_tone_ranges) {
            ui.TableNextColumn();
            centre_next(ui, ui.CalcTextSize(range.heading, nullptr, false, -1).x);
            text("%s", range.heading);
        }
        // Measured in the third column after the heading row; with equal weights it fits the other
        // two, capped at 25 widths of "W".
        const float side = at_least_a_pixel(std::min(ui.GetContentRegionAvail().x, wheel_side_cap * f.w));

        ui.TableNextRow(0, 0);
        for (const SplitToneRange& range : split_tone_ranges) {
            ui.TableNextColumn();
            centre_next(ui, side);
            UniformParam<float>& hue = params.*range.hue;
            UniformParam<float>& saturation = params.*range.saturation;
            const bool changed = colour_wheel(range.wheel_id, ImVec2(side, side), hue.value, saturation.value,
                                              f.wheel_image);
            // Both flags follow the wheel, which writes hue and saturation together.
            hue.dirty = changed;
            saturation.dirty = changed;
        }

        ui.TableNextRow(0, 0);
        for (int i = 0; i < 3; ++i) {
            const SplitToneRange& range = split_tone_ranges[i];
            ui.TableNextColumn();
            // Each column repeats the labels "Hue" and "Sat"; the column index keeps their ids
            // apart.
            ui.PushID_int(i);
            const float avail = ui.GetContentRegionAvail().x;
            for (const auto& [label, binding] : {std::pair{"Hue", range.hue}, std::pair{"Sat", range.saturation}}) {
                UniformParam<float>& param = params.*binding;
                // Indented by 15% of the column and 60% wide, both from the width measured before
                // the first slider.
                ui.SetCursorPosX(ui.GetCursorPosX() + 0.15f * avail);
                ui.PushItemWidth(0.6f * avail);
                // Or-ed: the wheel above assigned the flag this frame.
                param.dirty = ui.SliderFloat(label, &param.value, 0, 1, "%.3f", 0) || param.dirty;
                item_tooltip("Drag to change, Ctrl+click to type a value");
                ui.PopItemWidth();
            }
            ui.PopID();
        }
        ui.EndTable();
    }
    ui.NewLine();
}

// One band value as a signed percentage; exactly 0 in the disabled colour.
void band_value(const host::ImGuiFunctionTable& ui, float v)
{
    // 0.125 prints "+12.5%" and -0.05 prints "-5.0%"; %% is a literal percent sign.
    if (v > 0)
        text("+%3.1f%%", v * 100);
    else if (v == 0)
        text_coloured(ui.GetStyleColorVec4(ImGuiCol_TextDisabled), " 0%%");
    else
        text("%3.1f%%", v * 100);
}

void draw_band_table(const Frame& f)
{
    const host::ImGuiFunctionTable& ui = f.ui;
    // Its own id: ImGui refuses a second table of another column count under
    // the split-toning table's id in the same frame.
    if (!ui.BeginTable("huebands", 5, table_flags, ImVec2(0, 0), 0))
        return;
    // Narrow swatch and spacer columns, weighted 0.2 against 1 for each value column.
    ui.TableSetupColumn("Color", ImGuiTableColumnFlags_WidthStretch, 0.2f, 0);
    ui.TableSetupColumn("Hue", ImGuiTableColumnFlags_WidthStretch, 1.0f, 0);
    ui.TableSetupColumn("Sat", ImGuiTableColumnFlags_WidthStretch, 1.0f, 0);
    ui.TableSetupColumn("Lum", ImGuiTableColumnFlags_WidthStretch, 1.0f, 0);
    ui.TableSetupColumn("##DummyColor", ImGuiTableColumnFlags_WidthStretch, 0.2f, 0);

    ui.TableNextRow(0, 0);
    // Skips the swatch column; the width measured in the Hue column centres all three headings,
    // since the value columns have equal weights.
    ui.TableNextColumn();
    ui.TableNextColumn();
    const float column_width = ui.GetContentRegionAvail().x;
    bool first = true;
    for (const char* heading : {"Hue", "Saturation", "Lightness"}) {
        if (!first)
            ui.TableNextColumn();
        first = false;
        ui.SetCursorPosX(ui.GetCursorPosX() +
                         (column_width - ui.CalcTextSize(heading, nullptr, false, -1).x) * 0.5f);
        text("%s", heading);
    }

    // Values are centred as if four digits wide, however long their text is.
    const float value_width = ui.CalcTextSize("5000", nullptr, false, -1).x;
    for (size_t i = 0; i < hue_band_count; ++i) {
        ui.TableNextRow(0, 0);
        ui.TableNextColumn();
        // The swatch label repeats on every row, so the band index keeps the ids apart.
        ui.PushID_int(static_cast<int>(i));
        // The click result is ignored: the swatch only shows the band's colour.
        ui.ColorButton("Color", band_swatches[i].vec(), swatch_flags, ImVec2(0, 0));
        for (const float v : f.state.params.hue_bands[i].value) {
            ui.TableNextColumn();
            ui.SetCursorPosX(ui.GetCursorPosX() + (column_width - value_width) * 0.5f);
            band_value(ui, v);
        }
        // The dummy column, then past the last one: an empty row as a gap.
        ui.TableNextColumn();
        ui.TableNextColumn();
        ui.PopID();
    }
    ui.EndTable();
}

void draw_hue_bands(const Frame& f, float toggle_x)
{
    const host::ImGuiFunctionTable& ui = f.ui;
    // The heading follows hue_wheel_saturation_mode; the toggle, wheel and table are drawn the
    // same way in either case.
    const char* heading = hue_wheel_saturation_mode() ? "Hue Vs. Saturation" : "Hue Vs. Luma";
    heading_row(f, heading, "Colorista Bypass", f.state.params.bypass_colorista, toggle_x);
    const ImVec2 avail = ui.GetContentRegionAvail();
    // 80% of the room, capped at 80 widths of "W", then centred.
    const float size = at_least_a_pixel(std::min(0.8f * avail.x, hue_disc_cap * f.w));
    ui.SetCursorPosX(ui.GetCursorPosX() + (avail.x - size) * 0.5f);
    draw_hue_wheel(f.runtime, size, f.state.params.hue_bands);
    draw_band_table(f);
    ui.NewLine();
}

void draw_window(host::EffectRuntime* runtime)
{
    GradingState* state = grading_state(runtime);
    // Without a grading state nothing is drawn this frame.
    if (!state)
        return;
    const host::ImGuiFunctionTable& ui = addon::ui();
    const float w = ui.CalcTextSize("W", nullptr, false, -1).x;
    // Taken before anything is drawn, so the scopes size from the window's whole content region.
    const ImVec2 avail0 = ui.GetContentRegionAvail();
    const DeviceState* device = device_state(runtime->get_device());
    // Without a device state the texture stays 0, and the wheels draw without their picture.
    const uint64_t wheel_texture = device ? device->wheel_background.texture_id : 0;
    const Frame f{ui,
                  runtime,
                  *state,
                  w,
                  ImVec2(toggle_width * w, toggle_height * w),
                  reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(wheel_texture))};

    const HistoryAction action = draw_status_lines(*runtime, *state);
    ui.Separator();
    draw_scopes(runtime, *state, avail0, w);

    // A closed section touches no value and no flag.
    if (ui.BeginChild("main", ImVec2(0, 0), true, 0)) {
        if (ui.CollapsingHeader("Tweaks", section_flags))
            draw_tweaks(f);
        if (ui.CollapsingHeader("Tone Curve", section_flags))
            draw_tone_curve(f);
        if (ui.CollapsingHeader("Color Correction", section_flags)) {
            // One toggle column for both colour sections, measured before split toning draws.
            const float toggle_x = toggle_column(f);
            draw_split_toning(f, toggle_x);
            draw_hue_bands(f, toggle_x);
        }
    }
    // EndChild runs whether or not BeginChild returned true, as ImGui requires.
    ui.EndChild();
    // Called after every section, with the action that was read before any of them edited a value.
    finish_history_frame(*state, action);
}

} // namespace

void draw_editor(host::EffectRuntime* runtime) noexcept
{
    // A frame cut short loses only its drawing.
    addon::guarded([runtime] { draw_window(runtime); });
}

} // namespace grading
