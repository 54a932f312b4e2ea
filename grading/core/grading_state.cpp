/*
 * Fetches the add-on's records from the host's private-data slots and moves the parameter table
 * and curves between a GradingState and the effect. It also manages the ring of readback textures
 * and reports whether the companion techniques exist. Records are stored as a 64-bit address, so
 * an empty slot reads back as null. read_effect_variables fills the state before update_effect
 * writes it back.
 */
#include "core/grading_state.hpp"

#include "addon_binding.hpp"
#include "core/curve_store.hpp"
#include "texture_desc.hpp"

namespace grading {

namespace {

template <typename Record>
Record* private_record(host::ApiObject& object)
{
    // Starts at 0, so a slot the host leaves unset converts to null.
    uint64_t address = 0;
    object.get_private_data(private_data_key, &address);
    return reinterpret_cast<Record*>(static_cast<uintptr_t>(address));
}

} // namespace

GradingState* grading_state(host::EffectRuntime* runtime)
{
    return runtime ? private_record<GradingState>(*runtime) : nullptr;
}

DeviceState* device_state(host::Device* device)
{
    return device ? private_record<DeviceState>(*device) : nullptr;
}

void read_effect_variables(GradingState& state)
{
    addon::log_info("reading effect variables...");
    host::EffectRuntime& runtime = *state.runtime;
    read_parameters(runtime, state.params);
    // Curves load in CurveIndex order, matching curve_suffixes.
    for (size_t i = 0; i < curve_count; ++i)
        load_curve(runtime, state.curves[i], curve_suffixes[i], state.curve_loaded[i]);
}

void update_effect(GradingState& state)
{
    host::EffectRuntime& runtime = *state.runtime;
    write_parameters(runtime, state.params);
    // Parameters are written on every call; curves only when flagged, and update_curve_texture
    // clears the flag.
    if (!state.curves_changed)
        return;
    for (size_t i = 0; i < curve_count; ++i)
        store_curve(runtime, state.curves[i], curve_suffixes[i], state.curve_loaded[i]);
    update_curve_texture(state);
}

host::ResourceDesc readback_texture_desc()
{
    // One RGBA32F texel per bin matches the histogram's four channels; the gpu_to_cpu heap lets
    // the CPU map it.
    return host::texture_2d_desc(histogram_bins, 1, host::Format::r32g32b32a32_float, host::MemoryHeap::gpu_to_cpu,
                                 host::ResourceUsage::copy_dest);
}

void create_readback_textures(GradingState& state, host::Device& device)
{
    if (state.readback_ready)
        return;
    state.readback_desc = readback_texture_desc();
    // Set first, then cleared by any texture still missing; existing textures are kept, so a later
    // call retries only the missing ones.
    state.readback_ready = true;
    for (host::Resource& texture : state.readback_textures) {
        if (texture.handle == 0)
            device.create_resource(state.readback_desc, nullptr, host::ResourceUsage::copy_dest, &texture, nullptr);
        if (texture.handle == 0)
            state.readback_ready = false;
    }
}

void destroy_readback_textures(GradingState& state, host::Device& device)
{
    for (host::Resource& texture : state.readback_textures) {
        if (texture.handle != 0)
            device.destroy_resource(texture);
        // The handle is zeroed so create_readback_textures sees the slot as empty.
        texture = {};
    }
    state.readback_ready = false;
}

CompanionStatus companion_status(host::EffectRuntime& runtime)
{
    const host::Technique grading = runtime.find_technique(effect_file, grading_technique);
    const host::Technique histogram = runtime.find_technique(effect_file, histogram_technique);
    // If either technique is missing, all three flags stay false.
    if (grading.handle == 0 || histogram.handle == 0)
        return {};
    return {true, runtime.get_technique_state(grading), runtime.get_technique_state(histogram)};
}

} // namespace grading
