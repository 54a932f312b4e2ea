#include "runtime_state.hpp"

#include "addon_binding.hpp"
#include "atlas_texture.hpp"
#include "library.hpp"

namespace lut {

namespace {

void fetch(host::EffectRuntime& runtime, host::UniformVariable variable, LutUniform<uint32_t>& uniform)
{
    runtime.get_uniform_value_uint(variable, &uniform.value, uniform.count, 0);
}

void fetch(host::EffectRuntime& runtime, host::UniformVariable variable, LutUniform<int32_t>& uniform)
{
    runtime.get_uniform_value_int(variable, &uniform.value, uniform.count, 0);
}

void store(host::EffectRuntime& runtime, host::UniformVariable variable, const LutUniform<uint32_t>& uniform)
{
    runtime.set_uniform_value_uint(variable, &uniform.value, uniform.count, 0);
}

void store(host::EffectRuntime& runtime, host::UniformVariable variable, const LutUniform<int32_t>& uniform)
{
    runtime.set_uniform_value_int(variable, &uniform.value, uniform.count, 0);
}

template <typename T>
void read_uniform(host::EffectRuntime& runtime, LutUniform<T>& uniform)
{
    const host::UniformVariable variable = runtime.find_uniform_variable(effect_file_name, uniform.name);
    if (variable.handle == 0)
        return;
    fetch(runtime, variable, uniform);
    uniform.read = true;
}

template <typename T>
void push_uniform(host::EffectRuntime& runtime, LutUniform<T>& uniform)
{
    if (!uniform.read || !uniform.dirty)
        return;
    const host::UniformVariable variable = runtime.find_uniform_variable(effect_file_name, uniform.name);
    if (variable.handle == 0)
        return;
    store(runtime, variable, uniform);
    uniform.dirty = false;
}

void destroy_texture(host::Device* device, host::Resource resource, host::ResourceView view)
{
    if (!device)
        return;
    if (view.handle != 0)
        device->destroy_resource_view(view);
    if (resource.handle != 0)
        device->destroy_resource(resource);
}

} // namespace

LutRuntimeState* find_state(host::EffectRuntime* runtime)
{
    if (!runtime)
        return nullptr;
    uint64_t address = 0;
    runtime->get_private_data(lut_state_key, &address);
    return reinterpret_cast<LutRuntimeState*>(address);
}

void read_effect_variables(LutRuntimeState& state)
{
    addon::log_info("reading effect variables...");
    if (!state.runtime)
        return;
    host::EffectRuntime& runtime = *state.runtime;
    read_uniform(runtime, state.source);
    read_uniform(runtime, state.index);
    read_uniform(runtime, state.tile_size);
    read_uniform(runtime, state.tile_amount);

    const LutEntry* chosen = find_library_entry(state.source.value);
    if (!chosen)
        return;
    load_atlas(state, LutEntry(*chosen));
    state.tile_size.value = static_cast<uint32_t>(state.current_entry.tile_size);
    state.tile_amount.value = static_cast<uint32_t>(state.current_entry.tile_amount);
    state.tile_size.dirty = true;
    state.tile_amount.dirty = true;
}

void push_uniforms(LutRuntimeState& state)
{
    if (!state.runtime)
        return;
    host::EffectRuntime& runtime = *state.runtime;
    push_uniform(runtime, state.source);
    push_uniform(runtime, state.index);
    push_uniform(runtime, state.tile_size);
    push_uniform(runtime, state.tile_amount);
}

void retire_textures(LutRuntimeState& state)
{
    for (int i = 0; i < retire_per_frame && !state.retired_textures.empty(); ++i) {
        const RetiredTexture& oldest = state.retired_textures.front();
        if (static_cast<int32_t>(state.frame_counter - oldest.frame) < retire_delay_frames)
            break;
        destroy_texture(state.device, oldest.resource, oldest.view);
        state.retired_textures.pop_front();
    }
    ++state.frame_counter;
}

void release_textures(LutRuntimeState& state)
{
    destroy_texture(state.device, state.atlas_resource, state.atlas_view);
    state.atlas_resource = {};
    state.atlas_view = {};
    for (const RetiredTexture& retired : state.retired_textures)
        destroy_texture(state.device, retired.resource, retired.view);
    state.retired_textures.clear();
}

} // namespace lut
