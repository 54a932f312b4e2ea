/*
 * Tests the effect parser by passing small source texts to parse_effect and checking what it
 * extracts: uniforms with their types and initial values, textures with size, format and semantic,
 * techniques, line numbers, and the first error for malformed input. The table-driven tests loop
 * over cases under SCOPED_TRACE, so a failure names its source text. The components helper reads
 * an initial value back one component at a time in its declared type, so every expectation can be
 * written as doubles. Each parse_effect call stands alone and the tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect_parser.hpp"

namespace {

using standin::EffectParseResult;
using standin::ScalarType;
using standin::UniformValue;

// Each component read back in its own declared type, widened to double.
std::vector<double> components(const UniformValue& value)
{
    // Each pass reads exactly one component (count 1) at offset i. This keeps the output in
    // declaration order whatever the scalar type.
    std::vector<double> out;
    for (uint32_t i = 0; i < value.components; ++i) {
        // The switch has no default. A type outside these four adds no entry, so the vector comes
        // back shorter than value.components and any comparison with it fails.
        switch (value.type) {
        case ScalarType::boolean: {
            bool b = false;
            standin::read_components(value, &b, 1, i);
            // bool is reduced to 1.0 or 0.0, so a bool initialised from 2 compares equal to {1}.
            out.push_back(b ? 1.0 : 0.0);
            break;
        }
        case ScalarType::int32: {
            int32_t v = 0;
            standin::read_components(value, &v, 1, i);
            out.push_back(v);
            break;
        }
        case ScalarType::uint32: {
            uint32_t v = 0;
            standin::read_components(value, &v, 1, i);
            // A uint32 fits exactly in a double, so a wrapped value such as 4294967295 survives
            // the widening unchanged.
            out.push_back(v);
            break;
        }
        case ScalarType::float32: {
            float v = 0;
            standin::read_components(value, &v, 1, i);
            out.push_back(v);
            break;
        }
        }
    }
    return out;
}

// One initial-value case: the declaration text, the name uniform_type_name must return, and the
// expected components as doubles.
struct InitialValueCase {
    const char* source;
    const char* type;
    std::vector<double> values;
};

TEST(EffectParser, ReadsUniformTypesAndInitialValues)
{
    // The cases cover several rules. A scalar initialiser fills every component (float3 = 0.5
    // gives three 0.5s). A trailing comma in a brace list is accepted. Nested constructors
    // flatten, so float4(float2(1, 2), 3, 4) gives 1, 2, 3, 4. A float given to an int truncates
    // (2.9 gives 2). -1 given to a uint wraps to 2^32 - 1. 2 given to a bool is true. A semantic
    // and annotations are skipped, even when an annotation string holds '>' and ';'. The 1e-3
    // entry is pre-cast to float because the stored float32 widened to double does not equal the
    // double 1e-3.
    const InitialValueCase cases[] = {
        {"uniform float a = 1.5;", "float", {1.5}},
        {"uniform float a;", "float", {0.0}},
        {"uniform float a = .5f;", "float", {0.5}},
        {"uniform float a = 1e-3;", "float", {static_cast<float>(1e-3)}},
        {"uniform float a = -2.5E+1;", "float", {-25.0}},
        {"uniform float3 a = 0.5;", "float3", {0.5, 0.5, 0.5}},
        {"uniform float2 a = {1, -2};", "float2", {1.0, -2.0}},
        {"uniform float2 a = {1, -2,};", "float2", {1.0, -2.0}},
        {"uniform float4 a = float4(float2(1, 2), 3, 4);", "float4", {1, 2, 3, 4}},
        {"uniform float3 a = float3(0.25);", "float3", {0.25, 0.25, 0.25}},
        {"uniform int a = -7;", "int", {-7}},
        {"uniform int a = 2.9;", "int", {2}},
        {"uniform int4 a = int4(1, 2, 3, 4);", "int4", {1, 2, 3, 4}},
        {"uniform uint a = 0x10u;", "uint", {16}},
        {"uniform uint a = 7u;", "uint", {7}},
        {"uniform uint a = -1;", "uint", {4294967295.0}},
        {"uniform bool a = true;", "bool", {1}},
        {"uniform bool2 a = bool2(true, false);", "bool2", {1, 0}},
        {"uniform bool a = 2;", "bool", {1}},
        {"uniform float a : TIMER < source = \"timer\"; > = 3;", "float", {3}},
        {"uniform float a < ui_label = \"a > b; c\"; ui_min = -1.0; > = 0.125;", "float", {0.125}},
    };
    for (const InitialValueCase& c : cases) {
        SCOPED_TRACE(c.source);
        const EffectParseResult result = standin::parse_effect("case.fx", c.source);
        // The streamed describe() runs only when the assertion fails, which is exactly when error
        // is set, so it never dereferences an empty error.
        ASSERT_FALSE(result.error) << result.error->describe();
        // ASSERT rather than EXPECT, because indexing uniforms[0] below would be out of range if
        // nothing was parsed.
        ASSERT_EQ(result.effect.uniforms.size(), 1u);
        const standin::UniformDeclaration& uniform = result.effect.uniforms[0];
        EXPECT_EQ(uniform.name, "a");
        EXPECT_EQ(standin::uniform_type_name(uniform.initial), c.type);
        // Exact double equality holds because each expected value is exact in float (1.5, 0.5,
        // -25, 0.125) or was pre-cast to float in the table.
        EXPECT_EQ(components(uniform.initial), c.values);
    }
}

TEST(EffectParser, ReadsTexturesWithSizeFormatAndSemantic)
{
    // Four declaration forms: a body only; a semantic plus a body that also holds keys the parser
    // ignores (MipLevels, Filter); a semantic ended by ';' with no body; and annotations followed
    // by a body with no trailing ';'.
    const char* source = "texture Plain { Width = 256; Height = 1; Format = RGBA32F; };\n"
                         "texture Bound : ZODOD_ZOVODOV { Width = 2; Height = 3; MipLevels = 1; Filter = LINEAR; };\n"
                         "texture External : COLOR;\n"
                         "texture Annotated < source = \"a.png\"; > { Format = RGBA8; Width = 16; }\n";
    const EffectParseResult result = standin::parse_effect("textures.fx", source);
    ASSERT_FALSE(result.error) << result.error->describe();
    const auto& t = result.effect.textures;
    ASSERT_EQ(t.size(), 4u);

    struct Expected {
        const char* name;
        const char* semantic;
        uint32_t width, height;
        host::Format format;
        int line;
    };
    // Anything left undeclared takes the defaults these rows expect: width and height 1, format
    // r8g8b8a8_unorm, empty semantic. RGBA32F maps to r32g32b32a32_float, and line is the 1-based
    // line of the declaration.
    const Expected expected[] = {
        {"Plain", "", 256, 1, host::Format::r32g32b32a32_float, 1},
        {"Bound", "ZODOD_ZOVODOV", 2, 3, host::Format::r8g8b8a8_unorm, 2},
        {"External", "COLOR", 1, 1, host::Format::r8g8b8a8_unorm, 3},
        {"Annotated", "", 16, 1, host::Format::r8g8b8a8_unorm, 4},
    };
    // t.size() was already asserted to be 4, so expected[i] stays in range.
    for (size_t i = 0; i < t.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(t[i].name, expected[i].name);
        EXPECT_EQ(t[i].semantic, expected[i].semantic);
        EXPECT_EQ(t[i].width, expected[i].width);
        EXPECT_EQ(t[i].height, expected[i].height);
        EXPECT_EQ(t[i].format, expected[i].format);
        EXPECT_EQ(t[i].line, expected[i].line);
    }
}

// Everything that is not a declaration the host reads is passed over,
// including text that looks like one inside comments, strings, preprocessor
// lines and bodies; line numbers stay right across all of it.
TEST(EffectParser, SkipsEverythingElseAndKeepsLineNumbers)
{
    const char* source = "#include \"Common.fxh\"\n"                                // 1
                         "#define BODY uniform float FromMacro; \\\n"                // 2
                         "    uniform float StillMacro;\n"                           // 3
                         "// uniform float InLineComment;\n"                         // 4
                         "/* uniform float InBlock;\n"                               // 5
                         "   texture InBlockTex { Width = 1; }; */\n"                // 6
                         "static const float Scale = 2.0;\n"                         // 7
                         "struct Pair { float a; float b; };\n"                      // 8
                         "sampler S { Texture = T; AddressU = CLAMP; };\n"           // 9
                         "float4 PS(float4 p : SV_Position) : SV_Target\n"           // 10
                         "{\n"                                                       // 11
                         "    if (p.x > 0) { return float4(1, 1, 1, 1); }\n"         // 12
                         "    return 0;\n"                                           // 13
                         "}\n"                                                       // 14
                         "uniform float Kept = 1;\n"                                 // 15
                         "technique T1 < ui_label = \"}\"; > { pass { PixelShader = PS; } pass P2 { } }\n" // 16
                         "technique T2 { }\n"                                        // 17
                         "texture Last { Width = 1; };\n";                           // 18
    const EffectParseResult result = standin::parse_effect("skip.fx", source);
    ASSERT_FALSE(result.error) << result.error->describe();
    ASSERT_EQ(result.effect.uniforms.size(), 1u);
    EXPECT_EQ(result.effect.uniforms[0].name, "Kept");
    EXPECT_EQ(result.effect.uniforms[0].line, 15);
    // Exactly two techniques: the passes inside T1, named or not, are not counted as techniques.
    ASSERT_EQ(result.effect.techniques.size(), 2u);
    EXPECT_EQ(result.effect.techniques[0].name, "T1");
    EXPECT_EQ(result.effect.techniques[0].line, 16);
    EXPECT_EQ(result.effect.techniques[1].name, "T2");
    ASSERT_EQ(result.effect.textures.size(), 1u);
    EXPECT_EQ(result.effect.textures[0].name, "Last");
    EXPECT_EQ(result.effect.textures[0].line, 18);
}

// One malformed case: the source text, the 1-based line the error must carry, and a substring its
// message must contain.
struct MalformedCase {
    const char* source;
    int line;
    const char* message_part;
};

TEST(EffectParser, ReportsTheFirstErrorWithItsLineAndKeepsNothing)
{
    // 100000 unclosed "float(" with no ')' or ';' after them. The expected error is the depth
    // limit, not the end of the file, so parsing must stop once the depth passes 16.
    std::string nested;
    for (int i = 0; i < 100000; ++i)
        nested += "float(";
    nested = "uniform float deep = " + nested + "1";
    const MalformedCase cases[] = {
        {nested.c_str(), 1, "constructors nest deeper than 16"},
        {"uniform float Fine = 1.0;\nuniform float Missing = 2.0\nuniform float After;", 2,
         "expected ';' after the declaration of 'Missing', found 'uniform'"},
        {"uniform float3x3 m;", 1, "uniform type 'float3x3' is not supported"},
        {"uniform double d;", 1, "uniform type 'double' is not supported"},
        {"uniform float a[4];", 1, "uniform arrays are not supported"},
        {"uniform float;", 1, "expected a name after 'float', found ';'"},
        {"uniform float2 a = float3(1, 2, 3);", 1, "'a' is a float2; its initial value has 3 components"},
        {"uniform float2 a = {1, 2, 3};", 1, "its initial value has 3 components"},
        {"uniform float3 a = float3(1, 2);", 1, "'float3'(...) needs 3 values, not 2"},
        {"uniform float a = abc;", 1, "'abc' is not a value"},
        {"uniform float a = 1.2.3;", 1, "'1.2.3' is not a number"},
        {"uniform float a = 1e999;", 1, "'1e999' is out of range"},
        {"uniform float a = ;", 1, "expected a value, found ';'"},
        {"uniform float a = (1);", 1, "expected a value, found '('"},
        {"uniform float a = 1", 1, "expected ';' after the declaration of 'a' before the end of the file"},
        {"\n/* open\n comment", 2, "comment is not closed"},
        {"uniform float a < ui_label = \"open\n> = 1;", 1, "string is not closed"},
        {"uniform float a < ui_min = 0;\n", 1, "'<' of the annotations is not closed"},
        {"texture t { Format = R8; };", 1, "texture format 'R8' is not supported (RGBA8 or RGBA32F)"},
        {"texture t { Width = 0; };", 1, "Width must be a whole number from 1 to 16384"},
        {"texture t { Height = 20000; };", 1, "Height must be a whole number from 1 to 16384"},
        {"texture t { Width = BUFFER_WIDTH; };", 1, "Width must be a whole number"},
        {"texture t { Width = 2 * 8; };", 1, "Width must be a whole number"},
        {"texture t { Width = 16384; Height = 16384; Format = RGBA32F; };", 1, "texture 't' is too large"},
        {"texture t { Width = 4;\n", 1, "'{' of texture 't' is not closed"},
        {"texture t", 1, "expected '{' or ';' after texture 't'"},
        {"uniform float x;\ntexture x;", 2, "'x' is already declared on line 1"},
        {"uniform float x;\nuniform int x;", 2, "'x' is already declared on line 1"},
        {"technique A { }\ntechnique A { }", 2, "technique 'A' is already declared on line 1"},
        {"technique A;", 1, "expected '{' after technique 'A', found ';'"},
        {"float f()\n{\n  if (1) {\n", 3, "'{' is not closed"},
        {"uniform float a;\n}\n", 2, "unexpected '}'"},
        {"static const float x = 1", 1, "unexpected end of the file"},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.source);
        const EffectParseResult result = standin::parse_effect("bad.fx", c.source);
        // ASSERT, so the dereferences of error below never run when no error was produced.
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->file_name, "bad.fx");
        EXPECT_EQ(result.error->line, c.line);
        // find() checks only a substring, so a message may carry more text than the table gives.
        EXPECT_NE(result.error->message.find(c.message_part), std::string::npos) << result.error->message;
        // Nothing is kept even when earlier declarations, such as Fine, parsed without trouble.
        EXPECT_TRUE(result.effect.uniforms.empty());
        EXPECT_TRUE(result.effect.textures.empty());
        EXPECT_TRUE(result.effect.techniques.empty());
    }
}

TEST(EffectParser, ConstructorsNestUpToSixteenDeepInEveryDeclaration)
{
    // After the loop, sixteen holds 1 wrapped in sixteen float(...) calls, which is exactly the
    // allowed depth.
    std::string sixteen = "1";
    for (int i = 0; i < 16; ++i)
        sixteen = "float(" + sixteen + ")";
    std::string source;
    // Twenty declarations nest two deep each. If depth carried over between declarations it would
    // reach 40 and fail, so this checks that the count restarts for each one.
    for (int i = 0; i < 20; ++i)
        source += "uniform float2 u" + std::to_string(i) + " = float2(float(" + std::to_string(i) + "), 2);\n";
    source += "uniform float deep = " + sixteen + ";\n";
    const EffectParseResult result = standin::parse_effect("nested.fx", source);
    ASSERT_FALSE(result.error) << result.error->describe();
    ASSERT_EQ(result.effect.uniforms.size(), 21u);
    // Index 19 is u19, built as float2(float(19), 2). Index 20 is the sixteen-deep declaration,
    // whose value is 1.
    EXPECT_EQ(components(result.effect.uniforms[19].initial), (std::vector<double>{19, 2}));
    EXPECT_EQ(components(result.effect.uniforms[20].initial), std::vector<double>{1});
}

TEST(EffectParser, DescribesAnErrorAsFileLineMessage)
{
    const EffectParseResult result = standin::parse_effect("Roradevu_X.fx", "\n\nuniform half h;");
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->describe(),
              "Roradevu_X.fx:3: uniform type 'half' is not supported (bool, int, uint, float and their 2- to "
              "4-component vectors)");
}

TEST(EffectParser, AcceptsEmptyAndDeclarationFreeSources)
{
    // Empty text, blank lines, a comment, preprocessor lines and bare semicolons all parse without
    // error, and file_name is still set.
    for (const char* source : {"", "\n\n", "// nothing\n", "#if 0\n#endif\n", ";;"}) {
        SCOPED_TRACE(source);
        const EffectParseResult result = standin::parse_effect("empty.fx", source);
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.effect.file_name, "empty.fx");
        EXPECT_TRUE(result.effect.uniforms.empty());
    }
}

} // namespace
