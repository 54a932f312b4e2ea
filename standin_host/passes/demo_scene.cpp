/*
 * Renders the built-in test picture by evaluating a float colour at each pixel centre, in
 * coordinates normalised to 0..1, and writing it as 8-bit RGB into an opaque image. pixel splits
 * the frame into horizontal bands by v, and the helpers compute each band's colour. The colours
 * can leave the 0..1 range and are clamped only when they are converted to bytes.
 */
#include "demo_scene.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace standin {

namespace {

struct Colour {
    float r, g, b;
};

// Four rows of six patches, read row by row by chart_or_frame.
constexpr std::array<Colour, 24> chart = {{
    {0.42f, 0.28f, 0.20f}, {0.66f, 0.47f, 0.36f}, {0.90f, 0.72f, 0.62f},
    {0.45f, 0.62f, 0.85f}, {0.30f, 0.48f, 0.20f}, {0.86f, 0.78f, 0.58f},
    {0.80f, 0.15f, 0.15f}, {0.92f, 0.55f, 0.12f}, {0.92f, 0.85f, 0.20f},
    {0.20f, 0.65f, 0.25f}, {0.15f, 0.70f, 0.78f}, {0.18f, 0.28f, 0.75f},
    {0.50f, 0.25f, 0.65f}, {0.80f, 0.25f, 0.60f}, {0.45f, 0.30f, 0.15f},
    {0.50f, 0.50f, 0.20f}, {0.10f, 0.45f, 0.45f}, {0.10f, 0.15f, 0.35f},
    {0.05f, 0.05f, 0.05f}, {0.20f, 0.20f, 0.20f}, {0.35f, 0.35f, 0.35f},
    {0.50f, 0.50f, 0.50f}, {0.70f, 0.70f, 0.70f}, {0.95f, 0.95f, 0.95f},
}};

Colour mix(Colour a, Colour b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour scaled(Colour c, float k)
{
    return {c.r * k, c.g * k, c.b * k};
}

// Hue is in turns and each channel is a triangle wave: hue 0 gives (1,0,0) and hue 1/3 gives
// (0,1,0).
Colour hue_colour(float hue)
{
    const auto channel = [&](float offset) {
        const float h = hue + offset;
        return std::clamp(std::fabs((h - std::floor(h)) * 6.0f - 3.0f) - 1.0f, 0.0f, 1.0f);
    };
    return {channel(0.0f), channel(2.0f / 3.0f), channel(1.0f / 3.0f)};
}

Colour sky(float u, float v)
{
    const Colour top{0.14f, 0.30f, 0.60f};
    const Colour horizon{0.74f, 0.85f, 0.94f};
    // Across the sky band v runs from 0 to 0.38, so the ratio runs from 0 to 1; the power 1.5
    // keeps the upper sky near the top colour for longer.
    const Colour c = mix(top, horizon, std::pow(v / 0.38f, 1.5f));
    const float du = (u - 0.82f) * 1.6f;
    const float dv = v - 0.12f;
    // A Gaussian peaking at 1 around (0.82, 0.12); scaling du by 1.6 makes the glow narrower
    // across than down.
    const float glow = std::exp(-(du * du + dv * dv) / 0.006f);
    return mix(c, {1.0f, 0.95f, 0.82f}, glow);
}

// A lit ellipsoid of `skin` centred at (cu, cv), or nothing outside it.
bool oval(float u, float v, float cu, float cv, float ru, float rv, Colour skin, Colour& out)
{
    const float x = (u - cu) / ru;
    const float y = (v - cv) / rv;
    const float d = x * x + y * y;
    if (d >= 1.0f)
        return false;
    // z is the height of the unit sphere above this point, and it is used as the normal's forward
    // part.
    const float z = std::sqrt(1.0f - d);
    // Light from the upper left and in front.
    const float lit = std::max(0.0f, -0.45f * x - 0.45f * y + 0.77f * z);
    // Ambient 0.35 plus up to 0.75 of light; the light vector's length is about 1, so the factor
    // can exceed 1 and is clamped in to_byte.
    out = scaled(skin, 0.35f + 0.75f * lit);
    return true;
}

Colour chart_or_frame(float u, float v)
{
    // Maps u from 0.03 to 0.47 onto six columns and v from 0.40 to 0.60 onto four rows; u = 0.25
    // gives cu = 3, which is column 3.
    const float cu = (u - 0.03f) / 0.44f * 6.0f;
    const float cv = (v - 0.40f) / 0.20f * 4.0f;
    const Colour frame{0.08f, 0.08f, 0.08f};
    if (cu < 0 || cv < 0 || cu >= 6 || cv >= 4)
        return frame;
    const float fu = cu - std::floor(cu);
    const float fv = cv - std::floor(cv);
    // The outer 8% of each cell is frame, so dark lines separate the patches.
    if (fu < 0.08f || fu > 0.92f || fv < 0.08f || fv > 0.92f)
        return frame;
    // The bounds check above keeps this index between 0 and 23.
    return chart[static_cast<size_t>(cv) * 6 + static_cast<size_t>(cu)];
}

Colour middle(float u, float v)
{
    // The left half holds the chart and the right half holds the ovals on foliage.
    if (u < 0.5f)
        return chart_or_frame(u, v);
    Colour c;
    if (oval(u, v, 0.64f, 0.50f, 0.07f, 0.105f, {0.92f, 0.72f, 0.60f}, c))
        return c;
    if (oval(u, v, 0.84f, 0.50f, 0.07f, 0.105f, {0.56f, 0.37f, 0.26f}, c))
        return c;
    // A product of sines in 0..1 that gives the foliage its blotchy texture.
    const float leaves = 0.5f + 0.5f * std::sin(u * 90.0f) * std::sin(v * 70.0f);
    return mix({0.06f, 0.14f, 0.05f}, {0.16f, 0.30f, 0.10f}, leaves);
}

Colour pixel(float u, float v)
{
    if (v < 0.38f)
        return sky(u, v);
    if (v < 0.62f)
        return middle(u, v);
    // Full hue at v = 0.62, fading linearly to mid grey at v = 0.80.
    if (v < 0.80f)
        return mix(hue_colour(u), {0.5f, 0.5f, 0.5f}, (v - 0.62f) / 0.18f);
    if (v < 0.90f)
        return {u, u, u};
    // u = 0.5 gives step 5, which is 0.5 grey; the min caps the count at 10, which is white.
    const float step = std::min(std::floor(u * 11.0f), 10.0f) / 10.0f;
    return {step, step, step};
}

uint8_t to_byte(float v)
{
    // The clamp is needed because the lit ovals can exceed 1.
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

} // namespace

Image demo_scene(int width, int height)
{
    // Alpha starts at 255 and is never written again; the loops use the image's own dimensions.
    Image image = make_image(width, height, Rgba8{0, 0, 0, 255});
    for (int y = 0; y < image.height; ++y) {
        // Sampling at pixel centres keeps the pattern symmetric at any size.
        const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(image.height);
        for (int x = 0; x < image.width; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(image.width);
            const Colour c = pixel(u, v);
            // Row-major, 4 bytes per pixel, computed in size_t so large images do not overflow
            // int.
            uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                                                static_cast<size_t>(x)) * 4;
            p[0] = to_byte(c.r);
            p[1] = to_byte(c.g);
            p[2] = to_byte(c.b);
        }
    }
    return image;
}

} // namespace standin
