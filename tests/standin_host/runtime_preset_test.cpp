// Presets saved from and loaded into a runtime, and the dumps of an effect's
// textures and uniforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dumps.hpp"
#include "runtime_preset.hpp"

namespace {

// Name of the effect file that the helpers and most calls use as the key for its uniforms,
// techniques and textures in the runtime.
const char* const probe = "probe.fx";

// Each test gets a fresh host with the PROBE_A add-on, one device, one effect runtime with the
// effects from TEST_EFFECTS_DIR, and its own scratch folder that is removed afterwards.
class PresetTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion here ends the test before any member is set, so no test body runs with
        // a null runtime.
        const standin::AddonLoadResult loaded = host.load_addon(PROBE_A);
        ASSERT_TRUE(loaded.addon) << loaded.error;
        // The module handle is kept so that preset_events reads only this add-on's lines from the
        // host log.
        addon = loaded.addon->module;
        device = &host.create_device();
        runtime = &host.create_effect_runtime(*device);
        // Effects are loaded before any test touches probe.fx. The untouched values the tests
        // compare against (Gain 1.5, Mode -2, Count 7, Tint 1, 0.5, 0.25) are the values the
        // runtime holds right after this load.
        host.load_effects(*runtime, TEST_EFFECTS_DIR);
        // create_directories also succeeds when the folder is still there from an earlier run.
        std::filesystem::create_directories(folder);
    }

    // Runs whether the test passed or failed, and deletes the folder with everything written into
    // it.
    void TearDown() override { std::filesystem::remove_all(folder); }

    // Writes the text byte for byte, in binary mode so newlines are not translated. The temporary
    // stream is flushed and closed at the end of its statement, so the file is complete before the
    // path is returned.
    std::filesystem::path write_file(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Counts this add-on's log lines that start with "preset ". The tests use the count to check
    // that each successful load notifies the add-on exactly once, and that saving or failing to
    // load notifies it never.
    size_t preset_events() const
    {
        size_t count = 0;
        for (const std::string& line : host.log_texts(addon))
            count += line.starts_with("preset ") ? 1 : 0;
        return count;
    }

    // Shortcut for reading a probe.fx uniform as an array of T.
    template <typename T>
    std::vector<T> values(const char* name) const
    {
        return runtime->uniform_values<T>(probe, name);
    }

    // One folder per test: CTest runs tests of this fixture side by side.
    const std::filesystem::path folder =
        testing::TempDir() + "standin_preset_test_" + testing::UnitTest::GetInstance()->current_test_info()->name();
    // device and runtime point at objects obtained from this host, and they are used only while
    // the host exists.
    standin::Host host;
    host::ModuleHandle addon = nullptr;
    standin::Device* device = nullptr;
    standin::EffectRuntime* runtime = nullptr;
};

// Saves a preset, overwrites every saved value with a different one, loads the preset again and
// expects each saved value back. The values probe edge cases: a tiny negative float, a NaN, an
// unsigned number above the int32 range, and false.
TEST_F(PresetTest, SavedValuesComeBackOnLoadAndTheAddOnsAreTold)
{
    runtime->set_uniform_values<float>(probe, "Gain", {0.1f});
    runtime->set_uniform_values<float>(probe, "Tint", {-1e-7f, 3.25f, std::nanf("")});
    runtime->set_uniform_values<int32_t>(probe, "Mode", {-7});
    runtime->set_uniform_values<uint32_t>(probe, "Count", {4000000000u});
    runtime->set_uniform_values<bool>(probe, "Enabled", {false});
    // A disabled technique, so the saved file has to carry technique states as well as values.
    runtime->set_technique_state(probe, "ProbeHistogram", false);
    using Order = std::vector<standin::TechniqueRef>;
    // The order puts second.fx first and reorders probe.fx's techniques, so restoring it is
    // visible as a change.
    const Order saved_order = {{"second.fx", "Second"}, {probe, "Probe"}, {probe, "ProbeHistogram"}};
    runtime->set_technique_order(saved_order);
    const std::filesystem::path path = folder / "saved.ini";
    std::string error;
    ASSERT_TRUE(standin::save_preset(*runtime, path, error)) << error;

    // Every value differs from the saved one, so matching values after the load can only come from
    // the preset.
    runtime->set_uniform_values<float>(probe, "Gain", {2});
    runtime->set_uniform_values<float>(probe, "Tint", {0, 0, 0});
    runtime->set_uniform_values<int32_t>(probe, "Mode", {3});
    runtime->set_uniform_values<uint32_t>(probe, "Count", {1});
    runtime->set_uniform_values<bool>(probe, "Enabled", {true});
    runtime->set_technique_state(probe, "ProbeHistogram", true);
    // second.fx Gain was not touched before saving, so the preset holds its value at that time
    // (0.5). Changing it to 9 shows that the load also sets uniforms of effects other than
    // probe.fx.
    runtime->set_uniform_values<float>("second.fx", "Gain", {9});
    // Only two entries, in a different order, so the load has to rebuild the full three-entry
    // order.
    runtime->set_technique_order(Order{{probe, "ProbeHistogram"}, {probe, "Probe"}});
    // Saving and setting values do not notify the add-on.
    EXPECT_EQ(preset_events(), 0u);

    const standin::PresetLoad load = standin::load_preset(host, *runtime, path);
    EXPECT_TRUE(load.loaded);
    // The streamed message is evaluated only when the expectation fails, which is when problems is
    // non-empty, so front() then has an element.
    EXPECT_TRUE(load.problems.empty()) << load.problems.front();
    EXPECT_EQ(values<float>("Gain"), std::vector<float>{0.1f});
    const std::vector<float> tint = values<float>("Tint");
    ASSERT_EQ(tint.size(), 3u);
    // Exact float equality: the text form in the file must give back the same bits, e.g. -1e-7
    // with no rounding.
    EXPECT_EQ(tint[0], -1e-7f);
    EXPECT_EQ(tint[1], 3.25f);
    // NaN never compares equal, even to itself, so only its NaN-ness is checked.
    EXPECT_TRUE(std::isnan(tint[2]));
    EXPECT_EQ(values<int32_t>("Mode"), std::vector<int32_t>{-7});
    // 4000000000 is above INT32_MAX (2147483647), so the value must stay unsigned all the way
    // through the file.
    EXPECT_EQ(values<uint32_t>("Count"), std::vector<uint32_t>{4000000000u});
    EXPECT_EQ(values<bool>("Enabled"), std::vector<bool>{false});
    EXPECT_EQ(runtime->technique_state(probe, "ProbeHistogram"), false);
    EXPECT_EQ(runtime->technique_state(probe, "Probe"), true);
    EXPECT_EQ(runtime->uniform_values<float>("second.fx", "Gain"), std::vector<float>{0.5f});
    EXPECT_EQ(runtime->technique_order(), saved_order);

    // One successful load gives exactly one notification, and its text carries the preset's path.
    EXPECT_EQ(preset_events(), 1u);
    EXPECT_EQ(host.log_texts(addon).back(), "preset " + path.string());

    // A preset from before techniques had an order leaves it as it is.
    const std::filesystem::path older_file = write_file("older.ini", "[probe.fx]\nGain=1\n");
    // This file has no order lines, so the runtime's order must be the one restored by the
    // previous load.
    const standin::PresetLoad older = standin::load_preset(host, *runtime, older_file);
    EXPECT_TRUE(older.loaded);
    EXPECT_EQ(runtime->technique_order(), saved_order);
}

TEST_F(PresetTest, LoadsWhatItCanAndReportsTheRest)
{
    // Every line holds a different problem: an order entry for an effect that is not loaded, a
    // whole section for that effect, an unknown technique, too many components (2 for a float),
    // too few (1 for a float3), a fraction for an int, a negative value for a uint, an unknown
    // uniform. Lines without a problem are there to show they still apply.
    const std::filesystem::path path = write_file("partial.ini",
                                                  "order gone.fx/Probe\n"
                                                  "order probe.fx/ProbeHistogram\n"
                                                  "[gone.fx]\n"
                                                  "Gain=1\n"
                                                  "[probe.fx]\n"
                                                  "technique Probe=off\n"
                                                  "technique Vanished=on\n"
                                                  "Gain=2.5,7\n"
                                                  "Tint=0.5\n"
                                                  "Mode=1.5\n"
                                                  "Count=-1\n"
                                                  "Missing=3\n"
                                                  "Enabled=0\n");
    const standin::PresetLoad load = standin::load_preset(host, *runtime, path);
    EXPECT_TRUE(load.loaded);
    // The problems come in the order of the file's lines: order entries first, then each section
    // from top to bottom.
    const std::vector<std::string> expected = {
        "the order names 'gone.fx/Probe', which is not loaded; skipped",
        "effect 'gone.fx' is not loaded; its section was skipped",
        "probe.fx: no technique 'Vanished'",
        "probe.fx: 'Gain' has 2 components in the preset and 1 in the effect (float); set the first 1",
        "probe.fx: 'Tint' has 1 components in the preset and 3 in the effect (float3); set the first 1",
        "probe.fx: value of 'Mode' does not fit its type int; left as it was",
        "probe.fx: value of 'Count' does not fit its type uint; left as it was",
        "probe.fx: no uniform 'Missing'",
    };
    EXPECT_EQ(load.problems, expected);
    EXPECT_EQ(runtime->technique_state(probe, "Probe"), false);
    // Of "2.5,7" only the first component fits a float, so Gain becomes 2.5.
    EXPECT_EQ(values<float>("Gain"), std::vector<float>{2.5f});
    // Only the first Tint component is set: 1, 0.5, 0.25 becomes 0.5, 0.5, 0.25, and the other two
    // keep their earlier values.
    EXPECT_EQ(values<float>("Tint"), (std::vector<float>{0.5f, 0.5f, 0.25f}));
    // 1.5 does not fit an int and -1 does not fit a uint, so Mode stays -2 and Count stays 7.
    EXPECT_EQ(values<int32_t>("Mode"), std::vector<int32_t>{-2});
    EXPECT_EQ(values<uint32_t>("Count"), std::vector<uint32_t>{7});
    EXPECT_EQ(values<bool>("Enabled"), std::vector<bool>{false});
    // The skipped gone.fx entry leaves only ProbeHistogram named, so it goes first. The techniques
    // the order does not name follow it.
    EXPECT_EQ(runtime->technique_order(), (std::vector<standin::TechniqueRef>{
                                              {probe, "ProbeHistogram"}, {probe, "Probe"}, {"second.fx", "Second"}}));
    // A load with problems still counts as loaded and notifies the add-on once.
    EXPECT_EQ(preset_events(), 1u);
}

TEST_F(PresetTest, DamagedOrMissingPresetChangesNothing)
{
    struct Case {
        std::filesystem::path path;
        std::string problem;
    };
    const std::filesystem::path damaged = write_file("damaged.ini", "[probe.fx]\nGain=0.25\nGain 3\n");
    // A missing file is reported with its path and no line number.
    const Case cases[] = {
        {damaged, damaged.string() + ":3: "},
        {folder / "none.ini", (folder / "none.ini").string() + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const standin::PresetLoad load = standin::load_preset(host, *runtime, c.path);
        EXPECT_FALSE(load.loaded);
        ASSERT_FALSE(load.problems.empty());
        // rfind with position 0 only finds a match that starts at index 0, so this is a
        // starts-with test.
        EXPECT_EQ(load.problems[0].rfind(c.problem, 0), 0u) << load.problems[0];
    }
    EXPECT_EQ(values<float>("Gain"), std::vector<float>{1.5f});
    EXPECT_EQ(preset_events(), 0u);
}

TEST_F(PresetTest, UnwritablePresetIsRefusedWithTheReason)
{
    std::string error;
    // The missing folder is not created, and the error names the part of the path that is missing.
    EXPECT_FALSE(standin::save_preset(*runtime, folder / "no such folder" / "p.ini", error));
    EXPECT_NE(error.find("no such folder"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------
// Dumps

using DumpTest = PresetTest;

TEST_F(DumpTest, TexturePictureIsWhatWasUploaded)
{
    // Through the host interface, as an add-on uploads.
    const uint8_t texels[4 * 2 * 4] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                       17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
    // 4 by 2 RGBA8 texels make 32 bytes, and the picture must give them back byte for byte in the
    // same order.
    runtime->update_texture(runtime->find_texture_variable(probe, "ProbeTex"), 4, 2, texels);
    std::string error;
    const std::optional<standin::Image> picture = standin::texture_picture(*runtime, probe, "ProbeTex", error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->width, 4);
    EXPECT_EQ(picture->height, 2);
    EXPECT_EQ(picture->pixels, std::vector<uint8_t>(std::begin(texels), std::end(texels)));

    // Float texels, clamped to [0, 1].
    std::vector<float> floats(256 * 4, 0.5f);
    // The first texel is (-1, 2, NaN, 0.2). Clamped and scaled to 0..255 it becomes 0, 255, 0 and
    // 51 (0.2 * 255). Every other channel is 0.5, which gives 128 (127.5 rounded up).
    floats[0] = -1;
    floats[1] = 2;
    floats[2] = std::nanf("");
    floats[3] = 0.2f;
    // This texture is filled through the device's own pixel write rather than through
    // update_texture. The 256 * 4 floats are four channels for each of 256 texels.
    const standin::EffectTexture* histogram = runtime->texture(probe, "ProbeFloatTex");
    ASSERT_TRUE(device->write_pixels(histogram->resource, std::span<const float>(floats)));
    const std::optional<standin::Image> scaled = standin::texture_picture(*runtime, probe, "ProbeFloatTex", error);
    ASSERT_TRUE(scaled) << error;
    // Only the first five bytes are compared: the first texel plus the red channel of the second,
    // which stands for all the 0.5 channels.
    EXPECT_EQ(std::vector<uint8_t>(scaled->pixels.begin(), scaled->pixels.begin() + 5),
              (std::vector<uint8_t>{0, 255, 0, 51, 128}));
}

// AtlasTex shows whatever resource view is bound to the semantic PROBE_ATLAS. The test binds a
// single 40, 50, 60, 70 texel, checks that the picture shows it, then destroys it and expects an
// error instead of a picture.
TEST_F(DumpTest, TexturePictureShowsTheTextureBoundToItsSemantic)
{
    host::ResourceDesc desc;
    desc.type = host::ResourceType::texture_2d;
    desc.width = 1;
    desc.height = 1;
    desc.format = host::Format::r8g8b8a8_unorm;
    desc.heap = host::MemoryHeap::gpu_only;
    desc.usage = host::ResourceUsage::shader_resource;
    uint8_t texel[4] = {40, 50, 60, 70};
    host::SubresourceData data{texel, 4, 4};
    host::Resource atlas;
    ASSERT_TRUE(device->create_resource(desc, &data, host::ResourceUsage::shader_resource, &atlas, nullptr));
    host::ResourceViewDesc view_desc{host::ResourceViewType::texture_2d, host::Format::r8g8b8a8_unorm};
    host::ResourceView view;
    ASSERT_TRUE(device->create_resource_view(atlas, host::ResourceUsage::shader_resource, view_desc, &view));
    runtime->update_texture_bindings("PROBE_ATLAS", view, view);

    std::string error;
    const std::optional<standin::Image> picture = standin::texture_picture(*runtime, probe, "AtlasTex", error);
    ASSERT_TRUE(picture) << error;
    EXPECT_EQ(picture->pixels, (std::vector<uint8_t>{40, 50, 60, 70}));

    device->destroy_resource_view(view);
    device->destroy_resource(atlas);
    // Once the bound view and resource are destroyed, texture_picture fails and names the texture
    // in its error.
    EXPECT_FALSE(standin::texture_picture(*runtime, probe, "AtlasTex", error));
    EXPECT_EQ(error, "the texture bound to probe.fx AtlasTex no longer exists");
}

TEST_F(DumpTest, MissingEffectsAndTexturesAreNamed)
{
    std::string error;
    EXPECT_FALSE(standin::texture_picture(*runtime, "gone.fx", "ProbeTex", error));
    EXPECT_EQ(error, "effect 'gone.fx' is not loaded");
    // Gain exists in probe.fx, but it is a uniform and not a texture.
    EXPECT_FALSE(standin::texture_picture(*runtime, probe, "Gain", error));
    EXPECT_EQ(error, "no texture 'Gain' in probe.fx");
    // describe_uniforms gives an empty result instead of text for an effect that is not loaded.
    EXPECT_FALSE(standin::describe_uniforms(*runtime, "gone.fx"));
}

TEST_F(DumpTest, UniformTextListsTechniquesThenUniformsInDeclarationOrder)
{
    runtime->set_technique_state(probe, "ProbeHistogram", false);
    runtime->set_uniform_values<float>(probe, "Gain", {0.1f});
    // Technique lines come first, then one line per uniform in declaration order, formatted as
    // type, name, " = " and the components joined by ", ". Gain set to 0.1f prints as 0.1, its
    // shortest form, and Unset prints as 0.
    EXPECT_EQ(standin::describe_uniforms(*runtime, probe), "technique Probe = on\n"
                                                           "technique ProbeHistogram = off\n"
                                                           "float Gain = 0.1\n"
                                                           "float3 Tint = 1, 0.5, 0.25\n"
                                                           "float2 Coords = 0.25, 0.75\n"
                                                           "int Mode = -2\n"
                                                           "uint Count = 7\n"
                                                           "bool Enabled = true\n"
                                                           "int4 Ints = 1, 2, 3, 4\n"
                                                           "float Unset = 0\n");
}

} // namespace
