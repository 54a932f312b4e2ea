/*
 * Tests two queries over SPIR-V words: spirv_bindings_read, which lists the binding numbers of the
 * resources an entry point reads, and spirv_has_point_size, which reports whether a vertex shader
 * writes a point size. The binding cases compile one HLSL source per pixel entry point with
 * compile_hlsl, so each module keeps only the resources its entry reaches. A hand-built word
 * stream shows that reading stops at an instruction longer than the words left, keeping what it
 * found before. The point size cases show that only the PointSize built-in attribute counts, not
 * the PSIZE semantic.
 */
#include "spirv_queries.hpp"

#include "hlsl_compiler.hpp"

#include <gtest/gtest.h>

namespace standin::vulkan {
namespace {

// Bindings 0, 3 and 4 are explicit, so the expected vectors can state them. They come out in
// ascending order, and Nothing reads no resource at all.
constexpr std::string_view source = R"(
[[vk::binding(0)]] cbuffer Constants { float4 colour; };
[[vk::binding(3)]] Texture2D picture;
[[vk::binding(4)]] SamplerState picture_sampler;
float4 Constant() : SV_Target { return colour; }
float4 Sampled(float4 position : SV_Position) : SV_Target { return picture.Sample(picture_sampler, position.xy); }
float4 Nothing() : SV_Target { return 1.0; }
)";

struct BindingsCase {
    const char* entry;
    std::vector<uint32_t> bindings;
};

class SpirvBindings : public testing::TestWithParam<BindingsCase> {};

// Only what the entry point reaches is left in its module.
TEST_P(SpirvBindings, AreTheResourcesTheEntryPointReads)
{
    const shaders::SpirvResult compiled = shaders::compile_hlsl(source, "bindings.fx", GetParam().entry,
                                                                shaders::Stage::pixel);
    ASSERT_EQ(compiled.error, "");
    EXPECT_EQ(spirv_bindings_read(compiled.words), GetParam().bindings);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpirvBindings,
                         testing::Values(BindingsCase{"Constant", {0}}, BindingsCase{"Sampled", {3, 4}},
                                         BindingsCase{"Nothing", {}}),
                         [](const auto& info) { return std::string{info.param.entry}; });

// A decorated variable used in a function, then an instruction that claims
// more words than remain.
TEST(SpirvBindingsMalformed, KeepsWhatCameBeforeATruncatedInstruction)
{
    // Each SPIR-V instruction's first word holds its word count in the high 16 bits and its opcode
    // in the low 16, here OpDecorate, OpFunction and OpLoad.
    const uint32_t op_decorate = (4u << 16) | 71u, op_function = (5u << 16) | 54u, op_load = (4u << 16) | 61u;
    // Five header words come first, then OpDecorate gives %7 Binding (33) 5, then OpFunction, then
    // OpLoad reads %7. The last instruction claims 9 words while only 2 remain.
    const std::vector<uint32_t> words = {0x07230203, 0x10000, 0, 10, 0, op_decorate, 7, 33, 5,
                                         op_function, 1, 2, 0, 3, op_load, 1, 8, 7, (9u << 16) | 61u, 1};
    EXPECT_EQ(spirv_bindings_read(words), std::vector<uint32_t>{5});
    // Fourteen words end just after OpFunction and before the OpLoad, so the decorated variable is
    // never read.
    EXPECT_EQ(spirv_bindings_read(std::span{words}.first(14)), std::vector<uint32_t>{});
    EXPECT_TRUE(spirv_bindings_read({}).empty());
}

struct PointSizeCase {
    const char* source;
    bool has_point_size;
};

// The first two cases mark the output with the PointSize built-in attribute; the third has only
// the PSIZE semantic, and the last has no size at all.
const PointSizeCase point_size_cases[] = {
    {R"(struct Out { float4 position : SV_Position; [[vk::builtin("PointSize")]] float size : PSIZE; };
        Out Main() { Out o; o.position = 0; o.size = 1; return o; })",
     true},
    {R"(void Main(out float4 position : SV_Position, [[vk::builtin("PointSize")]] out float size : PSIZE)
        { position = 0; size = 1; })",
     true},
    {R"(struct Out { float4 position : SV_Position; float size : PSIZE; };
        Out Main() { Out o; o.position = 0; o.size = 1; return o; })",
     false},
    {R"(float4 Main() : SV_Position { return 0; })", false},
};

TEST(SpirvPointSize, OnlyTheBuiltInCounts)
{
    for (const PointSizeCase& c : point_size_cases) {
        const shaders::SpirvResult compiled = shaders::compile_hlsl(c.source, "points.fx", "Main",
                                                                    shaders::Stage::vertex);
        ASSERT_EQ(compiled.error, "") << c.source;
        EXPECT_EQ(spirv_has_point_size(compiled.words), c.has_point_size) << c.source;
    }
}

} // namespace
} // namespace standin::vulkan
