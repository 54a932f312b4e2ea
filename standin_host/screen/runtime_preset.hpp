// runtime_preset.hpp - presets taken from and applied to an effect runtime.
//
//   std::string error;
//   standin::save_preset(runtime, "warm.ini", error);           // every effect's values and techniques
//   standin::PresetLoad load = standin::load_preset(host, runtime, "warm.ini");
//   // load.loaded: values applied and event 84 raised with the path;
//   // load.problems: each thing that did not load, or why nothing did
//
// Loading applies what it can: a section naming an effect that is not
// loaded, a technique or uniform the effect does not declare, a technique in
// the order that is not loaded, or a value that does not fit the uniform's
// type is reported and skipped, and the rest is applied. The order's
// techniques run first, as listed, the others after them as they were. A
// value with fewer or more components than the uniform sets the components
// they share. A damaged file (preset_file.hpp) is reported and
// nothing is applied, so no event is raised.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "effect_runtime.hpp"
#include "preset_file.hpp"
#include "standin_host.hpp"

namespace standin {

Preset capture_preset(const EffectRuntime& runtime);

// What of the preset could not be applied, one line each.
std::vector<std::string> apply_preset(EffectRuntime& runtime, const Preset& preset);

bool save_preset(const EffectRuntime& runtime, const std::filesystem::path& path, std::string& error);

struct PresetLoad {
    bool loaded = false; // false: the file was unreadable or damaged, nothing was applied
    std::vector<std::string> problems;
};

PresetLoad load_preset(Host& host, EffectRuntime& runtime, const std::filesystem::path& path);

} // namespace standin
