// Registration and removal of an add-on, through fake host libraries loaded
// into this process the way a real host would be found.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.hpp"

namespace {

// Owns one dlopen handle. RTLD_NOW resolves every symbol at load time, and RTLD_LOCAL keeps one
// fake host's exports from satisfying lookups in libraries loaded later. Copying is deleted so the
// handle is closed only once.
class Library {
public:
    explicit Library(const char* path) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() { close(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Nulls the handle after closing, so the destructor does not close it again. Tests call this
    // early to trigger the add-on's detach while the host is still loaded.
    void close()
    {
        if (handle_)
            dlclose(handle_);
        handle_ = nullptr;
    }
    void* handle() const { return handle_; }
    template <typename Fn>
    Fn get(const char* name) const
    {
        return reinterpret_cast<Fn>(dlsym(handle_, name));
    }

private:
    void* handle_;
};

// Returns the control of this particular library. When several variants are loaded, each keeps its
// own call log.
FakeHostControl& control_of(const Library& host)
{
    return *host.get<FakeHostControlFn>(fake_host_control_export)();
}

// Flattens each call to "what detail", or to "what" alone when the detail is empty. For example,
// register_addon with version 7 becomes "register_addon 7", while unregister_addon stays bare.
std::vector<std::string> calls_of(const FakeHostControl& control)
{
    std::vector<std::string> out;
    for (const FakeHostCall& c : control.calls)
        out.push_back(c.detail.empty() ? c.what : c.what + " " + c.detail);
    return out;
}

using Strings = std::vector<std::string>;

// The test add-on's removal sequence. The overlay goes first (overlay_first_on_detach), then the
// events in its detach table's order, init_effect_runtime (9) before init_device (0), and the
// add-on last.
const Strings test_addon_removal = {"unregister_overlay Test", "unregister_event 9", "unregister_event 0",
                                    "unregister_addon"};

TEST(Registration, AttachSubscribesInOrderAndDetachRemovesInOrder)
{
    Library host(FAKE_HOST_FULL);
    ASSERT_NE(host.handle(), nullptr) << dlerror();
    FakeHostControl& control = control_of(host);

    Library addon(TEST_ADDON);
    ASSERT_NE(addon.handle(), nullptr) << dlerror();
    // The table is requested with version 18600, the add-on's imgui_version, right after
    // registering. The overlay comes after both events because overlay_first_on_attach is false.
    EXPECT_EQ(calls_of(control), (Strings{"register_addon 7", "get_imgui_table 18600", "register_event 0",
                                          "register_event 9", "register_overlay Test"}));
    EXPECT_EQ(control.calls[0].module, addon.handle());
    EXPECT_EQ(addon.get<void* (*)()>("test_addon_registered_module")(), addon.handle());
    EXPECT_NE(addon.get<const void* (*)()>("test_addon_imgui")(), nullptr);

    control.calls.clear();
    // Taken before close, because close nulls the handle that the unregister record is compared
    // with.
    void* const module = addon.handle();
    addon.close();
    EXPECT_EQ(calls_of(control), test_addon_removal);
    EXPECT_EQ(control.calls.back().module, module);
}

TEST(Registration, HandlersAreRemovedWithTheSameAddressesTheyWereAddedWith)
{
    Library host(FAKE_HOST_FULL);
    FakeHostControl& control = control_of(host);
    Library addon(TEST_ADDON);
    // A copy, because the clear on the next line would otherwise drop the records compared below.
    const std::vector<FakeHostCall> added = control.calls;
    control.calls.clear();
    addon.close();

    // added: register_addon, table, event 0, event 9, overlay; removed: overlay, event 9, event 0, addon
    EXPECT_EQ(control.calls[0].handler, added[4].handler);
    EXPECT_EQ(control.calls[1].handler, added[3].handler);
    EXPECT_EQ(control.calls[2].handler, added[2].handler);
    EXPECT_EQ(control.calls[3].module, added[0].module);
}

TEST(Registration, FailedAttachUnregistersAtOnceAndLaterDetachDoesNothing)
{
    struct Case {
        const char* name;
        const char* host;
        bool accept_addon;
        bool offer_imgui_table;
        Strings expected;
    };
    // Each case makes attach fail at a different step. expected holds the calls up to the failure,
    // and the whole removal sequence follows at once, while the add-on is still loading.
    const Case cases[] = {
        {"version rejected", FAKE_HOST_FULL, false, true, {"register_addon 7"}},
        {"no table of that version", FAKE_HOST_FULL, true, false, {"register_addon 7", "get_imgui_table 18600"}},
        {"no table function", FAKE_HOST_NO_IMGUI_TABLE, true, true, {"register_addon 7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Library host(c.host);
        FakeHostControl& control = control_of(host);
        control.accept_addon = c.accept_addon;
        control.offer_imgui_table = c.offer_imgui_table;

        Library addon(TEST_ADDON);
        Strings expected = c.expected;
        expected.insert(expected.end(), test_addon_removal.begin(), test_addon_removal.end());
        EXPECT_EQ(calls_of(control), expected);
        EXPECT_EQ(addon.get<void* (*)()>("test_addon_registered_module")(), nullptr);

        control.calls.clear();
        // After the failed attach has already unregistered, neither the entry call with reason 0
        // nor the later close makes any call to the host.
        EXPECT_TRUE(addon.get<bool (*)(uint32_t)>("test_addon_entry")(0));
        addon.close();
        EXPECT_TRUE(control.calls.empty());
    }
}

TEST(Registration, WithoutAnyHostNothingIsRegisteredAndDetachStillSucceeds)
{
    Library addon(TEST_ADDON);
    ASSERT_NE(addon.handle(), nullptr) << dlerror();
    // With no fake host loaded, the module search finds nothing. The add-on registers nothing,
    // leaves imgui null, and its reason-0 entry still returns true.
    EXPECT_EQ(addon.get<void* (*)()>("test_addon_registered_module")(), nullptr);
    EXPECT_EQ(addon.get<const void* (*)()>("test_addon_imgui")(), nullptr);
    EXPECT_TRUE(addon.get<bool (*)(uint32_t)>("test_addon_entry")(0));
}

TEST(Registration, ModuleExportingOnlyOneRegistrationFunctionIsPassedOver)
{
    // Each variant lacks one of the two registration exports. The add-on passes it over even
    // though it is loaded first, and all traffic goes to the full host.
    for (const char* half : {FAKE_HOST_NO_REGISTER_ADDON, FAKE_HOST_NO_UNREGISTER_ADDON}) {
        SCOPED_TRACE(half);
        Library half_host(half);
        Library full_host(FAKE_HOST_FULL);
        Library addon(TEST_ADDON);
        EXPECT_TRUE(control_of(half_host).calls.empty());
        EXPECT_EQ(calls_of(control_of(full_host)).front(), "register_addon 7");
        addon.close();
        EXPECT_TRUE(control_of(half_host).calls.empty());
        EXPECT_EQ(calls_of(control_of(full_host)).back(), "unregister_addon");
    }
}

TEST(Registration, MissingEventFunctionSkipsOnlyThoseCalls)
{
    Library host(FAKE_HOST_NO_REGISTER_EVENT);
    FakeHostControl& control = control_of(host);
    Library addon(TEST_ADDON);
    // Without ReShadeRegisterEvent, only the two event subscriptions are missing. Registration,
    // the table and the overlay still happen, and removal still calls unregister_event because
    // that export exists.
    EXPECT_EQ(calls_of(control), (Strings{"register_addon 7", "get_imgui_table 18600", "register_overlay Test"}));
    EXPECT_NE(addon.get<void* (*)()>("test_addon_registered_module")(), nullptr);
    control.calls.clear();
    addon.close();
    EXPECT_EQ(calls_of(control), test_addon_removal);
}

TEST(Registration, ThreadNotificationsDoNothing)
{
    Library host(FAKE_HOST_FULL);
    FakeHostControl& control = control_of(host);
    Library addon(TEST_ADDON);
    control.calls.clear();
    const auto entry = addon.get<bool (*)(uint32_t)>("test_addon_entry");
    // Entry reasons 2, 3 and 7 return true without calling the host, and the registered module
    // stays set.
    for (uint32_t reason : {2u, 3u, 7u})
        EXPECT_TRUE(entry(reason));
    EXPECT_TRUE(control.calls.empty());
    EXPECT_NE(addon.get<void* (*)()>("test_addon_registered_module")(), nullptr);
}

TEST(Logging, GoesToTheHostAsInformationWithTheAddonModule)
{
    Library host(FAKE_HOST_FULL);
    FakeHostControl& control = control_of(host);
    Library addon(TEST_ADDON);
    control.calls.clear();
    addon.get<void (*)(const char*)>("test_addon_log")("reading effect variables...");
    // log_info reaches the host as level 3, tagged with the add-on's own module handle.
    ASSERT_EQ(calls_of(control), (Strings{"log 3 reading effect variables..."}));
    EXPECT_EQ(control.calls[0].module, addon.handle());
}

TEST(Logging, HostWithoutLogFunctionIsSkippedSilently)
{
    Library host(FAKE_HOST_NO_LOG);
    FakeHostControl& control = control_of(host);
    Library addon(TEST_ADDON);
    control.calls.clear();
    addon.get<void (*)(const char*)>("test_addon_log")("hello");
    EXPECT_TRUE(control.calls.empty());
}

} // namespace
