// Point-list passes written as a Direct3D host takes them, with no point
// size in the shader, draw one-pixel points on the Vulkan device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "effect_translator.hpp"
#include "pass_runner.hpp"

namespace standin {
namespace {

// Vertex v adds (1, v, 0, 0) to texel v % 4 of a 4 x 1 float target.
constexpr const char* common = R"(
texture BackTex : COLOR;
texture Counts { Width = 4; Height = 1; Format = RGBA32F; };

float4 Place(uint id)
{
    return float4(((id % 4) + 0.5) / 2.0 - 1.0, 0.0, 0.0, 1.0);
}

float4 CountPS(float4 position : SV_Position, float4 weight : TEXCOORD) : SV_Target
{
    return weight;
}
)";

// Twelve vertices go to Counts as a point list, and ONE + ONE additive blending sums the weight of
// every vertex that lands on a texel. The clear makes those sums start from zero.
constexpr const char* technique = R"(
technique Points
{
    pass
    {
        VertexShader = PointVS;
        PixelShader = CountPS;
        PrimitiveTopology = POINTLIST;
        VertexCount = 12;
        RenderTarget = Counts;
        ClearRenderTargets = true;
        BlendEnable = true;
        BlendOp = ADD;
        SrcBlend = ONE;
        DestBlend = ONE;
    }
}
)";

// One way of writing PointVS. name only labels failure messages, and code is spliced between
// common and technique.
struct VertexShaderCase {
    const char* name;
    const char* code;
};

// Each variant writes SV_Position and TEXCOORD in a different shape, and none writes a point size.
// The third variant also calls the entry point from Unused, so the entry stays an ordinary
// callable function.
const VertexShaderCase vertex_shaders[] = {
    {"out parameters", R"(
void PointVS(in uint id : SV_VertexID, out float4 position : SV_Position, out float4 weight : TEXCOORD)
{
    position = Place(id);
    weight = float4(1.0, id, 0.0, 0.0);
}
)"},
    {"a returned record", R"(
struct PointOut { float4 position : SV_Position; float4 weight : TEXCOORD; };
PointOut PointVS(uint id : SV_VertexID)
{
    PointOut result;
    result.position = Place(id);
    result.weight = float4(1.0, id, 0.0, 0.0);
    return result;
}
)"},
    {"a position returned, called by another function", R"(
float4 PointVS(uint id : SV_VertexID, out float4 weight : TEXCOORD) : SV_Position
{
    weight = float4(1.0, id, 0.0, 0.0);
    return Place(id);
}
float4 Unused(uint id)
{
    float4 weight;
    return PointVS(id, weight) + weight;
}
)"},
};

// The function-local static opens the device once for the whole test binary. When opening fails,
// device is null and error says why.
const vulkan::DeviceResult& vulkan_device()
{
    static const vulkan::DeviceResult opened = vulkan::open_vulkan_device({});
    return opened;
}

TEST(PointList, VertexShadersWithoutAPointSizeDrawOnePixelPoints)
{
    ASSERT_NE(vulkan_device().device, nullptr) << "no Vulkan device, so point lists cannot be drawn: "
                                               << vulkan_device().error;
    for (const VertexShaderCase& c : vertex_shaders) {
        // common comes first because PointVS calls Place. technique comes last because it names
        // PointVS and CountPS.
        const std::string source = std::string(common) + c.code + technique;
        const shaders::EffectTranslation translated = shaders::translate_effect("Points.fx", source);
        ASSERT_FALSE(translated.error) << c.name << ": " << translated.error->describe();
        const shaders::ShaderTechnique& points = translated.effect.techniques.at(0);
        EXPECT_EQ(points.passes.at(0).vertex_entry, "PointVS") << c.name;

        vulkan::PassRunner runner{*vulkan_device().device};
        // Four RGBA8 texels make 16 bytes, bound as the COLOR texture BackTex even though no pass
        // writes it.
        std::vector<std::byte> back_buffer(4 * 4);
        std::array<float, 16> counts{};
        // Every float becomes the all-ones bit pattern, a NaN. A texel the clear missed then fails
        // both equality checks below.
        std::memset(counts.data(), 0xff, sizeof counts); // cleared by the pass
        // Each name must match the effect's texture semantic or texture name, and each size must
        // match its declaration.
        std::array<vulkan::ImageRef, 2> images{{
            {"COLOR", host::Format::r8g8b8a8_unorm, 4, 1, back_buffer},
            {"Counts", host::Format::r32g32b32a32_float, 4, 1, std::as_writable_bytes(std::span{counts})},
        }};
        // run_technique reports success as an empty string and failure as a message.
        ASSERT_EQ(vulkan::run_technique(runner, translated.effect, points, images, {}), "") << c.name;
        for (size_t texel = 0; texel < 4; ++texel) {
            // Vertices texel, texel + 4 and texel + 8 landed here.
            EXPECT_EQ(counts[texel * 4], 3.0f) << c.name << ", texel " << texel;
            // Place maps id % 4 to pixel centre id % 4 of the four-wide target. Texel 1, for
            // example, gets ids 1, 5 and 9, so x sums to 3 and y to 15 = 3 * 1 + 12.
            EXPECT_EQ(counts[texel * 4 + 1], static_cast<float>(3 * texel + 12)) << c.name << ", texel " << texel;
        }
    }
}

// The renamed shader keeps its lines: an error in it names the file's line.
TEST(PointList, AnErrorInThePointShaderNamesItsOwnLine)
{
    // idd is an undeclared identifier, so translation must fail on that line.
    const std::string shader = R"(
void PointVS(in uint id : SV_VertexID, out float4 position : SV_Position, out float4 weight : TEXCOORD)
{
    position = Place(id);
    weight = float4(1.0, idd, 0.0, 0.0);
}
)";
    const std::string source = std::string(common) + shader + technique;
    const auto before = source.begin() + static_cast<std::ptrdiff_t>(source.find("idd"));
    // The expected line is one plus the number of newlines before "idd" in the joined source, so
    // it follows any change to common.
    const auto line = static_cast<int>(std::count(source.begin(), before, '\n')) + 1;
    const shaders::EffectTranslation translated = shaders::translate_effect("Points.fx", source);
    ASSERT_TRUE(translated.error);
    EXPECT_EQ(translated.error->line, line) << translated.error->describe();
    EXPECT_NE(translated.error->message.find("idd"), std::string::npos) << translated.error->describe();
}

// The shipped files are what a Direct3D host compiles: nothing Vulkan's own.
TEST(PointList, ShippedEffectsHoldNoVulkanAttributes)
{
    size_t files = 0;
    // EFFECTS_DIR is a compile-time path; only its top level is listed, and files without the .fx
    // extension are skipped.
    for (const auto& entry : std::filesystem::directory_iterator(EFFECTS_DIR)) {
        if (entry.path().extension() != ".fx")
            continue;
        std::ifstream file(entry.path());
        std::stringstream text;
        text << file.rdbuf();
        // Any "vk::" text counts, so the test catches attributes as well as any other Vulkan-only
        // spelling.
        EXPECT_EQ(text.str().find("vk::"), std::string::npos) << entry.path();
        ++files;
    }
    // Exactly two effect files are expected, so adding or removing one needs this count changed.
    EXPECT_EQ(files, 2u);
}

} // namespace
} // namespace standin
