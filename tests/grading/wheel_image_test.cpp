// Wheel pictures turned into textures on the stand-in host's device. The
// decoder and the resource lookup are compiled in; this file supplies the
// module's resources, so that it can hold broken and missing ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "checks.hpp"
#include "core/grading_state.hpp"
#include "device.hpp"
#include "core/embedded_resource.hpp"
#include "core/wheel_image.hpp"
#include "table_case.hpp"

namespace {

using Bytes = std::vector<unsigned char>;

// A missing file yields no bytes; the first texture test asserts both pictures are non-empty.
Bytes read_file(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// 3 x 2 pixels of three channels: rows that are not a multiple of four bytes.
constexpr unsigned char rgb_pixels[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 11, 21, 31, 41, 51, 61, 71, 81, 91};

// Encodes rgb_pixels as a 3 x 2 three-channel PNG with a row stride of 9 bytes; the callback
// appends each chunk the writer hands it.
Bytes rgb_png()
{
    Bytes png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<Bytes*>(context);
            out->insert(out->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
        },
        &png, 3, 2, 3, rgb_pixels, 9);
    return png;
}

const Bytes wheel_background = read_file(RESOURCES_DIR "/wheel_background.png");
const Bytes colour_balls = read_file(RESOURCES_DIR "/colour_balls.png");
// The first half of colour_balls' bytes: a picture the decoder cannot finish.
const Bytes truncated(colour_balls.begin(), colour_balls.begin() + static_cast<std::ptrdiff_t>(colour_balls.size() / 2));
const Bytes rgb = rgb_png();

// Ids for the test-only resources; missing_resource is left out of the table so the lookup finds
// nothing.
constexpr uint16_t truncated_resource = 103;
constexpr uint16_t rgb_resource = 104;
constexpr uint16_t missing_resource = 105;

const grading::EmbeddedResource table[] = {
    {grading::wheel_background_resource, wheel_background},
    {grading::colour_balls_resource, colour_balls},
    {truncated_resource, truncated},
    {rgb_resource, rgb},
};

} // namespace

// The lookup reads grading::embedded_resources; defining it as this table lets the tests choose
// which resources the module holds.
const std::span<const grading::EmbeddedResource> grading::embedded_resources{table};

namespace {

using standin::Call;

class WheelImage : public testing::Test {
protected:
    // Each validation message the device reported through checks becomes a failure at the end of
    // the test.
    void TearDown() override
    {
        for (const standin::ValidationMessage& m : checks.messages())
            ADD_FAILURE() << m.text;
    }

    grading::WheelImage load(uint16_t id)
    {
        grading::WheelImage image{.resource_id = id};
        grading::load_wheel_image(image, device);
        return image;
    }

    standin::Checks checks;
    // Declared after checks, so the device is built with it.
    standin::Device device{checks};
};

TEST_F(WheelImage, BothPicturesBecomeTexturesWithTheirViewAsTextureId)
{
    ASSERT_FALSE(wheel_background.empty());
    ASSERT_FALSE(colour_balls.empty());
    // Only the device is set; both images keep their default resource ids.
    grading::DeviceState state{.device = &device};
    grading::load_wheel_images(state);

    // Each picture is checked alike: decoded size, four channels, texture id equal to the view
    // handle, the view resolving to the texture, and a GPU-only texture already in the
    // shader_resource state.
    for (const auto& [image, width, height] :
         {std::tuple{&state.wheel_background, 512u, 512u}, std::tuple{&state.colour_balls, 512u, 256u}}) {
        EXPECT_TRUE(image->loaded);
        EXPECT_EQ(image->width, static_cast<int32_t>(width));
        EXPECT_EQ(image->height, static_cast<int32_t>(height));
        EXPECT_EQ(image->channels, 4);
        EXPECT_EQ(image->texture_id, image->view.handle);
        ASSERT_NE(image->texture_id, 0u);
        EXPECT_EQ(device.get_resource_from_view(image->view), image->texture);
        const standin::Texture* texture = device.texture(image->texture);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->desc.width, width);
        EXPECT_EQ(texture->desc.height, height);
        EXPECT_EQ(texture->desc.format, host::Format::r8g8b8a8_unorm);
        EXPECT_EQ(texture->desc.heap, host::MemoryHeap::gpu_only);
        EXPECT_EQ(texture->desc.usage, host::ResourceUsage::shader_resource);
        EXPECT_EQ(texture->state, host::ResourceUsage::shader_resource);
    }
    // The ring is opaque red at the top centre; the corners are transparent.
    const std::span<const uint8_t> pixels = device.pixels(state.wheel_background.texture);
    // Row 4, column 256 of a 512-wide RGBA picture: (4*512 + 256)*4 = 9216; the next bytes are
    // green and alpha, and pixels[3] is the top-left pixel's alpha.
    const size_t top_centre = (4 * 512 + 256) * 4;
    EXPECT_GT(pixels[top_centre], 240);
    EXPECT_LT(pixels[top_centre + 1], 40);
    EXPECT_EQ(pixels[top_centre + 3], 255);
    EXPECT_EQ(pixels[3], 0);
}

TEST_F(WheelImage, LoadingALoadedImageAgainDoesNothing)
{
    grading::WheelImage image = load(grading::wheel_background_resource);
    ASSERT_TRUE(image.loaded);
    const grading::WheelImage before = image;
    // Calls are cleared so the second load is counted alone.
    device.reset_calls();

    grading::load_wheel_image(image, device);
    // Only get_private_data may be called; no new texture appears, so one resource stays live.
    EXPECT_EQ(device.all_calls().total_except(Call::get_private_data), 0u);
    EXPECT_EQ(image.texture, before.texture);
    EXPECT_EQ(image.texture_id, before.texture_id);
    EXPECT_EQ(device.live_resources().size(), 1u);
}

TEST_F(WheelImage, PixelsWithThreeChannelsArriveAsRgba)
{
    const grading::WheelImage image = load(rgb_resource);
    ASSERT_TRUE(image.loaded);
    EXPECT_EQ(image.channels, 3);
    const std::span<const uint8_t> pixels = device.pixels(image.texture);
    // Each three-byte pixel gains alpha 255; the rows arrive as 12 bytes each.
    const std::vector<uint8_t> expected{10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255,
                                        11, 21, 31, 255, 41, 51, 61, 255, 71, 81, 91, 255};
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.end()), expected);
}

// failing_* are how many creations the device refuses; *_creations are the attempts expected;
// texture_kept says whether the texture outlives the failure.
struct FailureCase {
    const char* name;
    uint16_t resource;
    uint32_t failing_textures;
    uint32_t failing_views;
    uint64_t resource_creations;
    uint64_t view_creations;
    bool texture_kept; // destroy_device releases it
};

using support::PrintTo;

class WheelImageFailure : public WheelImage, public testing::WithParamInterface<FailureCase> {};

TEST_P(WheelImageFailure, LeavesTheImageUnloadedWithoutTextureId)
{
    const FailureCase& c = GetParam();
    // Failures are armed before load, so its first creations are refused.
    device.fail_next_resource_creations(c.failing_textures);
    device.fail_next_view_creations(c.failing_views);
    const grading::WheelImage image = load(c.resource);

    EXPECT_FALSE(image.loaded);
    EXPECT_EQ(image.texture_id, 0u);
    EXPECT_EQ(image.view.handle, 0u);
    EXPECT_EQ(image.texture.handle != 0, c.texture_kept);
    EXPECT_EQ(device.live_resources().size(), c.texture_kept ? 1u : 0u);
    EXPECT_EQ(device.calls()[Call::create_resource], c.resource_creations);
    EXPECT_EQ(device.calls()[Call::create_resource_view], c.view_creations);
}

// A missing or undecodable resource fails before any creation; a refused texture stops after one
// attempt; a refused view leaves the created texture live.
INSTANTIATE_TEST_SUITE_P(
    Cases, WheelImageFailure,
    testing::Values(FailureCase{"MissingResource", missing_resource, 0, 0, 0, 0, false},
                    FailureCase{"UndecodablePicture", truncated_resource, 0, 0, 0, 0, false},
                    FailureCase{"TextureRefused", grading::colour_balls_resource, 1, 0, 1, 0, false},
                    FailureCase{"ViewRefused", grading::colour_balls_resource, 0, 1, 1, 1, true}),
    support::case_name);

TEST_F(WheelImage, AModuleWithoutOneOfThePicturesStillLoadsTheOther)
{
    grading::DeviceState state{.device = &device};
    // colour_balls points at the absent id while wheel_background keeps its own.
    state.colour_balls.resource_id = missing_resource;
    grading::load_wheel_images(state);
    EXPECT_TRUE(state.wheel_background.loaded);
    EXPECT_NE(state.wheel_background.texture_id, 0u);
    EXPECT_FALSE(state.colour_balls.loaded);
    EXPECT_EQ(state.colour_balls.texture_id, 0u);
    // Only the background's texture is live.
    EXPECT_EQ(device.live_resources().size(), 1u);
}

} // namespace
