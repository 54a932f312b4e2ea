// The scopes measure the picture the player sees once their technique runs
// after the LUT effect's: with the sample folder's monochrome strip chosen,
// the histogram's red, green and blue agree, through the host's frame with
// the effects' shaders and with the C++ passes alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion_passes.hpp"
#include "demo_scene.hpp"
#include "effect_translator.hpp"
#include "grading_pass.hpp"
#include "lut_pass.hpp"
#include "png_file.hpp"
#include "scope_pass.hpp"
#include "shader_passes.hpp"
#include "standin_host.hpp"

namespace standin {
namespace {

constexpr RuntimeOptions display{320, 180};
constexpr int32_t monochrome_strip = 2; // looks_3x32.png: Warm, Cold, Monochrome

enum class Passes { cpu, shaders };

const vulkan::DeviceResult& vulkan_device()
{
    static const vulkan::DeviceResult opened = vulkan::open_vulkan_device({});
    return opened;
}

// A host grading the built-in scene through both effects, the sample's
// monochrome strip bound as the LUT add-on binds it.
struct MonochromeLook {
    explicit MonochromeLook(Passes passes)
    {
        if (passes == Passes::cpu) {
            attach_companion_passes(host);
        } else {
            host.set_effect_compile_step(shaders::compile_effect);
            vulkan::attach_shader_passes(host, *vulkan_device().device);
        }
        runtime = &host.create_effect_runtime(host.create_device(), display);
        host.load_effects(*runtime, EFFECTS_DIR);
        host.set_scene_step([this](EffectRuntime& r) {
            EXPECT_TRUE(r.device().write_pixels(r.back_buffer(), std::span<const uint8_t>(scene.pixels)));
        });
        bind_monochrome_strip();
    }
    ~MonochromeLook()
    {
        if (atlas.handle != 0)
            runtime->device().destroy_host_texture(atlas, atlas_view);
    }
    MonochromeLook(const MonochromeLook&) = delete;
    MonochromeLook& operator=(const MonochromeLook&) = delete;

    void bind_monochrome_strip()
    {
        std::string error;
        const std::optional<Image> looks = read_png(std::string(SAMPLES_DIR) + "/LUTs/looks_3x32.png", error);
        ASSERT_TRUE(looks) << error;
        Device& device = runtime->device();
        atlas = device.create_host_texture(static_cast<uint32_t>(looks->width), static_cast<uint32_t>(looks->height),
                                           host::Format::r8g8b8a8_unorm, host::ResourceUsage::shader_resource);
        ASSERT_TRUE(device.write_pixels(atlas, std::span<const uint8_t>(looks->pixels)));
        atlas_view = device.create_host_view(atlas);
        ASSERT_TRUE(runtime->set_uniform_values<uint32_t>(lut_effect_file, "ZOVODOV_ATLAS_TILE_SIZE", {32u}));
        ASSERT_TRUE(runtime->set_uniform_values<uint32_t>(lut_effect_file, "ZOVODOV_ATLAS_TILE_AMT", {32u}));
        ASSERT_TRUE(runtime->set_uniform_values<int32_t>(lut_effect_file, "ZOVODOV_ATLAS_IDX", {monochrome_strip}));
        runtime->update_texture_bindings(lut_semantic, atlas_view, atlas_view);
    }

    std::vector<uint8_t> picture() const
    {
        const std::span<const uint8_t> pixels = runtime->device().pixels(runtime->back_buffer());
        return {pixels.begin(), pixels.end()};
    }

    // Red, green, blue and luma per bin, as the scope technique left them.
    std::vector<float> histogram() const
    {
        const EffectTexture* texture = runtime->texture(grading_effect_file, histogram_texture_name);
        return texture ? runtime->device().float_pixels(texture->resource) : std::vector<float>{};
    }

    Host host;
    EffectRuntime* runtime = nullptr;
    Image scene = demo_scene(static_cast<int>(display.width), static_cast<int>(display.height));
    host::Resource atlas{};
    host::ResourceView atlas_view{};
};

// The largest difference between two of red, green and blue in any bin.
float channel_spread(const std::vector<float>& bins)
{
    float spread = 0;
    for (size_t i = 0; i + 3 < bins.size(); i += 4)
        spread = std::max({spread, std::abs(bins[i] - bins[i + 1]), std::abs(bins[i + 1] - bins[i + 2])});
    return spread;
}

class FinalPictureScopes : public testing::TestWithParam<Passes> {
protected:
    void SetUp() override
    {
        if (GetParam() == Passes::shaders) {
            ASSERT_NE(vulkan_device().device, nullptr)
                << "no Vulkan device, so the effects' shaders cannot run: " << vulkan_device().error;
        }
    }
};

TEST_P(FinalPictureScopes, AMonochromeLutGivesOneHistogramForRedGreenAndBlueWithTheScopesLast)
{
    MonochromeLook look(GetParam());
    look.host.run_frame();
    // By file name the scopes run before the LUT, on the coloured grade.
    EXPECT_GT(channel_spread(look.histogram()), 0.01f);

    const std::vector<TechniqueRef> scopes_last = {{grading_effect_file, grading_technique},
                                                   {lut_effect_file, lut_technique},
                                                   {grading_effect_file, histogram_technique}};
    EXPECT_TRUE(look.runtime->set_technique_order(scopes_last).empty());
    look.host.run_frame();
    const std::vector<float> bins = look.histogram();
    ASSERT_EQ(bins.size(), 256u * 4);
    EXPECT_EQ(channel_spread(bins), 0.0f);
    float red_total = 0;
    for (size_t i = 0; i < bins.size(); i += 4)
        red_total += bins[i];
    EXPECT_NEAR(red_total, 1.0f, 1e-3f) << "every sampled pixel counted";
    EXPECT_TRUE(look.host.log().empty()) << look.host.describe(look.host.log().front());
}

// The LUT, the scopes of its picture, then a warm grade: each technique runs
// once, where the order puts it, on the device as in the C++ passes.
TEST(FinalPictureScopes, TheShadersRunEachTechniqueOnceWhereTheOrderPutsIt)
{
    ASSERT_NE(vulkan_device().device, nullptr)
        << "no Vulkan device, so the effects' shaders cannot run: " << vulkan_device().error;
    const std::vector<TechniqueRef> grade_last = {{lut_effect_file, lut_technique},
                                                  {grading_effect_file, histogram_technique},
                                                  {grading_effect_file, grading_technique}};
    std::vector<std::vector<uint8_t>> pictures;
    for (const Passes passes : {Passes::cpu, Passes::shaders}) {
        MonochromeLook look(passes);
        ASSERT_TRUE(look.runtime->set_uniform_values<float>(grading_effect_file, "E_TEMP", {9000.0f}));
        EXPECT_TRUE(look.runtime->set_technique_order(grade_last).empty());
        look.host.run_frame();
        EXPECT_EQ(channel_spread(look.histogram()), 0.0f);
        pictures.push_back(look.picture());
    }
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    int largest = 0;
    double warmth = 0;
    for (size_t i = 0; i + 3 < pictures[0].size(); i += 4) {
        for (size_t k = 0; k < 3; ++k)
            largest = std::max(largest, std::abs(pictures[0][i + k] - pictures[1][i + k]));
        warmth += pictures[1][i] - pictures[1][i + 2];
    }
    // Each stage agrees within one step (the cross-check's tolerance); two
    // in a row, within two.
    EXPECT_LE(largest, 2) << "shaders and C++ passes, per channel";
    EXPECT_GT(warmth / static_cast<double>(pictures[1].size() / 4), 5.0) << "the grade came after the grey LUT";
}

INSTANTIATE_TEST_SUITE_P(Host, FinalPictureScopes, testing::Values(Passes::cpu, Passes::shaders),
                         [](const testing::TestParamInfo<Passes>& info) {
                             return info.param == Passes::cpu ? std::string("CppPasses") : std::string("Shaders");
                         });

} // namespace
} // namespace standin
