/*
 * Exercises the preset text format. format_preset and parse_preset must round-trip a sample Preset
 * exactly, and hand-edited text with a BOM, CRLF endings, comments and stray blanks must parse.
 * Every damaged line must be reported with source name and line number, and the parsed effects
 * then come back empty. check_preset and write_preset_file must refuse records that could not be
 * read back as written, leaving an existing file untouched, and parse_component is checked for
 * each uniform type. Errors are compared as describe() strings, so their wording is part of what
 * is tested.
 */
#include "preset_file.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "temp_path.hpp"

namespace {

using namespace standin;

// Turns each PresetError into its printable message so whole error lists compare with a single
// EXPECT_EQ.
std::vector<std::string> messages(const ParsedPreset& parsed)
{
    std::vector<std::string> out;
    for (const PresetError& e : parsed.errors)
        out.push_back(describe(e));
    return out;
}

std::string slurp(const std::filesystem::path& path)
{
    // Binary mode keeps line endings as written, so comparisons see exactly the bytes on disk.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const float awkward_floats[] = {
    0.1f, 1.0f / 3.0f, 6500.0f, -0.0f, 1e-7f, 16777217.0f, std::numeric_limits<float>::min(),
    std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max(),
    -std::numeric_limits<float>::infinity(), 0.30000001192092896f,
};

Preset sample_preset()
{
    Preset preset;
    // The order interleaves techniques of two effects, so it has to be kept as written rather than
    // grouped per effect.
    preset.technique_order = {{"Roradevu_VARORER+.fx", "Roradevu_VarorerPlus"},
                              {"Roradevu_ZOVODOV.fx", "Roradevu_ZOVODOV"},
                              {"Roradevu_VARORER+.fx", "Roradevu_VarorerPlusHistogram"}};
    PresetEffect& grading = preset.effects.emplace_back();
    grading.file_name = "Roradevu_VARORER+.fx";
    grading.techniques = {{"Roradevu_VarorerPlus", true}, {"Roradevu_VarorerPlusHistogram", false}};
    // Becomes the third uniform; the round-trip test reads its components back at index 2.
    PresetUniform floats{"E_FLOATS", {}};
    for (float f : awkward_floats)
        floats.components.push_back(format_component(f));
    // Type extremes are included: INT32_MIN is spelled -2147483647 - 1 because 2147483648 does not
    // fit an int literal.
    grading.uniforms = {
        {"E_TEMP", {format_component(6500.0f)}},
        {"EXT_CURVES_NODE_COORDS_RGB0", {"0", "0"}},
        floats,
        {"E_INT", {format_component(int32_t{-2147483647 - 1})}},
        {"E_UINT", {format_component(uint32_t{4294967295u})}},
        {"E_FLAG", {format_component(true), format_component(false)}},
    };
    PresetEffect& lut = preset.effects.emplace_back();
    lut.file_name = "Roradevu_ZOVODOV.fx";
    lut.uniforms = {{"ZOVODOV_ATLAS_IDX", {"3"}}};
    // An effect with no techniques or uniforms must still come back as its own empty section.
    preset.effects.emplace_back().file_name = "Empty.fx";
    return preset;
}

TEST(PresetFile, RecordSurvivesFormatAndParse)
{
    const Preset preset = sample_preset();
    const std::string text = format_preset(preset);
    const ParsedPreset parsed = parse_preset(text, "round.ini");

    // front() runs only when the assertion fails, which is when errors is non-empty.
    ASSERT_TRUE(parsed.errors.empty()) << messages(parsed).front() << "\n" << text;
    EXPECT_TRUE(parsed.preset == preset) << text;
    EXPECT_NE(text.find("[Roradevu_VARORER+.fx]\ntechnique Roradevu_VarorerPlus=on\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nE_TEMP=6500\n"), std::string::npos) << text;
    // All order lines come first, then one blank line before the first section.
    EXPECT_TRUE(text.starts_with("order Roradevu_VARORER+.fx/Roradevu_VarorerPlus\n"
                                 "order Roradevu_ZOVODOV.fx/Roradevu_ZOVODOV\n"
                                 "order Roradevu_VARORER+.fx/Roradevu_VarorerPlusHistogram\n\n["))
        << text;

    // Every float reads back to the same bits.
    const std::vector<std::string>& components = parsed.preset.effects[0].uniforms[2].components;
    // The bit comparison tells -0.0 from 0 and checks the denormal and infinity exactly, which
    // float equality alone would not.
    ASSERT_EQ(components.size(), std::size(awkward_floats));
    for (std::size_t i = 0; i < components.size(); ++i) {
        float back = 0;
        ASSERT_TRUE(parse_component(components[i], back)) << components[i];
        EXPECT_EQ(std::bit_cast<uint32_t>(back), std::bit_cast<uint32_t>(awkward_floats[i])) << components[i];
    }
    EXPECT_EQ(format_component(0.1f), "0.1");   // shortest form, not 0.100000001
}

TEST(PresetFile, HandWrittenFileIsRead)
{
    // A BOM, CRLF endings, both comment marks, and tabs or blanks around names, '/' and '=' must
    // all be accepted. "technique=1" has no name after technique, so it is read as a uniform
    // called technique. A trailing section with nothing beneath it still becomes an effect.
    const char* text =
        "\xEF\xBB\xBF# saved by hand\r\n"
        "; another comment\n"
        "order  Roradevu_ZOVODOV.fx / Roradevu_ZOVODOV \r\n"
        "order\tlooks/old.fx/Old\n"
        "\n"
        "[ Roradevu_VARORER+.fx ]\r\n"
        "  E_TEMP = 6500  \n"
        "EXT_CURVES_NODE_COORDS_RGB0= 0 , 0.25\n"
        "technique   Roradevu_VarorerPlus = off\n"
        "technique=1\n"
        "[Other.fx]\n";
    const ParsedPreset parsed = parse_preset(text, "hand.ini");

    ASSERT_TRUE(parsed.errors.empty()) << messages(parsed).front();
    Preset expected;
    // "looks/old.fx/Old" splits at the last slash, so the file part may hold a path.
    expected.technique_order = {{"Roradevu_ZOVODOV.fx", "Roradevu_ZOVODOV"}, {"looks/old.fx", "Old"}};
    // The technique line after the uniforms still lands in techniques, with "off" read as false.
    expected.effects.push_back(PresetEffect{"Roradevu_VARORER+.fx",
                                            {{"Roradevu_VarorerPlus", false}},
                                            {{"E_TEMP", {"6500"}},
                                             {"EXT_CURVES_NODE_COORDS_RGB0", {"0", "0.25"}},
                                             {"technique", {"1"}}}});
    expected.effects.push_back(PresetEffect{"Other.fx", {}, {}});
    EXPECT_TRUE(parsed.preset == expected);
}

TEST(PresetFile, DamagedLinesAreReportedAndNothingIsKept)
{
    struct Case {
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {"E_TEMP", "expected \"[effect file]\", \"NAME=VALUES\" or \"technique NAME=on|off\", not \"E_TEMP\""},
        {"\x01\x02\x03", "expected \"[effect file]\", \"NAME=VALUES\" or \"technique NAME=on|off\", not \"\x01\x02\x03\""},
        {"[Other.fx", "\"[Other.fx\" has no closing \"]\""},
        {"[Other.fx] trailing", "\"[Other.fx] trailing\" has no closing \"]\""},
        {"[  ]", "effect file name is empty"},
        {"[a[b].fx]", "effect file name \"a[b].fx\" holds a bracket or a line break"},
        {"[a.fx]", "effect file \"a.fx\" appears twice (first at line 1)"},
        {"E TEMP=1", "\"E TEMP\" is not a valid uniform name"},
        {"9LIVES=1", "\"9LIVES\" is not a valid uniform name"},
        {"=1", "\"\" is not a valid uniform name"},
        {"E_TEMP=", "uniform \"E_TEMP\" has no value"},
        {"E_TEMP=abc", "uniform \"E_TEMP\": component 1 \"abc\" is not a number"},
        {"E_TEMP=1,,2", "uniform \"E_TEMP\": component 2 \"\" is not a number"},
        {"E_TEMP=1,2,", "uniform \"E_TEMP\": component 3 \"\" is not a number"},
        {"E_TEMP=0x10", "uniform \"E_TEMP\": component 1 \"0x10\" is not a number"},
        {"E_TEMP=1e999", "uniform \"E_TEMP\": component 1 \"1e999\" is not a number"},
        {"E_TEMP=6500 # warm", "uniform \"E_TEMP\": component 1 \"6500 # warm\" is not a number"},
        {"X=2", "uniform \"X\" is set twice in this section (first at line 2)"},
        {"technique T=yes", "technique \"T\" must be on or off, not \"yes\""},
        {"technique=on", "uniform \"technique\": component 1 \"on\" is not a number"},
        {"technique 1T=on", "\"1T\" is not a valid technique name"},
        {"technique A=on", "technique \"A\" is set twice in this section (first at line 2)"},
    };
    for (const Case& c : cases) {
        const bool technique_twice = std::string(c.line).starts_with("technique A");
        // A valid Y=2 follows the damaged line and must add no message of its own.
        const std::string text = std::string("[a.fx]\n") + (technique_twice ? "technique A=off\n" : "X=1\n") + c.line +
                                 "\nY=2\n";
        const ParsedPreset parsed = parse_preset(text, "bad.ini");
        EXPECT_EQ(messages(parsed), std::vector<std::string>{std::string("bad.ini:3: ") + c.reason}) << c.line;
        // One bad line discards every effect, not just the damaged section.
        EXPECT_TRUE(parsed.preset.effects.empty()) << c.line;
    }
}

TEST(PresetFile, DamagedOrderLinesAreReportedAndNothingIsKept)
{
    struct Case {
        const char* line;
        const char* reason;
    };
    // Order entries follow the section rules for file names (no bracket) and technique names (no
    // leading digit). "order=1" has no blank after order, so it is read as a uniform before any
    // section.
    const Case cases[] = {
        {"order a.fx", "\"a.fx\" is not EFFECT_FILE/TECHNIQUE"},
        {"order a.fx/", "\"a.fx/\" is not EFFECT_FILE/TECHNIQUE"},
        {"order /T", "\"/T\" is not EFFECT_FILE/TECHNIQUE"},
        {"order a.fx/1T", "\"a.fx/1T\" is not EFFECT_FILE/TECHNIQUE"},
        {"order a].fx/T", "\"a].fx/T\" is not EFFECT_FILE/TECHNIQUE"},
        {"order a.fx / A", "technique \"a.fx/A\" is in the order twice (first at line 1)"},
        {"order=1", "\"order=1\" comes before any [effect file] section"},
    };
    for (const Case& c : cases) {
        const ParsedPreset parsed = parse_preset(std::string("order a.fx/A\n") + c.line + "\n[a.fx]\nX=1\n", "bad.ini");
        EXPECT_EQ(messages(parsed), std::vector<std::string>{std::string("bad.ini:2: ") + c.reason}) << c.line;
        // The whole Preset, order included, must equal an empty one.
        EXPECT_TRUE(parsed.preset == Preset{}) << c.line;
    }
    // order lines are accepted only before the first section.
    const ParsedPreset late = parse_preset("[a.fx]\norder a.fx/A\n", "late.ini");
    EXPECT_EQ(messages(late),
              std::vector<std::string>{"late.ini:2: \"order\" lines come before the first [effect file] section"});
}

TEST(PresetFile, EveryDamagedLineIsReported)
{
    const ParsedPreset parsed =
        parse_preset("E_TEMP=1\n[a.fx]\nA=1\n[a.fx]\nA=1\nA=2\n[b.fx]\nB=x\nB=1\n", "many.ini");
    EXPECT_EQ(messages(parsed), (std::vector<std::string>{
                                    "many.ini:1: \"E_TEMP=1\" comes before any [effect file] section",
                                    "many.ini:4: effect file \"a.fx\" appears twice (first at line 2)",
                                    "many.ini:6: uniform \"A\" is set twice in this section (first at line 5)",
                                    "many.ini:8: uniform \"B\": component 1 \"x\" is not a number",
                                }));
    EXPECT_TRUE(parsed.preset.effects.empty());
}

TEST(PresetFile, UnwritableRecordsAreRefused)
{
    struct Case {
        const char* name;
        void (*damage)(Preset&);
        const char* problem;
    };
    // Each case breaks one thing in the valid sample and expects exactly one problem. A component
    // "1,2" would split on reading, '=' in a technique name would end the name early, and blanks
    // around a file name would be trimmed on reading.
    const Case cases[] = {
        {"bad uniform name", [](Preset& p) { p.effects[0].uniforms[0].name = "E TEMP"; },
         "effect \"Roradevu_VARORER+.fx\": \"E TEMP\" is not a valid uniform name"},
        {"no components", [](Preset& p) { p.effects[0].uniforms[0].components.clear(); },
         "effect \"Roradevu_VARORER+.fx\": uniform \"E_TEMP\" has no value"},
        {"bad component", [](Preset& p) { p.effects[0].uniforms[0].components = {"1", "1,2"}; },
         "effect \"Roradevu_VARORER+.fx\": uniform \"E_TEMP\": \"1,2\" is not a number"},
        {"bad technique", [](Preset& p) { p.effects[0].techniques[0].name = "a=b"; },
         "effect \"Roradevu_VARORER+.fx\": \"a=b\" is not a valid technique name"},
        {"same uniform twice", [](Preset& p) { p.effects[1].uniforms.push_back(p.effects[1].uniforms[0]); },
         "effect \"Roradevu_ZOVODOV.fx\": uniform \"ZOVODOV_ATLAS_IDX\" appears twice"},
        {"same effect twice", [](Preset& p) { p.effects.push_back(p.effects[2]); },
         "effect \"Empty.fx\": appears twice"},
        {"bracket in file name", [](Preset& p) { p.effects[2].file_name = "a]b.fx"; },
         "effect file name \"a]b.fx\" holds a bracket or a line break"},
        {"blank around file name", [](Preset& p) { p.effects[2].file_name = " a.fx"; },
         "effect file name \" a.fx\" begins or ends with a blank"},
        {"technique in the order twice", [](Preset& p) { p.technique_order.push_back(p.technique_order[1]); },
         "the order names \"Roradevu_ZOVODOV.fx/Roradevu_ZOVODOV\" twice"},
        {"bad technique in the order", [](Preset& p) { p.technique_order[0].technique = "A/B"; },
         "the order's \"Roradevu_VARORER+.fx/A/B\" is not EFFECT_FILE/TECHNIQUE"},
        {"blank around a file name in the order", [](Preset& p) { p.technique_order[0].effect_file = "a.fx "; },
         "the order's \"a.fx /Roradevu_VarorerPlus\" is not EFFECT_FILE/TECHNIQUE"},
    };
    const std::filesystem::path dir = support::temp_path("files");
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "kept.ini";
    for (const Case& c : cases) {
        // Known contents are rewritten before each case, so the final comparison shows that the
        // refused write left the file as it was.
        std::ofstream(file, std::ios::trunc) << "[old.fx]\nA=1\n";
        Preset preset = sample_preset();
        // The sample passes before damage, so the single problem reported comes from the damage.
        EXPECT_TRUE(check_preset(preset).empty());
        c.damage(preset);
        EXPECT_EQ(check_preset(preset), std::vector<std::string>{c.problem}) << c.name;
        std::string error;
        EXPECT_FALSE(write_preset_file(preset, file, error)) << c.name;
        // The error is the path, then "cannot save the preset: ", then the check_preset problem.
        EXPECT_EQ(error, file.string() + ": cannot save the preset: " + c.problem);
        EXPECT_EQ(slurp(file), "[old.fx]\nA=1\n") << c.name;
    }
    std::filesystem::remove_all(dir);
}

TEST(PresetFile, FilesAreWrittenAndReadBack)
{
    const std::filesystem::path dir = support::temp_path("files");
    // Clearing first keeps files from an earlier run out of this one.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const Preset preset = sample_preset();
    std::string error;

    ASSERT_TRUE(write_preset_file(preset, dir / "demo.ini", error)) << error;
    const ParsedPreset back = read_preset_file(dir / "demo.ini");
    ASSERT_TRUE(back.errors.empty()) << messages(back).front();
    EXPECT_TRUE(back.preset == preset);
    // A successful write leaves no demo.ini.tmp beside the file.
    EXPECT_FALSE(std::filesystem::exists(dir / "demo.ini.tmp"));

    // A missing file gives one message naming the path, with no line number.
    EXPECT_EQ(messages(read_preset_file(dir / "none.ini")),
              std::vector<std::string>{(dir / "none.ini").string() + ": cannot read the preset file"});
    std::ofstream(dir / "bad.ini") << "[a.fx]\nA=?\n";
    // Line errors from a file use the full path as the source name.
    EXPECT_EQ(messages(read_preset_file(dir / "bad.ini")),
              std::vector<std::string>{(dir / "bad.ini").string() + ":2: uniform \"A\": component 1 \"?\" is not a number"});

    // A missing parent folder gives "cannot write <path>", not the "cannot save the preset" text
    // used for invalid records.
    EXPECT_FALSE(write_preset_file(preset, dir / "missing" / "demo.ini", error));
    EXPECT_EQ(error, "cannot write " + (dir / "missing" / "demo.ini").string());
    std::filesystem::remove_all(dir);
}

TEST(PresetFile, ComponentsConvertToUniformTypes)
{
    struct Case {
        const char* text;
        bool float_ok;
        float f;
        bool int_ok;
        int32_t i;
        bool uint_ok;
        uint32_t u;
        bool bool_ok;
        bool b;
    };
    // Each case gives the text, then for float, int32, uint32 and bool whether parsing succeeds
    // and the value. Integers take exact whole numbers such as "3.0" and "1e3" but reject
    // fractions and out-of-range values. Bool takes any finite number (zero is false) as well as
    // true and false, but not nan. "1e39" overflows float, and empty text or a leading blank fails
    // every type.
    const Case cases[] = {
        {"3", true, 3.0f, true, 3, true, 3u, true, true},
        {"0", true, 0.0f, true, 0, true, 0u, true, false},
        {"-1", true, -1.0f, true, -1, false, 0u, true, true},
        {"3.0", true, 3.0f, true, 3, true, 3u, true, true},
        {"1e3", true, 1000.0f, true, 1000, true, 1000u, true, true},
        {"2.5", true, 2.5f, false, 0, false, 0u, true, true},
        {"4294967295", true, 4294967295.0f, false, 0, true, 4294967295u, true, true},
        {"4294967296", true, 4294967296.0f, false, 0, false, 0u, true, true},
        {"-2147483648", true, -2147483648.0f, true, -2147483647 - 1, false, 0u, true, true},
        {"true", false, 0.0f, false, 0, false, 0u, true, true},
        {"false", false, 0.0f, false, 0, false, 0u, true, false},
        {"nan", true, 0.0f, false, 0, false, 0u, false, false},
        {"1e39", false, 0.0f, false, 0, false, 0u, true, true},
        {"", false, 0.0f, false, 0, false, 0u, false, false},
        {" 1", false, 0.0f, false, 0, false, 0u, false, false},
    };
    for (const Case& c : cases) {
        float f = 0;
        int32_t i = 0;
        uint32_t u = 0;
        bool b = false;
        EXPECT_EQ(parse_component(c.text, f), c.float_ok) << c.text;
        EXPECT_EQ(parse_component(c.text, i), c.int_ok) << c.text;
        EXPECT_EQ(parse_component(c.text, u), c.uint_ok) << c.text;
        EXPECT_EQ(parse_component(c.text, b), c.bool_ok) << c.text;
        // NaN never equals itself, so the float value is compared only when it is not NaN.
        if (c.float_ok && !std::isnan(f)) {
            EXPECT_EQ(f, c.f) << c.text;
        }
        if (c.int_ok) {
            EXPECT_EQ(i, c.i) << c.text;
        }
        if (c.uint_ok) {
            EXPECT_EQ(u, c.u) << c.text;
        }
        if (c.bool_ok) {
            EXPECT_EQ(b, c.b) << c.text;
        }
    }
}

} // namespace
