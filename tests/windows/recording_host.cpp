/*
 * Each exported host function adds one RecordedCall to the single recording_host() object. The
 * call's text is the function's short name followed by its number or title, and the module and
 * handler it received are kept with it. Two of the functions answer from the host's flags, so a
 * test can make add-on registration or the ImGui table request fail. recorded_calls returns only
 * the texts, in call order.
 */
#include "recording_host.hpp"

#include <string>

#include "imgui_table.hpp"

// C linkage keeps the names unmangled, and dllexport puts them in the executable's export table
// where GetProcAddress can find them.
#define HOST_EXPORT extern "C" __declspec(dllexport)

namespace {

// Any non-null table will do: nothing draws while these tests run.
const host::ImGuiFunctionTable unused_table{};

// Calls with no module or handler record null for them.
void record(std::string text, host::ModuleHandle module = nullptr, void* handler = nullptr)
{
    recording_host().calls.push_back({std::move(text), module, handler});
}

std::string event_text(const char* what, host::Event event)
{
    // The event is written as its number, for example "register_event 9".
    return std::string(what) + " " + std::to_string(static_cast<uint32_t>(event));
}

std::string overlay_text(const char* what, const char* title)
{
    // A null title cannot be appended to a std::string, so it is recorded as "<null>".
    return std::string(what) + " " + (title ? title : "<null>");
}

} // namespace

RecordingHost& recording_host()
{
    // A function-local static, built on first use and shared by every exported function and test.
    static RecordingHost host;
    return host;
}

std::vector<std::string> recorded_calls()
{
    std::vector<std::string> texts;
    for (const RecordedCall& call : recording_host().calls)
        texts.push_back(call.text);
    return texts;
}

HOST_EXPORT bool ReShadeRegisterAddon(host::ModuleHandle module, uint32_t api_version)
{
    record("register_addon " + std::to_string(api_version), module);
    return recording_host().accept_addon;
}

HOST_EXPORT void ReShadeUnregisterAddon(host::ModuleHandle module)
{
    record("unregister_addon", module);
}

HOST_EXPORT const host::ImGuiFunctionTable* ReShadeGetImGuiFunctionTable(uint32_t imgui_version)
{
    record("get_imgui_table " + std::to_string(imgui_version));
    // The table is a namespace-scope constant, so the pointer handed out stays valid for the whole
    // process.
    return recording_host().offer_imgui_table ? &unused_table : nullptr;
}

HOST_EXPORT void ReShadeRegisterEvent(host::Event event, void* handler)
{
    record(event_text("register_event", event), nullptr, handler);
}

HOST_EXPORT void ReShadeUnregisterEvent(host::Event event, void* handler)
{
    record(event_text("unregister_event", event), nullptr, handler);
}

HOST_EXPORT void ReShadeRegisterOverlay(const char* title, host::OverlayCallback callback)
{
    record(overlay_text("register_overlay", title), nullptr, reinterpret_cast<void*>(callback));
}

HOST_EXPORT void ReShadeUnregisterOverlay(const char* title, host::OverlayCallback callback)
{
    record(overlay_text("unregister_overlay", title), nullptr, reinterpret_cast<void*>(callback));
}

HOST_EXPORT void ReShadeLogMessage(host::ModuleHandle module, int level, const char* message)
{
    record("log " + std::to_string(level) + " " + message, module);
}
