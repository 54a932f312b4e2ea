// The LUT add-on loaded into the stand-in host with its effect file: folder
// scans, effect binding, atlas upload and deferred texture destruction.
// Every test runs in a fresh temporary current directory and ends with the
// host's validation log empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime_state.hpp"
#include "standin_host.hpp"
#include "test_files.hpp"
#include "lut_fixture.hpp"
#include "private_record.hpp"

namespace {

namespace fs = std::filesystem;

// Key used for every uniform and texture lookup, and the one file whose load errors fail a test.
constexpr const char* effect = "Roradevu_ZOVODOV.fx";

// Relies on host, runtime, device, addon, root and luts from lut_test::LutFixture; the helpers
// change uniforms and then raise the preset event the way a user's preset would.
class LutAddon : public lut_test::LutFixture {
protected:
    // Reads the effect folder and raises reshade_reloaded_effects: the scan.
    void load_effects(const fs::path& folder = LUT_EFFECTS_DIR)
    {
        // Errors in other effect files are tolerated; only errors from this effect fail the test.
        // An ASSERT here returns from this helper only, not from the test.
        const standin::EffectLoadReport report = host.load_effects(*runtime, folder);
        ASSERT_TRUE(report.folder_read()) << report.folder_error;
        for (const standin::EffectError& error : report.errors)
            EXPECT_NE(error.file_name, effect) << error.describe();
    }

    void png(const std::string& name, int width = 1024, int height = 32, int channels = 3) const
    {
        lut_test::write_png(luts / name, width, height, channels);
    }

    // Returns the first unsigned value, or 0xDEADBEEF when the runtime gives no value.
    uint32_t uniform(const char* name) const
    {
        const std::vector<uint32_t> values = runtime->uniform_values<uint32_t>(effect, name);
        return values.empty() ? 0xDEADBEEF : values[0];
    }
    void set_uniform(const char* name, uint32_t value)
    {
        // Fails the test when the uniform does not exist or cannot be set.
        ASSERT_TRUE(runtime->set_uniform_values<uint32_t>(effect, name, {value})) << name;
    }

    // Chooses an image the way a preset does: the source uniform names it, then event 84.
    void choose_by_preset(const std::string& file_name)
    {
        // The id is the zlib CRC-32 of the file name, the same value the scan stores as lut_id.
        set_uniform("ZOVODOV_SOURCE_ATLAS", lut_test::zlib_crc32(file_name));
        // Setting the preset path raises the event that makes the add-on read the source uniform.
        host.set_current_preset_path(*runtime, "preset.ini");
    }

    // Whether the library holds an entry for the name: choosing it sets the
    // tile size uniform from the entry, which otherwise keeps a marker value.
    bool listed(const std::string& file_name)
    {
        // Not read-only: besides answering, it makes file_name the current choice when it is
        // listed.
        set_uniform("ZOVODOV_ATLAS_TILE_SIZE", 777);
        choose_by_preset(file_name);
        return uniform("ZOVODOV_ATLAS_TILE_SIZE") != 777;
    }

    // Looks up the texture bound under ZODOD_ZOVODOV and gives a default, empty view when there is
    // no binding.
    host::ResourceView bound_atlas_view() const
    {
        const auto found = runtime->semantic_bindings().find("ZODOD_ZOVODOV");
        return found == runtime->semantic_bindings().end() ? host::ResourceView{} : found->second.view;
    }

    void run_frames(int count)
    {
        for (int i = 0; i < count; ++i)
            host.run_frame();
    }

    // The destroy calls since start_call_record, in order.
    std::vector<standin::Call> destroy_calls() const
    {
        std::vector<standin::Call> calls;
        for (const standin::Call call : host.call_record())
            if (call == standin::Call::destroy_resource || call == standin::Call::destroy_resource_view)
                calls.push_back(call);
        return calls;
    }

    // Counts resources destroyed during this one frame only, since the counts are reset first.
    uint64_t destroyed_resources_during_frame()
    {
        host.reset_call_counts();
        host.run_frame();
        return host.call_counts()[standin::Call::destroy_resource];
    }

    // Reaches the add-on's per-runtime state through the runtime's private data under
    // lut_state_key; it is dereferenced unchecked, so it is only used after the add-on has created
    // that state.
    lut::LutRuntimeState& state() const
    {
        return *support::private_record<lut::LutRuntimeState>(*runtime, lut::lut_state_key);
    }
};

TEST_F(LutAddon, ScanListsPngAndBmpFilesOfTheFolderOnly)
{
    png("a.png");
    png("b.PNG");
    lut_test::write_bmp(luts / "c.bmp", 1024, 32);
    png("d.jpg");
    fs::create_directory(luts / "e.png");
    fs::create_directory(luts / "sub");
    lut_test::write_png(luts / "sub" / "f.png", 1024, 32, 3);
    load_effects();

    struct Case {
        const char* name;
        bool listed;
        uint32_t tile_size; // 1 for an entry that cannot be read
    };
    // An unreadable entry such as the folder e.png is still listed and reports tile size 1; an
    // unlisted name leaves the marker 777 in place.
    for (const Case& c : {Case{"a.png", true, 32}, Case{"c.bmp", true, 32}, Case{"e.png", true, 1},
                          Case{"b.PNG", false, 0}, Case{"d.jpg", false, 0}, Case{"f.png", false, 0}}) {
        EXPECT_EQ(listed(c.name), c.listed) << c.name;
        if (c.listed) {
            EXPECT_EQ(uniform("ZOVODOV_ATLAS_TILE_SIZE"), c.tile_size) << c.name;
        }
    }
}

TEST_F(LutAddon, FolderGoneKeepsTheListAndEmptyFolderEmptiesIt)
{
    png("a.png");
    load_effects();
    ASSERT_TRUE(listed("a.png"));

    // With the folder gone, the reload keeps the earlier list.
    fs::rename(luts, root.path() / "LUTs.old");
    host.reload_effects(*runtime);
    EXPECT_TRUE(listed("a.png"));

    // A regular file where the folder was also keeps the list.
    lut_test::write_bytes(luts, "a file where the folder was");
    host.reload_effects(*runtime);
    EXPECT_TRUE(listed("a.png"));

    // The scans above released the lock: this one gets to run.
    fs::remove(luts);
    // Only an empty folder that can be listed replaces the list, leaving it empty.
    fs::create_directory(luts);
    host.reload_effects(*runtime);
    EXPECT_FALSE(listed("a.png"));
}

TEST_F(LutAddon, ScanFollowsTheCurrentDirectory)
{
    png("a.png");
    const fs::path elsewhere = root.path() / "elsewhere";
    fs::create_directories(elsewhere / "LUTs");
    lut_test::write_png(elsewhere / "LUTs" / "z.png", 1024, 32, 3);
    load_effects();
    EXPECT_TRUE(listed("a.png"));

    // LUTs is resolved against the current directory at each reload, so moving into elsewhere
    // lists z.png instead of a.png.
    lut_test::CurrentDirectory moved(elsewhere);
    host.reload_effects(*runtime);
    EXPECT_FALSE(listed("a.png"));
    EXPECT_TRUE(listed("z.png"));
}

TEST_F(LutAddon, FirstCatalogueLineGivesTheGeometry)
{
    png("wide.png", 2048, 64);
    // Lines ending in CRLF are accepted; the second wide.png line is ignored.
    lut_test::write_bytes(luts / "LUTs.csv", "wide.png,2,32,64,Neutral\\0Contrast\r\nwide.png,1,64,32,\r\n");
    load_effects();
    choose_by_preset("wide.png");
    EXPECT_EQ(uniform("ZOVODOV_ATLAS_TILE_SIZE"), 32u);
    EXPECT_EQ(uniform("ZOVODOV_ATLAS_TILE_AMT"), 64u);
}

TEST_F(LutAddon, FirstEntryWithTheChosenIdLoads)
{
    // Equal-length names with equal CRC-32 keep it equal under a common suffix.
    ASSERT_EQ(lut_test::zlib_crc32("plumless.png"), lut_test::zlib_crc32("buckeroo.png"));
    // plumless.png would get tile size 32 and buckeroo.png 64, so the tile size shows which one
    // loaded.
    png("plumless.png", 1024, 32);
    png("buckeroo.png", 4096, 64);
    load_effects();

    choose_by_preset("plumless.png");
    // The library lists by name: buckeroo.png comes first.
    EXPECT_EQ(state().current_entry.path.filename(), "buckeroo.png");
    // 64 comes from buckeroo's 4096 x 64 image, so the first entry in natural order wins over the
    // name actually chosen.
    EXPECT_EQ(uniform("ZOVODOV_ATLAS_TILE_SIZE"), 64u);
}

TEST_F(LutAddon, EffectWithoutTheUniformsGetsNoValuesButOneBinding)
{
    const fs::path effects = root.path() / "effects";
    fs::create_directory(effects);
    // The effect declares only the texture with the semantic, and none of the uniforms.
    lut_test::write_bytes(effects / effect,
                          "texture Atlas : ZODOD_ZOVODOV { Width = 4; Height = 4; Format = RGBA8; };\n");
    png("a.png");
    load_effects(effects);
    host.set_current_preset_path(*runtime, "preset.ini");

    host.reset_call_counts();
    host.run_frame();
    const standin::CallCounts first = host.call_counts();
    // The first frame makes exactly one binding update, with an empty view; the second frame makes
    // none.
    EXPECT_EQ(first[standin::Call::update_texture_bindings], 1u);
    EXPECT_EQ(bound_atlas_view(), host::ResourceView{});
    host.reset_call_counts();
    host.run_frame();
    EXPECT_EQ(host.call_counts()[standin::Call::update_texture_bindings], 0u);

    // Neither frame reads or writes a uniform or creates a resource, so no device resource is ever
    // created.
    for (const standin::CallCounts& counts : {first, host.call_counts()})
        for (standin::Call call : {standin::Call::set_uniform_value_int, standin::Call::set_uniform_value_uint,
                                   standin::Call::get_uniform_value_int, standin::Call::get_uniform_value_uint,
                                   standin::Call::create_resource})
            EXPECT_EQ(counts[call], 0u) << standin::call_name(call);
    EXPECT_TRUE(device->live_resources().empty());
}

TEST_F(LutAddon, ChosenImageBecomesTheBoundAtlasWithItsGeometry)
{
    png("looks.png", 1024, 96);
    load_effects();
    // Set before the choice; the check below shows that choosing an image leaves the index as it
    // was.
    set_uniform("ZOVODOV_ATLAS_IDX", 2);
    choose_by_preset("looks.png");
    host.run_frame();

    EXPECT_EQ(uniform("ZOVODOV_SOURCE_ATLAS"), lut_test::zlib_crc32("looks.png"));
    EXPECT_EQ(uniform("ZOVODOV_ATLAS_IDX"), 2u);
    // A 1024 x 96 image gets tile size 32 and tile amount 32.
    EXPECT_EQ(uniform("ZOVODOV_ATLAS_TILE_SIZE"), 32u);
    EXPECT_EQ(uniform("ZOVODOV_ATLAS_TILE_AMT"), 32u);

    const host::ResourceView view = bound_atlas_view();
    ASSERT_NE(view, host::ResourceView{});
    const standin::EffectTexture* sampled = runtime->texture(effect, "ZovodovAtlasTex");
    ASSERT_NE(sampled, nullptr);
    // The effect's texture shows the same view that the semantic binding holds.
    EXPECT_EQ(runtime->bound_view(*sampled), view);
    const standin::Texture* texture = device->texture(device->get_resource_from_view(view));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->desc.type, host::ResourceType::texture_2d);
    EXPECT_EQ(texture->desc.width, 1024u);
    EXPECT_EQ(texture->desc.height, 96u);
    EXPECT_EQ(texture->desc.format, host::Format::r8g8b8a8_unorm);
    EXPECT_EQ(texture->desc.heap, host::MemoryHeap::gpu_only);
    EXPECT_EQ(texture->desc.usage, host::ResourceUsage::shader_resource);
    EXPECT_EQ(texture->state, host::ResourceUsage::shader_resource);
    const std::span<const uint8_t> pixels = device->pixels(device->get_resource_from_view(view));
    ASSERT_EQ(pixels.size(), 1024u * 96 * 4);
    // Corners and an inner pixel match the pattern written, with alpha 255.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1023, 95}, std::pair{517, 40}}) {
        const uint8_t* p = &pixels[(y * 1024 + x) * 4];
        EXPECT_EQ(p[0], lut_test::pattern(x, y, 0));
        EXPECT_EQ(p[1], lut_test::pattern(x, y, 1));
        EXPECT_EQ(p[2], lut_test::pattern(x, y, 2));
        EXPECT_EQ(p[3], 255);
    }
    // The add-on's last log line for this run.
    EXPECT_EQ(host.log_texts(addon->module).back(), "reading effect variables...");
}

TEST_F(LutAddon, GreyImageBecomesAnRgbaTexture)
{
    png("grey.png", 64, 8, 1);
    load_effects();
    choose_by_preset("grey.png");
    host.run_frame();
    const host::Resource resource = device->get_resource_from_view(bound_atlas_view());
    const std::span<const uint8_t> pixels = device->pixels(resource);
    ASSERT_EQ(pixels.size(), 64u * 8 * 4);
    for (int i = 0; i < 64 * 8; ++i) {
        const uint8_t grey = lut_test::pattern(i % 64, i / 64, 0);
        ASSERT_EQ(pixels[i * 4 + 0], grey) << i;
        ASSERT_EQ(pixels[i * 4 + 1], grey) << i;
        ASSERT_EQ(pixels[i * 4 + 2], grey) << i;
        ASSERT_EQ(pixels[i * 4 + 3], 255) << i;
    }
    // The entry reports 4 channels after the load, although the file held one.
    EXPECT_EQ(state().current_entry.channels, 4);
}

TEST_F(LutAddon, UnknownSourceKeepsThePreviousAtlasBound)
{
    png("a.png");
    load_effects();
    choose_by_preset("a.png");
    host.run_frame();
    const host::ResourceView view = bound_atlas_view();
    ASSERT_NE(view, host::ResourceView{});

    // An id no entry has changes nothing: the same view stays bound, and no resource is created or
    // binding updated.
    for (const std::string& unknown : {std::string("gone.png"), std::string()}) {
        host.reset_call_counts();
        choose_by_preset(unknown); // the empty name's id is 0
        host.run_frame();
        EXPECT_EQ(bound_atlas_view(), view) << unknown;
        EXPECT_EQ(host.call_counts()[standin::Call::create_resource], 0u) << unknown;
        EXPECT_EQ(host.call_counts()[standin::Call::update_texture_bindings], 0u) << unknown;
    }

    // A file added after the scan is not known until the next reload.
    png("late.png");
    // Written after the scan, so its id matches nothing: the tile size stays 32 from a.png and
    // a.png stays current.
    choose_by_preset("late.png");
    EXPECT_EQ(uniform("ZOVODOV_ATLAS_TILE_SIZE"), 32u);
    EXPECT_EQ(state().current_entry.path.filename(), "a.png");
}

TEST_F(LutAddon, FailedLoadsBindNoView)
{
    png("a.png");
    png("b.png");
    png("c.png");
    load_effects();
    choose_by_preset("a.png");
    host.run_frame();
    ASSERT_NE(bound_atlas_view(), host::ResourceView{});

    fs::remove(luts / "b.png"); // listed, but gone before it is chosen
    choose_by_preset("b.png");
    host.run_frame();
    // The listed entry still sets tile size 32, but its load fails and the binding becomes the
    // empty view, not a.png's.
    EXPECT_EQ(bound_atlas_view(), host::ResourceView{});
    EXPECT_EQ(uniform("ZOVODOV_ATLAS_TILE_SIZE"), 32u);

    // The texture can be made, but its view cannot, and that also counts as a failed load.
    device->fail_next_view_creations(1);
    choose_by_preset("c.png");
    host.run_frame();
    EXPECT_EQ(bound_atlas_view(), host::ResourceView{});
    EXPECT_FALSE(state().current_entry.readable);
}

TEST_F(LutAddon, ReplacedTextureIsDestroyedFiftyFramesAfterItWasRetired)
{
    png("a.png");
    png("b.png");
    load_effects();
    choose_by_preset("a.png");
    run_frames(10);
    // frame_counter counts run_frame calls, so it is 10 here.
    ASSERT_EQ(state().frame_counter, 10u);
    choose_by_preset("b.png"); // retires a.png's texture at counter 10

    run_frames(50); // presents that see counters 10 to 59
    // Both textures are still alive: a.png's retired one and b.png's current one.
    EXPECT_EQ(device->live_resources().size(), 2u);
    host.start_call_record();
    // Retired at 10 and destroyed in the frame that sees 10 + 50 = 60.
    EXPECT_EQ(destroyed_resources_during_frame(), 1u); // counter 60
    EXPECT_EQ(device->live_resources().size(), 1u);
    // The view goes before the texture it shows.
    EXPECT_EQ(destroy_calls(), (std::vector{standin::Call::destroy_resource_view, standin::Call::destroy_resource}));
}

TEST_F(LutAddon, AtMostFiftyRetiredTexturesAreDestroyedPerFrame)
{
    png("a.png", 16, 4);
    png("b.png", 16, 4);
    load_effects();
    choose_by_preset("a.png"); // retires the empty pair of a fresh runtime
    // 51 frames let the empty pair retired at counter 0 be destroyed first, at counter 50.
    run_frames(51);
    for (int i = 0; i < 120; ++i)
        choose_by_preset(i % 2 ? "a.png" : "b.png");
    ASSERT_EQ(state().retired_textures.size(), 120u);

    // Counters 51 to 100 destroy nothing; then 120 drains as 50, 50, 20 and 0, leaving only the
    // current atlas.
    run_frames(50);
    EXPECT_EQ(destroyed_resources_during_frame(), 50u);
    EXPECT_EQ(destroyed_resources_during_frame(), 50u);
    EXPECT_EQ(destroyed_resources_during_frame(), 20u);
    EXPECT_EQ(destroyed_resources_during_frame(), 0u);
    EXPECT_EQ(device->live_resources().size(), 1u);
}

TEST_F(LutAddon, DestroyingTheRuntimeReleasesAtlasAndQueuedTextures)
{
    png("a.png");
    png("b.png");
    load_effects();
    choose_by_preset("a.png");
    choose_by_preset("b.png");
    choose_by_preset("a.png");
    // Choosing a.png again makes a new texture rather than reusing the first, so there are 3: the
    // current one and two retired.
    ASSERT_EQ(device->live_resources().size(), 3u);

    host.start_call_record();
    host.destroy_effect_runtime(*runtime);
    // Each view before the texture it shows: the atlas, then the queue.
    const std::vector<standin::Call> pair = {standin::Call::destroy_resource_view, standin::Call::destroy_resource};
    std::vector<standin::Call> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), pair.begin(), pair.end());
    EXPECT_EQ(destroy_calls(), expected);
    // The runtime's destruction leaves no resource or view behind.
    EXPECT_TRUE(device->live_resources().empty());
    EXPECT_TRUE(device->live_views().empty());
}

// The effect came after the runtime and no event told the add-on: the
// choice stored in it was never read, so no frame may overwrite it.
TEST_F(LutAddon, ValuesNeverReadAreNeverWritten)
{
    png("a.png");
    // read_effects loads the effect without raising any event, so the add-on never reads these
    // values.
    runtime->read_effects(LUT_EFFECTS_DIR); // no event
    set_uniform("ZOVODOV_SOURCE_ATLAS", lut_test::zlib_crc32("a.png"));
    // The index is written as a signed value, unlike the helper's unsigned writes.
    ASSERT_TRUE(runtime->set_uniform_values<int32_t>(effect, "ZOVODOV_ATLAS_IDX", {2}));
    set_uniform("ZOVODOV_ATLAS_TILE_SIZE", 16);
    set_uniform("ZOVODOV_ATLAS_TILE_AMT", 64);
    host.reset_call_counts();

    // Two frames run without any uniform being written, and every value keeps what the test
    // stored.
    run_frames(2);
    for (const standin::Call call : {standin::Call::set_uniform_value_int, standin::Call::set_uniform_value_uint})
        EXPECT_EQ(host.call_counts()[call], 0u) << host.call_counts().describe();
    EXPECT_EQ(uniform("ZOVODOV_SOURCE_ATLAS"), lut_test::zlib_crc32("a.png"));
    EXPECT_EQ(runtime->uniform_values<int32_t>(effect, "ZOVODOV_ATLAS_IDX"), std::vector<int32_t>{2});
    EXPECT_EQ(uniform("ZOVODOV_ATLAS_TILE_SIZE"), 16u);
    EXPECT_EQ(uniform("ZOVODOV_ATLAS_TILE_AMT"), 64u);
}

TEST_F(LutAddon, FrameWithoutChangesWritesNothing)
{
    png("a.png");
    load_effects();
    choose_by_preset("a.png");
    host.run_frame();
    host.reset_call_counts();
    host.run_frame();
    // After the loading frame, a frame with no change makes no host call other than
    // get_private_data.
    EXPECT_EQ(host.call_counts().total_except(standin::Call::get_private_data), 0u)
        << host.call_counts().describe();
}

} // namespace
