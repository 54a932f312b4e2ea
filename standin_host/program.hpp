// program.hpp - the standin-host program: its arguments and its run.
//
//   standin-host [--addon PATH]... [--effects DIR] [--working-dir DIR] [--runtimes N]
//                [--display WxH] [--font-size N] [--preset FILE] [--frames N]
//                [--script FILE] [--scene FILE] [--output DIR] [--passes shaders|cpu]
//
// Reads the script and the preset first, so that a broken one stops the run
// before anything is loaded. Then, in the working folder: loads the add-ons,
// creates a device and the effect runtimes, loads the effects into each,
// attaches the screen with the scene and the companion effects' passes
// (companion_passes.hpp), loads the preset, runs the frames, plays the script,
// writes "frame.png" to the output folder when the script took no
// screenshot, shuts down in order (runtimes, device, add-ons) and prints the
// log, the script's messages and the validation messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

inline constexpr uint32_t max_frames = 100000; // as many as a script's "frames" runs at once
inline constexpr uint32_t max_runtimes = 8;
inline constexpr uint32_t min_display_size = 64;
inline constexpr uint32_t max_display_size = 8192;
inline constexpr const char* default_screenshot = "frame.png";

// shaders: the effect files are compiled when loaded and one that does not
// compile is refused; cpu: they are only parsed. Either way the C++ passes
// grade for now. Builds without a shader compiler have only cpu.
enum class PassKind : uint8_t { shaders, cpu };
#ifdef STANDIN_HAS_SHADERS
inline constexpr bool shader_passes_available = true;
#else
inline constexpr bool shader_passes_available = false;
#endif

struct ProgramOptions {
    std::vector<std::filesystem::path> addons;
    std::filesystem::path effects;     // empty: no effects
    std::filesystem::path output;      // empty: the script's files go where the program started
    std::filesystem::path working_dir; // empty: stay where started
    std::filesystem::path script;      // empty: none
    std::filesystem::path preset;      // empty: none
    std::filesystem::path scene;       // empty: demo_scene
    uint32_t frames = 1;
    uint32_t runtimes = 1;
    uint32_t display_width = 1280;
    uint32_t display_height = 960;
    float font_size = 13.0f;
    PassKind passes = shader_passes_available ? PassKind::shaders : PassKind::cpu;
    bool help = false;
    bool progress = false; // progress lines on `errors`; main sets it when that is a terminal
};

struct ParsedArguments {
    ProgramOptions options;
    std::string error; // one line; empty when the arguments are good
};

// The arguments after the program name.
ParsedArguments parse_arguments(std::span<const std::string_view> arguments);

std::string usage_text();

// Output lines hold text from files the user named: control bytes and broken
// UTF-8 are shown as \xNN, and a line is cut after this many bytes ("...").
inline constexpr size_t max_printed_line = 300;
std::string printable_line(std::string_view line);

// A long run's progress on a terminal: nothing for its first seconds, then
// the frame count at most once a second, each line over the one before.
inline constexpr std::chrono::seconds progress_delay{3};
inline constexpr std::chrono::seconds progress_interval{1};

struct Progress {
    std::chrono::steady_clock::time_point start;
    std::optional<std::chrono::steady_clock::time_point> shown; // the last line's time
};

void show_progress(Progress& progress, uint64_t frames, std::chrono::steady_clock::time_point now,
                   std::ostream& out);
void end_progress(const Progress& progress, std::ostream& out); // ends the line, if one was shown

// Runs the host as the options say. 0 on success; 1 when the script or the
// preset is broken, an add-on, folder or file cannot be used, or an action of
// the script failed (one line on `errors` for each).
int run_program(const ProgramOptions& options, std::ostream& out, std::ostream& errors);

} // namespace standin
