// The VarorerAddon library in the stand-in host, with the grading effect.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "core/grading_state.hpp"
#include "core/tone_curve.hpp"
#include "effect_variant.hpp"
#include "addon_fixture.hpp"
#include "standin_host.hpp"
#include "table_case.hpp"
#include "private_record.hpp"

namespace {

using standin::Call;

// File name of the grading effect. Every uniform, texture and technique lookup in these tests is
// keyed by it, and effect_without_texture writes its copy under the same name, so lookups still
// work in the variant folder.
constexpr const char* fx = "Roradevu_VARORER+.fx";

// Fixture shared by all grading tests. SetUp loads the add-on, but runtime and state stay null
// until start or create_runtime, so a test must call one of them before any helper that reads
// either.
class GradingAddon : public support::AddonFixture {
protected:
    void SetUp() override { load(VARORER_ADDON); }

    // A runtime (event 9), then the effects of `folder` (event 78); an empty
    // folder loads none.
    void start(const std::filesystem::path& folder = EFFECTS_DIR)
    {
        // The runtime comes first, so the effect-load event that follows finds the add-on's record
        // already attached and reads the effect's variables into it.
        create_runtime();
        host.load_effects(*runtime, folder);
    }

    // A runtime (event 9) and the add-on's record on it; no effects yet.
    void create_runtime()
    {
        // create_effect_runtime raises the creation event, in which the add-on stores its
        // GradingState under private_data_key; fetching it right after checks that the record was
        // attached.
        runtime = &host.create_effect_runtime(*device);
        state = support::private_record<grading::GradingState>(*runtime, grading::private_data_key);
        ASSERT_NE(state, nullptr);
    }

    // Only lines logged by the add-on's own module, in logged order, so other modules' output
    // cannot disturb the expected lists.
    std::vector<std::string> log() const { return host.log_texts(addon->module); }

    template <typename T>
    std::vector<T> values(const char* name) const
    {
        return runtime->uniform_values<T>(fx, name);
    }

    template <typename T>
    void set_values(const char* name, std::vector<T> values)
    {
        // Writes straight into the runtime without raising any event, so the add-on does not
        // notice until something makes it read again. The uniform's name is printed if the write
        // is refused.
        ASSERT_TRUE(runtime->set_uniform_values<T>(fx, name, values)) << name;
    }

    // Texel i of "CurvesLUTTex" as four bytes.
    std::vector<uint8_t> curve_texel(size_t i) const
    {
        // Four bytes per texel, so texel 64 is bytes 256 to 259 of the pixels. The effect must
        // declare CurvesLUTTex, since the texture found here is dereferenced directly.
        const standin::EffectTexture* texture = runtime->texture(fx, "CurvesLUTTex");
        const std::span<const uint8_t> pixels = device->pixels(texture->resource);
        return {pixels.begin() + 4 * i, pixels.begin() + 4 * i + 4};
    }

    uint64_t writes() const
    {
        // Sums every call that changes the effect: the four typed uniform setters plus texture
        // uploads. Counts run from the last reset_call_counts, so tests reset just before the
        // frame they check and expect zero when nothing should be written.
        const standin::CallCounts calls = host.call_counts();
        return calls[Call::set_uniform_value_bool] + calls[Call::set_uniform_value_int] +
               calls[Call::set_uniform_value_uint] + calls[Call::set_uniform_value_float] +
               calls[Call::update_texture];
    }

    // Null until start or create_runtime; the host creates and destroys the runtime, and the
    // fixture only points at it.
    standin::EffectRuntime* runtime = nullptr;
    // The add-on's record on the runtime, fetched by key. Tests edit its values and dirty flags
    // directly, then run a frame to see what the add-on writes.
    grading::GradingState* state = nullptr;
};

// ---------------------------------------------------------------------------
// Registration and lifecycle

TEST_F(GradingAddon, SubscribesItsEventsInOrderThenItsOverlay)
{
    EXPECT_EQ(addon->name, "Varorer+");
    EXPECT_EQ(addon->description, "Extensive Framework for color grading");
    EXPECT_EQ(addon->api_version, 7u);

    std::vector<uint32_t> events;
    // Keeps only this module's subscriptions, in the order the host recorded them, so the expected
    // list checks both which events and their order.
    for (const standin::Subscription& s : host.subscriptions())
        if (s.owner == addon->module)
            events.push_back(static_cast<uint32_t>(s.event));
    // The order is part of the check. The numbers are the host's event ids, of which 9 is runtime
    // creation and 78 effect loading, as the fixture's helpers note.
    EXPECT_EQ(events, (std::vector<uint32_t>{0, 1, 9, 10, 78, 84, 76, 77}));
    ASSERT_EQ(host.overlays().size(), 1u);
    EXPECT_EQ(host.overlays()[0].title, "Varorer+");

    host.destroy_device(*device); // the add-on frees its record there, so before unloading
    ASSERT_TRUE(host.unload_addon(addon->module));
    // These check the host's whole lists, not just this module's entries, so anything else still
    // registered would fail them too.
    EXPECT_TRUE(host.subscriptions().empty());
    EXPECT_TRUE(host.overlays().empty());
}

// One logging scenario. name becomes the test name through case_name, folder is handed to start
// (empty loads no effect), and expected is the add-on's full log in order.
struct LogCase {
    const char* name;
    const char* folder;
    std::vector<std::string> expected;
};

using support::PrintTo;

class GradingLog : public GradingAddon, public testing::WithParamInterface<LogCase> {};

TEST_P(GradingLog, CreationThenEffectLoad)
{
    // The log is checked once, after both the creation event and the load event.
    start(GetParam().folder);
    EXPECT_EQ(log(), GetParam().expected);
}

// Without the effect, or with its variables renamed, the add-on reads at creation and at load but
// never logs "updating LUTs..."; that line appears only with the unmodified effect.
INSTANTIATE_TEST_SUITE_P(
    Effects, GradingLog,
    testing::Values(
        LogCase{"WithoutCompanionEffect", "",
                {"reading effect variables...", "initialization completed", "reading effect variables..."}},
        LogCase{"WithCompanionEffect", EFFECTS_DIR,
                {"reading effect variables...", "initialization completed", "reading effect variables...",
                 "updating LUTs..."}},
        LogCase{"WithRenamedVariables", RENAMED_EFFECTS_DIR,
                {"reading effect variables...", "initialization completed", "reading effect variables..."}}),
    support::case_name);

// failing_creations is how many resource creations the device refuses next, created is how many
// read-back textures must survive, and ready is the record's readback_ready flag afterwards.
struct ReadbackCase {
    const char* name;
    uint32_t failing_creations;
    size_t created;
    bool ready;
};

class GradingReadback : public GradingAddon, public testing::WithParamInterface<ReadbackCase> {};

TEST_P(GradingReadback, TexturesLiveExactlyAsLongAsTheRuntime)
{
    // Snapshot of resources alive before the runtime. It lets only textures made for the runtime
    // be counted below, and the device is later checked to return to exactly this list.
    const std::vector<host::Resource> device_textures = device->live_resources(); // the wheel images
    // FirstFails makes only the first of the three creations fail; AllFail makes all three fail.
    device->fail_next_resource_creations(GetParam().failing_creations);
    host.reset_call_counts();
    start();
    EXPECT_EQ(host.call_counts()[Call::create_resource], 3u); // every creation tried
    std::vector<host::Resource> live = device->live_resources();
    // Drops the snapshot's resources, leaving only those made during start.
    std::erase_if(live, [&](host::Resource r) { return std::ranges::count(device_textures, r) != 0; });
    ASSERT_EQ(live.size(), GetParam().created);
    // readback_ready is true only in AllCreated. One failed creation out of three leaves it false,
    // even though two textures exist.
    EXPECT_EQ(state->readback_ready, GetParam().ready);
    // Each read-back texture is a 256×1 row of RGBA 32-bit floats in a heap the CPU reads from,
    // created as a copy destination and left in that state.
    for (const host::Resource resource : live) {
        const standin::Texture* texture = device->texture(resource);
        EXPECT_EQ(texture->desc.width, 256u);
        EXPECT_EQ(texture->desc.height, 1u);
        EXPECT_EQ(texture->desc.format, host::Format::r32g32b32a32_float);
        EXPECT_EQ(texture->desc.heap, host::MemoryHeap::gpu_to_cpu);
        EXPECT_EQ(texture->desc.usage, host::ResourceUsage::copy_dest);
        EXPECT_EQ(texture->state, host::ResourceUsage::copy_dest);
    }

    // Destroying the runtime must free every read-back texture, in the partial case too. The
    // comparison is against the snapshot as an ordered vector.
    host.destroy_effect_runtime(*runtime);
    EXPECT_EQ(device->live_resources(), device_textures);
}

INSTANTIATE_TEST_SUITE_P(Creation, GradingReadback,
                         testing::Values(ReadbackCase{"AllCreated", 0, 3, true},
                                         ReadbackCase{"FirstFails", 1, 2, false},
                                         ReadbackCase{"AllFail", 3, 0, false}),
                         support::case_name);

// The device's record, not the runtime's, holds the wheel images. They exist with no runtime
// created at all.
TEST_F(GradingAddon, DeviceHoldsBothWheelPicturesUntilItIsDestroyed)
{
    const auto* pictures = support::private_record<const grading::DeviceState>(*device, grading::private_data_key);
    ASSERT_NE(pictures, nullptr);
    // Each tuple pairs an image with its expected size: the background 512×512, the colour balls
    // 512×256.
    for (const auto& [image, width, height] : {std::tuple{&pictures->wheel_background, 512u, 512u},
                                               std::tuple{&pictures->colour_balls, 512u, 256u}}) {
        EXPECT_TRUE(image->loaded);
        ASSERT_NE(image->texture_id, 0u);
        // The ImGui texture id is the view handle itself, and that view must resolve to a live
        // device texture of the stated size.
        EXPECT_EQ(image->texture_id, image->view.handle);
        const standin::Texture* texture = device->texture(device->get_resource_from_view(image->view));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->desc.width, width);
        EXPECT_EQ(texture->desc.height, height);
    }
    // Exactly the two image views: nothing else holds a view on the device.
    EXPECT_EQ(device->live_views().size(), 2u);

    // A texture or view left alive would be a validation message.
    host.destroy_device(*device);
}

// ---------------------------------------------------------------------------
// Parameters

TEST_F(GradingAddon, FirstWriteSendsEveryBindingOnceWithTheValuesJustRead)
{
    // At this point the record still holds its defaults, none of them read from the effect.
    create_runtime();
    runtime->read_effects(EFFECTS_DIR); // no event: the add-on has not seen it yet
    set_values<float>("E_TEMP", {4321});
    set_values<int32_t>("EXT_HISTOGRAM_MODE", {4});
    set_values<bool>("E_BYPASS_HDR", {true});
    set_values<float>("E_COLORISTA_HSL_CYAN", {0.125f, -0.25f, 0.5f});
    // Three RGB nodes given out of x order, node 1 at x 1 and node 2 at x 0.5, so the write-back
    // shows whether the add-on sorts them.
    set_values<uint32_t>("EXT_CURVES_NODE_COUNT_RGB", {3});
    set_values<float>("EXT_CURVES_NODE_COORDS_RGB1", {1, 1});
    set_values<float>("EXT_CURVES_NODE_COORDS_RGB2", {0.5f, 0.8f});
    host.reset_call_counts();

    // The reload raises the load event. The add-on reads every binding once, then writes each back
    // once with one call per uniform, whatever its component count.
    host.reload_effects(*runtime);

    const standin::CallCounts calls = host.call_counts();
    // The four uint writes are the node counts of RGB, R, G and B. The floats are 19 parameters, 8
    // hue bands, the three RGB nodes, and two default nodes each for R, G and B.
    EXPECT_EQ(calls[Call::set_uniform_value_int], 2u);
    EXPECT_EQ(calls[Call::set_uniform_value_bool], 6u);
    EXPECT_EQ(calls[Call::set_uniform_value_float], 19u + 8u + 3u + 2u + 2u + 2u); // parameters, bands, nodes
    EXPECT_EQ(calls[Call::set_uniform_value_uint], 4u);
    // One texture upload: the curve LUT rebuilt from the curves just read.
    EXPECT_EQ(calls[Call::update_texture], 1u);
    // Every get count equals its set count, so each binding was read exactly once.
    EXPECT_EQ(calls[Call::get_uniform_value_int], 2u);
    EXPECT_EQ(calls[Call::get_uniform_value_bool], 6u);
    EXPECT_EQ(calls[Call::get_uniform_value_float], 19u + 8u + 3u + 2u + 2u + 2u);

    EXPECT_EQ(values<float>("E_TEMP"), std::vector<float>{4321});
    EXPECT_EQ(state->params.temp.value, 4321.0f);
    EXPECT_EQ(values<int32_t>("EXT_HISTOGRAM_MODE"), std::vector<int32_t>{4});
    EXPECT_EQ(values<bool>("E_BYPASS_HDR"), std::vector<bool>{true});
    EXPECT_EQ(values<float>("E_COLORISTA_HSL_CYAN"), (std::vector<float>{0.125f, -0.25f, 0.5f}));
    // E_COLORISTA_HSL_CYAN is index 4 of hue_bands, just as E_COLORISTA_HSL_RED is index 0 in the
    // edit test below.
    EXPECT_EQ(state->params.hue_bands[4].value, (std::array<float, 3>{0.125f, -0.25f, 0.5f}));
    // Written back sorted by x.
    EXPECT_EQ(values<float>("EXT_CURVES_NODE_COORDS_RGB1"), (std::vector<float>{0.5f, 0.8f}));
    EXPECT_EQ(values<float>("EXT_CURVES_NODE_COORDS_RGB2"), (std::vector<float>{1, 1}));
    // After the write pass every binding is valid and none is left dirty.
    addon::for_each_binding(state->params, grading::parameter_bindings, [](const auto& binding) {
        EXPECT_TRUE(binding.valid) << binding.name;
        EXPECT_FALSE(binding.dirty) << binding.name;
    });
}

// The effect came after the runtime and no event told the add-on: its values
// were never read, so the defaults in the record must not overwrite them.
TEST_F(GradingAddon, BindingsNeverReadAreNeverWritten)
{
    create_runtime();
    runtime->read_effects(EFFECTS_DIR); // no event: the add-on has not seen it yet
    set_values<float>("E_TEMP", {4321});
    set_values<int32_t>("EXT_HISTOGRAM_MODE", {4});
    set_values<bool>("E_BYPASS_HDR", {true});
    set_values<float>("E_COLORISTA_HSL_CYAN", {0.125f, -0.25f, 0.5f});
    host.reset_call_counts();

    host.run_frame();
    EXPECT_EQ(writes(), 0u) << host.call_counts().describe();
    EXPECT_EQ(values<float>("E_TEMP"), std::vector<float>{4321});
    EXPECT_EQ(values<int32_t>("EXT_HISTOGRAM_MODE"), std::vector<int32_t>{4});
    EXPECT_EQ(values<bool>("E_BYPASS_HDR"), std::vector<bool>{true});
    EXPECT_EQ(values<float>("E_COLORISTA_HSL_CYAN"), (std::vector<float>{0.125f, -0.25f, 0.5f}));
    // Never read means not valid. The default stays dirty, but a binding must be valid before the
    // add-on writes it.
    EXPECT_FALSE(state->params.temp.valid);
    EXPECT_TRUE(state->params.temp.dirty);
}

// An add-on loaded while the effect already runs sees the runtime created
// with its effects in place and no reload after: it reads and writes every
// binding once, there and then.
TEST_F(GradingAddon, RuntimeCreatedWithItsEffectsLoadedWritesEveryBindingOnce)
{
    // Reset before creation, so the counts cover only this one creation with the effects already
    // in place.
    host.reset_call_counts();
    runtime = &host.create_loaded_effect_runtime(*device, EFFECTS_DIR);

    const standin::CallCounts calls = host.call_counts();
    EXPECT_EQ(calls[Call::set_uniform_value_int], 2u);
    EXPECT_EQ(calls[Call::set_uniform_value_bool], 6u);
    EXPECT_EQ(calls[Call::set_uniform_value_float], 19u + 8u + 4u * 2u); // parameters, bands, two nodes a curve
    EXPECT_EQ(calls[Call::set_uniform_value_uint], 4u);
    EXPECT_EQ(calls[Call::update_texture], 1u);
    // The LUTs are built during initialization here, so "updating LUTs..." comes before
    // "initialization completed", unlike the load-event order in the log cases.
    EXPECT_EQ(log(), (std::vector<std::string>{"reading effect variables...", "updating LUTs...",
                                                "initialization completed"}));

    host.reset_call_counts();
    host.run_frame();
    // Everything written at creation is clean, so the first frame writes nothing.
    EXPECT_EQ(writes(), 0u) << host.call_counts().describe();
}

TEST_F(GradingAddon, FrameWithoutEditsOnlyFetchesTheRecordAndReadsTheScopesBack)
{
    start();
    host.reset_call_counts();
    // Three frames, so each per-frame count must appear exactly three times.
    for (int i = 0; i < 3; ++i)
        host.run_frame();
    const standin::CallCounts calls = host.call_counts();
    // Each frame: the record at begin and finish, and the histogram read-back,
    // which runs whatever changed: lookups, barrier there and back, one copy,
    // one map.
    const std::vector<std::pair<Call, uint64_t>> per_frame = {
        {Call::get_private_data, 2},  {Call::get_device, 1},
        {Call::find_texture_variable, 1}, {Call::get_texture_binding, 1},
        {Call::get_resource_from_view, 1}, {Call::get_command_queue, 1},
        {Call::get_immediate_command_list, 1}, {Call::barrier, 2},
        {Call::copy_texture_region, 1}, {Call::map_texture_region, 1},
        {Call::unmap_texture_region, 1}};
    // The total is compared too, so any call missing from the list, such as a uniform lookup or
    // write, fails the test.
    uint64_t expected_total = 0;
    for (const auto& [call, count] : per_frame) {
        EXPECT_EQ(calls[call], 3 * count) << calls.describe();
        expected_total += 3 * count;
    }
    EXPECT_EQ(calls.total(), expected_total) << calls.describe();
}

TEST_F(GradingAddon, EditIsWrittenOnceAtTheNextFrame)
{
    start();
    state->params.temp.value = 7000;
    state->params.temp.dirty = true;
    state->params.hue_bands[0].value = {0.5f, 0, -0.5f};
    state->params.hue_bands[0].dirty = true;
    host.reset_call_counts();

    host.run_frame();
    // Two float writes, one per dirty binding, and only those two bindings are looked up; clean
    // bindings cost no lookup.
    EXPECT_EQ(host.call_counts()[Call::set_uniform_value_float], 2u);
    EXPECT_EQ(host.call_counts()[Call::find_uniform_variable], 2u);
    EXPECT_EQ(values<float>("E_TEMP"), std::vector<float>{7000});
    EXPECT_EQ(values<float>("E_COLORISTA_HSL_RED"), (std::vector<float>{0.5f, 0, -0.5f}));
    EXPECT_FALSE(state->params.temp.dirty);

    host.reset_call_counts();
    host.run_frame();
    // Both edited bindings were cleared after writing, so this frame writes nothing.
    EXPECT_EQ(writes(), 0u);
}

TEST_F(GradingAddon, CurveEditStoresNodesAndRebuildsTheTextureOnce)
{
    start();
    // The added node and solve give the master curve a third node; curves_changed is what tells
    // the add-on to store the nodes and rebuild the texture.
    grading::ToneCurve& master = state->curves[grading::master_curve];
    grading::add_node(master, 0.5f, 0.8f);
    grading::solve(master);
    state->curves_changed = true;
    host.clear_log();
    host.reset_call_counts();

    host.run_frame();
    // The count is 3, and the new node is stored at index 1 between the end nodes, pushing (1, 1)
    // to index 2.
    EXPECT_EQ(values<uint32_t>("EXT_CURVES_NODE_COUNT_RGB"), std::vector<uint32_t>{3});
    EXPECT_EQ(values<float>("EXT_CURVES_NODE_COORDS_RGB1"), (std::vector<float>{0.5f, 0.8f}));
    EXPECT_EQ(values<float>("EXT_CURVES_NODE_COORDS_RGB2"), (std::vector<float>{1, 1}));
    EXPECT_EQ(host.call_counts()[Call::update_texture], 1u);
    EXPECT_EQ(log(), std::vector<std::string>{"updating LUTs..."});
    EXPECT_FALSE(state->curves_changed);
    // Texel 64 is level 64/255 through the new master curve.
    const uint8_t level = static_cast<uint8_t>(static_cast<int>(255.0f * grading::evaluate(master, 64.0f / 255.0f)));
    EXPECT_EQ(curve_texel(64), (std::vector<uint8_t>{level, level, level, 255}));
    // A node at (0.5, 0.8) lifts the curve above identity at 64/255, so the level exceeds 64.
    EXPECT_GT(level, 64);

    host.reset_call_counts();
    host.run_frame();
    EXPECT_EQ(writes(), 0u);
}

// The parameter picks the event: true reloads the effects, false changes the preset path. Both
// must make the add-on read the effect again.
class GradingReread : public GradingAddon, public testing::WithParamInterface<bool> {};

TEST_P(GradingReread, EffectValuesReplaceTheRecordsAndAreWrittenBack)
{
    start();
    set_values<float>("E_EXPOSURE", {0.25f}); // changed behind the add-on's back
    state->params.contrast.value = 0.75f;     // an edit not written yet
    state->params.contrast.dirty = true;
    host.clear_log();

    if (GetParam())
        host.reload_effects(*runtime);
    else
        host.set_current_preset_path(*runtime, "other.ini");

    // In both events the effect wins. The exposure changed in the effect is taken in, and the
    // unwritten contrast edit is dropped with its dirty flag cleared, so the effect keeps 0.
    EXPECT_EQ(state->params.exposure.value, 0.25f);
    EXPECT_EQ(state->params.contrast.value, 0.0f);
    EXPECT_FALSE(state->params.contrast.dirty);
    EXPECT_EQ(values<float>("E_CONTRAST"), std::vector<float>{0});
    // In both events the LUTs are rebuilt, even though no curve changed.
    EXPECT_EQ(log(), (std::vector<std::string>{"reading effect variables...", "updating LUTs..."}));
}

INSTANTIATE_TEST_SUITE_P(Events, GradingReread, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Reload" : "PresetChange");
                         });

TEST_F(GradingAddon, UniformMissingAtWriteTimeStaysDirtyUntilItIsBack)
{
    start();
    // The uniform is removed after the add-on read it, so the next write cannot find it.
    ASSERT_TRUE(runtime->remove_uniform(fx, "E_TEMP"));
    state->params.temp.value = 7000;
    state->params.temp.dirty = true;
    host.reset_call_counts();

    // Counts are not reset inside the loop, so the lookup count equals the frame number: one
    // failed lookup per frame, no write, and dirty kept.
    for (uint64_t frame = 1; frame <= 2; ++frame) {
        host.run_frame();
        EXPECT_TRUE(state->params.temp.dirty);
        EXPECT_EQ(host.call_counts()[Call::find_uniform_variable], frame); // tried again every frame
        EXPECT_EQ(writes(), 0u);
    }

    runtime->reread_effects(); // declared again, no event
    // Once the uniform is back, the very next frame finds it and writes the held value.
    host.run_frame();
    EXPECT_FALSE(state->params.temp.dirty);
    EXPECT_EQ(values<float>("E_TEMP"), std::vector<float>{7000});
}

TEST_F(GradingAddon, RenamedVariablesAreNeverWritten)
{
    start(RENAMED_EFFECTS_DIR);
    state->params.temp.value = 7000;
    state->params.temp.dirty = true;
    state->curves_changed = true;
    host.run_frame();

    EXPECT_EQ(writes(), 0u);
    // Renamed uniforms are never found, so temp stays invalid and dirty. The master curve was
    // never loaded from the effect and keeps its two default nodes, and curves_changed brings no
    // upload.
    EXPECT_FALSE(state->params.temp.valid);
    EXPECT_TRUE(state->params.temp.dirty);
    EXPECT_FALSE(state->curve_loaded[grading::master_curve]);
    EXPECT_EQ(state->curves[grading::master_curve].nodes.size(), 2u);
    // The renamed uniform keeps the effect file's value, so the add-on wrote nothing there either.
    EXPECT_EQ(runtime->uniform_values<float>(fx, "OLD_E_TEMP"), std::vector<float>{6500});
}

// ---------------------------------------------------------------------------
// Curves in the effect

class GradingNodeCount : public GradingAddon, public testing::WithParamInterface<uint32_t> {};

TEST_P(GradingNodeCount, OutsideTwoToTenKeepsTheCurveAndOverwritesTheEffect)
{
    start();
    set_values<uint32_t>("EXT_CURVES_NODE_COUNT_R", {3});
    set_values<float>("EXT_CURVES_NODE_COORDS_R1", {0.5f, 0.8f});
    set_values<float>("EXT_CURVES_NODE_COORDS_R2", {1, 1});
    host.set_current_preset_path(*runtime, "a.ini");
    ASSERT_EQ(state->curves[grading::red_curve].nodes.size(), 3u);

    // An out-of-range count is put into the effect, then the preset change makes the add-on read
    // it.
    set_values<uint32_t>("EXT_CURVES_NODE_COUNT_R", {GetParam()});
    host.set_current_preset_path(*runtime, "b.ini");

    // The stored curve keeps its three nodes, and the effect's count is overwritten with 3 so it
    // matches them again.
    EXPECT_EQ(state->curves[grading::red_curve].nodes.size(), 3u);
    EXPECT_EQ(state->curves[grading::red_curve].nodes[1].y, 0.8f);
    EXPECT_TRUE(state->curve_loaded[grading::red_curve]);
    EXPECT_EQ(values<uint32_t>("EXT_CURVES_NODE_COUNT_R"), std::vector<uint32_t>{3});
}

// 0 and 1 lie below two, 11 lies just above ten, and 4000000000 fits a uint32 but not a signed
// 32-bit int.
INSTANTIATE_TEST_SUITE_P(Counts, GradingNodeCount, testing::Values(0u, 1u, 11u, 4000000000u));

TEST_F(GradingAddon, FewerCoordinateUniformsThanNodes)
{
    start();
    // Only G0 and G1 stay declared, so at most two green nodes have a uniform to go to.
    for (int i = 2; i < 10; ++i)
        ASSERT_TRUE(runtime->remove_uniform(fx, ("EXT_CURVES_NODE_COORDS_G" + std::to_string(i)).c_str()));
    grading::ToneCurve& green = state->curves[grading::green_curve];
    // Two added nodes give four, sorted by x, with (0.25, 0.5) as node 1.
    grading::add_node(green, 0.25f, 0.5f);
    grading::add_node(green, 0.75f, 0.5f);
    grading::solve(green);
    state->curves_changed = true;

    host.run_frame();
    // The count still says 4 and G1 holds node 1; nodes 2 and 3 have no uniform and are not
    // stored.
    EXPECT_EQ(values<uint32_t>("EXT_CURVES_NODE_COUNT_G"), std::vector<uint32_t>{4});
    EXPECT_EQ(values<float>("EXT_CURVES_NODE_COORDS_G1"), (std::vector<float>{0.25f, 0.5f}));

    // The stored count names points that are not there: back to the default.
    host.set_current_preset_path(*runtime, "same.ini");
    // The curve is back to the default: two nodes ending at (1, 1), with the coefficients that
    // curve solves to. The count 2 is written back so the effect agrees.
    ASSERT_EQ(green.nodes.size(), 2u);
    EXPECT_EQ(green.nodes[1].x, 1.0f);
    EXPECT_EQ(green.nodes[1].y, 1.0f);
    EXPECT_EQ(green.coefficients, (std::vector<float>{0, 0, 1, 0}));
    EXPECT_TRUE(state->curve_loaded[grading::green_curve]);
    EXPECT_EQ(values<uint32_t>("EXT_CURVES_NODE_COUNT_G"), std::vector<uint32_t>{2});
}

TEST_F(GradingAddon, AMissingMiddleCoordinateUniformSkipsOnlyThatNode)
{
    start();
    ASSERT_TRUE(runtime->remove_uniform(fx, "EXT_CURVES_NODE_COORDS_G1"));
    grading::ToneCurve& green = state->curves[grading::green_curve];
    grading::add_node(green, 0.25f, 0.5f);
    grading::add_node(green, 0.75f, 0.5f);
    grading::solve(green);
    state->curves_changed = true;

    host.run_frame();
    // Nodes keep their own indices. With G1 gone, node 1 is skipped, node 2 still lands in G2 and
    // node 3 in G3, and the count stays 4.
    EXPECT_EQ(values<uint32_t>("EXT_CURVES_NODE_COUNT_G"), std::vector<uint32_t>{4});
    EXPECT_EQ(values<float>("EXT_CURVES_NODE_COORDS_G2"), (std::vector<float>{0.75f, 0.5f}));
    EXPECT_EQ(values<float>("EXT_CURVES_NODE_COORDS_G3"), (std::vector<float>{1, 1}));
}

// Without the curve texture there is nothing to upload, but the curves were
// stored: the flag is cleared all the same and the next frame stays quiet.
TEST_F(GradingAddon, WithoutTheCurveTextureACurveEditIsStoredOnce)
{
    start(grading_test::effect_without_texture("CurvesLUTTex"));
    grading::ToneCurve& master = state->curves[grading::master_curve];
    grading::add_node(master, 0.5f, 0.8f);
    grading::solve(master);
    state->curves_changed = true;
    host.clear_log();

    host.run_frame();
    // Nodes and count are stored without the texture. No "updating LUTs..." line appears because
    // nothing was uploaded.
    EXPECT_EQ(values<uint32_t>("EXT_CURVES_NODE_COUNT_RGB"), std::vector<uint32_t>{3});
    EXPECT_FALSE(state->curves_changed);
    EXPECT_TRUE(log().empty());

    host.reset_call_counts();
    host.run_frame();
    EXPECT_EQ(writes(), 0u) << host.call_counts().describe();
    // With the flag cleared, the next frame does not even look up a uniform.
    EXPECT_EQ(host.call_counts()[Call::find_uniform_variable], 0u);
}

TEST_F(GradingAddon, IdentityCurvesGiveTheIdentityTexture)
{
    start();
    // With every curve at identity, texel i holds i in red, green and blue and 255 in alpha.
    for (size_t i = 0; i < 256; ++i) {
        const uint8_t v = static_cast<uint8_t>(i);
        ASSERT_EQ(curve_texel(i), (std::vector<uint8_t>{v, v, v, 255})) << i;
    }
}

TEST_F(GradingAddon, MasterCurveAtHalfGivesTheChannelCurvesAtHalf)
{
    start();
    // A master curve flat at 0.5 sends every input level to 0.5, so every texel holds the three
    // channel curves evaluated at 0.5.
    set_values<float>("EXT_CURVES_NODE_COORDS_RGB0", {0, 0.5f});
    set_values<float>("EXT_CURVES_NODE_COORDS_RGB1", {1, 0.5f});
    set_values<uint32_t>("EXT_CURVES_NODE_COUNT_R", {3});
    set_values<float>("EXT_CURVES_NODE_COORDS_R1", {0.5f, 0.8f});
    set_values<float>("EXT_CURVES_NODE_COORDS_R2", {1, 1});
    set_values<float>("EXT_CURVES_NODE_COORDS_B0", {0.2f, 0.3f});
    set_values<float>("EXT_CURVES_NODE_COORDS_B1", {0.8f, 0.6f});
    // The preset change makes the add-on read all these nodes and rebuild the texture.
    host.set_current_preset_path(*runtime, "half.ini");

    // red(0.5) = 0.8, green(0.5) = 0.5, blue(0.5) = 0.45; times 255, truncated.
    for (size_t i = 0; i < 256; ++i)
        ASSERT_EQ(curve_texel(i), (std::vector<uint8_t>{204, 127, 114, 255})) << i;
}

TEST_F(GradingAddon, NodesOutsideTheUnitSquareStillGiveAValidTexture)
{
    start();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Non-finite and out-of-range coordinates for the master curve's two nodes.
    set_values<float>("EXT_CURVES_NODE_COORDS_RGB0", {nan, 7});
    set_values<float>("EXT_CURVES_NODE_COORDS_RGB1", {inf, -5});
    host.set_current_preset_path(*runtime, "broken.ini");

    // Taken as (0, 1) and (1, 0): the master curve inverts.
    EXPECT_EQ(curve_texel(0), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(curve_texel(255), (std::vector<uint8_t>{0, 0, 0, 255}));
    // Every stored node ends inside the unit square, and the cleaned first node is written back to
    // the effect as (0, 1).
    for (const grading::CurveNode& node : state->curves[grading::master_curve].nodes) {
        EXPECT_TRUE(node.x >= 0 && node.x <= 1) << node.x;
        EXPECT_TRUE(node.y >= 0 && node.y <= 1) << node.y;
    }
    EXPECT_EQ(values<float>("EXT_CURVES_NODE_COORDS_RGB0"), (std::vector<float>{0, 1}));
}

// ---------------------------------------------------------------------------
// Status lines of the overlay

// Undo, Redo and Compare end the first line, as ImGui's log shows buttons.
const std::string history_buttons = " [ Undo ] [ Redo ] [ Compare ]";

// One status scenario: the effects folder, the states of the grading and histogram techniques, the
// expected lines above the first separator, and whether anything is drawn in pure red.
struct StatusCase {
    const char* name;
    const char* folder;
    bool grading_enabled;
    bool histogram_enabled;
    std::vector<std::string> lines;
    bool red;
};

class GradingStatus : public GradingAddon, public testing::WithParamInterface<StatusCase> {
protected:
    void SetUp() override
    {
        GradingAddon::SetUp();
        // Each test gets its own ImGui context. A null IniFilename keeps window settings out of
        // files, and the display size lets a frame start.
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        // The font atlas must be built before NewFrame; the pixel data itself is not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        // LogToClipboard hands its text to this callback, which stores it in captured for
        // draw_overlay to split.
        io.ClipboardUserData = &captured;
        io.SetClipboardTextFn = [](void* user, const char* text) { *static_cast<std::string*>(user) = text; };
    }

    void TearDown() override
    {
        // The context is destroyed before the base teardown, the reverse of SetUp.
        ImGui::DestroyContext();
        GradingAddon::TearDown();
    }

    // Draws the overlay in a window and gives the text lines above its first
    // separator; tells whether any of the window's own drawing was red.
    std::vector<std::string> draw_overlay(bool& red)
    {
        ImGui::NewFrame();
        // Large enough that no line is clipped away.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("Varorer+");
        // What the overlay draws before LogFinish is logged as text, one line per row, with
        // buttons in brackets on the same line.
        ImGui::LogToClipboard();
        // Draws the add-on's first registered overlay for this runtime.
        host.call_overlay(host.overlays().at(0), *runtime);
        ImGui::LogFinish();
        red = false;
        // Scans every vertex of this window's draw list for pure opaque red, which a red status
        // line leaves behind.
        for (const ImDrawVert& v : ImGui::GetWindowDrawList()->VtxBuffer)
            red = red || v.col == IM_COL32(255, 0, 0, 255);
        ImGui::End();
        ImGui::EndFrame();

        std::vector<std::string> lines;
        size_t start = 0;
        while (start < captured.size()) {
            size_t end = captured.find('\n', start);
            if (end == std::string::npos)
                end = captured.size();
            // Stops at the first separator, which ImGui's log writes as a line of dashes, so only
            // the status lines come back; empty lines are skipped.
            if (captured.compare(start, 3, "---") == 0)
                break;
            // ImGui ends a logged line with CR LF on Windows.
            const size_t line_end = end > start && captured[end - 1] == '\r' ? end - 1 : end;
            if (line_end > start)
                lines.push_back(captured.substr(start, line_end - start));
            // Moves past the newline. When no newline is left, end is captured.size(), which ends
            // the loop.
            start = end + 1;
        }
        return lines;
    }

    std::string captured;
};

TEST_P(GradingStatus, ShowsTheCompanionEffectsTechniques)
{
    const StatusCase& c = GetParam();
    start(c.folder);
    // Both techniques are set before drawing; the case's flags make each enabled or disabled.
    runtime->set_technique_state(fx, "Roradevu_VarorerPlus", c.grading_enabled);
    runtime->set_technique_state(fx, "Roradevu_VarorerPlusHistogram", c.histogram_enabled);
    bool red = false;
    EXPECT_EQ(draw_overlay(red), c.lines);
    EXPECT_EQ(red, c.red);
}

// A missing effect gives one red error line. A disabled technique shows "disabled" and brings red;
// only with both enabled is nothing drawn red. The history buttons end only the first line.
INSTANTIATE_TEST_SUITE_P(
    Techniques, GradingStatus,
    testing::Values(
        StatusCase{"Missing", "", true, true, {"ERROR: Companion shader missing or modified" + history_buttons}, true},
        StatusCase{"BothEnabled", EFFECTS_DIR, true, true,
                   {"Varorer+ Shader: OK" + history_buttons, "Varorer+ Histogram Shader: OK"}, false},
        StatusCase{"GradingDisabled", EFFECTS_DIR, false, true,
                   {"Varorer+ Shader: disabled" + history_buttons, "Varorer+ Histogram Shader: OK"}, true},
        StatusCase{"HistogramDisabled", EFFECTS_DIR, true, false,
                   {"Varorer+ Shader: OK" + history_buttons, "Varorer+ Histogram Shader: disabled"}, true},
        // Only the techniques decide: renamed variables still show OK.
        StatusCase{"RenamedVariables", RENAMED_EFFECTS_DIR, true, true,
                   {"Varorer+ Shader: OK" + history_buttons, "Varorer+ Histogram Shader: OK"}, false}),
    support::case_name);

} // namespace
