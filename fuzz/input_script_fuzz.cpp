// Arbitrary bytes as an input script. Besides memory faults, a parse that
// breaks what the reader promises stops the run: errors and steps never
// both, every step and error on a line of the text, frame counts in range.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "fuzz_require.hpp"
#include "input_script.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const standin::ParsedScript parsed = standin::parse_script(text, "fuzz.script");
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (const standin::ScriptError& error : parsed.errors)
        require(error.line >= 1 && error.line <= lines && !error.reason.empty());
    if (!parsed.errors.empty()) {
        require(parsed.steps.empty());
        return 0;
    }
    for (const standin::ScriptStep& step : parsed.steps) {
        require(step.line >= 1 && step.line <= lines);
        if (const auto* frames = std::get_if<standin::Frames>(&step.command))
            require(frames->count >= 1 && frames->count <= standin::max_script_frames);
    }
    return 0;
}
