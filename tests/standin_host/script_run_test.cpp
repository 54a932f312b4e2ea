// Scripts played against a host and its screen, and the program's script,
// preset and display options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "png_file.hpp"
#include "program.hpp"
#include "script_run.hpp"
#include "program_run.hpp"

namespace {

using testing::HasSubstr;

class ScriptRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A folder left over from an earlier run is removed before the test starts.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }

    void TearDown() override
    {
        screen.reset();
        std::filesystem::remove_all(folder);
    }

    // Runtime i is 320 + 80 * i pixels wide and 240 high, so the first is 320 and the second 400.
    void start(const std::vector<const char*>& addons, int runtimes = 1)
    {
        for (const char* path : addons) {
            const standin::AddonLoadResult loaded = host.load_addon(path);
            ASSERT_TRUE(loaded.addon) << loaded.error;
        }
        standin::Device& device = host.create_device();
        for (int i = 0; i < runtimes; ++i)
            host.load_effects(host.create_effect_runtime(device, {320 + 80 * static_cast<uint32_t>(i), 240}),
                              TEST_EFFECTS_DIR);
        // The screen is built with default options, after all runtimes exist.
        screen.emplace(host);
    }

    // The name "test.script" prefixes every error line, and the files the script names are placed
    // in the test folder. errors.front() is evaluated only when the expectation fails, which is
    // when errors is non-empty.
    standin::ScriptRun play(const std::string& text)
    {
        const standin::ParsedScript script = standin::parse_script(text, "test.script");
        EXPECT_TRUE(script.errors.empty()) << standin::describe(script.errors.front());
        return standin::run_script(host, *screen, script.steps, {folder, "test.script"});
    }

    std::vector<std::string> log_of(std::string_view source) const
    {
        std::vector<std::string> lines;
        for (const standin::LogEntry& entry : host.log())
            if (entry.source == source)
                lines.push_back(entry.text);
        return lines;
    }

    // One folder per test: CTest runs tests of this fixture side by side.
    const std::filesystem::path folder =
        testing::TempDir() + "standin_script_run_test_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    standin::Host host;
    std::optional<standin::Screen> screen;
};

TEST_F(ScriptRunTest, ActionsWriteTheirFilesInTheFolder)
{
    start({PROBE_A});
    // The rest of the dump-texture line, including its space, is the file name "probe tex.png".
    const standin::ScriptRun run = play("frames 2\n"
                                        "screenshot shot.png\n"
                                        "save-preset values.ini\n"
                                        "dump-uniforms probe.fx uniforms.txt\n"
                                        "dump-texture probe.fx ProbeTex probe tex.png\n"
                                        "reload\n"
                                        "load-preset values.ini\n");
    EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    EXPECT_EQ(run.screenshots, 1);
    const std::vector<std::filesystem::path> written = {folder / "shot.png", folder / "values.ini",
                                                        folder / "uniforms.txt", folder / "probe tex.png"};
    // written lists the files in the order the actions ran. reload and load-preset write nothing.
    EXPECT_EQ(run.written, written);
    for (const std::filesystem::path& path : written)
        EXPECT_TRUE(std::filesystem::exists(path)) << path;

    std::string error;
    const std::optional<standin::Image> shot = standin::read_png(folder / "shot.png", error);
    ASSERT_TRUE(shot) << error;
    // A single runtime, so the screenshot has its width of 320.
    EXPECT_EQ(shot->width, 320);
    std::ifstream uniforms(folder / "uniforms.txt");
    std::string first;
    std::getline(uniforms, first);
    EXPECT_EQ(first, "technique Probe = on");

    const std::vector<std::string> lines = log_of("Probe A");
    // Two frames, two begin_effects.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "begin_effects"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "reloaded_effects"), 2); // loading, then the script
    // The last line comes from load-preset, which runs after reload.
    EXPECT_EQ(lines.back(), "preset " + (folder / "values.ini").string());
}

TEST_F(ScriptRunTest, FailedActionsAreReportedAndTheScriptGoesOn)
{
    start({PROBE_A});
    std::ofstream(folder / "damaged.ini") << "[probe.fx]\nGain\n";
    const standin::ScriptRun run = play("frames 1\n"
                                        "screenshot missing/shot.png\n"
                                        "dump-texture gone.fx Tex gone.png\n"
                                        "dump-uniforms probe.fx missing/u.txt\n"
                                        "load-preset damaged.ini\n"
                                        "frames 1\n"
                                        "screenshot after.png\n");
    ASSERT_EQ(run.errors.size(), 4u);
    EXPECT_THAT(run.errors[0], testing::StartsWith("test.script:2: "));
    EXPECT_THAT(run.errors[0], HasSubstr("missing/shot.png"));
    EXPECT_EQ(run.errors[1], "test.script:3: effect 'gone.fx' is not loaded");
    // A missing subfolder is not created.
    EXPECT_EQ(run.errors[2], "test.script:4: cannot write '" + (folder / "missing/u.txt").string() + "'");
    EXPECT_THAT(run.errors[3], testing::StartsWith("test.script:5: " + (folder / "damaged.ini").string() + ":2: "));
    // Only after.png made it to disk, since every earlier write failed.
    EXPECT_EQ(run.written, std::vector<std::filesystem::path>{folder / "after.png"});
    EXPECT_EQ(run.screenshots, 1);
}

TEST_F(ScriptRunTest, TechniqueOrderSortsEveryRuntimeAndNamesWhatIsNotLoaded)
{
    start({PROBE_A}, 2);
    const standin::ScriptRun run = play("frames 1\n"
                                        "technique-order second.fx/Second probe.fx/Gone probe.fx/ProbeHistogram\n"
                                        "save-preset sorted.ini\n");
    // Each of the two runtimes reports the missing technique, so the same error appears twice.
    EXPECT_EQ(run.errors, (std::vector<std::string>{
                              "test.script:2: no technique 'probe.fx/Gone' is loaded; the others were put in order",
                              "test.script:2: no technique 'probe.fx/Gone' is loaded; the others were put in order"}));
    // The named techniques take the front in the given order, and Probe, which the script did not
    // name, follows them.
    const std::vector<standin::TechniqueRef> sorted = {
        {"second.fx", "Second"}, {"probe.fx", "ProbeHistogram"}, {"probe.fx", "Probe"}};
    for (const standin::EffectRuntime* runtime : host.effect_runtimes())
        EXPECT_EQ(runtime->technique_order(), sorted);
    // The saved preset records the order that was set.
    const standin::ParsedPreset saved = standin::read_preset_file(folder / "sorted.ini");
    EXPECT_EQ(saved.preset.technique_order, sorted);
}

TEST_F(ScriptRunTest, MonkeyPlaysItsFramesAndReportsABrokenCheckOnItsLine)
{
    start({PAINTER});
    // The host counts a frame once it is done: the 30th of the second run
    // sees 49 frames behind it.
    host.add_effect_pass("probe.fx", "Probe", [this](standin::EffectRuntime&) {
        // Runs inside every frame. Before the 30th frame of the second monkey run, 20 + 29 = 49
        // frames are done, so only that frame reports.
        if (host.frame_count() == 20 + 29)
            host.report(standin::Check::bad_argument, "broken on purpose");
    });
    const standin::ScriptRun run = play("monkey 5 20\nmonkey 6 40\nframes 1\n");
    // 20 + 30 frames from the two monkey runs, plus one from the frames command.
    EXPECT_EQ(host.frame_count(), 20u + 30 + 1);
    ASSERT_EQ(run.errors.size(), 1u) << run.errors[0];
    // The error carries the script line, the seed, the frame within that run, and the actions in
    // brackets.
    EXPECT_THAT(run.errors[0], testing::StartsWith("test.script:2: monkey: seed 6, frame 30, after ["));
    EXPECT_THAT(run.errors[0], testing::EndsWith("]: validation message: broken on purpose"));
    // Whatever the monkey held down, the script goes on from rest.
    EXPECT_FALSE(screen->input().buttons[0]);
    EXPECT_FALSE(screen->input().ctrl);
    host.clear_validation_messages();
}

TEST_F(ScriptRunTest, ScreenshotsTakeEveryRuntimeAndPresetsLoadIntoEach)
{
    start({PROBE_A}, 2);
    std::ofstream(folder / "p.ini") << "[probe.fx]\nGain=3\nGone=1\n";
    const standin::ScriptRun run = play("frames 1\nscreenshot shot.png\nload-preset p.ini\n");
    EXPECT_TRUE(run.errors.empty());
    // The second runtime's screenshot gets "-2" before the extension.
    EXPECT_EQ(run.written, (std::vector<std::filesystem::path>{folder / "shot.png", folder / "shot-2.png"}));
    std::string error;
    const std::optional<standin::Image> second = standin::read_png(folder / "shot-2.png", error);
    ASSERT_TRUE(second) << error;
    // 400 is the second runtime's width, 320 + 80.
    EXPECT_EQ(second->width, 400);
    // An unknown uniform is a note, not an error, reported once per runtime.
    EXPECT_EQ(run.notes, (std::vector<std::string>{"test.script:3: probe.fx: no uniform 'Gone'",
                                                   "test.script:3: probe.fx: no uniform 'Gone'"}));
    for (standin::EffectRuntime* runtime : host.effect_runtimes())
        EXPECT_EQ(runtime->uniform_values<float>("probe.fx", "Gain"), std::vector<float>{3});
    const std::vector<std::string> lines = log_of("Probe A");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "preset " + (folder / "p.ini").string()), 2);
}

TEST_F(ScriptRunTest, InputCommandsDriveTheOverlays)
{
    start({PAINTER});
    play("frames 1\n");
    const standin::DrawnItem* press = screen->find_item("Painter/Press");
    ASSERT_TRUE(press);
    const ImVec2 at = standin::centre(*press);
    std::ostringstream text;
    // The script is built from the Press item's centre as measured in the first frame.
    text << "mouse " << at.x << " " << at.y << "\nclick left\nframes 1\nctrl down\nwheel -2\nframes 2\n";
    EXPECT_TRUE(play(text.str()).errors.empty());
    const std::vector<std::string> lines = log_of("Painter");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "presses 1"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "wheel -2 with ctrl"), 1);
    // Input set by one play is still in effect after it.
    EXPECT_TRUE(screen->input().ctrl) << "input set by a script stays";
}

TEST_F(ScriptRunTest, KeysAndTypedTextReachTheOverlays)
{
    start({PAINTER});
    // Typed text, a ctrl+z combination, and z held down over three frames.
    EXPECT_TRUE(play("frames 1\ntype hello\nframes 2\nkey ctrl+z\nframes 1\nkey z down\nframes 3\n").errors.empty());
    const std::vector<std::string> lines = log_of("Painter");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "typed hello"), 1) << "typed text reaches one frame";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "key z with ctrl"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "key z"), 1) << "a held key is pressed once";
    EXPECT_FALSE(screen->input().ctrl) << "the combination's ctrl went up with its key";
    // Held down by "key z down", z is still pressed after the script.
    EXPECT_TRUE(screen->input().keys[host::letter_key('z')]);
}

TEST_F(ScriptRunTest, MouseToFindsItsItemInTheLastFrame)
{
    start({PAINTER});
    const standin::ScriptRun run = play("mouse-to Painter/Press\n" // nothing drawn yet
                                        "frames 1\n"
                                        "mouse-to Painter/Press\n"
                                        "click left\n"
                                        "frames 2\n" // the count is logged at the next present
                                        "mouse-to Painter/Nothing like it\n");
    EXPECT_EQ(run.errors, (std::vector<std::string>{
                              "test.script:1: nothing in the last frame is drawn as 'Painter/Press'",
                              "test.script:6: nothing in the last frame is drawn as 'Painter/Nothing like it'"}));
    const std::vector<std::string> lines = log_of("Painter");
    EXPECT_EQ(lines.back(), "presses 1");
    const standin::DrawnItem* press = screen->find_item("Painter/Press");
    ASSERT_TRUE(press);
    EXPECT_EQ(screen->input().mouse_x, standin::centre(*press).x) << "the mouse stays where the last match put it";
    EXPECT_EQ(screen->input().mouse_y, standin::centre(*press).y);
}

// ---------------------------------------------------------------------------
// The program


using support::ProgramRun;
using support::run_command;

// Joins the program path and the arguments with one space and runs the command, giving back its
// exit status and output.
ProgramRun run_program(const std::string& arguments)
{
    return run_command(std::string(STANDIN_HOST_PROGRAM) + " " + arguments);
}

TEST_F(ScriptRunTest, ProgramStopsOnABrokenScriptOrPresetBeforeAnyFrame)
{
    std::ofstream(folder / "bad.script") << "frames 1\njump\nmouse 1\n";
    std::ofstream(folder / "bad.ini") << "[probe.fx]\nGain\n";
    const std::string common = std::string("--addon ") + PROBE_A + " --effects " + TEST_EFFECTS_DIR + " --output " +
                               (folder / "out").string();

    const ProgramRun script = run_program(common + " --script " + (folder / "bad.script").string());
    EXPECT_EQ(script.status, 1);
    const std::string name = (folder / "bad.script").string();
    EXPECT_EQ(script.output, "standin-host: " + name + ":2: unknown command \"jump\"\n" + "standin-host: " + name +
                                 ":3: expected \"mouse X Y\"\n");

    const ProgramRun preset = run_program(common + " --preset " + (folder / "bad.ini").string());
    EXPECT_EQ(preset.status, 1);
    EXPECT_THAT(preset.output, testing::StartsWith("standin-host: " + (folder / "bad.ini").string() + ":2: "));
    // Exactly one output line: the preset error.
    EXPECT_EQ(std::count(preset.output.begin(), preset.output.end(), '\n'), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "out")) << "nothing ran";

    // The working folder does not exist, so the program refuses it.
    const ProgramRun working = run_program(common + " --working-dir " + (folder / "none").string());
    EXPECT_EQ(working.status, 1);
    EXPECT_THAT(working.output, testing::StartsWith("standin-host: cannot work in folder '" +
                                                    (folder / "none").string() + "': "));
}

// Without --output the script's files go where the program started, not
// into the working folder, and the report names the file written.
TEST_F(ScriptRunTest, WithoutAnOutputFolderFilesGoWhereTheProgramStarted)
{
    std::filesystem::create_directories(folder / "work");
    std::ofstream(folder / "shot.script") << "frames 1\nscreenshot shot.png\n";
    // The command first changes into the test folder, so the relative script and screenshot paths
    // resolve there.
    const std::string command = "cd " + folder.string() + " && " + STANDIN_HOST_PROGRAM + " --addon " + PROBE_A +
                                " --script shot.script --display 200x150 --working-dir work";
    const ProgramRun result = run_command(command);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_THAT(result.output, HasSubstr("wrote " + (folder / "shot.png").string() + "\n"));
    EXPECT_TRUE(std::filesystem::exists(folder / "shot.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "work/shot.png"));
}

// No frame, no picture: a screenshot then fails instead of writing black.
TEST_F(ScriptRunTest, WithoutAFrameThereIsNoPicture)
{
    // With --frames 0 and no script there is no frame, so writing the default frame.png fails.
    const std::string common = std::string("--addon ") + PROBE_A + " --display 200x150 --frames 0 --output " +
                               (folder / "out").string();
    const ProgramRun bare = run_program(common);
    EXPECT_EQ(bare.status, 1);
    EXPECT_THAT(bare.output, HasSubstr("standin-host: no frame has run yet, so there is no picture for 'frame.png'\n"));
    EXPECT_FALSE(std::filesystem::exists(folder / "out/frame.png"));

    std::ofstream(folder / "early.script") << "screenshot early.png\nframes 1\nscreenshot late.png\n";
    const ProgramRun early = run_program(common + " --script " + (folder / "early.script").string());
    EXPECT_EQ(early.status, 1);
    EXPECT_THAT(early.output, HasSubstr("early.script:1: no frame has run yet"));
    EXPECT_FALSE(std::filesystem::exists(folder / "out/early.png"));
    EXPECT_TRUE(std::filesystem::exists(folder / "out/late.png"));
}

TEST_F(ScriptRunTest, ProgramPlaysTheScriptWithItsDisplayRuntimesAndPreset)
{
    std::ofstream(folder / "demo.script") << "frames 2\nscreenshot demo.png\nsave-preset saved.ini\n";
    // Mode=5 must reach the saved preset, and the unknown Gone only gives a note.
    std::ofstream(folder / "start.ini") << "[probe.fx]\nMode=5\nGone=1\n";
    // Relative paths are taken from where the program starts, not from the working folder.
    const std::string command = "cd " + folder.string() + " && " + STANDIN_HOST_PROGRAM + " --addon " + PROBE_A +
                                " --effects " + TEST_EFFECTS_DIR + " --passes cpu" +
                                " --output out --script demo.script --preset start.ini --display 400x300"
                                " --font-size 20 --runtimes 2 --frames 0 --working-dir /";
    // --working-dir / has no effect on relative paths, which still resolve from the test folder.
    const ProgramRun result = run_command(command);
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_THAT(result.output, HasSubstr("preset: start.ini: probe.fx: no uniform 'Gone'\n"));
    EXPECT_THAT(result.output, HasSubstr("wrote " + (folder / "out/demo.png").string() + "\n"));
    EXPECT_THAT(result.output, HasSubstr("wrote " + (folder / "out/demo-2.png").string() + "\n"));
    EXPECT_THAT(result.output, HasSubstr("standin-host: 2 frames, 2 effects, 4 validation messages\n"));
    // The default frame.png is not written when the script took its own screenshot.
    EXPECT_FALSE(std::filesystem::exists(folder / "out/frame.png")) << "the script took its own screenshot";

    std::string error;
    const std::optional<standin::Image> shot = standin::read_png(folder / "out/demo.png", error);
    ASSERT_TRUE(shot) << error;
    EXPECT_EQ(shot->width, 400);
    EXPECT_EQ(shot->height, 300);
    std::ifstream saved(folder / "out/saved.ini");
    std::stringstream text;
    text << saved.rdbuf();
    // The preset saved by the script still holds Mode=5, loaded before the first frame.
    EXPECT_THAT(text.str(), HasSubstr("Mode=5\n"));
}

} // namespace
