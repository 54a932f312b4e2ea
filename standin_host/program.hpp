// program.hpp - the standin-host program: its arguments and its run.
//
//   standin-host [--addon PATH]... [--effects DIR] [--working-dir DIR] [--runtimes N]
//                [--display WxH] [--font-size N] [--preset FILE] [--frames N]
//                [--script FILE] [--scene FILE] [--output DIR]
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

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

inline constexpr uint32_t max_frames = 1000000;
inline constexpr uint32_t max_runtimes = 8;
inline constexpr uint32_t min_display_size = 64;
inline constexpr uint32_t max_display_size = 8192;
inline constexpr const char* default_screenshot = "frame.png";

struct ProgramOptions {
    std::vector<std::filesystem::path> addons;
    std::filesystem::path effects;     // empty: no effects
    std::filesystem::path output;      // empty: no folder; the script's files go to the current folder
    std::filesystem::path working_dir; // empty: stay where started
    std::filesystem::path script;      // empty: none
    std::filesystem::path preset;      // empty: none
    std::filesystem::path scene;       // empty: demo_scene
    uint32_t frames = 1;
    uint32_t runtimes = 1;
    uint32_t display_width = 1280;
    uint32_t display_height = 960;
    float font_size = 13.0f;
    bool help = false;
};

struct ParsedArguments {
    ProgramOptions options;
    std::string error; // one line; empty when the arguments are good
};

// The arguments after the program name.
ParsedArguments parse_arguments(std::span<const std::string_view> arguments);

std::string usage_text();

// Runs the host as the options say. 0 on success; 1 when the script or the
// preset is broken, an add-on, folder or file cannot be used, or an action of
// the script failed (one line on `errors` for each).
int run_program(const ProgramOptions& options, std::ostream& out, std::ostream& errors);

} // namespace standin
