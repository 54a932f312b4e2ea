// An add-on that logs every event it receives, so tests can read the order in
// which the host raises them. Built in variants that differ in the versions
// they ask for and in their overlay title (see CMakeLists.txt).
#include <string>

#include "addon_binding.hpp"

namespace {

const char* const effect_file = "probe.fx";

void note(const std::string& text)
{
    addon::log_info(text.c_str());
}

void on_init_device(host::Device*)
{
    note("init_device");
}

void on_destroy_device(host::Device*)
{
    note("destroy_device");
}

void on_init_runtime(host::EffectRuntime*)
{
    note("init_effect_runtime");
}

void on_destroy_runtime(host::EffectRuntime*)
{
    note("destroy_effect_runtime");
}

void on_present(host::EffectRuntime*)
{
    note("present");
}

void on_begin_effects(host::EffectRuntime*, host::CommandList* list, host::ResourceView target, host::ResourceView)
{
    note(list && target.handle != 0 ? "begin_effects" : "begin_effects without list or target");
}

void on_finish_effects(host::EffectRuntime*, host::CommandList*, host::ResourceView, host::ResourceView)
{
    note("finish_effects");
}

void on_reloaded(host::EffectRuntime*)
{
    note("reloaded_effects");
}

void on_preset(host::EffectRuntime*, const char* path)
{
    note(std::string("preset ") + (path ? path : "(null)"));
}

// Writes to the effect, which an overlay must not do: the host reports it.
void draw(host::EffectRuntime* runtime)
{
    note("overlay");
    const host::UniformVariable gain = runtime->find_uniform_variable(effect_file, "Gain");
    if (gain.handle != 0) {
        const float value = 3.0f;
        runtime->set_uniform_value_float(gain, &value, 1, 0);
    }
}

const addon::EventSubscription attach_events[] = {
    {host::Event::init_device, reinterpret_cast<void*>(&on_init_device)},
    {host::Event::destroy_device, reinterpret_cast<void*>(&on_destroy_device)},
    {host::Event::init_effect_runtime, reinterpret_cast<void*>(&on_init_runtime)},
    {host::Event::destroy_effect_runtime, reinterpret_cast<void*>(&on_destroy_runtime)},
    {host::Event::reshade_present, reinterpret_cast<void*>(&on_present)},
    {host::Event::reshade_begin_effects, reinterpret_cast<void*>(&on_begin_effects)},
    {host::Event::reshade_finish_effects, reinterpret_cast<void*>(&on_finish_effects)},
    {host::Event::reshade_reloaded_effects, reinterpret_cast<void*>(&on_reloaded)},
    {host::Event::reshade_set_current_preset_path, reinterpret_cast<void*>(&on_preset)},
};

} // namespace

const addon::AddonRegistration addon::addon_registration{
    .api_version = PROBE_API_VERSION,
    .imgui_version = PROBE_IMGUI_VERSION,
    .overlay_title = PROBE_OVERLAY_TITLE,
    .overlay = &draw,
    .overlay_first_on_attach = false,
    .overlay_first_on_detach = false,
    .attach_events = attach_events,
    .detach_events = attach_events,
    .keeps_registered_module = false,
};

// Declared, then defined: an initialised extern "C" declaration draws a warning.
ADDON_EXPORT const char* NAME;
ADDON_EXPORT const char* DESCRIPTION;
const char* NAME = PROBE_NAME;
const char* DESCRIPTION = "Logs the events it receives";
