// The companion effects' own shaders on a Vulkan device against the C++
// passes, which were written independently from the same description: the
// same pictures through both, for every grading stage, the LUT lookup and the
// scopes. The LUT shader's pass-through guards are checked here too.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "demo_scene.hpp"
#include "effect_translator.hpp"
#include "grading_pass.hpp"
#include "lut_pass.hpp"
#include "pass_runner.hpp"
#include "png_file.hpp"
#include "scope_pass.hpp"
#include "shader_passes.hpp"
#include "standin_host.hpp"

namespace standin {
namespace {

// The histogram shader samples a 160 x 90 grid; pictures of that size give
// it every pixel once, as the C++ pass counts them.
constexpr int width = 160;
constexpr int height = 90;
constexpr const char* fx = grading_effect_file;

// Largest difference allowed per channel of a graded or looked-up pixel, in
// 8-bit steps. Measured: the shaders and the C++ passes differ by at most 1
// (float rounding at the byte conversion), so 1 it is.
constexpr int grade_tolerance = 1;

struct Picture {
    const char* name;
    Image image;
};

Image picture_from(const std::function<Rgba8(int x, int y)>& pixel)
{
    Image image = make_image(width, height, Rgba8{0, 0, 0, 255});
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba8 p = pixel(x, y);
            uint8_t* out = image.pixels.data() + (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
            out[0] = p.r;
            out[1] = p.g;
            out[2] = p.b;
            out[3] = 255;
        }
    return image;
}

uint8_t byte(double v)
{
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Full hue circle along x, lightness from dark to pale down the rows.
Rgba8 saturated_hue(int x, int y)
{
    const double h = 6.0 * x / width;
    const double l = 0.2 + 0.6 * y / (height - 1);
    const double c = 1.0 - std::abs(2.0 * l - 1.0);
    const double k = c * (1.0 - std::abs(std::fmod(h, 2.0) - 1.0));
    const std::array<std::array<double, 3>, 6> sextants{
        {{c, k, 0}, {k, c, 0}, {0, c, k}, {0, k, c}, {k, 0, c}, {c, 0, k}}};
    const auto& s = sextants[static_cast<size_t>(h) % 6];
    const double m = l - c / 2.0;
    return {byte(s[0] + m), byte(s[1] + m), byte(s[2] + m), 255};
}

const std::vector<Picture>& pictures()
{
    static const std::vector<Picture> all = {
        {"scene", demo_scene(width, height)},
        {"ramps", picture_from([](int x, int y) {
             return Rgba8{static_cast<uint8_t>(x * 255 / (width - 1)), static_cast<uint8_t>(y * 255 / (height - 1)),
                          static_cast<uint8_t>((x + y) * 255 / (width + height - 2)), 255};
         })},
        {"hues", picture_from(saturated_hue)},
        {"near black", picture_from([](int x, int y) {
             return Rgba8{static_cast<uint8_t>(x % 9), static_cast<uint8_t>(y % 7),
                          static_cast<uint8_t>((x + y) % 12), 255};
         })},
        {"near white", picture_from([](int x, int y) {
             return Rgba8{static_cast<uint8_t>(255 - x % 9), static_cast<uint8_t>(255 - y % 7),
                          static_cast<uint8_t>(255 - (x + y) % 12), 255};
         })},
    };
    return all;
}

const vulkan::DeviceResult& vulkan_device()
{
    static const vulkan::DeviceResult opened = vulkan::open_vulkan_device({});
    return opened;
}

// One host and one runner per effect for the whole table; each case gets a
// fresh runtime, so its values start at the effect files' defaults. Without
// a device there are no runners and every test fails, saying why.
struct Rig {
    Rig()
    {
        host.set_effect_compile_step(shaders::compile_effect);
        if (vulkan::VulkanDevice* device = vulkan_device().device.get()) {
            grading_runner = std::make_unique<vulkan::PassRunner>(*device);
            lut_runner = std::make_unique<vulkan::PassRunner>(*device);
        }
    }

    Host host;
    Device& device = host.create_device();
    std::unique_ptr<vulkan::PassRunner> grading_runner;
    std::unique_ptr<vulkan::PassRunner> lut_runner;
};

Rig& rig()
{
    static Rig made;
    return made;
}

class CrossCheck : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(rig().grading_runner, nullptr)
            << "no Vulkan device, so the effects' shaders cannot be checked: " << vulkan_device().error;
    }
};
using LutShader = CrossCheck;

class Runtime {
public:
    explicit Runtime(uint32_t picture_width = width, uint32_t picture_height = height)
        : runtime_(&rig().host.create_effect_runtime(rig().device, {picture_width, picture_height}))
    {
        const EffectLoadReport report = runtime_->read_effects(EFFECTS_DIR);
        for (const EffectError& error : report.errors)
            ADD_FAILURE() << error.describe();
    }
    ~Runtime() { rig().host.destroy_effect_runtime(*runtime_); }
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    EffectRuntime& operator*() const { return *runtime_; }
    EffectRuntime* operator->() const { return runtime_; }

    void show(const Image& picture) const
    {
        ASSERT_TRUE(runtime_->device().write_pixels(runtime_->back_buffer(), std::span<const uint8_t>(picture.pixels)));
    }
    std::vector<uint8_t> back_buffer() const
    {
        const std::span<const uint8_t> pixels = runtime_->device().pixels(runtime_->back_buffer());
        return {pixels.begin(), pixels.end()};
    }

    // The effect file's shaders; a failure when they report an error.
    void run_shaders(const char* file, vulkan::PassRunner& runner) const
    {
        const Effect* effect = runtime_->find_effect(file);
        ASSERT_NE(effect, nullptr);
        ASSERT_NE(effect->compiled, nullptr);
        EXPECT_EQ(vulkan::run_effect_shaders(runner, *runtime_, *effect), "");
    }

private:
    EffectRuntime* runtime_;
};

struct Difference {
    int largest = 0;
    size_t at = 0;
};

// Per channel of red, green and blue; alpha is the pictures' own, 255.
Difference compare_rgb(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    Difference d;
    if (a.size() != b.size())
        return {256, 0};
    for (size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3 && std::abs(a[i] - b[i]) > d.largest)
            d = {std::abs(a[i] - b[i]), i};
    return d;
}

std::string pixel_at(const std::vector<uint8_t>& rgba, size_t byte_index)
{
    const size_t p = byte_index / 4 * 4;
    return "(" + std::to_string(p / 4 % width) + ", " + std::to_string(p / 4 / width) + ") = " +
           std::to_string(rgba[p]) + " " + std::to_string(rgba[p + 1]) + " " + std::to_string(rgba[p + 2]);
}

using GradeSetup = std::function<void(EffectRuntime&)>;

// The picture graded by the C++ pass and by the shader, through the same values.
void expect_same_grade(const char* case_name, const GradeSetup& setup)
{
    for (const Picture& picture : pictures()) {
        Runtime runtime;
        setup(*runtime);
        ASSERT_TRUE(runtime->set_technique_state(fx, histogram_technique, false));
        runtime.show(picture.image);
        grading_pass(*runtime);
        const std::vector<uint8_t> cpu = runtime.back_buffer();
        runtime.show(picture.image);
        runtime.run_shaders(fx, *rig().grading_runner);
        const std::vector<uint8_t> gpu = runtime.back_buffer();
        const Difference d = compare_rgb(cpu, gpu);
        EXPECT_LE(d.largest, grade_tolerance) << case_name << ", " << picture.name << ": C++ " << pixel_at(cpu, d.at)
                                              << ", shader " << pixel_at(gpu, d.at) << ", input "
                                              << pixel_at(picture.image.pixels, d.at);
    }
}

GradeSetup floats(std::vector<std::pair<const char*, std::vector<float>>> values)
{
    return [values](EffectRuntime& runtime) {
        for (const auto& [name, value] : values)
            ASSERT_TRUE(runtime.set_uniform_values<float>(fx, name, value)) << name;
    };
}

GradeSetup then(GradeSetup first, GradeSetup second)
{
    return [first, second](EffectRuntime& runtime) {
        first(runtime);
        second(runtime);
    };
}

GradeSetup bypass(const char* name)
{
    return [name](EffectRuntime& runtime) { ASSERT_TRUE(runtime.set_uniform_values<bool>(fx, name, {true})) << name; };
}

// A curve texture as the grading add-on writes it: 256 opaque texels, one
// curve per channel.
GradeSetup curves(const std::function<float(float level, size_t channel)>& curve)
{
    return [curve](EffectRuntime& runtime) {
        std::vector<uint8_t> texels(curve_texel_bytes);
        for (size_t i = 0; i < 256; ++i) {
            for (size_t k = 0; k < 3; ++k)
                texels[i * 4 + k] = byte(curve(static_cast<float>(i) / 255.0f, k));
            texels[i * 4 + 3] = 255;
        }
        const EffectTexture* texture = runtime.texture(fx, curves_texture_name);
        ASSERT_NE(texture, nullptr);
        ASSERT_TRUE(runtime.device().write_pixels(texture->resource, std::span<const uint8_t>(texels)));
    };
}

float s_curve(float v, size_t channel)
{
    const float strength = 0.5f + 0.25f * static_cast<float>(channel);
    return v + strength * v * (1.0f - v) * (v - 0.5f) * 2.0f;
}

struct GradeCase {
    const char* name;
    GradeSetup setup;
};

const GradeSetup every_stage = then(
    floats({{"E_TEMP", {4200}}, {"E_LAB_A", {0.3f}}, {"E_LAB_B", {-0.2f}}, {"E_EXPOSURE", {0.3f}},
            {"E_CONTRAST", {0.4f}}, {"E_GAMMA", {-0.2f}}, {"E_FILMICGAMMA", {0.3f}}, {"E_SATURATION", {0.2f}},
            {"E_VIBRANCE", {0.4f}}, {"E_SHADOWS", {0.3f}}, {"E_HIGHLIGHTS", {-0.4f}}, {"E_SHADOWS_HUE", {0.6f}},
            {"E_SHADOWS_SAT", {0.8f}}, {"E_HIGHLIGHTS_HUE", {0.1f}}, {"E_HIGHLIGHTS_SAT", {0.5f}},
            {"E_COLORISTA_HSL_ORANGE", {0.1f, 0.3f, 0.2f}}, {"E_COLORISTA_HSL_BLUE", {-0.2f, -0.5f, 0.4f}}}),
    curves(s_curve));

const GradeCase grade_cases[] = {
    {"defaults", floats({})},
    {"temperature 1900", floats({{"E_TEMP", {1900}}})},
    {"temperature 4000", floats({{"E_TEMP", {4000}}})},
    {"temperature 9000", floats({{"E_TEMP", {9000}}})},
    {"temperature 10000", floats({{"E_TEMP", {10000}}})},
    {"lab a -1", floats({{"E_LAB_A", {-1}}})},
    {"lab a 0.6", floats({{"E_LAB_A", {0.6f}}})},
    {"lab b -0.5", floats({{"E_LAB_B", {-0.5f}}})},
    {"lab b 1", floats({{"E_LAB_B", {1}}})},
    {"exposure -1", floats({{"E_EXPOSURE", {-1}}})},
    {"exposure 0.4", floats({{"E_EXPOSURE", {0.4f}}})},
    {"exposure 1", floats({{"E_EXPOSURE", {1}}})},
    {"contrast -1", floats({{"E_CONTRAST", {-1}}})},
    {"contrast 0.5", floats({{"E_CONTRAST", {0.5f}}})},
    {"contrast 1", floats({{"E_CONTRAST", {1}}})},
    {"gamma -1", floats({{"E_GAMMA", {-1}}})},
    {"gamma 0.7", floats({{"E_GAMMA", {0.7f}}})},
    {"filmic gamma -1", floats({{"E_FILMICGAMMA", {-1}}})},
    {"filmic gamma 0.5", floats({{"E_FILMICGAMMA", {0.5f}}})},
    {"saturation -1", floats({{"E_SATURATION", {-1}}})},
    {"saturation 0.5", floats({{"E_SATURATION", {0.5f}}})},
    {"saturation 1", floats({{"E_SATURATION", {1}}})},
    {"vibrance -1", floats({{"E_VIBRANCE", {-1}}})},
    {"vibrance 1", floats({{"E_VIBRANCE", {1}}})},
    {"shadows 1", floats({{"E_SHADOWS", {1}}})},
    {"darks -1", floats({{"E_DARKS", {-1}}})},
    {"lights 0.5", floats({{"E_LIGHTS", {0.5f}}})},
    {"highlights -1", floats({{"E_HIGHLIGHTS", {-1}}})},
    {"points crossing", floats({{"E_SHADOWS", {1}}, {"E_DARKS", {-1}}, {"E_LIGHTS", {1}}, {"E_HIGHLIGHTS", {-1}}})},
    {"curves", curves(s_curve)},
    {"flat curves", curves([](float, size_t channel) { return 0.25f * static_cast<float>(channel + 1); })},
    {"inverting curves", curves([](float v, size_t) { return 1.0f - v; })},
    {"shadow tone", floats({{"E_SHADOWS_HUE", {0.6f}}, {"E_SHADOWS_SAT", {1}}})},
    {"mid tone", floats({{"E_MIDTONES_HUE", {0.1f}}, {"E_MIDTONES_SAT", {0.7f}}})},
    {"highlight tone", floats({{"E_HIGHLIGHTS_HUE", {0.33f}}, {"E_HIGHLIGHTS_SAT", {1}}})},
    {"older preset's negative hue", floats({{"E_SHADOWS_HUE", {-0.3f}}, {"E_SHADOWS_SAT", {1}}})},
    {"red band", floats({{"E_COLORISTA_HSL_RED", {0.2f, 0.5f, -0.4f}}})},
    {"yellow band", floats({{"E_COLORISTA_HSL_YELLOW", {-0.3f, -1.0f, 0.5f}}})},
    {"green band", floats({{"E_COLORISTA_HSL_GREEN", {1.0f, 0.0f, 0.0f}}})},
    {"cyan band", floats({{"E_COLORISTA_HSL_CYAN", {0.0f, 1.0f, 0.0f}}})},
    {"purple band", floats({{"E_COLORISTA_HSL_PURPLE", {0.0f, 0.0f, -1.0f}}})},
    {"magenta band", floats({{"E_COLORISTA_HSL_MAGENTA", {-1.0f, 0.5f, 1.0f}}})},
    {"orange band", floats({{"E_COLORISTA_HSL_ORANGE", {0.1f, 0.3f, 0.2f}}})},
    {"blue band", floats({{"E_COLORISTA_HSL_BLUE", {-0.2f, -0.5f, 0.4f}}})},
    {"every stage", every_stage},
    {"every stage, white balance bypassed", then(every_stage, bypass("E_BYPASS_WHITEBALANCE"))},
    {"every stage, exposure bypassed", then(every_stage, bypass("E_BYPASS_EXPOSURE"))},
    {"every stage, dynamic range bypassed", then(every_stage, bypass("E_BYPASS_HDR"))},
    {"every stage, curves bypassed", then(every_stage, bypass("E_BYPASS_CURVES"))},
    {"every stage, split toning bypassed", then(every_stage, bypass("E_BYPASS_SPLITTONE"))},
    {"every stage, hue bands bypassed", then(every_stage, bypass("E_BYPASS_COLORISTA"))},
};

TEST_F(CrossCheck, GradingShaderMatchesTheCppPass)
{
    for (const GradeCase& c : grade_cases)
        expect_same_grade(c.name, c.setup);
}

// A technique switched off (as Compare does) runs nothing, however strong
// its values: the picture stays as it was.
TEST_F(CrossCheck, ADisabledTechniqueLeavesThePictureAlone)
{
    Runtime runtime;
    every_stage(*runtime);
    ASSERT_TRUE(runtime->set_technique_state(fx, grading_technique, false));
    ASSERT_TRUE(runtime->set_technique_state(fx, histogram_technique, false));
    const Image& picture = pictures().front().image;
    runtime.show(picture);
    runtime.run_shaders(fx, *rig().grading_runner);
    EXPECT_EQ(runtime.back_buffer(), picture.pixels);
}

// LUT atlases ------------------------------------------------------------

struct Atlas {
    Image image;
    uint32_t tile_size = 32;
    uint32_t tiles = 32;
};

Image atlas_image(int size, int tiles, int strips, const std::function<Rgba8(int r, int g, int b, int strip)>& texel)
{
    Image image = make_image(size * tiles, size * strips, Rgba8{0, 0, 0, 255});
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const Rgba8 p = texel(x % size, y % size, x / size, y / size);
            uint8_t* out = image.pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(image.width) +
                                                  static_cast<size_t>(x)) * 4;
            out[0] = p.r;
            out[1] = p.g;
            out[2] = p.b;
            out[3] = 255;
        }
    return image;
}

Image read_sample(const char* file)
{
    std::string error;
    std::optional<Image> image = read_png(std::string(SAMPLES_DIR) + "/LUTs/" + file, error);
    EXPECT_TRUE(image) << error;
    return image ? std::move(*image) : Image{};
}

uint8_t level(int i, int size)
{
    return static_cast<uint8_t>(std::lround(255.0 * i / (size - 1)));
}

// Binds an atlas to the LUT effect's semantic, as the LUT add-on does, and
// writes the values it writes.
struct LutSetup {
    const Image* atlas = nullptr; // none: nothing bound
    uint32_t tile_size = 32;
    uint32_t tiles = 32;
    int32_t strip = 0;
    float intensity = 1;
    bool off = false;
};

// The atlas texture lives as long as the runtime that samples it.
struct BoundAtlas {
    explicit BoundAtlas(Device& device) : device(device) {}
    BoundAtlas(const BoundAtlas&) = delete;
    BoundAtlas& operator=(const BoundAtlas&) = delete;
    ~BoundAtlas()
    {
        if (texture.handle != 0)
            device.destroy_host_texture(texture, view);
    }
    Device& device;
    host::Resource texture{};
    host::ResourceView view{};
};

void apply(EffectRuntime& runtime, const LutSetup& setup, BoundAtlas& bound)
{
    const char* lut = lut_effect_file;
    ASSERT_TRUE(runtime.set_uniform_values<uint32_t>(lut, "ZOVODOV_ATLAS_TILE_SIZE", {setup.tile_size}));
    ASSERT_TRUE(runtime.set_uniform_values<uint32_t>(lut, "ZOVODOV_ATLAS_TILE_AMT", {setup.tiles}));
    ASSERT_TRUE(runtime.set_uniform_values<int32_t>(lut, "ZOVODOV_ATLAS_IDX", {setup.strip}));
    ASSERT_TRUE(runtime.set_uniform_values<float>(lut, "ZOVODOV_INTENSITY", {setup.intensity}));
    ASSERT_TRUE(runtime.set_uniform_values<bool>(lut, "ZOVODOV_OFF", {setup.off}));
    if (!setup.atlas)
        return;
    Device& device = runtime.device();
    const auto w = static_cast<uint32_t>(setup.atlas->width);
    const auto h = static_cast<uint32_t>(setup.atlas->height);
    bound.texture =
        device.create_host_texture(w, h, host::Format::r8g8b8a8_unorm, host::ResourceUsage::shader_resource);
    ASSERT_TRUE(device.write_pixels(bound.texture, std::span<const uint8_t>(setup.atlas->pixels)));
    bound.view = device.create_host_view(bound.texture);
    runtime.update_texture_bindings(lut_semantic, bound.view, bound.view);
}

std::vector<uint8_t> cpu_look(const LutSetup& setup, const Image& picture)
{
    BoundAtlas bound{rig().device};
    Runtime runtime;
    apply(*runtime, setup, bound);
    runtime.show(picture);
    lut_pass(*runtime);
    return runtime.back_buffer();
}

std::vector<uint8_t> gpu_look(const LutSetup& setup, const Image& picture)
{
    BoundAtlas bound{rig().device};
    Runtime runtime;
    apply(*runtime, setup, bound);
    runtime.show(picture);
    runtime.run_shaders(lut_effect_file, *rig().lut_runner);
    return runtime.back_buffer();
}

const Image& identity_atlas()
{
    static const Image image = atlas_image(32, 32, 1, [](int r, int g, int b, int) {
        return Rgba8{level(r, 32), level(g, 32), level(b, 32), 255};
    });
    return image;
}

const Image& inverting_atlas()
{
    static const Image image = atlas_image(16, 16, 1, [](int r, int g, int b, int) {
        return Rgba8{level(15 - r, 16), level(15 - g, 16), level(15 - b, 16), 255};
    });
    return image;
}

// A strip index of 2 in an atlas of three: only strip 2 is not grey.
const Image& third_strip_atlas()
{
    static const Image image = atlas_image(8, 8, 3, [](int r, int g, int b, int strip) {
        if (strip != 2)
            return Rgba8{128, 128, 128, 255};
        return Rgba8{level(g, 8), level(b, 8), level(r, 8), 255};
    });
    return image;
}

const Image& sample_looks()
{
    static const Image image = read_sample("looks_3x32.png");
    return image;
}

TEST_F(CrossCheck, LutShaderMatchesTheCppPass)
{
    const float not_a_number = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        LutSetup setup;
    } cases[] = {
        {"identity", {&identity_atlas()}},
        {"inverting", {&inverting_atlas(), 16, 16}},
        {"strip 2 of 3", {&third_strip_atlas(), 8, 8, 2}},
        {"sample look 0", {&sample_looks(), 32, 32, 0}},
        {"sample look 1", {&sample_looks(), 32, 32, 1}},
        {"sample look 2", {&sample_looks(), 32, 32, 2}},
        {"intensity 0.5", {&inverting_atlas(), 16, 16, 0, 0.5f}},
        {"intensity 0.2", {&sample_looks(), 32, 32, 1, 0.2f}},
        {"intensity above 1", {&inverting_atlas(), 16, 16, 0, 3.0f}},
        {"intensity not a number", {&inverting_atlas(), 16, 16, 0, not_a_number}},
    };
    for (const auto& c : cases)
        for (const Picture& picture : pictures()) {
            const std::vector<uint8_t> cpu = cpu_look(c.setup, picture.image);
            const std::vector<uint8_t> gpu = gpu_look(c.setup, picture.image);
            const Difference d = compare_rgb(cpu, gpu);
            EXPECT_LE(d.largest, grade_tolerance) << c.name << ", " << picture.name << ": C++ " << pixel_at(cpu, d.at)
                                                  << ", shader " << pixel_at(gpu, d.at) << ", input "
                                                  << pixel_at(picture.image.pixels, d.at);
            if (c.setup.atlas != &identity_atlas()) {
                EXPECT_GT(compare_rgb(gpu, picture.image.pixels).largest, 0) << c.name << ", " << picture.name
                                                                             << ": the look changed nothing";
            }
        }
}

// With nothing sensible to look up, the shader leaves every pixel as it was.
TEST_F(LutShader, PassesThePictureThroughWhenTheAtlasDoesNotFit)
{
    const struct {
        const char* name;
        LutSetup setup;
    } cases[] = {
        {"no atlas bound", {nullptr}},
        {"off, atlas still bound", {&inverting_atlas(), 16, 16, 0, 1, true}},
        {"strip past the last", {&third_strip_atlas(), 8, 8, 3}},
        {"negative strip", {&third_strip_atlas(), 8, 8, -1}},
        {"tiles wider than the atlas", {&inverting_atlas(), 16, 17}},
        {"tile size taller than the atlas", {&inverting_atlas(), 17, 16}},
        {"tile size 1", {&inverting_atlas(), 1, 16}},
        {"one tile", {&inverting_atlas(), 16, 1}},
        {"tile size 0", {&inverting_atlas(), 0, 16}},
        {"tile size so large a product wraps", {&inverting_atlas(), 0x80000000u, 2}},
        {"intensity 0", {&inverting_atlas(), 16, 16, 0, 0}},
        {"negative intensity", {&inverting_atlas(), 16, 16, 0, -1}},
    };
    const Image& picture = pictures().at(1).image;
    for (const auto& c : cases) {
        const Difference d = compare_rgb(gpu_look(c.setup, picture), picture.pixels);
        EXPECT_EQ(d.largest, 0) << c.name;
    }
}

// Scopes ----------------------------------------------------------------

std::vector<float> histogram_texture(EffectRuntime& runtime)
{
    const EffectTexture* texture = runtime.texture(fx, histogram_texture_name);
    EXPECT_NE(texture, nullptr);
    return texture ? runtime.device().float_pixels(texture->resource) : std::vector<float>{};
}

struct Scopes {
    std::vector<float> histogram;
    std::vector<uint8_t> waveform;
};

// A pattern the scopes must overwrite or, in the histogram modes, keep.
const std::vector<uint8_t>& waveform_pattern()
{
    static const std::vector<uint8_t> pattern = [] {
        std::vector<uint8_t> bytes(512 * 256 * 4);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 31 % 251);
        return bytes;
    }();
    return pattern;
}

Scopes scopes(const Image& picture, int32_t mode, bool shaders)
{
    Runtime runtime(static_cast<uint32_t>(picture.width), static_cast<uint32_t>(picture.height));
    EXPECT_TRUE(runtime->set_technique_state(fx, grading_technique, false));
    EXPECT_TRUE(runtime->set_uniform_values<int32_t>(fx, "EXT_HISTOGRAM_MODE", {mode}));
    const EffectTexture* wave = runtime->texture(fx, waveform_texture_name);
    EXPECT_NE(wave, nullptr);
    if (!wave)
        return {};
    EXPECT_TRUE(runtime->device().write_pixels(wave->resource, std::span<const uint8_t>(waveform_pattern())));
    runtime.show(picture);
    if (shaders)
        runtime.run_shaders(fx, *rig().grading_runner);
    else
        scope_pass(*runtime);
    const std::span<const uint8_t> texels = runtime->device().pixels(wave->resource);
    return {histogram_texture(*runtime), {texels.begin(), texels.end()}};
}

// The lowest and highest lit level in each column of one channel of a
// waveform; {-1, -1} for a column with none. A cell is lit above `floor`,
// the ground and grid lines. The shader samples a grid of the picture, the
// C++ pass counts every pixel, so where the light reaches is compared.
std::vector<std::pair<int, int>> column_extents(const std::vector<uint8_t>& wave, size_t channel, int first, int last,
                                                int floor)
{
    constexpr int rows = 256;
    constexpr int columns = 512;
    std::vector<std::pair<int, int>> extents;
    for (int x = first; x < last; ++x) {
        std::pair<int, int> extent{-1, -1};
        for (int row = 0; row < rows; ++row)
            if (wave[(static_cast<size_t>(row) * columns + static_cast<size_t>(x)) * 4 + channel] > floor) {
                const int level = rows - 1 - row;
                extent.first = level;
                if (extent.second < 0)
                    extent.second = level;
            }
        extents.push_back(extent);
    }
    return extents;
}

// Mean difference in rows (of 256) between the two scopes' lowest and
// highest lit levels per column, over the columns both light; and the share
// of columns only one lights.
struct WaveformDifference {
    double mean_rows = 0;
    double unmatched = 0;
};

// The scopes' ground and grid lines are no brighter than this.
constexpr int scope_floor = 40;

WaveformDifference compare_waveforms(const std::vector<uint8_t>& cpu, const std::vector<uint8_t>& gpu, size_t channel,
                                     int first, int last)
{
    const auto a = column_extents(cpu, channel, first, last, scope_floor);
    const auto b = column_extents(gpu, channel, first, last, scope_floor);
    double sum = 0;
    int both = 0;
    int one = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if ((a[i].first < 0) != (b[i].first < 0)) {
            ++one;
        } else if (a[i].first >= 0) {
            sum += std::abs(a[i].first - b[i].first) + std::abs(a[i].second - b[i].second);
            ++both;
        }
    }
    return {both ? sum / (2.0 * both) : 0, static_cast<double>(one) / static_cast<double>(a.size())};
}

// Bins are shares of the picture's pixels, and both sides count the same
// pixels: a seventh of one pixel's share (1/14400) leaves room for the
// shader's float sums and nothing else.
constexpr float bin_tolerance = 1e-5f;
// Waveform: the shader samples one image column per scope column, the C++
// pass counts every image column a scope column covers, so the measure is
// how far each column's light reaches. Measured at most 1.6 rows on these
// pictures; 2 allowed.
constexpr double waveform_rows_tolerance = 2;
// The parade's thirds: the C++ scope gives each 170 columns and leaves 2,
// the shader a third of 512, so one column at each inner edge may differ.
constexpr double parade_edge_columns = 2.0 / 170.0;

// Vectorscope: both count the same pixels into cells placed by the same
// float formula, so only a colour on a cell's edge may land one cell apart.
// A cell may differ by one step of rounding. Measured: no channel value
// further apart on these pictures; one moved pixel's two cells allowed.
constexpr int vectorscope_step_tolerance = 1;
constexpr size_t vectorscope_moved_cells = 6;

void expect_same_vectorscope(const Scopes& cpu, const Scopes& gpu, const char* picture)
{
    size_t moved = 0;
    Difference d;
    for (size_t i = 0; i < cpu.waveform.size(); ++i)
        if (i % 4 != 3 && std::abs(cpu.waveform[i] - gpu.waveform[i]) > vectorscope_step_tolerance) {
            ++moved;
            d = {std::abs(cpu.waveform[i] - gpu.waveform[i]), i};
        }
    EXPECT_LE(moved, vectorscope_moved_cells)
        << picture << ": cell (" << d.at / 4 % 512 << ", " << d.at / 4 / 512 << ") channel " << d.at % 4 << ", C++ "
        << int{cpu.waveform[d.at]} << ", shader " << int{gpu.waveform[d.at]};
}

TEST_F(CrossCheck, ScopesMatchTheCppPass)
{
    for (const Picture& picture : pictures())
        for (int32_t mode = 0; mode <= vectorscope_mode; ++mode) {
            const Scopes cpu = scopes(picture.image, mode, false);
            const Scopes gpu = scopes(picture.image, mode, true);
            ASSERT_EQ(cpu.histogram.size(), gpu.histogram.size());
            ASSERT_EQ(cpu.waveform.size(), gpu.waveform.size());
            float largest = 0;
            size_t at = 0;
            for (size_t i = 0; i < cpu.histogram.size(); ++i)
                if (std::abs(cpu.histogram[i] - gpu.histogram[i]) > largest) {
                    largest = std::abs(cpu.histogram[i] - gpu.histogram[i]);
                    at = i;
                }
            EXPECT_LE(largest, bin_tolerance) << picture.name << ", mode " << mode << ": bin " << at / 4 << " channel "
                                              << at % 4 << ", C++ " << cpu.histogram[at] << ", shader "
                                              << gpu.histogram[at];
            if (mode == 0 || mode == 1) {
                EXPECT_EQ(cpu.waveform, waveform_pattern()) << picture.name << ", mode " << mode;
                EXPECT_EQ(gpu.waveform, waveform_pattern()) << picture.name << ", mode " << mode;
                continue;
            }
            if (mode == vectorscope_mode) {
                expect_same_vectorscope(cpu, gpu, picture.name);
                continue;
            }
            const int parts = mode == 4 ? 3 : 1;
            for (int part = 0; part < parts; ++part)
                for (size_t channel = 0; channel < 3; ++channel) {
                    if (mode == 4 && static_cast<int>(channel) != part)
                        continue;
                    const WaveformDifference d = compare_waveforms(cpu.waveform, gpu.waveform, channel,
                                                                   part * 512 / parts, (part + 1) * 512 / parts);
                    EXPECT_LE(d.mean_rows, waveform_rows_tolerance)
                        << picture.name << ", mode " << mode << ", part " << part << ", channel " << channel;
                    EXPECT_LE(d.unmatched, mode == 4 ? parade_edge_columns : 0)
                        << picture.name << ", mode " << mode << ", channel " << channel;
                }
        }
}

// Vectorscope places ---------------------------------------------------

struct PatchCase {
    const char* name;
    Rgba8 colour;
    // Where Rec. 709 puts it: Cb and Cr of the display values.
    double cb;
    double cr;
};

// The brightest cell of the vectorscope square of a 512 x 256 scope picture.
std::pair<int, int> brightest_cell(const std::vector<uint8_t>& scope)
{
    std::pair<int, int> best{-1, -1};
    int best_sum = -1;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const uint8_t* p = scope.data() + (static_cast<size_t>(y) * 512 + static_cast<size_t>(x)) * 4;
            if (p[0] + p[1] + p[2] > best_sum) {
                best_sum = p[0] + p[1] + p[2];
                best = {x, y};
            }
        }
    return best;
}

// Cb and Cr computed here from the matrix's rows, not the passes' code.
PatchCase patch(const char* name, uint8_t r, uint8_t g, uint8_t b)
{
    const double y = (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255.0;
    return {name, {r, g, b, 255}, 0.5 * (b / 255.0 - y) / (1 - 0.0722), 0.5 * (r / 255.0 - y) / (1 - 0.2126)};
}

// A one-colour picture lands in one cell, where the matrix says, within one
// cell; the cells around it stay dark ground.
TEST_F(CrossCheck, VectorscopePlacesPatchesWhereRec709Says)
{
    const PatchCase cases[] = {
        patch("mid grey", 128, 128, 128), patch("black", 0, 0, 0),     patch("white", 255, 255, 255),
        patch("red", 255, 0, 0),          patch("green", 0, 255, 0),   patch("blue", 0, 0, 255),
        patch("yellow", 255, 255, 0),     patch("cyan", 0, 255, 255), patch("magenta", 255, 0, 255),
        patch("75 % red", 191, 0, 0),     patch("skin", 224, 172, 145),
    };
    for (const PatchCase& c : cases)
        for (const bool shaders : {false, true}) {
            const Scopes scope = scopes(picture_from([&c](int, int) { return c.colour; }), vectorscope_mode, shaders);
            const auto [x, y] = brightest_cell(scope.waveform);
            const double expected_x = (0.5 + c.cb * vectorscope_scale) * 256;
            const double expected_y = (0.5 - c.cr * vectorscope_scale) * 256;
            const char* side = shaders ? "shader" : "C++";
            EXPECT_LE(std::abs(x + 0.5 - expected_x), 1.0) << c.name << ", " << side;
            EXPECT_LE(std::abs(y + 0.5 - expected_y), 1.0) << c.name << ", " << side;
            const uint8_t* beside =
                scope.waveform.data() + (static_cast<size_t>(y) * 512 + static_cast<size_t>((x + 3) % 256)) * 4;
            EXPECT_EQ(beside[0] + beside[1] + beside[2], 3 * 12) << c.name << ", " << side;
        }
}

// Waveform traces ---------------------------------------------------------

// A grey picture as tall as a frame, darkest at the top and brightest at the
// bottom, every level on about four rows.
Image tall_ramp()
{
    constexpr int ramp_width = 64;
    constexpr int ramp_height = 1080;
    Image image = make_image(ramp_width, ramp_height, Rgba8{0, 0, 0, 255});
    for (int y = 0; y < ramp_height; ++y)
        for (int x = 0; x < ramp_width; ++x) {
            const uint8_t v = level(y, ramp_height);
            uint8_t* p = image.pixels.data() + (static_cast<size_t>(y) * ramp_width + static_cast<size_t>(x)) * 4;
            p[0] = v;
            p[1] = v;
            p[2] = v;
        }
    return image;
}

// Every column of a smooth ramp draws one trace from level 0 to 255 with no
// unlit row along it: no bands.
TEST_F(CrossCheck, RampWaveformIsOneContinuousTrace)
{
    const Image ramp = tall_ramp();
    for (const int32_t mode : {2, 3, 4})
        for (const bool shaders : {false, true}) {
            const Scopes scope = scopes(ramp, mode, shaders);
            const int parts = mode == 4 ? 3 : 1;
            for (int part = 0; part < parts; ++part) {
                const size_t channel = mode == 4 ? static_cast<size_t>(part) : 0;
                // The parade's inner edges: a column either side may belong
                // to the neighbouring third (see parade_edge_columns).
                const int first = part * 512 / parts + (part > 0 ? 1 : 0);
                const int last = (part + 1) * 512 / parts - (parts > 1 ? 2 : 0);
                size_t gaps = 0;
                for (int x = first; x < last; ++x)
                    for (int row = 0; row < 256; ++row)
                        if (scope.waveform[(static_cast<size_t>(row) * 512 + static_cast<size_t>(x)) * 4 + channel] <=
                            scope_floor)
                            ++gaps;
                EXPECT_EQ(gaps, 0u) << "mode " << mode << ", part " << part << (shaders ? ", shader" : ", C++");
            }
        }
}

// A cell's brightness follows how many of its column's pixels sit at its
// level: a few rows at one grey, most at another, and a level nobody has.
TEST_F(CrossCheck, WaveformBrightnessFollowsThePixelCount)
{
    constexpr uint8_t few = 200;
    constexpr uint8_t many = 60;
    // Four rows of a frame's height at `few`.
    Image picture = make_image(64, 1080, Rgba8{many, many, many, 255});
    std::fill(picture.pixels.begin(), picture.pixels.begin() + 64 * 4 * 4, few);
    for (const bool shaders : {false, true}) {
        const Scopes scope = scopes(picture, 2, shaders);
        const auto at = [&scope](int x, uint8_t level) {
            return int{scope.waveform[(static_cast<size_t>(255 - level) * 512 + static_cast<size_t>(x)) * 4]};
        };
        for (const int x : {0, 255, 511}) {
            const char* side = shaders ? "shader" : "C++";
            EXPECT_GT(at(x, few), scope_floor) << x << ", " << side;
            EXPECT_GT(at(x, many), at(x, few) + 60) << x << ", " << side;
            EXPECT_EQ(at(x, 128), 12) << x << ", " << side; // the dark ground
        }
    }
}

} // namespace
} // namespace standin
