// The histogram and waveform of known images, and the LUT lookup through
// identity and known strips, including the cases that must pass through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "demo_scene.hpp"
#include "lut_pass.hpp"
#include "scope_pass.hpp"

namespace {

// RGBA bytes for `pixels` copies of one colour, 4 bytes each.
std::vector<uint8_t> solid(size_t pixels, standin::Rgba8 colour)
{
    std::vector<uint8_t> rgba(pixels * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = colour.r;
        rgba[i + 1] = colour.g;
        rgba[i + 2] = colour.b;
        rgba[i + 3] = colour.a;
    }
    return rgba;
}

TEST(Histogram, BinsHoldTheShareOfPixelsAtEachLevel)
{
    // Three quarters pure red, one quarter grey 128.
    std::vector<uint8_t> image = solid(12, {255, 0, 0, 255});
    const std::vector<uint8_t> grey = solid(4, {128, 128, 128, 255});
    image.insert(image.end(), grey.begin(), grey.end());
    // The 16 pixels form a 4x4 image. Bins are laid out as level × 4 + channel: red, green, blue,
    // then a fourth channel that the expectations below treat as luma. Each bin holds that level's
    // share of the pixels.
    const std::array<float, 1024> bins = standin::histogram_bins(image, 4, 4);

    // Red's luma is 0.2126 × 255 = 54.2, which rounds to bin 54. Grey 128 lands in bin 128 in all
    // four channels.
    const size_t red_luma = static_cast<size_t>(std::lround(0.2126 * 255));
    const auto bin = [&](size_t level, size_t channel) { return bins[level * 4 + channel]; };
    EXPECT_FLOAT_EQ(bin(255, 0), 0.75f);
    EXPECT_FLOAT_EQ(bin(128, 0), 0.25f);
    EXPECT_FLOAT_EQ(bin(0, 1), 0.75f);
    EXPECT_FLOAT_EQ(bin(128, 1), 0.25f);
    EXPECT_FLOAT_EQ(bin(0, 2), 0.75f);
    EXPECT_FLOAT_EQ(bin(red_luma, 3), 0.75f);
    EXPECT_FLOAT_EQ(bin(128, 3), 0.25f);
    // Each channel's shares add up to the whole image, 1.
    for (size_t channel = 0; channel < 4; ++channel) {
        float total = 0;
        for (size_t level = 0; level < 256; ++level)
            total += bin(level, channel);
        EXPECT_FLOAT_EQ(total, 1.0f) << channel;
    }
}

TEST(Histogram, AnEvenRampStaysWellUnderTheTopOfThePlot)
{
    std::vector<uint8_t> ramp;
    for (int level = 0; level < 256; ++level)
        ramp.insert(ramp.end(), {static_cast<uint8_t>(level), static_cast<uint8_t>(level),
                                 static_cast<uint8_t>(level), 255});
    // One pixel per level over 256 pixels gives each share 1/256 ≈ 0.0039. Times 100 that is 0.39,
    // under 1.
    const std::array<float, 1024> bins = standin::histogram_bins(ramp, 256, 1);
    for (const float share : bins)
        EXPECT_LT(share * 100, 1.0f); // the add-on's scaling
}

TEST(Waveform, ModesDifferAndEachShowsTheImage)
{
    const standin::Image scene = standin::demo_scene(320, 240);
    // The waveform of an empty image is the background alone; each mode's picture must differ from
    // it.
    const standin::Image blank = standin::waveform({}, 0, 0, standin::WaveformMode::luma, 512, 256);
    std::vector<standin::Image> pictures;
    for (const standin::WaveformMode mode :
         {standin::WaveformMode::luma, standin::WaveformMode::rgb, standin::WaveformMode::parade}) {
        pictures.push_back(standin::waveform(scene.pixels, scene.width, scene.height, mode, 512, 256));
        // Each picture is 512x256 RGBA whatever the source size.
        ASSERT_EQ(pictures.back().pixels.size(), size_t{512} * 256 * 4);
        EXPECT_NE(pictures.back().pixels, blank.pixels) << "mode " << pictures.size() - 1 << " is empty";
    }
    EXPECT_NE(pictures[0].pixels, pictures[1].pixels);
    EXPECT_NE(pictures[1].pixels, pictures[2].pixels);
    EXPECT_NE(pictures[0].pixels, pictures[2].pixels);
}

TEST(Waveform, ParadeShowsEachChannelInItsThird)
{
    // Pure red: the red third has a trace at the top, green and blue at the bottom.
    const std::vector<uint8_t> image = solid(64, {255, 0, 0, 255});
    // 300 pixels wide gives thirds of 100, so x 50, 150 and 250 fall in the red, green and blue
    // thirds. Row 0 is level 1 and row 255 is level 0.
    const standin::Image p = standin::waveform(image, 8, 8, standin::WaveformMode::parade, 300, 256);
    const auto at = [&](int x, int y) { return standin::pixel_at(p, x, y); };
    EXPECT_EQ(at(50, 0).r, 255);
    EXPECT_EQ(at(150, 255).g, 255);
    EXPECT_EQ(at(250, 255).b, 255);
    EXPECT_LT(at(50, 255).r, 64);  // no red at level 0
    EXPECT_LT(at(150, 0).g, 64);   // no green at level 1
    // Where red equals green the pixel is background; a green trace would have green alone.
    EXPECT_EQ(at(150, 0).r, at(150, 0).g); // ground, not a trace
}

TEST(Waveform, ModeFollowsTheScopeModeAndFallsBackToLuma)
{
    // Scope modes 2, 3 and 4 select luma, RGB and parade. Any other value, such as 17, gives luma.
    EXPECT_EQ(standin::waveform_mode(2), standin::WaveformMode::luma);
    EXPECT_EQ(standin::waveform_mode(3), standin::WaveformMode::rgb);
    EXPECT_EQ(standin::waveform_mode(4), standin::WaveformMode::parade);
    EXPECT_EQ(standin::waveform_mode(17), standin::WaveformMode::luma);
}

// A strip of `size` levels: tile t is blue t, x red, y green, through `look`.
template <typename Look>
void add_strip(std::vector<uint8_t>& atlas, int size, Look look)
{
    // y is the outer loop, so each atlas row holds all `size` tiles side by side. The strip is
    // size × size pixels wide and `size` tall; for 16 that is 256x16.
    for (int y = 0; y < size; ++y)
        for (int t = 0; t < size; ++t)
            for (int x = 0; x < size; ++x) {
                // Dividing by size − 1 makes the coordinates reach 1 exactly. With 16 levels, x =
                // 15 gives 1.0.
                const float last = static_cast<float>(size - 1);
                const standin::Rgb c = look(standin::Rgb{x / last, y / last, t / last});
                // Each channel is rounded to 8 bits, so the identity strip is only as exact as one
                // step.
                atlas.insert(atlas.end(), {static_cast<uint8_t>(std::lround(c.r * 255)),
                                           static_cast<uint8_t>(std::lround(c.g * 255)),
                                           static_cast<uint8_t>(std::lround(c.b * 255)), 255});
            }
}

// Two 16-level strips stacked in one 256x32 atlas: strip 0 is the identity, strip 1 inverts every
// channel.
struct TwoStrips {
    static constexpr int size = 16;
    TwoStrips()
    {
        add_strip(rgba, size, [](standin::Rgb c) { return c; });
        add_strip(rgba, size, [](standin::Rgb c) { return standin::Rgb{1 - c.r, 1 - c.g, 1 - c.b}; });
    }
    // The texture is size × size wide and two strips tall. Tile size and the next field are both
    // size, and the strip index picks the row.
    standin::LutAtlas atlas(int strip) const { return {rgba, size * size, size * 2, size, size, strip}; }
    std::vector<uint8_t> rgba;
};

// Red and green step by 17 (16 levels from 0 to 255) and blue by 5 (52 levels), giving 13312
// pixels. Alpha 77 shows whether alpha is left alone.
std::vector<uint8_t> colour_cube()
{
    std::vector<uint8_t> pixels;
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 5)
                pixels.insert(pixels.end(), {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                             static_cast<uint8_t>(b), 77});
    return pixels;
}

TEST(LutLookup, TheIdentityStripLeavesColoursWithinOneStep)
{
    const TwoStrips strips;
    const std::vector<uint8_t> pixels = colour_cube();
    std::vector<uint8_t> looked_up = pixels;
    // Full intensity through the identity strip must keep every byte within one step.
    standin::look_up_pixels(strips.atlas(0), 1.0f, looked_up);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_LE(std::abs(looked_up[i] - pixels[i]), 1) << "byte " << i;
}

TEST(LutLookup, AKnownStripMapsKnownColours)
{
    const TwoStrips strips;
    const std::vector<uint8_t> pixels = colour_cube();
    std::vector<uint8_t> inverted = pixels;
    standin::look_up_pixels(strips.atlas(1), 1.0f, inverted);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The expected value is 255 − v for colour bytes and unchanged for alpha. Red 34 should
        // come out near 221.
        const int expected = i % 4 == 3 ? pixels[i] : 255 - pixels[i];
        ASSERT_LE(std::abs(inverted[i] - expected), 1) << "byte " << i;
    }
    // Half intensity meets the inverse half way: grey 128 for everything.
    std::vector<uint8_t> half = pixels;
    // At half intensity v and 255 − v meet at 127.5, so every colour byte is 128 within one step.
    standin::look_up_pixels(strips.atlas(1), 0.5f, half);
    for (size_t i = 0; i < half.size(); ++i) {
        if (i % 4 != 3) {
            ASSERT_NEAR(half[i], 128, 1) << "byte " << i;
        }
    }
}

TEST(LutLookup, StripsThatDoNotFitPassThrough)
{
    const TwoStrips strips;
    struct Case {
        const char* name;
        standin::LutAtlas atlas;
    };
    const int size = TwoStrips::size;
    // Each atlas is refused in a different way: a strip index past the two strips or below zero, a
    // tile size too small, tiles wider than the texture, or rgba cut to 100 bytes. Each must leave
    // the pixels untouched.
    const std::vector<Case> cases = {
        {"strip past the bottom", strips.atlas(2)},
        {"negative strip", strips.atlas(-1)},
        {"tile size 0", {strips.rgba, size * size, size * 2, 0, size, 0}},
        {"tile size 1", {strips.rgba, size * size, size * 2, 1, size, 0}},
        {"tiles wider than the texture", {strips.rgba, size * size, size * 2, size, size + 1, 0}},
        {"pixels missing", {std::span<const uint8_t>(strips.rgba).first(100), size * size, size * 2, size, size, 0}},
    };
    const std::vector<uint8_t> pixels = colour_cube();
    for (const Case& c : cases) {
        std::vector<uint8_t> out = pixels;
        standin::look_up_pixels(c.atlas, 1.0f, out);
        EXPECT_EQ(out, pixels) << c.name;
    }
}

} // namespace
