// grading_pass.hpp - the grading effect's colour work, on the CPU.
//
// Stands in for the shader of "Roradevu_VARORER+.fx" (technique
// Roradevu_VarorerPlus). Colours are display values from 0 to 1; every stage
// is skipped while its values are at their defaults, so the default grade
// leaves the image exactly as it was.
//
//   standin::GradingValues values = standin::read_grading_values(runtime);
//   standin::Rgb out = standin::grade(values, curve_texels, {0.2f, 0.4f, 0.6f});
//   standin::grading_pass(runtime);     // the back buffer, in place
//
// The stages, in order, each with its E_BYPASS_ switch:
//   white balance (E_BYPASS_WHITEBALANCE): per-channel gains, normalised so
//     that luma stays. Temperature works in mired (a million over kelvin),
//     on which equal steps look alike: kelvin above 6500 warms (red up, blue
//     down), below cools. Lab A moves along green (-) to magenta (+), Lab B
//     along blue (-) to yellow (+), at most a factor of about 1.4.
//   exposure (E_BYPASS_EXPOSURE): exposure, +-2 stops of linear light; then
//     contrast, an S around mid grey that keeps black and white; gamma, a
//     power (positive brightens the mid tones); filmic gamma, the same
//     direction with gentle, finite slopes at black and white; saturation,
//     -1 grey to +1 twice the chroma; vibrance, saturation weighted towards
//     the colours that have little.
//   dynamic range (E_BYPASS_HDR): a monotone curve on luma through points
//     at 0.1, 0.35, 0.65 and 0.9 that shadows, darks, lights and highlights
//     move by up to 0.2; the colour is scaled with its luma.
//   curves (E_BYPASS_CURVES): each channel through CurvesLUTTex, linearly
//     between its 256 texels (the add-on already folded the master curve
//     into each channel); skipped while the texture is not yet filled (its
//     first texel's alpha is not 255, which the add-on always writes).
//   split toning (E_BYPASS_SPLITTONE): each wheel's hue, without its luma,
//     added in proportion to its saturation, weighted by luma: shadows
//     (1-y)^2, mid tones 2y(1-y), highlights y^2.
//   hue bands (E_BYPASS_COLORISTA): in hue, saturation and lightness; each
//     band reaches from its neighbour's centre hue to the other neighbour's,
//     fading smoothly; a band's (h, s, l) shifts hue by h/2 turns, scales
//     saturation by 1 + s and adds l/4 of lightness, in proportion to the
//     colour's saturation so that greys stay.
// Values that are not finite count as the default.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "effect_runtime.hpp"

namespace standin {

inline constexpr const char* grading_effect_file = "Roradevu_VARORER+.fx";
inline constexpr const char* grading_technique = "Roradevu_VarorerPlus";
inline constexpr const char* curves_texture_name = "CurvesLUTTex";
inline constexpr size_t curve_texel_bytes = 256 * 4;

struct Rgb {
    float r = 0;
    float g = 0;
    float b = 0;
};

struct GradingValues {
    bool bypass_white_balance = false;
    bool bypass_exposure = false;
    bool bypass_dynamic_range = false;
    bool bypass_curves = false;
    bool bypass_split_tone = false;
    bool bypass_hue_bands = false;
    float temperature = 6500;
    float lab_a = 0;
    float lab_b = 0;
    float exposure = 0;
    float contrast = 0;
    float gamma = 0;
    float filmic_gamma = 0;
    float saturation = 0;
    float vibrance = 0;
    float shadows = 0;
    float darks = 0;
    float lights = 0;
    float highlights = 0;
    std::array<float, 3> tone_hue{};        // shadows, mid tones, highlights; turns
    std::array<float, 3> tone_saturation{}; // likewise, 0 to 1
    std::array<std::array<float, 3>, 8> hue_bands{}; // red, orange, ... magenta: (h, s, l)
};

// The values of the grading effect's uniforms; the default for any that is
// missing or not finite.
GradingValues read_grading_values(const EffectRuntime& runtime);

float luma(Rgb colour);

// The stages, each on its own (without its bypass switch).
Rgb white_balance(const GradingValues& values, Rgb colour);
Rgb exposure_stage(const GradingValues& values, Rgb colour);
Rgb dynamic_range(const GradingValues& values, Rgb colour);
Rgb apply_curves(std::span<const uint8_t> curve_texels, Rgb colour); // texels: 256 x RGBA8
Rgb split_tone(const GradingValues& values, Rgb colour);
Rgb hue_bands(const GradingValues& values, Rgb colour);

// Every stage that is not bypassed; curves only with 1024 texel bytes whose
// first alpha is 255.
Rgb grade(const GradingValues& values, std::span<const uint8_t> curve_texels, Rgb colour);

// Grades RGBA8 pixels in place; alpha stays.
void grade_pixels(const GradingValues& values, std::span<const uint8_t> curve_texels, std::span<uint8_t> rgba);

// The pass: grades the runtime's back buffer.
void grading_pass(EffectRuntime& runtime);

} // namespace standin
