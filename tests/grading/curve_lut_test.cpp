#include "core/curve_lut.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>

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
