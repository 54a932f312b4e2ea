// input_script.hpp - the stand-in host's input script: what the user does,
// frame by frame, and when pictures and presets are taken.
//
// The text, one command per line; `#` starts a comment (at the start of a
// line or after a blank), blank lines are skipped:
//
//   mouse X Y              move the mouse to (X, Y) in display units
//   mouse-to PATTERN       move it to the middle of an item the last frame
//                          drew in the first runtime, found by its path
//                          (item_log.hpp), so that a script need not know
//                          where a list put it
//   down BUTTON            press a mouse button: left, right or middle
//   up BUTTON              release it
//   click BUTTON           press, run one frame, release
//   wheel AMOUNT           turn the wheel; 1 is one notch away from the user,
//                          -1 one notch back; it reaches the next frame only
//   ctrl down | ctrl up    hold or release a modifier key: ctrl, shift, alt
//   key COMBO              press a key, run one frame, release it; COMBO is a
//                          key name after any of ctrl+, shift+, alt+ (ctrl+z,
//                          ctrl+shift+z, backslash), whose modifiers are
//                          pressed and released with the key
//   key COMBO down | up    hold or release it
//   type TEXT              type the rest of the line into the focused field;
//                          it reaches the next frame only
//   frames N               run N frames (1 to max_script_frames)
//   screenshot FILE.png    write the last frame as PNG
//   reload                 reload the effects
//   save-preset FILE       save the effects' values to a preset file
//   load-preset FILE       load them from one
//   dump-texture EFFECT TEXTURE FILE.png
//                          write what an effect's texture variable holds as PNG
//   dump-uniforms EFFECT FILE
//                          write an effect's techniques and uniform values as text
//   technique-order EFFECT/TECHNIQUE...
//                          run the named techniques first, in the order given,
//                          and the others after them as they were (one word
//                          each, as a preset's "order" lines name them)
//   monkey SEED FRAMES     play FRAMES frames (1 to max_script_frames) of random
//                          input from SEED (a whole number) over the windows,
//                          checking the host after each (monkey.hpp); a broken
//                          check fails the script with the seed, frame and input
//
// FILE and PATTERN are the rest of the line, spaces included; EFFECT and TEXTURE are one
// word each. Input stays as set until
// changed: a button pressed stays down over the following frames.
//
// Parsing checks every line first: a script with any bad line gives its
// errors (file name, line number, reason) and no commands, so that nothing
// runs from a broken script.
//
// Playing a script, in the frame loop:
//
//   standin::ScriptPlayback playback;
//   playback.steps = parsed.steps;
//   while (std::optional<standin::ActionStep> step = standin::next_action(playback)) {
//       if (auto* frames = std::get_if<standin::Frames>(&step->action))
//           for (int i = 0; i < frames->count; ++i) {
//               standin::apply_input(playback.input, ImGui::GetIO());
//               ImGui::NewFrame(); ... ImGui::Render();
//           }
//       else ...   // Screenshot, Reload, SavePreset, LoadPreset
//   }
//
// next_action applies the input commands on the way to the next action;
// apply_input hands the input to ImGui before each frame.
#pragma once

#include <imgui.h>

#include <array>
#include <cfloat>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host_keys.hpp"
#include "preset_file.hpp"

namespace standin {

inline constexpr int max_script_frames = 100000;

enum class MouseButton { left = 0, right = 1, middle = 2 };   // ImGuiIO::MouseDown index
enum class ModifierKey { ctrl, shift, alt };

struct MouseMove {
    float x = 0;
    float y = 0;
    friend bool operator==(const MouseMove&, const MouseMove&) = default;
};
struct MouseToItem {
    std::string pattern;
    friend bool operator==(const MouseToItem&, const MouseToItem&) = default;
};
struct MouseButtonChange {
    MouseButton button = MouseButton::left;
    bool down = false;
    friend bool operator==(const MouseButtonChange&, const MouseButtonChange&) = default;
};
struct MouseWheel {
    float amount = 0;
    friend bool operator==(const MouseWheel&, const MouseWheel&) = default;
};
struct ModifierChange {
    ModifierKey key = ModifierKey::ctrl;
    bool down = false;
    friend bool operator==(const ModifierChange&, const ModifierChange&) = default;
};
// A key and the modifiers pressed with it. Keys are the host's indices into
// ImGuiIO::KeysDown (host_keys.hpp).
struct KeyCombo {
    int key = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};
struct KeyChange {
    KeyCombo combo;
    bool down = false;
    friend bool operator==(const KeyChange&, const KeyChange&) = default;
};
struct TypeText {
    std::string text;
    friend bool operator==(const TypeText&, const TypeText&) = default;
};
struct Frames {
    int count = 1;
    friend bool operator==(const Frames&, const Frames&) = default;
};
struct Screenshot {
    std::string file;
    friend bool operator==(const Screenshot&, const Screenshot&) = default;
};
struct Reload {
    friend bool operator==(const Reload&, const Reload&) = default;
};
struct SavePreset {
    std::string file;
    friend bool operator==(const SavePreset&, const SavePreset&) = default;
};
struct LoadPreset {
    std::string file;
    friend bool operator==(const LoadPreset&, const LoadPreset&) = default;
};
struct DumpTexture {
    std::string effect;
    std::string texture;
    std::string file;
    friend bool operator==(const DumpTexture&, const DumpTexture&) = default;
};
struct DumpUniforms {
    std::string effect;
    std::string file;
    friend bool operator==(const DumpUniforms&, const DumpUniforms&) = default;
};
struct TechniqueOrder {
    std::vector<TechniqueRef> techniques;
    friend bool operator==(const TechniqueOrder&, const TechniqueOrder&) = default;
};
struct MonkeyInput {
    uint64_t seed = 0;
    int frames = 1;
    friend bool operator==(const MonkeyInput&, const MonkeyInput&) = default;
};

using ScriptCommand = std::variant<MouseMove, MouseToItem, MouseButtonChange, MouseWheel, ModifierChange, KeyChange,
                                   TypeText, Frames, Screenshot, Reload, SavePreset, LoadPreset, DumpTexture,
                                   DumpUniforms, TechniqueOrder, MonkeyInput>;
// The commands the frame loop carries out itself; moving to an item needs
// what the last frame drew.
using ScriptAction =
    std::variant<MouseToItem, Frames, Screenshot, Reload, SavePreset, LoadPreset, DumpTexture, DumpUniforms,
                 TechniqueOrder, MonkeyInput>;

struct ScriptStep {
    ScriptCommand command;
    int line = 0;   // where it came from, for messages; 0 when made in code
    friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

struct ActionStep {
    ScriptAction action;
    int line = 0;
};

struct ScriptError {
    std::string file_name;
    int line = 0;   // 0 when the file itself could not be read
    std::string reason;
};

// "file:line: reason", or "file: reason" without a line.
std::string describe(const ScriptError& error);

struct ParsedScript {
    std::vector<ScriptStep> steps;     // empty whenever errors is not
    std::vector<ScriptError> errors;   // one per bad line, in order
};

ParsedScript parse_script(std::string_view text, std::string_view file_name);
ParsedScript read_script_file(const std::filesystem::path& path);

// "ctrl+shift+z", "backslash", "enter": a key name after any modifiers;
// nullopt for anything else.
std::optional<KeyCombo> parse_key_combo(std::string_view text);

// The input the script has set so far.
struct InputState {
    float mouse_x = -FLT_MAX;   // ImGui's "no mouse" until the first move
    float mouse_y = -FLT_MAX;
    bool buttons[3] = {};       // by MouseButton
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    std::array<bool, host::key_count> keys{}; // by key index, as ImGuiIO::KeysDown
    float pending_wheel = 0;    // turns since the last frame
    std::string pending_text;   // typed since the last frame
};

// Applies a mouse, button, wheel, modifier, key or typing command; false
// (state unchanged) for the commands the frame loop carries out.
bool apply_input_command(InputState& state, const ScriptCommand& command);

// Hands the state to ImGui, with the host's key map; call before every
// NewFrame. The wheel turns and typed text reach this frame only.
void apply_input(InputState& state, ImGuiIO& io);

struct ScriptPlayback {
    std::vector<ScriptStep> steps;
    std::size_t next = 0;   // index of the next step to take
    InputState input;
};

// Applies input commands up to the next action and returns that action;
// nullopt when the script is done.
std::optional<ActionStep> next_action(ScriptPlayback& playback);

} // namespace standin
