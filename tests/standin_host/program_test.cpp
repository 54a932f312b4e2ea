/*
 * Tests the standin host program at two levels. The first level calls the parsing, escaping and
 * progress functions directly. parse_arguments turns a list of arguments into options or into a
 * single-line error. printable_line makes bytes safe for the terminal. show_progress and
 * end_progress take the time as a parameter, so the tests can drive them with made-up clock
 * values. The second level starts the built program through run_command and checks its exit
 * status, its combined output, the order of the add-on events in its log and the PNG it writes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "png_file.hpp"
#include "program.hpp"
#include "program_run.hpp"
#include "temp_path.hpp"

namespace {

// Lets a test pass a braced list of literals; the literals outlive the statement that parses them.
standin::ParsedArguments parse(std::vector<std::string_view> arguments)
{
    return standin::parse_arguments(arguments);
}

TEST(ProgramArguments, ReadsEveryOption)
{
    // --addon may be given more than once and keeps every value in order; each of the other
    // options takes one value.
    const standin::ParsedArguments parsed =
        parse({"--addon", "a.so", "--effects", "fx", "--addon", "b.so", "--frames", "3", "--output", "out",
               "--working-dir", "samples", "--script", "demo.script", "--preset", "warm.ini", "--runtimes", "2",
               "--display", "640x480", "--font-size", "18.5", "--passes", "cpu"});
    ASSERT_EQ(parsed.error, "");
    const standin::ProgramOptions& o = parsed.options;
    EXPECT_EQ(o.addons, (std::vector<std::filesystem::path>{"a.so", "b.so"}));
    EXPECT_EQ(o.effects, "fx");
    EXPECT_EQ(o.output, "out");
    EXPECT_EQ(o.working_dir, "samples");
    EXPECT_EQ(o.script, "demo.script");
    EXPECT_EQ(o.preset, "warm.ini");
    EXPECT_EQ(o.frames, 3u);
    EXPECT_EQ(o.runtimes, 2u);
    EXPECT_EQ(o.display_width, 640u);
    EXPECT_EQ(o.display_height, 480u);
    EXPECT_EQ(o.font_size, 18.5f);
    EXPECT_EQ(o.passes, standin::PassKind::cpu);
    EXPECT_FALSE(o.help);

    const standin::ParsedArguments defaults = parse({});
    EXPECT_EQ(defaults.error, "");
    EXPECT_EQ(defaults.options.frames, 1u);
    EXPECT_EQ(defaults.options.runtimes, 1u);
    EXPECT_EQ(defaults.options.display_width, 1280u);
    EXPECT_EQ(defaults.options.display_height, 960u);
    EXPECT_EQ(defaults.options.font_size, 13.0f);
    EXPECT_EQ(defaults.options.passes, standin::PassKind::shaders);
    // When an option is repeated, the later value wins: cpu and then shaders gives shaders.
    EXPECT_EQ(parse({"--passes", "cpu", "--passes", "shaders"}).options.passes, standin::PassKind::shaders);
    EXPECT_TRUE(defaults.options.addons.empty());
    EXPECT_TRUE(defaults.options.script.empty());
    EXPECT_TRUE(parse({"--help"}).options.help);
    // -h is the short form, and it still sets help when other valid options come with it.
    EXPECT_TRUE(parse({"--frames", "0", "-h"}).options.help);
}

TEST(ProgramArguments, ExplainsBadArgumentsInOneLine)
{
    struct Case {
        std::vector<std::string_view> arguments;
        const char* error;
    };
    // Every bad value is quoted back to the user. Frames are accepted from 0 to 100000 inclusive.
    // Trailing junk such as "2x" is rejected. --display needs a lowercase x and both sides from 64
    // to 8192. A font size is accepted from 6 to 64, which rejects nan. An empty value counts as a
    // missing one.
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus' (see --help)"},
        {{"addon.so"}, "unknown option 'addon.so' (see --help)"},
        {{"--addon"}, "--addon needs a value (see --help)"},
        {{"--effects", ""}, "--effects needs a value (see --help)"},
        {{"--frames", "three"}, "--frames needs a whole number from 0 to 100000, not 'three'"},
        {{"--frames", "-1"}, "--frames needs a whole number from 0 to 100000, not '-1'"},
        {{"--frames", "100001"}, "--frames needs a whole number from 0 to 100000, not '100001'"},
        {{"--frames", "2x"}, "--frames needs a whole number from 0 to 100000, not '2x'"},
        {{"--runtimes", "0"}, "--runtimes needs a whole number from 1 to 8, not '0'"},
        {{"--runtimes", "9"}, "--runtimes needs a whole number from 1 to 8, not '9'"},
        {{"--display", "640"}, "--display needs WIDTHxHEIGHT, each from 64 to 8192, not '640'"},
        {{"--display", "640x"}, "--display needs WIDTHxHEIGHT, each from 64 to 8192, not '640x'"},
        {{"--display", "63x480"}, "--display needs WIDTHxHEIGHT, each from 64 to 8192, not '63x480'"},
        {{"--display", "640x8193"}, "--display needs WIDTHxHEIGHT, each from 64 to 8192, not '640x8193'"},
        {{"--display", "640X480"}, "--display needs WIDTHxHEIGHT, each from 64 to 8192, not '640X480'"},
        {{"--font-size", "5.9"}, "--font-size needs a number from 6 to 64, not '5.9'"},
        {{"--font-size", "65"}, "--font-size needs a number from 6 to 64, not '65'"},
        {{"--font-size", "nan"}, "--font-size needs a number from 6 to 64, not 'nan'"},
        {{"--script"}, "--script needs a value (see --help)"},
        {{"--passes", "gpu"}, "--passes needs shaders or cpu, not 'gpu'"},
    };
    for (const Case& c : cases) {
        // The trace labels any failure with its expected message, so the failing case is easy to
        // identify.
        SCOPED_TRACE(c.error);
        EXPECT_EQ(parse(c.arguments).error, c.error);
    }
}

using support::ProgramRun;
using support::run_command;

// The arguments are joined into a single command line, so spaces inside one argument would split
// it.
ProgramRun run(const std::string& arguments)
{
    return run_command(std::string(STANDIN_HOST_PROGRAM) + " " + arguments);
}

// Each search restarts one character past the previous match, so overlapping matches count: "aa"
// occurs twice in "aaa".
size_t count_of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Bad arguments exit with 2 and failures during the run exit with 1. Either way the output is
// exactly one line prefixed "standin-host: ".
TEST(Program, FailsWithOneClearLine)
{
    struct Case {
        std::string arguments;
        int status;
        std::string output;
    };
    const Case cases[] = {
        {"--frames x", 2, "standin-host: --frames needs a whole number from 0 to 100000, not 'x'\n"},
        {"--effects /nonexistent/fx", 1,
         "standin-host: cannot read effect folder '/nonexistent/fx': No such file or directory\n"},
        {"--effects " TEST_EFFECTS_DIR "/probe.fx", 1,
         "standin-host: cannot read effect folder '" TEST_EFFECTS_DIR "/probe.fx': not a folder\n"},
        {"--addon " PROBE_REJECTED, 1,
         "standin-host: add-on '" PROBE_REJECTED "' did not register with the host: add-on "
         "'standin_probe_rejected.so' uses interface version 9; this host accepts 7 and 8\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.output, c.output);
    }
    // The reason that follows the prefix comes from the system loader and varies, so only the
    // prefix and the single newline are checked; rfind at position 0 tests for a prefix.
    const ProgramRun missing = run("--addon /nonexistent/addon.so");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.output.rfind("standin-host: cannot load add-on '/nonexistent/addon.so': ", 0), 0u);
    EXPECT_EQ(count_of(missing.output, "\n"), 1u);
}

TEST(Program, PrintsUsage)
{
    const ProgramRun result = run("--help");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, standin::usage_text());
    for (const char* command : {"mouse X Y", "mouse-to", "down|up|click", "wheel", "ctrl|shift|alt", "frames N",
                                "screenshot", "reload", "save-preset", "load-preset", "dump-texture",
                                "dump-uniforms"})
        EXPECT_NE(result.output.find(command), std::string::npos) << command;
    // One range for frames on the command line and in a script.
    EXPECT_NE(result.output.find("--frames N         frames to run before the script, 0 to 100000"),
              std::string::npos);
    // A script's frames command starts at 1, while the command line allows 0; both share the upper
    // bound of 100000, which is accepted here.
    EXPECT_NE(result.output.find("frames N (1 to 100000)"), std::string::npos);
    EXPECT_TRUE(standin::parse_arguments(std::vector<std::string_view>{"--frames", "100000"}).error.empty());
}

// Control bytes, 0x7f and invalid or C1 UTF-8 sequences become lowercase \xNN escapes, and valid
// UTF-8 passes through unchanged. A line of max_printed_line bytes is kept whole, while one byte
// more cuts it to max_printed_line and adds "...".
TEST(ProgramOutput, UnprintableBytesAreEscapedAndLongLinesCut)
{
    struct Case {
        std::string line;
        std::string shown;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"red \x1b[31mtext\x07", "red \\x1b[31mtext\\x07"},
        {"tab\tand\rreturn\x7f", "tab\\x09and\\x0dreturn\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"cut \xc3", "cut \\xc3"},                                  // a sequence cut short
        {"\xc2\x9b" "2J", "\\xc2\\x9b" "2J"},                            // C1 control: a terminal escape
        {"\xc0\xaf \xed\xa0\x80 \xf5\x80\x80\x80", "\\xc0\\xaf \\xed\\xa0\\x80 \\xf5\\x80\\x80\\x80"}, // overlong, surrogate, too high
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {std::string(standin::max_printed_line, 'x'), std::string(standin::max_printed_line, 'x')},
        {std::string(standin::max_printed_line + 1, 'x'), std::string(standin::max_printed_line, 'x') + "..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(standin::printable_line(c.line), c.shown) << c.shown;
}

// A file of binary garbage given as the preset: its error lines reach the
// terminal with nothing it would act on, and none of them runs on.
TEST(Program, GarbageInAPresetIsShownEscaped)
{
    const std::filesystem::path garbage = support::temp_path("garbage.ini");
    // Because 37 is odd, (i * 37 + 11) % 256 runs through all 256 byte values in every 256 steps,
    // so each control byte appears in the file. A header line holding an escape follows.
    std::string bytes = "\x1b]0;title\x07\x1b[2J";
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>((i * 37 + 11) % 256);
    std::ofstream(garbage, std::ios::binary) << bytes << "\n[\x1b[31m\n";
    const ProgramRun result = run("--preset " + garbage.string());
    EXPECT_EQ(result.status, 1);
    // The terminal title sequence shows up as visible text, which proves the preset's content is
    // echoed in escaped form.
    EXPECT_NE(result.output.find("\\x1b]0;title\\x07"), std::string::npos) << result.output;
    size_t line_start = 0;
    for (size_t i = 0; i < result.output.size(); ++i) {
        const auto c = static_cast<unsigned char>(result.output[i]);
        if (c == '\n') {
            // Three extra bytes allow for the "..." that a cut line ends with.
            EXPECT_LE(i - line_start, standin::max_printed_line + 3); // and "..."
            line_start = i + 1;
        } else {
            // Bytes of 0x80 and above may pass, because valid UTF-8 is printed as it stands.
            ASSERT_TRUE(c >= 0x20 && c != 0x7f) << "byte " << static_cast<int>(c) << " at " << i;
        }
    }
    std::filesystem::remove(garbage);
}

TEST(Program, ProgressComesAfterAFewSecondsAtMostOnceASecondOnOneLine)
{
    using std::chrono::milliseconds;
    // The clock times are fixed at one hour past the steady clock's epoch, so the test does not
    // depend on real time.
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    standin::Progress progress{start, std::nullopt};
    std::ostringstream out;
    // Nothing is shown before 3000 ms, so 51 frames is printed at 3000. The reading at 3999 comes
    // within a second of that print and is skipped. 71 is printed at 4000 and 4100 is skipped
    // again. end_progress then ends the line with a newline. Every print begins with \r so it
    // overwrites the previous one.
    const std::pair<milliseconds, uint64_t> frames_at[] = {
        {milliseconds(0), 1},    {milliseconds(2999), 50}, {milliseconds(3000), 51},
        {milliseconds(3999), 70}, {milliseconds(4000), 71}, {milliseconds(4100), 72}};
    for (const auto& [after, frames] : frames_at)
        standin::show_progress(progress, frames, start + after, out);
    standin::end_progress(progress, out);
    EXPECT_EQ(out.str(), "\rstandin-host: 51 frames so far...\rstandin-host: 71 frames so far...\n");

    std::ostringstream quick;
    standin::Progress short_run{start, std::nullopt};
    standin::show_progress(short_run, 10, start + milliseconds(100), quick);
    standin::end_progress(short_run, quick);
    // A run that ends before three seconds prints nothing, and end_progress then adds nothing
    // either.
    EXPECT_EQ(quick.str(), "");
}

// The program is a host the add-ons find by themselves: its log shows the
// probe add-on's events, in order, and the malformed effect's report. The
// probe effects hold declarations only, so they are read, not compiled.
TEST(Program, RunsAddOnsThroughFramesAndShutsDownInOrder)
{
    const std::filesystem::path output = support::temp_path("output");
    // Removing the folder first proves that the program itself creates it.
    std::filesystem::remove_all(output);
    const ProgramRun result = run(std::string("--addon ") + PROBE_A + " --addon " + PROBE_B + " --effects " +
                                  TEST_EFFECTS_DIR + " --passes cpu --frames 3 --output " + output.string());
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_TRUE(std::filesystem::is_directory(output));

    const std::string& out = result.output;
    // Each of these events appears once per frame, so three frames give three of each.
    EXPECT_EQ(count_of(out, "[Probe A] info: begin_effects\n"), 3u) << out;
    EXPECT_EQ(count_of(out, "[Probe B] info: present\n"), 3u);
    // The broken effect is reported, yet the run still exits with 0.
    EXPECT_NE(out.find("[host] error: broken.fx:3: expected ';' after the declaration of 'Missing'"),
              std::string::npos);
    const size_t init = out.find("[Probe A] info: init_device");
    const size_t reload = out.find("[Probe A] info: reloaded_effects");
    const size_t frame = out.find("[Probe A] info: begin_effects");
    const size_t runtime_gone = out.find("[Probe A] info: destroy_effect_runtime");
    const size_t device_gone = out.find("[Probe A] info: destroy_device");
    EXPECT_LT(init, reload);
    EXPECT_LT(reload, frame);
    EXPECT_LT(frame, runtime_gone);
    EXPECT_LT(runtime_gone, device_gone);
    // Because npos is the largest size_t, the chain of less-than checks together with this last
    // one proves that all five lines were found.
    EXPECT_NE(device_gone, std::string::npos);
    // Both probes draw an overlay in every frame (A a window, B a settings
    // panel), and each of those writes to the effect, which is reported.
    EXPECT_EQ(count_of(out, "[Probe A] info: overlay\n"), 3u);
    EXPECT_EQ(count_of(out, "[Probe B] info: overlay\n"), 3u);
    // Two probes times three frames gives 6 reports.
    EXPECT_EQ(count_of(out, "validation (write from overlay): set_uniform_value_float ('Gain')"), 6u);
    EXPECT_NE(out.find("standin-host: 3 frames, 2 effects, 6 validation messages\n"), std::string::npos);
    // Without a script, the last frame is the run's picture.
    EXPECT_NE(out.find("wrote " + (output / "frame.png").string() + "\n"), std::string::npos);
    std::string error;
    const std::optional<standin::Image> picture = standin::read_png(output / "frame.png", error);
    ASSERT_TRUE(picture) << error;
    // 1280x960 is the default display size when --display is not given.
    EXPECT_EQ(picture->width, 1280);
    EXPECT_EQ(picture->height, 960);
    std::filesystem::remove_all(output);
}

} // namespace
