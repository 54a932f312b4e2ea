/*
 * Makes the picture the effects receive as the game's frame. generated_scene paints a hue sweep
 * across the width with brightness falling from top to bottom, and a bottom eighth of 11 grey
 * steps. fit_scene resamples any image to a target size by nearest pixel and makes it opaque, and
 * draw_scene copies a picture of exactly the runtime's size into its back buffer. put writes
 * tightly packed RGBA8 rows.
 */
#include "scene.hpp"

#include <algorithm>
#include <cmath>

namespace standin {

namespace {

// Clamps to 0..1 before scaling and rounds to nearest: 0.5 gives 127.5, which becomes 128.
uint8_t to_byte(float value)
{
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Hue in turns, full saturation, given value.
Rgba8 hue_colour(float hue, float value)
{
    // The hue wraps by its fractional part, so 1.25 acts as 0.25: h = 1.5, sector 1, f = 0.5,
    // giving r = 0.5, g = 1, b = 0.
    const float h = (hue - std::floor(hue)) * 6.0f;
    const float f = h - std::floor(h);
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(h) % 6) {
    case 0: r = 1; g = f; break;
    case 1: r = 1 - f; g = 1; break;
    case 2: g = 1; b = f; break;
    case 3: g = 1 - f; b = 1; break;
    case 4: r = f; b = 1; break;
    default: r = 1; b = 1 - f; break;
    }
    // Softened towards grey, as a photograph's colours are.
    const auto soft = [&](float c) { return to_byte(value * (0.35f + 0.65f * c)); };
    return {soft(r), soft(g), soft(b), 255};
}

void put(Image& image, int x, int y, Rgba8 colour)
{
    // Offset (y * width + x) * 4 in row-major order; the callers shown loop x and y only within
    // the image.
    uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4;
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    p[3] = colour.a;
}

} // namespace

Image generated_scene(int width, int height)
{
    Image image = make_image(width, height, Rgba8{0, 0, 0, 255});
    // With height 960 the band is 120 rows, the rows with y of 840 and above.
    const int grey_band = height / 8;
    for (int y = 0; y < height; ++y) {
        const bool greys = y >= height - grey_band;
        // Value runs from 1 at the top row to near 0 at the band's top edge. The max with 1 keeps
        // the divisor positive when height minus the band is 0.
        const float value = 1.0f - static_cast<float>(y) / static_cast<float>(std::max(height - grey_band, 1));
        for (int x = 0; x < width; ++x) {
            const float across = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
            if (greys) {
                // Gives 11 grey levels, 0 to 1 in tenths. With width 1100, x = 550 gives across
                // 0.5005, step 5, grey 0.5, byte 128.
                const uint8_t grey = to_byte(std::floor(across * 11.0f) / 10.0f);
                put(image, x, y, {grey, grey, grey, 255});
            } else {
                // Scaling into 0.1..1 keeps the lowest colour rows from going fully black.
                put(image, x, y, hue_colour(across, 0.1f + 0.9f * value));
            }
        }
    }
    return image;
}

Image fit_scene(const Image& scene, int width, int height)
{
    Image fitted = make_image(width, height, Rgba8{0, 0, 0, 255});
    // A malformed or empty scene still yields a black, opaque picture of the requested size.
    if (!is_well_formed(scene) || scene.width <= 0 || scene.height <= 0)
        return fitted;
    for (int y = 0; y < fitted.height; ++y) {
        // The product is taken in 64 bits so large sizes cannot overflow int. Scene height 480
        // fitted to 960 maps y = 101 to 101 * 480 / 960 = 50.
        const int from_y = static_cast<int>(static_cast<int64_t>(y) * scene.height / fitted.height);
        for (int x = 0; x < fitted.width; ++x) {
            const int from_x = static_cast<int>(static_cast<int64_t>(x) * scene.width / fitted.width);
            Rgba8 colour = pixel_at(scene, from_x, from_y);
            // The source's alpha is dropped so the back buffer always gets an opaque picture.
            colour.a = 255;
            put(fitted, x, y, colour);
        }
    }
    return fitted;
}

bool draw_scene(EffectRuntime& runtime, const Image& fitted)
{
    // Sizes must match exactly, and fit_scene is what makes a picture match.
    if (fitted.width != static_cast<int>(runtime.width()) || fitted.height != static_cast<int>(runtime.height()))
        return false;
    return runtime.device().write_pixels(runtime.back_buffer(), std::span<const uint8_t>(fitted.pixels));
}

} // namespace standin
