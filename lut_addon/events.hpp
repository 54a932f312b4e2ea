// events.hpp - the LUT add-on's host event handlers.
//
// Each handler uses only the effect runtime it is given and runs guarded
// (host_boundary.hpp): no exception crosses into the host.
//
//   9  init_effect_runtime              create the runtime's LutRuntimeState
//   10 destroy_effect_runtime           destroy its textures, free it
//   75 reshade_present                  retire_textures
//   76 reshade_begin_effects            push_uniforms, then rebind the atlas if asked
//   78 reshade_reloaded_effects         scan_library
//   84 reshade_set_current_preset_path  read_effect_variables, push_uniforms
#pragma once

#include "host_api.hpp"

namespace lut {

void on_init_effect_runtime(host::EffectRuntime* runtime) noexcept;
void on_destroy_effect_runtime(host::EffectRuntime* runtime) noexcept;
void on_present(host::EffectRuntime* runtime) noexcept;
void on_begin_effects(host::EffectRuntime* runtime, host::CommandList* command_list, host::ResourceView target,
                      host::ResourceView target_srgb) noexcept;
void on_reloaded_effects(host::EffectRuntime* runtime) noexcept;
void on_set_current_preset_path(host::EffectRuntime* runtime, const char* preset_path) noexcept;

} // namespace lut
