#include "core/curve_lut.hpp"

#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

namespace grading {

namespace {

using Levels = std::array<float, curve_lut_width>;

// Texels are packed red first in the low byte.
static_assert(std::endian::native == std::endian::little);

// Texel k's input level k / 255, divided once rather than per build.
constexpr Levels input_levels = [] {
    Levels levels{};
    for (uint32_t k = 0; k < curve_lut_width; ++k)
        levels[k] = static_cast<float>(k) / 255.0f;
    return levels;
}();

// clamp_unit, inlined into the loops below.
inline float unit(float v)
{
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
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

// Every curve the editor and the loader make has at most this many nodes;
// a longer one is evaluated level by level.
constexpr size_t max_lookup_nodes = 10;

// A cubic a x^3 + b x^2 + c x + d.
struct Piece {
    float a, b, c, d;
};

// A curve's pieces by the number of nodes at or left of the level: the flat
// start, each segment, the flat end. A flat piece computes its d exactly for
// levels in [0,1], so one formula serves all of them.
struct Pieces {
    std::array<float, max_lookup_nodes> x;
    std::array<Piece, max_lookup_nodes + 1> piece;
    size_t node_count;
};

// In order by x, with no NaN, solved, and short enough for Pieces: the
// nodes at or left of a level are then exactly the ones before the first
// node right of it, which is how evaluate picks the segment.
bool fill_pieces(const ToneCurve& curve, Pieces& pieces)
{
    const std::vector<CurveNode>& n = curve.nodes;
    if (n.empty() || n.size() > max_lookup_nodes || curve.coefficients.size() < 4 * (n.size() - 1))
        return false;
    for (size_t i = 0; i < n.size(); ++i)
        if (n[i].x != n[i].x || (i > 0 && !(n[i - 1].x <= n[i].x)))
            return false;

    pieces.node_count = n.size();
    for (size_t i = 0; i < n.size(); ++i)
        pieces.x[i] = n[i].x;
    // evaluate hands out the end nodes' y unclamped, and every level is
    // limited before it is used: the flat pieces hold it limited.
    pieces.piece[0] = {0, 0, 0, unit(n.front().y)};
    pieces.piece[n.size()] = {0, 0, 0, unit(n.back().y)};
    for (size_t i = 1; i < n.size(); ++i) {
        const float* c = &curve.coefficients[4 * (i - 1)];
        pieces.piece[i] = {c[0], c[1], c[2], c[3]};
    }
    return true;
}

// One piece at `count` levels; its coefficients the same for all, so the
// compiler vectorises the loop.
void piece_at(const Piece& p, const float* in, float* out, uint32_t count)
{
    for (uint32_t k = 0; k < count; ++k) {
        const float x = in[k];
        const float v = ((x * x) * x) * p.a + (x * x) * p.b + x * p.c + p.d;
        const float limited = v < 1.0f ? v : 1.0f;
        out[k] = limited < 0.0f ? 0.0f : limited;
    }
}

// Levels come in long runs on one piece: a curve's levels rise or fall
// between its turns. Each run is found by comparing its levels with the
// piece's two nodes and then evaluated at once. Levels in [0,1] are never
// NaN, so every comparison is a plain order.
void at_levels(const Pieces& pieces, const Levels& in, Levels& out)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const size_t n = pieces.node_count;
    size_t p = 0; // nodes at or left of the run's first level
    uint32_t start = 0;
    while (start < curve_lut_width) {
        const float first = in[start];
        while (p < n && pieces.x[p] <= first)
            ++p;
        while (p > 0 && pieces.x[p - 1] > first)
            --p;
        const float low = p > 0 ? pieces.x[p - 1] : -infinity;
        const float high = p < n ? pieces.x[p] : infinity;
        uint32_t end = start + 1;
        while (end < curve_lut_width && low <= in[end] && in[end] < high)
            ++end;
        piece_at(pieces.piece[p], &in[start], &out[start], end - start);
        start = end;
    }
}

// Rising levels (the input levels) need no search: piece p covers those
// from the first at or right of node p - 1 up to the first at or right of
// node p.
void at_rising_levels(const Pieces& pieces, const Levels& in, Levels& out)
{
    uint32_t start = 0;
    for (size_t p = 0; p <= pieces.node_count; ++p) {
        uint32_t end = curve_lut_width;
        if (p < pieces.node_count) {
            end = start;
            while (end < curve_lut_width && !(pieces.x[p] <= in[end]))
                ++end;
        }
        piece_at(pieces.piece[p], &in[start], &out[start], end - start);
        start = end;
    }
}

// The curve at each level, limited to [0,1], as evaluate gives it.
void curve_at(const ToneCurve& curve, const Levels& in, Levels& out, bool rising)
{
    Pieces pieces;
    if (is_identity(curve))
        out = in;
    else if (!fill_pieces(curve, pieces))
        for (uint32_t k = 0; k < curve_lut_width; ++k)
            out[k] = unit(evaluate(curve, in[k]));
    else if (rising)
        at_rising_levels(pieces, in, out);
    else
        at_levels(pieces, in, out);
}

// 255 * level truncated, for a level in [0,1].
inline uint32_t level_byte(float level)
{
    return static_cast<uint32_t>(static_cast<int>(255.0f * level));
}

} // namespace

// Curve by curve rather than texel by texel, so that each loop knows its
// curve's kind and its pieces.
void build_curve_lut(const ToneCurve& master, const ToneCurve& red, const ToneCurve& green, const ToneCurve& blue,
                     std::span<uint8_t, curve_lut_bytes> texels)
{
    Levels levels;
    curve_at(master, input_levels, levels, true);
    std::array<Levels, 3> channels;
    curve_at(red, levels, channels[0], false);
    curve_at(green, levels, channels[1], false);
    curve_at(blue, levels, channels[2], false);
    // Whole texels at a time: the loop vectorises, byte stores would not.
    for (uint32_t k = 0; k < curve_lut_width; ++k) {
        const uint32_t texel = level_byte(channels[0][k]) | level_byte(channels[1][k]) << 8 |
                               level_byte(channels[2][k]) << 16 | uint32_t{255} << 24;
        std::memcpy(&texels[4 * k], &texel, 4);
    }
}

} // namespace grading
