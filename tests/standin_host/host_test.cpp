#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imgui_table.hpp"
#include "standin_host.hpp"

namespace {

using host::Event;
using standin::Check;

// The log lines of one module, in order.
std::vector<std::string> texts_of(const standin::Host& host, const standin::Addon* addon)
{
    // Returns an empty list for a null add-on, so a failed load gives a failed comparison instead
    // of a null dereference.
    return addon ? host.log_texts(addon->module) : std::vector<std::string>{};
}

// dlopen(nullptr) with RTLD_NOLOAD returns a handle to the already loaded main program without
// loading anything new, so dlsym on it searches only the executable's exported symbols.
TEST(HostExports, TheExecutableExportsTheHostFunctions)
{
    // As an add-on's module lookup sees the process's main program.
    void* program = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    // ASSERT stops the test here, so dlsym is never called on a null handle.
    ASSERT_NE(program, nullptr);
    // Covers eight export names, each of which must resolve in the executable itself and not in a
    // shared library.
    for (const char* name : {host::register_addon_export, host::unregister_addon_export,
                             host::get_imgui_function_table_export, host::register_event_export,
                             host::unregister_event_export, host::register_overlay_export,
                             host::unregister_overlay_export, host::log_message_export}) {
        SCOPED_TRACE(name);
        EXPECT_NE(dlsym(program, name), nullptr);
    }
    // Balances the reference that dlopen took on the program handle.
    dlclose(program);
}

// Of the six versions tried, only 7 and 8 register, and the four refusals each add one log entry.
TEST(HostRegistration, AcceptsInterfaceVersionsSevenAndEightOnly)
{
    standin::Host host;
    // Looks the export up through RTLD_DEFAULT as an add-on would. The host built on the line
    // above must already exist, so the export has a current host to act on.
    const auto register_addon =
        reinterpret_cast<host::RegisterAddonFn>(dlsym(RTLD_DEFAULT, host::register_addon_export));
    ASSERT_NE(register_addon, nullptr);
    // The addresses of six distinct ints serve as six distinct module handles, one for each case
    // below.
    int modules[6] = {};
    const struct {
        uint32_t version;
        bool accepted;
    } cases[] = {{0, false}, {6, false}, {7, true}, {8, true}, {9, false}, {70, false}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].version);
        EXPECT_EQ(register_addon(&modules[i], cases[i].version), cases[i].accepted);
        EXPECT_EQ(host.is_registered(&modules[i]), cases[i].accepted);
    }
    EXPECT_EQ(host.log().size(), 4u) << "each refusal is logged";
    // Index 2 is the third refusal: versions 0 and 6 come first, then 9, whose message names both
    // accepted versions.
    EXPECT_EQ(host.describe(host.log()[2]), "[host] error: an add-on uses interface version 9; this host accepts 7 and 8");

    // Removing the version-7 module leaves the version-8 module registered, so unregistering
    // affects only the handle passed.
    host.unregister_addon(&modules[2]);
    EXPECT_FALSE(host.is_registered(&modules[2]));
    EXPECT_TRUE(host.is_registered(&modules[3]));
    // A null module handle is refused even with an accepted version.
    EXPECT_FALSE(register_addon(nullptr, 7));
}

// Versions 18600 and 18971 get the same table pointer, while values next to them, such as 18599
// and 18601, get null.
TEST(HostRegistration, ServesTheImGuiTableForTwoVersions)
{
    standin::Host host;
    const auto get_table = reinterpret_cast<host::GetImGuiFunctionTableFn>(
        dlsym(RTLD_DEFAULT, host::get_imgui_function_table_export));
    ASSERT_NE(get_table, nullptr);
    const host::ImGuiFunctionTable* table = get_table(18600);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(get_table(18971), table);
    for (const uint32_t other : {0u, 18500u, 18599u, 18601u, 18970u, 19000u}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(get_table(other), nullptr);
    }
    // Every call is served, SeparatorText included, which 1.86 itself lacks.
    std::array<uintptr_t, sizeof(host::ImGuiFunctionTable) / sizeof(uintptr_t)> members{};
    // Reads the table as an array of pointer-sized words. The static_assert fails to compile if
    // the table's size is not an exact multiple of uintptr_t, and memcpy copies the bytes without
    // type-punning the table. A zero word would mean an unfilled function slot.
    static_assert(sizeof(members) == sizeof(host::ImGuiFunctionTable));
    std::memcpy(members.data(), table, sizeof(members));
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_NE(members[i], 0u) << "member " << i;
}

// The probe's name, description and interface version come from what it passed at load time. Its
// nine event subscriptions and one overlay all carry its module as owner.
TEST(HostAddons, LoadsAnAddOnThatRegistersItself)
{
    standin::Host host;
    const standin::AddonLoadResult loaded = host.load_addon(PROBE_A);
    ASSERT_NE(loaded.addon, nullptr) << loaded.error;
    const standin::Addon& addon = *loaded.addon;
    EXPECT_EQ(addon.name, "Probe A");
    EXPECT_EQ(addon.description, "Logs the events it receives");
    EXPECT_EQ(addon.api_version, 7u);
    EXPECT_TRUE(host.is_registered(addon.module));
    EXPECT_EQ(host.find_addon(addon.module), &addon);

    EXPECT_EQ(host.subscriptions().size(), 9u);
    for (const standin::Subscription& s : host.subscriptions())
        EXPECT_EQ(s.owner, addon.module);
    ASSERT_EQ(host.overlays().size(), 1u);
    EXPECT_EQ(host.overlays()[0].title, "Probe");
    EXPECT_EQ(host.overlays()[0].owner, addon.module);

    // Loading the same library a second time is refused with an error and adds no second add-on.
    const standin::AddonLoadResult again = host.load_addon(PROBE_A);
    EXPECT_EQ(again.addon, nullptr);
    EXPECT_NE(again.error.find("is already loaded"), std::string::npos) << again.error;
    EXPECT_EQ(host.addons().size(), 1u);
    EXPECT_TRUE(host.validation_messages().empty());
}

// The bare file name is resolved against the current folder, so the test switches to the probe's
// folder first.
TEST(HostAddons, LoadsAFileNameFromTheCurrentFolderNotTheLibraryPath)
{
    const std::filesystem::path path = PROBE_A;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(path.parent_path());
    standin::Host host;
    const standin::AddonLoadResult loaded = host.load_addon(path.filename());
    // Restores the folder before any ASSERT, because a failing ASSERT returns early and would
    // otherwise leave the process in the wrong folder for later tests.
    std::filesystem::current_path(before);
    ASSERT_NE(loaded.addon, nullptr) << loaded.error;
    EXPECT_EQ(loaded.addon->name, "Probe A");
    // Unloading explicitly makes the empty-validation check mean the add-on detached cleanly, not
    // that it stayed loaded.
    EXPECT_TRUE(host.unload_addon(loaded.addon->module));
    EXPECT_TRUE(host.validation_messages().empty()) << "unloaded, not left loaded";
}

TEST(HostAddons, ReportsAddOnsThatCannotBeLoadedOrDidNotRegister)
{
    standin::Host host;
    struct Case {
        const char* name;
        const char* path;
        const char* error_part;
    };
    // Each error_part is matched as a substring. The first two cases fail in dlopen, and the last
    // two load the library, but the add-on refuses to register, naming the value it used and the
    // values the host takes.
    const Case cases[] = {
        {"missing file", "/nonexistent/addon.so", "cannot load add-on '/nonexistent/addon.so': "},
        {"not a library", TEST_EFFECTS_DIR "/probe.fx", "cannot load add-on"},
        {"interface version 9", PROBE_REJECTED,
         "did not register with the host: add-on 'standin_probe_rejected.so' uses interface version 9; this host "
         "accepts 7 and 8"},
        {"ImGui version 18500", PROBE_NO_TABLE,
         "did not register with the host: add-on 'standin_probe_no_table.so' asked for the ImGui table of version "
         "18500; this host serves 18600 and 18971"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const standin::AddonLoadResult loaded = host.load_addon(c.path);
        EXPECT_EQ(loaded.addon, nullptr);
        EXPECT_NE(loaded.error.find(c.error_part), std::string::npos) << loaded.error;
    }
    // After all four failures nothing stays behind: no add-on, subscription or overlay, and no
    // leftover-registration report.
    EXPECT_TRUE(host.addons().empty());
    EXPECT_TRUE(host.subscriptions().empty());
    EXPECT_TRUE(host.overlays().empty());
    EXPECT_TRUE(host.validation_messages().empty()) << "refused add-ons undid their own registration";
}

TEST(HostAddons, UnloadingRunsTheAddOnsDetach)
{
    standin::Host host;
    const standin::AddonLoadResult loaded = host.load_addon(PROBE_B);
    ASSERT_NE(loaded.addon, nullptr) << loaded.error;
    const host::ModuleHandle module = loaded.addon->module;
    ASSERT_EQ(host.overlays().size(), 1u);
    // PROBE_B registers its overlay with a null title, which the host keeps as an empty optional.
    EXPECT_FALSE(host.overlays()[0].title.has_value()) << "a null title is the settings panel";

    EXPECT_TRUE(host.unload_addon(module));
    // A second unload of the same module returns false because it is no longer loaded.
    EXPECT_FALSE(host.unload_addon(module));
    EXPECT_TRUE(host.addons().empty());
    EXPECT_FALSE(host.is_registered(module));
    EXPECT_TRUE(host.subscriptions().empty());
    EXPECT_TRUE(host.overlays().empty());
    EXPECT_TRUE(host.validation_messages().empty());

    // Loadable again, registering afresh.
    ASSERT_NE(host.load_addon(PROBE_B).addon, nullptr);
    // Reloading after unload registers nine subscriptions again, the same count as a first load.
    EXPECT_EQ(host.subscriptions().size(), 9u);
}

TEST(HostAddons, RemovesAndReportsWhatAnAddOnLeftBehind)
{
    standin::Host host;
    const standin::AddonLoadResult loaded = host.load_addon(LEAKY_ADDON);
    ASSERT_NE(loaded.addon, nullptr) << loaded.error;
    // Without a NAME export the add-on is named by its library file name.
    EXPECT_EQ(loaded.addon->name, "standin_leaky_addon.so") << "no NAME export: the file name";
    EXPECT_EQ(host.subscription_count(Event::reshade_present), 1u);

    host.unload_addon(loaded.addon->module);
    EXPECT_EQ(host.subscription_count(Event::reshade_present), 0u);
    // Unloading yields two messages: one counting the handlers and overlays it left, which the
    // host removed, and one saying it never unregistered.
    ASSERT_EQ(host.validation_messages().size(), 2u);
    EXPECT_EQ(host.validation_messages()[0].check, Check::left_registered);
    EXPECT_EQ(host.validation_messages()[0].text, "add-on 'standin_leaky_addon.so' left 1 event handlers and 0 "
                                                  "overlays registered when it went away");
    EXPECT_EQ(host.validation_messages()[1].text, "add-on 'standin_leaky_addon.so' did not unregister itself");

    // The handler pointed into the unloaded library; a frame must not call it.
    standin::Device& device = host.create_device();
    // With the leaked present handler removed, this frame must not call into the unloaded library.
    // Reaching the end of the test without a crash is the check.
    host.create_effect_runtime(device);
    host.run_frame();
}

TEST(HostEvents, RaisesEventsInTheHostsOrder)
{
    standin::Host host;
    const standin::AddonLoadResult loaded = host.load_addon(PROBE_A);
    ASSERT_NE(loaded.addon, nullptr) << loaded.error;

    standin::Device& device = host.create_device();
    standin::EffectRuntime& runtime = host.create_effect_runtime(device);
    // Loading effects raises reloaded_effects once, before any frame.
    host.load_effects(runtime, TEST_EFFECTS_DIR);
    host.run_frame();
    host.reload_effects(runtime);
    host.set_current_preset_path(runtime, "presets/Look.ini");
    host.run_frame();
    host.destroy_device(device);

    // Worked order: init events, the first load's reload, one frame, a reload, a preset change
    // logged as "preset <path>", a second frame, then destroying the device, which destroys its
    // runtime before itself.
    const std::vector<std::string> frame = {"begin_effects", "finish_effects", "present"};
    std::vector<std::string> expected = {"init_device", "init_effect_runtime", "reloaded_effects"};
    expected.insert(expected.end(), frame.begin(), frame.end());
    expected.insert(expected.end(), {"reloaded_effects", "preset presets/Look.ini"});
    expected.insert(expected.end(), frame.begin(), frame.end());
    expected.insert(expected.end(), {"destroy_effect_runtime", "destroy_device"});
    EXPECT_EQ(texts_of(host, loaded.addon), expected);
    EXPECT_EQ(host.frame_count(), 2u);
    EXPECT_TRUE(host.validation_messages().empty());
}

TEST(HostEvents, CallsHandlersInSubscriptionOrderAcrossAddOns)
{
    standin::Host host;
    const standin::Addon* a = host.load_addon(PROBE_A).addon;
    const standin::Addon* b = host.load_addon(PROBE_B).addon;
    ASSERT_TRUE(a && b);
    standin::Device& device = host.create_device();
    host.create_effect_runtime(device);
    // Clearing the log drops the init events of both add-ons, so only this frame's events are
    // compared.
    host.clear_log();
    host.run_frame();

    std::vector<std::string> order;
    for (const standin::LogEntry& entry : host.log())
        order.push_back(host.describe(entry));
    // For each event the host calls every subscriber in subscription order before moving to the
    // next event, so Probe A and Probe B alternate.
    EXPECT_EQ(order, (std::vector<std::string>{
                         "[Probe A] info: begin_effects",
                         "[Probe B] info: begin_effects",
                         "[Probe A] info: finish_effects",
                         "[Probe B] info: finish_effects",
                         "[Probe A] info: present",
                         "[Probe B] info: present",
                     }));
}

// Shared by the free handlers below, which have no context argument, so each test that uses it
// must clear it first.
std::vector<std::string> trace;

void trace_begin(host::EffectRuntime*, host::CommandList*, host::ResourceView, host::ResourceView)
{
    trace.push_back("begin");
}

void trace_finish(host::EffectRuntime*, host::CommandList*, host::ResourceView, host::ResourceView)
{
    trace.push_back("finish");
}

void trace_present(host::EffectRuntime*)
{
    trace.push_back("present");
}

// Unsubscribes itself while the host is calling the present handlers.
void present_once(host::EffectRuntime*)
{
    trace.push_back("present once");
    standin::Host::current()->unregister_event(Event::reshade_present, reinterpret_cast<void*>(&present_once));
}

TEST(HostEvents, RunsPassesAndTheOverlayStepInTheirPlacePerRuntime)
{
    trace.clear();
    standin::Host host;
    host.register_event(Event::reshade_begin_effects, reinterpret_cast<void*>(&trace_begin));
    host.register_event(Event::reshade_finish_effects, reinterpret_cast<void*>(&trace_finish));
    host.register_event(Event::reshade_present, reinterpret_cast<void*>(&trace_present));
    standin::Device& device = host.create_device();
    // The second argument sets the runtime's size, checked at the end as 64 by 32 and 16 by 16.
    standin::EffectRuntime& first = host.create_effect_runtime(device, {64, 32});
    standin::EffectRuntime& second = host.create_effect_runtime(device, {16, 16});
    host.load_effects(first, TEST_EFFECTS_DIR);
    // Only the first runtime has effects loaded, so this pass runs only there. The pass for
    // absent.fx never runs, because no runtime has that effect.
    host.add_effect_pass("probe.fx", "Probe", [&](standin::EffectRuntime& runtime) {
        trace.push_back(&runtime == &first ? "probe pass 1" : "probe pass 2");
    });
    host.add_effect_pass("absent.fx", "Absent", [](standin::EffectRuntime&) { trace.push_back("absent pass"); });
    // The overlay step runs once per runtime, after that runtime's present event, and receives the
    // host that owns it.
    host.set_overlay_step([&](standin::Host& h, standin::EffectRuntime& runtime) {
        EXPECT_EQ(&h, &host);
        trace.push_back(&runtime == &first ? "overlay 1" : "overlay 2");
    });

    host.run_frame();
    // Each runtime runs a full sequence in turn: begin, its passes, finish, present, overlay. The
    // second runtime has no passes.
    EXPECT_EQ(trace, (std::vector<std::string>{"begin", "probe pass 1", "finish", "present", "overlay 1", "begin",
                                               "finish", "present", "overlay 2"}));
    EXPECT_EQ(first.width(), 64u);
    EXPECT_EQ(second.height(), 16u);
}

TEST(HostEvents, RunsEnabledTechniquesInTheRuntimesOrder)
{
    standin::Host host;
    standin::EffectRuntime& runtime = host.create_effect_runtime(host.create_device());
    host.load_effects(runtime, TEST_EFFECTS_DIR);
    std::vector<std::string> ran;
    // The effect step runs just before each technique's pass.
    host.set_effect_step([&](standin::EffectRuntime&, const standin::Effect& effect, std::string_view technique) {
        ran.push_back("step " + effect.file_name + "/" + std::string(technique));
        return std::string();
    });
    for (const char* technique : {"Probe", "ProbeHistogram"})
        host.add_effect_pass("probe.fx", technique, [&ran, technique](standin::EffectRuntime&) {
            ran.push_back(std::string("pass ") + technique);
        });
    host.add_effect_pass("second.fx", "Second", [&](standin::EffectRuntime&) { ran.push_back("pass Second"); });

    host.run_frame();
    // By default both probe.fx techniques run before second.fx.
    EXPECT_EQ(ran, (std::vector<std::string>{"step probe.fx/Probe", "pass Probe", "step probe.fx/ProbeHistogram",
                                             "pass ProbeHistogram", "step second.fx/Second", "pass Second"}));

    ran.clear();
    // The new order puts second.fx first. Probe is disabled, so only two techniques run, in the
    // listed order.
    const std::vector<standin::TechniqueRef> order = {{"second.fx", "Second"}, {"probe.fx", "ProbeHistogram"}};
    runtime.set_technique_order(order);
    ASSERT_TRUE(runtime.set_technique_state("probe.fx", "Probe", false));
    host.run_frame();
    EXPECT_EQ(ran, (std::vector<std::string>{"step second.fx/Second", "pass Second", "step probe.fx/ProbeHistogram",
                                             "pass ProbeHistogram"}));
}

TEST(HostEvents, AHandlerMayUnsubscribeWhileHandlersRun)
{
    trace.clear();
    standin::Host host;
    // present_once subscribes before trace_present, so it runs first on the first frame.
    host.register_event(Event::reshade_present, reinterpret_cast<void*>(&present_once));
    host.register_event(Event::reshade_present, reinterpret_cast<void*>(&trace_present));
    standin::Device& device = host.create_device();
    host.create_effect_runtime(device);
    host.run_frame();
    host.run_frame();
    // The first frame calls both handlers, including trace_present after present_once removed
    // itself mid-dispatch. The second frame calls only trace_present.
    EXPECT_EQ(trace, (std::vector<std::string>{"present once", "present", "present"}));
    EXPECT_EQ(host.subscription_count(Event::reshade_present), 1u);
    EXPECT_EQ(host.subscriptions().size(), 1u);
}

TEST(HostEvents, OneHandlerForTwoEventsIsTwoSubscriptions)
{
    trace.clear();
    standin::Host host;
    host.register_event(Event::reshade_present, reinterpret_cast<void*>(&trace_present));
    // The same function subscribed to two events counts as two separate subscriptions. The reload
    // and the frame each call it once.
    host.register_event(Event::reshade_reloaded_effects, reinterpret_cast<void*>(&trace_present));
    standin::Device& device = host.create_device();
    standin::EffectRuntime& runtime = host.create_effect_runtime(device);
    host.reload_effects(runtime);
    host.run_frame();
    EXPECT_EQ(trace.size(), 2u);

    host.unregister_event(Event::reshade_reloaded_effects, reinterpret_cast<void*>(&trace_present));
    // The second unregister finds nothing left to remove, and the present subscription is
    // untouched.
    host.unregister_event(Event::reshade_reloaded_effects, reinterpret_cast<void*>(&trace_present));
    EXPECT_EQ(host.subscription_count(Event::reshade_present), 1u);
    EXPECT_EQ(host.subscription_count(Event::reshade_reloaded_effects), 0u);
    // A null handler is not subscribed and is reported as one validation message.
    host.register_event(Event::reshade_present, nullptr);
    EXPECT_EQ(host.validation_messages().size(), 1u);
}

TEST(HostEvents, ShutsDownRuntimesThenDevicesThenAddOns)
{
    {
        standin::Host host;
        const standin::Addon* addon = host.load_addon(PROBE_A).addon;
        ASSERT_NE(addon, nullptr);
        const host::ModuleHandle module = addon->module;
        standin::Device& first = host.create_device();
        standin::Device& second = host.create_device();
        host.create_effect_runtime(first);
        host.create_effect_runtime(second);
        host.create_effect_runtime(first);
        host.clear_log();

        // Shutdown destroys every runtime before any device, three runtimes then two devices, and
        // runs the add-on's detach last, which empties the subscriptions.
        host.shut_down();
        EXPECT_EQ(host.log_texts(module),
                  (std::vector<std::string>{"destroy_effect_runtime", "destroy_effect_runtime",
                                            "destroy_effect_runtime", "destroy_device", "destroy_device"}));
        EXPECT_TRUE(host.effect_runtimes().empty());
        EXPECT_TRUE(host.addons().empty());
        EXPECT_TRUE(host.subscriptions().empty()) << "the add-on's detach ran last";
        EXPECT_TRUE(host.validation_messages().empty());
        // The host stays current after shutdown until it is destroyed at the closing brace.
        EXPECT_EQ(standin::Host::current(), &host);
    }
    EXPECT_EQ(standin::Host::current(), nullptr);
}

// Current is the newest host still alive. Destroying the middle host changes nothing. Destroying
// the newest falls back to the first host, because the second is already gone.
TEST(HostExports, TheNewestLiveHostIsCurrentWhateverOrderHostsGoIn)
{
    auto first = std::make_unique<standin::Host>();
    auto second = std::make_unique<standin::Host>();
    auto third = std::make_unique<standin::Host>();
    EXPECT_EQ(standin::Host::current(), third.get());
    second.reset();
    EXPECT_EQ(standin::Host::current(), third.get());
    third.reset();
    EXPECT_EQ(standin::Host::current(), first.get()) << "never the host destroyed before it";
    first.reset();
    EXPECT_EQ(standin::Host::current(), nullptr);
}

void silent_overlay(host::EffectRuntime*) {}

TEST(HostOverlays, KeepsTitlesAndRemovesOnlyTheMatchingEntry)
{
    standin::Host host;
    host.register_overlay("Editor", &silent_overlay);
    host.register_overlay(nullptr, &silent_overlay);
    // An empty title and a null title are kept as different entries.
    host.register_overlay("", &silent_overlay);
    ASSERT_EQ(host.overlays().size(), 3u);

    // Removal needs both title and callback to match. The unknown title "Other" removes nothing.
    host.unregister_overlay("Other", &silent_overlay);
    EXPECT_EQ(host.overlays().size(), 3u);
    // A null title matches only the null-title entry, not the empty-string one, which stays at
    // index 1.
    host.unregister_overlay(nullptr, &silent_overlay);
    ASSERT_EQ(host.overlays().size(), 2u);
    EXPECT_EQ(host.overlays()[0].title, "Editor");
    EXPECT_EQ(host.overlays()[1].title, "");
    // A null callback is not added and is reported once.
    host.register_overlay("Null", nullptr);
    EXPECT_EQ(host.overlays().size(), 2u);
    EXPECT_EQ(host.validation_messages().size(), 1u);
}

TEST(HostLog, KeepsModuleLevelAndText)
{
    standin::Host host;
    const standin::Addon* addon = host.load_addon(PROBE_A).addon;
    ASSERT_NE(addon, nullptr);
    host.clear_log();
    const auto log_message = reinterpret_cast<host::LogMessageFn>(dlsym(RTLD_DEFAULT, host::log_message_export));
    ASSERT_NE(log_message, nullptr);
    int stranger = 0;
    // Level 3 is described as info and level 1 as error.
    log_message(addon->module, 3, "hello");
    log_message(addon->module, 1, "failed");
    // A module the host does not know is described by its address, as "[module 0x...]".
    log_message(&stranger, 2, "from elsewhere");
    // A null module is described as the host, and an unknown level is printed as "level 9".
    log_message(nullptr, 9, "odd level");
    // A null text is not logged and is reported as a validation message instead, so five calls
    // leave four entries.
    log_message(addon->module, 3, nullptr);

    ASSERT_EQ(host.log().size(), 4u);
    EXPECT_EQ(host.log()[1].module, addon->module);
    EXPECT_EQ(host.log()[1].level, 1);
    EXPECT_EQ(host.log()[1].text, "failed");
    EXPECT_EQ(host.describe(host.log()[0]), "[Probe A] info: hello");
    EXPECT_EQ(host.describe(host.log()[1]), "[Probe A] error: failed");
    EXPECT_EQ(host.describe(host.log()[2]).rfind("[module 0x", 0), 0u);
    EXPECT_EQ(host.describe(host.log()[3]), "[host] level 9: odd level");
    // Filtering by module keeps only this add-on's two messages, in the order they were logged.
    EXPECT_EQ(texts_of(host, addon), (std::vector<std::string>{"hello", "failed"}));
    ASSERT_EQ(host.validation_messages().size(), 1u);
    EXPECT_EQ(host.validation_messages()[0].text, "ReShadeLogMessage: null text");
}

TEST(HostChecks, CountsWhatAFrameCostsAndReportsOverlayWrites)
{
    standin::Host host;
    ASSERT_NE(host.load_addon(PROBE_A).addon, nullptr);
    standin::Device& device = host.create_device();
    standin::EffectRuntime& runtime = host.create_effect_runtime(device);
    host.load_effects(runtime, TEST_EFFECTS_DIR);
    // Resets the counts after setup, so they cover only the frames below.
    host.reset_call_counts();

    host.run_frame();
    // Running the probe's event handlers alone costs no counted calls.
    EXPECT_EQ(host.call_counts().total(), 0u) << host.call_counts().describe();

    // The probe's overlay looks up and writes "Gain", which an overlay must not.
    host.set_overlay_step([](standin::Host& h, standin::EffectRuntime& r) {
        // Calling every registered overlay runs the probe's overlay code, which looks up and
        // writes a uniform.
        for (const standin::Overlay& overlay : h.overlays())
            h.call_overlay(overlay, r);
    });
    host.run_frame();
    // One lookup and one float write are counted. describe() lists each nonzero count as
    // name=value.
    EXPECT_EQ(host.call_counts().describe(), "find_uniform_variable=1 set_uniform_value_float=1");
    ASSERT_EQ(host.validation_messages().size(), 1u);
    EXPECT_EQ(host.validation_messages()[0].check, Check::write_from_overlay);
    // The write is flagged as a write from an overlay, yet the value 3.0 is still stored in the
    // Gain uniform.
    EXPECT_EQ(runtime.uniform_values<float>("probe.fx", "Gain"), std::vector<float>{3.0f}) << "reported, still done";
}

} // namespace
