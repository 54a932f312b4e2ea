// The add-on files in the stand-in host built for Windows (64-bit or
// 32-bit): the grading add-on's pictures come from its own resources, and the
// LUT add-on scans a folder whose file names are wide, some with no form in
// the process's narrow code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "core/grading_state.hpp"
#include "crc32.hpp"
#include "screen.hpp"
#include "standin_host.hpp"

namespace {

namespace fs = std::filesystem;

// One line per message, "check: text"; an empty result means no message.
std::string validation_log(const standin::Host& host)
{
    std::string out;
    for (const standin::ValidationMessage& m : host.validation_messages())
        out += std::string(standin::check_name(m.check)) + ": " + m.text + "\n";
    return out;
}

TEST(WheelPictures, BothComeFromTheAddonsResourcesAsTexturesWithViews)
{
    standin::Host host;
    const standin::AddonLoadResult loaded = host.load_addon(VARORER_ADDON);
    ASSERT_NE(loaded.addon, nullptr) << loaded.error;
    standin::Device& device = host.create_device();

    // The add-on's record for the device is found through its private-data key; an address of 0
    // means none was stored.
    uint64_t address = 0;
    device.get_private_data(grading::private_data_key, &address);
    ASSERT_NE(address, 0u) << "no device record";
    // The stored integer is the record's address, read in place while the host is alive.
    const auto& state = *reinterpret_cast<const grading::DeviceState*>(address);

    // Each tuple gives a label, the image in the record, and the expected texture width and
    // height.
    for (const auto& [label, image, width, height] :
         {std::tuple{"wheel background", &state.wheel_background, 512u, 512u},
          std::tuple{"colour balls", &state.colour_balls, 512u, 256u}}) {
        SCOPED_TRACE(label);
        EXPECT_TRUE(image->loaded);
        EXPECT_EQ(image->channels, 4);
        ASSERT_NE(image->texture_id, 0u);
        EXPECT_EQ(image->texture_id, image->view.handle);
        // The view leads to its resource and then to the host's texture record; null means the
        // view names no texture.
        const standin::Texture* texture = device.texture(device.get_resource_from_view(image->view));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->desc.width, width);
        EXPECT_EQ(texture->desc.height, height);
    }
    // The log is read after shut_down, so it also covers teardown.
    host.shut_down();
    EXPECT_EQ(validation_log(host), "");
}

// A fresh folder under the temporary folder, and the current directory
// inside it for the test's lifetime.
class TempCurrentFolder {
public:
    // previous_ is taken before the current directory moves. The folder name includes the process
    // id, and remove_all first clears anything left by an earlier run with the same id.
    TempCurrentFolder()
        : previous_(fs::current_path()),
          path_(fs::temp_directory_path() / ("colour-lut-" + std::to_string(GetCurrentProcessId())))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
        fs::current_path(path_);
    }
    // The error_code overloads keep the destructor from throwing. The current directory is
    // restored first, since Windows does not delete a folder that is some process's current
    // directory.
    ~TempCurrentFolder()
    {
        std::error_code error;
        fs::current_path(previous_, error);
        fs::remove_all(path_, error);
    }
    TempCurrentFolder(const TempCurrentFolder&) = delete;
    TempCurrentFolder& operator=(const TempCurrentFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path previous_;
    fs::path path_;
};

void write_png(const fs::path& path, int width, int height)
{
    // Every byte is 0x80, a mid-grey RGB image with rows of width * 3 bytes.
    const std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3, 0x80);
    int size = 0;
    unsigned char* png = stbi_write_png_to_mem(pixels.data(), width * 3, width, height, 3, &size);
    ASSERT_NE(png, nullptr);
    // _wfopen takes the wide path, so names with no form in the code page can still be created.
    FILE* file = _wfopen(path.c_str(), L"wb");
    ASSERT_NE(file, nullptr) << path.string();
    EXPECT_EQ(std::fwrite(png, 1, static_cast<size_t>(size), file), static_cast<size_t>(size));
    std::fclose(file);
    STBIW_FREE(png);
}

struct LutFile {
    const wchar_t* wide_name;
    std::optional<std::string> narrow_name; // in code page 1252; none when it has no form there
    int width;
    int height;
};

// "é" is in code page 1252; "ж" and "色" are not.
const std::vector<LutFile> lut_files{
    {L"plain.png", "plain.png", 1024, 32},
    {L"caf\u00e9.png", "caf\xe9.png", 1024, 64},
    {L"\u0436.png", std::nullopt, 1024, 96},
    {L"\u8272.png", std::nullopt, 1024, 128},
};

constexpr const char* lut_effect = "Roradevu_ZOVODOV.fx";
constexpr std::string_view lut_list = "Add-ons/Roradevu Zovodov/LUT List/";

// The images the panel lists, by their names as drawn.
std::vector<std::string> listed_images(const standin::Screen& screen)
{
    std::vector<std::string> names;
    for (const standin::DrawnItem& item : screen.items()) {
        const std::string_view path = item.path;
        // Only non-text items directly under the list path count, with no further '/' after it;
        // the part after the prefix is the name.
        if (!item.text && path.starts_with(lut_list) && path.find('/', lut_list.size()) == std::string_view::npos)
            names.emplace_back(path.substr(lut_list.size()));
    }
    // Sorted, so the order of drawing does not affect the comparison.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LutFolder, NamesOutsideTheCodePageAreSkippedAndTheScanGoesOn)
{
    // GetACP returns the process's ANSI code page, which the narrow names above are spelled in.
    ASSERT_EQ(GetACP(), 1252u) << "the file names here are chosen for code page 1252";
    TempCurrentFolder folder;
    // Relative to the current directory, which TempCurrentFolder has made the temporary folder.
    fs::create_directory(folder.path() / "LUTs");
    for (const LutFile& file : lut_files)
        write_png(folder.path() / "LUTs" / file.wide_name, file.width, file.height);

    standin::Host host;
    const standin::AddonLoadResult loaded = host.load_addon(LUT_ADDON);
    ASSERT_NE(loaded.addon, nullptr) << loaded.error;
    standin::Device& device = host.create_device();
    standin::EffectRuntime& runtime = host.create_effect_runtime(device);
    const standin::EffectLoadReport report = host.load_effects(runtime, EFFECTS_DIR);
    ASSERT_TRUE(report.folder_read()) << report.folder_error;
    {
        // Scoped, so the screen is gone before the frames of the loop below.
        standin::Screen screen(host);
        screen.frames(1);
        std::vector<std::string> expected;
        // Only files with a narrow name are expected in the list; the two without one must be
        // skipped.
        for (const LutFile& file : lut_files)
            if (file.narrow_name)
                expected.push_back(*file.narrow_name);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed_images(screen), expected);
    }

    // Each listed image is found by the id of its narrow name and read
    // through its wide path.
    for (const LutFile& file : lut_files) {
        if (!file.narrow_name)
            continue;
        SCOPED_TRACE(*file.narrow_name);
        // The atlas is chosen by the CRC-32 of the narrow name; the assertion stops the case if
        // the effect has no such uniform.
        ASSERT_TRUE(runtime.set_uniform_values<uint32_t>(lut_effect, "ZOVODOV_SOURCE_ATLAS",
                                                         {lut::crc32_of(*file.narrow_name)}));
        host.set_current_preset_path(runtime, "preset.ini");
        host.run_frame();
        // The texture bound to this semantic must be the chosen file, for example 1024 x 64 for
        // "caf\xe9.png".
        const auto bound = runtime.semantic_bindings().find("ZODOD_ZOVODOV");
        ASSERT_NE(bound, runtime.semantic_bindings().end());
        const standin::Texture* atlas = device.texture(device.get_resource_from_view(bound->second.view));
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(atlas->desc.width, static_cast<uint32_t>(file.width));
        EXPECT_EQ(atlas->desc.height, static_cast<uint32_t>(file.height));
    }
    host.shut_down();
    EXPECT_EQ(validation_log(host), "");
}

} // namespace
