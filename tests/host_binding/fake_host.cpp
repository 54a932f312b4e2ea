/*
 * Stands in for the host library. Each exported function appends one FakeHostCall, with the call's
 * name and its argument as text, to a single shared FakeHostControl. The add-on registration and
 * table functions answer from that control's flags. A test reaches the control through
 * fake_host_control, sets accept_addon or offer_imgui_table before the add-on loads, and reads
 * calls afterwards. Defining a FAKE_HOST_WITHOUT_* macro leaves that one export out, so a build
 * variant can play a host that lacks that function.
 */
#include "fake_host.hpp"

#include <string>

// C linkage and default visibility let dynamic symbol lookup find each export by its plain,
// unmangled name.
#define FAKE_HOST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Each loaded copy of this library has its own control. Calls pile up until a test clears them, so
// their order is the order the add-on called in.
FakeHostControl control;

// Any non-null pointer will do: the add-ons under test never draw.
const host::ImGuiFunctionTable dummy_table{};

// detail is the call's single argument as text. module and handler stay null for calls that carry
// none, so tests compare pointers only where one was passed.
void record(const char* what, std::string detail, host::ModuleHandle module = nullptr, void* handler = nullptr)
{
    control.calls.push_back({what, std::move(detail), module, handler});
}

} // namespace

FAKE_HOST_EXPORT FakeHostControl* fake_host_control()
{
    return &control;
}

#ifndef FAKE_HOST_WITHOUT_REGISTER_ADDON
FAKE_HOST_EXPORT bool ReShadeRegisterAddon(host::ModuleHandle module, uint32_t api_version)
{
    record("register_addon", std::to_string(api_version), module);
    return control.accept_addon;
}
#endif

#ifndef FAKE_HOST_WITHOUT_UNREGISTER_ADDON
FAKE_HOST_EXPORT void ReShadeUnregisterAddon(host::ModuleHandle module)
{
    record("unregister_addon", "", module);
}
#endif

#ifndef FAKE_HOST_WITHOUT_IMGUI_TABLE
FAKE_HOST_EXPORT const host::ImGuiFunctionTable* ReShadeGetImGuiFunctionTable(uint32_t version)
{
    record("get_imgui_table", std::to_string(version));
    // Returning null plays a host that has no table of the requested version.
    return control.offer_imgui_table ? &dummy_table : nullptr;
}
#endif

#ifndef FAKE_HOST_WITHOUT_REGISTER_EVENT
FAKE_HOST_EXPORT void ReShadeRegisterEvent(host::Event event, void* handler)
{
    record("register_event", std::to_string(static_cast<uint32_t>(event)), nullptr, handler);
}
#endif

FAKE_HOST_EXPORT void ReShadeUnregisterEvent(host::Event event, void* handler)
{
    record("unregister_event", std::to_string(static_cast<uint32_t>(event)), nullptr, handler);
}

FAKE_HOST_EXPORT void ReShadeRegisterOverlay(const char* title, host::OverlayCallback callback)
{
    // A null title is recorded as "<null>", because a std::string cannot be built from a null
    // pointer.
    record("register_overlay", title ? title : "<null>", nullptr, reinterpret_cast<void*>(callback));
}

FAKE_HOST_EXPORT void ReShadeUnregisterOverlay(const char* title, host::OverlayCallback callback)
{
    record("unregister_overlay", title ? title : "<null>", nullptr, reinterpret_cast<void*>(callback));
}

#ifndef FAKE_HOST_WITHOUT_LOG
FAKE_HOST_EXPORT void ReShadeLogMessage(host::ModuleHandle module, int level, const char* message)
{
    record("log", std::to_string(level) + " " + message, module);
}
#endif
