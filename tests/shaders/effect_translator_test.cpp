/*
 * Tests translate_effect and compile_effect on the two shipped effect files and on short sources
 * written in this file. The shipped files are compiled once each through a cache, then checked for
 * SPIR-V in every pass, for pipeline states read from their pass blocks, for texture and sampler
 * declarations, and for bindings no two resources share. The constant buffer layout is compared
 * with the member offsets found in the pixel shader's SPIR-V. A parameterised suite edits one line
 * of a working effect at a time and expects each refusal to name the file, the line and the
 * message.
 */
#include "effect_translator.hpp"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace standin::shaders {
namespace {

constexpr const char* grading_file = "Roradevu_VARORER+.fx";
constexpr const char* lut_file = "Roradevu_ZOVODOV.fx";

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string shipped_source(const char* file)
{
    return read_text(std::filesystem::path(EFFECTS_DIR) / file);
}

// Compiles each file on its first request and keeps the result in a static map for later calls. A
// compile error is recorded as a non-fatal failure on every call. With no effect, an empty
// CompiledEffect is returned, so callers' checks on techniques fail without a null dereference.
const CompiledEffect& shipped(const char* file)
{
    static std::map<std::string, EffectCompilation> compiled;
    auto [it, added] = compiled.try_emplace(file);
    if (added)
        it->second = compile_effect(file, shipped_source(file));
    if (it->second.error)
        ADD_FAILURE() << it->second.error->describe();
    static const CompiledEffect none;
    return it->second.effect ? *it->second.effect : none;
}

// Linear search over every technique and pass. Both names must match, and an empty pass name
// matches an unnamed pass. Returns nullptr if there is no match.
const ShaderPass* find_pass(const CompiledEffect& effect, std::string_view technique, std::string_view pass)
{
    for (const ShaderTechnique& t : effect.techniques)
        for (const ShaderPass& p : t.passes)
            if (t.name == technique && p.name == pass)
                return &p;
    return nullptr;
}

TEST(ShippedEffects, TranslateAndEveryPassCompilesToSpirv)
{
    for (const char* file : {grading_file, lut_file}) {
        SCOPED_TRACE(file);
        const CompiledEffect& effect = shipped(file);
        ASSERT_FALSE(effect.techniques.empty());
        for (const ShaderTechnique& technique : effect.techniques) {
            ASSERT_FALSE(technique.passes.empty()) << technique.name;
            for (const ShaderPass& pass : technique.passes) {
                SCOPED_TRACE(technique.name + "/" + pass.name);
                // A SPIR-V module starts with a five-word header, so more than five words means it
                // holds instructions. Its first word is the SPIR-V magic number.
                ASSERT_GT(pass.vertex_spirv.size(), 5u);
                ASSERT_GT(pass.pixel_spirv.size(), 5u);
                EXPECT_EQ(pass.vertex_spirv[0], 0x07230203u);
                EXPECT_EQ(pass.pixel_spirv[0], 0x07230203u);
            }
        }
    }
}

TEST(ShippedEffects, PassesReadAsPipelineDescriptions)
{
    const CompiledEffect& grading = shipped(grading_file);
    const ShaderPass* histogram = find_pass(grading, "Roradevu_VarorerPlusHistogram", "Histogram");
    ASSERT_NE(histogram, nullptr);
    EXPECT_EQ(histogram->vertex_entry, "HistogramVS");
    EXPECT_EQ(histogram->pixel_entry, "HistogramPS");
    // A point list with an add blend, both factors one, over a target that is cleared first: each
    // point drawn adds to what the target already holds.
    EXPECT_EQ(histogram->topology, Topology::point_list);
    EXPECT_EQ(histogram->vertex_count, 57600u);
    EXPECT_THAT(histogram->render_targets, testing::ElementsAre("HistogramRGBYTex"));
    EXPECT_TRUE(histogram->clear_render_targets);
    EXPECT_TRUE(histogram->blend.enabled);
    EXPECT_EQ(histogram->blend.colour_op, BlendOp::add);
    EXPECT_EQ(histogram->blend.source, BlendFactor::one);
    EXPECT_EQ(histogram->blend.dest, BlendFactor::one);

    const ShaderPass* waveform = find_pass(grading, "Roradevu_VarorerPlusHistogram", "Waveform");
    ASSERT_NE(waveform, nullptr);
    EXPECT_THAT(waveform->render_targets, testing::ElementsAre("API_TEX_SCOPE_TITLE"));
    EXPECT_EQ(waveform->topology, Topology::triangle_list);
    EXPECT_EQ(waveform->vertex_count, 3u);
    EXPECT_FALSE(waveform->clear_render_targets);
    EXPECT_FALSE(waveform->blend.enabled);

    // Passes without a render target write the back buffer; an unnamed pass keeps no name.
    const ShaderPass* grade = find_pass(grading, "Roradevu_VarorerPlus", "Grade");
    ASSERT_NE(grade, nullptr);
    EXPECT_TRUE(grade->render_targets.empty());
    const ShaderPass* lut = find_pass(shipped(lut_file), "Roradevu_ZOVODOV", "");
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->pixel_entry, "ZovodovPS");
    EXPECT_TRUE(lut->render_targets.empty());
}

TEST(ShippedEffects, TexturesKeepTheirSemanticsSizesAndFormats)
{
    const CompiledEffect& grading = shipped(grading_file);
    const auto texture = [&](std::string_view name) {
        // Searches by name through a projection. A missing texture gives a default ShaderTexture,
        // so the checks below fail instead of reading past the end.
        const auto found = std::ranges::find(grading.textures, name, &ShaderTexture::name);
        return found == grading.textures.end() ? ShaderTexture{} : *found;
    };
    EXPECT_EQ(texture("VarorerBackBufferTex").semantic, back_buffer_semantic);
    EXPECT_EQ(texture("HistogramRGBYTex").format, host::Format::r32g32b32a32_float);
    EXPECT_EQ(texture("HistogramRGBYTex").width, 256u);
    EXPECT_EQ(texture("API_TEX_SCOPE_TITLE").height, 256u);
    EXPECT_EQ(texture("API_TEX_SCOPE_TITLE").format, host::Format::r8g8b8a8_unorm);
    // The LUT effect's first declared texture.
    EXPECT_EQ(shipped(lut_file).textures.at(0).semantic, "ZODOD_ZOVODOV");
}

struct ExpectedSampler {
    const char* file;
    const char* name;
    const char* texture;
    Filter min_filter;
    Filter mag_filter;
    AddressMode address_u;
    AddressMode address_v;
};

// States the files leave out take their defaults: linear, clamp.
const ExpectedSampler shipped_samplers[] = {
    {grading_file, "VarorerBackBuffer", "VarorerBackBufferTex", Filter::linear, Filter::linear, AddressMode::clamp,
     AddressMode::clamp},
    {grading_file, "CurvesLUT", "CurvesLUTTex", Filter::linear, Filter::linear, AddressMode::clamp, AddressMode::clamp},
    {grading_file, "HistogramRGBY", "HistogramRGBYTex", Filter::point, Filter::point, AddressMode::clamp,
     AddressMode::clamp},
    {grading_file, "ScopeImage", "API_TEX_SCOPE_TITLE", Filter::linear, Filter::linear, AddressMode::clamp,
     AddressMode::clamp},
    {lut_file, "ZovodovAtlas", "ZovodovAtlasTex", Filter::linear, Filter::linear, AddressMode::clamp,
     AddressMode::clamp},
    {lut_file, "ZovodovBackBuffer", "ZovodovBackBufferTex", Filter::linear, Filter::linear, AddressMode::clamp,
     AddressMode::clamp},
};

// First every listed sampler is found and its states compared. Then, per file, the constant
// buffer's binding and each sampler's texture and sampler bindings are sorted together.
// adjacent_find finds any two equal neighbours, so reaching the end means every binding is
// distinct.
TEST(ShippedEffects, SamplersKeepTheirStatesAndBindingsOfTheirOwn)
{
    for (const ExpectedSampler& expected : shipped_samplers) {
        SCOPED_TRACE(expected.name);
        const CompiledEffect& effect = shipped(expected.file);
        const auto found = std::ranges::find(effect.samplers, std::string_view(expected.name), &ShaderSampler::name);
        ASSERT_NE(found, effect.samplers.end());
        EXPECT_EQ(found->texture, expected.texture);
        EXPECT_EQ(found->min_filter, expected.min_filter);
        EXPECT_EQ(found->mag_filter, expected.mag_filter);
        EXPECT_EQ(found->address_u, expected.address_u);
        EXPECT_EQ(found->address_v, expected.address_v);
    }
    for (const char* file : {grading_file, lut_file}) {
        const CompiledEffect& effect = shipped(file);
        std::vector<uint32_t> bindings{effect.constants.binding};
        for (const ShaderSampler& sampler : effect.samplers)
            bindings.insert(bindings.end(), {sampler.texture_binding, sampler.sampler_binding});
        std::ranges::sort(bindings);
        EXPECT_EQ(std::ranges::adjacent_find(bindings), bindings.end()) << file << ": a binding is shared";
    }
}

TEST(CompileEffect, RemembersEachFileAndSourceOnce)
{
    const std::string source = shipped_source(lut_file);
    // compile_effect keeps results by file name and source. The same pair returns the same shared
    // effect object, while a new name or changed source gives a new one.
    const EffectCompilation first = compile_effect(lut_file, source);
    const EffectCompilation again = compile_effect(lut_file, source);
    ASSERT_NE(first.effect, nullptr);
    EXPECT_EQ(again.effect, first.effect) << "each load holds its own copy";
    EXPECT_NE(compile_effect("Renamed.fx", source).effect, first.effect);
    // Appending an unused constant changes only the source text, yet that is enough for a new
    // object carrying the same file name.
    const EffectCompilation changed = compile_effect(lut_file, source + "\nstatic const float Unused = 1.0;\n");
    ASSERT_NE(changed.effect, nullptr);
    EXPECT_NE(changed.effect, first.effect);
    EXPECT_EQ(changed.effect->file_name, lut_file);
}

// Member name to byte offset of the SPIR-V struct named `block`, read from
// the OpName, OpMemberName and OpMemberDecorate Offset instructions glslang wrote.
std::map<std::string, uint32_t> member_offsets(const std::vector<uint32_t>& spirv, std::string_view block)
{
    // The opcodes and the Offset decoration are numbered as in the SPIR-V specification.
    constexpr uint32_t op_name = 5, op_member_name = 6, op_member_decorate = 72, decoration_offset = 35;
    // Reads the null-terminated literal string that starts at word `at`.
    const auto text = [&](size_t at) { return std::string(reinterpret_cast<const char*>(&spirv[at])); };
    uint32_t block_id = 0;
    std::map<uint32_t, std::string> names;
    std::map<uint32_t, uint32_t> offsets;
    // Starts after the five-word header. Each instruction's high 16 bits give its word count,
    // which moves to the next instruction, and the low 16 bits give the opcode. A count of 0 ends
    // the walk instead of looping forever.
    for (size_t at = 5; at < spirv.size() && (spirv[at] >> 16) > 0; at += spirv[at] >> 16) {
        const uint32_t op = spirv[at] & 0xffff;
        // SPIR-V ids are never 0, so member instructions match only after the block's OpName has
        // set block_id.
        if (op == op_name && text(at + 2) == block)
            block_id = spirv[at + 1];
        else if (op == op_member_name && spirv[at + 1] == block_id)
            names[spirv[at + 2]] = text(at + 3);
        else if (op == op_member_decorate && spirv[at + 1] == block_id && spirv[at + 3] == decoration_offset)
            offsets[spirv[at + 2]] = spirv[at + 4];
    }
    std::map<std::string, uint32_t> result;
    // at throws if a named member has no Offset decoration, which fails the test.
    for (const auto& [member, name] : names)
        result[name] = offsets.at(member);
    return result;
}

// Scalars and vectors packed around 16-byte rows: a float2 fits after a
// float, a float3 does not fit after a float2, bools take 4 bytes.
constexpr std::string_view packing_source = R"(
uniform float A = 0;
uniform float2 B = 0;
uniform float3 C = 0;
uniform float D = 0;
uniform float2 E = 0;
uniform bool F = false;
uniform int4 G = 0;
uniform uint H = 0;
uniform float3 I = 0;
float4 VS(in uint id : SV_VertexID) : SV_Position { return float4(A, B.x, C.x, D); }
float4 PS() : SV_Target { return float4(E.x, F ? 1 : 0, G.x + H, I.x); }
technique T { pass { VertexShader = VS; PixelShader = PS; } }
)";

// For the packing source and both shipped effects, every uniform slot must sit at the offset the
// compiled pixel shader of the first pass uses, and the slot count must match the members found.
// The buffer size is the end of the last slot rounded up to 16, so an end of 52 gives 64.
TEST(ConstantBuffer, OffsetsAgreeWithTheCompiledShaders)
{
    const EffectCompilation packing = compile_effect("packing.fx", packing_source);
    ASSERT_FALSE(packing.error) << packing.error->describe();
    const CompiledEffect* effects[] = {packing.effect.get(), &shipped(grading_file), &shipped(lut_file)};
    for (const CompiledEffect* effect : effects) {
        SCOPED_TRACE(effect->file_name);
        const ShaderPass& pass = effect->techniques.at(0).passes.at(0);
        const std::map<std::string, uint32_t> compiled = member_offsets(pass.pixel_spirv, "Uniforms");
        ASSERT_EQ(compiled.size(), effect->constants.slots.size());
        uint32_t end = 0;
        for (const UniformSlot& slot : effect->constants.slots) {
            EXPECT_EQ(slot.offset, compiled.at(slot.name)) << slot.name;
            // Each component is counted as 4 bytes, so a float3 at offset 16 ends at 28.
            end = std::max(end, slot.offset + 4 * slot.type.components);
        }
        EXPECT_EQ(effect->constants.size, (end + 15) / 16 * 16);
    }
}

// Each broken case changes one line of this effect, which translates and
// compiles; the declarations over several lines keep the later lines' numbers honest.
constexpr std::string_view working_source = R"(uniform float Amount = 1.0;
texture Picture : COLOR;
texture Target
{
    Width = 4; Height = 4; Format = RGBA8;
};
sampler PictureSampler { Texture = Picture; MinFilter = POINT; };
void MainVS(in uint id : SV_VertexID, out float4 position : SV_Position, out float2 uv : TEXCOORD)
{
    uv = float2(id == 2 ? 2.0 : 0.0, id == 1 ? 2.0 : 0.0);
    position = float4(uv * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
}
float4 MainPS(float4 position : SV_Position, float2 uv : TEXCOORD) : SV_Target
{
    return tex2D(PictureSampler, uv) * Amount;
}
technique Look
{
    pass Main
    {
        VertexShader = MainVS;
        PixelShader = MainPS;
        RenderTarget = Target;
    }
}
)";

// The working source must translate and keep its render target and its POINT minification filter.
TEST(BrokenEffects, TheWorkingOneTranslates)
{
    const EffectTranslation result = translate_effect("broken.fx", working_source);
    ASSERT_FALSE(result.error) << result.error->describe();
    const ShaderPass& pass = result.effect.techniques.at(0).passes.at(0);
    EXPECT_THAT(pass.render_targets, testing::ElementsAre("Target"));
    EXPECT_EQ(result.effect.samplers.at(0).min_filter, Filter::point);
}

// One refusal case: line_before is replaced by line_after, and the error must point to `line` with
// a message that contains `message`.
struct BrokenEffect {
    const char* label;
    const char* line_before;
    const char* line_after;
    int line;
    const char* message; // a part of the message
};

const BrokenEffect broken_effects[] = {
    {"SyntaxError", "    return tex2D(PictureSampler, uv) * Amount;", "    return tex2D(PictureSampler, uv) Amount;", 15,
     "Expected"},
    {"UnknownIdentifier", "    return tex2D(PictureSampler, uv) * Amount;", "    return tex2D(PictureSampler, uv) * Amont;",
     15, "unknown variable"},
    {"TypeMismatch", "    return tex2D(PictureSampler, uv) * Amount;", "    int3 v = float2(1, 2); return v.xxxx;", 15,
     "cannot convert"},
    {"SamplingATextureNotASampler", "    return tex2D(PictureSampler, uv) * Amount;",
     "    return tex2D(Picture, uv) * Amount;", 15, "Picture"},
    {"UnknownPassState", "        RenderTarget = Target;", "        RenderTargt = Target;", 23,
     "unknown pass state 'RenderTargt'"},
    {"UnknownRenderTargetIndex", "        RenderTarget = Target;", "        RenderTarget8 = Target;", 23,
     "unknown pass state 'RenderTarget8'"},
    {"UnknownStateValue", "        RenderTarget = Target;", "        PrimitiveTopology = QUADLIST;", 23,
     "'QUADLIST' is not a primitive topology"},
    {"UnterminatedFunction", "}\ntechnique Look", "\ntechnique Look", 14, "'{' is not closed"},
    {"UnterminatedTechnique", "    }\n}\n", "    }\n", 18, "'{' is not closed"},
    {"MissingFunction", "        PixelShader = MainPS;", "        PixelShader = MissingPS;", 22,
     "'MissingPS', which is not a function"},
    {"PassWithoutPixelShader", "        PixelShader = MainPS;\n", "", 19, "needs a VertexShader and a PixelShader"},
    {"RenderTargetNotATexture", "        RenderTarget = Target;", "        RenderTarget = Amount;", 23,
     "'Amount', which is not a texture"},
    {"UnsupportedFormat", "Format = RGBA8;", "Format = R16F;", 5, "texture format 'R16F' is not supported"},
    {"UnknownTextureState", "Format = RGBA8;", "MipLevels = 4;", 5, "texture state 'MipLevels' is not supported"},
    {"UnknownSamplerState", "MinFilter = POINT;", "MipLODBias = 1;", 7, "sampler state 'MipLODBias' is not supported"},
    {"SamplerOfAUniform", "Texture = Picture;", "Texture = Amount;", 7, "'Amount', which is not a texture"},
    {"PreprocessorDirective", "uniform float Amount = 1.0;", "#define Amount 1.0", 1,
     "preprocessor directives are not supported"},
};

// gtest uses this to print a case as its label instead of raw bytes.
void PrintTo(const BrokenEffect& broken, std::ostream* out)
{
    *out << broken.label;
}

class BrokenEffects : public testing::TestWithParam<BrokenEffect> {};

TEST_P(BrokenEffects, AreRefusedWithFileLineAndMessage)
{
    const BrokenEffect& broken = GetParam();
    std::string source{working_source};
    const size_t at = source.find(broken.line_before);
    ASSERT_NE(at, std::string::npos);
    // Only the first match found by find is replaced.
    source.replace(at, std::string_view(broken.line_before).size(), broken.line_after);

    const EffectTranslation result = translate_effect("broken.fx", source);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->file_name, "broken.fx");
    EXPECT_EQ(result.error->line, broken.line) << result.error->describe();
    EXPECT_THAT(result.error->message, testing::HasSubstr(broken.message));
    // A refused translation leaves no techniques behind.
    EXPECT_TRUE(result.effect.techniques.empty());
}

// Names each instance after its label, as in
// Cases/BrokenEffects.AreRefusedWithFileLineAndMessage/SyntaxError.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenEffects, testing::ValuesIn(broken_effects),
                         [](const auto& info) { return std::string{info.param.label}; });

} // namespace
} // namespace standin::shaders
