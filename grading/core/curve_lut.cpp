#include "core/curve_lut.hpp"

#include <array>
#include <vector>

namespace grading {

namespace {

using Levels = std::array<float, curve_lut_width>;

// clamp_unit, inlined into the loops below.
inline float unit(float v)
{
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

inline uint8_t level_byte(float level)
{
    return static_cast<uint8_t>(static_cast<int>(255.0f * unit(level)));
}

// An identity curve (the two default nodes with the identity coefficients,
// as every curve starts) gives back any level in [0,1] unchanged: its
// segment computes 0 + 0 + x + 0, which is x exactly, and at 1 it returns
// the last node's 1. Its spline is skipped.
bool is_identity(const ToneCurve& curve)
{
    const std::vector<CurveNode>& n = curve.nodes;
    const std::vector<float>& c = curve.coefficients;
    return n.size() == 2 && n[0].x == 0 && n[0].y == 0 && n[1].x == 1 && n[1].y == 1 && c.size() == 4 &&
           c[0] == 0 && c[1] == 0 && c[2] == 1 && c[3] == 0;
}

// In order by x, with no NaN, and solved: the nodes at or left of a level are
// then exactly the ones before the first node right of it, which is how
// evaluate picks the segment.
bool is_ordered(const ToneCurve& curve)
{
    const std::vector<CurveNode>& n = curve.nodes;
    for (size_t i = 0; i < n.size(); ++i)
        if (n[i].x != n[i].x || (i > 0 && !(n[i - 1].x <= n[i].x)))
            return false;
    return !n.empty() && curve.coefficients.size() >= 4 * (n.size() - 1);
}

// evaluate() of an ordered curve at x, given i, the number of nodes at or
// left of x.
inline float on_segment(const ToneCurve& curve, size_t i, float x)
{
    const size_t n = curve.nodes.size();
    if (i == 0)
        return curve.nodes[0].y;
    if (i == n)
        return curve.nodes[n - 1].y;
    const float* c = &curve.coefficients[4 * (i - 1)];
    const float v = ((x * x) * x) * c[0] + (x * x) * c[1] + x * c[2] + c[3];
    const float limited = v < 1.0f ? v : 1.0f;
    return limited < 0.0f ? 0.0f : limited;
}

// The master curve at i / 255 for every texel, limited to [0,1]. The levels
// rise, so an ordered curve's segment is found by walking on from the last.
void master_levels(const ToneCurve& master, Levels& levels)
{
    const bool identity = is_identity(master);
    const bool ordered = is_ordered(master);
    size_t i = 0;
    for (uint32_t k = 0; k < curve_lut_width; ++k) {
        const float t = static_cast<float>(k) / 255.0f;
        if (identity) {
            levels[k] = t;
        } else if (ordered) {
            while (i < master.nodes.size() && !(master.nodes[i].x > t))
                ++i;
            levels[k] = unit(on_segment(master, i, t));
        } else {
            levels[k] = unit(evaluate(master, t));
        }
    }
}

// One channel's bytes at the master levels. Levels in [0,1] are never NaN,
// so the nodes at or left of one can be counted without branches.
void channel_bytes(const ToneCurve& curve, const Levels& levels, std::span<uint8_t, curve_lut_bytes> texels,
                   size_t component)
{
    if (is_identity(curve)) {
        for (uint32_t k = 0; k < curve_lut_width; ++k)
            texels[4 * k + component] = level_byte(levels[k]);
    } else if (is_ordered(curve)) {
        const CurveNode* nodes = curve.nodes.data();
        const size_t n = curve.nodes.size();
        for (uint32_t k = 0; k < curve_lut_width; ++k) {
            size_t i = 0;
            for (size_t j = 0; j < n; ++j)
                i += nodes[j].x > levels[k] ? 0 : 1;
            texels[4 * k + component] = level_byte(on_segment(curve, i, levels[k]));
        }
    } else {
        for (uint32_t k = 0; k < curve_lut_width; ++k)
            texels[4 * k + component] = level_byte(evaluate(curve, levels[k]));
    }
}

} // namespace

// Curve by curve rather than texel by texel, so that each loop knows its
// curve's kind.
void build_curve_lut(const ToneCurve& master, const ToneCurve& red, const ToneCurve& green, const ToneCurve& blue,
                     std::span<uint8_t, curve_lut_bytes> texels)
{
    Levels levels;
    master_levels(master, levels);
    channel_bytes(red, levels, texels, 0);
    channel_bytes(green, levels, texels, 1);
    channel_bytes(blue, levels, texels, 2);
    for (uint32_t k = 0; k < curve_lut_width; ++k)
        texels[4 * k + 3] = 255;
}

} // namespace grading
