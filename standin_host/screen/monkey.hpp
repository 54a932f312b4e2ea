// monkey.hpp - random but reproducible input over the add-ons' windows, with
// invariants checked after every frame.
//
//   standin::MonkeyRun run = standin::play_monkey(host, screen, {.seed = 7, .frames = 5000, .folder = dir});
//   if (run.fault)
//       std::cerr << *run.fault;  // "seed 7, frame 812, after [...]: E_TEMP is 12000, outside 1900 to 10000"
//
// Each step is one gesture of a restless player, over one or a few frames:
// the mouse to a widget the last frame drew (the most common step), a small
// move, a button pressed or let go, a click, a drag, a wheel turn, Ctrl or
// Shift held or let go, a key the editor reacts to (undo, redo, compare),
// text typed, a window folded or opened, a window dragged back to
// where it started, and rarely a reload of the effects or a preset saved to
// `folder` and loaded back. After every frame it checks:
//   - no new validation message from the host;
//   - every float uniform of the loaded effects finite, and within the range
//     its widget allows where one is known (uniform_range);
//   - the live textures and views no more than the most seen while warming
//     up (the first warm_up_frames frames) plus a small margin;
//   - on runs of at least memory_check_frames frames, the process's resident
//     memory at the end no more than a quarter above what it was halfway
//     (Linux only, and not under AddressSanitizer, whose quarantine grows by
//     design; its leak check covers that build).
// The first broken invariant ends the run. The same seed plays the same input
// on the same host; buttons and modifiers are let go at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "screen.hpp"
#include "standin_host.hpp"

namespace standin {

inline constexpr int warm_up_frames = 200;
inline constexpr int memory_check_frames = 2000;

struct MonkeyOptions {
    uint64_t seed = 1;
    int frames = 1000;
    std::filesystem::path folder; // where the preset round trip writes; empty: the current folder
};

struct MonkeyRun {
    int frames = 0;                   // frames run
    std::optional<std::string> fault; // the first broken invariant, with seed, frame and the last steps
    std::set<std::string> changed;    // the uniforms whose value changed between two frames
};

MonkeyRun play_monkey(Host& host, Screen& screen, const MonkeyOptions& options);

struct UniformRange {
    float min = 0;
    float max = 0;
};

// The range the add-ons keep a float uniform in, by its name; nullopt when
// the monkey knows none (it is then only checked to be finite).
std::optional<UniformRange> uniform_range(std::string_view name);

} // namespace standin
