// script_run.hpp - an input script played against a host and its screen.
//
//   const standin::ParsedScript script = standin::read_script_file("demo.script");
//   if (!script.errors.empty()) { ... }            // nothing has run
//   standin::ScriptRun run = standin::run_script(host, screen, script.steps,
//                                                {.folder = "out", .file_name = "demo.script"});
//   standin::Image last = screen.picture();        // the last frame
//
// Input commands set the screen's input, which stays after the script ends;
// "mouse-to" finds its item among what the first runtime's last frame drew
// (a failure, the mouse staying put, when nothing matches); "frames N" runs
// N host frames; "reload" reloads the effects of every
// runtime (event 78 each), "load-preset" loads into every runtime (event
// 84 each) and "technique-order" sorts every runtime's techniques.
// "screenshot" writes one picture per runtime: the first as named, the
// others with "-2", "-3", ... before the extension; before the host's
// first frame there is no picture, which is a failure. "save-preset" and the
// dumps take the first runtime. Relative file names are taken in `folder`,
// for files the script reads as well as those it writes.
//
// An action that fails is reported and the script goes on, so that what the
// rest of it writes is not lost.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "input_script.hpp"
#include "screen.hpp"
#include "standin_host.hpp"

namespace standin {

struct ScriptSettings {
    std::filesystem::path folder; // empty: the current folder
    std::string file_name;        // for messages: "demo.script:12: ..."
};

struct ScriptRun {
    std::vector<std::string> errors;            // actions that failed
    std::vector<std::string> notes;             // parts of presets that did not load
    std::vector<std::filesystem::path> written; // files written, in order
    int screenshots = 0;                        // screenshot commands that wrote all their pictures
};

ScriptRun run_script(Host& host, Screen& screen, std::span<const ScriptStep> steps, const ScriptSettings& settings);

// The file of runtime `index` (from 0) for a screenshot named `file`.
std::filesystem::path runtime_file(const std::filesystem::path& file, size_t index);

} // namespace standin
