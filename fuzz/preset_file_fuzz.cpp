// Arbitrary bytes as a preset file. Besides memory faults, a parse that
// breaks what the reader promises stops the run: errors and a record never
// both, and a record the writer accepts reads back as itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_require.hpp"
#include "preset_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const standin::ParsedPreset parsed = standin::parse_preset(text, "fuzz.ini");
    for (const standin::PresetError& error : parsed.errors)
        require(error.line >= 1 && !error.reason.empty());
    if (!parsed.errors.empty()) {
        require(parsed.preset == standin::Preset{});
        return 0;
    }
    if (!standin::check_preset(parsed.preset).empty())
        return 0;
    const standin::ParsedPreset again = standin::parse_preset(standin::format_preset(parsed.preset), "again.ini");
    require(again.errors.empty() && again.preset == parsed.preset);
    return 0;
}
