/*
 * Compiles small HLSL pixel shaders with compile_hlsl and checks the two outcomes. A valid source
 * gives SPIR-V words and an empty error. A broken source gives no words and an error that begins
 * with "file:line:". The cases show that a #line directive in the source replaces the file name
 * passed in, and that without one the passed name ("shader.fx") starts the message.
 */
#include "hlsl_compiler.hpp"

#include <gtest/gtest.h>

namespace standin::shaders {
namespace {

constexpr std::string_view spirv_magic_source = R"(
Texture2D<float4> picture : register(t0);
SamplerState linear_state : register(s0);
float4 Main(float4 position : SV_Position, float2 uv : TEXCOORD) : SV_Target
{
    return picture.Sample(linear_state, uv);
}
)";

TEST(HlslCompiler, CompilesAnEntryPointToSpirv)
{
    const SpirvResult result = compile_hlsl(spirv_magic_source, "picture.fx", "Main", Stage::pixel);
    ASSERT_EQ(result.error, "");
    // A SPIR-V header alone is five words, so more than five means at least one instruction
    // follows it. The first word must be the standard SPIR-V magic number.
    ASSERT_GT(result.words.size(), 5u);
    EXPECT_EQ(result.words[0], 0x07230203u);
}

struct BrokenSource {
    const char* label;
    const char* source;
    const char* entry;
    const char* message_start; // the error's "file:line:"
};

// Line directives point the message at the file the source was made from.
const BrokenSource broken_sources[] = {
    {"SyntaxError", "#line 7 \"Effect.fx\"\nfloat4 Main() : SV_Target { return float4(1, 1, 1 1); }\n", "Main",
     "Effect.fx:7:"},
    {"UnknownIdentifier", "#line 20 \"Effect.fx\"\n\nfloat4 Main() : SV_Target { return missing; }\n", "Main",
     "Effect.fx:21:"},
    {"MissingEntryPoint", "float4 Main() : SV_Target { return 0; }\n", "Other", "shader.fx"},
};

class HlslCompilerErrors : public testing::TestWithParam<BrokenSource> {};

TEST_P(HlslCompilerErrors, NamesTheFileAndLine)
{
    const BrokenSource& broken = GetParam();
    const SpirvResult result = compile_hlsl(broken.source, "shader.fx", broken.entry, Stage::pixel);
    // A failed compile must leave no partial output behind.
    EXPECT_TRUE(result.words.empty());
    EXPECT_TRUE(result.error.starts_with(broken.message_start)) << result.error;
}

INSTANTIATE_TEST_SUITE_P(Cases, HlslCompilerErrors, testing::ValuesIn(broken_sources),
                         [](const auto& info) { return std::string{info.param.label}; });

} // namespace
} // namespace standin::shaders
