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
