// effect_variant.hpp - the grading effect file with a declaration left out,
// for tests of an effect that lacks one of the add-on's textures.
//
//   host.load_effects(runtime, grading_test::effect_without_texture("HistogramRGBYTex"));
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_path.hpp"

namespace grading_test {

inline constexpr const char* fx = "Roradevu_VARORER+.fx";

// The companion effect without the texture `texture`, in a folder of the
// running test's own (CTest runs tests side by side).
inline std::filesystem::path effect_without_texture(const std::string& texture)
{
    std::ifstream in(std::filesystem::path(EFFECTS_DIR) / fx);
    std::ostringstream out;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("texture " + texture + " ", 0) != 0)
            out << line << '\n';
    const std::filesystem::path folder = support::temp_path("without_" + texture);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / fx) << out.str();
    return folder;
}

} // namespace grading_test
