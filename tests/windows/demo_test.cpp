// The demo played by the stand-in host built for Windows, with the add-on
// files of its architecture (64-bit or 32-bit), against the pictures the
// Linux build took of the same run (scripts/windows.sh takes them first): the
// demo script, then a fresh host with the preset it saved. The two builds
// use different compilers and maths libraries, so pictures may differ in a
// few edge pixels of curves and text; what they show must not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "png_file.hpp"
#include "program.hpp"

namespace {

namespace fs = std::filesystem;

struct Difference {
    double mean = 0;           // mean absolute difference per channel, 0 to 255
    double changed_share = 0;  // share of pixels with a channel off by more than `noticeable`
};

constexpr int noticeable = 24;

// Over the columns left of `width`.
Difference difference(const standin::Image& a, const standin::Image& b, int width)
{
    Difference d;
    const size_t pixels = static_cast<size_t>(width) * a.height;
    size_t changed = 0;
    double total = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t p = static_cast<size_t>(y) * a.width + x;
            int largest = 0;
            for (size_t c = 0; c < 4; ++c) {
                const int delta = std::abs(int{a.pixels[p * 4 + c]} - int{b.pixels[p * 4 + c]});
                total += delta;
                largest = std::max(largest, delta);
            }
            changed += largest > noticeable;
        }
    d.mean = pixels ? total / (pixels * 4.0) : 0;
    d.changed_share = pixels ? static_cast<double>(changed) / pixels : 0;
    return d;
}

std::vector<fs::path> pictures_in(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".png")
            found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
}

standin::Image read(const fs::path& path)
{
    std::string error;
    std::optional<standin::Image> image = standin::read_png(path, error);
    EXPECT_TRUE(image) << path.string() << ": " << error;
    return image ? *image : standin::Image{};
}

TEST(Demo, PicturesShowWhatTheLinuxRunShows)
{
    const fs::path linux_pictures = LINUX_DEMO_DIR;
    const std::vector<fs::path> expected = pictures_in(linux_pictures);
    ASSERT_FALSE(expected.empty()) << "no pictures of the Linux run in " << linux_pictures.string();

    standin::ProgramOptions options;
    options.addons = {VARORER_ADDON, LUT_ADDON};
    options.effects = EFFECTS_DIR;
    options.working_dir = DEMO_WORKING_DIR;
    options.script = DEMO_SCRIPT;
    options.output = WINDOWS_DEMO_DIR;
    std::error_code error;
    fs::remove_all(options.output, error);
    std::ostringstream out;
    std::ostringstream errors;
    ASSERT_EQ(standin::run_program(options, out, errors), 0) << errors.str();
    // Then a fresh host with the preset the demo saved.
    options.preset = options.output / "demo-preset.ini";
    options.script = DEMO_PRESET_SCRIPT;
    ASSERT_EQ(standin::run_program(options, out, errors), 0) << errors.str();
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(pictures_in(options.output), expected);

    for (const fs::path& name : expected) {
        SCOPED_TRACE(name.string());
        const standin::Image on_linux = read(linux_pictures / name);
        const standin::Image on_windows = read(options.output / name);
        ASSERT_EQ(on_windows.width, on_linux.width);
        ASSERT_EQ(on_windows.height, on_linux.height);
        // The LUT panel lists by name on both systems, so it is compared too.
        const Difference d = difference(on_linux, on_windows, on_linux.width);
        EXPECT_LT(d.mean, 0.5);
        EXPECT_LT(d.changed_share, 0.002);
    }
}

} // namespace
