/*
 * Grades an 8-bit RGBA back buffer on the CPU from the grading effect's uniforms and its curves
 * texture. read_grading_values collects the uniforms, using fallbacks for any that are missing or
 * not finite. prepare derives the per-frame constants, and plan picks which of the six stages run.
 * Each pixel goes through white balance and tone per channel, then saturation, the dynamic range
 * curve, the curves lookup, split toning and hue bands, in that order. grade_pixels precomputes
 * the per-channel part for all 256 levels, while the public single-stage functions prepare again
 * on every call.
 */
#include "grading_pass.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace standin {

namespace {

// Used only to scale the exposure gain.
constexpr float display_gamma = 2.2f;
// The luma levels moved by shadows, darks, lights and highlights; with range_reach, shadows 1
// moves the knot at 0.1 to 0.3.
constexpr std::array<float, 4> range_points = {0.1f, 0.35f, 0.65f, 0.9f};
constexpr float range_reach = 0.2f;
constexpr float tone_strength = 0.25f;
// Band centres in turns, ascending as band_change's search requires and paired by index with
// band_names: red 0, orange 1/12, yellow 1/6, green 1/3, cyan 1/2, blue 2/3, purple 3/4, magenta
// 5/6.
constexpr std::array<float, 8> band_centres = {0.0f, 1.0f / 12, 1.0f / 6, 1.0f / 3, 0.5f, 2.0f / 3, 0.75f, 5.0f / 6};
constexpr std::array<const char*, 8> band_names = {
    "E_COLORISTA_HSL_RED",  "E_COLORISTA_HSL_ORANGE", "E_COLORISTA_HSL_YELLOW", "E_COLORISTA_HSL_GREEN",
    "E_COLORISTA_HSL_CYAN", "E_COLORISTA_HSL_BLUE",   "E_COLORISTA_HSL_PURPLE", "E_COLORISTA_HSL_MAGENTA"};

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

Rgb clamp01(Rgb c)
{
    return {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
}

Rgb towards(Rgb c, float y, float amount)
{
    // Amount 1 leaves c unchanged, 0 gives the grey y, and amounts above 1 push c away from grey.
    return {y + (c.r - y) * amount, y + (c.g - y) * amount, y + (c.b - y) * amount};
}

float frac(float v)
{
    return v - std::floor(v);
}

// Hue in turns at full saturation and value.
Rgb hue_colour(float hue)
{
    const auto channel = [&](float offset) { return clamp01(std::fabs(frac(hue + offset) * 6.0f - 3.0f) - 1.0f); };
    return {channel(0.0f), channel(2.0f / 3.0f), channel(1.0f / 3.0f)};
}

struct Hsl {
    float h = 0;
    float s = 0;
    float l = 0;
};

// Hue comes out in turns; frac folds negative hues, so (1, 0, 0.5) gives -1/12, which becomes
// 11/12.
Hsl to_hsl(Rgb c)
{
    const float high = std::max({c.r, c.g, c.b});
    const float low = std::min({c.r, c.g, c.b});
    const float l = 0.5f * (high + low);
    const float d = high - low;
    // Near-grey colours get hue 0 and saturation 0, which also avoids dividing by a tiny d.
    if (d <= 1e-6f)
        return {0, 0, l};
    const float s = d / (1.0f - std::fabs(2.0f * l - 1.0f));
    float h = 0;
    if (high == c.r)
        h = (c.g - c.b) / d;
    else if (high == c.g)
        h = (c.b - c.r) / d + 2.0f;
    else
        h = (c.r - c.g) / d + 4.0f;
    return {frac(h / 6.0f), clamp01(s), l};
}

Rgb from_hsl(Hsl hsl)
{
    // hue_colour's channels lie in 0..1, so subtracting 0.5 spreads the chroma around l; l 0.5 and
    // s 1 at hue 0 give (1,0,0).
    const Rgb k = hue_colour(hsl.h);
    const float chroma = (1.0f - std::fabs(2.0f * hsl.l - 1.0f)) * hsl.s;
    return {hsl.l + chroma * (k.r - 0.5f), hsl.l + chroma * (k.g - 0.5f), hsl.l + chroma * (k.b - 0.5f)};
}

// Everything a frame's grade needs that does not depend on the pixel.
struct Prepared {
    // Normalised so that luma(gains) is 1.
    Rgb gains{1, 1, 1};
    float exposure_gain = 1;
    float contrast_power = 1;
    float gamma_power = 1;
    float filmic_factor = 1;
    // The six knots of the dynamic range curve and the tangents at them.
    std::array<float, 6> range_x{};
    std::array<float, 6> range_y{};
    std::array<float, 6> range_slope{};
    // Tint offsets for shadows, midtones and highlights, each with zero luma.
    std::array<Rgb, 3> tone_tints{};
};

Rgb white_balance_gains(const GradingValues& v)
{
    const float kelvin = std::clamp(v.temperature, 1000.0f, 40000.0f);
    // 10000 K gives about 53.8 mired and t about 0.2, so red rises by about 2^0.2 (1.15) and blue
    // falls by the same factor before normalising.
    const float mired = 1e6f / 6500.0f - 1e6f / kelvin; // above 0: warmer
    const float t = 0.5f * 0.0075f * mired;
    const float a = 0.5f * v.lab_a;
    const float b = 0.5f * v.lab_b;
    const Rgb gains{std::exp2(t + 0.5f * a + 0.5f * b), std::exp2(-a + 0.5f * b), std::exp2(-t + 0.5f * a - b)};
    // Dividing by the luma keeps a grey's brightness: (0.5,0.5,0.5) still has luma 0.5 after the
    // gains, before clamping.
    const float y = luma(gains);
    return {gains.r / y, gains.g / y, gains.b / y};
}

// Fritsch and Carlson's monotone cubic through the dynamic range points.
void prepare_range_curve(const GradingValues& v, Prepared& p)
{
    const std::array<float, 4> amounts = {v.shadows, v.darks, v.lights, v.highlights};
    p.range_x = {0, range_points[0], range_points[1], range_points[2], range_points[3], 1};
    p.range_y = p.range_x;
    for (size_t i = 0; i < 4; ++i)
        p.range_y[i + 1] = clamp01(range_points[i] + range_reach * amounts[i]);
    // Forces the knots to be non-decreasing; with shadows 1 (0.3) and darks -1 (0.15), darks is
    // raised to 0.3 so the curve stays monotone.
    for (size_t i = 1; i < 6; ++i)
        p.range_y[i] = std::max(p.range_y[i], p.range_y[i - 1]);
    std::array<float, 5> secant{};
    // The knot x values strictly increase, so no division here is by zero.
    for (size_t i = 0; i < 5; ++i)
        secant[i] = (p.range_y[i + 1] - p.range_y[i]) / (p.range_x[i + 1] - p.range_x[i]);
    p.range_slope[0] = secant[0];
    p.range_slope[5] = secant[4];
    // Interior tangents average their neighbouring secants, or are 0 where the secants change sign
    // or one is flat.
    for (size_t i = 1; i < 5; ++i)
        p.range_slope[i] = secant[i - 1] * secant[i] <= 0 ? 0.0f : 0.5f * (secant[i - 1] + secant[i]);
    for (size_t i = 0; i < 5; ++i) {
        // A flat segment gets zero tangents at both ends so the cubic cannot bulge out of it.
        if (secant[i] == 0) {
            p.range_slope[i] = p.range_slope[i + 1] = 0;
            continue;
        }
        const float alpha = p.range_slope[i] / secant[i];
        const float beta = p.range_slope[i + 1] / secant[i];
        const float length = alpha * alpha + beta * beta;
        // Tangent pairs outside the circle of radius 3 are scaled back onto it, which keeps the
        // cubic from overshooting.
        if (length > 9) {
            const float tau = 3.0f / std::sqrt(length);
            p.range_slope[i] = tau * alpha * secant[i];
            p.range_slope[i + 1] = tau * beta * secant[i];
        }
    }
}

// Finds the segment holding y and evaluates the cubic Hermite on it; t is clamped, so y below 0
// gives 0 and y above 1 gives the last knot, which is 1.
float range_curve(const Prepared& p, float y)
{
    size_t i = 0;
    while (i < 4 && y > p.range_x[i + 1])
        ++i;
    const float h = p.range_x[i + 1] - p.range_x[i];
    const float t = std::clamp((y - p.range_x[i]) / h, 0.0f, 1.0f);
    const float t2 = t * t;
    const float t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * p.range_y[i] + (t3 - 2 * t2 + t) * h * p.range_slope[i] +
           (-2 * t3 + 3 * t2) * p.range_y[i + 1] + (t3 - t2) * h * p.range_slope[i + 1];
}

Prepared prepare(const GradingValues& v)
{
    Prepared p;
    p.gains = white_balance_gains(v);
    // Exposure 1 gives 2^(2/2.2), about 1.88.
    p.exposure_gain = std::exp2(2.0f * v.exposure / display_gamma);
    // Contrast 1 gives a power of about 2.83.
    p.contrast_power = std::exp2(1.5f * v.contrast);
    // Gamma 1 gives a power of 0.5, which brightens the midtones.
    p.gamma_power = std::exp2(-v.gamma);
    // Filmic gamma 0.5 gives 0.5, which maps 0.5 to about 0.667 in tone.
    p.filmic_factor = std::exp2(-2.0f * v.filmic_gamma);
    prepare_range_curve(v, p);
    for (size_t i = 0; i < 3; ++i) {
        const Rgb hue = hue_colour(v.tone_hue[i]);
        const float y = luma(hue);
        const float k = tone_strength * v.tone_saturation[i];
        // Hue minus its own luma, so adding it shifts the colour without changing luma.
        p.tone_tints[i] = {(hue.r - y) * k, (hue.g - y) * k, (hue.b - y) * k};
    }
    return p;
}

// These checks use exact equality; a stage with neutral values is skipped entirely, clamps
// included.
bool is_default_white_balance(const GradingValues& v)
{
    return v.temperature == 6500 && v.lab_a == 0 && v.lab_b == 0;
}

bool is_default_exposure(const GradingValues& v)
{
    return v.exposure == 0 && v.contrast == 0 && v.gamma == 0 && v.filmic_gamma == 0 && v.saturation == 0 &&
           v.vibrance == 0;
}

bool is_default_dynamic_range(const GradingValues& v)
{
    return v.shadows == 0 && v.darks == 0 && v.lights == 0 && v.highlights == 0;
}

bool is_default_split_tone(const GradingValues& v)
{
    return v.tone_saturation[0] == 0 && v.tone_saturation[1] == 0 && v.tone_saturation[2] == 0;
}

bool is_default_hue_bands(const GradingValues& v)
{
    for (const std::array<float, 3>& band : v.hue_bands)
        if (band[0] != 0 || band[1] != 0 || band[2] != 0)
            return false;
    return true;
}

Rgb white_balance(const Prepared& p, Rgb c)
{
    return clamp01(Rgb{c.r * p.gains.r, c.g * p.gains.g, c.b * p.gains.b});
}

float contrast(float v, float power)
{
    // An S-curve fixed at 0, 0.5 and 1; power 2 maps 0.25 to 0.125 and 0.75 to 0.875.
    return v < 0.5f ? 0.5f * std::pow(2.0f * v, power) : 1.0f - 0.5f * std::pow(2.0f - 2.0f * v, power);
}

float tone(const Prepared& p, float v)
{
    // The clamp keeps the contrast and power steps in 0..1.
    v = clamp01(v * p.exposure_gain);
    v = contrast(v, p.contrast_power);
    v = std::pow(v, p.gamma_power);
    return v / (v + (1.0f - v) * p.filmic_factor);
}

Rgb tone_channels(const Prepared& p, Rgb c)
{
    return {tone(p, c.r), tone(p, c.g), tone(p, c.b)};
}

Rgb saturate_colour(const GradingValues& v, Rgb c)
{
    // Saturation -1 gives grey.
    c = clamp01(towards(c, luma(c), 1.0f + v.saturation));
    const float chroma = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
    // Vibrance is weighted by 1 - chroma, so fully saturated colours are left as they are.
    return clamp01(towards(c, luma(c), 1.0f + v.vibrance * (1.0f - chroma)));
}

Rgb exposure_stage(const GradingValues& v, const Prepared& p, Rgb c)
{
    return saturate_colour(v, tone_channels(p, c));
}

Rgb dynamic_range(const Prepared& p, Rgb c)
{
    const float y = luma(c);
    const float moved = range_curve(p, y);
    // Near black, scaling by moved / y would divide by almost zero, so the luma change is added
    // instead.
    if (y <= 1e-4f)
        return clamp01(Rgb{c.r + moved - y, c.g + moved - y, c.b + moved - y});
    // Scaling keeps the channel ratios; y 0.2 moved to 0.25 scales by 1.25.
    const float scale = moved / y;
    return clamp01(Rgb{c.r * scale, c.g * scale, c.b * scale});
}

Rgb split_tone(const Prepared& p, Rgb c)
{
    const float y = clamp01(luma(c));
    // Quadratic weights that sum to 1: y = 0 is pure shadows, and y = 0.5 gives 0.25, 0.5 and
    // 0.25.
    const std::array<float, 3> weights = {(1 - y) * (1 - y), 2 * y * (1 - y), y * y};
    for (size_t i = 0; i < 3; ++i) {
        c.r += weights[i] * p.tone_tints[i].r;
        c.g += weights[i] * p.tone_tints[i].g;
        c.b += weights[i] * p.tone_tints[i].b;
    }
    return clamp01(c);
}

float smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

std::array<float, 3> band_change(const GradingValues& v, float hue)
{
    // Finds the last centre not above the hue and wraps from magenta to red at 1.0; hue 0.9 gives
    // w = smooth(0.4), about 0.35, so about 65% magenta and 35% red.
    size_t i = band_centres.size() - 1;
    while (i > 0 && hue < band_centres[i])
        --i;
    const size_t next = (i + 1) % band_centres.size();
    const float end = next == 0 ? 1.0f : band_centres[next];
    const float w = smooth(std::clamp((hue - band_centres[i]) / (end - band_centres[i]), 0.0f, 1.0f));
    std::array<float, 3> change{};
    for (size_t k = 0; k < 3; ++k)
        change[k] = (1 - w) * v.hue_bands[i][k] + w * v.hue_bands[next][k];
    return change;
}

uint8_t to_byte(float v)
{
    return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f));
}

float finite_or(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// Uses the first component; the fallback applies when the uniform is missing or not finite.
float read_float(const EffectRuntime& runtime, const char* name, float fallback)
{
    const std::vector<float> values = runtime.uniform_values<float>(grading_effect_file, name);
    return values.empty() ? fallback : finite_or(values[0], fallback);
}

// A missing uniform reads false.
bool read_bool(const EffectRuntime& runtime, const char* name)
{
    const std::vector<bool> values = runtime.uniform_values<bool>(grading_effect_file, name);
    return !values.empty() && values[0];
}

} // namespace

// The weights sum to 1, so a grey's luma equals its level.
float luma(Rgb c)
{
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

GradingValues read_grading_values(const EffectRuntime& runtime)
{
    GradingValues v;
    v.bypass_white_balance = read_bool(runtime, "E_BYPASS_WHITEBALANCE");
    v.bypass_exposure = read_bool(runtime, "E_BYPASS_EXPOSURE");
    v.bypass_dynamic_range = read_bool(runtime, "E_BYPASS_HDR");
    v.bypass_curves = read_bool(runtime, "E_BYPASS_CURVES");
    v.bypass_split_tone = read_bool(runtime, "E_BYPASS_SPLITTONE");
    v.bypass_hue_bands = read_bool(runtime, "E_BYPASS_COLORISTA");
    v.temperature = read_float(runtime, "E_TEMP", 6500);
    v.lab_a = read_float(runtime, "E_LAB_A", 0);
    v.lab_b = read_float(runtime, "E_LAB_B", 0);
    v.exposure = read_float(runtime, "E_EXPOSURE", 0);
    v.contrast = read_float(runtime, "E_CONTRAST", 0);
    v.gamma = read_float(runtime, "E_GAMMA", 0);
    v.filmic_gamma = read_float(runtime, "E_FILMICGAMMA", 0);
    v.saturation = read_float(runtime, "E_SATURATION", 0);
    v.vibrance = read_float(runtime, "E_VIBRANCE", 0);
    v.shadows = read_float(runtime, "E_SHADOWS", 0);
    v.darks = read_float(runtime, "E_DARKS", 0);
    v.lights = read_float(runtime, "E_LIGHTS", 0);
    v.highlights = read_float(runtime, "E_HIGHLIGHTS", 0);
    v.tone_hue = {read_float(runtime, "E_SHADOWS_HUE", 0), read_float(runtime, "E_MIDTONES_HUE", 0),
                  read_float(runtime, "E_HIGHLIGHTS_HUE", 0)};
    v.tone_saturation = {read_float(runtime, "E_SHADOWS_SAT", 0), read_float(runtime, "E_MIDTONES_SAT", 0),
                         read_float(runtime, "E_HIGHLIGHTS_SAT", 0)};
    // Each band takes up to three components; any missing ones keep their value from
    // GradingValues.
    for (size_t i = 0; i < band_names.size(); ++i) {
        const std::vector<float> band = runtime.uniform_values<float>(grading_effect_file, band_names[i]);
        for (size_t k = 0; k < 3 && k < band.size(); ++k)
            v.hue_bands[i][k] = finite_or(band[k], 0);
    }
    return v;
}

// Each of these wrappers runs the full prepare on every call.
Rgb white_balance(const GradingValues& values, Rgb colour)
{
    return white_balance(prepare(values), colour);
}

Rgb exposure_stage(const GradingValues& values, Rgb colour)
{
    return exposure_stage(values, prepare(values), colour);
}

Rgb dynamic_range(const GradingValues& values, Rgb colour)
{
    return dynamic_range(prepare(values), colour);
}

// Linear interpolation between neighbouring RGBA texels; 0.5 gives at = 127.5, which blends texels
// 127 and 128 equally. It reads up to texel 255, and in this file it runs only after curves_filled
// matched curve_texel_bytes.
Rgb apply_curves(std::span<const uint8_t> texels, Rgb c)
{
    const auto through = [&](float v, size_t channel) {
        const float at = clamp01(v) * 255.0f;
        const size_t i = std::min(static_cast<size_t>(at), size_t{254});
        const float t = at - static_cast<float>(i);
        const float low = texels[i * 4 + channel];
        const float high = texels[(i + 1) * 4 + channel];
        return (low + (high - low) * t) / 255.0f;
    };
    return {through(c.r, 0), through(c.g, 1), through(c.b, 2)};
}

Rgb split_tone(const GradingValues& values, Rgb colour)
{
    return split_tone(prepare(values), colour);
}

Rgb hue_bands(const GradingValues& values, Rgb colour)
{
    Hsl hsl = to_hsl(clamp01(colour));
    const std::array<float, 3> change = band_change(values, hsl.h);
    // One unit of the band's hue change rotates the hue by half a turn.
    hsl.h = frac(hsl.h + 0.5f * change[0]);
    const float s = hsl.s;
    hsl.s = clamp01(s * (1.0f + change[1]));
    // The lightness change is weighted by the original saturation, so greys keep their lightness.
    hsl.l = clamp01(hsl.l + 0.25f * change[2] * s);
    return clamp01(from_hsl(hsl));
}

namespace {

// The add-on writes every texel opaque; a texture still transparent was
// never filled (the effect runs without the add-on) and would turn the
// picture black.
bool curves_filled(std::span<const uint8_t> texels)
{
    // Only the first texel's alpha is checked.
    return texels.size() == curve_texel_bytes && texels[3] == 255;
}

// The stages a frame needs, decided once per frame.
struct Plan {
    bool white_balance, exposure, dynamic_range, curves, split_tone, hue_bands;
};

Plan plan(const GradingValues& v, std::span<const uint8_t> texels)
{
    // A stage runs when it is not bypassed and its values are not neutral; curves depend only on
    // the texture being filled.
    return {!v.bypass_white_balance && !is_default_white_balance(v),
            !v.bypass_exposure && !is_default_exposure(v),
            !v.bypass_dynamic_range && !is_default_dynamic_range(v),
            !v.bypass_curves && curves_filled(texels),
            !v.bypass_split_tone && !is_default_split_tone(v),
            !v.bypass_hue_bands && !is_default_hue_bands(v)};
}

// White balance and the tones work on each channel alone.
Rgb channel_stages(const Prepared& p, const Plan& s, Rgb c)
{
    if (s.white_balance)
        c = white_balance(p, c);
    if (s.exposure)
        c = tone_channels(p, c);
    return c;
}

Rgb colour_stages(const GradingValues& v, const Prepared& p, const Plan& s, std::span<const uint8_t> texels, Rgb c)
{
    // Saturation belongs to the exposure stage but needs all three channels, so it runs here,
    // after the per-channel tone.
    if (s.exposure)
        c = saturate_colour(v, c);
    if (s.dynamic_range)
        c = dynamic_range(p, c);
    if (s.curves)
        c = apply_curves(texels, c);
    if (s.split_tone)
        c = split_tone(p, c);
    if (s.hue_bands)
        c = hue_bands(v, c);
    return c;
}

} // namespace

Rgb grade(const GradingValues& values, std::span<const uint8_t> curve_texels, Rgb colour)
{
    const Prepared p = prepare(values);
    const Plan s = plan(values, curve_texels);
    // Gives the same result as grade_pixels for one colour, without rounding to bytes.
    return colour_stages(values, p, s, curve_texels, channel_stages(p, s, colour));
}

void grade_pixels(const GradingValues& values, std::span<const uint8_t> curve_texels, std::span<uint8_t> rgba)
{
    const Prepared p = prepare(values);
    const Plan s = plan(values, curve_texels);
    // With every stage off, the bytes are left untouched.
    if (!s.white_balance && !s.exposure && !s.dynamic_range && !s.curves && !s.split_tone && !s.hue_bands)
        return;
    // 8-bit input: the per-channel stages once per level, not per pixel.
    std::array<Rgb, 256> levels{};
    // This is valid only because the per-channel stages treat each channel alone, so a grey
    // level's red output is what any red input of that level gives.
    for (size_t i = 0; i < levels.size(); ++i) {
        const float v = static_cast<float>(i) / 255.0f;
        levels[i] = channel_stages(p, s, Rgb{v, v, v});
    }
    // A trailing partial pixel is skipped and alpha is never changed.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const Rgb in{levels[rgba[i]].r, levels[rgba[i + 1]].g, levels[rgba[i + 2]].b};
        const Rgb out = colour_stages(values, p, s, curve_texels, in);
        rgba[i] = to_byte(out.r);
        rgba[i + 1] = to_byte(out.g);
        rgba[i + 2] = to_byte(out.b);
    }
}

void grading_pass(EffectRuntime& runtime)
{
    Texture* target = runtime.device().texture(runtime.back_buffer());
    // Back buffers in any other format are left ungraded.
    if (!target || target->desc.format != host::Format::r8g8b8a8_unorm)
        return;
    // With no curves texture, texels stays empty, curves_filled fails, and the curves stage is
    // skipped.
    std::span<const uint8_t> texels;
    if (const EffectTexture* curves = runtime.texture(grading_effect_file, curves_texture_name))
        texels = runtime.device().pixels(curves->resource);
    // Grades the back buffer's bytes in place.
    grade_pixels(read_grading_values(runtime), texels, target->bytes);
}

} // namespace standin
