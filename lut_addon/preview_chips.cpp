/*
 * Runs seven fixed colours through every strip of an RGBA atlas and keeps the results as RGB
 * bytes, strip after strip. A Strip is one horizontal band of tile_amount square tiles side by
 * side, starting at row top. look_up blends the two nearest tiles by blue, and in_tile blends a
 * tile's four nearest pixels by red and green. compute_preview decodes an entry's file once and
 * feeds its pixels here.
 */
#include "preview_chips.hpp"

#include <algorithm>
#include <cmath>

#include "lut_pixels.hpp"

namespace lut {

const std::array<std::array<uint8_t, 3>, preview_chip_count> preview_chip_inputs = {{
    {224, 172, 138}, // skin
    {110, 160, 225}, // sky
    {72, 118, 48},   // foliage
    {38, 38, 38},    // dark grey
    {128, 128, 128}, // mid grey
    {218, 218, 218}, // light grey
    {225, 25, 30},   // red
}};

namespace {

// width is the whole image's row length in pixels, size a tile's side, tiles the tile count, and
// top the strip's first row.
struct Strip {
    const uint8_t* rgba;
    int32_t width;
    int32_t size;
    int32_t tiles;
    int32_t top;
};

using Rgb = std::array<float, 3>;

Rgb texel(const Strip& s, int32_t x, int32_t y)
{
    const uint8_t* p = s.rgba + (static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 4;
    return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
}

Rgb mix(const Rgb& a, const Rgb& b, float t)
{
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

Rgb in_tile(const Strip& s, int32_t tile, float red, float green)
{
    const float x = red * static_cast<float>(s.size - 1);
    const float y = green * static_cast<float>(s.size - 1);
    // Clamped to size - 2 so the right and lower neighbours stay inside the tile: with size 16 and
    // red 1.0, x is 15, x0 is 14 and tx is 1, which gives pixel 15 exactly.
    const int32_t x0 = std::min(static_cast<int32_t>(x), s.size - 2);
    const int32_t y0 = std::min(static_cast<int32_t>(y), s.size - 2);
    const int32_t left = tile * s.size + x0;
    const int32_t top = s.top + y0;
    const float tx = x - static_cast<float>(x0);
    const Rgb upper = mix(texel(s, left, top), texel(s, left + 1, top), tx);
    const Rgb lower = mix(texel(s, left, top + 1), texel(s, left + 1, top + 1), tx);
    return mix(upper, lower, y - static_cast<float>(y0));
}

Rgb look_up(const Strip& s, const std::array<uint8_t, 3>& colour)
{
    const float red = colour[0] / 255.0f;
    const float green = colour[1] / 255.0f;
    const float blue = colour[2] / 255.0f * static_cast<float>(s.tiles - 1);
    // The same clamp across tiles: 16 tiles and blue 255 give 15.0, so low is 14 with weight 1,
    // and tile 15 is the last one read.
    const int32_t low = std::min(static_cast<int32_t>(blue), s.tiles - 2);
    return mix(in_tile(s, low, red, green), in_tile(s, low + 1, red, green), blue - static_cast<float>(low));
}

} // namespace

std::vector<uint8_t> preview_chips(const uint8_t* rgba, int32_t width, int32_t height, const Geometry& g)
{
    // The lookups need at least two pixels per tile and two tiles. The widened products keep a
    // large geometry from overflowing when it is checked against the image.
    if (!rgba || g.tile_size < 2 || g.tile_amount < 2 || g.atlas_count < 1 ||
        int64_t{g.tile_size} * g.tile_amount > width || int64_t{g.tile_size} * g.atlas_count > height)
        return {};
    std::vector<uint8_t> chips;
    chips.reserve(static_cast<size_t>(g.atlas_count) * preview_chip_count * 3);
    for (int32_t k = 0; k < g.atlas_count; ++k) {
        const Strip strip{rgba, width, g.tile_size, g.tile_amount, k * g.tile_size};
        for (const std::array<uint8_t, 3>& input : preview_chip_inputs)
            for (float v : look_up(strip, input))
                chips.push_back(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))));
    }
    return chips;
}

void compute_preview(LutEntry& entry)
{
    if (entry.preview.computed || !entry.readable)
        return;
    // Set before decoding, so a file that fails is not decoded again on the next frame.
    entry.preview.computed = true;
    const LutPixels pixels = read_lut_pixels(entry.path, entry.source);
    if (!pixels.data()) {
        entry.readable = false;
        entry.reason = pixels.reason;
        entry.reason_line = pixels.line;
        entry.reason_detail = pixels.detail;
        return;
    }
    entry.preview.chips = preview_chips(pixels.data(), pixels.width, pixels.height,
                                        {entry.atlas_count, entry.tile_size, entry.tile_amount});
}

} // namespace lut
