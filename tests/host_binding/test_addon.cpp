// An add-on built from the host binding alone, with a small event table, and
// a few exports through which the tests reach its entry point and state.
#include "addon_binding.hpp"

namespace {

void on_device(host::Device*) {}
void on_runtime(host::EffectRuntime*) {}
void draw(host::EffectRuntime*) {}

const addon::EventSubscription attach_events[] = {
    {host::Event::init_device, reinterpret_cast<void*>(&on_device)},
    {host::Event::init_effect_runtime, reinterpret_cast<void*>(&on_runtime)},
};
const addon::EventSubscription detach_events[] = {
    {host::Event::init_effect_runtime, reinterpret_cast<void*>(&on_runtime)},
    {host::Event::init_device, reinterpret_cast<void*>(&on_device)},
};

} // namespace

const addon::AddonRegistration addon::addon_registration{
    .api_version = 7,
    .imgui_version = host::imgui_version_1_86,
    .overlay_title = "Test",
    .overlay = &draw,
    .overlay_first_on_attach = false,
    .overlay_first_on_detach = true,
    .attach_events = attach_events,
    .detach_events = detach_events,
    .keeps_registered_module = true,
};

ADDON_EXPORT bool test_addon_entry(uint32_t reason)
{
    return addon::addon_entry(addon::addon_module(), reason);
}

ADDON_EXPORT void test_addon_log(const char* text)
{
    addon::log_info(text);
}

ADDON_EXPORT host::ModuleHandle test_addon_registered_module()
{
    return addon::registered_module();
}

ADDON_EXPORT const host::ImGuiFunctionTable* test_addon_imgui()
{
    return addon::imgui;
}
