// The LUT add-on's identity and its registration with the host.
#include "addon_binding.hpp"
#include "events.hpp"
#include "panel.hpp"

ADDON_EXPORT const char* NAME;
ADDON_EXPORT const char* DESCRIPTION;
const char* NAME = "Roradevu Zovodov";
const char* DESCRIPTION = "Lookup Table Management Addon for ReShade";

namespace {

template <typename Fn>
void* handler(Fn fn)
{
    return reinterpret_cast<void*>(fn);
}

const addon::EventSubscription attach_events[] = {
    {host::Event::init_effect_runtime, handler(&lut::on_init_effect_runtime)},
    {host::Event::destroy_effect_runtime, handler(&lut::on_destroy_effect_runtime)},
    {host::Event::reshade_begin_effects, handler(&lut::on_begin_effects)},
    {host::Event::reshade_reloaded_effects, handler(&lut::on_reloaded_effects)},
    {host::Event::reshade_set_current_preset_path, handler(&lut::on_set_current_preset_path)},
    {host::Event::reshade_present, handler(&lut::on_present)},
};

const addon::EventSubscription detach_events[] = {
    {host::Event::reshade_begin_effects, handler(&lut::on_begin_effects)},
    {host::Event::reshade_reloaded_effects, handler(&lut::on_reloaded_effects)},
    {host::Event::init_effect_runtime, handler(&lut::on_init_effect_runtime)},
    {host::Event::destroy_effect_runtime, handler(&lut::on_destroy_effect_runtime)},
    {host::Event::reshade_set_current_preset_path, handler(&lut::on_set_current_preset_path)},
    {host::Event::reshade_present, handler(&lut::on_present)},
};

} // namespace

const addon::AddonRegistration addon::addon_registration{
    .api_version = 8,
    .imgui_version = host::imgui_version_1_89_7,
    .overlay_title = nullptr,
    .overlay = &lut::draw_panel,
    .overlay_first_on_attach = true,
    .overlay_first_on_detach = true,
    .attach_events = attach_events,
    .detach_events = detach_events,
    .keeps_registered_module = false,
};
