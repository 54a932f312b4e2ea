// Random input over both add-ons' windows: fixed seeds for thousands of
// frames, the same seed giving the same run, and each of the monkey's checks
// catching what it is there for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dumps.hpp"
#include "monkey.hpp"
#include "screen.hpp"
#include "standin_host.hpp"
#include "test_files.hpp"
#include "table_case.hpp"

namespace {

namespace fs = std::filesystem;

// Both names are the effect keys passed to describe_uniforms, set_uniform_values and
// add_effect_pass below.
constexpr const char* grading_effect = "Roradevu_VARORER+.fx";
constexpr const char* lut_effect = "Roradevu_ZOVODOV.fx";

// Both add-ons with their effects and the sample LUT folder. The companion
// effects' passes are left out: they grade the picture, which the checks do
// not look at, and cost most of a frame.
struct SoakHost {
    lut_test::TempFolder root;
    // By member order, in_root is constructed after root and gets its path, and it is destroyed
    // before root.
    lut_test::CurrentDirectory in_root{root.path()};
    standin::Host host;
    // Set in the constructor from the reference that create_effect_runtime returns.
    standin::EffectRuntime* runtime = nullptr;
    // Optional so the Screen is built only after the effects are loaded, and is torn down before
    // host.shut_down in the destructor.
    std::optional<standin::Screen> screen;
    bool expect_no_messages = true; // false where a test breaks the host on purpose

    SoakHost()
    {
        // Copies the sample LUTs into the temporary root, which play later hands to the monkey as
        // its folder.
        fs::copy(LUT_SAMPLES_DIR, root.path() / "LUTs");
        for (const char* addon : {VARORER_ADDON, LUT_ADDON}) {
            const standin::AddonLoadResult loaded = host.load_addon(addon);
            // A failed load records the host's error text but does not stop construction.
            EXPECT_NE(loaded.addon, nullptr) << loaded.error;
        }
        // Tall enough that every section of the editor shows without scrolling.
        runtime = &host.create_effect_runtime(host.create_device(), standin::RuntimeOptions{1280, 2600});
        host.load_effects(*runtime, EFFECTS_DIR);
        screen.emplace(host, standin::ScreenOptions{.window_size = ImVec2(600, 2560)});
    }

    ~SoakHost()
    {
        // The screen was built from the host, so it goes first.
        screen.reset();
        host.shut_down();
        // Messages are read after shut_down, so anything reported during shutdown also counts.
        // Each message becomes its own failure unless the test cleared expect_no_messages.
        for (const standin::ValidationMessage& message : host.validation_messages())
            if (expect_no_messages)
                ADD_FAILURE() << message.text;
    }

    standin::MonkeyRun play(uint64_t seed, int frames)
    {
        return standin::play_monkey(host, *screen, {.seed = seed, .frames = frames, .folder = root.path()});
    }

    std::string values() const
    {
        // Joins both effects' uniform descriptions into one string, with an effect that cannot be
        // described adding nothing. Two runs can then be compared with a single equality.
        return standin::describe_uniforms(*runtime, grading_effect).value_or("") +
               standin::describe_uniforms(*runtime, lut_effect).value_or("");
    }
};

class FixedSeed : public testing::TestWithParam<uint64_t> {};

TEST_P(FixedSeed, ThousandsOfFramesKeepEveryCheck)
{
    SoakHost soak;
    const standin::MonkeyRun run = soak.play(GetParam(), 3000);
    // The streamed *run.fault is evaluated only when the expectation fails, which is when fault
    // holds a value.
    EXPECT_FALSE(run.fault) << *run.fault;
    // The run reaches the full 3000 frames only if no fault stopped it early.
    EXPECT_EQ(run.frames, 3000);
    // A monkey that never reaches the widgets would pass every check.
    EXPECT_GE(run.changed.size(), 5u) << "the run changed too few uniforms";
    const standin::InputState& input = soak.screen->input();
    // The monkey must release the first two buttons and both modifiers before the run ends.
    EXPECT_FALSE(input.buttons[0] || input.buttons[1] || input.ctrl || input.shift) << "the run ended holding input";
}

// Each of seeds 1 to 4 runs on its own fresh SoakHost.
INSTANTIATE_TEST_SUITE_P(Monkey, FixedSeed, testing::Values(1, 2, 3, 4));

TEST(Monkey, ReachesEveryPartOfBothWindows)
{
    // This is a union over four seeds, so each part needs at least one seed to reach it, not all
    // of them.
    std::set<std::string> changed;
    for (uint64_t seed : {1, 2, 3, 4}) {
        SoakHost soak;
        const standin::MonkeyRun run = soak.play(seed, 2000);
        changed.insert(run.changed.begin(), run.changed.end());
    }
    struct Part {
        const char* what;
        // A plain function pointer; the captureless lambdas below convert to it.
        bool (*holds)(std::string_view name);
    };
    const Part parts[] = {
        {"a tweak slider",
         [](std::string_view n) { return n == "E_TEMP" || n == "E_EXPOSURE" || n == "E_CONTRAST" || n == "E_GAMMA" ||
                                         n == "E_SATURATION" || n == "E_VIBRANCE" || n == "E_DARKS" || n == "E_LIGHTS"; }},
        {"a bypass switch", [](std::string_view n) { return n.starts_with("E_BYPASS_"); }},
        {"a split-toning wheel", [](std::string_view n) { return n.ends_with("_HUE") || n.ends_with("_SAT"); }},
        {"a hue band", [](std::string_view n) { return n.starts_with("E_COLORISTA_HSL_"); }},
        {"a curve node", [](std::string_view n) { return n.starts_with("EXT_CURVES_NODE_COORDS_"); }},
        {"the scope mode", [](std::string_view n) { return n == "EXT_HISTOGRAM_MODE"; }},
        {"the LUT choice", [](std::string_view n) { return n == "ZOVODOV_SOURCE_ATLAS"; }},
    };
    // A part counts as reached when any changed name satisfies its predicate. For example, a
    // change to any name starting with E_BYPASS_ meets the bypass part.
    for (const Part& part : parts)
        EXPECT_TRUE(std::any_of(changed.begin(), changed.end(), part.holds)) << "the monkey never changed " << part.what;
}

TEST(Monkey, TheSameSeedPlaysTheSameRun)
{
    std::vector<std::string> values;
    std::vector<std::set<std::string>> changed;
    // Two fresh hosts run seed 11 for 600 frames. Both must end with identical uniform values and
    // the same set of changed names.
    for (int i = 0; i < 2; ++i) {
        SoakHost soak;
        const standin::MonkeyRun run = soak.play(11, 600);
        ASSERT_FALSE(run.fault) << *run.fault;
        values.push_back(soak.values());
        changed.push_back(run.changed);
    }
    EXPECT_EQ(values[0], values[1]);
    EXPECT_EQ(changed[0], changed[1]);
    // Without this, two runs that changed nothing would compare equal and pass.
    EXPECT_FALSE(changed[0].empty());
}

// A pass of the grading effect breaks one thing from frame 20 on; the monkey
// must stop there and say what broke.
struct Breakage {
    const char* name;
    // Called inside the grading effect's pass on every frame once frame_count reaches 20.
    void (*from_frame_20)(standin::Host& host, standin::EffectRuntime& runtime);
    const char* fault;
};

const Breakage breakages[] = {
    {"OutOfRange",
     [](standin::Host&, standin::EffectRuntime& r) { r.set_uniform_values<float>(grading_effect, "E_TEMP", {12000.0f}); },
     "E_TEMP is 12000, outside 1900 to 10000"},
    {"NotFinite",
     [](standin::Host&, standin::EffectRuntime& r) {
         // Index 1 gets the NaN, which the expected fault names as element [1].
         r.set_uniform_values<float>(grading_effect, "E_COLORISTA_HSL_GREEN", {0.0f, NAN, 0.0f});
     },
     "E_COLORISTA_HSL_GREEN[1] is not finite"},
    {"NodeCount",
     [](standin::Host&, standin::EffectRuntime& r) {
         r.set_uniform_values<uint32_t>(grading_effect, "EXT_CURVES_NODE_COUNT_G", {11u});
     },
     "EXT_CURVES_NODE_COUNT_G is 11, outside 2 to 10"},
    {"GrowingTextures",
     [](standin::Host&, standin::EffectRuntime& r) {
         // Creates a 4x4 texture on every call and never destroys it, so the number of live
         // textures keeps growing until the monkey's check reports it.
         host::ResourceDesc desc;
         desc.type = host::ResourceType::texture_2d;
         desc.width = 4;
         desc.height = 4;
         desc.format = host::Format::r8g8b8a8_unorm;
         desc.heap = host::MemoryHeap::gpu_only;
         desc.usage = host::ResourceUsage::shader_resource;
         host::Resource resource;
         r.device().create_resource(desc, nullptr, host::ResourceUsage::shader_resource, &resource, nullptr);
     },
     "textures and views alive"},
    {"ValidationMessage",
     [](standin::Host& host, standin::EffectRuntime&) { host.report(standin::Check::bad_argument, "a bad argument"); },
     "validation message: a bad argument"},
};

class Invariant : public testing::TestWithParam<Breakage> {};

TEST_P(Invariant, StopsTheRunWithSeedFrameAndCause)
{
    SoakHost soak;
    constexpr const char* scopes = "Roradevu_VarorerPlusHistogram";
    soak.host.add_effect_pass(grading_effect, scopes, [&soak](standin::EffectRuntime& runtime) {
        // Frames before 20 stay clean, so the fault must come from the breakage.
        if (soak.host.frame_count() >= 20)
            GetParam().from_frame_20(soak.host, runtime);
    });
    const standin::MonkeyRun run = soak.play(9, 400);
    ASSERT_TRUE(run.fault);
    // The fault text must contain both the seed and frame and the expected cause.
    EXPECT_NE(run.fault->find("seed 9, frame "), std::string::npos) << *run.fault;
    EXPECT_NE(run.fault->find(GetParam().fault), std::string::npos) << *run.fault;
    // Fewer than 400 frames shows the run stopped at the fault instead of finishing.
    EXPECT_LT(run.frames, 400);
    // Cleared so the destructor does not report the messages this test provokes on purpose, such
    // as the ValidationMessage case.
    soak.expect_no_messages = false;
}

INSTANTIATE_TEST_SUITE_P(Monkey, Invariant, testing::ValuesIn(breakages),
                         support::case_name);

} // namespace
