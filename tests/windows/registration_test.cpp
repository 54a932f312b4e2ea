// Both add-on files loaded with LoadLibraryW into an executable that is the
// host: how they find it, what they register and remove, and in which order.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "addon_binding.hpp"
#include "recording_host.hpp"

// find_host_module below is the host binding's own, compiled into this
// executable; it needs a registration to link, which it never uses.
const addon::AddonRegistration addon::addon_registration{
    .api_version = 7,
    .imgui_version = host::imgui_version_1_86,
    .overlay_title = nullptr,
    .overlay = nullptr,
    .overlay_first_on_attach = false,
    .overlay_first_on_detach = false,
    .attach_events = {},
    .detach_events = {},
    .keeps_registered_module = false,
};

namespace {

using Strings = std::vector<std::string>;

// One add-on file under test: a label for test names, the path to load, the strings its NAME and
// DESCRIPTION exports must hold, and the exact call texts expected, in order, on attach and on
// detach.
struct AddonFile {
    const char* label;
    const char* path;
    const char* name;
    const char* description;
    Strings attach;
    Strings detach;
};

// The grading add-on registers with version 7, asks for ImGui table 18600, then registers eight
// events and its overlay last. On detach it removes them in the same order and unregisters itself
// last.
const AddonFile grading_addon{
    "VarorerAddon",
    VARORER_ADDON,
    "Varorer+",
    "Extensive Framework for color grading",
    {"register_addon 7", "get_imgui_table 18600", "register_event 0", "register_event 1", "register_event 9",
     "register_event 10", "register_event 78", "register_event 84", "register_event 76", "register_event 77",
     "register_overlay Varorer+"},
    {"unregister_event 0", "unregister_event 1", "unregister_event 9", "unregister_event 10", "unregister_event 78",
     "unregister_event 84", "unregister_event 76", "unregister_event 77", "unregister_overlay Varorer+",
     "unregister_addon"},
};

// The LUT add-on registers its overlay with a null title before its events, and removes it first
// on detach. Its detach order of events differs from its attach order.
const AddonFile lut_addon{
    "zovodov",
    LUT_ADDON,
    "Roradevu Zovodov",
    "Lookup Table Management Addon for ReShade",
    {"register_addon 8", "get_imgui_table 18971", "register_overlay <null>", "register_event 9",
     "register_event 10", "register_event 76", "register_event 78", "register_event 84", "register_event 75"},
    {"unregister_overlay <null>", "unregister_event 76", "unregister_event 78", "unregister_event 9",
     "unregister_event 10", "unregister_event 84", "unregister_event 75", "unregister_addon"},
};

// Test names and failure messages show the file, not the record's bytes.
void PrintTo(const AddonFile& file, std::ostream* out)
{
    *out << file.label;
}

// make_preferred turns forward slashes into backslashes, and the wide form suits LoadLibraryW and
// GetModuleHandleW.
std::wstring windows_path(const char* path)
{
    return std::filesystem::path(path).make_preferred().wstring();
}

class Library {
public:
    // error_ is declared after module_, so its initialiser runs right after LoadLibraryW and
    // GetLastError still reports that call.
    explicit Library(const char* path) : module_(LoadLibraryW(windows_path(path).c_str())), error_(GetLastError()) {}
    ~Library() { free(); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Resetting to null makes a second call, and the destructor, do nothing; tests call it early
    // to watch the detach calls.
    void free()
    {
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
    }
    HMODULE module() const { return module_; }
    DWORD error() const { return error_; }

private:
    HMODULE module_;
    DWORD error_;
};

// The handler or callback each event or overlay call named, by the call's text.
std::map<std::string, void*> handlers_by_text(const std::vector<RecordedCall>& calls, const std::string& prefix)
{
    // The key is the text after the prefix, so "register_event 9" and "unregister_event 9" both
    // map to "event 9". Calls without a handler, such as register_addon, are skipped, and a
    // repeated text keeps its last handler.
    std::map<std::string, void*> handlers;
    for (const RecordedCall& call : calls) {
        if (call.handler && call.text.starts_with(prefix))
            handlers[call.text.substr(prefix.size())] = call.handler;
    }
    return handlers;
}

class RecordingHostTest : public ::testing::TestWithParam<AddonFile> {
protected:
    // The host is process-wide, so each test starts from both flags true and no calls.
    void SetUp() override { recording_host() = RecordingHost{}; }
};

TEST(HostModule, TheExecutableExportingTheHostFunctionsIsTheHost)
{
    const HMODULE executable = GetModuleHandleW(nullptr);
    EXPECT_EQ(addon::find_host_module(), executable);
    // Called a second time to check that the same module comes back.
    EXPECT_EQ(addon::find_host_module(), executable) << "kept once found";
}

TEST_P(RecordingHostTest, AttachAndDetachFollowTheAddonsOrder)
{
    const AddonFile& file = GetParam();
    Library addon(file.path);
    ASSERT_NE(addon.module(), nullptr) << "LoadLibraryW failed with " << addon.error();
    EXPECT_EQ(recorded_calls(), file.attach);
    // The first attach call is register_addon, which must name the module LoadLibraryW returned.
    EXPECT_EQ(recording_host().calls.front().module, addon.module());
    const std::vector<RecordedCall> attached = recording_host().calls;

    recording_host().calls.clear();
    addon.free();
    EXPECT_EQ(recorded_calls(), file.detach);
    // The last detach call, unregister_addon, must name that same module.
    EXPECT_EQ(recording_host().calls.back().module, attached.front().module);
    EXPECT_EQ(handlers_by_text(recording_host().calls, "unregister_"), handlers_by_text(attached, "register_"))
        << "every removal names the handler or callback it was added with";
}

TEST_P(RecordingHostTest, ExportsItsNameAndDescription)
{
    const AddonFile& file = GetParam();
    Library addon(file.path);
    ASSERT_NE(addon.module(), nullptr) << "LoadLibraryW failed with " << addon.error();
    // NAME and DESCRIPTION are exported data holding const char pointers, so GetProcAddress
    // returns the pointer's address, which is dereferenced below.
    const auto* name = reinterpret_cast<const char* const*>(GetProcAddress(addon.module(), "NAME"));
    const auto* description = reinterpret_cast<const char* const*>(GetProcAddress(addon.module(), "DESCRIPTION"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(description, nullptr);
    EXPECT_STREQ(*name, file.name);
    EXPECT_STREQ(*description, file.description);
}

TEST_P(RecordingHostTest, ThreadNoticesChangeNothing)
{
    Library addon(GetParam().path);
    ASSERT_NE(addon.module(), nullptr) << "LoadLibraryW failed with " << addon.error();
    recording_host().calls.clear();
    // Starting and joining a thread sends thread attach and detach notices to every loaded DLL;
    // none of them may reach the host.
    std::thread([] {}).join();
    EXPECT_EQ(recorded_calls(), Strings{});
}

struct RefusingHost {
    const char* label;
    bool accept_addon;
    bool offer_imgui_table;
};

// The attach calls a refusing host sees before the add-on gives up.
Strings calls_until_refused(const AddonFile& file, const RefusingHost& host)
{
    // A refused registration stops after register_addon (1 call); a missing ImGui table stops
    // after get_imgui_table (2 calls). This needs attach to hold at least two texts.
    return Strings(file.attach.begin(), file.attach.begin() + (host.accept_addon ? 2 : 1));
}

TEST_P(RecordingHostTest, AFailedAttachUnregistersOnceAndFailsTheLoad)
{
    const AddonFile& file = GetParam();
    for (const RefusingHost host : {RefusingHost{"version refused", false, true},
                                    RefusingHost{"no ImGui table", true, false}}) {
        SCOPED_TRACE(host.label);
        // Fresh host with this case's two flags and no calls.
        recording_host() = RecordingHost{host.accept_addon, host.offer_imgui_table, {}};

        Library addon(file.path);
        EXPECT_EQ(addon.module(), nullptr);
        // LoadLibrary reports ERROR_DLL_INIT_FAILED when the DLL's entry point fails the process
        // attach.
        EXPECT_EQ(addon.error(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));

        // Everything the add-on takes back on detach, once, and nothing for
        // the detach notice the loader sends after the failed attach.
        Strings expected = calls_until_refused(file, host);
        expected.insert(expected.end(), file.detach.begin(), file.detach.end());
        EXPECT_EQ(recorded_calls(), expected);
        // A null handle for the path means the file was unloaded after the failed attach.
        EXPECT_EQ(GetModuleHandleW(windows_path(file.path).c_str()), nullptr) << "the file stays loaded";
    }
}

// The label names each instance, for example the ".../zovodov" suffix.
INSTANTIATE_TEST_SUITE_P(AddonFiles, RecordingHostTest, ::testing::Values(grading_addon, lut_addon),
                         [](const ::testing::TestParamInfo<AddonFile>& info) { return info.param.label; });

} // namespace
