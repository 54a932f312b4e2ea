// tone_curve.hpp - a tone curve: up to ten control points in the unit square
// and the natural cubic spline through them.
//
//   ToneCurve curve;                  // identity: nodes (0,0) and (1,1)
//   add_node(curve, 0.5f, 0.8f);      // appended as given, not sorted
//   solve(curve);                     // sorts the nodes, recomputes the spline
//   float out = evaluate(curve, 0.25f);
//
// Segment k spans nodes k and k + 1; its coefficients are entries 4k .. 4k + 3
// of `coefficients`, (a, b, c, d) of y = a x^3 + b x^2 + c x + d in absolute x.
//
//   solve(curve)                 keeps every node inside [0,1]^2, sorts the
//                                nodes by x (stable) and solves the spline.
//                                Nodes closer than merge_distance in x count as
//                                one node, the last of them, so equal x never
//                                makes the system singular: the segments
//                                between such nodes are flat at that node's y.
//   evaluate(curve, x)           the output for input level x: flat at the end
//                                nodes' y outside the nodes, limited to [0,1]
//                                between them. Needs a solve after any change.
//   set_node(curve, i, x, y)     moves node i to (x, y) clamped into [0,1]; an
//                                interior node moved to within 0.01 of a
//                                neighbour's x, or past it, is removed instead.
//                                An index past the last node does nothing.
//   add_node(curve, x, y)        appends (x, y) while fewer than max_nodes.
//   reset_to_default(curve)      back to default_nodes, then solve.
//
// None of them allocates except solve (its linear system) and node growth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace grading {

struct CurveNode {
    float x = 0;
    float y = 0;
};

struct ToneCurve {
    // Filled and used by solve only.
    int64_t node_count = 0;
    int64_t interior_count = 0;
    int64_t segment_count = 0;
    int64_t system_size = 0;

    int64_t max_nodes = 10;
    std::vector<CurveNode> nodes{{0, 0}, {1, 1}};
    std::vector<float> coefficients{0, 0, 1, 0};
    std::vector<CurveNode> default_nodes{{0, 0}, {1, 1}};
};

// Nodes nearer than this in x are solved as one: a narrower segment would make
// the system singular or overflow single-precision coefficients.
inline constexpr float merge_distance = 1e-6f;

// set_node removes an interior node this close to a neighbour's x.
inline constexpr float node_removal_distance = 0.01f;

void solve(ToneCurve& curve);
float evaluate(const ToneCurve& curve, float x);
void set_node(ToneCurve& curve, size_t index, float x, float y);
void add_node(ToneCurve& curve, float x, float y);
void reset_to_default(ToneCurve& curve);

// min(1, v), then 0 when below 0; NaN gives 0.
float clamp_unit(float v);

// Inline: the curve texture evaluates the curves a thousand times per build.
inline float evaluate(const ToneCurve& curve, float x)
{
    const CurveNode* nodes = curve.nodes.data();
    const size_t n = curve.nodes.size();
    size_t i = 0;
    while (i < n && !(nodes[i].x > x))
        ++i;
    if (i == 0)
        return nodes[0].y;
    if (i == n)
        return nodes[n - 1].y;

    // A curve edited but not solved yet has fewer segments than nodes.
    const size_t segment = i - 1;
    if (4 * segment + 4 > curve.coefficients.size())
        return nodes[segment].y;

    const float* c = &curve.coefficients[4 * segment];
    const float v = ((x * x) * x) * c[0] + (x * x) * c[1] + x * c[2] + c[3];
    const float limited = v < 1.0f ? v : 1.0f;
    return limited < 0.0f ? 0.0f : limited;
}

} // namespace grading
