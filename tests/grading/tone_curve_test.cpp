/*
 * Tests for the tone curve routines: solve sorts nodes by x, clamps them into the unit square and
 * fills four cubic coefficients per segment, and evaluate reads the segment holding x and cuts the
 * result to [0,1]. Table cases feed nodes through solve and compare the sorted nodes, coefficients
 * and sampled values. Other tests set coefficients by hand, or compare evaluate with the raw
 * polynomial. Coefficients are in absolute x and ordered cubic, square, linear, constant, as the
 * raw lambda in OvershootIsCutAtZeroAndOne reads them. set_node, add_node and reset_to_default are
 * checked on the node list alone.
 */
#include "core/tone_curve.hpp"
#include "table_case.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace grading {
namespace {

// NaN and infinity feed the clamping and degenerate cases; in NodesOutsideTheSquareAreClamped a
// NaN x ends up at 0.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Only the nodes are replaced; coefficients stay as constructed (the identity's four) until a test
// calls solve.
ToneCurve curve_with(std::vector<CurveNode> nodes)
{
    ToneCurve curve;
    curve.nodes = std::move(nodes);
    return curve;
}

struct Sample {
    float x;
    float y;
};

// Coefficients hold four per segment; each sample is an x and the y that evaluate must return
// within 2e-6.
struct SolveCase {
    std::string name;
    std::vector<CurveNode> nodes; // in the order the curve holds them before solve
    std::vector<CurveNode> sorted;
    std::vector<float> coefficients;
    std::vector<Sample> samples;
};

using support::PrintTo;

class SolveTest : public testing::TestWithParam<SolveCase> {};

TEST_P(SolveTest, SortsSolvesAndEvaluates)
{
    const SolveCase& c = GetParam();
    ToneCurve curve = curve_with(c.nodes);
    // solve reorders the curve's own nodes, so the node checks below read the sorted list.
    solve(curve);

    ASSERT_EQ(curve.nodes.size(), c.sorted.size());
    for (size_t i = 0; i < c.sorted.size(); ++i) {
        EXPECT_EQ(curve.nodes[i].x, c.sorted[i].x) << "node " << i;
        EXPECT_EQ(curve.nodes[i].y, c.sorted[i].y) << "node " << i;
    }
    ASSERT_EQ(curve.coefficients.size(), c.coefficients.size());
    for (size_t i = 0; i < c.coefficients.size(); ++i)
        EXPECT_NEAR(curve.coefficients[i], c.coefficients[i], 2e-6) << "coefficient " << i;
    for (const Sample& s : c.samples)
        EXPECT_NEAR(evaluate(curve, s.x), s.y, 2e-6) << "at " << s.x;
    // After solve, system_size counts coefficients and node_count counts nodes.
    EXPECT_EQ(curve.system_size, static_cast<int64_t>(c.coefficients.size()));
    EXPECT_EQ(curve.node_count, static_cast<int64_t>(c.sorted.size()));
}

// ThreeNodes at 0.25 uses segment 0: -1.2*0.015625 + 1.9*0.25 = 0.45625; at 0.75 segment 1:
// 1.2*0.421875 - 3.6*0.5625 + 3.7*0.75 - 0.3 = 0.95625. TwoNodes gives 0.5*0.5 + 0.2 = 0.45 at
// 0.5, and the end nodes' y outside them. In the clamped case (-0.5,1.5) becomes (0,1), (nan,0.25)
// becomes (0,0.25) and (2,-1) becomes (1,0); the zero-width segment is the constant 0.25 and the
// next is 0.25 - 0.25x, so 0.125 at 0.5.
INSTANTIATE_TEST_SUITE_P(
    Curves, SolveTest,
    testing::Values(
        SolveCase{"ThreeNodes",
                  {{0, 0}, {0.5f, 0.8f}, {1, 1}},
                  {{0, 0}, {0.5f, 0.8f}, {1, 1}},
                  {-1.2f, 0, 1.9f, 0, 1.2f, -3.6f, 3.7f, -0.3f},
                  {{0.25f, 0.45625f}, {0.75f, 0.95625f}, {0.5f, 0.8f}, {1, 1}}},
        SolveCase{"TwoNodesAreALineFlatOutside",
                  {{0.2f, 0.3f}, {0.8f, 0.6f}},
                  {{0.2f, 0.3f}, {0.8f, 0.6f}},
                  {0, 0, 0.5f, 0.2f},
                  {{0.1f, 0.3f}, {0.9f, 0.6f}, {0.5f, 0.45f}}},
        SolveCase{"IdentitySolvesToItself",
                  {{0, 0}, {1, 1}},
                  {{0, 0}, {1, 1}},
                  {0, 0, 1, 0},
                  {{-0.5f, 0}, {0, 0}, {0.3f, 0.3f}, {0.999f, 0.999f}, {1, 1}, {1.5f, 1}}},
        SolveCase{"AppendedNodeIsSortedIntoPlace",
                  {{0, 0}, {1, 1}, {0.5f, 0.8f}},
                  {{0, 0}, {0.5f, 0.8f}, {1, 1}},
                  {-1.2f, 0, 1.9f, 0, 1.2f, -3.6f, 3.7f, -0.3f},
                  {{0.25f, 0.45625f}, {0.75f, 0.95625f}}},
        SolveCase{"EqualXKeepsItsOrder",
                  {{0.5f, 0.8f}, {0, 0}, {0.5f, 0.2f}, {1, 1}},
                  {{0, 0}, {0.5f, 0.8f}, {0.5f, 0.2f}, {1, 1}},
                  // Solved through (0,0), (0.5,0.2), (1,1); the zero-width
                  // segment between the two nodes at 0.5 is flat.
                  {1.2f, 0, 0.1f, 0, 0, 0, 0, 0.2f, -1.2f, 3.6f, -1.7f, 0.3f},
                  {{0.25f, 0.04375f}, {0.5f, 0.2f}, {0.75f, 0.54375f}}},
        SolveCase{"NodesOutsideTheSquareAreClamped",
                  {{-0.5f, 1.5f}, {nan, 0.25f}, {2, -1}},
                  {{0, 1}, {0, 0.25f}, {1, 0}},
                  {0, 0, 0, 0.25f, 0, 0, -0.25f, 0.25f},
                  {{0.5f, 0.125f}, {1, 0}}}),
    support::case_name);

// At 0.4999 segment 0 gives its constant 0.25, at 0.5 segment 1 gives 0.75, and at x=1 the last
// node's y 0.6 wins over segment 1's 0.75.
TEST(Evaluate, UsesTheSegmentRightOfAnInteriorNodeAndTheLastNodeAtItsX)
{
    // Coefficients set by hand so that the two segments disagree at the node.
    ToneCurve curve = curve_with({{0, 0}, {0.5f, 0.5f}, {1, 0.6f}});
    curve.coefficients = {0, 0, 0, 0.25f, 0, 0, 0, 0.75f};
    EXPECT_EQ(evaluate(curve, 0.4999f), 0.25f);
    EXPECT_EQ(evaluate(curve, 0.5f), 0.75f);
    EXPECT_EQ(evaluate(curve, 1.0f), 0.6f);
}

TEST(Evaluate, OvershootIsCutAtZeroAndOne)
{
    // The nodes swing 0, 1, 0, 1, so the spline rises above 1 and dips below 0 between them.
    ToneCurve curve = curve_with({{0, 0}, {0.3f, 1}, {0.6f, 0}, {1, 1}});
    solve(curve);
    const auto raw = [&](float x) {
        // The segment is chosen as evaluate chooses it for nodes at 0.3 and 0.6, but the value is
        // not clamped.
        const size_t k = x < 0.3f ? 0 : x < 0.6f ? 1 : 2;
        const float* c = &curve.coefficients[4 * k];
        return ((x * x) * x) * c[0] + (x * x) * c[1] + x * c[2] + c[3];
    };
    bool above = false;
    bool below = false;
    for (int i = 0; i < 1000; ++i) {
        const float x = static_cast<float>(i) / 1000.0f;
        const float v = evaluate(curve, x);
        if (raw(x) > 1) {
            above = true;
            EXPECT_EQ(v, 1.0f) << "at " << x;
        } else if (raw(x) < 0) {
            below = true;
            EXPECT_EQ(v, 0.0f) << "at " << x;
        } else {
            EXPECT_EQ(v, raw(x)) << "at " << x;
        }
    }
    // Both flags must be set, so clamping was exercised in each direction.
    EXPECT_TRUE(above);
    EXPECT_TRUE(below);
}

TEST(Evaluate, UnsolvedAppendedNodeReadsNoMissingSegment)
{
    ToneCurve curve;
    // The default curve has two nodes and one segment's coefficients; without solve, evaluate must
    // return a node's y here rather than read coefficients past the end.
    add_node(curve, 2.0f, 0.7f);
    EXPECT_EQ(evaluate(curve, 1.5f), 1.0f); // segment 1 does not exist yet: node 1's y
}

// set_node does not sort, so expected keeps the index order after the move.
struct SetNodeCase {
    std::string name;
    std::vector<CurveNode> nodes;
    size_t index;
    float x;
    float y;
    std::vector<CurveNode> expected;
};

class SetNodeTest : public testing::TestWithParam<SetNodeCase> {};

TEST_P(SetNodeTest, MovesClampsOrRemoves)
{
    const SetNodeCase& c = GetParam();
    ToneCurve curve = curve_with(c.nodes);
    set_node(curve, c.index, c.x, c.y);
    ASSERT_EQ(curve.nodes.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(curve.nodes[i].x, c.expected[i].x) << "node " << i;
        EXPECT_EQ(curve.nodes[i].y, c.expected[i].y) << "node " << i;
    }
}

const std::vector<CurveNode> three{{0, 0}, {0.5f, 0.5f}, {1, 1}};

// Interior cases bracket the removal distance: 0.02 from the left neighbour stays, 0.009 from it
// or 0.005 from the right neighbour removes the node, as does passing a neighbour. In these cases
// end nodes stay: the first moves past the others unsorted, the last is clamped into [0,1], and
// index SIZE_MAX changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Nodes, SetNodeTest,
    testing::Values(
        SetNodeCase{"InteriorMoves", three, 1, 0.3f, 0.9f, {{0, 0}, {0.3f, 0.9f}, {1, 1}}},
        SetNodeCase{"InteriorJustOutsideTheGapMoves", three, 1, 0.02f, 0.4f, {{0, 0}, {0.02f, 0.4f}, {1, 1}}},
        SetNodeCase{"InteriorNearLeftNeighbourIsRemoved", three, 1, 0.009f, 0.4f, {{0, 0}, {1, 1}}},
        SetNodeCase{"InteriorNearRightNeighbourIsRemoved", three, 1, 0.995f, 0.4f, {{0, 0}, {1, 1}}},
        SetNodeCase{"InteriorPastItsNeighbourIsRemoved", three, 1, 1.3f, 0.4f, {{0, 0}, {1, 1}}},
        SetNodeCase{"FirstNodeMovesPastOthers", three, 0, 0.7f, 0.2f, {{0.7f, 0.2f}, {0.5f, 0.5f}, {1, 1}}},
        SetNodeCase{"LastNodeIsClamped", three, 2, 1.3f, -0.2f, {{0, 0}, {0.5f, 0.5f}, {1, 0}}},
        SetNodeCase{"NoSuchNodeChangesNothing", three, static_cast<size_t>(-1), 0.5f, 0.5f, three}),
    support::case_name);

// Two default nodes plus eight appended make ten, the max_nodes limit, so the ninth add_node is
// ignored.
TEST(AddNode, AppendsUntilTenNodes)
{
    ToneCurve curve;
    for (int i = 1; i <= 8; ++i)
        add_node(curve, static_cast<float>(i) / 10.0f, 0.5f);
    ASSERT_EQ(curve.nodes.size(), 10u);
    EXPECT_EQ(curve.nodes.back().x, 0.8f); // appended unsorted
    const std::vector<CurveNode> before = curve.nodes;

    add_node(curve, 0.95f, 0.1f);
    ASSERT_EQ(curve.nodes.size(), 10u);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(curve.nodes[i].x, before[i].x);
}

// The four solved nodes and their twelve coefficients are replaced by the two defaults and y = x.
TEST(ResetToDefault, RestoresIdentityNodesAndCoefficients)
{
    ToneCurve curve = curve_with({{0.1f, 0.2f}, {0.4f, 0.9f}, {0.8f, 0.3f}, {1, 0.5f}});
    solve(curve);
    reset_to_default(curve);
    ASSERT_EQ(curve.nodes.size(), 2u);
    EXPECT_EQ(curve.nodes[0].x, 0.0f);
    EXPECT_EQ(curve.nodes[0].y, 0.0f);
    EXPECT_EQ(curve.nodes[1].x, 1.0f);
    EXPECT_EQ(curve.nodes[1].y, 1.0f);
    EXPECT_EQ(curve.coefficients, (std::vector<float>{0, 0, 1, 0}));
}

// Evaluating y = x must give x exactly at each of the 100 samples.
TEST(Construction, EveryCurveStartsAsTheIdentity)
{
    const ToneCurve curve;
    EXPECT_EQ(curve.max_nodes, 10);
    EXPECT_EQ(curve.coefficients, (std::vector<float>{0, 0, 1, 0}));
    ASSERT_EQ(curve.default_nodes.size(), 2u);
    EXPECT_EQ(curve.default_nodes[1].y, 1.0f);
    for (int i = 0; i < 100; ++i) {
        const float x = static_cast<float>(i) / 100.0f;
        EXPECT_EQ(evaluate(curve, x), x);
    }
}

// Nodes that share an x, or nearly so, would make the system singular: the
// curve must still be finite everywhere and pass through the last of them.
struct DegenerateCase {
    std::string name;
    std::vector<CurveNode> nodes;
    std::vector<Sample> samples;
};

class DegenerateTest : public testing::TestWithParam<DegenerateCase> {};

TEST_P(DegenerateTest, CoefficientsStayFinite)
{
    const DegenerateCase& c = GetParam();
    ToneCurve curve = curve_with(c.nodes);
    solve(curve);
    // Merged nodes still keep four coefficients per adjacent pair: five nodes give 16.
    ASSERT_EQ(curve.coefficients.size(), 4 * (c.nodes.size() - 1));
    for (float v : curve.coefficients)
        EXPECT_TRUE(std::isfinite(v)) << v;
    // x runs from -0.1 to 1.1 in steps of 0.01, so the flat stretches outside the nodes are
    // checked too.
    for (int i = -10; i <= 110; ++i) {
        const float v = evaluate(curve, static_cast<float>(i) / 100.0f);
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    }
    for (const Sample& s : c.samples)
        EXPECT_NEAR(evaluate(curve, s.x), s.y, 2e-6) << "at " << s.x;
}

// AddedAboveAnInteriorNode sorts to (0,0),(0.5,0.2),(0.5,0.8),(1,1) and takes the later 0.8,
// matching ThreeNodes' 0.45625 and 0.95625. EndNodeDraggedOntoAnother is the line (0,0)-(0.5,0.9):
// 0.45 at 0.25, then flat 0.9. AllNodesAtOneX reads 0.2 left and 0.8 right.
// GapJustAboveTheMergeDistance has no samples: only finiteness and range are checked.
INSTANTIATE_TEST_SUITE_P(
    Curves, DegenerateTest,
    testing::Values(
        DegenerateCase{"AddedAboveAnInteriorNode",
                       {{0, 0}, {0.5f, 0.2f}, {1, 1}, {0.5f, 0.8f}},
                       {{0.25f, 0.45625f}, {0.5f, 0.8f}, {0.75f, 0.95625f}}},
        DegenerateCase{"EndNodeDraggedOntoAnother", {{0, 0}, {0.5f, 0.6f}, {0.5f, 0.9f}}, {{0.25f, 0.45f}, {0.7f, 0.9f}}},
        DegenerateCase{"AllNodesAtOneX", {{0.5f, 0.2f}, {0.5f, 0.8f}}, {{0.2f, 0.2f}, {0.7f, 0.8f}}},
        DegenerateCase{"ThreeAtOneX", {{0, 0}, {0.3f, 0.1f}, {0.3f, 0.5f}, {0.3f, 0.7f}, {1, 1}}, {{0.3f, 0.7f}}},
        DegenerateCase{"GapBelowFloatResolution", {{0, 0}, {1e-30f, 1}, {1, 1}}, {{0.5f, 1}}},
        DegenerateCase{"GapJustAboveTheMergeDistance", {{0, 0}, {0.5f, 0}, {0.500002f, 1}, {1, 1}}, {}},
        DegenerateCase{"InfiniteAndNaNCoordinates", {{0, 0}, {inf, nan}, {0.5f, -inf}, {1, 1}}, {{0.25f, 0}}}),
    support::case_name);

} // namespace
} // namespace grading
