// standin_host.hpp - the stand-in host: loads add-ons and plays the host for them.
//
// A Host loads add-on libraries, keeps what they register (add-ons, event
// handlers, overlays, log lines), owns the devices and effect runtimes it
// hands them, raises events in a real host's order, and records how the
// add-ons use it: validation messages and per-object call counts.
//
// An executable that loads add-ons must export the host functions, so that
// add-ons find it among the process's modules: in CMake, call
// standin_host_executable(<target>) (it links this library and the exports).
// The exported functions talk to the most recently constructed live Host.
//
// A test, start to finish:
//
//   standin::Host host;
//   const standin::AddonLoadResult loaded = host.load_addon(ADDON_PATH);
//   ASSERT_TRUE(loaded.addon) << loaded.error;          // registered, attached
//   standin::Device& device = host.create_device();      // event 0
//   standin::EffectRuntime& runtime =
//       host.create_effect_runtime(device);              // event 9
//   host.load_effects(runtime, EFFECTS_DIR);             // reads *.fx, event 78
//   host.run_frame();                                    // scene, 76, passes, 77, 75, overlay step
//
//   runtime.uniform_values<float>("Roradevu_VARORER+.fx", "E_TEMP");  // {6500}
//   runtime.set_uniform_values<int32_t>("Roradevu_ZOVODOV.fx", "ZOVODOV_ATLAS_IDX", {2});
//   const standin::EffectTexture* curves = runtime.texture("Roradevu_VARORER+.fx", "CurvesLUTTex");
//   device.pixels(curves->resource);                     // its texels, 4 bytes each
//   device.write_pixels(histogram->resource, floats);    // fill an RGBA32F texture
//   device.pixels(device.get_resource_from_view(runtime.bound_view(*lut)));
//
//   host.log_texts(loaded.addon->module);                // {"reading effect variables...", ...}
//   host.validation_messages();                          // empty when the add-on behaves
//   host.reset_call_counts(); host.run_frame();
//   host.call_counts().total_except(standin::Call::get_private_data);  // 0 when nothing changed
//   host.start_call_record(); ...; host.call_record();  // {Call::destroy_resource_view, ...}
//
//   host.set_current_preset_path(runtime, "x.ini");      // event 84
//   host.reload_effects(runtime);                        // re-read, event 78
//   runtime.remove_uniform(effect, name);                // behind the add-on's back: no event
//   runtime.read_effects(other_folder);                  // likewise
//   host.destroy_effect_runtime(runtime);                // event 10
//   host.destroy_device(device);                         // event 1, reports leftovers
//   host.unload_addon(loaded.addon->module);             // runs the add-on's detach
//
// Host-side functions (uniform_values, write_pixels, ...) are not counted and
// not checked; only calls through the host interface are. The Host's
// destructor shuts everything down in order (runtimes, devices, add-ons).
//
// Extension points for what draws and renders (screen/screen.hpp sets the
// scene and overlay steps to draw the scene and the overlays):
//   set_scene_step(step)                runs first in each runtime's frame: it
//                                       draws the scene into the back buffer;
//   add_effect_pass(file, technique, pass)
//                                       host code standing in for a
//                                       technique's shaders, run each frame
//                                       between events 76 and 77 in the
//                                       runtime's technique order while the
//                                       technique is loaded and enabled;
//   set_overlay_step(step)              runs after event 75 for each runtime;
//                                       it opens an ImGui frame and calls
//                                       call_overlay for each overlay();
//   set_current_preset_path(...)        raises 84 after a preset was applied
//                                       with the runtime's host-side setters.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks.hpp"
#include "device.hpp"
#include "effect_runtime.hpp"
#include "host_api.hpp"

namespace standin {

inline constexpr uint32_t first_api_version = 7;
inline constexpr uint32_t last_api_version = 8;

struct Addon {
    std::filesystem::path path;
    host::ModuleHandle module = nullptr;
    std::string name;        // the exported NAME, or the file name when there is none
    std::string description; // the exported DESCRIPTION, or empty
    uint32_t api_version = 0;
};

struct AddonLoadResult {
    const Addon* addon = nullptr; // null on failure
    std::string error;            // one line saying why
};

struct Subscription {
    host::Event event;
    void* handler;            // called through the handler type of `event`
    host::ModuleHandle owner; // the library holding the handler, or null
};

struct Overlay {
    std::optional<std::string> title; // none: the add-on's settings panel
    host::OverlayCallback callback;
    host::ModuleHandle owner;
};

struct LogEntry {
    host::ModuleHandle module; // null for the host's own lines
    int level;                 // 1 error, 2 warning, 3 information, 4 debug
    std::string text;
    std::string source; // the add-on's name when the line was logged, or "host"
};

class Host;
using EffectPass = std::function<void(EffectRuntime& runtime)>;
// Runs one enabled technique of a loaded effect with its shaders; returns a
// line for the host's log, or nothing.
using EffectStep =
    std::function<std::string(EffectRuntime& runtime, const Effect& effect, std::string_view technique)>;
using OverlayStep = std::function<void(Host& host, EffectRuntime& runtime)>;
using SceneStep = std::function<void(EffectRuntime& runtime)>;

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The host the exported functions talk to: the newest one alive, or null.
    static Host* current();

    // Add-ons. Loading runs the library's attach, which registers it; a
    // library that did not register is unloaded again and reported.
    AddonLoadResult load_addon(const std::filesystem::path& path);
    // Unloading runs the add-on's detach; whatever it left registered is
    // removed and reported. False when the module is not a loaded add-on.
    bool unload_addon(host::ModuleHandle module);
    void unload_addons(); // last loaded first
    const std::list<Addon>& addons() const { return addons_; } // stable: pointers stay valid until unloaded
    const Addon* find_addon(host::ModuleHandle module) const;
    bool is_registered(host::ModuleHandle module) const;

    // What the add-ons registered.
    const std::vector<Subscription>& subscriptions() const { return subscriptions_; }
    size_t subscription_count(host::Event event) const;
    const std::vector<Overlay>& overlays() const { return overlays_; }
    const std::vector<LogEntry>& log() const { return log_; }
    std::vector<std::string> log_texts(host::ModuleHandle module) const;
    std::string describe(const LogEntry& entry) const; // "[Varorer+] info: reading effect variables..."
    void clear_log() { log_.clear(); }

    // Devices, runtimes and frames, each raising the host's events.
    Device& create_device();                                                          // 0
    void destroy_device(Device& device);                                             // its runtimes, 1
    EffectRuntime& create_effect_runtime(Device& device, RuntimeOptions options = {}); // 9
    // Effects read first, then 9 and no 78: how a host creates a runtime for
    // an add-on loaded while effects already run.
    EffectRuntime& create_loaded_effect_runtime(Device& device, const std::filesystem::path& folder,
                                                RuntimeOptions options = {});
    void destroy_effect_runtime(EffectRuntime& runtime);                              // 10
    std::vector<EffectRuntime*> effect_runtimes() const; // live ones, in creation order
    EffectLoadReport load_effects(EffectRuntime& runtime, const std::filesystem::path& folder); // 78
    EffectLoadReport reload_effects(EffectRuntime& runtime);                                    // 78
    void set_current_preset_path(EffectRuntime& runtime, const std::string& path);              // 84
    // Per live runtime: scene step, 76, the enabled techniques in the
    // runtime's order (effect step, then passes, for each), 77, 75, overlay
    // step.
    void run_frame();
    uint64_t frame_count() const { return frame_count_; }
    // Runtimes (10), devices (1), then add-ons; the destructor calls it.
    void shut_down();

    // Extension points.
    void add_effect_pass(std::string effect_file, std::string technique, EffectPass pass);
    void set_scene_step(SceneStep step) { scene_step_ = std::move(step); }
    // Called for every enabled technique, in the runtime's order, before that
    // technique's passes.
    void set_effect_step(EffectStep step) { effect_step_ = std::move(step); }
    void set_overlay_step(OverlayStep step) { overlay_step_ = std::move(step); }
    // Given to every runtime created after this call.
    void set_effect_compile_step(EffectCompileStep step) { compile_step_ = std::move(step); }
    // Calls an overlay's callback, with effect writes made inside reported.
    void call_overlay(const Overlay& overlay, EffectRuntime& runtime);

    // Checks and counts.
    const std::vector<ValidationMessage>& validation_messages() const { return checks_.messages(); }
    void clear_validation_messages() { checks_.clear(); }
    // For checks made outside the host objects, such as the overlay's.
    void report(Check check, std::string text) { checks_.report(check, std::move(text)); }
    CallCounts call_counts() const; // every device, queue, list and runtime, destroyed ones included
    void reset_call_counts();
    // From now on, every call of a host object in the order made.
    void start_call_record() { checks_.start_call_record(); }
    const std::vector<Call>& call_record() const { return checks_.call_record(); }

    // What the exported host functions do.
    bool register_addon(host::ModuleHandle module, uint32_t api_version);
    void unregister_addon(host::ModuleHandle module);
    const host::ImGuiFunctionTable* imgui_function_table(uint32_t imgui_version);
    void register_event(host::Event event, void* handler);
    void unregister_event(host::Event event, void* handler);
    void register_overlay(const char* title, host::OverlayCallback callback);
    void unregister_overlay(const char* title, host::OverlayCallback callback);
    void log_message(host::ModuleHandle module, int level, const char* text);

private:
    struct Registration {
        host::ModuleHandle module;
        uint32_t api_version;
    };

    template <typename Handler, typename... Args>
    void dispatch(host::Event event, Args... args);
    void raise_runtime_event(host::Event event, EffectRuntime& runtime);
    void raise_effects_event(host::Event event, EffectRuntime& runtime);
    EffectLoadReport read_effects(EffectRuntime& runtime, const std::filesystem::path& folder); // logs errors
    void run_effect_passes(EffectRuntime& runtime);
    void run_technique(EffectRuntime& runtime, size_t place);
    void remove_leftovers(host::ModuleHandle module, const std::string& addon_name);
    void log_host(int level, std::string text);
    std::string loading_name() const;
    std::string source_name(host::ModuleHandle module) const;

    Checks checks_;
    std::list<Addon> addons_;
    std::vector<Registration> registrations_;
    std::vector<Subscription> subscriptions_;
    std::vector<Overlay> overlays_;
    std::vector<LogEntry> log_;
    int dispatch_depth_ = 0;
    std::optional<std::filesystem::path> loading_; // the library being loaded
    std::string rejection_; // why the library being loaded was refused

    std::vector<std::unique_ptr<Device>> devices_;
    std::vector<std::unique_ptr<EffectRuntime>> runtimes_;
    // Destroyed objects stay allocated, so that a stale pointer gets a
    // use-after-destroy message instead of undefined behaviour.
    std::vector<std::unique_ptr<Device>> destroyed_devices_;
    std::vector<std::unique_ptr<EffectRuntime>> destroyed_runtimes_;

    std::vector<std::pair<TechniqueRef, EffectPass>> passes_;
    SceneStep scene_step_;
    EffectStep effect_step_;
    EffectCompileStep compile_step_;
    OverlayStep overlay_step_;
    uint64_t frame_count_ = 0;
};

} // namespace standin
