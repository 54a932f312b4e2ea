// The LUT add-on's identity and its registration with the host.
#include "addon_binding.hpp"
#include "events.hpp"
#include "host_boundary.hpp"
#include "panel.hpp"

// Both names are declared with ADDON_EXPORT before they are defined, so the definitions below
// carry the export attribute. The pointers themselves are not const, so the definitions keep
// external linkage and can be found by these exact symbol names.
ADDON_EXPORT const char* NAME;
ADDON_EXPORT const char* DESCRIPTION;
const char* NAME = "Roradevu Zovodov";
const char* DESCRIPTION = "Lookup Table Management Addon for ReShade";

namespace {

// Plain address constants, so that the tables are filled at load time: the
// entry glue registers from the library's load constructor, before any
// dynamic initialisation of this file would have run.
#define LUT_HANDLER(fn) reinterpret_cast<void*>(&lut::fn)

// Each entry pairs a host event with the address of the lut handler for it. The registration below
// hands this table over as attach_events.
const addon::EventSubscription attach_events[] = {
    {host::Event::init_effect_runtime, LUT_HANDLER(on_init_effect_runtime)},
    {host::Event::destroy_effect_runtime, LUT_HANDLER(on_destroy_effect_runtime)},
    {host::Event::reshade_begin_effects, LUT_HANDLER(on_begin_effects)},
    {host::Event::reshade_reloaded_effects, LUT_HANDLER(on_reloaded_effects)},
    {host::Event::reshade_set_current_preset_path, LUT_HANDLER(on_set_current_preset_path)},
    {host::Event::reshade_present, LUT_HANDLER(on_present)},
};

// Subscribes the same six handlers as attach_events, but with the begin and reloaded effect events
// listed first. The two tables are separate, so reordering or extending one does not change the
// other.
const addon::EventSubscription detach_events[] = {
    {host::Event::reshade_begin_effects, LUT_HANDLER(on_begin_effects)},
    {host::Event::reshade_reloaded_effects, LUT_HANDLER(on_reloaded_effects)},
    {host::Event::init_effect_runtime, LUT_HANDLER(on_init_effect_runtime)},
    {host::Event::destroy_effect_runtime, LUT_HANDLER(on_destroy_effect_runtime)},
    {host::Event::reshade_set_current_preset_path, LUT_HANDLER(on_set_current_preset_path)},
    {host::Event::reshade_present, LUT_HANDLER(on_present)},
};

#undef LUT_HANDLER

// Checked at compile time: a throwing handler or panel function added to the tables or the
// registration stops the build, instead of letting an exception cross into the host.
static_assert(addon::all_noexcept<&lut::on_init_effect_runtime, &lut::on_destroy_effect_runtime,
                                  &lut::on_begin_effects, &lut::on_reloaded_effects,
                                  &lut::on_set_current_preset_path, &lut::on_present, &lut::draw_panel>,
              "nothing may unwind into the host");

} // namespace

// Built with designated initialisers, which C++ requires to appear in the struct's declaration
// order. A field added to AddonRegistration must therefore be placed here in that same order.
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
