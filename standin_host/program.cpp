/*
 * Turns command-line arguments into ProgramOptions and runs one session of the host with them.
 * run_program first reads the script, preset and scene and checks the folders, so bad input ends
 * with exit status 1 before any host exists. It then loads the add-ons, creates one device and the
 * requested effect runtimes, applies the preset, runs the frames and the script on a Screen, shuts
 * the host down and prints the report. Every line written to a stream goes through printable_line,
 * which escapes control bytes and malformed UTF-8 and caps the length. Paths are made absolute
 * before the working folder changes, since they refer to where the program started.
 */
#include "program.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <ostream>
#include <system_error>
#include <utility>

#include "companion_passes.hpp"
#include "demo_scene.hpp"
#ifdef STANDIN_HAS_SHADERS
#include "effect_translator.hpp"
#include "shader_passes.hpp"
#endif
#include "png_file.hpp"
#include "preset_file.hpp"
#include "runtime_preset.hpp"
#include "screen.hpp"
#include "script_run.hpp"
#include "standin_host.hpp"

namespace standin {

namespace {

constexpr std::string_view program_name = "standin-host";
// Keeps --frames and a script's frames command under the same limit, so neither accepts a count
// the other refuses.
static_assert(static_cast<int>(max_frames) == max_script_frames, "--frames and the script's frames take the same range");

template <typename Number>
bool parse_whole(std::string_view text, Number& value)
{
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Whole text or nothing: "12x" and "" fail. It serves integers and also float, where
    // from_chars also reads "nan" and "inf".
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool parse_in_range(std::string_view text, uint32_t& value, uint32_t low, uint32_t high)
{
    // Both bounds are inclusive: --runtimes takes 1 and max_runtimes itself.
    return parse_whole(text, value) && value >= low && value <= high;
}

bool parse_display(std::string_view text, uint32_t& width, uint32_t& height)
{
    // Splits at the first lowercase 'x': "1280x960" gives 1280 and 960, while "1280X960", "1280 x
    // 960" and "x960" are refused; each side must lie within the display range.
    const size_t x = text.find('x');
    return x != std::string_view::npos &&
           parse_in_range(text.substr(0, x), width, min_display_size, max_display_size) &&
           parse_in_range(text.substr(x + 1), height, min_display_size, max_display_size);
}

bool parse_font_size(std::string_view text, float& size)
{
    // isfinite and the range both apply, so "inf" and "nan" are refused; "13.5" is accepted
    // because the size is a float.
    return parse_whole(text, size) && std::isfinite(size) && size >= min_font_size && size <= max_font_size;
}

// Appended, not "'" + string + "'": GCC 12's -Wrestrict misreads that at -O3.
std::string in_quotes(std::string_view value)
{
    std::string quoted(1, '\'');
    quoted.append(value).push_back('\'');
    return quoted;
}

std::string set_passes(ProgramOptions& options, std::string_view value)
{
    // Asking for shaders in a build without them is an error, not a quiet fall-back to cpu.
    if (value == "cpu")
        options.passes = PassKind::cpu;
    else if (value == "shaders" && shader_passes_available)
        options.passes = PassKind::shaders;
    else if (value == "shaders")
        return "--passes shaders is not available in this build (it has no shader compiler)";
    else
        return "--passes needs shaders or cpu, not " + in_quotes(value);
    return {};
}

// Sets one option from its value; the reason when the value does not do.
std::string set_option(ProgramOptions& options, std::string_view option, std::string_view value)
{
    // Quoted once up front for whichever error message needs it.
    const std::string quoted = in_quotes(value);
    if (option == "--addon")
        options.addons.emplace_back(value);
    else if (option == "--effects")
        options.effects = value;
    else if (option == "--output")
        options.output = value;
    else if (option == "--working-dir")
        options.working_dir = value;
    else if (option == "--script")
        options.script = value;
    else if (option == "--preset")
        options.preset = value;
    else if (option == "--scene")
        options.scene = value;
    else if (option == "--frames" && !parse_in_range(value, options.frames, 0, max_frames))
        return "--frames needs a whole number from 0 to " + std::to_string(max_frames) + ", not " + quoted;
    else if (option == "--runtimes" && !parse_in_range(value, options.runtimes, 1, max_runtimes))
        return "--runtimes needs a whole number from 1 to " + std::to_string(max_runtimes) + ", not " + quoted;
    else if (option == "--display" && !parse_display(value, options.display_width, options.display_height))
        return "--display needs WIDTHxHEIGHT, each from " + std::to_string(min_display_size) + " to " +
               std::to_string(max_display_size) + ", not " + quoted;
    else if (option == "--font-size" && !parse_font_size(value, options.font_size))
        return "--font-size needs a number from " + std::to_string(static_cast<int>(min_font_size)) + " to " +
               std::to_string(static_cast<int>(max_font_size)) + ", not " + quoted;
    else if (option == "--passes")
        return set_passes(options, value);
    return {};
}

bool takes_value(std::string_view option)
{
    // Together with --help and -h, this list is all that parse_arguments accepts, so a new option
    // needs an entry here as well as in set_option, or it is refused as unknown.
    static constexpr std::string_view options[] = {"--addon",  "--effects", "--output",  "--working-dir",
                                                    "--script", "--preset",  "--frames",  "--runtimes",
                                                    "--display", "--font-size", "--scene", "--passes"};
    for (const std::string_view known : options)
        if (option == known)
            return true;
    return false;
}

// Bytes of a printable character at the start of `text`: printable ASCII or
// well-formed UTF-8 beyond the C1 controls; 0 for anything a terminal might
// act on or show garbled.
size_t printable_length(std::string_view text)
{
    // Expects non-empty text; printable_line calls it only while input remains.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    // True when count bytes are there and every byte after the lead is a continuation byte of the
    // form 10xxxxxx.
    const auto continues = [&](size_t count) {
        if (text.size() < count)
            return false;
        for (size_t i = 1; i < count; ++i)
            if ((byte(i) & 0xC0) != 0x80)
                return false;
        return true;
    };
    const unsigned char lead = byte(0);
    // Space through '~'; tab, the other controls below 0x20, and DEL give 0.
    if (lead >= 0x20 && lead < 0x7F)
        return 1;
    // Two-byte forms: leads C0 and C1 would be overlong, and C2 with a second byte below A0
    // encodes the C1 controls U+0080 to U+009F.
    if (lead >= 0xC2 && lead <= 0xDF && continues(2) && !(lead == 0xC2 && byte(1) < 0xA0))
        return 2;
    // Three-byte forms: E0 with a second byte below A0 is overlong, and ED with A0 or above
    // encodes a UTF-16 surrogate.
    if (lead >= 0xE0 && lead <= 0xEF && continues(3) && !(lead == 0xE0 && byte(1) < 0xA0) &&
        !(lead == 0xED && byte(1) >= 0xA0))
        return 3;
    // Four-byte forms: F0 with a second byte below 90 is overlong, and F4 with 90 or above lies
    // past U+10FFFF; leads above F4 never start a character.
    if (lead >= 0xF0 && lead <= 0xF4 && continues(4) && !(lead == 0xF0 && byte(1) < 0x90) &&
        !(lead == 0xF4 && byte(1) >= 0x90))
        return 4;
    // Stray continuation bytes, truncated sequences and control characters all end here.
    return 0;
}

} // namespace

std::string printable_line(std::string_view line)
{
    // Copies printable characters as they are and turns each other byte into "\x" and two
    // lowercase hex digits, for example ESC into "\x1b". It stops before a piece would push the
    // result past max_printed_line and then appends "...", so a cut line can be up to three
    // characters longer than that limit.
    static constexpr char hex[] = "0123456789abcdef";
    std::string shown;
    while (!line.empty()) {
        const size_t length = printable_length(line);
        const size_t width = length > 0 ? length : 4; // "\xNN"
        if (shown.size() + width > max_printed_line)
            break;
        if (length > 0) {
            shown.append(line.substr(0, length));
        } else {
            const auto c = static_cast<unsigned char>(line.front());
            shown += "\\x";
            shown += hex[c >> 4];
            shown += hex[c & 0xF];
        }
        // An unprintable byte has length 0 but still uses one byte of input; taking at least one
        // keeps the loop moving.
        line.remove_prefix(std::max<size_t>(length, 1));
    }
    if (!line.empty())
        shown += "...";
    return shown;
}

namespace {

void print_line(std::ostream& out, std::string_view line)
{
    out << printable_line(line) << '\n';
}

// One line for `errors`, exit status 1.
int failed(std::ostream& errors, const std::string& reason)
{
    print_line(errors, std::string(program_name) + ": " + reason);
    // Returns 1 so that callers can return the result directly as the exit status.
    return 1;
}

std::filesystem::path absolute_or_empty(const std::filesystem::path& path)
{
    // An empty path means the option was not given, so it stays empty rather than becoming the
    // current folder.
    return path.empty() ? path : std::filesystem::absolute(path);
}

// Goes into a folder for a scope and back out, so that a run inside a test
// leaves the test where it was.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder, std::error_code& error)
        : previous_(std::filesystem::current_path(error))
    {
        // previous_ is read first. When it cannot be read, or the folder cannot be entered, error
        // is set and entered_ stays false, so the destructor changes nothing; an empty folder
        // means stay put, with no error.
        if (!error && !folder.empty())
            std::filesystem::current_path(folder, error);
        entered_ = !error && !folder.empty();
    }
    ~WorkingFolder()
    {
        std::error_code ignored;
        // Restores only a folder that was actually changed, and ignores errors because a
        // destructor cannot report them.
        if (entered_)
            std::filesystem::current_path(previous_, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path previous_;
    bool entered_ = false;
};

// Paths given on the command line are meant from where the program started.
ProgramOptions with_absolute_paths(ProgramOptions options)
{
    // Must run before WorkingFolder changes the current folder, because std::filesystem::absolute
    // resolves against the current folder at the time of the call.
    for (std::filesystem::path& addon : options.addons)
        addon = absolute_or_empty(addon);
    for (std::filesystem::path* path : {&options.effects, &options.output, &options.working_dir, &options.script,
                                        &options.preset, &options.scene})
        *path = absolute_or_empty(*path);
    return options;
}

void print_report(const Host& host, const ScriptRun& run, size_t effects, std::ostream& out)
{
    // Output order: host log, preset notes, files written, validation messages, then one summary
    // line. effects is the count the last runtime loaded.
    for (const LogEntry& entry : host.log())
        print_line(out, host.describe(entry));
    for (const std::string& note : run.notes)
        print_line(out, "preset: " + note);
    for (const std::filesystem::path& path : run.written)
        print_line(out, "wrote " + path.string());
    for (const ValidationMessage& message : host.validation_messages())
        print_line(out, "validation (" + std::string(check_name(message.check)) + "): " + message.text);
    out << program_name << ": " << host.frame_count() << " frames, " << effects << " effects, "
        << host.validation_messages().size() << " validation messages\n";
}

#ifdef STANDIN_HAS_SHADERS
using ShaderDevice = std::unique_ptr<vulkan::VulkanDevice>;

// The device the effects' shaders run on when they are asked for; without
// one, a line says why and the C++ passes grade.
ShaderDevice open_shader_device(PassKind passes, std::ostream& errors)
{
    // Only --passes shaders opens a device; a failure to open one is reported as a line on errors
    // but does not stop the run.
    if (passes != PassKind::shaders)
        return {};
    vulkan::DeviceResult opened = vulkan::open_vulkan_device({});
    if (!opened.device)
        errors << "standin-host: " << opened.error << "; the C++ passes grade instead\n";
    return std::move(opened.device);
}

void attach_passes(Host& host, PassKind passes, const ShaderDevice& device)
{
    // The compile step depends on the option alone, so with shaders asked for but no device,
    // effect files are still compiled when loaded while the C++ passes grade.
    if (passes == PassKind::shaders)
        host.set_effect_compile_step(shaders::compile_effect);
    if (device)
        vulkan::attach_shader_passes(host, *device);
    else
        attach_companion_passes(host);
}
#else
// An empty type, so that run_program reads the same in builds without shaders; there the pass kind
// is ignored and the C++ passes always grade.
struct ShaderDevice {};

ShaderDevice open_shader_device(PassKind, std::ostream&)
{
    return {};
}

void attach_passes(Host& host, PassKind, const ShaderDevice&)
{
    attach_companion_passes(host);
}
#endif

} // namespace

ParsedArguments parse_arguments(std::span<const std::string_view> arguments)
{
    ParsedArguments parsed;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view option = arguments[i];
        // Help is noted and parsing goes on, so an error later on the command line is still
        // reported.
        if (option == "--help" || option == "-h") {
            parsed.options.help = true;
            continue;
        }
        if (!takes_value(option)) {
            parsed.error = "unknown option '" + std::string(option) + "' (see --help)";
            return parsed;
        }
        // An empty next argument counts as missing. Any other next argument is taken as the value,
        // even one that starts with "--", so "--output --frames" sets the output folder to
        // "--frames".
        if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
            parsed.error = std::string(option) + " needs a value (see --help)";
            return parsed;
        }
        // The first bad value stops parsing and leaves the reason in error.
        parsed.error = set_option(parsed.options, option, arguments[++i]);
        if (!parsed.error.empty())
            return parsed;
    }
    return parsed;
}

std::string usage_text()
{
    // The ranges in this text are written out, not taken from max_runtimes, max_font_size and the
    // other limits, so a change to those needs this text changed as well.
    return "usage: standin-host [--addon PATH]... [--effects DIR] [--working-dir DIR] [--runtimes N]\n"
           "                    [--display WxH] [--font-size N] [--preset FILE] [--frames N]\n"
           "                    [--script FILE] [--scene FILE] [--output DIR] [--passes shaders|cpu]\n"
           "\n"
           "Loads add-ons the way the real host does, creates a device and effect runtimes,\n"
           "loads the effects, runs frames with the add-ons' overlays drawn over the scene,\n"
           "plays an input script, writes pictures, then shuts down in order and prints the\n"
           "host log and any validation messages.\n"
           "\n"
           "  --addon PATH       add-on library to load (repeatable, loaded in order)\n"
           "  --effects DIR      folder whose *.fx files the runtimes read (default: none)\n"
           "  --working-dir DIR  folder to run in, where the LUT add-on finds LUTs/\n"
           "                     (default: the current folder)\n"
           "  --runtimes N       effect runtimes, 1 to 8, each with its own overlay (default: 1)\n"
           "  --display WxH      size of each runtime's picture and overlay (default: 1280x960)\n"
           "  --font-size N      overlay font size in pixels, 6 to 64 (default: 13)\n"
           "  --preset FILE      preset to load once the effects are loaded\n"
           "  --frames N         frames to run before the script, 0 to 100000 (default: 1)\n"
           "  --script FILE      input script to play after those frames\n"
           "  --scene FILE       PNG the effects grade, fitted to the display (default: a\n"
           "                     built-in scene of sky, colour chart, skin and grey ramps)\n"
           "  --output DIR       folder for pictures and the script's files, created if\n"
           "                     missing; gets frame.png of the last frame when the script\n"
           "                     takes no screenshot\n"
           "  --passes KIND      shaders: compile each effect file's shaders when loading it\n"
           "                     and refuse one that does not compile, with the compiler's\n"
           "                     file:line: message in the log (the default where built with\n"
           "                     a shader compiler); cpu: only read the declarations\n"
           "  --help             this text\n"
           "\n"
           "Script commands, one a line (# starts a comment): mouse X Y; mouse-to ITEM\n"
           "(the middle of an item the last frame drew, by its path); down|up|click\n"
           "left|right|middle; wheel N; ctrl|shift|alt down|up; frames N (1 to 100000);\n"
           "screenshot FILE.png; reload; save-preset FILE; load-preset FILE; dump-texture\n"
           "EFFECT TEXTURE FILE.png; dump-uniforms EFFECT FILE; monkey SEED FRAMES (random\n"
           "input, checked every frame). Relative files are in the output folder, or\n"
           "without --output in the folder the program started in.\n"
           "Keys: key [ctrl+][shift+][alt+]NAME [down|up], NAME a-z, 0-9, backslash,\n"
           "enter, escape, tab, space, arrows...; type TEXT types into the focused field.\n";
}

void show_progress(Progress& progress, uint64_t frames, std::chrono::steady_clock::time_point now,
                   std::ostream& out)
{
    // Silent until progress_delay has passed since start, then shown at most once per
    // progress_interval; the '\r' rewrites the same line each time.
    if (now - progress.start < progress_delay || (progress.shown && now - *progress.shown < progress_interval))
        return;
    out << '\r' << program_name << ": " << frames << " frames so far..." << std::flush;
    progress.shown = now;
}

void end_progress(const Progress& progress, std::ostream& out)
{
    // Writes a newline only when a progress line was shown, so the next output starts on a line of
    // its own.
    if (progress.shown)
        out << '\n';
}

int run_program(const ProgramOptions& given, std::ostream& out, std::ostream& errors)
{
    // Paths become absolute before anything changes the current folder.
    const ProgramOptions options = with_absolute_paths(given);

    ParsedScript script;
    // The script is read and checked before the host starts, so a bad script costs no add-on
    // loading; every error is printed before the exit with 1.
    if (!options.script.empty()) {
        script = read_script_file(options.script);
        for (const ScriptError& error : script.errors)
            print_line(errors, std::string(program_name) + ": " + describe(error));
        if (!script.errors.empty())
            return 1;
    }
    if (!options.preset.empty()) {
        // Read here only to refuse a damaged file early; further down the preset is loaded again
        // from the file into each runtime.
        const ParsedPreset preset = read_preset_file(options.preset);
        for (const PresetError& error : preset.errors)
            print_line(errors, std::string(program_name) + ": " + describe(error));
        if (!preset.errors.empty())
            return 1;
    }

    std::optional<Image> scene;
    if (!options.scene.empty()) {
        std::string reason;
        scene = read_png(options.scene, reason);
        if (!scene)
            return failed(errors, "cannot read scene '" + options.scene.string() + "': " + reason);
    }

    std::error_code error;
    // The script's relative files go to --output or, without it, to the folder the program started
    // in, which is read here before WorkingFolder moves.
    const std::filesystem::path files_folder =
        options.output.empty() ? std::filesystem::current_path(error) : options.output;
    if (error)
        return failed(errors, "cannot tell the current folder: " + error.message());
    // The message uses the error code when one is set and "not a folder" otherwise.
    if (!options.effects.empty() && !std::filesystem::is_directory(options.effects, error))
        return failed(errors, "cannot read effect folder '" + options.effects.string() + "': " +
                                  (error ? error.message() : "not a folder"));
    // create_directories returns false with no error when the folder already exists, so only a set
    // error code counts as failure.
    if (!options.output.empty() && !std::filesystem::create_directories(options.output, error) && error)
        return failed(errors, "cannot create output folder '" + options.output.string() + "': " + error.message());
    // Lives until run_program returns, so the host runs in --working-dir and the previous folder
    // comes back on every return path.
    const WorkingFolder working(options.working_dir, error);
    if (error)
        return failed(errors, "cannot work in folder '" + options.working_dir.string() + "': " + error.message());

    const ShaderDevice shader_device = open_shader_device(options.passes, errors); // outlives the host
    Host host;
    attach_passes(host, options.passes, shader_device);
    // Add-ons load in command-line order, and the first one that fails ends the run with its
    // error.
    for (const std::filesystem::path& path : options.addons) {
        const AddonLoadResult loaded = host.load_addon(path);
        if (!loaded.addon)
            return failed(errors, loaded.error);
    }

    // One device serves all runtimes. Each runtime gets the display size and loads every effect
    // from the same folder, and effects ends up as the last runtime's count.
    Device& device = host.create_device();
    size_t effects = 0;
    for (uint32_t i = 0; i < options.runtimes; ++i) {
        EffectRuntime& runtime = host.create_effect_runtime(device, {options.display_width, options.display_height});
        const EffectLoadReport report = host.load_effects(runtime, options.effects);
        if (!report.folder_read())
            return failed(errors, "cannot read effect folder '" + options.effects.string() + "': " +
                                      report.folder_error);
        effects = report.loaded.size();
    }

    std::vector<std::string> preset_notes;
    ScriptRun run;
    Progress progress{std::chrono::steady_clock::now(), std::nullopt};
    ScreenOptions screen_options{.font_size = options.font_size};
    // progress is not among the options parse_arguments sets, so only a caller that sets it gets
    // the progress line.
    if (options.progress)
        screen_options.after_frame = [&] {
            show_progress(progress, host.frame_count(), std::chrono::steady_clock::now(), errors);
        };
    {
        // The screen lives in this block, so it is gone before the progress line ends and the host
        // shuts down.
        Screen screen(host, std::move(screen_options));
        // A scene read from --scene is moved in; otherwise a generated scene of the display's size
        // is used.
        screen.set_scene(scene ? std::move(*scene)
                               : demo_scene(static_cast<int>(options.display_width),
                                            static_cast<int>(options.display_height)));
        // The preset goes into each runtime after its effects are loaded; its problems become
        // notes in the report and do not change the exit status.
        if (!options.preset.empty())
            for (EffectRuntime* runtime : host.effect_runtimes())
                for (const std::string& problem : load_preset(host, *runtime, options.preset).problems)
                    preset_notes.push_back(options.preset.filename().string() + ": " + problem);
        // The --frames frames run before the first script step.
        screen.frames(static_cast<int>(options.frames));
        // Without --script, the steps are empty and so is the file name.
        const ScriptSettings settings{files_folder, options.script.filename().string()};
        run = run_script(host, screen, script.steps, settings);
        // Preset notes go first, ahead of the script's own notes.
        run.notes.insert(run.notes.begin(), preset_notes.begin(), preset_notes.end());
        // The default picture is taken only with --output and only when the script took no
        // screenshot; its errors and written files join the run, but its notes and screenshot
        // count do not.
        if (run.screenshots == 0 && !options.output.empty()) {
            const ScriptRun shot = run_script(host, screen, std::vector<ScriptStep>{{Screenshot{default_screenshot}, 0}},
                                              settings);
            run.errors.insert(run.errors.end(), shot.errors.begin(), shot.errors.end());
            run.written.insert(run.written.end(), shot.written.begin(), shot.written.end());
        }
    }
    end_progress(progress, errors);
    // Shut down after the screen is gone and before the report, so the report shows the log as it
    // stands after shutdown.
    host.shut_down();

    print_report(host, run, effects, out);
    for (const std::string& line : run.errors)
        print_line(errors, std::string(program_name) + ": " + line);
    // Only script errors set exit status 1; validation messages and log entries are reported but
    // leave the status at 0.
    return run.errors.empty() ? 0 : 1;
}

} // namespace standin
