// The functions a host module exports, looked up by name by the add-ons.
// They live in the executable (see standin_host_executable in CMake) and
// forward to the current Host; without one, registration is refused.
#include <type_traits>

#include "imgui_functions.hpp"
#include "standin_host.hpp"

#if defined(_WIN32)
// extern "C" keeps the names unmangled so add-ons find them by these exact strings; dllexport
// places them in the executable's export table.
#define HOST_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility exports the symbol even when the build hides symbols by default.
#define HOST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

HOST_EXPORT bool ReShadeRegisterAddon(host::ModuleHandle module, uint32_t api_version)
{
    standin::Host* host = standin::Host::current();
    // With no live Host the result is false, so the add-on's registration fails.
    return host && host->register_addon(module, api_version);
}

HOST_EXPORT void ReShadeUnregisterAddon(host::ModuleHandle module)
{
    // The functions without a result do nothing when no Host is alive.
    if (standin::Host* host = standin::Host::current())
        host->unregister_addon(module);
}

HOST_EXPORT const host::ImGuiFunctionTable* ReShadeGetImGuiFunctionTable(uint32_t imgui_version)
{
    standin::Host* host = standin::Host::current();
    // The table itself needs no Host; without one, supported versions are still served, only no
    // reason is logged for an unsupported one.
    return host ? host->imgui_function_table(imgui_version) : standin::imgui_function_table(imgui_version);
}

HOST_EXPORT void ReShadeRegisterEvent(host::Event event, void* handler)
{
    // The handler travels as void* and is cast back to the event's handler type only when
    // dispatched.
    if (standin::Host* host = standin::Host::current())
        host->register_event(event, handler);
}

HOST_EXPORT void ReShadeUnregisterEvent(host::Event event, void* handler)
{
    if (standin::Host* host = standin::Host::current())
        host->unregister_event(event, handler);
}

HOST_EXPORT void ReShadeRegisterOverlay(const char* title, host::OverlayCallback callback)
{
    if (standin::Host* host = standin::Host::current())
        host->register_overlay(title, callback);
}

HOST_EXPORT void ReShadeUnregisterOverlay(const char* title, host::OverlayCallback callback)
{
    if (standin::Host* host = standin::Host::current())
        host->unregister_overlay(title, callback);
}

HOST_EXPORT void ReShadeLogMessage(host::ModuleHandle module, int level, const char* message)
{
    if (standin::Host* host = standin::Host::current())
        host->log_message(module, level, message);
}

// The definitions above must keep the signatures add-ons call them through.
static_assert(std::is_same_v<decltype(&ReShadeRegisterAddon), host::RegisterAddonFn>);
static_assert(std::is_same_v<decltype(&ReShadeUnregisterAddon), host::UnregisterAddonFn>);
static_assert(std::is_same_v<decltype(&ReShadeGetImGuiFunctionTable), host::GetImGuiFunctionTableFn>);
static_assert(std::is_same_v<decltype(&ReShadeRegisterEvent), host::RegisterEventFn>);
static_assert(std::is_same_v<decltype(&ReShadeUnregisterEvent), host::UnregisterEventFn>);
static_assert(std::is_same_v<decltype(&ReShadeRegisterOverlay), host::RegisterOverlayFn>);
static_assert(std::is_same_v<decltype(&ReShadeUnregisterOverlay), host::UnregisterOverlayFn>);
static_assert(std::is_same_v<decltype(&ReShadeLogMessage), host::LogMessageFn>);
