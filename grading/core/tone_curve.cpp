/*
 * Clamps, sorts and merges a tone curve's nodes and solves the natural cubic spline through them,
 * then spreads the solution over every node-to-node segment, flat inside merged runs. set_node and
 * add_node only change the nodes: evaluate sees them after the next solve, which reset_to_default
 * runs itself.
 */
#include "core/tone_curve.hpp"

#include <Eigen/Dense>

namespace grading {

namespace {

// Stable, and well defined for any float keys: at most ten nodes.
void sort_by_x(std::vector<CurveNode>& nodes)
{
    for (size_t i = 1; i < nodes.size(); ++i) {
        const CurveNode node = nodes[i];
        size_t j = i;
        // The strict comparison never moves a node past one of equal x, so the sort stays stable.
        while (j > 0 && node.x < nodes[j - 1].x) {
            nodes[j] = nodes[j - 1];
            --j;
        }
        nodes[j] = node;
    }
}

struct Row {
    double v[4];
};

// The row fragments of one node's level t, products in single precision.
Row value_row(float t)
{
    return {{t * (t * t), t * t, t, 1.0}};
}

// Derivative rows: (3t^2, 2t, 1, 0) is the slope of a x^3 + b x^2 + c x + d at t, and (6t, 2, 0,
// 0) is its bend.
Row slope_row(float t)
{
    return {{3.0f * (t * t), t + t, 1.0, 0.0}};
}

Row bend_row(float t)
{
    return {{6.0f * t, 2.0, 0.0, 0.0}};
}

void put(Eigen::MatrixXd& m, Eigen::Index row, Eigen::Index segment, const Row& fragment, double sign)
{
    for (Eigen::Index j = 0; j < 4; ++j)
        m(row, 4 * segment + j) = sign * fragment.v[j];
}

// The natural cubic spline through points of strictly increasing x (at
// least two): 4 coefficients per segment, in absolute x.
Eigen::VectorXd solve_spline(const std::vector<CurveNode>& points)
{
    const Eigen::Index n = static_cast<Eigen::Index>(points.size());
    // Four unknowns per segment; rows below half hold two value conditions per segment. For
    // example, n = 3 gives size 8 and half 4.
    const Eigen::Index size = 4 * (n - 1);
    const Eigen::Index half = size / 2;
    const CurveNode first = points.front();
    const CurveNode last = points.back();

    Eigen::VectorXd r = Eigen::VectorXd::Zero(size);
    Eigen::MatrixXd m = Eigen::MatrixXd::Zero(size, size);

    r[0] = first.y;
    put(m, 0, 0, value_row(first.x), 1.0);
    r[half - 1] = last.y;
    put(m, half - 1, n - 2, value_row(last.x), 1.0);

    // At each interior node both neighbouring segments must reach its y, and their slopes and
    // bends must match: each match is a row whose two signed fragments sum to zero.
    for (Eigen::Index i = 1; i <= n - 2; ++i) {
        const float t = points[static_cast<size_t>(i)].x;
        const double y = points[static_cast<size_t>(i)].y;
        r[2 * i - 1] = y;
        r[2 * i] = y;
        put(m, 2 * i - 1, i - 1, value_row(t), 1.0);
        put(m, 2 * i, i, value_row(t), 1.0);
        put(m, half + (i - 1), i - 1, slope_row(t), 1.0);
        put(m, half + (i - 1), i, slope_row(t), -1.0);
        put(m, half + (n - 2) + (i - 1), i - 1, bend_row(t), 1.0);
        put(m, half + (n - 2) + (i - 1), i, bend_row(t), -1.0);
    }

    // Natural ends: 6 a x + 2 b is zero at both end x, so two points give a straight line.
    m(size - 2, 0) = 6.0f * first.x;
    m(size - 2, 1) = 2.0;
    m(size - 1, size - 4) = 6.0f * last.x;
    m(size - 1, size - 3) = 2.0;

    const Eigen::PartialPivLU<Eigen::MatrixXd> lu(m);
    return lu.solve(r);
}

} // namespace

float clamp_unit(float v)
{
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

void solve(ToneCurve& curve)
{
    std::vector<CurveNode>& nodes = curve.nodes;
    const size_t n = nodes.size();
    if (n < 2)
        return;

    curve.node_count = static_cast<int64_t>(n);
    curve.segment_count = curve.node_count - 1;
    curve.interior_count = curve.node_count - 2;
    curve.system_size = 4 * curve.segment_count;
    curve.coefficients.assign(static_cast<size_t>(curve.system_size), 0.0f);

    // Nodes read from an effect may lie anywhere, even at NaN.
    for (CurveNode& node : nodes)
        node = {clamp_unit(node.x), clamp_unit(node.y)};
    sort_by_x(nodes);

    // Each run of nodes closer than merge_distance is represented by its
    // last node, the one evaluate starts from at that level.
    std::vector<size_t> kept;
    std::vector<CurveNode> points;
    kept.reserve(n);
    points.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Node i is dropped when the next node lies within merge_distance, so the last node always
        // stays. For example, x 0, 0.5, 0.5, 1 keeps indices 0, 2 and 3.
        if (i + 1 < n && nodes[i + 1].x - nodes[i].x < merge_distance)
            continue;
        kept.push_back(i);
        points.push_back(nodes[i]);
    }

    Eigen::VectorXd spline;
    // When all nodes fall in one run, a single point is left: no spline is solved and every
    // segment becomes flat at the last node's y.
    if (points.size() >= 2)
        spline = solve_spline(points);

    size_t run = 0;
    for (size_t k = 0; k + 1 < n; ++k) {
        float* c = &curve.coefficients[4 * k];
        // In the example, segments 0 and 2 start at kept nodes and take spline segments 0 and 1;
        // segment 1 is flat.
        if (k == kept[run]) {
            for (size_t j = 0; j < 4; ++j)
                c[j] = static_cast<float>(spline[static_cast<Eigen::Index>(4 * run + j)]);
            ++run;
        } else {
            c[3] = nodes[kept[run]].y;
        }
    }
}

void set_node(ToneCurve& curve, size_t index, float x, float y)
{
    std::vector<CurveNode>& nodes = curve.nodes;
    if (index >= nodes.size())
        return;
    x = clamp_unit(x);
    y = clamp_unit(y);

    const bool interior = index > 0 && index + 1 < nodes.size();
    // Neighbours by index are neighbours by x after a solve; the end nodes are only ever moved,
    // never removed.
    if (interior && (x < nodes[index - 1].x + node_removal_distance ||
                     x > nodes[index + 1].x - node_removal_distance)) {
        nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(index));
        return;
    }
    nodes[index] = {x, y};
}

void add_node(ToneCurve& curve, float x, float y)
{
    if (static_cast<int64_t>(curve.nodes.size()) < curve.max_nodes)
        curve.nodes.push_back({x, y});
}

void reset_to_default(ToneCurve& curve)
{
    curve.nodes = curve.default_nodes;
    solve(curve);
}

} // namespace grading
