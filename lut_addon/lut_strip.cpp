/*
 * Converts .cube tables and square grid images into one RGBA strip of n tiles of n x n, with blue
 * choosing the tile, red running across and green running down. For a table, each grid level is
 * first mapped per channel to a position between two table points. Every pixel is then
 * interpolated, trilinearly for a 3D table or per channel for a 1D one, and stored as clamped
 * bytes with opaque alpha. A grid image is copied tile by tile and row by row.
 */
#include "lut_strip.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace lut {

namespace {

using Rgb = std::array<float, 3>;

uint8_t to_byte(float v)
{
    // Example: 0.5 becomes 127.5 and rounds to 128; values outside [0, 1] become 0 or 255.
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

void put(uint8_t* p, const Rgb& c)
{
    p[0] = to_byte(c[0]);
    p[1] = to_byte(c[1]);
    p[2] = to_byte(c[2]);
    p[3] = 255;
}

// Grid level `i` of `n` as a position in the table's points along channel c:
// 0 at the domain's minimum, size - 1 at its maximum, clamped to the table.
float table_position(const CubeFile& cube, size_t c, int32_t i, int32_t n)
{
    const float level = static_cast<float>(i) / static_cast<float>(n - 1);
    // Example: on a grid of 33, level 16 is 0.5. With domain [0, 1] and a table of size 17, the
    // position is 8.
    const float t = (level - cube.domain_min[c]) / (cube.domain_max[c] - cube.domain_min[c]);
    // Written so that a NaN lands at 0 rather than at an index nobody checked.
    const float inside = t > 0.0f ? std::min(t, 1.0f) : 0.0f;
    return inside * static_cast<float>(cube.size - 1);
}

struct Between {
    int32_t low;
    float weight; // of low + 1
};

Between between(float position, int32_t size)
{
    // Capping low at size - 2 keeps low + 1 inside the table. The highest position, size - 1,
    // becomes low size - 2 with weight 1.
    const int32_t low = std::min(static_cast<int32_t>(position), size - 2);
    return {low, position - static_cast<float>(low)};
}

Rgb value_3d(const CubeFile& cube, int32_t r, int32_t g, int32_t b)
{
    const auto n = static_cast<size_t>(cube.size);
    // Red varies fastest in the table, then green, then blue, with three floats per point.
    const size_t at = (static_cast<size_t>(r) + static_cast<size_t>(g) * n + static_cast<size_t>(b) * n * n) * 3;
    return {cube.values[at], cube.values[at + 1], cube.values[at + 2]};
}

Rgb mix(const Rgb& a, const Rgb& b, float t)
{
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

Rgb sample_3d(const CubeFile& cube, const std::array<Between, 3>& at)
{
    Rgb corner[2][2];
    // Interpolates along red at the four green and blue corners, then along green, then along
    // blue.
    for (int32_t db = 0; db < 2; ++db)
        for (int32_t dg = 0; dg < 2; ++dg)
            corner[db][dg] = mix(value_3d(cube, at[0].low, at[1].low + dg, at[2].low + db),
                                 value_3d(cube, at[0].low + 1, at[1].low + dg, at[2].low + db), at[0].weight);
    return mix(mix(corner[0][0], corner[0][1], at[1].weight), mix(corner[1][0], corner[1][1], at[1].weight),
               at[2].weight);
}

float sample_1d(const CubeFile& cube, size_t c, const Between& at)
{
    const float low = cube.values[static_cast<size_t>(at.low) * 3 + c];
    const float high = cube.values[static_cast<size_t>(at.low + 1) * 3 + c];
    return low + (high - low) * at.weight;
}

StripPixels empty_strip(int32_t n)
{
    StripPixels strip;
    strip.size = n;
    strip.width = n * n;
    strip.height = n;
    strip.rgba.resize(static_cast<size_t>(strip.width) * static_cast<size_t>(strip.height) * 4);
    return strip;
}

uint8_t* pixel(StripPixels& strip, int32_t x, int32_t y)
{
    return strip.rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(strip.width) + static_cast<size_t>(x)) * 4;
}

} // namespace

StripPixels cube_strip(const CubeFile& cube)
{
    // A value count other than the entry count times three would index past the values, so such a
    // table gives an empty strip.
    if (!cube.ok || static_cast<int64_t>(cube.values.size()) != cube_entry_count(cube.kind, cube.size) * 3)
        return {};
    const int32_t n = cube.kind == CubeKind::three_d ? cube.size : cube_1d_strip_size;
    StripPixels strip = empty_strip(n);
    // Where each grid level falls in the table, per channel.
    std::array<std::vector<Between>, 3> at;
    for (size_t c = 0; c < 3; ++c)
        for (int32_t i = 0; i < n; ++i)
            at[c].push_back(between(table_position(cube, c, i, n), cube.size));
    for (int32_t b = 0; b < n; ++b)
        for (int32_t g = 0; g < n; ++g)
            for (int32_t r = 0; r < n; ++r) {
                const Between x = at[0][static_cast<size_t>(r)];
                const Between y = at[1][static_cast<size_t>(g)];
                const Between z = at[2][static_cast<size_t>(b)];
                // A 1D table maps each channel on its own: red by r, green by g and blue by b.
                const Rgb out = cube.kind == CubeKind::three_d
                                    ? sample_3d(cube, {x, y, z})
                                    : Rgb{sample_1d(cube, 0, x), sample_1d(cube, 1, y), sample_1d(cube, 2, z)};
                // Tile b holds blue level b, and inside it x is red and y is green, so (r, g, b)
                // lands at x = b * n + r, y = g.
                put(pixel(strip, b * n + r, g), out);
            }
    return strip;
}

int32_t square_grid_root(int32_t width, int32_t height)
{
    if (width != height || width < 8)
        return 0;
    const auto k = static_cast<int32_t>(std::lround(std::cbrt(static_cast<double>(width))));
    const auto root = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(width))));
    // Example: 512 gives k = 8 and a root of 23, whose square 529 is not 512, so the result is 8.
    // 64 is 4 cubed but also 8 squared, so it counts as a strip and gives 0.
    if (int64_t{k} * k * k != width || int64_t{root} * root == width)
        return 0;
    return k;
}

StripPixels square_grid_strip(const uint8_t* rgba, int32_t side, int32_t k)
{
    const int32_t n = k * k;
    StripPixels strip = empty_strip(n);
    for (int32_t t = 0; t < n; ++t) {
        // Example for k = 8: tile 9 is column 1, row 1, so it starts at x 64, y 64 in the grid and
        // lands at x 576 in the strip.
        const int32_t left = (t % k) * n;
        const int32_t top = (t / k) * n;
        for (int32_t y = 0; y < n; ++y) {
            const uint8_t* from = rgba + (static_cast<size_t>(top + y) * static_cast<size_t>(side) +
                                          static_cast<size_t>(left)) * 4;
            std::memcpy(pixel(strip, t * n, y), from, static_cast<size_t>(n) * 4);
        }
    }
    return strip;
}

} // namespace lut
