/*
 * Carries each runtime's uniform records and favourites between the add-on and the effect, and
 * frees its textures. find_state recovers the record from the runtime's private data.
 * read_effect_variables fetches every bound uniform, replaces the favourites, then loads the
 * chosen image and marks its tile geometry for writing. push_uniforms writes the bindings and then
 * the favourites, which go out only after they were read and only once they have changed.
 * retire_textures should run once per presented frame, because it both ages the retired textures
 * and advances frame_counter; release_textures frees everything at once.
 */
#include "runtime_state.hpp"

#include <algorithm>
#include <vector>

#include "addon_binding.hpp"
#include "atlas_texture.hpp"
#include "library.hpp"
#include "panel.hpp"

namespace lut {

namespace {

// Accepts a missing device and empty handles, so a half-made texture or an empty slot can be
// passed as it is.
void destroy_texture(host::Device* device, host::Resource resource, host::ResourceView view)
{
    if (!device)
        return;
    if (view.handle != 0)
        device->destroy_resource_view(view);
    if (resource.handle != 0)
        device->destroy_resource(resource);
}

// The library's entry of that id; else the copy a favourite already holds,
// so that a file gone since keeps its name; else the id alone.
FavouriteEntry favourite_from(uint32_t id, uint32_t strip)
{
    FavouriteEntry favourite;
    if (const LutEntry* entry = find_library_entry(id)) {
        favourite.entry = *entry;
    } else {
        const std::vector<FavouriteEntry>& known = favourites();
        const auto held = std::find_if(known.begin(), known.end(),
                                       [id](const FavouriteEntry& f) { return f.entry.lut_id == id; });
        if (held != known.end())
            favourite.entry = held->entry;
        else
            favourite.entry.lut_id = id;
    }
    favourite.atlas_index = static_cast<int32_t>(strip);
    return favourite;
}

void read_favourites(LutRuntimeState& state)
{
    host::EffectRuntime& runtime = *state.runtime;
    const host::UniformVariable count_variable = runtime.find_uniform_variable(effect_file_name, favourite_count_name);
    // Without the count uniform, both the process-wide list and favourites_read stay as they are,
    // so push_favourites never writes to this effect.
    if (count_variable.handle == 0)
        return;
    uint32_t count = 0;
    runtime.get_uniform_value_uint(count_variable, &count, 1, 0);
    count = std::min<uint32_t>(count, favourite_capacity);
    std::vector<FavouriteEntry> list;
    list.reserve(count);
    // Each pair variable holds two favourites as id, strip, id, strip. With a count of 3, slot 0
    // reads the first variable and adds two favourites, then slot 2 reads the second variable and
    // adds one. A missing variable ends the list early.
    for (uint32_t slot = 0; slot < count; slot += 2) {
        const host::UniformVariable variable =
            runtime.find_uniform_variable(effect_file_name, favourite_pair_names[slot / 2]);
        if (variable.handle == 0)
            break;
        uint32_t pair[4] = {};
        runtime.get_uniform_value_uint(variable, pair, 4, 0);
        list.push_back(favourite_from(pair[0], pair[1]));
        if (slot + 1 < count)
            list.push_back(favourite_from(pair[2], pair[3]));
    }
    favourites() = std::move(list);
    state.favourites_read = true;
}

void push_favourites(LutRuntimeState& state)
{
    if (!state.favourites_read || !state.favourites_dirty)
        return;
    host::EffectRuntime& runtime = *state.runtime;
    const host::UniformVariable count_variable = runtime.find_uniform_variable(effect_file_name, favourite_count_name);
    if (count_variable.handle == 0)
        return;
    const std::vector<FavouriteEntry>& list = favourites();
    const auto count = static_cast<uint32_t>(std::min<size_t>(list.size(), favourite_capacity));
    // Every pair variable is written, with zeros past the count, so entries left over from a
    // longer list are zeroed. The count is written last.
    for (uint32_t slot = 0; slot < favourite_capacity; slot += 2) {
        const host::UniformVariable variable =
            runtime.find_uniform_variable(effect_file_name, favourite_pair_names[slot / 2]);
        if (variable.handle == 0)
            continue;
        uint32_t pair[4] = {};
        for (uint32_t i = 0; i < 2 && slot + i < count; ++i) {
            pair[i * 2] = list[slot + i].entry.lut_id;
            pair[i * 2 + 1] = static_cast<uint32_t>(list[slot + i].atlas_index);
        }
        runtime.set_uniform_value_uint(variable, pair, 4, 0);
    }
    runtime.set_uniform_value_uint(count_variable, &count, 1, 0);
    state.favourites_dirty = false;
}

} // namespace

host::ResourceView bound_view(const LutRuntimeState& state)
{
    return state.uniforms.off.value ? host::ResourceView{} : state.atlas_view;
}

LutRuntimeState* find_state(host::EffectRuntime* runtime)
{
    if (!runtime)
        return nullptr;
    uint64_t address = 0;
    runtime->get_private_data(lut_state_key, &address);
    // The record's address is stored as a 64-bit value; zero, as before init, gives null.
    return reinterpret_cast<LutRuntimeState*>(address);
}

void read_effect_variables(LutRuntimeState& state)
{
    addon::log_info("reading effect variables...");
    if (!state.runtime)
        return;
    host::EffectRuntime& runtime = *state.runtime;
    LutUniforms& uniforms = state.uniforms;
    const bool was_off = uniforms.off.value;
    addon::for_each_binding(uniforms, lut_uniform_bindings,
                            [&](auto& uniform) { addon::read(runtime, effect_file_name, uniform); });
    // A change of off changes which view bound_view returns, so the texture has to be bound again.
    if (uniforms.off.value != was_off)
        state.rebind = true;
    read_favourites(state);

    const LutEntry* chosen = find_library_entry(state.uniforms.source.value);
    // An id that is not in the library leaves the current atlas as it is.
    if (!chosen)
        return;
    load_atlas(state, LutEntry(*chosen));
    state.uniforms.tile_size.value = static_cast<uint32_t>(state.current_entry.tile_size);
    state.uniforms.tile_amount.value = static_cast<uint32_t>(state.current_entry.tile_amount);
    state.uniforms.tile_size.dirty = true;
    state.uniforms.tile_amount.dirty = true;
}

void push_uniforms(LutRuntimeState& state)
{
    if (!state.runtime)
        return;
    host::EffectRuntime& runtime = *state.runtime;
    addon::for_each_binding(state.uniforms, lut_uniform_bindings,
                            [&](auto& uniform) { addon::write(runtime, effect_file_name, uniform); });
    push_favourites(state);
}

void retire_textures(LutRuntimeState& state)
{
    for (int i = 0; i < retire_per_frame && !state.retired_textures.empty(); ++i) {
        const RetiredTexture& oldest = state.retired_textures.front();
        // The unsigned subtraction keeps the age right across a wrap of frame_counter: a texture
        // retired at frame 4294967290 is 16 frames old at counter 10 and still waits. The front is
        // taken as the oldest, so the first texture that is still too young ends the pass.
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
