// The hue band disc in the "Varorer+" window: where the eight bands are
// drawn, and what clicks and drags with the mouse do to them.
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "screen_fixture.hpp"
#include "table_case.hpp"
#include "private_record.hpp"

namespace {

using grading_test::fx;
using standin::Call;
using standin::ModifierKey;
using standin::MouseButton;
using standin::Rgba8;

// ImGui floors the mouse position to whole pixels, which moves a dragged
// point by up to a pixel: about 0.01 in an offset, 0.005 in a hue shift.
constexpr float offset_tolerance = 0.02f;
// Tests the hue band disc in the Varorer+ window: where each of the eight bands is drawn, how the
// thumbnail switches between luma and saturation, and what clicks, drags and modifier keys do to a
// band's three values. HueDisc measures the disc from its drawn item once, in start_disc, and
// converts between screen points and (turns, fraction of radius) with at and turns_of. marker
// predicts where a band's point is drawn from the add-on's record. Tests read pixels, drawn items,
// the record's hue_bands and the effect's uniforms, and count set_uniform_value_float calls to see
// what reached the effect.
constexpr float hue_tolerance = 0.005f;

constexpr float two_pi = 2 * std::numbers::pi_v<float>;
constexpr Rgba8 white{255, 255, 255, 255};

// Band indices into hue_bands and band_uniforms. Blue, index 5, appears only as a literal.
constexpr size_t red = 0;
constexpr size_t orange = 1;
constexpr size_t yellow = 2;
constexpr size_t green = 3;
constexpr size_t cyan = 4;
constexpr size_t magenta = 7;

// One three-float uniform per band, in the order of the indices above.
const std::array<const char*, 8> band_uniforms{
    "E_COLORISTA_HSL_RED",  "E_COLORISTA_HSL_ORANGE", "E_COLORISTA_HSL_YELLOW", "E_COLORISTA_HSL_GREEN",
    "E_COLORISTA_HSL_CYAN", "E_COLORISTA_HSL_BLUE",   "E_COLORISTA_HSL_PURPLE", "E_COLORISTA_HSL_MAGENTA"};

// The geometry fields stay zero until start_disc runs, so every helper that uses them needs it
// first.
class HueDisc : public grading_test::ScreenFixture {
protected:
    void start_disc()
    {
        start();
        const standin::DrawnItem& disc = item("main/colorista");
        size = disc.max.x - disc.min.x;
        corner = disc.min;
        centre = ImVec2(disc.min.x + size / 2, disc.min.y + size / 2);
        // Only the item's width is used: the item is treated as a square, and the disc's radius is
        // 0.85 of half that width.
        radius = 0.85f * size / 2;
    }

    // The screen point at `turns` counter-clockwise from the top and `fraction`
    // of the disc's radius from the centre.
    ImVec2 at(float turns, float fraction) const
    {
        // x uses minus sin, so a positive turn goes left from the top, which is counter-clockwise
        // on screen. y uses minus cos because screen y grows downward. at(0.25, 1) is the left
        // edge, level with the centre.
        return ImVec2(centre.x - fraction * radius * std::sin(two_pi * turns),
                      centre.y - fraction * radius * std::cos(two_pi * turns));
    }

    // The mouse's angle in turns, counter-clockwise from the top, in [0, 1).
    float turns_of(ImVec2 p) const
    {
        // atan2 of the same differences inverts at: a point straight left gives atan2(+, 0) = π/2,
        // so 0.25. Points on the right come out negative and are moved up by one turn.
        const float turns = std::atan2(centre.x - p.x, centre.y - p.y) / two_pi;
        return turns < 0 ? turns + 1 : turns;
    }

    // Where a band's marker is drawn, from its values as the record holds them.
    ImVec2 marker(size_t band) const
    {
        const grading::HueBandParam& b = state->params.hue_bands[band];
        // Index 1 is the saturation offset and index 2 the luma offset; the one not shown does not
        // move the point.
        const float shown = b.value[saturation_mode() ? 1 : 2];
        // A hue shift of ±1 is half a turn. The fraction squared is (offset + 1) / 2, so offset -1
        // is the centre, 0 is the neutral circle at √0.5 ≈ 0.707, and 1 is the edge. Read the
        // other way, a point at 0.9 gives 2 × 0.81 − 1 = 0.62, as later tests expect.
        return at(grading::hue_band_hues[band] + b.value[0] / 2, std::sqrt(0.5f * shown + 0.5f));
    }

    // The heading item tells which mode the disc is in.
    bool saturation_mode() const { return has_item("main/Hue Vs. Saturation"); }

    ImVec2 thumbnail_centre() const
    {
        // Sits 0.04 of the size plus a sixteenth in from the top-left on both axes; for a
        // 400-pixel disc that is 16 + 25 = 41 pixels.
        return ImVec2(corner.x + 0.04f * size + size / 16, corner.y + 0.04f * size + size / 16);
    }

    void set_mode(bool saturation)
    {
        // Clicks only when the mode differs, because each click toggles it.
        if (saturation_mode() != saturation)
            click(thumbnail_centre());
        ASSERT_EQ(saturation_mode(), saturation);
    }

    // A band's values set in the effect and read back by the add-on, as a
    // preset load does.
    void load_band(size_t band, std::vector<float> values)
    {
        ASSERT_TRUE(runtime->set_uniform_values<float>(fx, band_uniforms[band], values));
        // The tests rely on this path change plus one frame for the record to take the new uniform
        // values.
        host.set_current_preset_path(*runtime, "bands.ini");
        frames();
    }

    // A copy of every band's values, for comparing before and after.
    std::array<std::array<float, 3>, 8> all_values() const
    {
        std::array<std::array<float, 3>, 8> values{};
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = state->params.hue_bands[i].value;
        return values;
    }

    float size = 0;
    ImVec2 corner;
    ImVec2 centre;
    float radius = 0;
};

// ---------------------------------------------------------------------------
// Drawing

struct RestingCase {
    const char* name;
    size_t band;
    float turns; // counter-clockwise from the top
    Rgba8 colour;
};

using support::PrintTo;

class HueDiscResting : public HueDisc, public testing::WithParamInterface<RestingCase> {};

TEST_P(HueDiscResting, UneditedBandSitsOnTheNeutralCircleAtItsTick)
{
    start_disc();
    const RestingCase& c = GetParam();
    // An unedited band has all offsets 0, so its point lies on the neutral circle at √0.5 of the
    // radius, at its base hue.
    EXPECT_TRUE(colour_near(at(c.turns, std::sqrt(0.5f)), c.colour, 0, 2));
    // Nothing of that colour half a turn away.
    EXPECT_FALSE(colour_near(at(c.turns + 0.5f, std::sqrt(0.5f)), c.colour, 1, 2));
}

// The base hues checked are sixths of a turn, counter-clockwise from red at the top; orange and
// purple are not checked here.
INSTANTIATE_TEST_SUITE_P(Bands, HueDiscResting,
                         testing::Values(RestingCase{"RedAtTheTop", red, 0.0f, {255, 0, 0, 255}},
                                         RestingCase{"YellowUpLeft", yellow, 1.0f / 6, {255, 255, 0, 255}},
                                         RestingCase{"GreenDownLeft", green, 1.0f / 3, {0, 255, 0, 255}},
                                         RestingCase{"CyanAtTheBottom", cyan, 0.5f, {0, 255, 255, 255}},
                                         RestingCase{"BlueDownRight", 5, 2.0f / 3, {0, 0, 255, 255}},
                                         RestingCase{"MagentaUpRight", magenta, 5.0f / 6, {255, 0, 255, 255}}),
                         support::case_name);

TEST_F(HueDisc, OffsetsBelowMinusOneAreDrawnAtTheCentre)
{
    start_disc();
    // -3 makes the fraction's square (−3 + 1) / 2 = −1, below the centre's 0; the point is
    // expected at the centre all the same.
    load_band(cyan, {0, 0, -3});
    EXPECT_TRUE(colour_near(centre, Rgba8{0, 255, 255, 255}, 0, 2));
}

TEST_F(HueDisc, ThumbnailSwitchesModeHeadingPictureAndPointsButNotTheTable)
{
    start_disc();
    // Green gets saturation +0.5 and luma −0.5, so the two modes place its point at different
    // radii.
    load_band(green, {0, 0.5f, -0.5f});
    ASSERT_FALSE(saturation_mode()); // a fresh add-on starts in luma mode
    // Lightness is read from the red channel of the pixel at the disc's centre.
    const auto lightness = [&] { return static_cast<int>(pixel(centre).r); };
    // Luma: the ball darkens to black at the centre, the thumbnail shows the
    // ball that pales to grey.
    EXPECT_LT(lightness(), 40);
    EXPECT_GT(pixel(thumbnail_centre()).r, 120);
    EXPECT_TRUE(colour_near(at(1.0f / 3, 0.5f), Rgba8{0, 255, 0, 255}, 0, 2)); // l = -0.5

    click(thumbnail_centre());
    EXPECT_TRUE(has_item("main/Hue Vs. Saturation"));
    EXPECT_FALSE(has_item("main/Hue Vs. Luma"));
    EXPECT_GT(lightness(), 120);
    EXPECT_LT(pixel(thumbnail_centre()).r, 40);
    EXPECT_TRUE(colour_near(at(1.0f / 3, std::sqrt(0.75f)), Rgba8{0, 255, 0, 255}, 0, 2)); // s = 0.5
    // Once the mode switches, the luma position is empty: only the shown offset places the point.
    EXPECT_FALSE(colour_near(at(1.0f / 3, 0.5f), Rgba8{0, 255, 0, 255}, 1, 2));
    // The table shows both offsets whatever the mode, and switching leaves the record's values
    // untouched.
    EXPECT_TRUE(has_item("3/+50.0%"));
    EXPECT_TRUE(has_item("3/-50.0%"));
    EXPECT_EQ(state->params.hue_bands[green].value, (std::array<float, 3>{0, 0.5f, -0.5f}));

    click(thumbnail_centre());
    EXPECT_TRUE(has_item("main/Hue Vs. Luma"));
    EXPECT_LT(lightness(), 40);
}

TEST_F(HueDisc, WithoutItsPictureTheDiscStillDrawsAndEdits)
{
    start_disc();
    auto* pictures = support::private_record<grading::DeviceState>(*device, grading::private_data_key);
    ASSERT_NE(pictures, nullptr);
    // With texture_id cleared to 0, the disc is drawn without its ball picture.
    pictures->colour_balls.texture_id = 0;
    frames();

    // Where the ball would be yellow-green there is only the grey background.
    const Rgba8 p = pixel(at(0.25f, 0.8f));
    // A grey pixel has its three channels within 8 of each other.
    EXPECT_LT(std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}), 8);
    EXPECT_TRUE(colour_near(at(0, std::sqrt(0.5f)), Rgba8{255, 0, 0, 255}, 0, 2));
    drag(marker(red), at(0, 0.9f));
    // Dragging red to 0.9 of the radius along its own angle gives luma 2 × 0.81 − 1 = 0.62.
    EXPECT_NEAR(state->params.hue_bands[red].value[2], 2 * 0.81f - 1, offset_tolerance);
}

// ---------------------------------------------------------------------------
// Dragging

struct RadiusCase {
    const char* name;
    bool saturation;
    float fraction; // of the disc's radius, along the band's own angle
    float offset;
};

class HueDiscRadius : public HueDisc, public testing::WithParamInterface<RadiusCase> {};

TEST_P(HueDiscRadius, DistanceFromTheCentreSetsTheShownOffset)
{
    const RadiusCase& c = GetParam();
    start_disc();
    set_mode(c.saturation);
    // The drag follows yellow's own angle, 1/6 turn, so its hue shift should stay at 0.
    drag(marker(yellow), at(1.0f / 6, c.fraction));

    const std::array<float, 3>& values = state->params.hue_bands[yellow].value;
    const size_t shown = c.saturation ? 1 : 2;
    EXPECT_NEAR(values[shown], c.offset, offset_tolerance);
    // 3 − shown picks the other offset (1 and 2 swap), which must stay exactly 0.
    EXPECT_EQ(values[3 - shown], 0.0f);
    if (c.fraction > 0) { // at the centre the angle means nothing
        EXPECT_NEAR(values[0], 0.0f, hue_tolerance);
    }
    // The effect's uniform receives the same three values as the record.
    EXPECT_EQ(runtime->uniform_values<float>(fx, "E_COLORISTA_HSL_YELLOW"),
              std::vector<float>(values.begin(), values.end()));
}

// A fraction of 0.5 gives 2 × 0.25 − 1 = −0.5; fractions past the edge clamp to 1.
INSTANTIATE_TEST_SUITE_P(Drags, HueDiscRadius,
                         testing::Values(RadiusCase{"LumaToTheCentre", false, 0.0f, -1.0f},
                                         RadiusCase{"LumaHalfway", false, 0.5f, -0.5f},
                                         RadiusCase{"LumaToTheEdge", false, 1.0f, 1.0f},
                                         RadiusCase{"LumaPastTheEdge", false, 1.4f, 1.0f},
                                         RadiusCase{"SaturationToTheCentre", true, 0.0f, -1.0f},
                                         RadiusCase{"SaturationPastTheEdge", true, 1.2f, 1.0f}),
                         support::case_name);

TEST_F(HueDisc, HalfATurnFromItsBaseHueTheShiftJumpsBetweenTheEnds)
{
    start_disc();
    const ImVec2 bottom = at(0.5f, 0.6f);
    // Red's base hue is at the top, so the bottom is half a turn away. Two pixels left of the
    // bottom is just under half a turn counter-clockwise, a shift just under +1.
    press_and_move(marker(red), ImVec2(bottom.x - 2, bottom.y));
    EXPECT_GT(state->params.hue_bands[red].value[0], 0.98f);
    EXPECT_LE(state->params.hue_bands[red].value[0], 1.0f);

    // Two pixels right of the bottom is just past half a turn, so the shift wraps to just above
    // −1.
    screen->move_mouse(ImVec2(bottom.x + 2, bottom.y));
    frames();
    EXPECT_LT(state->params.hue_bands[red].value[0], -0.98f);
    EXPECT_GE(state->params.hue_bands[red].value[0], -1.0f);
    release();
}

class HueDiscSweep : public HueDisc, public testing::WithParamInterface<size_t> {};

TEST_P(HueDiscSweep, PointFollowsTheMouseRoundTheDiscWithTheShiftInRange)
{
    start_disc();
    const size_t band = GetParam();
    screen->move_mouse(marker(band));
    screen->press(MouseButton::left);
    frames();
    // 24 steps of 1/24 turn take the point all the way round. The extra 0.01 keeps step 12 off the
    // exact half turn, where the shift could be either end.
    for (int step = 1; step <= 24; ++step) {
        const ImVec2 target = at(grading::hue_band_hues[band] + static_cast<float>(step) / 24 + 0.01f, 0.7f);
        const ImVec2 mouse(std::floor(target.x), std::floor(target.y)); // where ImGui sees it
        screen->move_mouse(mouse);
        frames();
        const float h = state->params.hue_bands[band].value[0];
        ASSERT_GE(h, -1.0f) << "step " << step;
        ASSERT_LE(h, 1.0f) << "step " << step;
        // The +1 keeps fmod's argument positive for shifts down to −1. remainder then compares
        // angles modulo one turn, so 0.999 and 0.001 differ by only 0.002.
        float drawn = std::fmod(grading::hue_band_hues[band] + h / 2 + 1, 1.0f);
        EXPECT_NEAR(std::remainder(drawn - turns_of(mouse), 1.0f), 0.0f, 1e-4f) << "step " << step;
    }
    release();
}

INSTANTIATE_TEST_SUITE_P(Bands, HueDiscSweep, testing::Values(red, orange, cyan, magenta));

// What Shift and Ctrl, held during one drag, should do: which values change, and which guide is
// drawn in white, a ray or a circle.
struct KeyCase {
    const char* name;
    bool shift;
    bool ctrl;
    bool hue_changes;
    bool offset_changes;
    bool ray;
    bool circle;
};

class HueDiscKeys : public HueDisc, public testing::WithParamInterface<KeyCase> {};

TEST_P(HueDiscKeys, ShiftKeepsTheHueCtrlKeepsTheOffsetAndTheGuideShowsWhich)
{
    const KeyCase& c = GetParam();
    start_disc();
    screen->hold(ModifierKey::shift, c.shift);
    screen->hold(ModifierKey::ctrl, c.ctrl);
    // Green's base is 1/3 turn. Dragging to 0.4 turns at 0.9 of the radius gives a shift of 2 ×
    // (0.4 − 1/3) ≈ 0.133 and a luma of 0.62, where each is allowed to change.
    press_and_move(marker(green), at(0.4f, 0.9f));

    const grading::HueBandParam& band = state->params.hue_bands[green];
    EXPECT_TRUE(band.dirty); // marked even when neither value may change
    EXPECT_NEAR(band.value[0], c.hue_changes ? 2 * (0.4f - 1.0f / 3) : 0.0f, hue_tolerance);
    EXPECT_NEAR(band.value[2], c.offset_changes ? 2 * 0.81f - 1 : 0.0f, offset_tolerance);
    EXPECT_EQ(band.value[1], 0.0f);

    // The ray runs from the centre through the point to the edge; the circle
    // runs through the point all round.
    const float point_turns = turns_of(marker(green));
    const float point_fraction = grading_test::distance(marker(green), centre) / radius;
    // The ray is sampled near the edge, on the point's angle. The circle is sampled half a turn
    // round, at the point's radius, where no ray reaches.
    EXPECT_EQ(colour_near(at(point_turns, 0.97f), white), c.ray);
    EXPECT_EQ(colour_near(at(point_turns + 0.5f, point_fraction), white), c.circle);
    release();
}

// With both keys held neither value moves, and only the ray is drawn.
INSTANTIATE_TEST_SUITE_P(Keys, HueDiscKeys,
                         testing::Values(KeyCase{"Neither", false, false, true, true, false, false},
                                         KeyCase{"Shift", true, false, false, true, true, false},
                                         KeyCase{"Ctrl", false, true, true, false, false, true},
                                         KeyCase{"Both", true, true, false, false, true, false}),
                         support::case_name);

// ---------------------------------------------------------------------------
// Clicks

struct ResetCase {
    const char* name;
    float distance; // from the band's point, in pixels
    bool resets;
};

class HueDiscReset : public HueDisc, public testing::WithParamInterface<ResetCase> {};

TEST_P(HueDiscReset, RightClickResetsTheBandUnderTheMouse)
{
    const ResetCase& c = GetParam();
    start_disc();
    const std::vector<float> edited{0.1f, 0.2f, 0.3f};
    load_band(green, edited);
    const ImVec2 point = marker(green);
    // Counts are reset, so only the right click's writes are counted.
    host.reset_call_counts();

    click(ImVec2(point.x + c.distance, point.y), MouseButton::right);

    const std::vector<float> expected = c.resets ? std::vector<float>{0, 0, 0} : edited;
    EXPECT_EQ(runtime->uniform_values<float>(fx, "E_COLORISTA_HSL_GREEN"), expected);
    EXPECT_EQ(std::vector<float>(state->params.hue_bands[green].value.begin(), state->params.hue_bands[green].value.end()),
              expected);
    // A reset writes the band's uniform once; a miss writes nothing.
    EXPECT_EQ(host.call_counts()[Call::set_uniform_value_float], c.resets ? 1u : 0u);
}

// 15 pixels away still hits the point and 17 misses, so the hit distance lies between them.
INSTANTIATE_TEST_SUITE_P(Distances, HueDiscReset,
                         testing::Values(ResetCase{"OnThePoint", 0, true}, ResetCase{"FifteenPixelsAway", 15, true},
                                         ResetCase{"SeventeenPixelsAway", 17, false},
                                         ResetCase{"FortyPixelsAway", 40, false}),
                         support::case_name);

TEST_F(HueDisc, ClickAwayFromEveryPointClearsTheSelection)
{
    start_disc();
    screen->hold(ModifierKey::shift, true);
    const ImVec2 point = marker(orange);
    click(point);
    // The click selects orange, and the selection is seen through its ray, drawn while Shift is
    // held.
    EXPECT_TRUE(colour_near(at(turns_of(point), 0.97f), white)); // selected: its ray shows

    // A click in empty space clears the selection.
    click(at(0.1f, 0.3f));
    EXPECT_FALSE(colour_near(at(turns_of(point), 0.97f), white));
    const auto before = all_values();
    host.reset_call_counts();
    screen->hold(ModifierKey::shift, false);
    // A drag that starts away from every point moves no band and writes nothing.
    drag(at(0.1f, 0.3f), at(0.6f, 0.9f));
    EXPECT_EQ(all_values(), before);
    EXPECT_EQ(host.call_counts()[Call::set_uniform_value_float], 0u);
}

// Every point at the centre: the first band of equally near ones is picked.
TEST_F(HueDisc, OfEquallyNearPointsTheFirstBandIsPicked)
{
    start_disc();
    // Saturation and luma of −1 put every band's point at the centre.
    for (const char* uniform : band_uniforms)
        ASSERT_TRUE(runtime->set_uniform_values<float>(fx, uniform, {0, -1, -1}));
    host.set_current_preset_path(*runtime, "bands.ini");
    frames();

    // Dragging outward from the centre moves only red, the first band in order.
    drag(centre, at(0.5f, 0.9f));
    EXPECT_GT(state->params.hue_bands[red].value[2], 0.0f);
    for (size_t band = 1; band < grading::hue_band_count; ++band)
        EXPECT_EQ(state->params.hue_bands[band].value, (std::array<float, 3>{0, -1, -1})) << band;
}

TEST_F(HueDisc, DragKeepsTheBandPickedAtTheClick)
{
    start_disc();
    screen->move_mouse(marker(yellow));
    screen->press(MouseButton::left);
    frames();
    // Across the orange point and on to the top.
    screen->move_mouse(marker(orange));
    frames();
    screen->move_mouse(at(0, 0.5f));
    frames();
    // Yellow was picked at the press, so passing over orange leaves orange untouched.
    release();
    EXPECT_EQ(state->params.hue_bands[orange].value, (std::array<float, 3>{0, 0, 0}));
    // Ending at the top, 0 turns, gives yellow a shift of 2 × (0 − 1/6) = −1/3; at half the radius
    // the luma is 2 × 0.25 − 1 = −0.5.
    EXPECT_NEAR(state->params.hue_bands[yellow].value[0], -2.0f / 6, hue_tolerance);
    EXPECT_NEAR(state->params.hue_bands[yellow].value[2], -0.5f, offset_tolerance);
}

} // namespace
