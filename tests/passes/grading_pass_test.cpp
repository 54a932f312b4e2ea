// The grading effect's stages: direction of each control, identity at the
// defaults and when bypassed, monotone tone stages, and the curve texture
// applied texel for texel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "grading_pass.hpp"

namespace {

using standin::GradingValues;
using standin::Rgb;

// Builds an identity curve: texel i holds i in red, green and blue and 255 in alpha, so level 200
// looks up 200 again. The loop writes bytes 0 to 1023, so curve_texel_bytes must be at least 256
// texels of 4 bytes.
std::vector<uint8_t> identity_texels()
{
    std::vector<uint8_t> texels(standin::curve_texel_bytes);
    for (size_t i = 0; i < 256; ++i) {
        texels[i * 4] = texels[i * 4 + 1] = texels[i * 4 + 2] = static_cast<uint8_t>(i);
        texels[i * 4 + 3] = 255;
    }
    return texels;
}

// Spread between the largest and smallest channel. It is 0 for any grey, and 0.15 for muted {0.55,
// 0.45, 0.40}.
float chroma(Rgb c)
{
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

// Red minus blue: 0 for any grey, positive once red leads blue.
float warmth(Rgb c)
{
    return c.r - c.b;
}

// One row of the direction test. The edit is applied to default values, the input is graded, and
// the measure must move the way rises says. Then setting the bypass flag alone must give the input
// back.
struct StageCase {
    const char* name;
    std::function<void(GradingValues&)> edit;
    // Pointer to a bool member, so each row can name its own stage's flag and the test sets it
    // with values.*bypass.
    bool GradingValues::*bypass;
    Rgb input;
    std::function<float(Rgb)> measure;
    bool rises; // the measure goes up with the edit
};

// Greys at 0.15, 0.5 and 0.85 sit in the dark, middle and light ranges the tone cases aim at. The
// muted colour has a little chroma for saturation and vibrance to grow, and red is a saturated hue
// for the red band cases.
const Rgb dark{0.15f, 0.15f, 0.15f};
const Rgb mid{0.5f, 0.5f, 0.5f};
const Rgb light{0.85f, 0.85f, 0.85f};
const Rgb muted{0.55f, 0.45f, 0.40f};
const Rgb red{0.8f, 0.2f, 0.2f};

// Built once on the first call as a function-local static and returned by reference, so the
// std::function members are not rebuilt for each use.
const std::vector<StageCase>& stage_cases()
{
    static const std::vector<StageCase> cases = {
        {"warmer above 6500 K", [](GradingValues& v) { v.temperature = 9000; }, &GradingValues::bypass_white_balance,
         mid, warmth, true},
        {"cooler below 6500 K", [](GradingValues& v) { v.temperature = 3200; }, &GradingValues::bypass_white_balance,
         mid, warmth, false},
        {"lab a towards magenta", [](GradingValues& v) { v.lab_a = 0.5f; }, &GradingValues::bypass_white_balance, mid,
         [](Rgb c) { return c.g; }, false},
        {"lab b towards yellow", [](GradingValues& v) { v.lab_b = 0.5f; }, &GradingValues::bypass_white_balance, mid,
         [](Rgb c) { return c.b; }, false},
        {"exposure up", [](GradingValues& v) { v.exposure = 0.5f; }, &GradingValues::bypass_exposure, mid,
         standin::luma, true},
        {"exposure down", [](GradingValues& v) { v.exposure = -0.5f; }, &GradingValues::bypass_exposure, mid,
         standin::luma, false},
        {"contrast darkens darks", [](GradingValues& v) { v.contrast = 0.5f; }, &GradingValues::bypass_exposure, dark,
         standin::luma, false},
        {"contrast lightens lights", [](GradingValues& v) { v.contrast = 0.5f; }, &GradingValues::bypass_exposure,
         light, standin::luma, true},
        {"gamma lifts mid tones", [](GradingValues& v) { v.gamma = 0.5f; }, &GradingValues::bypass_exposure, mid,
         standin::luma, true},
        {"filmic gamma lifts mid tones", [](GradingValues& v) { v.filmic_gamma = 0.5f; },
         &GradingValues::bypass_exposure, mid, standin::luma, true},
        {"saturation", [](GradingValues& v) { v.saturation = 0.5f; }, &GradingValues::bypass_exposure, muted, chroma,
         true},
        {"vibrance", [](GradingValues& v) { v.vibrance = 0.5f; }, &GradingValues::bypass_exposure, muted, chroma, true},
        {"shadows", [](GradingValues& v) { v.shadows = 0.5f; }, &GradingValues::bypass_dynamic_range,
         Rgb{0.1f, 0.1f, 0.1f}, standin::luma, true},
        {"darks", [](GradingValues& v) { v.darks = -0.5f; }, &GradingValues::bypass_dynamic_range,
         Rgb{0.35f, 0.35f, 0.35f}, standin::luma, false},
        {"lights", [](GradingValues& v) { v.lights = 0.5f; }, &GradingValues::bypass_dynamic_range,
         Rgb{0.65f, 0.65f, 0.65f}, standin::luma, true},
        {"highlights", [](GradingValues& v) { v.highlights = -0.5f; }, &GradingValues::bypass_dynamic_range,
         Rgb{0.9f, 0.9f, 0.9f}, standin::luma, false},
        {"shadow wheel tints darks red",
         [](GradingValues& v) {
             // Range 0 at hue 0 and full saturation; the row expects red to gain on green in a
             // dark grey.
             v.tone_hue[0] = 0;
             v.tone_saturation[0] = 1;
         },
         &GradingValues::bypass_split_tone, dark, [](Rgb c) { return c.r - c.g; }, true},
        {"highlight wheel tints lights blue",
         [](GradingValues& v) {
             // Range 2 at two thirds of a turn; the row expects blue to gain on red in a light
             // grey.
             v.tone_hue[2] = 2.0f / 3.0f;
             v.tone_saturation[2] = 1;
         },
         &GradingValues::bypass_split_tone, light, [](Rgb c) { return c.b - c.r; }, true},
        {"red band shifts hue towards yellow", [](GradingValues& v) { v.hue_bands[0] = {0.2f, 0, 0}; },
         &GradingValues::bypass_hue_bands, red, [](Rgb c) { return c.g - c.b; }, true},
        {"red band saturation", [](GradingValues& v) { v.hue_bands[0] = {0, -0.5f, 0}; },
         &GradingValues::bypass_hue_bands, red, chroma, false},
        {"red band lightness", [](GradingValues& v) { v.hue_bands[0] = {0, 0, 0.5f}; },
         &GradingValues::bypass_hue_bands, red, standin::luma, true},
    };
    return cases;
}

// For each row, the measure must change by more than 0.01 in the stated direction. Then, with the
// edit still set, turning on only that row's bypass must return the input to float precision, so
// every other stage leaves the colour alone at its defaults.
TEST(GradingStages, EachControlMovesItsStageTheExpectedWayAndItsBypassUndoesIt)
{
    const std::vector<uint8_t> texels = identity_texels();
    for (const StageCase& c : stage_cases()) {
        SCOPED_TRACE(c.name);
        // Fresh defaults for each row, so one row's edit never carries into the next.
        GradingValues values;
        c.edit(values);
        const Rgb out = standin::grade(values, texels, c.input);
        const float before = c.measure(c.input);
        const float after = c.measure(out);
        // The 0.01 margin keeps rounding noise from counting as a move.
        if (c.rises)
            EXPECT_GT(after, before + 0.01f);
        else
            EXPECT_LT(after, before - 0.01f);

        // The edit stays in values; only the flag changes, so a matching output shows the bypass
        // skips the edited stage.
        values.*c.bypass = true;
        const Rgb bypassed = standin::grade(values, texels, c.input);
        EXPECT_FLOAT_EQ(bypassed.r, c.input.r);
        EXPECT_FLOAT_EQ(bypassed.g, c.input.g);
        EXPECT_FLOAT_EQ(bypassed.b, c.input.b);
    }
}

TEST(GradingStages, DefaultValuesLeaveEveryColourWithinOneStep)
{
    const GradingValues defaults;
    std::vector<uint8_t> pixels;
    // Steps of 15 give 0, 15, …, 255: 18 levels per channel and 18³ = 5832 pixels. Alpha 200 lets
    // the byte comparison below also check that alpha passes through.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15)
                pixels.insert(pixels.end(), {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                             static_cast<uint8_t>(b), 200});
    std::vector<uint8_t> graded = pixels;
    standin::grade_pixels(defaults, identity_texels(), graded);
    // Every byte, alpha included, may differ by at most one 8-bit step for rounding.
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_LE(std::abs(graded[i] - pixels[i]), 1) << "byte " << i;

    // Each stage on its own is the identity at its defaults too, bypass or not.
    for (int level = 0; level < 256; ++level) {
        // The colour {v, 1 − v, v/2} mixes hues across the range. Level 255 gives {1, 0, 0.5};
        // level 0 gives {0, 1, 0}.
        const float v = static_cast<float>(level) / 255.0f;
        const Rgb c{v, 1.0f - v, 0.5f * v};
        // Each stage is called alone with defaults and must stay within half an 8-bit step of its
        // input.
        for (const Rgb out : {standin::white_balance(defaults, c), standin::exposure_stage(defaults, c),
                              standin::dynamic_range(defaults, c), standin::split_tone(defaults, c),
                              standin::hue_bands(defaults, c)}) {
            EXPECT_NEAR(out.r, c.r, 0.5f / 255);
            EXPECT_NEAR(out.g, c.g, 0.5f / 255);
            EXPECT_NEAR(out.b, c.b, 0.5f / 255);
        }
    }
}

TEST(GradingStages, ToneControlsKeepTheOrderOfGreyLevels)
{
    // One setter per tone control. The last one sets all four range controls at once in
    // alternating directions, so their combined effect is checked too.
    const std::vector<std::function<void(GradingValues&, float)>> controls = {
        [](GradingValues& v, float x) { v.exposure = x; },   [](GradingValues& v, float x) { v.contrast = x; },
        [](GradingValues& v, float x) { v.gamma = x; },      [](GradingValues& v, float x) { v.filmic_gamma = x; },
        [](GradingValues& v, float x) { v.shadows = x; },    [](GradingValues& v, float x) { v.darks = x; },
        [](GradingValues& v, float x) { v.lights = x; },     [](GradingValues& v, float x) { v.highlights = x; },
        [](GradingValues& v, float x) {
            v.shadows = x;
            v.darks = -x;
            v.lights = x;
            v.highlights = -x;
        },
    };
    for (size_t k = 0; k < controls.size(); ++k)
        for (const float amount : {-1.0f, -0.4f, 0.4f, 1.0f}) {
            GradingValues values;
            controls[k](values, amount);
            // Starts below any luma, so level 0 always passes.
            float previous = -1;
            // Grey levels 0, 0.001, …, 1 in rising order. Output luma may never fall by more than
            // 1e-5 from the level before, and must be finite.
            for (int level = 0; level <= 1000; ++level) {
                const float v = static_cast<float>(level) / 1000.0f;
                const float out = standin::luma(standin::grade(values, {}, Rgb{v, v, v}));
                ASSERT_GE(out, previous - 1e-5f) << "control " << k << ", amount " << amount << ", level " << v;
                ASSERT_TRUE(std::isfinite(out));
                previous = out;
            }
        }
}

// The curve texture is checked exactly. Each channel of a graded grey must equal that channel's
// texel at the same level, with no tolerance.
TEST(GradingStages, TheCurveTextureIsAppliedTexelForTexel)
{
    std::vector<uint8_t> texels(standin::curve_texel_bytes);
    for (size_t i = 0; i < 256; ++i) {
        // Red is inverted, green halved and blue doubled. For level 200 the texel is 55, 100, 255.
        texels[i * 4 + 0] = static_cast<uint8_t>(255 - i);
        texels[i * 4 + 1] = static_cast<uint8_t>(i / 2);
        // Doubling passes 255 from level 128 (256), so the cap holds blue at 255 from there up.
        texels[i * 4 + 2] = static_cast<uint8_t>(std::min<size_t>(255, i * 2));
        texels[i * 4 + 3] = 255;
    }
    std::vector<uint8_t> pixels;
    for (int level = 0; level < 256; ++level)
        pixels.insert(pixels.end(), {static_cast<uint8_t>(level), static_cast<uint8_t>(level),
                                     static_cast<uint8_t>(level), 255});
    // The grey ramp has one pixel per level, so pixel level reads texel level when the other
    // stages are at their defaults.
    standin::grade_pixels(GradingValues{}, texels, pixels);
    for (size_t level = 0; level < 256; ++level)
        for (size_t channel = 0; channel < 3; ++channel)
            ASSERT_EQ(pixels[level * 4 + channel], texels[level * 4 + channel])
                << "level " << level << ", channel " << channel;
}

TEST(GradingStages, ACurveTextureNeverFilledIsLeftOut)
{
    // What an effect holds before the add-on wrote its curves: all zeros.
    const std::vector<uint8_t> empty(standin::curve_texel_bytes, 0);
    // Two pixels with spread channel values; the whole buffer must come back byte for byte.
    std::vector<uint8_t> pixels = {10, 128, 250, 255, 0, 0, 0, 255};
    const std::vector<uint8_t> original = pixels;
    standin::grade_pixels(GradingValues{}, empty, pixels);
    EXPECT_EQ(pixels, original);
}

// Presets from before the wheels kept their hues in [0, 1) hold hues down to
// -0.5: a hue and the same hue a turn on tint alike.
TEST(GradingStages, SplitToningHuesArePeriodic)
{
    // Hues in [-0.5, 0) are each compared with the same hue one turn on. For example, -0.25 is
    // compared with 0.75 in each of the three ranges and on four inputs.
    for (const float hue : {-0.5f, -0.402f, -0.25f, -0.01f}) {
        for (size_t range = 0; range < 3; ++range) {
            GradingValues negative;
            negative.tone_hue[range] = hue;
            negative.tone_saturation[range] = 1;
            GradingValues positive = negative;
            // Only the hue differs between the two values sets; saturation 1 makes any difference
            // in tint show.
            positive.tone_hue[range] = hue + 1;
            for (const Rgb input : {dark, mid, light, muted}) {
                const Rgb a = standin::split_tone(negative, input);
                const Rgb b = standin::split_tone(positive, input);
                EXPECT_NEAR(a.r, b.r, 1e-5f) << hue << ", range " << range;
                EXPECT_NEAR(a.g, b.g, 1e-5f) << hue << ", range " << range;
                EXPECT_NEAR(a.b, b.b, 1e-5f) << hue << ", range " << range;
            }
        }
    }
}

TEST(GradingStages, TemperaturesOutsideTheSliderStayInRange)
{
    // Zero, a negative value and 1e9 kelvin each give channels within [0, 1] for mid grey.
    for (const float kelvin : {0.0f, -100.0f, 1e9f}) {
        GradingValues values;
        values.temperature = kelvin; // clamped: never a division by zero
        const Rgb out = standin::white_balance(values, mid);
        for (const float channel : {out.r, out.g, out.b}) {
            EXPECT_GE(channel, 0.0f) << kelvin;
            EXPECT_LE(channel, 1.0f) << kelvin;
        }
    }
}

} // namespace
