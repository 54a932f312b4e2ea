// The histogram read-back ring of the VarorerAddon library, in the stand-in
// host: what each frame copies, maps and keeps.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/grading_state.hpp"
#include "effect_variant.hpp"
#include "addon_fixture.hpp"
#include "standin_host.hpp"
#include "table_case.hpp"
#include "private_record.hpp"

namespace {

using standin::Call;

using grading_test::effect_without_texture;
using grading_test::fx;
// Checks how the add-on brings the effect's histogram texture back to the CPU each frame, run
// through the test host with a fake histogram pass. start() creates the runtime, fetches the
// add-on's GradingState record and adds a pass that writes `texels` into HistogramRGBYTex, so a
// test sets `texels` and then runs frames. The record's three readback_textures form a ring
// indexed by readback_index. Each frame copies into one slot and maps the slot copied two frames
// earlier, whose values fill `histogram` after five-bin smoothing. Parameterised suites cover
// smoothing in the middle and at both edges, and the causes that skip the readback.
constexpr size_t values_per_texture = 4 * grading::histogram_bins;
// Weights for bins i-2 to i+2. They are symmetric, so kernel[1] and kernel[3] can swap in the
// expected sums below, and together they add up to 0.9999.
constexpr std::array<float, 5> kernel{0.1026f, 0.239f, 0.3167f, 0.239f, 0.1026f};

using Histogram = decltype(grading::GradingState::histogram);

// Loads the add-on before each test but creates no runtime. Tests call start(), except the skip
// cases, which arrange a failure first and then build the runtime themselves.
class HistogramReadback : public support::AddonFixture {
protected:
    void SetUp() override { load(VARORER_ADDON); }

    // The record is looked up right after the runtime is created and must exist, since every check
    // reads it. The fake pass is added only once the effects are loaded.
    void start(const std::filesystem::path& folder = EFFECTS_DIR)
    {
        runtime = &host.create_effect_runtime(*device);
        state = support::private_record<grading::GradingState>(*runtime, grading::private_data_key);
        ASSERT_NE(state, nullptr);
        host.load_effects(*runtime, folder);
        // Stands in for the effect's histogram pass: whatever `texels` holds
        // is in the texture when the effects finish.
        host.add_effect_pass(fx, "Roradevu_VarorerPlusHistogram", [this](standin::EffectRuntime& r) {
            const standin::EffectTexture* texture = r.texture(fx, "HistogramRGBYTex");
            ASSERT_NE(texture, nullptr);
            // `texels` is read through `this` when the pass runs, so a change made before
            // run_frame reaches that frame's texture.
            ASSERT_TRUE(device->write_pixels(texture->resource, std::span<const float>(texels)));
        });
    }

    // One value for every bin and all four channels.
    void fill(float value) { texels.assign(values_per_texture, value); }

    // Looks the texture up anew on each call. It needs start() and an effect that has
    // HistogramRGBYTex.
    host::Resource histogram_resource() const { return runtime->texture(fx, "HistogramRGBYTex")->resource; }

    standin::EffectRuntime* runtime = nullptr;
    grading::GradingState* state = nullptr;
    // Starts all zero, with one float per channel per bin, so a single texel sits at 4 × bin +
    // channel.
    std::vector<float> texels = std::vector<float>(values_per_texture, 0.0f);
};

TEST_F(HistogramReadback, EachFrameCopiesIntoOneRingTextureAndShowsTheCopyOfTwoFramesBefore)
{
    start();
    // What a flat texture shows: value x 100 x the kernel's sum, just under 1.
    const auto shown = [](float value) { return value * 100 * 0.9999f; };
    const std::array<float, 5> filled{0.001f, 0.002f, 0.003f, 0.004f, 0.005f};
    // Frame n shows the fill of frame n-2. Frames 1 and 2 read slots that hold no copy yet, so
    // they show 0. Frame 3 shows 0.001 × 100 × 0.9999 = 0.09999.
    const std::array<float, 5> expected{0, 0, shown(0.001f), shown(0.002f), shown(0.003f)};

    for (size_t frame = 0; frame < filled.size(); ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame + 1));
        fill(filled[frame]);
        // Counts are reset before each frame, so the checks below count that frame's calls alone.
        host.reset_call_counts();
        host.run_frame();

        // Frame n, counted from 0, copies into slot n % 3: slots 0, 1, 2, then 0 and 1 again.
        EXPECT_EQ(device->float_pixels(state->readback_textures[frame % 3]), texels);
        // After frame n the index is (n + 1) % 3. That is the slot this frame read, holding the
        // oldest copy, and the slot the next frame copies into. After the third frame it wraps
        // back to 0.
        EXPECT_EQ(state->readback_index, (frame + 1) % 3);
        // Edge bins 0 and 255 are checked too: with a flat input, repeating the end bin makes them
        // equal to the middle bins.
        for (size_t bin : {0, 1, 128, 254, 255})
            for (size_t channel = 0; channel < 4; ++channel)
                EXPECT_NEAR(state->histogram[bin][channel], expected[frame], 1e-5f) << bin << ", " << channel;

        const standin::CallCounts calls = host.call_counts();
        // One copy, one map/unmap pair and two barriers in every frame, even the first two, whose
        // mapped slots hold no copy yet.
        EXPECT_EQ(calls[Call::barrier], 2u);
        EXPECT_EQ(calls[Call::copy_texture_region], 1u);
        EXPECT_EQ(calls[Call::map_texture_region], 1u);
        EXPECT_EQ(calls[Call::unmap_texture_region], 1u);
        // After each frame the histogram texture is back in shader_resource, and every ring slot
        // is in copy_dest and unmapped, ready for the next copy.
        EXPECT_EQ(device->texture(histogram_resource())->state, host::ResourceUsage::shader_resource);
        for (const host::Resource ring : state->readback_textures) {
            EXPECT_EQ(device->texture(ring)->state, host::ResourceUsage::copy_dest);
            EXPECT_FALSE(device->texture(ring)->mapped);
        }
    }
}

// One texel of the histogram texture set, the rest 0.
struct Spike {
    size_t bin;
    size_t channel;
    float value;
};

// One parameter: the texels set before three frames run, and the nonzero bins expected in the
// readback.
struct SmoothingCase {
    const char* name;
    std::vector<Spike> texels;
    std::vector<Spike> expected; // every other entry is 0
};

using support::PrintTo;

class HistogramSmoothing : public HistogramReadback, public testing::WithParamInterface<SmoothingCase> {};

// 0.0078125 x 100 = 0.78125 exactly, so each result is one weight times it.
constexpr float spike = 0.0078125f;
constexpr float scaled = 0.78125f;

TEST_P(HistogramSmoothing, SpreadsEachChannelOverFiveBinsFromTheUnsmoothedValues)
{
    start();
    for (const Spike& s : GetParam().texels)
        texels[4 * s.bin + s.channel] = s.value;
    for (int frame = 0; frame < 3; ++frame) // the first copy is read back in the third frame
        host.run_frame();

    // Zero-initialised, so every bin the case does not list must read exactly 0.
    Histogram expected{};
    for (const Spike& s : GetParam().expected)
        expected[s.bin][s.channel] = s.value;
    for (size_t bin = 0; bin < grading::histogram_bins; ++bin)
        for (size_t channel = 0; channel < 4; ++channel)
            EXPECT_FLOAT_EQ(state->histogram[bin][channel], expected[bin][channel]) << bin << ", " << channel;
}

// At an edge the bins past the end repeat the end bin. Output bin 0 takes inputs -2, -1 and 0, all
// of which read bin 0, giving k0 + k1 + k2; bin 1 gives k0 + k1; bin 2 gives k0 alone. The
// neighbour case is the plain sum of two spikes, which holds only if each output is computed from
// the unsmoothed input.
INSTANTIATE_TEST_SUITE_P(
    Spikes, HistogramSmoothing,
    testing::Values(
        SmoothingCase{"Middle",
                      {{100, 1, spike}},
                      {{98, 1, kernel[0] * scaled},
                       {99, 1, kernel[1] * scaled},
                       {100, 1, kernel[2] * scaled},
                       {101, 1, kernel[3] * scaled},
                       {102, 1, kernel[4] * scaled}}},
        SmoothingCase{"FirstBinRepeatsAtTheEdge",
                      {{0, 3, spike}},
                      {{0, 3, (kernel[0] + kernel[1] + kernel[2]) * scaled},
                       {1, 3, (kernel[0] + kernel[1]) * scaled},
                       {2, 3, kernel[0] * scaled}}},
        SmoothingCase{"LastBinRepeatsAtTheEdge",
                      {{255, 0, spike}},
                      {{255, 0, (kernel[2] + kernel[3] + kernel[4]) * scaled},
                       {254, 0, (kernel[3] + kernel[4]) * scaled},
                       {253, 0, kernel[4] * scaled}}},
        SmoothingCase{"NeighboursDoNotFeedEachOther",
                      {{50, 2, spike}, {51, 2, spike}},
                      {{48, 2, kernel[0] * scaled},
                       {49, 2, (kernel[0] + kernel[1]) * scaled},
                       {50, 2, (kernel[1] + kernel[2]) * scaled},
                       {51, 2, (kernel[2] + kernel[3]) * scaled},
                       {52, 2, (kernel[3] + kernel[4]) * scaled},
                       {53, 2, kernel[4] * scaled}}}),
    support::case_name);

// `folder` is called inside the test, not when the suite is instantiated.
struct SkipCase {
    const char* name;
    std::function<std::filesystem::path()> folder;
    uint32_t failing_creations; // of the three readback textures
};

class HistogramSkipped : public HistogramReadback, public testing::WithParamInterface<SkipCase> {};

TEST_P(HistogramSkipped, LeavesTheHistogramAsItWas)
{
    // Arranged before the runtime exists, so the failure falls on the creation of the ring's
    // textures. For ReadbackNotReady, one failed texture out of three is enough.
    device->fail_next_resource_creations(GetParam().failing_creations);
    runtime = &host.create_effect_runtime(*device);
    state = support::private_record<grading::GradingState>(*runtime, grading::private_data_key);
    // No fake pass is added here; only the add-on's own calls are observed.
    host.load_effects(*runtime, GetParam().folder());
    Histogram before{};
    // A nonzero entry, so an untouched histogram can be told apart from one cleared to zeros.
    before[7][2] = 0.25f;
    state->histogram = before;
    host.reset_call_counts();

    for (int frame = 0; frame < 4; ++frame)
        host.run_frame();

    EXPECT_EQ(state->histogram, before);
    // The ring never advances while the readback is skipped.
    EXPECT_EQ(state->readback_index, 0u);
    const standin::CallCounts calls = host.call_counts();
    // No barrier, copy or map in four frames: the whole readback is left out, not just its result.
    EXPECT_EQ(calls[Call::barrier] + calls[Call::copy_texture_region] + calls[Call::map_texture_region], 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, HistogramSkipped,
    testing::Values(SkipCase{"NoHistogramTexture", [] { return effect_without_texture("HistogramRGBYTex"); }, 0},
                    SkipCase{"ReadbackNotReady", [] { return std::filesystem::path(EFFECTS_DIR); }, 1}),
    support::case_name);

TEST_F(HistogramReadback, FailedMapSkipsThatFrameButTheRingStillAdvances)
{
    start();
    fill(0.004f);
    // After two frames the index is 2, so the third frame copies into slot 2 and reads slot 0,
    // which holds the first frame's copy.
    host.run_frame();
    host.run_frame();
    Histogram before{};
    before[3][1] = 0.5f;
    state->histogram = before;

    // Mapped already, so the add-on's own map of it fails.
    const host::Resource blocked = state->readback_textures[0];
    host::SubresourceData data{};
    // Stays mapped by the test until after the third frame.
    ASSERT_TRUE(device->map_texture_region(blocked, 0, nullptr, host::MapAccess::read_only, &data));
    host.run_frame();
    EXPECT_EQ(state->histogram, before);
    // The index still moves on to 0 although the read failed.
    EXPECT_EQ(state->readback_index, 0u);
    EXPECT_EQ(device->float_pixels(state->readback_textures[2]), texels); // copied all the same
    // The failed map shows up as exactly one validation message from the host.
    ASSERT_EQ(host.validation_messages().size(), 1u);
    EXPECT_NE(host.validation_messages()[0].text.find("already mapped"), std::string::npos);
    host.clear_validation_messages();
    device->unmap_texture_region(blocked, 0);

    host.run_frame();
    EXPECT_EQ(state->readback_index, 1u);
    // The fourth frame copies into slot 0 and reads slot 1, the second frame's copy of 0.004. That
    // gives 0.004 × 100 × 0.9999 in every bin, and the index becomes 1.
    EXPECT_NEAR(state->histogram[128][0], 0.4f * 0.9999f, 1e-5f);
}

} // namespace
