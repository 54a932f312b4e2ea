// The companion effects' passes in a host with both add-ons: the default
// grade leaves the scene alone, an edit in the overlay reaches the picture
// one frame later and comes back from a saved preset in a fresh host, the
// curve texture is applied, techniques switch their passes, and the LUT
// pass follows the atlas bound to its semantic.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "companion_passes.hpp"
#include "demo_scene.hpp"
#include "grading_pass.hpp"
#include "lut_pass.hpp"
#include "runtime_preset.hpp"
#include "scene.hpp"
#include "scope_pass.hpp"
#include "screen.hpp"
#include "validation.hpp"
#include "temp_path.hpp"

namespace {

// The grading effect file, used for every grading uniform, texture and technique lookup below.
constexpr const char* fx = standin::grading_effect_file;
// The demo scene is built at this same size, so back-buffer bytes and scene bytes line up index by
// index.
constexpr standin::RuntimeOptions display{1280, 960};

// Builds one host with the companion passes and both add-ons, an effect runtime, and a screen
// showing the demo scene. The steps run in this order: working directory, passes, add-ons,
// runtime, effects, screen. The one frame it runs lets every test start after a first presented
// frame.
struct Session {
    Session()
    {
        std::filesystem::current_path(SAMPLES_DIR); // where the LUT add-on finds LUTs/
        standin::attach_companion_passes(host);
        for (const char* path : {GRADING_ADDON, LUT_ADDON}) {
            const standin::AddonLoadResult loaded = host.load_addon(path);
            EXPECT_TRUE(loaded.addon) << loaded.error;
        }
        runtime = &host.create_effect_runtime(host.create_device(), display);
        host.load_effects(*runtime, EFFECTS_DIR);
        screen.emplace(host);
        screen->set_scene(scene);
        screen->frames(1);
    }
    // The screen is reset before the host shuts down. After that, any validation message recorded
    // during the session fails the test, with the log as the message.
    ~Session()
    {
        screen.reset();
        host.shut_down();
        EXPECT_EQ(support::validation_log(host), "");
    }

    // Returns a copy of the back buffer's bytes, so it stays valid after later frames overwrite
    // the buffer.
    std::vector<uint8_t> back_buffer() const
    {
        const std::span<const uint8_t> pixels = runtime->device().pixels(runtime->back_buffer());
        return {pixels.begin(), pixels.end()};
    }

    standin::Host host;
    standin::EffectRuntime* runtime = nullptr;
    std::optional<standin::Screen> screen;
    standin::Image scene = standin::demo_scene(static_cast<int>(display.width), static_cast<int>(display.height));
};

// Returns the largest absolute byte difference; {10,20} against {12,15}, for example, gives 5. A
// size mismatch starts the result at 256, above any byte difference, so it fails every tolerance
// used here.
int largest_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    int largest = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

// Red minus blue over the whole picture.
double warmth(const std::vector<uint8_t>& rgba)
{
    // Takes the mean over pixels, reading RGBA with a stride of 4. A single pixel with red 200 and
    // blue 100 gives 100.
    double sum = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        sum += rgba[i] - rgba[i + 2];
    return sum / static_cast<double>(rgba.size() / 4);
}

TEST(CompanionEffects, DefaultValuesLeaveTheSceneWithinOneStep)
{
    Session s;
    s.screen->frames(1);
    EXPECT_LE(largest_difference(s.back_buffer(), s.scene.pixels), 1);
    // The scopes ran on it: the luma bins add up to one.
    const standin::EffectTexture* histogram = s.runtime->texture(fx, standin::histogram_texture_name);
    ASSERT_NE(histogram, nullptr);
    const std::vector<float> bins = s.runtime->device().float_pixels(histogram->resource);
    double luma_total = 0;
    // The bins are RGBA float texels. Starting at index 3 with a step of 4 sums the fourth channel
    // of each bin.
    for (size_t i = 3; i < bins.size(); i += 4)
        luma_total += bins[i];
    EXPECT_NEAR(luma_total, 1.0, 1e-3);
}

TEST(CompanionEffects, AnOverlayEditGradesTheNextFrameAndComesBackFromThePreset)
{
    const std::filesystem::path preset = support::temp_path("warm_grade.ini");
    std::vector<uint8_t> graded;
    {
        Session s;
        const standin::DrawnItem* drag = s.screen->find_item("Varorer+/main/Temperature/##");
        ASSERT_NE(drag, nullptr);
        const ImVec2 at = standin::centre(*drag);
        // Press at the drag's centre, run a frame, move 120 pixels right, run another frame, then
        // release. The value changes during the overlay of that second frame.
        s.screen->move_mouse(at);
        s.screen->press(standin::MouseButton::left);
        s.screen->frames(1);
        s.screen->move_mouse({at.x + 120, at.y});
        s.screen->frames(1);
        s.screen->release(standin::MouseButton::left);
        // The overlay changed the value after this frame's effects ran.
        EXPECT_LE(largest_difference(s.back_buffer(), s.scene.pixels), 1);
        const float before = s.runtime->uniform_values<float>(fx, "E_TEMP").at(0);

        // Only the next frame's effects see the new temperature, so it has to be both higher and
        // visibly warmer.
        s.screen->frames(1);
        const float temperature = s.runtime->uniform_values<float>(fx, "E_TEMP").at(0);
        ASSERT_GT(temperature, before);
        graded = s.back_buffer();
        EXPECT_GT(warmth(graded), warmth(s.scene.pixels) + 1.0);

        // The preset is saved inside the scope, so the first session is destroyed and validated
        // before the fresh one starts.
        std::string error;
        ASSERT_TRUE(standin::save_preset(*s.runtime, preset, error)) << error;
    }
    Session fresh;
    EXPECT_LE(largest_difference(fresh.back_buffer(), fresh.scene.pixels), 1);
    const standin::PresetLoad load = standin::load_preset(fresh.host, *fresh.runtime, preset);
    ASSERT_TRUE(load.loaded);
    fresh.screen->frames(1);
    // The fresh session starts ungraded. After the preset loads, one frame must reproduce the
    // graded picture byte for byte.
    EXPECT_EQ(largest_difference(fresh.back_buffer(), graded), 0);
}

TEST(CompanionEffects, AFlatMasterCurveGivesAFlatImage)
{
    Session s;
    // Two nodes, (0, 0.5) and (1, 0.5), give a curve that outputs 0.5 for every input. The
    // tolerance below therefore accepts 127 or 128 in every colour channel.
    ASSERT_TRUE(s.runtime->set_uniform_values<float>(fx, "EXT_CURVES_NODE_COORDS_RGB0", {0.0f, 0.5f}));
    ASSERT_TRUE(s.runtime->set_uniform_values<float>(fx, "EXT_CURVES_NODE_COORDS_RGB1", {1.0f, 0.5f}));
    s.host.set_current_preset_path(*s.runtime, "flat.ini"); // the add-on reads the curve and uploads it
    s.screen->frames(1);
    const std::vector<uint8_t> pixels = s.back_buffer();
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        for (size_t k = 0; k < 3; ++k)
            ASSERT_NEAR(pixels[i + k], 127.5, 0.5) << "pixel " << i / 4;
}

TEST(CompanionEffects, EachPassRunsOnlyWhileItsTechniqueIsEnabled)
{
    Session s;
    // Exposure is raised so that enabling the grade changes the scene by more than 10 in some
    // byte.
    ASSERT_TRUE(s.runtime->set_uniform_values<float>(fx, "E_EXPOSURE", {0.5f}));
    s.host.set_current_preset_path(*s.runtime, "bright.ini");
    ASSERT_TRUE(s.runtime->set_technique_state(fx, standin::grading_technique, false));
    ASSERT_TRUE(s.runtime->set_technique_state(fx, standin::histogram_technique, false));
    const standin::EffectTexture* histogram = s.runtime->texture(fx, standin::histogram_texture_name);
    ASSERT_NE(histogram, nullptr);
    // 256 texels of 4 floats, all zero. The histogram staying zero across both frames shows that
    // its pass never ran, even after the grade is switched back on.
    const std::vector<float> zeros(256 * 4, 0.0f);
    ASSERT_TRUE(s.runtime->device().write_pixels(histogram->resource, std::span<const float>(zeros)));

    s.screen->frames(1);
    EXPECT_LE(largest_difference(s.back_buffer(), s.scene.pixels), 1);
    EXPECT_EQ(s.runtime->device().float_pixels(histogram->resource), zeros);

    ASSERT_TRUE(s.runtime->set_technique_state(fx, standin::grading_technique, true));
    s.screen->frames(1);
    EXPECT_GT(largest_difference(s.back_buffer(), s.scene.pixels), 10);
    EXPECT_EQ(s.runtime->device().float_pixels(histogram->resource), zeros);
}

TEST(CompanionEffects, TheScopeTextureIsDrawnOnlyInWaveformAndVectorscopeModes)
{
    Session s;
    const standin::EffectTexture* scope = s.runtime->texture(fx, standin::waveform_texture_name);
    ASSERT_NE(scope, nullptr);
    const std::span<const uint8_t> texels = s.runtime->device().pixels(scope->resource);
    // The texture is filled with 0x33 before each frame. Afterwards it must be untouched for modes
    // 0 and 1 and overwritten for modes 2, 4 and 5.
    const std::vector<uint8_t> marker(texels.size(), 0x33);
    for (const int32_t mode : {0, 1, 2, 4, 5}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(s.runtime->set_uniform_values<int32_t>(fx, "EXT_HISTOGRAM_MODE", {mode}));
        s.host.set_current_preset_path(*s.runtime, "scope.ini");
        ASSERT_TRUE(s.runtime->device().write_pixels(scope->resource, std::span<const uint8_t>(marker)));
        s.screen->frames(1);
        const std::span<const uint8_t> after = s.runtime->device().pixels(scope->resource);
        EXPECT_EQ(std::equal(after.begin(), after.end(), marker.begin(), marker.end()), mode < 2);
    }
}

// A NaN temperature reads back as 6500. An infinite first component in the red band reads as 0,
// while the finite 0.25 next to it is kept.
TEST(CompanionEffects, UniformsThatAreNotFiniteReadAsDefaults)
{
    Session s;
    ASSERT_TRUE(s.runtime->set_uniform_values<float>(fx, "E_TEMP", {std::nanf("")}));
    ASSERT_TRUE(s.runtime->set_uniform_values<float>(fx, "E_COLORISTA_HSL_RED", {INFINITY, 0.25f, 0.0f}));
    const standin::GradingValues values = standin::read_grading_values(*s.runtime);
    EXPECT_EQ(values.temperature, 6500.0f);
    EXPECT_EQ(values.hue_bands[0][0], 0.0f);
    EXPECT_EQ(values.hue_bands[0][1], 0.25f);
}

// Eight levels per axis and eight tiles per strip.
constexpr uint32_t atlas_size = 8;

// Spreads 0..7 evenly over 0..255, giving 0, 36, 73, 109, 146, 182, 219 and 255.
uint8_t atlas_level(uint32_t i)
{
    return static_cast<uint8_t>(std::lround(i * 255.0 / (atlas_size - 1)));
}

// Binds an atlas of one strip per look to the LUT semantic, the way the
// add-on binds its own, and points the effect at strip `strip`.
template <typename... Looks>
void bind_atlas(Session& s, int strip, Looks... looks)
{
    std::vector<uint8_t> rgba;
    // Within a strip, x runs fastest inside a tile, t chooses the tile and y the row, so look
    // receives levels of x, y and t as red, green and blue. Each strip is 64 texels wide and 8
    // rows tall.
    const auto add_strip = [&](auto look) {
        for (uint32_t y = 0; y < atlas_size; ++y)
            for (uint32_t t = 0; t < atlas_size; ++t)
                for (uint32_t x = 0; x < atlas_size; ++x) {
                    const std::array<uint8_t, 3> c = look(atlas_level(x), atlas_level(y), atlas_level(t));
                    rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
                }
    };
    (add_strip(looks), ...);
    standin::Device& device = s.runtime->device();
    const host::Resource texture = device.create_host_texture(atlas_size * atlas_size, atlas_size * sizeof...(looks),
                                                              host::Format::r8g8b8a8_unorm,
                                                              host::ResourceUsage::shader_resource);
    EXPECT_TRUE(device.write_pixels(texture, std::span<const uint8_t>(rgba)));
    const host::ResourceView view = device.create_host_view(texture);
    const char* lut = standin::lut_effect_file;
    EXPECT_TRUE(s.runtime->set_uniform_values<uint32_t>(lut, "ZOVODOV_ATLAS_TILE_SIZE", {static_cast<uint32_t>(atlas_size)}));
    EXPECT_TRUE(s.runtime->set_uniform_values<uint32_t>(lut, "ZOVODOV_ATLAS_TILE_AMT", {static_cast<uint32_t>(atlas_size)}));
    EXPECT_TRUE(s.runtime->set_uniform_values<int32_t>(lut, "ZOVODOV_ATLAS_IDX", {strip}));
    // Binds the new view to the LUT semantic, the one the LUT pass samples.
    s.runtime->update_texture_bindings(standin::lut_semantic, view, {});
}

std::array<uint8_t, 3> same(uint8_t r, uint8_t g, uint8_t b)
{
    return {r, g, b};
}

std::array<uint8_t, 3> inverse(uint8_t r, uint8_t g, uint8_t b)
{
    return {static_cast<uint8_t>(255 - r), static_cast<uint8_t>(255 - g), static_cast<uint8_t>(255 - b)};
}

TEST(CompanionEffects, TheLutPassLooksUpTheBoundStrip)
{
    Session s;
    bind_atlas(s, 1, same, inverse);
    s.screen->frames(1);
    // Every colour channel is inverted and alpha is left as it was, matching strip 1, the inverse
    // look.
    std::vector<uint8_t> inverted = s.scene.pixels;
    for (size_t i = 0; i < inverted.size(); ++i)
        if (i % 4 != 3)
            inverted[i] = static_cast<uint8_t>(255 - inverted[i]);
    EXPECT_LE(largest_difference(s.back_buffer(), inverted), 1);

    const char* lut = standin::lut_effect_file;
    ASSERT_TRUE(s.runtime->set_uniform_values<int32_t>(lut, "ZOVODOV_ATLAS_IDX", {0}));
    s.screen->frames(1);
    EXPECT_LE(largest_difference(s.back_buffer(), s.scene.pixels), 1);

    // Unbound (view 0), as when the add-on has no image: the scene passes through.
    ASSERT_TRUE(s.runtime->set_uniform_values<int32_t>(lut, "ZOVODOV_ATLAS_IDX", {1}));
    s.runtime->update_texture_bindings(standin::lut_semantic, {}, {});
    s.screen->frames(1);
    EXPECT_LE(largest_difference(s.back_buffer(), s.scene.pixels), 1);
}

TEST(CompanionEffects, EffectsRunInTheOrderOfTheirFileNames)
{
    // The grade turns everything grey, then the LUT halves blue: greys come
    // out yellowish. The other order would leave plain greys.
    Session s;
    ASSERT_TRUE(s.runtime->set_uniform_values<float>(fx, "E_SATURATION", {-1.0f}));
    s.host.set_current_preset_path(*s.runtime, "grey.ini");
    // Strip 0 keeps red and green and halves blue.
    bind_atlas(s, 0, [](uint8_t r, uint8_t g, uint8_t b) { return std::array<uint8_t, 3>{r, g, static_cast<uint8_t>(b / 2)}; });
    s.screen->frames(1);
    const std::vector<uint8_t> pixels = s.back_buffer();
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        // Red must match green within 1, and blue must be half of green within 1.5, across every
        // pixel.
        ASSERT_LE(std::abs(pixels[i] - pixels[i + 1]), 1) << "pixel " << i / 4;
        ASSERT_NEAR(pixels[i + 2], pixels[i + 1] / 2.0, 1.5) << "pixel " << i / 4;
    }
}

} // namespace
