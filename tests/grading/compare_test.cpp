// Hold to compare: the grading technique's state frame by frame while the
// "Compare" button or the backslash key is held, released, or cut short.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host_keys.hpp"
#include "runtime_preset.hpp"
#include "screen_fixture.hpp"
#include "table_case.hpp"
#include "temp_path.hpp"

namespace {

using grading_test::fx;
using standin::Call;
using standin::MouseButton;

constexpr const char* grading_technique = "Roradevu_VarorerPlus";
const standin::KeyCombo backslash{host::key_backslash};

class Compare : public grading_test::ScreenFixture {
protected:
    bool grading_on() const { return runtime->technique_state(fx, grading_technique).value(); }

    // The grading technique's state after each of `count` frames.
    std::vector<bool> states_over(int count)
    {
        std::vector<bool> states;
        for (int i = 0; i < count; ++i) {
            frames();
            states.push_back(grading_on());
        }
        return states;
    }

public:
    using ScreenFixture::click;
    using ScreenFixture::screen;
};

TEST_F(Compare, HeldButtonTurnsTheGradeOffFromTheNextFrameUntilTheFrameAfterRelease)
{
    start();
    screen->move_mouse(standin::centre(item("Varorer+/Compare")));
    frames();
    host.reset_call_counts();
    screen->press(MouseButton::left);
    // The press is drawn in the first frame; the technique goes off when the
    // next frame begins.
    EXPECT_EQ(states_over(4), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(host.call_counts()[Call::set_technique_state], 1u) << "a held compare costs nothing more";
    EXPECT_EQ(runtime->technique_state(fx, "Roradevu_VarorerPlusHistogram"), true) << "the scopes stay";
    EXPECT_TRUE(has_item("Varorer+/Varorer+ Shader: disabled"));

    screen->release(MouseButton::left);
    EXPECT_EQ(states_over(3), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(host.call_counts()[Call::set_technique_state], 2u);
}

TEST_F(Compare, ReleaseRestoresTheStateTheCompareFound)
{
    start();
    runtime->set_technique_state(fx, grading_technique, false);
    screen->hold_keys(backslash, true);
    EXPECT_EQ(states_over(3), (std::vector<bool>{false, false, false}));
    screen->hold_keys(backslash, false);
    EXPECT_EQ(states_over(3), (std::vector<bool>{false, false, false}));
}

struct Interruption {
    const char* name;
    std::function<void(Compare&)> interrupt;
};

using support::PrintTo;

class CompareInterrupted : public Compare, public testing::WithParamInterface<Interruption> {};

TEST_P(CompareInterrupted, TurnsTheGradeBackOnWhileTheKeyIsStillHeld)
{
    start();
    screen->hold_keys(backslash, true);
    EXPECT_EQ(states_over(2), (std::vector<bool>{true, false}));
    GetParam().interrupt(*this);
    EXPECT_EQ(states_over(3), (std::vector<bool>{true, true, true}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, CompareInterrupted,
    testing::Values(
        // A double click on the title bar collapses the window: the host
        // stops drawing the editor.
        Interruption{"WindowCollapsed",
                     [](Compare& t) {
                         const std::optional<standin::WindowPlace> window = t.screen->window("Varorer+");
                         ASSERT_TRUE(window);
                         const ImVec2 title(window->pos.x + 100, window->pos.y + 6);
                         t.click(title);
                         t.click(title);
                         ASSERT_TRUE(t.screen->window("Varorer+")->collapsed);
                     }},
        // A click beside every window takes the focus away.
        Interruption{"FocusLost", [](Compare& t) { t.click(ImVec2(900, 100)); }}),
    support::case_name);

// The runtime's last event puts the technique back while it still can.
TEST_F(Compare, RuntimeDestroyedWhileHeldRestoresTheTechniqueFirst)
{
    start();
    screen->hold_keys(backslash, true);
    EXPECT_EQ(states_over(2), (std::vector<bool>{true, false}));
    host.reset_call_counts();
    host.destroy_effect_runtime(*runtime);
    EXPECT_EQ(host.call_counts()[Call::set_technique_state], 1u);
    EXPECT_TRUE(host.validation_messages().empty()) << "made before the runtime was gone";
}

// A preset loaded during a compare sets the technique itself; the compare
// then works from the preset's state and gives that back on release.
TEST_F(Compare, PresetLoadedWhileHeldDecidesTheStateToRestore)
{
    start();
    const std::filesystem::path file = support::temp_path("compare_preset.ini");
    runtime->set_technique_state(fx, grading_technique, false);
    std::string error;
    ASSERT_TRUE(standin::save_preset(*runtime, file, error)) << error;
    runtime->set_technique_state(fx, grading_technique, true);

    screen->hold_keys(backslash, true);
    EXPECT_EQ(states_over(2), (std::vector<bool>{true, false}));
    ASSERT_TRUE(standin::load_preset(host, *runtime, file).loaded);
    EXPECT_EQ(states_over(2), (std::vector<bool>{false, false}));
    screen->hold_keys(backslash, false);
    EXPECT_EQ(states_over(3), (std::vector<bool>{false, false, false}));
    std::filesystem::remove(file);
}

TEST_F(Compare, WithoutTheCompanionEffectNothingIsSwitched)
{
    start("");
    host.reset_call_counts();
    screen->hold_keys(backslash, true);
    frames(3);
    screen->hold_keys(backslash, false);
    frames(2);
    EXPECT_EQ(host.call_counts()[Call::set_technique_state], 0u);
}

} // namespace
