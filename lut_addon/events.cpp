#include "events.hpp"

#include <memory>

#include "host_boundary.hpp"
#include "library.hpp"
#include "runtime_state.hpp"

namespace lut {

void on_init_effect_runtime(host::EffectRuntime* runtime) noexcept
{
    // Out of memory: the runtime simply has no state, and every handler skips it.
    addon::guarded([runtime] {
        if (!runtime || find_state(runtime))
            return;
        auto state = std::make_unique<LutRuntimeState>();
        runtime->set_private_data(lut_state_key, reinterpret_cast<uint64_t>(state.get()));
        state->runtime = runtime;
        state->device = runtime->get_device();
        state.release();
    });
}

void on_destroy_effect_runtime(host::EffectRuntime* runtime) noexcept
{
    addon::guarded([runtime] {
        LutRuntimeState* state = find_state(runtime);
        if (!state)
            return;
        release_textures(*state);
        delete state;
        runtime->set_private_data(lut_state_key, 0);
    });
}

void on_present(host::EffectRuntime* runtime) noexcept
{
    addon::guarded([runtime] {
        if (LutRuntimeState* state = find_state(runtime))
            retire_textures(*state);
    });
}

void on_begin_effects(host::EffectRuntime* runtime, host::CommandList*, host::ResourceView,
                      host::ResourceView) noexcept
{
    addon::guarded([runtime] {
        LutRuntimeState* state = find_state(runtime);
        if (!state)
            return;
        push_uniforms(*state);
        if (state->rebind) {
            runtime->update_texture_bindings(atlas_semantic, bound_view(*state), host::ResourceView{});
            state->rebind = false;
        }
    });
}

void on_reloaded_effects(host::EffectRuntime* runtime) noexcept
{
    // Out of memory while listing: the scan is abandoned, its lock released.
    addon::guarded([runtime] { scan_library(runtime); });
}

void on_set_current_preset_path(host::EffectRuntime* runtime, const char*) noexcept
{
    // Out of memory while loading the image: the values stay as read.
    addon::guarded([runtime] {
        LutRuntimeState* state = find_state(runtime);
        if (!state)
            return;
        read_effect_variables(*state);
        push_uniforms(*state);
    });
}

} // namespace lut
