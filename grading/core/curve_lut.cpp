#include "core/curve_lut.hpp"

namespace grading {

namespace {

uint8_t level_byte(float level)
{
    return static_cast<uint8_t>(static_cast<int>(255.0f * clamp_unit(level)));
}

} // namespace

void build_curve_lut(const ToneCurve& master, const ToneCurve& red, const ToneCurve& green, const ToneCurve& blue,
                     std::span<uint8_t, curve_lut_bytes> texels)
{
    for (uint32_t i = 0; i < curve_lut_width; ++i) {
        const float t = static_cast<float>(i) / 255.0f;
        const float m = clamp_unit(evaluate(master, t));
        uint8_t* texel = &texels[4 * i];
        texel[0] = level_byte(evaluate(red, m));
        texel[1] = level_byte(evaluate(green, m));
        texel[2] = level_byte(evaluate(blue, m));
        texel[3] = 255;
    }
}

} // namespace grading
