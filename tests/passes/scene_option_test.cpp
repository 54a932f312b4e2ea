// The program's --scene: a PNG given on the command line is what the
// effects grade, fitted to the display; one that cannot be read stops the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "demo_scene.hpp"
#include "png_file.hpp"
#include "program.hpp"

namespace {

// Exit status plus the text written to the output and error streams.
struct ProgramRun {
    int status = 0;
    std::string out;
    std::string errors;
};

// Parses the arguments and expects no parse error. The check is non-fatal, so run_program still
// runs with string streams in place of the console.
ProgramRun run(const std::vector<std::string_view>& arguments)
{
    const standin::ParsedArguments parsed = standin::parse_arguments(arguments);
    EXPECT_EQ(parsed.error, "");
    std::ostringstream out;
    std::ostringstream errors;
    const int status = standin::run_program(parsed.options, out, errors);
    return {status, out.str(), errors.str()};
}

// Removes any folder left by an earlier run before creating it. Otherwise a stale frame or output
// folder could satisfy the checks.
std::filesystem::path temp_folder(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(SceneOption, TheGivenPictureIsTheSceneFittedToTheDisplay)
{
    const std::filesystem::path folder = temp_folder("scene_option");
    // Left half red, right half blue, at a quarter of the display's size.
    standin::Image scene = standin::make_image(40, 30, {255, 0, 0, 255});
    // The right half, x from 20 to 39, gets red 0 and blue 255. Green stays 0 and alpha 255 from
    // make_image.
    for (int y = 0; y < 30; ++y)
        for (int x = 20; x < 40; ++x) {
            // Rows are stored top to bottom at 4 bytes a pixel: pixel (x, y) starts at byte (y ×
            // 40 + x) × 4.
            uint8_t* p = scene.pixels.data() + (static_cast<size_t>(y) * 40 + static_cast<size_t>(x)) * 4;
            p[0] = 0;
            p[2] = 255;
        }
    std::string error;
    ASSERT_TRUE(standin::write_png(scene, folder / "scene.png", error)) << error;

    const std::string scene_path = (folder / "scene.png").string();
    const std::string output = (folder / "out").string();
    // The 160x120 display is four times the 40x30 picture each way. The frame's x 10 falls in the
    // red half and x 150 in the blue half.
    const ProgramRun result = run({"--scene", scene_path, "--display", "160x120", "--output", output});
    ASSERT_EQ(result.status, 0) << result.out << result.errors;
    // Nothing, not even a missing Vulkan device that leaves the C++ passes to grade.
    EXPECT_EQ(result.errors, "");
    const std::optional<standin::Image> frame = standin::read_png(folder / "out" / "frame.png", error);
    ASSERT_TRUE(frame) << error;
    EXPECT_EQ(standin::pixel_at(*frame, 10, 60), (standin::Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(standin::pixel_at(*frame, 150, 60), (standin::Rgba8{0, 0, 255, 255}));
}

TEST(SceneOption, WithoutOneTheBuiltInSceneIsUsed)
{
    const std::filesystem::path folder = temp_folder("built_in_scene");
    const std::string output = folder.string();
    const ProgramRun result = run({"--display", "160x120", "--output", output});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    std::string error;
    const std::optional<standin::Image> frame = standin::read_png(folder / "frame.png", error);
    ASSERT_TRUE(frame) << error;
    // With no --scene, the frame equals demo_scene at the display size byte for byte.
    EXPECT_EQ(frame->pixels, standin::demo_scene(160, 120).pixels);
}

TEST(SceneOption, AnUnreadableSceneStopsTheRun)
{
    const std::filesystem::path folder = temp_folder("bad_scene");
    const std::filesystem::path bad = folder / "scene.png";
    // The file holds text, not PNG data, so read_png fails on it.
    std::ofstream(bad) << "not a picture";
    const std::string bad_path = bad.string();
    const std::string output = (folder / "out").string();
    const ProgramRun result = run({"--scene", bad_path, "--output", output});
    EXPECT_EQ(result.status, 1);
    // rfind from position 0 returning 0 is a prefix test. Only the start of the message is fixed;
    // the reason that follows is not.
    EXPECT_EQ(result.errors.rfind("standin-host: cannot read scene '" + bad_path + "': ", 0), 0u) << result.errors;
    // A failed scene read stops the run before the output folder is created.
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
    // --scene as the last argument has no value and is refused at parse time.
    const std::vector<std::string_view> missing = {"--scene"};
    EXPECT_EQ(standin::parse_arguments(missing).error, "--scene needs a value (see --help)");
}

} // namespace
