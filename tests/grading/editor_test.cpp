// The "Varorer+" window through the stand-in host's screen: the real add-on,
// mouse input as a user gives it, and what ends up in the records, the
// effect and the picture.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/tone_curve.hpp"
#include "screen_fixture.hpp"
#include "table_case.hpp"

namespace {

using grading_test::fx;
using standin::Call;
using standin::MouseButton;
using standin::Rgba8;

constexpr const char* reset_button = "\xEF\x83\xA2 Reset to default";

int whiteness(Rgba8 c)
{
    return std::min({c.r, c.g, c.b});
}

class Editor : public grading_test::ScreenFixture {
protected:
    // A right click on an item, and the frame in which the popup it opened
    // shows where it is.
    void open_popup(std::string_view pattern)
    {
        click(standin::centre(item(pattern)), MouseButton::right);
        frames();
    }

    // The brightest grey among the pixels of a rectangle: text drawn in it.
    int brightest_text(const standin::DrawnItem& where)
    {
        int best = 0;
        for (float y = where.min.y; y < where.max.y; ++y)
            for (float x = where.min.x; x < where.max.x; ++x)
                best = std::max(best, whiteness(pixel(ImVec2(x, y))));
        return best;
    }

    // Whether a toggle's knob fills its upper half (true) or its lower half.
    bool knob_up(const standin::DrawnItem& toggle)
    {
        const float x = (toggle.min.x + toggle.max.x) * 0.5f;
        const float quarter = (toggle.max.y - toggle.min.y) * 0.25f;
        const Rgba8 upper = pixel(ImVec2(x, toggle.min.y + quarter));
        const Rgba8 lower = pixel(ImVec2(x, toggle.max.y - quarter));
        // The knob is the style's blue; the track is nearly black.
        const bool upper_knob = upper.b > upper.r + 60;
        const bool lower_knob = lower.b > lower.r + 60;
        EXPECT_NE(upper_knob, lower_knob) << "one half holds the knob";
        return upper_knob;
    }

    template <typename T>
    std::vector<T> values(const char* name) const
    {
        return runtime->uniform_values<T>(fx, name);
    }

    uint64_t uniform_writes() const
    {
        const standin::CallCounts calls = host.call_counts();
        return calls[Call::set_uniform_value_bool] + calls[Call::set_uniform_value_int] +
               calls[Call::set_uniform_value_uint] + calls[Call::set_uniform_value_float];
    }
};

// ---------------------------------------------------------------------------
// Value sliders

TEST_F(Editor, DefaultValueShowsGreyAndTurnsGreyAgainTheFrameAfterAReset)
{
    start();
    constexpr int grey_text = 160; // the style's disabled text is mid grey, normal text white
    EXPECT_LT(brightest_text(item("Temperature/##")), grey_text);

    drag(ImVec2(item("Temperature/##").min.x + 50, item("Temperature/##").min.y + 5),
         ImVec2(item("Temperature/##").min.x + 90, item("Temperature/##").min.y + 5), 2);
    EXPECT_GT(state->params.temp.value, 6500.0f);
    EXPECT_GT(brightest_text(item("Temperature/##")), 230);

    open_popup("Temperature/Temperature");
    click(standin::centre(item(reset_button)));
    EXPECT_EQ(state->params.temp.value, 6500.0f);
    EXPECT_TRUE(state->params.temp.dirty); // set in the frame of the reset, written at the next
    EXPECT_GT(brightest_text(item("Temperature/##")), 230); // drawn before the popup reset it

    host.reset_call_counts();
    frames();
    EXPECT_EQ(values<float>("E_TEMP"), std::vector<float>{6500});
    EXPECT_EQ(host.call_counts()[Call::set_uniform_value_float], 1u);
    EXPECT_FALSE(has_item(reset_button)); // the popup closed
    EXPECT_LT(brightest_text(item("Temperature/##")), grey_text);
}

class SliderPopup : public Editor, public testing::WithParamInterface<const char*> {};

TEST_P(SliderPopup, RightClickOpensTheResetPopup)
{
    start();
    state->params.contrast.value = 0.5f;
    frames();
    EXPECT_FALSE(has_item(reset_button));
    open_popup(GetParam());
    ASSERT_TRUE(has_item(reset_button));

    click(standin::centre(item(reset_button)));
    EXPECT_EQ(state->params.contrast.value, 0.0f);
    EXPECT_TRUE(state->params.contrast.dirty);
}

INSTANTIATE_TEST_SUITE_P(Places, SliderPopup, testing::Values("Contrast/Contrast", "Contrast/##"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param == std::string_view("Contrast/##") ? "Number" : "Label");
                         });

struct DragEndCase {
    const char* name;
    float distance; // pixels to the right
    float expected;
};

using support::PrintTo;

class TemperatureEnds : public Editor, public testing::WithParamInterface<DragEndCase> {};

TEST_P(TemperatureEnds, DragPastAnEndStopsThere)
{
    start();
    const ImVec2 from = standin::centre(item("Temperature/##"));
    drag(from, ImVec2(from.x + GetParam().distance, from.y), 4);
    EXPECT_EQ(state->params.temp.value, GetParam().expected);
    frames();
    EXPECT_EQ(values<float>("E_TEMP"), std::vector<float>{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(Ends, TemperatureEnds,
                         testing::Values(DragEndCase{"Upper", 2000, 10000}, DragEndCase{"Lower", -2000, 1900}),
                         support::case_name);

TEST_F(Editor, EditReachesTheEffectOneFrameLaterAndNeverFromTheOverlay)
{
    start();
    const ImVec2 from = standin::centre(item("Exposure/##"));
    screen->move_mouse(from);
    screen->press(MouseButton::left);
    frames();
    screen->move_mouse(ImVec2(from.x + 30, from.y));
    frames();
    const float edited = state->params.exposure.value;
    EXPECT_GT(edited, 0.0f);
    EXPECT_TRUE(state->params.exposure.dirty);
    EXPECT_EQ(values<float>("E_EXPOSURE"), std::vector<float>{0}); // not yet

    host.reset_call_counts();
    frames(); // held still: nothing changes in this frame's draw
    EXPECT_EQ(values<float>("E_EXPOSURE"), std::vector<float>{edited});
    EXPECT_EQ(uniform_writes(), 1u);
    EXPECT_FALSE(state->params.exposure.dirty);
    screen->release(MouseButton::left);
    EXPECT_TRUE(host.validation_messages().empty()); // the overlay itself wrote nothing
}

// ---------------------------------------------------------------------------
// Bypass toggles

TEST_F(Editor, ToggleFlipsOncePerClickAndItsKnobMovesBetweenTheHalves)
{
    start();
    EXPECT_TRUE(knob_up(item("HDR Bypass")));

    host.reset_call_counts();
    click(standin::centre(item("HDR Bypass")));
    EXPECT_TRUE(state->params.bypass_hdr.value);
    EXPECT_TRUE(state->params.bypass_hdr.dirty);
    EXPECT_FALSE(knob_up(item("HDR Bypass")));

    // Written once at the next frame; the toggle reports no further change.
    host.reset_call_counts();
    frames();
    EXPECT_EQ(values<bool>("E_BYPASS_HDR"), std::vector<bool>{true});
    EXPECT_EQ(host.call_counts()[Call::set_uniform_value_bool], 1u);
    host.reset_call_counts();
    frames();
    EXPECT_EQ(uniform_writes(), 0u);

    click(standin::centre(item("HDR Bypass")));
    EXPECT_FALSE(state->params.bypass_hdr.value);
    EXPECT_TRUE(knob_up(item("HDR Bypass")));
}

// ---------------------------------------------------------------------------
// Sections

struct SectionCase {
    const char* name;
    const char* header;
    std::function<bool&(grading::GradingState&)> flag;
};

class CollapsedSection : public Editor, public testing::WithParamInterface<SectionCase> {};

// The renamed effect leaves every binding invalid, so that only the editor
// ever clears a dirty flag.
TEST_P(CollapsedSection, LeavesItsFlagsAlone)
{
    start(RENAMED_EFFECTS_DIR);
    bool& flag = GetParam().flag(*state);
    EXPECT_FALSE(flag); // drawn: assigned "no change"

    click(standin::centre(item(GetParam().header)));
    flag = true;
    frames(2);
    EXPECT_TRUE(flag);

    click(standin::centre(item(GetParam().header)));
    EXPECT_FALSE(flag);
}

INSTANTIATE_TEST_SUITE_P(
    Sections, CollapsedSection,
    testing::Values(
        SectionCase{"TweaksDrag", "Tweaks", [](grading::GradingState& s) -> bool& { return s.params.temp.dirty; }},
        SectionCase{"TweaksToggle", "Tweaks",
                    [](grading::GradingState& s) -> bool& { return s.params.bypass_whitebalance.dirty; }},
        SectionCase{"ToneCurveChannel", "Tone Curve",
                    [](grading::GradingState& s) -> bool& { return s.params.histogram_curves_mode.dirty; }},
        SectionCase{"ToneCurveToggle", "Tone Curve",
                    [](grading::GradingState& s) -> bool& { return s.params.bypass_curves.dirty; }},
        SectionCase{"ColourWheel", "Color Correction",
                    [](grading::GradingState& s) -> bool& { return s.params.midtones_sat.dirty; }},
        SectionCase{"ColoristaToggle", "Color Correction",
                    [](grading::GradingState& s) -> bool& { return s.params.bypass_colorista.dirty; }}),
    support::case_name);

// ---------------------------------------------------------------------------
// Curve editor

class CurveEditor : public Editor {
protected:
    const standin::DrawnItem& graph() const { return item("Curves RGB"); }

    // The screen point of curve point (u, v), and back: the mouse lands on
    // whole pixels, so tests aim at pixels and work out where they are.
    ImVec2 at(float u, float v) const
    {
        const standin::DrawnItem& g = graph();
        return ImVec2(std::floor(g.min.x + (g.max.x - g.min.x) * u), std::floor(g.min.y + (g.max.y - g.min.y) * (1 - v)));
    }
    grading::CurveNode node_at(ImVec2 p) const
    {
        const standin::DrawnItem& g = graph();
        return {(p.x - g.min.x) / (g.max.x - g.min.x), 1 - (p.y - g.min.y) / (g.max.y - g.min.y)};
    }
    ImVec2 screen_point(grading::CurveNode n) const
    {
        const standin::DrawnItem& g = graph();
        return ImVec2(g.min.x + (g.max.x - g.min.x) * n.x, g.min.y + (g.max.y - g.min.y) * (1 - n.y));
    }

    grading::ToneCurve& master() { return state->curves[grading::master_curve]; }

    void set_nodes(grading::ToneCurve& curve, std::vector<grading::CurveNode> nodes)
    {
        curve.nodes = std::move(nodes);
        grading::solve(curve);
    }

    // A node square is filled when a pixel inside it, off the curve's line,
    // has the curve's colour; `colour` tells whether a pixel has it.
    bool square_filled(grading::CurveNode n, const std::function<bool(Rgba8)>& colour)
    {
        const ImVec2 c = screen_point(n);
        return colour(pixel(ImVec2(c.x + 2, c.y + 2)));
    }
    bool square_outlined(grading::CurveNode n, const std::function<bool(Rgba8)>& colour)
    {
        const ImVec2 c = screen_point(n);
        for (float dx = 3; dx <= 5; ++dx)
            if (colour(pixel(ImVec2(c.x + dx, c.y + 2))))
                return !square_filled(n, colour);
        return false;
    }
};

bool white(Rgba8 c)
{
    return whiteness(c) > 200;
}

bool bright(Rgba8 c)
{
    return whiteness(c) > 100;
}

TEST_F(CurveEditor, NewCurveIsTheDiagonalWithOutlinedEndSquares)
{
    start();
    for (const float t : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
        EXPECT_TRUE(white(pixel(screen_point({t, t})))) << t;
        EXPECT_FALSE(white(pixel(screen_point({t, 1 - t + 0.2f})))) << t;
    }
    EXPECT_TRUE(square_outlined({0, 0}, bright));
    EXPECT_TRUE(square_outlined({1, 1}, bright));
}

// Two nodes exactly as near to the mouse, one either side: the first of
// them is the one that moves.
TEST_F(CurveEditor, OfEquallyNearNodesTheFirstMoves)
{
    start();
    const ImVec2 press = at(0.375f, 0.6f);
    click(press);
    ASSERT_EQ(master().nodes.size(), 3u);
    const grading::CurveNode mouse = master().nodes[1]; // where the editor puts the mouse
    // A power of two, so that both distances come out exact; within snapping
    // range, beyond the distance at which a node is removed.
    const float e = 1.0f / 64;
    const float graph_width = graph().max.x - graph().min.x;
    ASSERT_LT(e * graph_width, 12.0f);
    set_nodes(master(), {{0, 0}, {mouse.x - e, mouse.y}, {mouse.x + e, mouse.y}, {1, 1}});

    screen->move_mouse(press);
    screen->press(MouseButton::left);
    frames();
    screen->release(MouseButton::left);
    ASSERT_EQ(master().nodes.size(), 4u);
    EXPECT_EQ(master().nodes[1].x, mouse.x);
    EXPECT_EQ(master().nodes[2].x, mouse.x + e);
}

TEST_F(CurveEditor, PressOnAnEmptySpotAddsANodeThatTheCurveFollowsAndTheEffectGets)
{
    start();
    const ImVec2 press = at(0.25f, 0.6f);
    const grading::CurveNode added = node_at(press);
    screen->move_mouse(press);
    screen->press(MouseButton::left);
    frames();
    ASSERT_EQ(master().nodes.size(), 3u);
    EXPECT_FLOAT_EQ(master().nodes[1].x, added.x);
    EXPECT_FLOAT_EQ(master().nodes[1].y, added.y);
    EXPECT_NEAR(grading::evaluate(master(), added.x + 1e-4f), added.y, 1e-3);
    EXPECT_TRUE(state->curves_changed);
    EXPECT_TRUE(square_filled(added, white));

    // Held and moved, the new node follows the mouse.
    const ImVec2 moved = at(0.3f, 0.7f);
    screen->move_mouse(moved);
    frames();
    ASSERT_EQ(master().nodes.size(), 3u);
    EXPECT_FLOAT_EQ(master().nodes[1].x, node_at(moved).x);
    EXPECT_FLOAT_EQ(master().nodes[1].y, node_at(moved).y);
    screen->release(MouseButton::left);
    frames(); // the release completes a click: one more change
    EXPECT_TRUE(state->curves_changed);
    frames();
    EXPECT_FALSE(state->curves_changed);

    EXPECT_EQ(values<uint32_t>("EXT_CURVES_NODE_COUNT_RGB"), std::vector<uint32_t>{3});
    EXPECT_THAT(values<float>("EXT_CURVES_NODE_COORDS_RGB1"),
                testing::Pointwise(testing::FloatEq(), {node_at(moved).x, node_at(moved).y}));
    const standin::EffectTexture* lut = runtime->texture(fx, "CurvesLUTTex");
    ASSERT_NE(lut, nullptr);
    const uint8_t level = device->pixels(lut->resource)[4 * 77];
    EXPECT_EQ(level, static_cast<uint8_t>(static_cast<int>(255 * grading::evaluate(master(), 77.0f / 255))));
    EXPECT_GT(level, 77 + 20); // raised by the node
}

struct SnapCase {
    const char* name;
    float dx, dy; // pixels from the node
    bool moves;
};

class CurveSnap : public CurveEditor, public testing::WithParamInterface<SnapCase> {};

TEST_P(CurveSnap, PressNearANodeMovesItAtOnceFartherAddsOne)
{
    start();
    const ImVec2 node_pixel = at(0.5f, 0.5f);
    set_nodes(master(), {{0, 0}, node_at(node_pixel), {1, 1}});
    frames();
    const ImVec2 press(node_pixel.x + GetParam().dx, node_pixel.y + GetParam().dy);
    screen->move_mouse(press);
    screen->press(MouseButton::left);
    frames(); // no drag yet: only the press
    EXPECT_TRUE(state->curves_changed);
    if (GetParam().moves) {
        ASSERT_EQ(master().nodes.size(), 3u);
        EXPECT_FLOAT_EQ(master().nodes[1].x, node_at(press).x);
        EXPECT_FLOAT_EQ(master().nodes[1].y, node_at(press).y);
    } else {
        EXPECT_EQ(master().nodes.size(), 4u);
    }
    screen->release(MouseButton::left);
}

INSTANTIATE_TEST_SUITE_P(Distances, CurveSnap,
                         testing::Values(SnapCase{"Right11", 11, 0, true}, SnapCase{"Below11", 0, 11, true},
                                         SnapCase{"Diagonal8", 8, -8, true}, SnapCase{"Right13", 13, 0, false},
                                         SnapCase{"Diagonal9", 9, 9, false}),
                         support::case_name);

TEST_F(CurveEditor, AtTenNodesAPressAddsNothingButStillReportsAChange)
{
    start();
    std::vector<grading::CurveNode> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back({i / 9.0f, i / 9.0f});
    set_nodes(master(), ten);
    frames();
    screen->move_mouse(at(0.9f, 0.1f));
    screen->press(MouseButton::left);
    frames();
    EXPECT_EQ(master().nodes.size(), 10u);
    EXPECT_TRUE(state->curves_changed);
    EXPECT_TRUE(state->params.histogram_curves_mode.dirty);
    screen->release(MouseButton::left);
    frames(2);
    EXPECT_FALSE(state->curves_changed);
}

TEST_F(CurveEditor, DraggingAnInteriorNodePastItsNeighbourRemovesIt)
{
    start();
    const ImVec2 from = at(0.3f, 0.3f);
    set_nodes(master(), {{0, 0}, node_at(from), {0.6f, 0.6f}, {1, 1}});
    frames();
    // Sideways below the neighbour, in small steps, so that the dragged node
    // stays the one nearest the mouse.
    const ImVec2 to = at(0.7f, 0.3f);
    drag(from, to, 40);
    ASSERT_EQ(master().nodes.size(), 3u);
    // The drag went on with the node then nearest: the former neighbour.
    EXPECT_FLOAT_EQ(master().nodes[1].x, node_at(to).x);
    EXPECT_FLOAT_EQ(master().nodes[1].y, node_at(to).y);
}

TEST_F(CurveEditor, OvershootIsDrawnAlongTheGraphsEdge)
{
    start();
    set_nodes(master(), {{0, 0}, {0.3f, 1}, {0.6f, 1}, {1, 0}});
    frames();
    // The spline itself, unclamped, between the two top nodes.
    const float* segment = &master().coefficients[4];
    const float w = 0.45f;
    ASSERT_GT(segment[0] * w * w * w + segment[1] * w * w + segment[2] * w + segment[3], 1.02f);
    EXPECT_TRUE(colour_near(screen_point({w, 1}), Rgba8{255, 255, 255, 255}, 1, 30));
    EXPECT_FALSE(colour_near(screen_point({w, 0.95f}), Rgba8{255, 255, 255, 255}, 1, 30));
}

TEST_F(CurveEditor, EndNodesMoveSidewaysAndTheCurveRunsFlatToTheEdges)
{
    start();
    drag(at(0, 0), at(0.2f, 0.1f), 4);
    ASSERT_EQ(master().nodes.size(), 2u);
    EXPECT_NEAR(master().nodes[0].x, 0.2f, 0.01f);
    // The extension runs flat at the node's height from the graph's left edge.
    const float y = master().nodes[0].y;
    EXPECT_TRUE(white(pixel(screen_point({0.05f, y}))));
    EXPECT_TRUE(white(pixel(screen_point({0.15f, y}))));
}

TEST_F(CurveEditor, PopupResetRestoresTheIdentity)
{
    start();
    set_nodes(master(), {{0, 0.2f}, {0.4f, 0.7f}, {1, 0.9f}});
    frames();
    open_popup("Curves RGB");
    click(standin::centre(item(reset_button)));
    EXPECT_TRUE(state->curves_changed);
    ASSERT_EQ(master().nodes.size(), 2u);
    EXPECT_EQ(master().nodes[0].x, 0.0f);
    EXPECT_EQ(master().nodes[0].y, 0.0f);
    EXPECT_EQ(master().nodes[1].x, 1.0f);
    EXPECT_EQ(master().nodes[1].y, 1.0f);
    EXPECT_EQ(master().coefficients, (std::vector<float>{0, 0, 1, 0}));
    frames();
    EXPECT_FALSE(has_item(reset_button));
    EXPECT_EQ(values<uint32_t>("EXT_CURVES_NODE_COUNT_RGB"), std::vector<uint32_t>{2});
}

TEST_F(CurveEditor, FarFromEveryNodeTheDragMovesNothing)
{
    start(EFFECTS_DIR, {.window_size = ImVec2(2400, 1500)}, {2600, 2600});
    ASSERT_GT(graph().max.x - graph().min.x, 1000.0f);
    const ImVec2 press = at(0.5f, 0.2f);
    screen->move_mouse(press);
    screen->press(MouseButton::left);
    frames();
    ASSERT_EQ(master().nodes.size(), 3u);
    const std::vector<grading::CurveNode> before = master().nodes;

    // In one frame, more than 1000 pixels from every node.
    screen->move_mouse(ImVec2(press.x, press.y + 1100));
    frames();
    ASSERT_EQ(master().nodes.size(), 3u);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(master().nodes[i].x, before[i].x) << i;
        EXPECT_EQ(master().nodes[i].y, before[i].y) << i;
    }
    EXPECT_TRUE(state->curves_changed);
    screen->release(MouseButton::left);
}

struct GridCase {
    const char* name;
    float window_width;
    bool fine;
};

class CurveGrid : public CurveEditor, public testing::WithParamInterface<GridCase> {};

TEST_P(CurveGrid, FineLinesOnlyOnAGraphWiderThan80W)
{
    start(EFFECTS_DIR, {.window_size = ImVec2(GetParam().window_width, 2560)});
    const float width = graph().max.x - graph().min.x;
    EXPECT_EQ(width > 80 * w(), GetParam().fine) << width << " against 80 W = " << 80 * w();

    // Brightness along a fine line's column against the column between two
    // fine lines, over a stretch of the graph the curve does not cross.
    const auto column = [&](float u) {
        int sum = 0;
        for (float v = 0.6f; v < 0.9f; v += 0.01f)
            for (float dx = -1; dx <= 1; ++dx) {
                const ImVec2 p = screen_point({u, v});
                const Rgba8 c = pixel(ImVec2(p.x + dx, p.y));
                sum += c.r + c.g + c.b;
            }
        return sum;
    };
    const int line = column(0.1f);
    const int gap = column(0.125f);
    if (GetParam().fine)
        EXPECT_GT(line, gap + 500) << line << " against " << gap;
    else
        EXPECT_NEAR(line, gap, 200);

    // The major lines show either way.
    EXPECT_GT(column(0.25f), gap + 3000);
}

INSTANTIATE_TEST_SUITE_P(Widths, CurveGrid,
                         testing::Values(GridCase{"Narrow", 600, false}, GridCase{"Wide", 900, true}),
                         support::case_name);

struct ChannelCase {
    const char* button;
    int32_t channel;
    const char* heading;
    grading::CurveIndex curve;
    Rgba8 colour; // the curve's, and the button's while selected
};

void PrintTo(const ChannelCase& c, std::ostream* os)
{
    *os << c.button;
}

class CurveChannel : public CurveEditor, public testing::WithParamInterface<ChannelCase> {};

TEST_P(CurveChannel, ButtonSwitchesTheCurveAndMarksTheChannelEvenWhenSelected)
{
    const ChannelCase& c = GetParam();
    start();
    for (int round = 0; round < 2; ++round) {
        click(standin::centre(item(c.button)));
        EXPECT_EQ(state->params.histogram_curves_mode.value, c.channel);
        EXPECT_TRUE(state->params.histogram_curves_mode.dirty) << "click " << round + 1;
    }
    host.reset_call_counts();
    frames();
    EXPECT_EQ(values<int32_t>("EXT_HISTOGRAM_CURVES_MODE"), std::vector<int32_t>{c.channel});
    EXPECT_EQ(host.call_counts()[Call::set_uniform_value_int], 1u);
    EXPECT_TRUE(has_item(c.heading));

    // The identity of that channel, drawn in its colour; the button selected,
    // the others dim.
    const Rgba8 diagonal = pixel(screen_point({0.5f, 0.5f}));
    EXPECT_NEAR(diagonal.r, c.colour.r, 30);
    EXPECT_NEAR(diagonal.g, c.colour.g, 30);
    EXPECT_NEAR(diagonal.b, c.colour.b, 30);
    EXPECT_EQ(pixel(standin::centre(item(c.button))), c.colour);
    for (const char* other : {"Y", "R", "G", "B"}) {
        if (other == std::string_view(c.button))
            continue;
        const Rgba8 dim = pixel(standin::centre(item(other)));
        EXPECT_LT(std::max({dim.r, dim.g, dim.b}), 100) << other;
    }

    // A press edits that channel's curve only.
    screen->move_mouse(at(0.25f, 0.6f));
    screen->press(MouseButton::left);
    frames();
    screen->release(MouseButton::left);
    for (size_t i = 0; i < grading::curve_count; ++i)
        EXPECT_EQ(state->curves[i].nodes.size(), i == c.curve ? 3u : 2u) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, CurveChannel,
    testing::Values(ChannelCase{"Y", 3, "Tone Curve: RGB", grading::master_curve, {255, 255, 255, 255}},
                    ChannelCase{"R", 0, "Tone Curve: Red", grading::red_curve, {255, 0, 0, 255}},
                    ChannelCase{"G", 1, "Tone Curve: Green", grading::green_curve, {0, 255, 0, 255}},
                    ChannelCase{"B", 2, "Tone Curve: Blue", grading::blue_curve, {0, 0, 255, 255}}),
    [](const testing::TestParamInfo<ChannelCase>& info) { return std::string(info.param.button); });

class CurveChannelOutOfRange : public CurveEditor, public testing::WithParamInterface<int32_t> {};

TEST_P(CurveChannelOutOfRange, ShowsAndEditsTheMasterCurveAndKeepsTheValue)
{
    start();
    ASSERT_TRUE(runtime->set_uniform_values<int32_t>(fx, "EXT_HISTOGRAM_CURVES_MODE", {GetParam()}));
    host.reload_effects(*runtime);
    frames();
    EXPECT_TRUE(has_item("Tone Curve: RGB"));
    EXPECT_EQ(pixel(standin::centre(item("Y"))), (Rgba8{255, 255, 255, 255}));

    screen->move_mouse(at(0.25f, 0.6f));
    screen->press(MouseButton::left);
    frames();
    screen->release(MouseButton::left);
    frames(2);
    EXPECT_EQ(master().nodes.size(), 3u);
    EXPECT_EQ(state->params.histogram_curves_mode.value, GetParam());
    EXPECT_EQ(values<int32_t>("EXT_HISTOGRAM_CURVES_MODE"), std::vector<int32_t>{GetParam()});
}

INSTANTIATE_TEST_SUITE_P(Values, CurveChannelOutOfRange, testing::Values(-1, 4, 1000000));

// ---------------------------------------------------------------------------
// Colour wheels

class ColourWheel : public Editor {
protected:
    // At this window width the "shadows" wheel is 144 pixels square with its
    // centre on a whole pixel, where the mouse can land.
    void start_wheels()
    {
        start(EFFECTS_DIR, {.window_size = ImVec2(480, 2560)});
        const standin::DrawnItem& wheel = item("shadows");
        radius = (wheel.max.x - wheel.min.x) * 0.5f;
        centre = ImVec2(wheel.min.x + radius, wheel.min.y + radius);
        ASSERT_EQ(centre.x, std::floor(centre.x));
        ASSERT_EQ(centre.y, std::floor(centre.y));
    }

    // Saturation 1 lies at this distance from the centre.
    float picking_radius() const { return 0.7544f * radius; }
    ImVec2 from_centre(float dx, float dy) const { return ImVec2(centre.x + dx, centre.y + dy); }

    grading::UniformParam<float>& hue() { return state->params.shadows_hue; }
    grading::UniformParam<float>& saturation() { return state->params.shadows_sat; }

    float radius = 0;
    ImVec2 centre;
};

struct WheelCase {
    const char* name;
    float dx, dy; // pixels from the centre
    float hue;
};

class WheelDirection : public ColourWheel, public testing::WithParamInterface<WheelCase> {};

TEST_P(WheelDirection, HueFromTheDirectionSaturationFromTheDistance)
{
    const WheelCase& c = GetParam();
    start_wheels();
    screen->move_mouse(from_centre(10, 10));
    screen->press(MouseButton::left);
    frames();
    // Held, the wheel follows the mouse wherever it goes.
    screen->move_mouse(from_centre(c.dx, c.dy));
    frames();
    EXPECT_NEAR(hue().value, c.hue, 1e-5);
    EXPECT_NEAR(saturation().value, std::min(std::hypot(c.dx, c.dy) / picking_radius(), 1.0f), 1e-5);
    EXPECT_TRUE(hue().dirty);
    EXPECT_TRUE(saturation().dirty);

    screen->release(MouseButton::left);
    frames(2);
    EXPECT_EQ(values<float>("E_SHADOWS_HUE"), std::vector<float>{hue().value});
    EXPECT_EQ(values<float>("E_SHADOWS_SAT"), std::vector<float>{saturation().value});
}

INSTANTIATE_TEST_SUITE_P(Places, WheelDirection,
                         testing::Values(WheelCase{"Above", 0, -40, 0}, WheelCase{"Left", -40, 0, 0.25f},
                                         WheelCase{"Right", 40, 0, 0.75f}, WheelCase{"Below", 0, 40, 0.5f},
                                         WheelCase{"Centre", 0, 0, 0.5f},
                                         WheelCase{"FarAbove", 0, -500, 0},
                                         WheelCase{"FarDownLeft", -300, 300, 0.375f},
                                         WheelCase{"FarUpRight", 300, -300, 0.875f},
                                         // Either side of straight below: close together on the slider too.
                                         WheelCase{"HairLeftOfBelow", -1, 40, 0.496022f},
                                         WheelCase{"HairRightOfBelow", 1, 40, 0.503978f},
                                         // A hair right of straight above: just under a full turn.
                                         WheelCase{"HairRightOfAbove", 1, -400, 0.999602f}),
                         support::case_name);

TEST_F(ColourWheel, RightClickResetsBothAndDrawsTheMarkerAtTheCentreThatFrame)
{
    start_wheels();
    hue().value = 0.25f;
    saturation().value = 1;
    frames();
    const ImVec2 left = from_centre(-picking_radius(), 0);
    EXPECT_TRUE(white(pixel(left)));
    EXPECT_FALSE(white(pixel(centre)));

    screen->move_mouse(from_centre(20, 20));
    screen->press(MouseButton::right);
    frames();
    EXPECT_EQ(hue().value, 0.0f);
    EXPECT_EQ(saturation().value, 0.0f);
    EXPECT_TRUE(hue().dirty);
    EXPECT_TRUE(saturation().dirty);
    EXPECT_TRUE(white(pixel(centre)));
    EXPECT_FALSE(white(pixel(left)));
    screen->release(MouseButton::right);
}

struct MarkerCase {
    const char* name;
    float hue;
    float x, y; // marker direction
};

class WheelMarker : public ColourWheel, public testing::WithParamInterface<MarkerCase> {};

// The "Hue" slider writes 0 to 1, the wheel -0.5 to 0.5: the same angles.
TEST_P(WheelMarker, HueOfEitherRangeDrawsTheMarkerInItsDirection)
{
    const MarkerCase& c = GetParam();
    start_wheels();
    hue().value = c.hue;
    saturation().value = 1;
    frames();
    const float r = picking_radius();
    EXPECT_TRUE(white(pixel(from_centre(c.x * r, c.y * r))));
    EXPECT_FALSE(white(pixel(from_centre(-c.x * r, -c.y * r))));
}

INSTANTIATE_TEST_SUITE_P(Hues, WheelMarker,
                         testing::Values(MarkerCase{"ThreeQuarters", 0.75f, 1, 0},
                                         MarkerCase{"MinusAQuarter", -0.25f, 1, 0},
                                         MarkerCase{"AQuarter", 0.25f, -1, 0}, MarkerCase{"Half", 0.5f, 0, 1},
                                         MarkerCase{"Zero", 0, 0, -1}, MarkerCase{"One", 1, 0, -1}),
                         support::case_name);

// The slider under a wheel shows the wheel's hue where its range puts it: a
// click on its grab keeps the tint instead of jumping to the other end.
TEST_F(ColourWheel, AClickOnTheHueSlidersGrabKeepsTheWheelsHue)
{
    start_wheels();
    drag(from_centre(10, 10), from_centre(23, 33)); // down and right: a blue
    const float turned = hue().value;
    ASSERT_NEAR(turned - std::floor(turned), 0.597f, 0.01f); // the angle, whatever the range
    frames();

    // The grab, in the slider's colour, along the middle of the "Hue" slider.
    const standin::DrawnItem& slider = item("0/Hue");
    const float y = standin::centre(slider).y;
    float sum = 0;
    int count = 0;
    for (float x = slider.min.x; x < slider.max.x; ++x) {
        const Rgba8 c = pixel(ImVec2(x, y));
        if (c.b > 180 && c.r < 120 && c.g > 100 && c.g < 170) {
            sum += x;
            ++count;
        }
    }
    ASSERT_GT(count, 0);
    click(ImVec2(sum / static_cast<float>(count), y));
    EXPECT_NEAR(hue().value, turned, 0.02f);
}

class WheelPicture : public ColourWheel, public testing::WithParamInterface<bool> {};

TEST_P(WheelPicture, WithoutThePictureOnlyDiscsCrossAndMarkerAreDrawn)
{
    start_wheels();
    if (!GetParam())
        pictures->wheel_background.texture_id = 0;
    frames();
    // Up and left on the ring, where the picture is orange.
    const Rgba8 ring = pixel(from_centre(-0.78f * radius * 0.7071f, -0.78f * radius * 0.7071f));
    const int colour = std::max({ring.r, ring.g, ring.b}) - std::min({ring.r, ring.g, ring.b});
    if (GetParam()) {
        EXPECT_GT(colour, 100);
        EXPECT_GT(ring.r, ring.b + 100);
    } else {
        EXPECT_LT(colour, 30);
    }
    EXPECT_TRUE(white(pixel(centre))); // the marker
    // The cross shows either way: above the centre, brighter than beside it.
    const int cross = std::max(whiteness(pixel(from_centre(-1, -30))), whiteness(pixel(from_centre(0, -30))));
    EXPECT_GT(cross, whiteness(pixel(from_centre(12, -30))) + 20);
}

INSTANTIATE_TEST_SUITE_P(Pictures, WheelPicture, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "WithPicture" : "WithoutPicture");
                         });

// ---------------------------------------------------------------------------
// Hue band table

TEST_F(Editor, BandTableShowsSignedPercentagesWithZeroInTheDisabledColour)
{
    start();
    state->params.hue_bands[1].value = {0.125f, -0.05f, 0};
    frames();
    constexpr int grey_text = 160;
    EXPECT_GT(brightest_text(item("huebands/1/+12.5%")), 230);
    EXPECT_GT(brightest_text(item("huebands/1/-5.0%")), 230);
    EXPECT_LT(brightest_text(item("huebands/1/ 0%")), grey_text);
    EXPECT_FALSE(has_item("huebands/1/+0.0%"));
}

TEST_F(Editor, ClickingABandSwatchChangesNothing)
{
    start();
    frames(); // the first frame's write is done
    const std::array<float, 3> before = state->params.hue_bands[2].value;
    host.reset_call_counts();
    click(standin::centre(item("huebands/2/Color")));
    EXPECT_EQ(state->params.hue_bands[2].value, before);
    for (const grading::HueBandParam& band : state->params.hue_bands)
        EXPECT_FALSE(band.dirty) << band.name;
    EXPECT_EQ(uniform_writes(), 0u);
}

// ---------------------------------------------------------------------------
// Layout

class LayoutUnit : public Editor, public testing::WithParamInterface<float> {};

// In fonts whose glyphs are all one whole number of pixels wide, so that the
// width of "W" can be read off any text.
TEST_P(LayoutUnit, SizesFollowTheWidthOfW)
{
    start(EFFECTS_DIR, {.font_size = GetParam(), .window_size = ImVec2(2000, 2560)}, {2200, 2600});
    const float unit = w();
    EXPECT_FLOAT_EQ(unit, std::round(GetParam() * 7 / 13)) << "the font";

    const auto size = [&](const char* pattern) {
        const standin::DrawnItem& found = item(pattern);
        return ImVec2(found.max.x - found.min.x, found.max.y - found.min.y);
    };
    for (const char* toggle : {"White Balance Bypass", "Curves Bypass", "Colorista Bypass"}) {
        EXPECT_NEAR(size(toggle).x, 2.472f * unit, 1e-3) << toggle;
        EXPECT_NEAR(size(toggle).y, 2 * unit, 1e-3) << toggle;
    }
    EXPECT_NEAR(size("Curves RGB").y, 80 * unit, 1e-3);
    EXPECT_NEAR(size("shadows").x, 25 * unit, 1e-3);
    EXPECT_NEAR(size("colorista").x, 80 * unit, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Fonts, LayoutUnit, testing::Values(13.0f, 26.0f),
                         [](const testing::TestParamInfo<float>& info) {
                             return "Size" + std::to_string(static_cast<int>(info.param));
                         });

} // namespace
