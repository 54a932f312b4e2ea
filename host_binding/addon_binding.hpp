// addon_binding.hpp - how an add-on binds itself to the host.
//
// Shared by both add-ons. An add-on describes itself once, in an
// AddonRegistration it defines under the name `addon_registration`; the
// library entry glue (entry_linux.cpp / entry_windows.cpp) then calls
// addon_entry with the library's own module handle on load and unload.
//
//   addon_entry(module, 1)  attach: find the host, register, fetch the ImGui
//                           table, subscribe events and the overlay in the
//                           add-on's order. Any failure unregisters at once
//                           and returns false.
//   addon_entry(module, 0)  detach: remove events and overlay in the add-on's
//                           order, unregister. Always true; does nothing after
//                           a failed attach.
//   addon_entry(module, n)  any other reason: true, nothing done.
//
// Process-wide values (one set per add-on library): the add-on's module
// handle, the host module, the ImGui table, and for the grading add-on the
// registered module handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host_api.hpp"
#include "imgui_table.hpp"

namespace addon {

struct EventSubscription {
    host::Event event;
    void* handler;
};

struct AddonRegistration {
    uint32_t api_version;
    uint32_t imgui_version;
    const char* overlay_title; // null: the add-on's settings panel
    host::OverlayCallback overlay;
    bool overlay_first_on_attach;
    bool overlay_first_on_detach;
    std::span<const EventSubscription> attach_events;
    std::span<const EventSubscription> detach_events;
    bool keeps_registered_module;
};

// Defined by each add-on. It and its event tables must be constant-initialised
// (addresses and literals only): attach runs from the library's load
// constructor, which may come before the library's dynamic initialisers.
extern const AddonRegistration addon_registration;

inline constexpr uint32_t reason_process_detach = 0;
inline constexpr uint32_t reason_process_attach = 1;

bool addon_entry(host::ModuleHandle module, uint32_t reason);

// The first loaded module exporting both registration functions, or null.
// Kept once found; searched again while not found.
host::ModuleHandle find_host_module();

// The walk behind find_host_module: `reported_bytes` is what the module
// enumeration reported, clamped to the 8192-byte list it filled.
inline constexpr size_t module_list_bytes = 8192;
using ExportLookup = void* (*)(host::ModuleHandle module, const char* name);
host::ModuleHandle first_module_with_registration(const host::ModuleHandle* modules, size_t reported_bytes,
                                                  ExportLookup lookup);

// One information line in the host's log; skipped when the host has no log.
void log_info(const char* text);

// Process-wide values set by attach.
extern const host::ImGuiFunctionTable* imgui;
host::ModuleHandle addon_module();
host::ModuleHandle registered_module();

} // namespace addon

// Marks the add-on's exported variables NAME and DESCRIPTION.
#if defined(_WIN32)
#define ADDON_EXPORT extern "C" __declspec(dllexport)
#else
#define ADDON_EXPORT extern "C" __attribute__((visibility("default")))
#endif
