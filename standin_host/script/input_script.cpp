/*
 * Turns script text into ScriptSteps and replays their input. parse_script reads the text one line
 * at a time, dropping comments and blank lines. It splits each remaining line into a keyword and
 * words, and a parser for that keyword returns either commands or one error. click and key expand
 * to a press, one frame and a release, all tagged with the same line number. apply_input_command
 * folds input commands into an InputState, and apply_input hands that state to ImGui for one
 * frame. next_action walks a playback, applying input commands until it reaches an action, which
 * it returns.
 */
#include "input_script.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <type_traits>

#include "line_text.hpp"

namespace standin {
namespace {

// One non-empty line, split once. All the views point into the trimmed line text, so a Line must
// not outlive that text. Each entry of words lies inside rest, which after_words relies on.
struct Line {
    std::string_view keyword;
    std::string_view rest;                 // everything after the keyword, trimmed
    std::vector<std::string_view> words;   // rest split at blanks
};

// A '#' opens a comment at the start of a line or after a blank, so that file
// names may still hold one.
std::string_view strip_comment(std::string_view s)
{
    // "screenshot a#b.png # last" keeps "screenshot a#b.png": the first '#' follows a letter, the
    // second a blank.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '#' && (i == 0 || is_blank(s[i - 1])))
            return s.substr(0, i);
    return s;
}

std::vector<std::string_view> split_words(std::string_view s)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    // Each round skips a run of blanks and takes the run of non-blanks after it. Trailing blanks
    // add no empty word.
    while (i < s.size()) {
        while (i < s.size() && is_blank(s[i]))
            ++i;
        const std::size_t start = i;
        while (i < s.size() && !is_blank(s[i]))
            ++i;
        if (i > start)
            words.push_back(s.substr(start, i - start));
    }
    return words;
}

Line split_line(std::string_view text)
{
    Line line;
    const std::vector<std::string_view> all = split_words(text);
    // all.front() needs at least one word; parse_script calls this only for content that trim left
    // non-empty.
    line.keyword = all.front();
    // The keyword's offset inside text locates the start of rest, so rest keeps the spacing
    // between the later words: "type a  b" gives "a  b".
    line.rest = trim(text.substr(static_cast<std::size_t>(line.keyword.data() - text.data()) + line.keyword.size()));
    line.words.assign(all.begin() + 1, all.end());
    return line;
}

// Either a command for each step of the line, or the reason it is wrong.
struct LineResult {
    std::vector<ScriptCommand> commands;
    std::string error;
};

LineResult fail(std::string reason)
{
    return LineResult{{}, std::move(reason)};
}

LineResult one(ScriptCommand command)
{
    return LineResult{{std::move(command)}, {}};
}

std::optional<float> parse_number(std::string_view word)
{
    // from_chars does not take a leading '+', so it is dropped first: +1.5 gives 1.5. The whole
    // word must be read, so 1.5px fails. Infinities and NaN, which from_chars can read, are
    // refused.
    if (!word.empty() && word.front() == '+')
        word.remove_prefix(1);
    float value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<MouseButton> parse_button(std::string_view word)
{
    if (word == "left")
        return MouseButton::left;
    if (word == "right")
        return MouseButton::right;
    if (word == "middle")
        return MouseButton::middle;
    return std::nullopt;
}

bool ends_with_png(std::string_view file)
{
    if (file.size() < 4)
        return false;
    // The last four characters are compared without regard to case, so SHOT.PNG passes. A name
    // shorter than four characters fails.
    std::string tail(file.substr(file.size() - 4));
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

LineResult parse_mouse(const Line& line)
{
    if (line.words.size() != 2)
        return fail("expected \"mouse X Y\"");
    const std::optional<float> x = parse_number(line.words[0]);
    const std::optional<float> y = parse_number(line.words[1]);
    // The error names the first bad word, so when both are bad it is X.
    if (!x || !y)
        return fail(in_quotes(x ? line.words[1] : line.words[0]) + " is not a number");
    return one(MouseMove{*x, *y});
}

LineResult parse_mouse_to(const Line& line)
{
    if (line.rest.empty())
        return fail("expected \"mouse-to PATTERN\"");
    return one(MouseToItem{std::string(line.rest)});
}

LineResult parse_button_change(const Line& line)
{
    if (line.words.size() != 1)
        return fail("expected \"" + std::string(line.keyword) + " left\", \"right\" or \"middle\"");
    const std::optional<MouseButton> button = parse_button(line.words[0]);
    if (!button)
        return fail("unknown mouse button " + in_quotes(line.words[0]) + "; use left, right or middle");
    // click becomes a press, one frame and a release, so that a frame sees the button down. down
    // and up give one change each.
    if (line.keyword == "click")
        return LineResult{{MouseButtonChange{*button, true}, Frames{1}, MouseButtonChange{*button, false}}, {}};
    return one(MouseButtonChange{*button, line.keyword == "down"});
}

LineResult parse_wheel(const Line& line)
{
    if (line.words.size() != 1)
        return fail("expected \"wheel AMOUNT\"");
    const std::optional<float> amount = parse_number(line.words[0]);
    if (!amount)
        return fail(in_quotes(line.words[0]) + " is not a number");
    return one(MouseWheel{*amount});
}

LineResult parse_modifier(const Line& line, ModifierKey key)
{
    if (line.words.size() != 1 || (line.words[0] != "down" && line.words[0] != "up"))
        return fail("expected \"" + std::string(line.keyword) + " down\" or \"" + std::string(line.keyword) + " up\"");
    return one(ModifierChange{key, line.words[0] == "down"});
}

template <typename T>
std::optional<T> parse_whole(std::string_view word)
{
    // No sign is skipped here. A '+' fails, a '-' fails for unsigned types, and values outside the
    // type's range fail through from_chars's error.
    T value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

std::optional<int> parse_frame_count(std::string_view word)
{
    const std::optional<int> count = parse_whole<int>(word);
    // Counts outside 1 to max_script_frames are refused, so "frames 0" is an error rather than
    // doing nothing.
    if (!count || *count < 1 || *count > max_script_frames)
        return std::nullopt;
    return count;
}

std::string bad_frame_count(std::string_view word)
{
    return "frame count " + in_quotes(word) + " is not a whole number from 1 to " + std::to_string(max_script_frames);
}

struct NamedKey {
    std::string_view name;
    int key;
};

// The key names a word can give. left and right here are the arrow keys; mouse buttons are named
// only after down, up and click.
constexpr NamedKey named_keys[] = {
    {"backslash", host::key_backslash}, {"enter", host::key_enter},         {"escape", host::key_escape},
    {"tab", host::key_tab},             {"backspace", host::key_backspace}, {"delete", host::key_delete},
    {"space", host::key_space},         {"left", host::key_left},           {"right", host::key_right},
    {"up", host::key_up},               {"down", host::key_down},           {"home", host::key_home},
    {"end", host::key_end},             {"pageup", host::key_page_up},      {"pagedown", host::key_page_down},
    {"insert", host::key_insert},
};

std::optional<int> parse_key_name(std::string_view name)
{
    // Only single lower-case letters and digits are taken directly. A digit d gives key_0 + d, so
    // 7 gives key_0 + 7. Upper-case letters fall through to the name table and fail.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
        return host::letter_key(name[0]);
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
        return host::key_0 + (name[0] - '0');
    for (const NamedKey& named : named_keys)
        if (named.name == name)
            return named.key;
    return std::nullopt;
}

LineResult parse_key(const Line& line)
{
    // A second word is allowed only when it is down or up, and then it holds or releases the
    // combo. With one word, the combo is pressed for one frame and then released.
    const bool held = line.words.size() == 2 && (line.words[1] == "down" || line.words[1] == "up");
    if (line.words.size() != 1 && !held)
        return fail("expected \"key COMBO\", \"key COMBO down\" or \"key COMBO up\"");
    const std::optional<KeyCombo> combo = parse_key_combo(line.words[0]);
    if (!combo)
        return fail("unknown key " + in_quotes(line.words[0]) +
                    "; use a letter, a digit or a key name, after any of ctrl+, shift+ and alt+");
    if (held)
        return one(KeyChange{*combo, line.words[1] == "down"});
    return LineResult{{KeyChange{*combo, true}, Frames{1}, KeyChange{*combo, false}}, {}};
}

LineResult parse_type(const Line& line)
{
    if (line.rest.empty())
        return fail("expected \"type TEXT\"");
    return one(TypeText{std::string(line.rest)});
}

LineResult parse_frames(const Line& line)
{
    if (line.words.size() != 1)
        return fail("expected \"frames N\"");
    const std::optional<int> count = parse_frame_count(line.words[0]);
    if (!count)
        return fail(bad_frame_count(line.words[0]));
    return one(Frames{*count});
}

LineResult parse_monkey(const Line& line)
{
    if (line.words.size() != 2)
        return fail("expected \"monkey SEED FRAMES\"");
    const std::optional<uint64_t> seed = parse_whole<uint64_t>(line.words[0]);
    if (!seed)
        return fail("seed " + in_quotes(line.words[0]) + " is not a whole number");
    const std::optional<int> frames = parse_frame_count(line.words[1]);
    if (!frames)
        return fail(bad_frame_count(line.words[1]));
    return one(MonkeyInput{*seed, *frames});
}

LineResult parse_file_command(const Line& line)
{
    if (line.rest.empty())
        return fail("expected \"" + std::string(line.keyword) + " FILE\"");
    // The file is the whole rest of the line, so its name may contain blanks.
    const std::string file(line.rest);
    if (line.keyword == "screenshot") {
        if (!ends_with_png(file))
            return fail("screenshot file " + in_quotes(file) + " does not end in .png");
        return one(Screenshot{file});
    }
    if (line.keyword == "save-preset")
        return one(SavePreset{file});
    return one(LoadPreset{file});
}

// The text of the line after its first `words` words.
std::string_view after_words(const Line& line, std::size_t words)
{
    // The offset is measured between views into rest. "dump-uniforms fx my uniforms.txt" with
    // words = 1 gives "my uniforms.txt".
    const std::string_view last = line.words[words - 1];
    return trim(line.rest.substr(static_cast<std::size_t>(last.data() + last.size() - line.rest.data())));
}

LineResult parse_dump(const Line& line)
{
    const bool texture = line.keyword == "dump-texture";
    const std::size_t names = texture ? 2 : 1;
    // At least one word must follow the names, so the file name is never empty.
    if (line.words.size() <= names)
        return fail(texture ? "expected \"dump-texture EFFECT TEXTURE FILE.png\""
                            : "expected \"dump-uniforms EFFECT FILE\"");
    const std::string file(after_words(line, names));
    if (!texture)
        return one(DumpUniforms{std::string(line.words[0]), file});
    if (!ends_with_png(file))
        return fail("texture file " + in_quotes(file) + " does not end in .png");
    return one(DumpTexture{std::string(line.words[0]), std::string(line.words[1]), file});
}

LineResult parse_technique_order(const Line& line)
{
    if (line.words.empty())
        return fail("expected \"technique-order EFFECT/TECHNIQUE...\"");
    TechniqueOrder order;
    // The first word that is not EFFECT/TECHNIQUE fails the whole line.
    for (const std::string_view word : line.words) {
        std::optional<TechniqueRef> ref = parse_technique_ref(word);
        if (!ref)
            return fail(in_quotes(word) + " is not EFFECT/TECHNIQUE");
        order.techniques.push_back(std::move(*ref));
    }
    return one(std::move(order));
}

LineResult parse_line(const Line& line)
{
    const std::string_view k = line.keyword;
    if (k == "mouse")
        return parse_mouse(line);
    if (k == "mouse-to")
        return parse_mouse_to(line);
    if (k == "down" || k == "up" || k == "click")
        return parse_button_change(line);
    if (k == "wheel")
        return parse_wheel(line);
    if (k == "ctrl")
        return parse_modifier(line, ModifierKey::ctrl);
    if (k == "shift")
        return parse_modifier(line, ModifierKey::shift);
    if (k == "alt")
        return parse_modifier(line, ModifierKey::alt);
    if (k == "key")
        return parse_key(line);
    if (k == "type")
        return parse_type(line);
    if (k == "frames")
        return parse_frames(line);
    if (k == "screenshot" || k == "save-preset" || k == "load-preset")
        return parse_file_command(line);
    if (k == "dump-texture" || k == "dump-uniforms")
        return parse_dump(line);
    if (k == "technique-order")
        return parse_technique_order(line);
    if (k == "monkey")
        return parse_monkey(line);
    if (k == "reload")
        return line.words.empty() ? one(Reload{}) : fail("\"reload\" takes nothing after it");
    return fail("unknown command " + in_quotes(k));
}

} // namespace

std::string describe(const ScriptError& error)
{
    if (error.line <= 0)
        return error.file_name + ": " + error.reason;
    return error.file_name + ":" + std::to_string(error.line) + ": " + error.reason;
}

ParsedScript parse_script(std::string_view text, std::string_view file_name)
{
    ParsedScript script;
    // A leading UTF-8 byte order mark is skipped so that it does not become part of the first
    // keyword.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    int number = 0;
    while (!text.empty()) {
        // Every line is counted, blank and comment lines included, so the numbers in messages
        // match the file.
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        // The last line may have no newline; then the rest of text is consumed.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string_view content = trim(strip_comment(raw));
        if (content.empty())
            continue;
        LineResult result = parse_line(split_line(content));
        if (!result.error.empty()) {
            script.errors.push_back(ScriptError{std::string(file_name), number, std::move(result.error)});
            continue;
        }
        // Every command from one line carries that line's number, so a failing click or key
        // reports its own line.
        for (ScriptCommand& command : result.commands)
            script.steps.push_back(ScriptStep{std::move(command), number});
    }
    // Errors are collected from all lines, but any error empties the steps, so a faulty script
    // runs nothing.
    if (!script.errors.empty())
        script.steps.clear();
    return script;
}

ParsedScript read_script_file(const std::filesystem::path& path)
{
    const std::optional<std::string> text = read_text_file(path);
    if (!text) {
        ParsedScript failed;
        failed.errors.push_back(ScriptError{path.string(), 0, "cannot read the script file"});
        return failed;
    }
    return parse_script(*text, path.string());
}

std::optional<KeyCombo> parse_key_combo(std::string_view text)
{
    KeyCombo combo;
    for (;;) {
        // Each pass takes one modifier before a '+'. ctrl+shift+s sets ctrl and shift and leaves s
        // as the key. Repeated modifiers are accepted. A '+' at the start stops the loop, so the
        // rest is looked up as a key name and fails. A trailing ctrl+ also fails, because it
        // leaves an empty name.
        const std::size_t plus = text.find('+');
        if (plus == std::string_view::npos || plus == 0)
            break;
        const std::string_view modifier = text.substr(0, plus);
        if (modifier == "ctrl")
            combo.ctrl = true;
        else if (modifier == "shift")
            combo.shift = true;
        else if (modifier == "alt")
            combo.alt = true;
        else
            return std::nullopt;
        text.remove_prefix(plus + 1);
    }
    const std::optional<int> key = parse_key_name(text);
    if (!key)
        return std::nullopt;
    combo.key = *key;
    return combo;
}

bool apply_input_command(InputState& state, const ScriptCommand& command)
{
    // Returns true for commands that only change input. Actions return false, and next_action
    // hands them back. Mouse moves and button, modifier and key changes replace the state, while
    // wheel amounts add up and text is appended until apply_input takes them.
    if (const auto* move = std::get_if<MouseMove>(&command)) {
        state.mouse_x = move->x;
        state.mouse_y = move->y;
    } else if (const auto* button = std::get_if<MouseButtonChange>(&command)) {
        state.buttons[static_cast<int>(button->button)] = button->down;
    } else if (const auto* wheel = std::get_if<MouseWheel>(&command)) {
        state.pending_wheel += wheel->amount;
    } else if (const auto* modifier = std::get_if<ModifierChange>(&command)) {
        bool& key = modifier->key == ModifierKey::ctrl ? state.ctrl : modifier->key == ModifierKey::shift ? state.shift
                                                                                                           : state.alt;
        key = modifier->down;
    } else if (const auto* change = std::get_if<KeyChange>(&command)) {
        state.keys[static_cast<std::size_t>(change->combo.key)] = change->down;
        // The combo's modifiers follow its key, and modifiers not in the combo keep their state.
        // After "ctrl down", releasing key s leaves ctrl held.
        state.ctrl = change->combo.ctrl ? change->down : state.ctrl;
        state.shift = change->combo.shift ? change->down : state.shift;
        state.alt = change->combo.alt ? change->down : state.alt;
    } else if (const auto* typed = std::get_if<TypeText>(&command)) {
        state.pending_text += typed->text;
    } else {
        return false;
    }
    return true;
}

namespace {

// ImGui's own keys, by the host's indices.
void map_keys(ImGuiIO& io)
{
    io.KeyMap[ImGuiKey_Tab] = host::key_tab;
    io.KeyMap[ImGuiKey_LeftArrow] = host::key_left;
    io.KeyMap[ImGuiKey_RightArrow] = host::key_right;
    io.KeyMap[ImGuiKey_UpArrow] = host::key_up;
    io.KeyMap[ImGuiKey_DownArrow] = host::key_down;
    io.KeyMap[ImGuiKey_PageUp] = host::key_page_up;
    io.KeyMap[ImGuiKey_PageDown] = host::key_page_down;
    io.KeyMap[ImGuiKey_Home] = host::key_home;
    io.KeyMap[ImGuiKey_End] = host::key_end;
    io.KeyMap[ImGuiKey_Insert] = host::key_insert;
    io.KeyMap[ImGuiKey_Delete] = host::key_delete;
    io.KeyMap[ImGuiKey_Backspace] = host::key_backspace;
    io.KeyMap[ImGuiKey_Space] = host::key_space;
    io.KeyMap[ImGuiKey_Enter] = host::key_enter;
    io.KeyMap[ImGuiKey_Escape] = host::key_escape;
    io.KeyMap[ImGuiKey_KeyPadEnter] = host::key_keypad_enter;
    io.KeyMap[ImGuiKey_A] = host::letter_key('A');
    io.KeyMap[ImGuiKey_C] = host::letter_key('C');
    io.KeyMap[ImGuiKey_V] = host::letter_key('V');
    io.KeyMap[ImGuiKey_X] = host::letter_key('X');
    io.KeyMap[ImGuiKey_Y] = host::letter_key('Y');
    io.KeyMap[ImGuiKey_Z] = host::letter_key('Z');
}

} // namespace

void apply_input(InputState& state, ImGuiIO& io)
{
    // The key map is written on each call, so whatever IO this is given has ImGui's navigation and
    // editing keys mapped to the host's indices.
    map_keys(io);
    io.MousePos = ImVec2(state.mouse_x, state.mouse_y);
    for (int i = 0; i < 3; ++i)
        io.MouseDown[i] = state.buttons[i];
    io.MouseWheel = state.pending_wheel;
    io.KeyCtrl = state.ctrl;
    io.KeyShift = state.shift;
    io.KeyAlt = state.alt;
    std::copy(state.keys.begin(), state.keys.end(), std::begin(io.KeysDown));
    io.AddInputCharactersUTF8(state.pending_text.c_str());
    // Wheel and text are cleared once ImGui has them, so they reach one frame only. The mouse, the
    // buttons and the keys stay as set.
    state.pending_wheel = 0;
    state.pending_text.clear();
}

std::optional<ActionStep> next_action(ScriptPlayback& playback)
{
    // Input commands are applied to playback.input and passed over. The first other command is
    // returned with its line, and next is left just after it. When the steps run out, the input
    // commands met on the way stay applied and nullopt is returned.
    while (playback.next < playback.steps.size()) {
        const ScriptStep& step = playback.steps[playback.next++];
        if (apply_input_command(playback.input, step.command))
            continue;
        std::optional<ActionStep> action(std::in_place);
        action->line = step.line;
        std::visit(
            [&](const auto& command) {
                // The constexpr check lets the visit compile for every ScriptCommand alternative,
                // and only alternatives ScriptAction can hold are copied. Input commands never get
                // this far, since apply_input_command took them.
                if constexpr (std::is_constructible_v<ScriptAction, decltype(command)>)
                    action->action = command;
            },
            step.command);
        return action;
    }
    return std::nullopt;
}

} // namespace standin
