// Undo and redo in the "Varorer+" window, driven as a user would: gestures
// with the mouse, Ctrl+Z and its kin on the keyboard, and what reaches the
// effect in the frames after.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dumps.hpp"
#include "host_keys.hpp"
#include "runtime_preset.hpp"
#include "screen_fixture.hpp"
#include "table_case.hpp"
#include "temp_path.hpp"

namespace {

using grading_test::fx;
using standin::Call;
using standin::MouseButton;

// Tests the add-on's undo history by driving the Varorer+ window through ScreenFixture with mouse
// gestures, key combinations held for one frame, and clicks on the Undo and Redo buttons.
// effect_values turns every uniform into text, so a restored state can be compared with a snapshot
// taken earlier, and state->history's undo and redo stacks give the step counts. An undo or redo
// is expected to reach the effect in the frame after the keys, not in the key frame itself;
// expect_step_taken checks this with call counts. Other tests cover drags that end where they
// began, NaN values, the step limit, preset loads and reloads, and keys typed into a text field.
constexpr const char* reset_button = "\xEF\x83\xA2 Reset to default";
const standin::KeyCombo ctrl_z{host::letter_key('z'), true};
// The third field adds Shift, making this the redo combination beside ctrl_y.
const standin::KeyCombo ctrl_shift_z{host::letter_key('z'), true, true};
const standin::KeyCombo ctrl_y{host::letter_key('y'), true};

// Adds helpers over ScreenFixture: uniform snapshots, step counts, one-frame shortcuts, and screen
// points inside the curve graph and the hue disc.
class History : public grading_test::ScreenFixture {
protected:
    // Every uniform of the effect, as text: what an undo must bring back.
    // Node slots past a curve's count keep whatever was stored there last and
    // mean nothing, so they are left out.
    std::string effect_values() const
    {
        const std::string all = standin::describe_uniforms(*runtime, fx).value_or("no effect");
        std::string kept;
        size_t start = 0;
        while (start < all.size()) {
            // end is one past the newline, so each kept line keeps its '\n' and the joined text
            // keeps the original order.
            const size_t end = all.find('\n', start) + 1;
            const std::string line = all.substr(start, end - start);
            start = end;
            if (!unused_node_slot(line))
                kept += line;
        }
        return kept;
    }

    // Splits a coordinates line into the text between the prefix and the first digit, which names
    // the curve, and the number from that digit on, which is the node index. For a line ending in
    // _X3 whose EXT_CURVES_NODE_COUNT_X holds 2, 3 >= 2, so the line is dropped. Lines of other
    // uniforms, and lines whose count uniform is missing, are kept.
    bool unused_node_slot(const std::string& line) const
    {
        constexpr std::string_view coords = "float2 EXT_CURVES_NODE_COORDS_";
        if (!line.starts_with(coords))
            return false;
        const size_t digit = line.find_first_of("0123456789", coords.size());
        const std::string suffix = line.substr(coords.size(), digit - coords.size());
        const std::vector<uint32_t> count =
            runtime->uniform_values<uint32_t>(fx, "EXT_CURVES_NODE_COUNT_" + suffix);
        return !count.empty() && static_cast<uint32_t>(std::stoul(line.substr(digit))) >= count[0];
    }

    size_t steps() const { return state->history.undo_steps.size(); }
    size_t redo_steps() const { return state->history.redo_steps.size(); }

    // The keys held for one frame, in which the editor acts on them.
    void shortcut(const standin::KeyCombo& keys)
    {
        screen->hold_keys(keys, true);
        frames();
        screen->hold_keys(keys, false);
    }

    // Counts calls of the four scalar setters since the last reset_call_counts; this is how many
    // uniform writes a frame made.
    uint64_t uniform_writes() const
    {
        const standin::CallCounts calls = host.call_counts();
        return calls[Call::set_uniform_value_bool] + calls[Call::set_uniform_value_int] +
               calls[Call::set_uniform_value_uint] + calls[Call::set_uniform_value_float];
    }

public:
    // For the gesture table.
    using ScreenFixture::click;
    using ScreenFixture::drag;
    using ScreenFixture::item;

    // Maps (u, v) in the unit square onto the "Curves RGB" item. v is flipped because screen y
    // grows downward, so (0, 0) is the graph's bottom-left and (1, 1) its top-right.
    ImVec2 graph_point(float u, float v) const
    {
        const standin::DrawnItem& graph = item("Curves RGB");
        return ImVec2(graph.min.x + (graph.max.x - graph.min.x) * u, graph.min.y + (graph.max.y - graph.min.y) * (1 - v));
    }

    // Drags from the centre of the matched item straight to the right by `pixels`.
    void drag_right(const char* pattern, float pixels)
    {
        const ImVec2 from = standin::centre(item(pattern));
        drag(from, ImVec2(from.x + pixels, from.y), 3);
    }

    // The right-click opens the item's context menu, which is drawn, and so clickable, only after
    // a frame; then the reset entry is clicked.
    void reset_from_menu(const char* pattern)
    {
        click(standin::centre(item(pattern)), MouseButton::right);
        frames();
        click(standin::centre(item(reset_button)));
    }

    // The red band's point on the hue disc, on its neutral circle at the top,
    // and a point farther out along the same direction.
    ImVec2 disc_top(float radius_fraction) const
    {
        const standin::DrawnItem& disc = item("colorista");
        const float size = disc.max.x - disc.min.x;
        // The disc's radius is taken as 0.85 of half the item's width, as the hue disc tests take
        // it.
        const float radius = 0.85f * size * 0.5f;
        return ImVec2(disc.min.x + size * 0.5f, disc.min.y + size * 0.5f - radius * radius_fraction);
    }
};

// `prepare`, when set, creates what the act needs, such as a changed value to reset or a node to
// remove. It is a step of its own, so the undo must stop there rather than at the start.
struct Gesture {
    const char* name;
    std::function<void(History&)> prepare; // its own step, before the one undone
    std::function<void(History&)> act;
    uint64_t writes; // uniform writes of the undo's frame, besides the curves'
    bool curves; // the curves are stored too: each count, and each node
};

using support::PrintTo;

class HistoryGesture : public History, public testing::WithParamInterface<Gesture> {
protected:
    // Ctrl+Z or a redo key in one frame, the write in the next: the values,
    // each changed one written once, the curve texture rebuilt once if a
    // curve changed.
    void expect_step_taken(const standin::KeyCombo& keys, const std::string& expected)
    {
        host.reset_call_counts();
        shortcut(keys);
        EXPECT_EQ(uniform_writes(), 0u) << "the frame of the keys writes nothing";
        host.reset_call_counts();
        frames();
        EXPECT_EQ(effect_values(), expected);
        uint64_t curve_writes = 0;
        for (const grading::ToneCurve& curve : state->curves)
            curve_writes += GetParam().curves ? 1 + curve.nodes.size() : 0;
        EXPECT_EQ(uniform_writes(), GetParam().writes + curve_writes);
        EXPECT_EQ(host.call_counts()[Call::update_texture], GetParam().curves ? 1u : 0u);
        host.reset_call_counts();
        // A further frame writes nothing, so the step is applied once, not again on every frame.
        frames();
        EXPECT_EQ(uniform_writes(), 0u);
        EXPECT_EQ(host.call_counts()[Call::update_texture], 0u);
    }
};

TEST_P(HistoryGesture, IsOneStepThatUndoAndRedoTakeBackAndForth)
{
    start();
    if (GetParam().prepare) {
        // The prepared step must be the only one, so the act below is the single step undone and
        // redone.
        GetParam().prepare(*this);
        frames();
        ASSERT_EQ(steps(), 1u);
    }
    const size_t steps_before = steps();
    const std::string before = effect_values();
    GetParam().act(*this);
    frames();
    const std::string after = effect_values();
    // If the gesture changed no uniform, the undo and redo comparisons below would prove nothing.
    ASSERT_NE(after, before) << "the gesture changed nothing";
    EXPECT_EQ(steps(), steps_before + 1);
    EXPECT_EQ(redo_steps(), 0u);

    // Undo brings back the values from before the act and moves one step onto the redo stack;
    // Ctrl+Shift+Z then restores the act's values.
    expect_step_taken(ctrl_z, before);
    EXPECT_EQ(steps(), steps_before);
    EXPECT_EQ(redo_steps(), 1u);

    expect_step_taken(ctrl_shift_z, after);
    EXPECT_EQ(steps(), steps_before + 1);
    EXPECT_EQ(redo_steps(), 0u);
}

// `writes` counts the non-curve uniforms written on undo: one for each single-value gesture, two
// for the wheel drag, and none for the curve gestures. NodeRemoved drags the node made at (0.5,
// 0.7) to near the graph's right edge. DiscDrag starts on red's neutral circle at √0.5 of the
// radius and pulls outward.
INSTANTIATE_TEST_SUITE_P(
    Gestures, HistoryGesture,
    testing::Values(
        Gesture{"SliderDrag", {}, [](History& t) { t.drag_right("Exposure/##", 30); }, 1, false},
        Gesture{"ResetFromMenu", [](History& t) { t.drag_right("Contrast/##", 30); },
                [](History& t) { t.reset_from_menu("Contrast/Contrast"); }, 1, false},
        Gesture{"NodeAdded", {}, [](History& t) { t.click(t.graph_point(0.3f, 0.6f)); }, 0, true},
        Gesture{"NodeRemoved", [](History& t) { t.click(t.graph_point(0.5f, 0.7f)); },
                [](History& t) { t.drag(t.graph_point(0.5f, 0.7f), t.graph_point(0.995f, 0.9f)); }, 0, true},
        Gesture{"WheelDrag", {},
                [](History& t) {
                    const ImVec2 c = standin::centre(t.item("shadows"));
                    t.drag(c, ImVec2(c.x - 15, c.y - 10), 3);
                },
                2, false},
        Gesture{"DiscDrag", {}, [](History& t) { t.drag(t.disc_top(std::sqrt(0.5f)), t.disc_top(0.95f), 3); }, 1,
                false},
        Gesture{"Toggle", {}, [](History& t) { t.click(standin::centre(t.item("HDR Bypass"))); }, 1, false}),
    support::case_name);

TEST_F(History, ADragIsOneStepAtItsReleaseAndNoneWhenItEndsWhereItBegan)
{
    start();
    const ImVec2 from = standin::centre(item("Exposure/##"));
    // press_and_move keeps the button down, so the value has already changed while no step exists
    // yet.
    press_and_move(from, ImVec2(from.x + 40, from.y), 4);
    EXPECT_GT(state->params.exposure.value, 0.0f);
    EXPECT_EQ(steps(), 0u) << "no step while the drag goes on";
    release();
    EXPECT_EQ(steps(), 1u);

    const std::string before = effect_values();
    // The second drag goes back to its start before release, so the values at release equal those
    // at the press and no step is made.
    press_and_move(from, ImVec2(from.x + 40, from.y), 2);
    screen->move_mouse(from);
    frames();
    release();
    frames();
    EXPECT_EQ(effect_values(), before);
    EXPECT_EQ(steps(), 1u);
}

TEST_F(History, ANaNFromTheEffectMakesNoStepOfEveryFrame)
{
    start();
    ASSERT_TRUE(runtime->set_uniform_values<float>(fx, "E_GAMMA", {std::nanf("")}));
    // Reloading makes the add-on read the NaN into params.gamma, as the next check confirms.
    host.reload_effects(*runtime);
    frames(3);
    EXPECT_TRUE(std::isnan(state->params.gamma.value));
    // NaN never compares equal to itself, yet three frames add no step: a NaN left in place must
    // not count as a change on every frame.
    EXPECT_EQ(steps(), 0u);
}

TEST_F(History, ANewEditAfterAnUndoDropsTheRedoBranch)
{
    start();
    drag_right("Exposure/##", 30);
    drag_right("Contrast/##", 30);
    const std::string contrast_edited = effect_values();
    shortcut(ctrl_z);
    frames();
    ASSERT_EQ(redo_steps(), 1u);
    // A new edit while a redo step is waiting clears the redo stack; the undo stack then holds the
    // exposure edit and the toggle.
    click(standin::centre(item("HDR Bypass")));
    frames();
    EXPECT_EQ(redo_steps(), 0u);
    EXPECT_EQ(steps(), 2u);

    const std::string toggled = effect_values();
    shortcut(ctrl_y);
    frames();
    EXPECT_EQ(effect_values(), toggled) << "nothing is left to redo";
    EXPECT_NE(effect_values(), contrast_edited);
    // Contrast keeps the value the undo restored, 0.
    EXPECT_EQ(state->params.contrast.value, 0.0f);
}

TEST_F(History, KeepsTheNewestHundredSteps)
{
    start();
    // Values the editor finds changed at the end of a frame make a step each,
    // as a gesture would.
    for (int i = 1; i <= 105; ++i) {
        state->params.exposure.value = 0.001f * static_cast<float>(i);
        frames();
    }
    EXPECT_EQ(steps(), grading::history_limit);
    for (size_t i = 0; i < grading::history_limit; ++i) {
        shortcut(ctrl_z);
        frames();
    }
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(redo_steps(), grading::history_limit);
    EXPECT_EQ(runtime->uniform_values<float>(fx, "E_EXPOSURE"), std::vector<float>{0.001f * 5});
    shortcut(ctrl_z);
    frames();
    EXPECT_EQ(runtime->uniform_values<float>(fx, "E_EXPOSURE"), std::vector<float>{0.001f * 5});
}

TEST_F(History, TheButtonsUndoAndRedoAndDoNothingWhenDisabled)
{
    start();
    const std::string initial = effect_values();
    // With an empty history the Undo button changes nothing.
    click(standin::centre(item("Varorer+/Undo")));
    frames();
    EXPECT_EQ(effect_values(), initial);

    drag_right("Lab Offset A/##", 30);
    frames();
    const std::string edited = effect_values();
    click(standin::centre(item("Varorer+/Undo")));
    frames();
    EXPECT_EQ(effect_values(), initial);
    click(standin::centre(item("Varorer+/Redo")));
    frames();
    EXPECT_EQ(effect_values(), edited);
    // A second Redo, with nothing left to redo, leaves the edited values as they are.
    click(standin::centre(item("Varorer+/Redo")));
    frames();
    EXPECT_EQ(effect_values(), edited);
}

// The parameter picks the cause: true loads a preset, false reloads the effect.
class HistoryRestart : public History, public testing::WithParamInterface<bool> {};

TEST_P(HistoryRestart, PresetLoadOrReloadStartsItAfreshAndTheUndoButtonSaysWhy)
{
    const bool preset = GetParam();
    start();
    const std::filesystem::path file = support::temp_path("history_restart.ini");
    std::string error;
    // Saved before any edit, so loading it later changes the values back.
    ASSERT_TRUE(standin::save_preset(*runtime, file, error)) << error;
    drag_right("Exposure/##", 30);
    drag_right("Contrast/##", 30);
    shortcut(ctrl_z);
    frames();
    ASSERT_EQ(steps(), 1u);
    ASSERT_EQ(redo_steps(), 1u);

    if (preset)
        ASSERT_TRUE(standin::load_preset(host, *runtime, file).loaded);
    else
        host.reload_effects(*runtime);
    frames();
    // Either cause empties both stacks, including the pending redo step.
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(redo_steps(), 0u);
    const std::string replaced = effect_values();
    // Undo and redo now do nothing, so the values after the load or reload stay.
    shortcut(ctrl_z);
    frames();
    shortcut(ctrl_y);
    frames();
    EXPECT_EQ(effect_values(), replaced);

    // Hovering the disabled Undo button shows a tooltip that names the cause.
    screen->move_mouse(standin::centre(item("Varorer+/Undo")));
    frames();
    const std::string note = preset ? "the preset changed" : "the effect was reloaded";
    EXPECT_TRUE(has_item("Varorer+/tooltip/Nothing to undo: " + note +
                         ", and its values start the history afresh"));
    std::filesystem::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Sources, HistoryRestart, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "PresetLoad" : "Reload");
                         });

TEST_F(History, ShortcutsAndTheCompareKeyAreLeftToAFieldBeingTyped)
{
    start();
    drag_right("Contrast/##", 30);
    const float contrast = state->params.contrast.value;
    ASSERT_EQ(steps(), 1u);

    // Ctrl+click turns the drag into a text field.
    screen->hold(standin::ModifierKey::ctrl, true);
    click(standin::centre(item("Exposure/##")));
    screen->hold(standin::ModifierKey::ctrl, false);
    screen->type("0.5");
    frames();
    // While the field takes text, Ctrl+Z and Ctrl+Y leave the history alone: contrast keeps its
    // edit and the counts stay at 1 and 0.
    shortcut(ctrl_z);
    frames();
    shortcut(ctrl_y);
    frames();
    EXPECT_EQ(state->params.contrast.value, contrast);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(redo_steps(), 0u);
    // A backslash typed is text, not the compare key.
    screen->hold_keys(standin::KeyCombo{host::key_backslash}, true);
    frames(2);
    // The technique stays enabled while backslash is held in the field.
    EXPECT_EQ(runtime->technique_state(fx, "Roradevu_VarorerPlus"), true);
    screen->hold_keys(standin::KeyCombo{host::key_backslash}, false);

    // Enter leaves the field and commits 0.5 as one step. A single undo takes it back, while the
    // earlier contrast step stays.
    screen->press_keys(standin::KeyCombo{host::key_enter});
    frames();
    EXPECT_EQ(steps(), 2u) << "the typed value is one step once the field is left";
    shortcut(ctrl_z);
    frames();
    EXPECT_EQ(state->params.exposure.value, 0.0f);
    EXPECT_EQ(state->params.contrast.value, contrast);
}

} // namespace
