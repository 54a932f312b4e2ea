/*
 * Tests the compile step that the host can run while loading effect files. Each test starts from a
 * temporary folder holding a copy of the shipped grading effect and a LUT effect whose pixel
 * shader multiplies by a name it never declares. With compile_effect installed, the LUT file is
 * refused and its file, line and message are logged, while the grading effect loads with compiled
 * techniques. Without the step both files are only parsed. The program-level tests run the host as
 * a process and check its report, the --passes cpu path, and the fallback to the C++ passes when
 * no Vulkan driver is found.
 */
#include "effect_translator.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "program_run.hpp"
#include "standin_host.hpp"

namespace standin::shaders {
namespace {

namespace fs = std::filesystem;

// Both file names are looked up in EFFECTS_DIR. lut_statement must appear in the LUT source as
// written, or SetUp stops the test.
constexpr const char* grading_file = "Roradevu_VARORER+.fx";
constexpr const char* lut_file = "Roradevu_ZOVODOV.fx";
constexpr std::string_view lut_statement = "tex2D(ZovodovBackBuffer, uv);";

std::string read_text(const fs::path& path)
{
    // Binary mode keeps the bytes as they are, so frames and sources compare exactly.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shipped grading effect beside a LUT effect whose pixel shader uses a
// name that does not exist.
class CompileStepTest : public testing::Test {
protected:
    // Runs before each test: it clears the folder, copies the grading effect, and writes the
    // edited LUT effect beside it.
    void SetUp() override
    {
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::copy_file(fs::path(EFFECTS_DIR) / grading_file, folder / grading_file);
        std::string lut = read_text(fs::path(EFFECTS_DIR) / lut_file);
        const size_t at = lut.find(lut_statement);
        ASSERT_NE(at, std::string::npos);
        // Lines are numbered from 1, so the statement's line is the count of newlines before it
        // plus one. Text on the third line has two newlines before it.
        broken_line = 1 + static_cast<int>(std::count(lut.begin(), lut.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        // The edit keeps the statement on the same line, so broken_line stays where the compiler
        // reports the error.
        lut.replace(at, lut_statement.size(), "tex2D(ZovodovBackBuffer, uv) * ZOVODOV_STRENGTH;");
        std::ofstream(folder / lut_file, std::ios::binary) << lut;
    }

    // True only for an exact match with a whole log entry.
    bool logged(const std::string& text) const
    {
        return std::ranges::any_of(host.log(), [&](const LogEntry& entry) { return entry.text == text; });
    }

    // The folder name ends with the current test's name, so tests never share a folder. The member
    // is initialised before SetUp uses it.
    const fs::path folder = testing::TempDir() + "standin_compile_step_test_" +
                            testing::UnitTest::GetInstance()->current_test_info()->name();
    int broken_line = 0;
    Host host;
};

TEST_F(CompileStepTest, AFileThatDoesNotCompileIsRefusedAndTheOtherLoads)
{
    // The step is installed before the runtime is created and the files are loaded, so both files
    // pass through it.
    host.set_effect_compile_step(compile_effect);
    EffectRuntime& runtime = host.create_effect_runtime(host.create_device());
    const EffectLoadReport report = host.load_effects(runtime, folder);

    // Only the grading effect is loaded.
    EXPECT_EQ(report.loaded, std::vector<std::string>{grading_file});
    ASSERT_EQ(report.errors.size(), 1u);
    const EffectError& error = report.errors[0];
    EXPECT_EQ(error.file_name, lut_file);
    EXPECT_EQ(error.line, broken_line);
    EXPECT_THAT(error.message, testing::HasSubstr("ZOVODOV_STRENGTH"));
    EXPECT_TRUE(logged(error.describe())) << error.describe();

    // The refused file leaves nothing behind: its uniform and technique lookups return
    // default-constructed values.
    EXPECT_EQ(runtime.find_uniform_variable(lut_file, "ZOVODOV_INTENSITY"), host::UniformVariable{});
    EXPECT_EQ(runtime.find_technique(lut_file, "Roradevu_ZOVODOV"), host::Technique{});
    EXPECT_NE(runtime.find_uniform_variable(grading_file, "E_TEMP"), host::UniformVariable{});
    const Effect* grading = runtime.find_effect(grading_file);
    ASSERT_NE(grading, nullptr);
    ASSERT_NE(grading->compiled, nullptr);
    // Each parsed technique has a compiled counterpart, and creating them raised no validation
    // messages.
    EXPECT_EQ(grading->compiled->techniques.size(), grading->techniques.size());
    EXPECT_TRUE(host.validation_messages().empty());
}

TEST_F(CompileStepTest, WithoutTheStepFilesAreOnlyParsed)
{
    EffectRuntime& runtime = host.create_effect_runtime(host.create_device());
    const EffectLoadReport report = host.load_effects(runtime, folder);

    EXPECT_EQ(report.loaded, (std::vector<std::string>{grading_file, lut_file}));
    EXPECT_TRUE(report.errors.empty());
    EXPECT_NE(runtime.find_uniform_variable(lut_file, "ZOVODOV_INTENSITY"), host::UniformVariable{});
    for (const Effect& effect : runtime.effects())
        EXPECT_EQ(effect.compiled, nullptr) << effect.file_name;
}

using support::ProgramRun;
using support::run_command;

// Runs the built host program with the given argument string and captures its status and output.
ProgramRun run_program(const std::string& arguments)
{
    return run_command(std::string(STANDIN_HOST_PROGRAM) + " " + arguments);
}

TEST_F(CompileStepTest, TheProgramReportsTheCompileErrorUnlessToldToUseTheCppPasses)
{
    // The expected log line reads "[host] error: file:line: 'name' : unknown variable".
    const std::string message = "[host] error: " + std::string(lut_file) + ":" + std::to_string(broken_line) +
                                ": 'ZOVODOV_STRENGTH' : unknown variable";
    const std::string common = "--display 64x64 --frames 1 --effects " + folder.string();

    // By default the file's error is reported but the run still succeeds with one effect loaded.
    const ProgramRun shaders = run_program(common);
    EXPECT_EQ(shaders.status, 0) << shaders.output;
    EXPECT_THAT(shaders.output, testing::HasSubstr(message));
    EXPECT_THAT(shaders.output, testing::HasSubstr(" 1 effects, 0 validation messages"));

    // With --passes cpu, no shaders are compiled, both files load and no error is printed.
    const ProgramRun cpu = run_program(common + " --passes cpu");
    EXPECT_EQ(cpu.status, 0) << cpu.output;
    EXPECT_THAT(cpu.output, testing::Not(testing::HasSubstr("error")));
    EXPECT_THAT(cpu.output, testing::HasSubstr(" 2 effects, 0 validation messages"));
}

// Without a Vulkan device the program says so in one line and the C++
// passes grade: its picture is the graded one --passes cpu gives.
TEST_F(CompileStepTest, WithoutAVulkanDeviceTheCppPassesGrade)
{
    // The preset's section is named after the grading file. It sets E_TEMP to 4000 and E_EXPOSURE
    // to 0.5, so its grade differs visibly from the defaults.
    std::ofstream(folder / "warm.ini") << "[" << grading_file << "]\nE_TEMP=4000\nE_EXPOSURE=0.5\n";
    const std::string common = "--display 64x64 --frames 1 --effects " + std::string(EFFECTS_DIR) + " --preset " +
                               (folder / "warm.ini").string() + " --output ";
    // VK_ICD_FILENAMES names a driver manifest that is never written, so the Vulkan loader finds
    // no driver for this run.
    const std::string no_driver = "VK_ICD_FILENAMES=" + (folder / "no_driver.json").string() + " ";

    const ProgramRun fallback =
        run_command(no_driver + STANDIN_HOST_PROGRAM + " " + common + (folder / "fallback").string());
    EXPECT_EQ(fallback.status, 0) << fallback.output;
    const size_t start = fallback.output.find("standin-host: Vulkan: ");
    ASSERT_NE(start, std::string::npos) << fallback.output;
    // Takes the message from its start up to the next newline.
    const std::string line = fallback.output.substr(start, fallback.output.find('\n', start) - start);
    EXPECT_TRUE(line.ends_with("; the C++ passes grade instead")) << line;
    // No second "Vulkan:" appears after that line.
    EXPECT_EQ(fallback.output.find("Vulkan:", start + line.size()), std::string::npos) << "said once";

    const ProgramRun cpu = run_program("--passes cpu " + common + (folder / "cpu").string());
    EXPECT_EQ(cpu.status, 0) << cpu.output;
    const std::string picture = read_text(folder / "cpu" / "frame.png");
    EXPECT_FALSE(picture.empty());
    // The fallback frame must be byte for byte the frame --passes cpu writes with the same preset.
    EXPECT_EQ(read_text(folder / "fallback" / "frame.png"), picture);
    // A run without the preset must give a different frame, so the match above really depends on
    // the preset.
    run_program("--passes cpu --display 64x64 --frames 1 --output " + (folder / "none").string());
    EXPECT_NE(read_text(folder / "none" / "frame.png"), picture) << "the preset's grade shows";
}

} // namespace
} // namespace standin::shaders
