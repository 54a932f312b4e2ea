#include "core/histogram_readback.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace grading {

namespace {

using Histogram = decltype(GradingState::histogram);

constexpr std::array<float, 5> smoothing_kernel{0.1026f, 0.239f, 0.3167f, 0.239f, 0.1026f};
constexpr float histogram_scale = 100;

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

// One smoothed bin, all four channels at once; `at` gives each tap's bin.
template <class TapBin>
void smooth_bin(const Histogram& raw, std::array<float, 4>& out, TapBin at)
{
    std::array<float, 4> sum{};
    for (size_t tap = 0; tap < smoothing_kernel.size(); ++tap) {
        const std::array<float, 4>& in = raw[at(tap)];
        for (size_t channel = 0; channel < 4; ++channel)
            sum[channel] += smoothing_kernel[tap] * in[channel];
    }
    out = sum;
}

// Every result comes from the unsmoothed bins; the edges repeat the end bins.
// Only the two bins at each edge need their taps clamped; the rest run
// without a branch and the compiler treats each bin's channels as a vector.
void smooth(const Histogram& raw, Histogram& smoothed)
{
    constexpr size_t reach = smoothing_kernel.size() / 2;
    static_assert(reach == 2, "the edge bins below are the two at each end");
    const int last = static_cast<int>(histogram_bins) - 1;
    for (const size_t bin : {size_t{0}, size_t{1}, size_t{histogram_bins - 2}, size_t{histogram_bins - 1}})
        smooth_bin(raw, smoothed[bin], [&](size_t tap) {
            return static_cast<size_t>(std::clamp(static_cast<int>(bin + tap) - static_cast<int>(reach), 0, last));
        });
    for (size_t bin = reach; bin < histogram_bins - reach; ++bin)
        smooth_bin(raw, smoothed[bin], [&](size_t tap) { return bin + tap - reach; });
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

} // namespace grading
