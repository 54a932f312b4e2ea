// curve_lut.hpp - samples the four tone curves into the 256-texel curve
// lookup texture the effect applies to the image.
//
//   std::array<uint8_t, curve_lut_bytes> texels;
//   build_curve_lut(master, red, green, blue, texels);
//
// Texel i holds, for input level i / 255, the red, green and blue curves
// applied after the master curve, as bytes 255 * level truncated, then 255
// for alpha. Every level is limited to [0,1] (NaN as 0) before it becomes a
// byte, so any curve gives valid bytes. No allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/tone_curve.hpp"

namespace grading {

inline constexpr uint32_t curve_lut_width = 256;
inline constexpr size_t curve_lut_bytes = curve_lut_width * 4;

void build_curve_lut(const ToneCurve& master, const ToneCurve& red, const ToneCurve& green, const ToneCurve& blue,
                     std::span<uint8_t, curve_lut_bytes> texels);

} // namespace grading
