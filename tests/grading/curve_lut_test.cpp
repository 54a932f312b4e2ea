#include "core/curve_lut.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace grading {
namespace {

using Texels = std::array<uint8_t, curve_lut_bytes>;

ToneCurve solved(std::vector<CurveNode> nodes)
{
    ToneCurve curve;
    curve.nodes = std::move(nodes);
    solve(curve);
    return curve;
}

// Texel i worked out the plain way: evaluate at every level.
Texels evaluated(const ToneCurve& master, const ToneCurve& red, const ToneCurve& green, const ToneCurve& blue)
{
    const auto byte = [](float level) { return static_cast<uint8_t>(static_cast<int>(255.0f * clamp_unit(level))); };
    Texels texels{};
    for (int i = 0; i < 256; ++i) {
        const float m = clamp_unit(evaluate(master, static_cast<float>(i) / 255.0f));
        texels[4 * i] = byte(evaluate(red, m));
        texels[4 * i + 1] = byte(evaluate(green, m));
        texels[4 * i + 2] = byte(evaluate(blue, m));
        texels[4 * i + 3] = 255;
    }
    return texels;
}

// The build takes short cuts (identity curves, ordered nodes); every kind of
// curve must still come out byte for byte as evaluate gives it.
TEST(CurveLut, SameBytesAsEvaluatingEveryLevel)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ToneCurve unsolved_added = solved({{0, 0}, {0.6f, 0.9f}, {1, 1}});
    add_node(unsolved_added, 0.3f, 0.1f); // out of order, one segment short
    ToneCurve stored_nan;
    stored_nan.nodes = {{0, 0}, {nan, 0.5f}, {1, 1}};
    stored_nan.coefficients = {0, 0, 1, 0, 0, 0, 1, 0};
    ToneCurve near_identity = solved({{0, 0}, {1, 1}});
    near_identity.coefficients[2] = 0.999f;
    std::vector<CurveNode> ten_nodes;
    for (int i = 0; i < 10; ++i) {
        const float x = static_cast<float>(i) / 9.0f;
        ten_nodes.push_back({x, 0.5f + 0.45f * std::sin(7.0f * x)});
    }
    const std::vector<ToneCurve> curves{
        ToneCurve{},
        near_identity,
        solved({{0, 0}, {0.5f, 0.8f}, {1, 1}}),
        solved({{0.1f, 0.9f}, {0.3f, 0.05f}, {0.5f, 0.95f}, {0.7f, 0.02f}, {0.9f, 1}}), // overshoots both ways
        solved({{0.2f, 0.3f}, {0.2f, 0.6f}, {0.8f, 0.6f}}),                            // two nodes at one x
        solved({{0, 1}, {1, 0}}),
        solved({{0.25f, 0.5f}, {0.75f, 0.5f}}),
        solved(ten_nodes),                                                             // rises and falls twice
        solved({{0, 0.1f}, {64.0f / 255, 0.6f}, {128.0f / 255, 0.3f}, {1, 0.9f}}),    // nodes on input levels
        unsolved_added,
        stored_nan,
    };
    for (size_t m = 0; m < curves.size(); ++m)
        for (size_t c = 0; c < curves.size(); ++c) {
            Texels texels{};
            build_curve_lut(curves[m], curves[c], curves[(c + 1) % curves.size()], curves[(c + 2) % curves.size()],
                            texels);
            EXPECT_EQ(texels, evaluated(curves[m], curves[c], curves[(c + 1) % curves.size()],
                                        curves[(c + 2) % curves.size()]))
                << "master " << m << ", red " << c;
        }
}

TEST(CurveLut, IdentityCurvesGiveTheIdentityRamp)
{
    const ToneCurve identity;
    Texels texels{};
    build_curve_lut(identity, identity, identity, identity, texels);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(texels[4 * i + 0], i);
        EXPECT_EQ(texels[4 * i + 1], i);
        EXPECT_EQ(texels[4 * i + 2], i);
        EXPECT_EQ(texels[4 * i + 3], 255);
    }
}

TEST(CurveLut, ChannelCurvesApplyAfterTheMasterCurve)
{
    const ToneCurve master = solved({{0, 0.5f}, {1, 0.5f}});
    const ToneCurve red = solved({{0, 0}, {0.5f, 0.8f}, {1, 1}});
    const ToneCurve green;
    const ToneCurve blue = solved({{0.2f, 0.3f}, {0.8f, 0.6f}});
    Texels texels{};
    build_curve_lut(master, red, green, blue, texels);
    // red(0.5) = 0.8, green(0.5) = 0.5, blue(0.5) = 0.45, each times 255 truncated.
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(texels[4 * i + 0], 204) << i;
        EXPECT_EQ(texels[4 * i + 1], 127) << i;
        EXPECT_EQ(texels[4 * i + 2], 114) << i;
        EXPECT_EQ(texels[4 * i + 3], 255) << i;
    }
}

TEST(CurveLut, LevelsOutsideTheUnitRangeBecomeValidBytes)
{
    // Unsolved nodes from an effect: evaluate hands out the end nodes' y as
    // they are outside the nodes' range.
    ToneCurve red;
    red.nodes = {{0.25f, -3}, {0.75f, 7}};
    ToneCurve green;
    green.nodes = {{0.25f, std::numeric_limits<float>::quiet_NaN()}, {0.75f, std::numeric_limits<float>::infinity()}};
    const ToneCurve identity;
    Texels texels{};
    build_curve_lut(identity, red, green, identity, texels);
    EXPECT_EQ(texels[0], 0);     // red below its first node: -3
    EXPECT_EQ(texels[1], 0);     // green: NaN
    EXPECT_EQ(texels[4 * 255 + 0], 255); // red past its last node: 7
    EXPECT_EQ(texels[4 * 255 + 1], 255); // green: infinity
}

} // namespace
} // namespace grading
