// Tooltips of the "Varorer+" window: each control's text while the mouse
// rests on it, none elsewhere or during a gesture, and nothing changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "screen_fixture.hpp"
#include "table_case.hpp"

namespace {

using standin::Call;
using standin::MouseButton;

// Reads tooltips from drawn-item paths; each hover moves the mouse and draws one frame before
// reading.
class Tooltips : public grading_test::ScreenFixture {
protected:
    // The tooltip texts the last frame drew.
    std::vector<std::string> tooltips() const
    {
        std::vector<std::string> found;
        for (const standin::DrawnItem& drawn : screen->items()) {
            // The text is the path after the nine characters of "/tooltip/", so
            // ".../tooltip/Nothing to redo" yields "Nothing to redo".
            const size_t at = drawn.path.find("/tooltip/");
            if (at != std::string::npos)
                found.push_back(drawn.path.substr(at + 9));
        }
        return found;
    }

    std::vector<std::string> hover(ImVec2 at)
    {
        screen->move_mouse(at);
        frames();
        return tooltips();
    }

public:
    using ScreenFixture::item;
};

struct TooltipCase {
    const char* name;
    // where is called after start, when the window's items exist; it takes a const Tooltips&,
    // which is why item is made public.
    std::function<ImVec2(const Tooltips&)> where;
    const char* text;
};

using support::PrintTo;

// Only the literal's pointer is captured; the item is looked up when the test calls the function.
std::function<ImVec2(const Tooltips&)> centre_of(const char* pattern)
{
    return [pattern](const Tooltips& t) { return standin::centre(t.item(pattern)); };
}

class ControlTooltip : public Tooltips, public testing::WithParamInterface<TooltipCase> {};

TEST_P(ControlTooltip, ShowsWhileHoveredOnlyAndChangesNothing)
{
    start();
    const ImVec2 at = GetParam().where(*this);
    EXPECT_TRUE(tooltips().empty()) << "the mouse is nowhere yet";
    // Counts are cleared after start's frame, so only the hover frames are counted.
    host.reset_call_counts();
    EXPECT_EQ(hover(at), std::vector<std::string>{GetParam().text});
    // x=900 lies right of the 600-wide window on the 1000-wide display.
    EXPECT_EQ(hover(ImVec2(900, 100)), std::vector<std::string>{}) << "the mouse left the window";
    // Hovering must set no uniform, update no texture and add no undo step.
    EXPECT_EQ(host.call_counts()[Call::set_uniform_value_float] + host.call_counts()[Call::set_uniform_value_bool] +
                  host.call_counts()[Call::set_uniform_value_int] + host.call_counts()[Call::update_texture],
              0u);
    EXPECT_TRUE(state->history.undo_steps.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Controls, ControlTooltip,
    testing::Values(
        TooltipCase{"BypassSwitch", centre_of("White Balance Bypass"),
                    "Bypass White Balance: click to skip this stage\nNow applied"},
        TooltipCase{"ChannelSwatch", centre_of("Y"), "Master curve, on all three channels: unchanged\nClick to edit it"},
        TooltipCase{"CurveGraph", centre_of("Curves RGB"),
                    "Click to add a node, drag a node to move it\nDrag a node onto its neighbour to remove it\n"
                    "Right-click to reset the curve"},
        TooltipCase{"ValueField", centre_of("Temperature/##"),
                    "Drag to change, Ctrl+click to type a value\nRight-click to reset to 6500.000"},
        TooltipCase{"ValueLabel", centre_of("Contrast/Contrast"),
                    "Drag to change, Ctrl+click to type a value\nRight-click to reset to 0.000"},
        TooltipCase{"SplitToningSlider", centre_of("colorwheels/1/Sat"), "Drag to change, Ctrl+click to type a value"},
        TooltipCase{"Wheel", centre_of("midtones"),
                    "Drag: the direction sets the hue, the distance from the centre the saturation\nRight-click to reset"},
        TooltipCase{"Disc", centre_of("colorista"),
                    "Drag a point around the disc to shift its hue, in or out to change its lightness\n"
                    "Shift: only in or out; Ctrl: only around\nRight-click a point to reset it"},
        TooltipCase{"DiscModeBall",
                    [](const Tooltips& t) {
                        const standin::DrawnItem& disc = t.item("colorista");
                        const float size = disc.max.x - disc.min.x;
                        // The point is 0.04*size + size/16 in from the disc's top-left corner on
                        // both axes, so it scales with the disc.
                        return ImVec2(disc.min.x + 0.04f * size + size / 16, disc.min.y + 0.04f * size + size / 16);
                    },
                    "Click to show Hue Vs. Saturation"},
        TooltipCase{"ScopeMode", centre_of("##Scopes"),
                    "What the scopes show: the histogram of luma or of each channel, a waveform or the vectorscope"},
        TooltipCase{"ScopeDocking", centre_of("Undock"), "Show the scopes in a window of their own"},
        TooltipCase{"UndoDisabled", centre_of("Varorer+/Undo"), "Nothing to undo yet"},
        TooltipCase{"RedoDisabled", centre_of("Varorer+/Redo"), "Nothing to redo"},
        TooltipCase{"Compare", centre_of("Varorer+/Compare"),
                    "Hold to see the picture without the grade (or hold the \\ key)"}),
    support::case_name);

TEST_F(Tooltips, FollowWhatTheyDescribe)
{
    start();
    // The click flips the switch, so its text goes from "Now applied" to "Now skipped".
    click(standin::centre(item("HDR Bypass")));
    EXPECT_EQ(hover(standin::centre(item("HDR Bypass"))),
              std::vector<std::string>{"Bypass HDR: click to apply this stage again\nNow skipped"});

    const standin::DrawnItem& graph = item("Curves RGB");
    // A click at a quarter of the graph's width and half its height adds a node to the master
    // curve: two default nodes become three.
    click(ImVec2(graph.min.x + 0.25f * (graph.max.x - graph.min.x), graph.min.y + 0.5f * (graph.max.y - graph.min.y)));
    EXPECT_EQ(hover(standin::centre(item("Y"))),
              std::vector<std::string>{"Master curve, on all three channels: edited, 3 nodes\nClick to edit it"});
    // The click edited the master curve only, so the red curve still reads unchanged.
    EXPECT_EQ(hover(standin::centre(item("R"))), std::vector<std::string>{"Red curve: unchanged\nClick to edit it"});
    // Two undo steps: the bypass click and the added node.
    EXPECT_EQ(hover(standin::centre(item("Varorer+/Undo"))),
              std::vector<std::string>{"Undo the last edit (Ctrl+Z); 2 steps back"});
}

TEST_F(Tooltips, NoneDuringAGesture)
{
    start();
    const ImVec2 from = standin::centre(item("Temperature/##"));
    // Press, then two frames of moving 20 pixels right with the button still held.
    press_and_move(from, ImVec2(from.x + 20, from.y), 2);
    EXPECT_TRUE(tooltips().empty());
    release();
    // After release the mouse still rests on the field, so its tooltip comes back.
    EXPECT_EQ(tooltips().size(), 1u) << "back once the drag ends";
}

} // namespace
