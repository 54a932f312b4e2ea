// events.hpp - the grading add-on's host event handlers.
//
//   0  init_device              DeviceState on the device, wheel images loaded
//                               while the add-on is registered
//   1  destroy_device           wheel image views and textures destroyed, the
//                               record detached and freed
//   9  init_effect_runtime      GradingState on the runtime: read, written
//                               back, readback textures created
//   10 destroy_effect_runtime   readback textures destroyed, the record
//                               detached and freed
//   76 begin_effects            update_effect: what the editor changed
//   77 finish_effects           the scopes' histogram readback
//   78 reloaded_effects,
//   84 set_current_preset_path  everything read again and written back
//
// Handlers let no exception reach the host.
#pragma once

#include "host_api.hpp"

namespace grading {

void on_init_device(host::Device* device) noexcept;
void on_destroy_device(host::Device* device) noexcept;
void on_init_effect_runtime(host::EffectRuntime* runtime) noexcept;
void on_destroy_effect_runtime(host::EffectRuntime* runtime) noexcept;
void on_begin_effects(host::EffectRuntime* runtime, host::CommandList* command_list, host::ResourceView render_target,
                      host::ResourceView render_target_srgb) noexcept;
void on_finish_effects(host::EffectRuntime* runtime, host::CommandList* command_list,
                       host::ResourceView render_target, host::ResourceView render_target_srgb) noexcept;
void on_reloaded_effects(host::EffectRuntime* runtime) noexcept;
void on_set_current_preset_path(host::EffectRuntime* runtime, const char* preset_path) noexcept;

} // namespace grading
