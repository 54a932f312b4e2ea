/*
 * Builds the grading effect's scope textures from the back buffer on the CPU. scope_pass writes a
 * 1024-float histogram into the histogram texture whenever the effect has one, then, depending on
 * EXT_HISTOGRAM_MODE, renders a vectorscope or a waveform into the waveform texture. Waveforms
 * count pixels per scope column and level with column_counts, and add_channel turns the counts
 * into brightness over the grid that empty_scope draws. The vectorscope bins pixels into Cb/Cr
 * cells and tints each cell with the hue at its centre, scaled by how many pixels fell in it.
 * Modes 0 and 1 stop after the histogram.
 */
#include "scope_pass.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "grading_pass.hpp"

namespace standin {

namespace {

// Background level of both scopes; the vectorscope also uses it as the floor of every cell.
constexpr uint8_t ground = 12;
constexpr uint8_t grid = 40;

size_t luma_level(const uint8_t* p)
{
    // Rec. 709 luma weights on byte values; they sum to 1, so the result rounds to at most 255,
    // and the min guards float rounding.
    const float y = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    return std::min(static_cast<size_t>(std::lround(y)), size_t{255});
}

// The image columns a scope column shows: at least one, so that a scope
// wider than the image has no gaps.
std::pair<int, int> image_columns(int column, int columns, int width)
{
    // The int64_t product avoids overflow; width 1920 over 480 columns gives column 10 the image
    // columns 40 to 43, while 100 image columns over 300 scope columns gives column 0 the range 0
    // to 0, widened to 0 to 1.
    const int first = static_cast<int>(static_cast<int64_t>(column) * width / columns);
    const int last = static_cast<int>(static_cast<int64_t>(column + 1) * width / columns);
    return {first, std::max(last, first + 1)};
}

// Counts of pixels per scope column and level, for one channel (3: luma).
std::vector<uint32_t> column_counts(std::span<const uint8_t> rgba, int width, int height, int columns,
                                    size_t channel)
{
    // Laid out as column * 256 + level.
    std::vector<uint32_t> counts(static_cast<size_t>(columns) * 256);
    for (int column = 0; column < columns; ++column) {
        const auto [first, end] = image_columns(column, columns, width);
        uint32_t* column_counts = counts.data() + static_cast<size_t>(column) * 256;
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
            for (int x = first; x < end; ++x) {
                const uint8_t* p = row + static_cast<size_t>(x) * 4;
                // Channel 3 counts the pixel's luma level, any other the byte of that channel.
                ++column_counts[channel == 3 ? luma_level(p) : p[channel]];
            }
        }
    }
    return counts;
}

// Brightness of a cell holding `count` of the `column_total` pixels of its
// columns: a lone pixel shows, a crowded level saturates.
uint8_t cell_brightness(uint32_t count, float column_total)
{
    if (count == 0)
        return 0;
    // A level holding 1/64 of its columns' pixels reaches full brightness; a lone pixel gets about
    // 0.12, which is 31 of 255, and the square root lifts sparse levels.
    const float share = static_cast<float>(count) * 64.0f / column_total;
    return static_cast<uint8_t>(std::lround(std::min(1.0f, 0.12f + 0.88f * std::sqrt(share)) * 255.0f));
}

void add_channel(Image& out, int left, int columns, int width, int height, const std::vector<uint32_t>& counts,
                 size_t channel)
{
    for (int column = 0; column < columns; ++column) {
        const auto [first, end] = image_columns(column, columns, width);
        // The pixels the scope column covers, such as 4 image columns of 1080 rows, 4320.
        const float column_total = static_cast<float>(end - first) * static_cast<float>(height);
        for (int row = 0; row < out.height; ++row) {
            // Several levels can fall on one row; the row shows the fullest.
            const size_t low = static_cast<size_t>((out.height - 1 - row) * 256 / out.height);
            // Row 0 is the top and shows the highest levels; with 512 rows, row 511 gives low 0
            // and high 0, so the max still covers one level.
            const size_t high = std::max(static_cast<size_t>((out.height - row) * 256 / out.height), low + 1);
            uint32_t count = 0;
            for (size_t level = low; level < high; ++level)
                count = std::max(count, counts[static_cast<size_t>(column) * 256 + level]);
            const uint8_t v = cell_brightness(count, column_total);
            uint8_t* p = out.pixels.data() + (static_cast<size_t>(row) * static_cast<size_t>(out.width) +
                                              static_cast<size_t>(left + column)) * 4;
            // Luma mode writes all three channels as grey; in rgb mode the three channels share
            // columns, and max keeps the grid and the other channels already drawn.
            for (size_t k = 0; k < 3; ++k)
                if (channel == 3 || k == channel)
                    p[k] = std::max(p[k], v);
        }
    }
}

Image empty_scope(int width, int height)
{
    Image out = make_image(width, height, Rgba8{ground, ground, ground, 255});
    for (int q = 1; q < 4; ++q) {
        // Three grid lines at the quarters; height 101 puts them on rows 75, 50 and 25.
        const int row = height - 1 - q * (height - 1) / 4;
        for (int x = 0; x < width; ++x)
            for (size_t k = 0; k < 3; ++k)
                out.pixels[(static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 + k] =
                    grid;
    }
    return out;
}

// Cell of a colour on a vectorscope of side `side`: x from Cb, y from Cr
// (up), each clamped to the square.
std::pair<int, int> vectorscope_cell(const uint8_t* p, int side)
{
    const float r = static_cast<float>(p[0]) / 255.0f;
    const float g = static_cast<float>(p[1]) / 255.0f;
    const float b = static_cast<float>(p[2]) / 255.0f;
    // B - Y and R - Y from channel differences: exactly 0 for a grey.
    const float cb = (0.2126f * (b - r) + 0.7152f * (b - g)) / 1.8556f;
    const float cr = (0.7152f * (r - g) + 0.0722f * (r - b)) / 1.5748f;
    // A chroma of 0 maps to the middle cell; vectorscope_scale sets how far a chroma reaches
    // before clamping to the edge cells.
    const auto place = [side](float v) {
        return std::clamp(static_cast<int>(std::floor((0.5f + v * vectorscope_scale) * static_cast<float>(side))), 0,
                          side - 1);
    };
    // Cr is negated so that more red moves to lower row numbers, that is, up.
    return {place(cb), place(-cr)};
}

// The brightest colour of the hue at the centre of a cell, at mid luma.
std::array<float, 3> cell_hue(int x, int y, int side)
{
    // Inverts vectorscope_cell at the cell's centre with luma 0.5: R = Y + 1.5748 Cr, B = Y +
    // 1.8556 Cb, and G solved from the luma equation.
    const float cb = ((static_cast<float>(x) + 0.5f) / static_cast<float>(side) - 0.5f) / vectorscope_scale;
    const float cr = (0.5f - (static_cast<float>(y) + 0.5f) / static_cast<float>(side)) / vectorscope_scale;
    const float red = 0.5f + 1.5748f * cr;
    const float blue = 0.5f + 1.8556f * cb;
    const float green = (0.5f - 0.2126f * red - 0.0722f * blue) / 0.7152f;
    const float r = std::clamp(red, 0.0f, 1.0f);
    const float g = std::clamp(green, 0.0f, 1.0f);
    const float b = std::clamp(blue, 0.0f, 1.0f);
    // Dividing by the largest channel brings the brightest channel to 1; the 1/255 floor avoids a
    // division by zero when every channel clamps to 0.
    const float top = std::max({r, g, b, 1.0f / 255.0f});
    return {r / top, g / top, b / top};
}

// A lone pixel among a frame's worth shows; 1.5 % of the pixels in one cell
// is full brightness.
float cell_density(uint32_t count, float pixels)
{
    // One pixel among 1048576 gives log2(2) / 14, about 0.07.
    return std::min(1.0f, std::log2(1.0f + static_cast<float>(count) / pixels * 1048576.0f) / 14.0f);
}

template <typename T>
T uniform_or(const EffectRuntime& runtime, const char* name, T fallback)
{
    // Reads the grading effect's uniforms, since the scopes belong to that effect.
    const std::vector<T> values = runtime.uniform_values<T>(grading_effect_file, name);
    return values.empty() ? fallback : values[0];
}

} // namespace

std::array<float, 1024> histogram_bins(std::span<const uint8_t> rgba, int width, int height)
{
    // Bins are level-major with red, green, blue and luma interleaved, so each channel's 256 bins
    // sum to 1; an empty or short image gives all zeros.
    std::array<float, 1024> bins{};
    const size_t pixels = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
    if (pixels == 0 || rgba.size() < pixels * 4)
        return bins;
    std::array<uint32_t, 1024> counts{};
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = rgba.data() + i * 4;
        ++counts[p[0] * 4 + 0];
        ++counts[p[1] * 4 + 1];
        ++counts[p[2] * 4 + 2];
        ++counts[luma_level(p) * 4 + 3];
    }
    for (size_t i = 0; i < bins.size(); ++i)
        bins[i] = static_cast<float>(counts[i]) / static_cast<float>(pixels);
    return bins;
}

// Only 3 and 4 select rgb and parade; any other value gives luma.
WaveformMode waveform_mode(int32_t histogram_mode)
{
    if (histogram_mode == 3)
        return WaveformMode::rgb;
    if (histogram_mode == 4)
        return WaveformMode::parade;
    return WaveformMode::luma;
}

Image waveform(std::span<const uint8_t> rgba, int width, int height, WaveformMode mode, int out_width,
               int out_height)
{
    Image out = empty_scope(out_width, out_height);
    if (width <= 0 || height <= 0 || out_width <= 0 || out_height <= 0 ||
        rgba.size() < static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return out;
    // Parade splits the width into three side-by-side parts: 300 columns give 100 each, and the
    // columns left over by the division stay background.
    const int parts = mode == WaveformMode::parade ? 3 : 1;
    const int columns = out_width / parts;
    if (columns <= 0)
        return out;
    if (mode == WaveformMode::luma) {
        add_channel(out, 0, columns, width, height, column_counts(rgba, width, height, columns, 3), 3);
        return out;
    }
    for (size_t channel = 0; channel < 3; ++channel) {
        const int left = mode == WaveformMode::parade ? static_cast<int>(channel) * columns : 0;
        add_channel(out, left, columns, width, height, column_counts(rgba, width, height, columns, channel),
                    channel);
    }
    return out;
}

Image vectorscope(std::span<const uint8_t> rgba, int width, int height, int out_width, int out_height)
{
    Image out = make_image(out_width, out_height, Rgba8{ground, ground, ground, 255});
    // The vectorscope fills the top-left square of side min(width, height); the rest keeps the
    // background.
    const int side = std::min(out_width, out_height);
    const size_t pixels = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
    if (side <= 0 || pixels == 0 || rgba.size() < pixels * 4)
        return out;
    std::vector<uint32_t> counts(static_cast<size_t>(side) * static_cast<size_t>(side));
    for (size_t i = 0; i < pixels; ++i) {
        const auto [x, y] = vectorscope_cell(rgba.data() + i * 4, side);
        ++counts[static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)];
    }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const float density =
                cell_density(counts[static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)],
                             static_cast<float>(pixels));
            const std::array<float, 3> hue = cell_hue(x, y, side);
            uint8_t* p = out.pixels.data() +
                         (static_cast<size_t>(y) * static_cast<size_t>(out_width) + static_cast<size_t>(x)) * 4;
            for (size_t k = 0; k < 3; ++k)
                p[k] = std::max(ground, static_cast<uint8_t>(std::lround(hue[k] * density * 255.0f)));
        }
    return out;
}

void scope_pass(EffectRuntime& runtime)
{
    Device& device = runtime.device();
    const Texture* target = device.texture(runtime.back_buffer());
    if (!target || target->desc.format != host::Format::r8g8b8a8_unorm)
        return;
    const int width = static_cast<int>(target->desc.width);
    const int height = static_cast<int>(target->desc.height);

    // The histogram is written whenever the texture exists, whatever the mode.
    if (const EffectTexture* histogram = runtime.texture(grading_effect_file, histogram_texture_name)) {
        const std::array<float, 1024> bins = histogram_bins(target->bytes, width, height);
        device.write_pixels(histogram->resource, std::span<const float>(bins));
    }

    // A missing mode reads as 1, which like 0 renders no scope.
    const int32_t mode = uniform_or<int32_t>(runtime, "EXT_HISTOGRAM_MODE", 1);
    const EffectTexture* scope = runtime.texture(grading_effect_file, waveform_texture_name);
    if (mode == 0 || mode == 1 || !scope)
        return;
    const Texture* scope_texture = device.texture(scope->resource);
    if (!scope_texture || scope_texture->desc.format != host::Format::r8g8b8a8_unorm)
        return;
    const int scope_width = static_cast<int>(scope_texture->desc.width);
    const int scope_height = static_cast<int>(scope_texture->desc.height);
    // The scope is sized from the scope texture, not from the back buffer.
    const Image wave = mode == vectorscope_mode
                           ? vectorscope(target->bytes, width, height, scope_width, scope_height)
                           : waveform(target->bytes, width, height, waveform_mode(mode), scope_width, scope_height);
    device.write_pixels(scope->resource, std::span<const uint8_t>(wave.pixels));
}

} // namespace standin
