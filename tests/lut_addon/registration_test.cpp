// The LUT add-on's identity and its registration order, through a fake host
// that records every call.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.hpp"

namespace {

using Strings = std::vector<std::string>;

// Owns one dlopen handle for a scope. RTLD_NOW resolves every symbol at load time, so a failed
// load shows up as a null handle whose reason dlerror reports. Copying is deleted so that only one
// object ever calls dlclose on a handle.
struct Library {
    void* handle;
    explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() { close(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    // Lets a test unload the add-on before the end of its scope and watch the detach calls.
    // Nulling the handle turns the later destructor call into a no-op.
    void close()
    {
        if (handle)
            dlclose(handle);
        handle = nullptr;
    }
};

// Flattens each recorded call to "what detail", or to just "what" when detail is empty, giving
// entries such as "register_event 9" and "unregister_addon". Whole call sequences can then be
// compared with one EXPECT_EQ.
Strings calls_of(const FakeHostControl& control)
{
    Strings out;
    for (const FakeHostCall& c : control.calls)
        out.push_back(c.detail.empty() ? c.what : c.what + " " + c.detail);
    return out;
}

TEST(LutRegistration, ExportsItsNameAndDescription)
{
    // The host is declared before the add-on, so C++ destroys it after the add-on and it stays
    // loaded while the add-on unloads.
    Library host(FAKE_HOST_FULL);
    Library addon(LUT_ADDON);
    ASSERT_NE(addon.handle, nullptr) << dlerror();
    // NAME and DESCRIPTION are exported as pointer variables, so dlsym gives the address of a
    // const char*, which the checks below dereference.
    const auto* name = static_cast<const char* const*>(dlsym(addon.handle, "NAME"));
    const auto* description = static_cast<const char* const*>(dlsym(addon.handle, "DESCRIPTION"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(*name, "Roradevu Zovodov");
    EXPECT_STREQ(*description, "Lookup Table Management Addon for ReShade");
}

TEST(LutRegistration, AttachAndDetachFollowTheAddonsOrder)
{
    Library host(FAKE_HOST_FULL);
    ASSERT_NE(host.handle, nullptr) << dlerror();
    // The host's exported control function returns the shared record of calls. Clearing it leaves
    // only the calls made while the add-on loads.
    FakeHostControl& control = *reinterpret_cast<FakeHostControlFn>(dlsym(host.handle, fake_host_control_export))();
    control.calls.clear();

    Library addon(LUT_ADDON);
    ASSERT_NE(addon.handle, nullptr) << dlerror();
    EXPECT_EQ(calls_of(control),
              (Strings{"register_addon 8", "get_imgui_table 18971", "register_overlay <null>", "register_event 9",
                       "register_event 10", "register_event 76", "register_event 78", "register_event 84",
                       "register_event 75"}));
    // The first registration must carry the add-on's own module handle.
    EXPECT_EQ(control.calls[0].module, addon.handle);
    const std::vector<FakeHostCall> added = control.calls;
    // Starts at index 2, past register_addon and get_imgui_table, so every registration from the
    // overlay onward must carry a non-null handler.
    for (size_t i = 2; i < added.size(); ++i)
        EXPECT_NE(added[i].handler, nullptr) << "registered before its table was filled: " << added[i].detail;

    control.calls.clear();
    // Unloading produces the detach calls: the overlay first, then the events in an order that
    // differs from the attach order.
    addon.close();
    EXPECT_EQ(calls_of(control),
              (Strings{"unregister_overlay <null>", "unregister_event 76", "unregister_event 78",
                       "unregister_event 9", "unregister_event 10", "unregister_event 84", "unregister_event 75",
                       "unregister_addon"}));

    // Each removal names the handler its id was added with.
    ASSERT_EQ(control.calls.size(), 8u);
    // The overlay removal at index 0 must name the overlay handler that was added at index 2.
    EXPECT_EQ(control.calls[0].handler, added[2].handler);
    // Indices 1 to 6 are the six unregister_event calls. Each one is matched by its detail against
    // the register_event entries from index 3 on, and must find an entry with the same handler.
    for (size_t removed = 1; removed < 7; ++removed) {
        bool found = false;
        for (size_t a = 3; a < added.size(); ++a) {
            if (added[a].detail == control.calls[removed].detail) {
                EXPECT_EQ(added[a].handler, control.calls[removed].handler) << control.calls[removed].detail;
                found = true;
            }
        }
        EXPECT_TRUE(found) << control.calls[removed].detail;
    }
}

} // namespace
