/*
 * Keeps the add-ons, devices and effect runtimes of one host, and routes the exported host
 * functions to whichever Host was constructed last. An add-on is loaded as a library and kept only
 * if it registered itself during that load; its name, description and interface version then come
 * from its exports and its registration. Event handlers and overlays are tagged with the module
 * that holds their code, so unloading an add-on can count and drop what it left behind. Devices
 * and runtimes raise init and destroy events to subscribed handlers, and run_frame drives the
 * per-frame events. Destroyed objects are kept aside so their call counts still add up.
 */
#include <algorithm>
#include <cstdio>

#include "imgui_functions.hpp"
#include "library_loader.hpp"
#include "standin_host.hpp"

namespace standin {

namespace {

// Live hosts, newest last: the newest is the one the exported functions talk
// to, whatever order the others go in.
std::vector<Host*>& live_hosts()
{
    // A function-local static, so the list exists before the first Host constructor runs, even for
    // a Host with static storage.
    static std::vector<Host*> hosts;
    return hosts;
}

// Level 1 is the first name in describe's table, so host lines logged with it read as errors.
constexpr int log_level_error = 1;

// Hands ownership of record from one list to the other, matched by address, so references to the
// object stay valid after it is retired. If record is not in from, nothing moves.
template <typename Record>
void move_to(std::vector<std::unique_ptr<Record>>& from, std::vector<std::unique_ptr<Record>>& to,
             const Record& record)
{
    const auto it = std::find_if(from.begin(), from.end(), [&](const auto& p) { return p.get() == &record; });
    if (it == from.end())
        return;
    // Moved out before the erase; erasing first would destroy the object the iterator owns.
    to.push_back(std::move(*it));
    from.erase(it);
}

// The symbol is an exported variable holding a C string pointer, so its address is dereferenced
// once. A missing symbol, a null pointer or a zero-length text all give an empty result, which
// load_addon treats as absent.
std::string exported_text(host::ModuleHandle module, const char* name)
{
    const auto* text = static_cast<const char* const*>(platform::find_symbol(module, name));
    return text && *text ? *text : "";
}

bool same_title(const std::optional<std::string>& title, const char* other)
{
    // Titles match when both are absent, or both are present and equal. Example: a kept "Stats"
    // against null gives false; an absent title against null gives true.
    return title ? other && *title == other : !other;
}

} // namespace

Host::Host()
{
    // Registering in the constructor makes a new Host the target of the exported functions at
    // once, before any add-on is loaded into it.
    live_hosts().push_back(this);
}

Host::~Host()
{
    // Runs while this Host is still in the live list, so add-ons that call the exported functions
    // while being unloaded can still reach it if it is the newest.
    shut_down();
    // Removes only this pointer; if it was the newest, the next older Host becomes current.
    std::erase(live_hosts(), this);
}

Host* Host::current()
{
    // Null when no Host is alive; the exported functions then do nothing or refuse.
    return live_hosts().empty() ? nullptr : live_hosts().back();
}

// ---------------------------------------------------------------------------
// Add-ons

AddonLoadResult Host::load_addon(const std::filesystem::path& path)
{
    std::string error;
    // loading_ lets register_addon, imgui_function_table and source_name name the add-on while its
    // load-time code runs, before it is in addons_.
    loading_ = path;
    // Cleared so a reason left over from an earlier load is not reported for this one.
    rejection_.clear();
    const host::ModuleHandle module = platform::load_library(path, error);
    // Reset as soon as the library call returns, so later log lines are not credited to this path.
    loading_.reset();
    if (!module)
        return {nullptr, "cannot load add-on '" + path.string() + "': " + error};
    // A handle already in addons_ means the same library was loaded a second time.
    if (find_addon(module)) {
        platform::unload_library(module); // the extra reference this load took
        return {nullptr, "add-on '" + path.string() + "' is already loaded"};
    }
    // The add-on must call the exported registration function while it is being loaded. Otherwise
    // it is unloaded at once, and any handlers or overlays it subscribed are reported and dropped
    // under its file name.
    if (!is_registered(module)) {
        platform::unload_library(module);
        remove_leftovers(module, path.filename().string());
        return {nullptr, "add-on '" + path.string() + "' did not register with the host" +
                             (rejection_.empty() ? "" : ": " + rejection_)};
    }
    Addon addon;
    addon.path = path;
    addon.module = module;
    addon.name = exported_text(module, "NAME");
    // Falls back to the file name, e.g. an add-on at addons/blur.addon with no name export is
    // listed as blur.addon.
    if (addon.name.empty())
        addon.name = path.filename().string();
    addon.description = exported_text(module, "DESCRIPTION");
    // The registration made during this load supplies the interface version; register_addon keeps
    // at most one registration per module.
    for (const Registration& registration : registrations_)
        if (registration.module == module)
            addon.api_version = registration.api_version;
    addons_.push_back(std::move(addon));
    // An empty message marks success.
    return {&addons_.back(), ""};
}

bool Host::unload_addon(host::ModuleHandle module)
{
    // An unknown handle returns false and changes nothing.
    const auto it = std::find_if(addons_.begin(), addons_.end(), [&](const Addon& a) { return a.module == module; });
    if (it == addons_.end())
        return false;
    // Copied before the erase, because the name and path are still needed for the checks after the
    // library is released.
    const Addon addon = *it;
    addons_.erase(it);
    platform::unload_library(module);
    // If the library is still mapped after the host's release, something else holds a reference.
    // This is reported, but the add-on stays out of addons_.
    if (platform::library_loaded(addon.path))
        checks_.report(Check::left_registered, "add-on '" + addon.name + "' stayed loaded after it was unloaded");
    // Runs after the unload, so handlers the add-on removed in its own unload code are not counted
    // as left behind.
    remove_leftovers(module, addon.name);
    return true;
}

void Host::unload_addons()
{
    // Newest first, the reverse of loading; each call erases one entry, so the loop ends.
    while (!addons_.empty())
        unload_addon(addons_.back().module);
}

// Handlers and overlays left behind would point into an unloaded library.
void Host::remove_leftovers(host::ModuleHandle module, const std::string& addon_name)
{
    // Matches by the owning module recorded when the item was registered, not by who made the
    // call.
    const auto from_module = [&](const auto& item) { return item.owner == module; };
    const auto handlers = std::count_if(subscriptions_.begin(), subscriptions_.end(), from_module);
    const auto overlays = std::count_if(overlays_.begin(), overlays_.end(), from_module);
    // The counts are taken before the entries are erased, e.g. "left 2 event handlers and 0
    // overlays".
    if (handlers > 0 || overlays > 0)
        checks_.report(Check::left_registered, "add-on '" + addon_name + "' left " + std::to_string(handlers) +
                                                   " event handlers and " + std::to_string(overlays) +
                                                   " overlays registered when it went away");
    std::erase_if(subscriptions_, from_module);
    std::erase_if(overlays_, from_module);
    // A registration still present means the add-on never called the exported unregister function;
    // this is reported and the registration is dropped.
    if (is_registered(module)) {
        checks_.report(Check::left_registered, "add-on '" + addon_name + "' did not unregister itself");
        std::erase_if(registrations_, [&](const Registration& r) { return r.module == module; });
    }
}

const Addon* Host::find_addon(host::ModuleHandle module) const
{
    const auto it = std::find_if(addons_.begin(), addons_.end(), [&](const Addon& a) { return a.module == module; });
    return it == addons_.end() ? nullptr : &*it;
}

bool Host::is_registered(host::ModuleHandle module) const
{
    return std::any_of(registrations_.begin(), registrations_.end(),
                       [&](const Registration& r) { return r.module == module; });
}

size_t Host::subscription_count(host::Event event) const
{
    // Entries nulled during a dispatch stay in the list until that dispatch ends, so the handler
    // test skips them.
    return static_cast<size_t>(std::count_if(subscriptions_.begin(), subscriptions_.end(), [&](const Subscription& s) {
        return s.event == event && s.handler;
    }));
}

std::vector<std::string> Host::log_texts(host::ModuleHandle module) const
{
    std::vector<std::string> texts;
    // Texts in logging order. Host lines carry a null module, so passing null returns them.
    for (const LogEntry& entry : log_)
        if (entry.module == module)
            texts.push_back(entry.text);
    return texts;
}

std::string Host::describe(const LogEntry& entry) const
{
    static constexpr const char* levels[] = {"error", "warning", "info", "debug"};
    // Levels 1 to 4 map to names; any other level is shown by number, e.g. level 7 gives "[host]
    // level 7: text".
    const std::string level = entry.level >= 1 && entry.level <= 4 ? levels[entry.level - 1]
                                                                   : "level " + std::to_string(entry.level);
    return "[" + entry.source + "] " + level + ": " + entry.text;
}

// Taken when the line is logged, so that it still reads right after the
// add-on was unloaded.
std::string Host::source_name(host::ModuleHandle module) const
{
    // A null module stands for the host itself.
    if (!module)
        return "host";
    if (const Addon* addon = find_addon(module))
        return addon->name;
    // During a load the add-on is not yet in addons_, so its file name is used.
    if (loading_)
        return loading_->filename().string();
    // Otherwise the handle's address; snprintf truncates to the 32-byte buffer rather than
    // overflow it.
    char address[32];
    std::snprintf(address, sizeof(address), "module %p", module);
    return address;
}

// ---------------------------------------------------------------------------
// Exported host functions

std::string Host::loading_name() const
{
    // Used in the rejection messages, which may be written before the add-on has a name.
    return loading_ ? "add-on '" + loading_->filename().string() + "'" : "an add-on";
}

bool Host::register_addon(host::ModuleHandle module, uint32_t api_version)
{
    // A null module is reported as a bad argument and refused without setting rejection_.
    if (!module) {
        checks_.report(Check::bad_argument, "ReShadeRegisterAddon: null module");
        return false;
    }
    // Out-of-range versions are refused. The reason is kept in rejection_ so that load_addon can
    // append it to the error it returns.
    if (api_version < first_api_version || api_version > last_api_version) {
        rejection_ = loading_name() + " uses interface version " + std::to_string(api_version) +
                     "; this host accepts " + std::to_string(first_api_version) + " and " +
                     std::to_string(last_api_version);
        log_host(log_level_error, rejection_);
        return false;
    }
    // Registering the same module again succeeds but keeps the first version.
    if (!is_registered(module))
        registrations_.push_back({module, api_version});
    return true;
}

void Host::unregister_addon(host::ModuleHandle module)
{
    // Unknown modules are ignored silently.
    std::erase_if(registrations_, [&](const Registration& r) { return r.module == module; });
}

const host::ImGuiFunctionTable* Host::imgui_function_table(uint32_t imgui_version)
{
    // Qualified to reach the free function; an unqualified call here would find this member
    // instead.
    const host::ImGuiFunctionTable* table = standin::imgui_function_table(imgui_version);
    // An unsupported version yields null. The reason is logged and kept so that a failing load can
    // report it.
    if (!table) {
        rejection_ = loading_name() + " asked for the ImGui table of version " + std::to_string(imgui_version) +
                     "; this host serves " + std::to_string(host::imgui_version_1_86) + " and " +
                     std::to_string(host::imgui_version_1_89_7);
        log_host(log_level_error, rejection_);
    }
    return table;
}

void Host::register_event(host::Event event, void* handler)
{
    if (!handler) {
        checks_.report(Check::bad_argument, "ReShadeRegisterEvent: null handler for event " +
                                                std::to_string(static_cast<uint32_t>(event)));
        return;
    }
    // The owner is the module that holds the handler's code, which is how remove_leftovers finds
    // it. Registering one handler twice adds two entries, and it then runs twice per event.
    subscriptions_.push_back({event, handler, platform::module_of(handler)});
}

void Host::unregister_event(host::Event event, void* handler)
{
    // Removes only the first match. The handler test keeps a null argument from matching entries
    // already nulled during a dispatch.
    const auto it = std::find_if(subscriptions_.begin(), subscriptions_.end(), [&](const Subscription& s) {
        return s.event == event && s.handler == handler && handler;
    });
    if (it == subscriptions_.end())
        return;
    // While handlers run, the list keeps its shape; the hole is closed after.
    if (dispatch_depth_ > 0)
        it->handler = nullptr;
    else
        subscriptions_.erase(it);
}

void Host::register_overlay(const char* title, host::OverlayCallback callback)
{
    if (!callback) {
        checks_.report(Check::bad_argument, "ReShadeRegisterOverlay: null callback");
        return;
    }
    // Copied into an optional so a null title stays distinct from an empty one and the caller's
    // string need not outlive the call.
    std::optional<std::string> kept;
    if (title)
        kept = title;
    // The owner comes from the callback's address, as with event handlers.
    overlays_.push_back({std::move(kept), callback, platform::module_of(reinterpret_cast<const void*>(callback))});
}

void Host::unregister_overlay(const char* title, host::OverlayCallback callback)
{
    // Needs the same callback and a matching title; only the first match is removed.
    const auto it = std::find_if(overlays_.begin(), overlays_.end(), [&](const Overlay& o) {
        return o.callback == callback && same_title(o.title, title);
    });
    if (it != overlays_.end())
        overlays_.erase(it);
}

void Host::log_message(host::ModuleHandle module, int level, const char* text)
{
    if (!text) {
        checks_.report(Check::bad_argument, "ReShadeLogMessage: null text");
        return;
    }
    // The level is stored as given; describe handles levels outside 1 to 4.
    log_.push_back({module, level, text, source_name(module)});
}

void Host::log_host(int level, std::string text)
{
    // Host lines carry a null module and the fixed source "host".
    log_.push_back({nullptr, level, std::move(text), "host"});
}

// ---------------------------------------------------------------------------
// Events

template <typename Handler, typename... Args>
void Host::dispatch(host::Event event, Args... args)
{
    // Counts nested dispatches, e.g. a handler that creates a device while an event is being
    // raised; removals wait until the outermost dispatch ends.
    ++dispatch_depth_;
    // By index: a handler may subscribe more handlers while this runs.
    for (size_t i = 0; i < subscriptions_.size(); ++i) {
        // Copied, not referenced: a subscription made by the handler can reallocate the vector and
        // a reference would dangle.
        const Subscription subscription = subscriptions_[i];
        if (subscription.event == event && subscription.handler)
            reinterpret_cast<Handler>(subscription.handler)(args...);
    }
    // Only the outermost dispatch compacts, once no loop is walking the indices.
    if (--dispatch_depth_ == 0)
        std::erase_if(subscriptions_, [](const Subscription& s) { return !s.handler; });
}

void Host::raise_runtime_event(host::Event event, EffectRuntime& runtime)
{
    dispatch<host::RuntimeEventHandler>(event, static_cast<host::EffectRuntime*>(&runtime));
}

void Host::raise_effects_event(host::Event event, EffectRuntime& runtime)
{
    host::CommandList* list = &runtime.device().queue().immediate_list();
    dispatch<host::EffectsEventHandler>(event, static_cast<host::EffectRuntime*>(&runtime), list,
                                        runtime.back_buffer_view(), runtime.back_buffer_view());
}

Device& Host::create_device()
{
    // Held through unique_ptr so the returned reference stays valid as devices_ grows and after
    // the device moves to destroyed_devices_.
    devices_.push_back(std::make_unique<Device>(checks_));
    Device& device = *devices_.back();
    // Raised after the device is in devices_, so handlers already see it among the live devices.
    dispatch<host::DeviceEventHandler>(host::Event::init_device, static_cast<host::Device*>(&device));
    return device;
}

void Host::destroy_device(Device& device)
{
    // Destroying a retired device a second time does nothing.
    if (!device.alive())
        return;
    // Walks a snapshot from effect_runtimes(), because destroy_effect_runtime moves entries out of
    // runtimes_ during the loop. The device's runtimes go first, so their destroy events come
    // before the device's own.
    for (EffectRuntime* runtime : effect_runtimes())
        if (&runtime->device() == &device)
            destroy_effect_runtime(*runtime);
    dispatch<host::DeviceEventHandler>(host::Event::destroy_device, static_cast<host::Device*>(&device));
    device.retire();
    move_to(devices_, destroyed_devices_, device);
}

EffectRuntime& Host::create_effect_runtime(Device& device, RuntimeOptions options)
{
    runtimes_.push_back(std::make_unique<EffectRuntime>(checks_, device, options));
    EffectRuntime& runtime = *runtimes_.back();
    runtime.set_compile_step(compile_step_);
    raise_runtime_event(host::Event::init_effect_runtime, runtime);
    return runtime;
}

EffectRuntime& Host::create_loaded_effect_runtime(Device& device, const std::filesystem::path& folder,
                                                  RuntimeOptions options)
{
    // Unlike create_effect_runtime, effects are read before the init event, so its handlers find
    // them loaded, and no reloaded-effects event is raised.
    runtimes_.push_back(std::make_unique<EffectRuntime>(checks_, device, options));
    EffectRuntime& runtime = *runtimes_.back();
    runtime.set_compile_step(compile_step_);
    read_effects(runtime, folder);
    raise_runtime_event(host::Event::init_effect_runtime, runtime);
    return runtime;
}

void Host::destroy_effect_runtime(EffectRuntime& runtime)
{
    // A runtime already retired is skipped.
    if (!runtime.alive())
        return;
    // Raised while the runtime is still alive, so handlers can still use it.
    raise_runtime_event(host::Event::destroy_effect_runtime, runtime);
    runtime.retire();
    move_to(runtimes_, destroyed_runtimes_, runtime);
}

std::vector<EffectRuntime*> Host::effect_runtimes() const
{
    // Live runtimes only; the copy of pointers lets callers destroy runtimes while walking it.
    std::vector<EffectRuntime*> live;
    for (const auto& runtime : runtimes_)
        live.push_back(runtime.get());
    return live;
}

EffectLoadReport Host::read_effects(EffectRuntime& runtime, const std::filesystem::path& folder)
{
    EffectLoadReport report = runtime.read_effects(folder);
    // An unreadable folder and each effect error become host error lines; the report is returned
    // either way.
    if (!report.folder_read())
        log_host(log_level_error, "cannot read effect folder '" + folder.string() + "': " + report.folder_error);
    for (const EffectError& error : report.errors)
        log_host(log_level_error, error.describe());
    return report;
}

EffectLoadReport Host::load_effects(EffectRuntime& runtime, const std::filesystem::path& folder)
{
    EffectLoadReport report = read_effects(runtime, folder);
    // Raised after the read even if it failed, so handlers always learn a load was attempted.
    raise_runtime_event(host::Event::reshade_reloaded_effects, runtime);
    return report;
}

EffectLoadReport Host::reload_effects(EffectRuntime& runtime)
{
    return load_effects(runtime, runtime.effect_folder());
}

void Host::set_current_preset_path(EffectRuntime& runtime, const std::string& path)
{
    // The path text is valid only while the handlers run.
    dispatch<host::PresetEventHandler>(host::Event::reshade_set_current_preset_path,
                                       static_cast<host::EffectRuntime*>(&runtime), path.c_str());
}

void Host::run_frame()
{
    // By index, since handlers may create runtimes during the frame; a runtime added then runs in
    // the same frame.
    for (size_t i = 0; i < runtimes_.size(); ++i) {
        EffectRuntime& runtime = *runtimes_[i];
        // Per runtime: scene step, begin event, technique passes, finish event, present event,
        // overlay step.
        if (scene_step_)
            scene_step_(runtime);
        raise_effects_event(host::Event::reshade_begin_effects, runtime);
        run_effect_passes(runtime);
        raise_effects_event(host::Event::reshade_finish_effects, runtime);
        raise_runtime_event(host::Event::reshade_present, runtime);
        if (overlay_step_)
            overlay_step_(*this, runtime);
    }
    // Counted once per call, even when there are no runtimes.
    ++frame_count_;
}

void Host::run_effect_passes(EffectRuntime& runtime)
{
    // The size is read each turn, since a pass may replace the order.
    for (size_t place = 0; place < runtime.technique_order().size(); ++place)
        run_technique(runtime, place);
}

// The order is looked at afresh after each pass, which may re-read the
// effects and so replace it.
void Host::run_technique(EffectRuntime& runtime, size_t place)
{
    const TechniqueRef& ref = runtime.technique_order()[place];
    // Techniques that are off, or that have no state, are skipped.
    if (!runtime.technique_state(ref.effect_file, ref.technique).value_or(false))
        return;
    // An error from the effect step is logged but does not stop the passes.
    if (effect_step_)
        if (std::string error = effect_step_(runtime, *runtime.find_effect(ref.effect_file), ref.technique);
            !error.empty())
            log_host(log_level_error, std::move(error));
    // Every pass added for this technique runs, in the order added. The technique at place is
    // checked again before each, so a pass that changes the order can stop the ones after it.
    for (const auto& [technique, pass] : passes_) {
        const std::vector<TechniqueRef>& order = runtime.technique_order();
        if (place < order.size() && order[place] == technique)
            pass(runtime);
    }
}

void Host::shut_down()
{
    // Runtimes, then devices, then add-ons, so handlers of add-ons still loaded receive every
    // destroy event. A second call finds all lists empty and does nothing.
    while (!runtimes_.empty())
        destroy_effect_runtime(*runtimes_.back());
    while (!devices_.empty())
        destroy_device(*devices_.back());
    unload_addons();
}

// ---------------------------------------------------------------------------
// Extension points, checks and counts

void Host::add_effect_pass(std::string effect_file, std::string technique, EffectPass pass)
{
    // Passes are matched to techniques by effect file and technique name in run_technique; several
    // may share one technique.
    passes_.emplace_back(TechniqueRef{std::move(effect_file), std::move(technique)}, std::move(pass));
}

void Host::call_overlay(const Overlay& overlay, EffectRuntime& runtime)
{
    // The flag marks the span of the callback for the checks and is cleared once it returns.
    checks_.inside_overlay = true;
    overlay.callback(&runtime);
    checks_.inside_overlay = false;
}

CallCounts Host::call_counts() const
{
    CallCounts total;
    // Destroyed devices and runtimes are counted too, so calls made before destruction are not
    // lost.
    for (const auto* list : {&devices_, &destroyed_devices_})
        for (const auto& device : *list)
            total += device->all_calls();
    for (const auto* list : {&runtimes_, &destroyed_runtimes_})
        for (const auto& runtime : *list)
            total += runtime->calls();
    return total;
}

void Host::reset_call_counts()
{
    // Covers destroyed objects as well, so a later call_counts starts from zero.
    for (auto* list : {&devices_, &destroyed_devices_})
        for (auto& device : *list)
            device->reset_calls();
    for (auto* list : {&runtimes_, &destroyed_runtimes_})
        for (auto& runtime : *list)
            runtime->reset_calls();
}

} // namespace standin
