/*
 * Tests the input script parser and player. parse_script turns text into ScriptStep entries, each
 * a command variant tagged with its source line, or into ScriptError entries that describe()
 * formats as "file:line: reason". For playback the steps are copied into a ScriptPlayback.
 * next_action applies input steps to its held input state and returns the next action, such as
 * Frames or Screenshot. apply_input writes that state into an ImGuiIO once per frame. The last two
 * tests drive real ImGui frames to show that scripted clicks and typing reach widgets.
 */
#include "input_script.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_path.hpp"

namespace {

using namespace standin;

std::vector<std::string> messages(const ParsedScript& script)
{
    // Formats each error through describe so the tests compare the exact text, including the file
    // name and line prefix.
    std::vector<std::string> out;
    for (const ScriptError& e : script.errors)
        out.push_back(describe(e));
    return out;
}

TEST(InputScript, EveryCommandParsesWithItsLine)
{
    // Blank lines and # comments produce no steps but still count toward line numbers. A # after
    // whitespace starts a comment, while the # inside editor#2.PNG stays part of the name.
    // Patterns and file names keep their inner spaces, and both the CRLF ending and the missing
    // final newline are accepted.
    const char* text =
        "# a demo session\n"
        "\n"
        "mouse 120 340.5\n"
        "mouse-to  LUT List/looks 3x32.png \n"
        "down left   # press\r\n"
        "up right\n"
        "   click middle\n"
        "wheel 1\n"
        "wheel -0.5\n"
        "wheel +2\n"
        "ctrl down\n"
        "shift up\n"
        "alt down\n"
        "frames 3\n"
        "screenshot shots/editor#2.PNG\n"
        "reload\n"
        "save-preset my demo.ini\n"
        "load-preset demo.ini\n"
        "dump-texture Roradevu_VARORER+.fx CurvesLUTTex  curves of today.png\n"
        "dump-uniforms Roradevu_VARORER+.fx values.txt\n"
        "key ctrl+shift+z\n"
        "key backslash down\n"
        "key down up\n"
        "type 0.25 # typed\n"
        "key alt+7\n"
        "monkey 18446744073709551615 2500\n"
        "technique-order Roradevu_ZOVODOV.fx/Roradevu_ZOVODOV  Roradevu_VARORER+.fx/Roradevu_VarorerPlusHistogram";
    const ParsedScript script = parse_script(text, "demo.script");

    ASSERT_TRUE(script.errors.empty()) << messages(script).front();
    // A click, or a key without down or up, expands into a press, Frames{1} and a release, all
    // tagged with the same line. The KeyCombo flags after the key read as ctrl, shift, alt, so
    // alt+7 sets only the last. dump-texture takes one word for the texture and the rest of the
    // line as the file.
    const std::vector<ScriptStep> expected = {
        {MouseMove{120, 340.5f}, 3},
        {MouseToItem{"LUT List/looks 3x32.png"}, 4},
        {MouseButtonChange{MouseButton::left, true}, 5},
        {MouseButtonChange{MouseButton::right, false}, 6},
        {MouseButtonChange{MouseButton::middle, true}, 7},
        {Frames{1}, 7},
        {MouseButtonChange{MouseButton::middle, false}, 7},
        {MouseWheel{1}, 8},
        {MouseWheel{-0.5f}, 9},
        {MouseWheel{2}, 10},
        {ModifierChange{ModifierKey::ctrl, true}, 11},
        {ModifierChange{ModifierKey::shift, false}, 12},
        {ModifierChange{ModifierKey::alt, true}, 13},
        {Frames{3}, 14},
        {Screenshot{"shots/editor#2.PNG"}, 15},
        {Reload{}, 16},
        {SavePreset{"my demo.ini"}, 17},
        {LoadPreset{"demo.ini"}, 18},
        {DumpTexture{"Roradevu_VARORER+.fx", "CurvesLUTTex", "curves of today.png"}, 19},
        {DumpUniforms{"Roradevu_VARORER+.fx", "values.txt"}, 20},
        {KeyChange{KeyCombo{host::letter_key('z'), true, true, false}, true}, 21},
        {Frames{1}, 21},
        {KeyChange{KeyCombo{host::letter_key('z'), true, true, false}, false}, 21},
        {KeyChange{KeyCombo{host::key_backslash}, true}, 22},
        {KeyChange{KeyCombo{host::key_down}, false}, 23},
        {TypeText{"0.25"}, 24},
        {KeyChange{KeyCombo{host::key_0 + 7, false, false, true}, true}, 25},
        {Frames{1}, 25},
        {KeyChange{KeyCombo{host::key_0 + 7, false, false, true}, false}, 25},
        {MonkeyInput{18446744073709551615ull, 2500}, 26},
        {TechniqueOrder{{{"Roradevu_ZOVODOV.fx", "Roradevu_ZOVODOV"},
                         {"Roradevu_VARORER+.fx", "Roradevu_VarorerPlusHistogram"}}},
         27},
    };
    EXPECT_TRUE(script.steps == expected);
    // Empty input parses to no steps.
    EXPECT_TRUE(parse_script("", "empty").steps.empty());
}

TEST(InputScript, BadLinesAreReportedWithTheirNumbers)
{
    struct Case {
        const char* line;
        const char* reason;
    };
    // Command names are case-sensitive. Numbers must parse whole as finite floats, so nan, 2px and
    // 1e39 fail. Frame counts must be integers from 1 to 100000. Key names are lowercase, with
    // only ctrl, shift and alt as modifiers.
    const Case cases[] = {
        {"jump 3", "unknown command \"jump\""},
        {"Mouse 1 2", "unknown command \"Mouse\""},
        {"mouse 1", "expected \"mouse X Y\""},
        {"mouse 1 2 3", "expected \"mouse X Y\""},
        {"mouse a 2", "\"a\" is not a number"},
        {"mouse 1 2px", "\"2px\" is not a number"},
        {"mouse nan 2", "\"nan\" is not a number"},
        {"mouse 1e39 2", "\"1e39\" is not a number"},
        {"mouse-to", "expected \"mouse-to PATTERN\""},
        {"down", "expected \"down left\", \"right\" or \"middle\""},
        {"up top", "unknown mouse button \"top\"; use left, right or middle"},
        {"click left right", "expected \"click left\", \"right\" or \"middle\""},
        {"wheel", "expected \"wheel AMOUNT\""},
        {"wheel up", "\"up\" is not a number"},
        {"ctrl", "expected \"ctrl down\" or \"ctrl up\""},
        {"shift sideways", "expected \"shift down\" or \"shift up\""},
        {"frames", "expected \"frames N\""},
        {"frames 0", "frame count \"0\" is not a whole number from 1 to 100000"},
        {"frames -2", "frame count \"-2\" is not a whole number from 1 to 100000"},
        {"frames 1.5", "frame count \"1.5\" is not a whole number from 1 to 100000"},
        {"frames 100001", "frame count \"100001\" is not a whole number from 1 to 100000"},
        {"frames 99999999999", "frame count \"99999999999\" is not a whole number from 1 to 100000"},
        {"screenshot", "expected \"screenshot FILE\""},
        {"screenshot   # no name", "expected \"screenshot FILE\""},
        {"screenshot shot.bmp", "screenshot file \"shot.bmp\" does not end in .png"},
        {"save-preset", "expected \"save-preset FILE\""},
        {"load-preset", "expected \"load-preset FILE\""},
        {"reload now", "\"reload\" takes nothing after it"},
        {"dump-texture probe.fx ProbeTex", "expected \"dump-texture EFFECT TEXTURE FILE.png\""},
        {"dump-texture probe.fx ProbeTex probe.txt", "texture file \"probe.txt\" does not end in .png"},
        {"dump-uniforms probe.fx", "expected \"dump-uniforms EFFECT FILE\""},
        {"key", "expected \"key COMBO\", \"key COMBO down\" or \"key COMBO up\""},
        {"key z sideways", "expected \"key COMBO\", \"key COMBO down\" or \"key COMBO up\""},
        {"key z down now", "expected \"key COMBO\", \"key COMBO down\" or \"key COMBO up\""},
        {"key Z", "unknown key \"Z\"; use a letter, a digit or a key name, after any of ctrl+, shift+ and alt+"},
        {"key ctrl", "unknown key \"ctrl\"; use a letter, a digit or a key name, after any of ctrl+, shift+ and alt+"},
        {"key ctrl+", "unknown key \"ctrl+\"; use a letter, a digit or a key name, after any of ctrl+, shift+ and alt+"},
        {"key +z", "unknown key \"+z\"; use a letter, a digit or a key name, after any of ctrl+, shift+ and alt+"},
        {"key meta+z", "unknown key \"meta+z\"; use a letter, a digit or a key name, after any of ctrl+, shift+ and alt+"},
        {"key f1", "unknown key \"f1\"; use a letter, a digit or a key name, after any of ctrl+, shift+ and alt+"},
        {"technique-order", "expected \"technique-order EFFECT/TECHNIQUE...\""},
        {"technique-order a.fx/A b.fx", "\"b.fx\" is not EFFECT/TECHNIQUE"},
        {"technique-order a.fx/A-B", "\"a.fx/A-B\" is not EFFECT/TECHNIQUE"},
        {"type", "expected \"type TEXT\""},
        {"type   # only a comment", "expected \"type TEXT\""},
    };
    for (const Case& c : cases) {
        const ParsedScript script = parse_script(std::string("frames 1\n") + c.line + "\nframes 2\n", "bad.script");
        EXPECT_EQ(messages(script), std::vector<std::string>{std::string("bad.script:2: ") + c.reason}) << c.line;
        EXPECT_TRUE(script.steps.empty()) << c.line;
    }
}

TEST(InputScript, ScriptWithSeveralBadLinesFailsAsAWhole)
{
    const ParsedScript script = parse_script("mouse 1 2\nfly\nframes 2\n\nframes x\nscreenshot a.png\n", "s.txt");
    EXPECT_EQ(messages(script),
              (std::vector<std::string>{"s.txt:2: unknown command \"fly\"",
                                        "s.txt:5: frame count \"x\" is not a whole number from 1 to 100000"}));
    EXPECT_TRUE(script.steps.empty());
}

TEST(InputScript, FilesAreReadOrReported)
{
    const std::filesystem::path dir = support::temp_path("files");
    std::filesystem::create_directories(dir);
    // The temporary ofstream objects are destroyed at the end of each statement, so each file is
    // flushed and closed before it is read.
    std::ofstream(dir / "ok.script") << "mouse 1 2\nframes 2\n";
    std::ofstream(dir / "bad.script") << "frames 2\nwheel\n";

    EXPECT_EQ(read_script_file(dir / "ok.script").steps.size(), 2u);
    // File errors use the path as the name. An unreadable file gives one message with no line
    // number.
    EXPECT_EQ(messages(read_script_file(dir / "bad.script")),
              std::vector<std::string>{(dir / "bad.script").string() + ":2: expected \"wheel AMOUNT\""});
    EXPECT_EQ(messages(read_script_file(dir / "none.script")),
              std::vector<std::string>{(dir / "none.script").string() + ": cannot read the script file"});
    std::filesystem::remove_all(dir);
}

TEST(InputScript, PlaybackAppliesInputAndStopsAtActions)
{
    const ParsedScript script = parse_script(
        "mouse 10 20\ndown left\nwheel 1\nwheel 0.5\nctrl down\nframes 2\n"
        "up left\nshift down\nctrl up\nmouse 30 40\nscreenshot a.png\nalt down\n",
        "play.script");
    ASSERT_TRUE(script.errors.empty());
    ScriptPlayback playback;
    playback.steps = script.steps;
    // A bare ImGuiIO with no context is enough for the mouse, wheel and modifier fields checked
    // here.
    ImGuiIO io;

    std::optional<ActionStep> step = next_action(playback);
    ASSERT_TRUE(step);
    EXPECT_TRUE(std::get<Frames>(step->action) == Frames{2});
    EXPECT_EQ(step->line, 6);
    apply_input(playback.input, io);
    EXPECT_EQ(io.MousePos.x, 10);
    EXPECT_EQ(io.MousePos.y, 20);
    EXPECT_TRUE(io.MouseDown[0]);
    EXPECT_FALSE(io.MouseDown[1]);
    EXPECT_EQ(io.MouseWheel, 1.5f);
    EXPECT_TRUE(io.KeyCtrl);
    EXPECT_FALSE(io.KeyShift);
    // The second frame keeps what is held but not the wheel turn.
    apply_input(playback.input, io);
    EXPECT_TRUE(io.MouseDown[0]);
    EXPECT_EQ(io.MouseWheel, 0.0f);

    // This call applies the steps between frames 2 and the screenshot. alt down comes after the
    // screenshot, so alt is still up below.
    step = next_action(playback);
    ASSERT_TRUE(step);
    EXPECT_TRUE(std::get<Screenshot>(step->action) == Screenshot{"a.png"});
    apply_input(playback.input, io);
    EXPECT_EQ(io.MousePos.x, 30);
    EXPECT_FALSE(io.MouseDown[0]);
    EXPECT_TRUE(io.KeyShift);
    EXPECT_FALSE(io.KeyCtrl);
    EXPECT_FALSE(io.KeyAlt);

    EXPECT_FALSE(next_action(playback));
    EXPECT_TRUE(playback.input.alt);   // trailing input is still taken
}

TEST(InputScript, KeysAreHeldUntilReleasedAndTextReachesOneFrame)
{
    const ParsedScript script =
        parse_script("key ctrl+y down\ntype 1.5\nframes 1\nkey ctrl+y up\nkey backslash down\nframes 1\n", "keys.script");
    ASSERT_TRUE(script.errors.empty()) << messages(script).front();
    ScriptPlayback playback;
    playback.steps = script.steps;
    // The key checks read io.KeyMap, which apply_input fills, as the Enter mapping to
    // host::key_enter shows.
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();

    ASSERT_TRUE(next_action(playback));
    apply_input(playback.input, io);
    EXPECT_TRUE(io.KeyCtrl);
    EXPECT_TRUE(io.KeysDown[io.KeyMap[ImGuiKey_Y]]);
    EXPECT_EQ(io.KeyMap[ImGuiKey_Enter], host::key_enter);
    // type 1.5 queues its three characters.
    EXPECT_EQ(io.InputQueueCharacters.Size, 3);
    io.InputQueueCharacters.resize(0); // as NewFrame would have taken them

    // The second batch releases ctrl+y, holds backslash and queues no text again, so typed text
    // reaches only one frame.
    ASSERT_TRUE(next_action(playback));
    apply_input(playback.input, io);
    EXPECT_FALSE(io.KeyCtrl);
    EXPECT_FALSE(io.KeysDown[io.KeyMap[ImGuiKey_Y]]);
    EXPECT_TRUE(io.KeysDown[host::key_backslash]);
    EXPECT_EQ(io.InputQueueCharacters.Size, 0);
    ImGui::DestroyContext(context);
}

// A field made active by Ctrl+click (as ImGui turns a drag into a text
// field) takes the typed text, and Enter finishes it.
TEST(InputScript, TypedTextGoesIntoTheActiveField)
{
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    // A display size and a built font atlas let NewFrame run without a rendering backend.
    io.DisplaySize = ImVec2(400, 300);
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    float value = 0.5f;
    ImVec2 field_centre;
    // Each frame draws one DragFloat and records its centre. The first frame supplies that centre
    // for the script's mouse position.
    auto frame = [&] {
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("Panel");
        ImGui::DragFloat("Gain", &value, 0.01f, -10, 10, "%.3f", 0);
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        field_centre = ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
        ImGui::End();
        ImGui::Render();
    };
    frame();
    // Ctrl held during the click turns the drag into a text field. The frames between steps let
    // ImGui see each change, and Enter commits 2.25.
    const std::string text = "mouse " + std::to_string(field_centre.x) + " " + std::to_string(field_centre.y) +
                             "\nframes 1\nctrl down\nclick left\nctrl up\nframes 1\ntype 2.25\nframes 1\nkey enter\n"
                             "frames 1\n";
    const ParsedScript script = parse_script(text, "type.script");
    ASSERT_TRUE(script.errors.empty()) << messages(script).front();

    ScriptPlayback playback;
    playback.steps = script.steps;
    // Every action in these scripts is Frames, so std::get succeeds. Input is applied before each
    // frame's NewFrame.
    while (std::optional<ActionStep> step = next_action(playback))
        for (int i = 0; i < std::get<Frames>(step->action).count; ++i) {
            apply_input(playback.input, io);
            frame();
        }
    EXPECT_EQ(value, 2.25f);
    EXPECT_FALSE(ImGui::IsAnyItemActive()); // Enter finished the edit
    ImGui::DestroyContext(context);
}

TEST(InputScript, ClickPressesAnImGuiButton)
{
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(400, 300);
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    // The button's rectangle, from one frame without input.
    ImVec2 button_min;
    // Counts the frames in which Button reported a press.
    int clicks = 0;
    auto frame = [&] {
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::Begin("Panel");
        clicks += ImGui::Button("Apply", ImVec2(80, 30)) ? 1 : 0;
        button_min = ImGui::GetItemRectMin();
        ImGui::End();
        ImGui::Render();
    };
    frame();
    // The first click targets the centre of the 80 by 30 button, at offset 40, 15. The second
    // click, at 390, 290, lies outside it.
    const std::string text = "mouse " + std::to_string(button_min.x + 40) + " " + std::to_string(button_min.y + 15) +
                             "\nframes 1\nclick left\nframes 2\nmouse 390 290\nclick left\nframes 1\n";
    const ParsedScript script = parse_script(text, "click.script");
    ASSERT_TRUE(script.errors.empty()) << messages(script).front();

    ScriptPlayback playback;
    playback.steps = script.steps;
    while (std::optional<ActionStep> step = next_action(playback))
        for (int i = 0; i < std::get<Frames>(step->action).count; ++i) {
            apply_input(playback.input, io);
            frame();
        }
    EXPECT_EQ(clicks, 1);   // the second click misses the button
    ImGui::DestroyContext(context);
}

} // namespace
