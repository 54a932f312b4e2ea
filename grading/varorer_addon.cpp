// The grading add-on's identity and its subscriptions, in the order the host
// sees them: events first, then the overlay, on attach and on detach alike.
#include "addon_binding.hpp"
#include "core/events.hpp"
#include "host_boundary.hpp"
#include "editor/editor_window.hpp"

namespace {

// Addresses only: the compiler lays the table out statically, so it is there
// when the load constructor attaches, before any dynamic initialiser.
const addon::EventSubscription subscriptions[] = {
    {host::Event::init_device, reinterpret_cast<void*>(&grading::on_init_device)},
    {host::Event::destroy_device, reinterpret_cast<void*>(&grading::on_destroy_device)},
    {host::Event::init_effect_runtime, reinterpret_cast<void*>(&grading::on_init_effect_runtime)},
    {host::Event::destroy_effect_runtime, reinterpret_cast<void*>(&grading::on_destroy_effect_runtime)},
    {host::Event::reshade_reloaded_effects, reinterpret_cast<void*>(&grading::on_reloaded_effects)},
    {host::Event::reshade_set_current_preset_path, reinterpret_cast<void*>(&grading::on_set_current_preset_path)},
    {host::Event::reshade_begin_effects, reinterpret_cast<void*>(&grading::on_begin_effects)},
    {host::Event::reshade_finish_effects, reinterpret_cast<void*>(&grading::on_finish_effects)},
};

static_assert(addon::all_noexcept<&grading::on_init_device, &grading::on_destroy_device,
                                  &grading::on_init_effect_runtime, &grading::on_destroy_effect_runtime,
                                  &grading::on_reloaded_effects, &grading::on_set_current_preset_path,
                                  &grading::on_begin_effects, &grading::on_finish_effects, &grading::draw_editor>,
              "nothing may unwind into the host");

} // namespace

const addon::AddonRegistration addon::addon_registration{
    .api_version = 7,
    .imgui_version = host::imgui_version_1_86,
    .overlay_title = "Varorer+",
    .overlay = &grading::draw_editor,
    .overlay_first_on_attach = false,
    .overlay_first_on_detach = false,
    .attach_events = subscriptions,
    .detach_events = subscriptions,
    .keeps_registered_module = true,
};

// Declared apart from their definitions: an initialised extern "C" variable
// draws a warning, and the definitions take the linkage declared here.
ADDON_EXPORT const char* NAME;
ADDON_EXPORT const char* DESCRIPTION;
const char* NAME = "Varorer+";
const char* DESCRIPTION = "Extensive Framework for color grading";
