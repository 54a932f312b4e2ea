// program.hpp - the standin-host program: its arguments and its run.
//
//   standin-host [--addon PATH]... [--effects DIR] [--frames N] [--output DIR]
//
// Loads the add-ons, creates a device and one effect runtime, loads the
// effects, runs the frames, shuts down in order (runtime, device, add-ons)
// and prints the log and the validation messages.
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

struct ProgramOptions {
    std::vector<std::filesystem::path> addons;
    std::filesystem::path effects; // empty: no effects
    std::filesystem::path output;  // empty: none
    uint32_t frames = 1;
    bool help = false;
};

struct ParsedArguments {
    ProgramOptions options;
    std::string error; // one line; empty when the arguments are good
};

// The arguments after the program name.
ParsedArguments parse_arguments(std::span<const std::string_view> arguments);

std::string usage_text();

// Runs the host as the options say; 0 on success, 1 when an add-on, the
// effect folder or the output folder cannot be used (one line on `errors`).
int run_program(const ProgramOptions& options, std::ostream& out, std::ostream& errors);

} // namespace standin
