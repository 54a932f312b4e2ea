#include "events.hpp"

#include <memory>

#include "library.hpp"
#include "runtime_state.hpp"

namespace lut {

void on_init_effect_runtime(host::EffectRuntime* runtime)
{
    if (!runtime || find_state(runtime))
        return;
    try {
        auto state = std::make_unique<LutRuntimeState>();
        runtime->set_private_data(lut_state_key, reinterpret_cast<uint64_t>(state.get()));
        state->runtime = runtime;
        state->device = runtime->get_device();
        state.release();
    } catch (...) {
        // Out of memory: the runtime simply has no state, and every handler skips it.
    }
}

void on_destroy_effect_runtime(host::EffectRuntime* runtime)
{
    LutRuntimeState* state = find_state(runtime);
    if (!state)
        return;
    release_textures(*state);
    delete state;
    runtime->set_private_data(lut_state_key, 0);
}

void on_present(host::EffectRuntime* runtime)
{
    if (LutRuntimeState* state = find_state(runtime))
        retire_textures(*state);
}

void on_begin_effects(host::EffectRuntime* runtime, host::CommandList*, host::ResourceView, host::ResourceView)
{
    LutRuntimeState* state = find_state(runtime);
    if (!state)
        return;
    push_uniforms(*state);
    if (state->rebind) {
        runtime->update_texture_bindings(atlas_semantic, bound_view(*state), host::ResourceView{});
        state->rebind = false;
    }
}

void on_reloaded_effects(host::EffectRuntime* runtime)
{
    try {
        scan_library(runtime);
    } catch (...) {
        // Out of memory while listing: the scan is abandoned, its lock released.
    }
}

void on_set_current_preset_path(host::EffectRuntime* runtime, const char*)
{
    LutRuntimeState* state = find_state(runtime);
    if (!state)
        return;
    try {
        read_effect_variables(*state);
        push_uniforms(*state);
    } catch (...) {
        // Out of memory while loading the image: the values stay as read.
    }
}

} // namespace lut
