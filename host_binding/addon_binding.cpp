/*
 * Binds the add-on to the host process through host exports looked up by name. On attach,
 * addon_entry goes to register_addon, which remembers the add-on's own handle, finds the host
 * module, registers, fetches the ImGui table and subscribes the events and the overlay. If any of
 * those steps fails, the full unregistration runs and attach_failed is set, so the detach that
 * follows returns at once. The add-on's own handle, the host module and the registered handle are
 * atomics that these steps share.
 */
#include "addon_binding.hpp"

#include <algorithm>
#include <atomic>

#include "platform.hpp"

namespace addon {

// Set by try_register_addon from the host's answer; neither a failed attach nor detach clears it.
const host::ImGuiFunctionTable* imgui = nullptr;

namespace {

std::atomic<host::ModuleHandle> this_module{nullptr};
std::atomic<host::ModuleHandle> host_module{nullptr};
std::atomic<host::ModuleHandle> registered{nullptr};
// Set when attach failed and already unregistered, so the detach notice that
// follows for the same load has nothing left to do.
std::atomic<bool> attach_failed{false};

void remember_module(host::ModuleHandle module)
{
    host::ModuleHandle expected = nullptr;
    // Only the first handle sticks, so a later call that passes a different handle leaves it
    // unchanged.
    this_module.compare_exchange_strong(expected, module);
}

template <typename Fn>
Fn host_function(const char* name)
{
    const host::ModuleHandle module = find_host_module();
    return module ? reinterpret_cast<Fn>(platform::find_export(module, name)) : nullptr;
}

// Each of these resolves its host function once, on first use; a missing
// export stays missing and the call is skipped.
void register_event(host::Event event, void* handler)
{
    // The static is fixed on the first call, so if the host is not found at that moment the
    // function stays null for the rest of the process.
    static const auto fn = host_function<host::RegisterEventFn>(host::register_event_export);
    if (fn)
        fn(event, handler);
}

void unregister_event(host::Event event, void* handler)
{
    static const auto fn = host_function<host::UnregisterEventFn>(host::unregister_event_export);
    if (fn)
        fn(event, handler);
}

void register_overlay(const char* title, host::OverlayCallback callback)
{
    static const auto fn = host_function<host::RegisterOverlayFn>(host::register_overlay_export);
    if (fn)
        fn(title, callback);
}

void unregister_overlay(const char* title, host::OverlayCallback callback)
{
    static const auto fn = host_function<host::UnregisterOverlayFn>(host::unregister_overlay_export);
    if (fn)
        fn(title, callback);
}

void subscribe_all(const AddonRegistration& addon)
{
    // Exactly one of the two overlay calls runs, placing the overlay before every event or after
    // all of them.
    if (addon.overlay_first_on_attach)
        register_overlay(addon.overlay_title, addon.overlay);
    for (const EventSubscription& s : addon.attach_events)
        register_event(s.event, s.handler);
    if (!addon.overlay_first_on_attach)
        register_overlay(addon.overlay_title, addon.overlay);
}

void unsubscribe_all(const AddonRegistration& addon)
{
    if (addon.overlay_first_on_detach)
        unregister_overlay(addon.overlay_title, addon.overlay);
    // Detach walks detach_events, which may differ from attach_events; the grading add-on passes
    // the same table for both.
    for (const EventSubscription& s : addon.detach_events)
        unregister_event(s.event, s.handler);
    if (!addon.overlay_first_on_detach)
        unregister_overlay(addon.overlay_title, addon.overlay);
}

bool unregister_addon(host::ModuleHandle module, const AddonRegistration& addon)
{
    remember_module(module);
    // Also runs after a partial attach, so the host may be asked to remove handlers it never
    // received.
    unsubscribe_all(addon);
    if (const host::ModuleHandle host = find_host_module()) {
        const auto unregister = reinterpret_cast<host::UnregisterAddonFn>(
            platform::find_export(host, host::unregister_addon_export));
        if (unregister)
            unregister(this_module.load());
    }
    if (addon.keeps_registered_module)
        registered.store(nullptr);
    // Always true, so detach never reports failure.
    return true;
}

bool try_register_addon(const AddonRegistration& addon)
{
    const host::ModuleHandle host = find_host_module();
    if (!host)
        return false;

    const auto register_addon =
        reinterpret_cast<host::RegisterAddonFn>(platform::find_export(host, host::register_addon_export));
    // If the host refuses the api_version, attach ends here before anything is subscribed.
    if (!register_addon || !register_addon(this_module.load(), addon.api_version))
        return false;

    const auto get_table = reinterpret_cast<host::GetImGuiFunctionTableFn>(
        platform::find_export(host, host::get_imgui_function_table_export));
    if (!get_table)
        return false;
    imgui = get_table(addon.imgui_version);
    if (!imgui)
        return false;

    // Stored before subscribe_all, so registered_module already returns it when the handlers are
    // registered.
    if (addon.keeps_registered_module)
        registered.store(this_module.load());
    subscribe_all(addon);
    return true;
}

bool register_addon(host::ModuleHandle module, const AddonRegistration& addon)
{
    remember_module(module);
    if (try_register_addon(addon))
        return true;
    unregister_addon(module, addon);
    attach_failed.store(true);
    return false;
}

} // namespace

bool addon_entry(host::ModuleHandle module, uint32_t reason)
{
    switch (reason) {
    case reason_process_attach:
        return register_addon(module, addon_registration);
    case reason_process_detach:
        // The failed attach already undid everything; only the handle is offered, and the first
        // one is kept.
        if (attach_failed.load()) {
            remember_module(module);
            return true;
        }
        return unregister_addon(module, addon_registration);
    default:
        return true;
    }
}

host::ModuleHandle first_module_with_registration(const host::ModuleHandle* modules, size_t reported_bytes,
                                                  ExportLookup lookup)
{
    // Example: the enumeration reports 16384 bytes, but only 8192 were filled, so with 8-byte
    // handles count is 8192 / 8 = 1024.
    const size_t count = std::min(reported_bytes, module_list_bytes) / sizeof(host::ModuleHandle);
    for (size_t i = 0; i < count; ++i) {
        if (lookup(modules[i], host::register_addon_export) && lookup(modules[i], host::unregister_addon_export))
            return modules[i];
    }
    return nullptr;
}

host::ModuleHandle find_host_module()
{
    // A found host is cached for the process; a miss is not cached, so the next call enumerates
    // again.
    if (const host::ModuleHandle kept = host_module.load())
        return kept;

    host::ModuleHandle modules[module_list_bytes / sizeof(host::ModuleHandle)] = {};
    size_t needed = 0;
    if (!platform::enumerate_process_modules(modules, sizeof(modules), &needed))
        return nullptr;

    const host::ModuleHandle found = first_module_with_registration(modules, needed, platform::find_export);
    if (found)
        host_module.store(found);
    return found;
}

void log_info(const char* text)
{
    static const auto fn = host_function<host::LogMessageFn>(host::log_message_export);
    // Logs under this add-on's handle, which is null if no entry call has remembered it yet.
    if (fn)
        fn(this_module.load(), host::log_level_info, text);
}

host::ModuleHandle addon_module()
{
    return this_module.load();
}

host::ModuleHandle registered_module()
{
    return registered.load();
}

} // namespace addon
