#include "editor/scopes.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "addon_binding.hpp"
#include "editor/draw_replay.hpp"
#include "editor/text.hpp"

namespace grading {

namespace {

using Histogram = decltype(GradingState::histogram);

constexpr std::array<const char*, 5> scope_mode_labels{"Histogram Y", "Histogram RGB", "Waveform Y", "Waveform RGB",
                                                       "Waveform RGB Parade"};
// "%1.1f" of (100 - 10 i) / 100 for i = 0 to 10, formatted once here rather
// than every frame.
constexpr std::array<const char*, 11> scale_labels{"1.0", "0.9", "0.8", "0.7", "0.6", "0.5",
                                                   "0.4", "0.3", "0.2", "0.1", "0.0"};
constexpr int histogram_y_mode = 0;
constexpr int histogram_rgb_mode = 1;

constexpr std::array<float, 5> smoothing_kernel{0.1026f, 0.239f, 0.3167f, 0.239f, 0.1026f};
constexpr float histogram_scale = 100;

const std::array<ImVec4, 4> channel_colours{ImVec4(0.8f, 0, 0, 1), ImVec4(0, 0.8f, 0, 1), ImVec4(0, 0, 0.8f, 1),
                                            ImVec4(0.8f, 0.8f, 0.8f, 1)};
constexpr int luma_channel = 3;

// 0x200000 is the docking branch's "no docking" bit; 1.86 leaves it unused, so
// only the missing scrollbar takes effect here.
constexpr ImGuiWindowFlags scopes_window_flags = 0x200008;

constexpr size_t plot_vertices = 2 * histogram_bins;
constexpr size_t plot_indices = 6 * (histogram_bins - 1);

// The resource behind the effect's histogram texture, or 0.
host::Resource histogram_resource(host::EffectRuntime& runtime, host::Device& device)
{
    const host::TextureVariable variable = runtime.find_texture_variable(effect_file, "HistogramRGBYTex");
    if (variable.handle == 0)
        return {};
    host::ResourceView view{};
    runtime.get_texture_binding(variable, &view, nullptr);
    if (view.handle == 0)
        return {};
    return device.get_resource_from_view(view);
}

void copy_to_ring(host::CommandList& list, host::Resource histogram, host::Resource ring_texture)
{
    const host::ResourceUsage shader = host::ResourceUsage::shader_resource;
    const host::ResourceUsage source = host::ResourceUsage::copy_source;
    list.barrier(1, &histogram, &shader, &source);
    list.copy_texture_region(histogram, 0, nullptr, ring_texture, 0, nullptr, host::FilterMode::min_mag_mip_point);
    list.barrier(1, &histogram, &source, &shader);
}

// Every result comes from the unsmoothed bins; the edges repeat the end bins.
void smooth(const Histogram& raw, Histogram& smoothed)
{
    const int last = static_cast<int>(histogram_bins) - 1;
    for (size_t channel = 0; channel < 4; ++channel) {
        for (int bin = 0; bin <= last; ++bin) {
            float sum = 0;
            for (int tap = 0; tap < 5; ++tap)
                sum += smoothing_kernel[static_cast<size_t>(tap)] *
                       raw[static_cast<size_t>(std::clamp(bin + tap - 2, 0, last))][channel];
            smoothed[static_cast<size_t>(bin)][channel] = sum;
        }
    }
}

void read_ring(host::Device& device, host::Resource ring_texture, Histogram& histogram)
{
    host::SubresourceData mapped{};
    if (!device.map_texture_region(ring_texture, 0, nullptr, host::MapAccess::read_only, &mapped))
        return;
    if (mapped.data) {
        Histogram raw{};
        std::memcpy(raw.data(), mapped.data, sizeof(raw));
        for (std::array<float, 4>& bin : raw)
            for (float& value : bin)
                value *= histogram_scale;
        smooth(raw, histogram);
    }
    device.unmap_texture_region(ring_texture, 0);
}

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
        const float x = min.x + static_cast<float>(i) * (max.x - min.x) * 0.00390625f;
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
        item_tooltip("What the scopes show: the histogram of luma or of each channel, or a waveform");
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
    ui.Dummy(ImVec2(std::max(avail0.x - 40 * w, 0.0f), 1));
    ui.SameLine(0, -1);
    ui.PushItemWidth(23 * w);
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
    ui.SetCursorPos(ImVec2(o.x + 4 * w, o.y + w));
    const ImVec2 p = ui.GetCursorPos();
    if (mode == histogram_y_mode) {
        histogram_plot(runtime, size.x, size.y, luma_channel, true, 1);
    } else if (mode == histogram_rgb_mode) {
        for (int channel = 0; channel < 3; ++channel) {
            ui.SetCursorPos(p);
            histogram_plot(runtime, size.x, size.y, channel, channel == 0, 1);
        }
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

void read_histogram(GradingState& state)
{
    host::EffectRuntime* runtime = state.runtime;
    host::Device* device = runtime ? runtime->get_device() : nullptr;
    if (!device)
        return;
    const host::Resource histogram = histogram_resource(*runtime, *device);
    if (histogram.handle == 0 || !state.readback_ready)
        return;
    host::CommandQueue* queue = runtime->get_command_queue();
    host::CommandList* list = queue ? queue->get_immediate_command_list() : nullptr;
    if (!list)
        return;
    copy_to_ring(*list, histogram, state.readback_textures[state.readback_index]);
    // The texture mapped now was copied into two calls ago, so the map never
    // waits for the copy just issued.
    state.readback_index = (state.readback_index + 1) % GradingState::readback_ring_length;
    read_ring(*device, state.readback_textures[state.readback_index], state.histogram);
}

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
        const ImVec2 size = plot_size(avail0.x - 4 * w, std::min(avail0.x * 0.5f, 35 * w));
        draw_scope(ui, runtime, mode, view, size, w);
        ui.Spacing();
        ui.Spacing();
        return;
    }
    ui.SetNextWindowSizeConstraints(ImVec2(80 * w, 40 * w), ImVec2(240 * w, 120 * w), nullptr, nullptr);
    // The close button clears scopes_undocked, which docks the scopes again.
    if (ui.Begin("Scopes", &state.scopes_undocked, scopes_window_flags)) {
        const ImVec2 a = ui.GetContentRegionAvail();
        draw_scope(ui, runtime, mode, view, plot_size(a.x - 4 * w, a.y * 0.975f), w);
    }
    ui.End();
}

} // namespace grading
