/*
 * Runs compiled effect techniques through a PassRunner on a Vulkan device and checks what comes
 * back in CPU-side images. Each test builds a CompiledEffect by hand: HLSL entry points from the
 * shader text below are compiled to SPIR-V and cached, then joined with texture, sampler and pass
 * records. The effect goes to run_technique together with ImageRef views of TestImage buffers and
 * the raw bytes of a Constants block, and the results are read back out of those same buffers. The
 * tests also count the objects the runner creates and force single Vulkan calls to fail by
 * wrapping entries of the device's function table through a shared Fault.
 */
#include "pass_runner.hpp"

#include "hlsl_compiler.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

namespace standin::vulkan {
namespace {

using shaders::AddressMode;
using shaders::CompiledEffect;
using shaders::Filter;
using shaders::ShaderPass;
using shaders::ShaderSampler;
using shaders::ShaderTexture;
using shaders::Topology;

// Written the way the effect translator writes them: one constant buffer at
// binding 0, each sampler's texture and state at the bindings its record gives.
constexpr std::string_view test_shaders = R"(
[[vk::binding(0)]] cbuffer Constants { float4 colour; float2 uv; float2 unused; };
[[vk::binding(1)]] Texture2D picture;
[[vk::binding(2)]] SamplerState picture_sampler;

void FullScreen(uint id : SV_VertexID, out float4 position : SV_Position, out float2 texcoord : TEXCOORD0)
{
    texcoord = float2(id == 2 ? 2.0 : 0.0, id == 1 ? 2.0 : 0.0);
    position = float4(texcoord * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
}

float4 Colour(float4 position : SV_Position, float2 texcoord : TEXCOORD0) : SV_Target
{
    return colour;
}

float4 SampleAtUv(float4 position : SV_Position, float2 texcoord : TEXCOORD0) : SV_Target
{
    return picture.Sample(picture_sampler, uv);
}

float4 Swizzled(float4 position : SV_Position, float2 texcoord : TEXCOORD0) : SV_Target
{
    return picture.Sample(picture_sampler, texcoord).bgra;
}

float4 MirroredNegative(float4 position : SV_Position, float2 texcoord : TEXCOORD0) : SV_Target
{
    return 1.0 - picture.Sample(picture_sampler, float2(1.0 - texcoord.x, texcoord.y));
}

// Histogram-like: the first 1000 points land on texel (1, 0) of a 4 x 2
// target, the rest on texel (2, 1).
struct PointOut { float4 position : SV_Position; [[vk::builtin("PointSize")]] float size : PSIZE; };
PointOut Points(uint id : SV_VertexID)
{
    const float2 texel = id < 1000 ? float2(1.0, 0.0) : float2(2.0, 1.0);
    PointOut result;
    result.position = float4((texel + 0.5) / float2(4.0, 2.0) * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
    result.size = 1.0;
    return result;
}

float4 Count(float4 position : SV_Position) : SV_Target
{
    return float4(1.0, 0.5, 0.25, 1.0);
}
)";

// Mirrors the cbuffer in the shader text byte for byte: colour at offset 0, uv at 16 and unused at
// 24, which is 32 bytes in all. That size is what effect() declares and what the TooManyConstants
// message quotes.
struct Constants {
    std::array<float, 4> colour{};
    // The point SampleAtUv reads. It is the same for every pixel, so a whole pass samples one
    // spot.
    std::array<float, 2> uv{};
    std::array<float, 2> unused{};
};

// Views the struct's own storage as bytes, so the span is only valid while that Constants object
// is alive.
std::span<const std::byte> bytes_of(const Constants& constants)
{
    return std::as_bytes(std::span{&constants, 1});
}

// The device is opened once per process and shared by every fixture built on PassRunnerTest. If
// opening failed, each call adds a non-fatal failure that carries the stored reason.
VulkanDevice& test_device()
{
    static const DeviceResult opened = open_vulkan_device({});
    if (!opened.device)
        ADD_FAILURE() << "no Vulkan device: " << opened.error;
    return *opened.device;
}

// Caches by entry name alone, so each entry in the shader text must be used at only one stage. A
// failed compile leaves the cached words empty, so the next call tries again and reports the error
// again.
const std::vector<uint32_t>& spirv(const std::string& entry, shaders::Stage stage)
{
    static std::map<std::string, std::vector<uint32_t>> compiled;
    std::vector<uint32_t>& words = compiled[entry];
    if (words.empty()) {
        const shaders::SpirvResult result = shaders::compile_hlsl(test_shaders, "test.fx", entry, stage);
        EXPECT_EQ(result.error, "");
        words = result.words;
    }
    return words;
}

// Every pass in these tests pairs one vertex and one pixel entry. A pass given no targets ends up
// writing the back buffer, as the single-pass tests show.
ShaderPass pass(const std::string& vertex, const std::string& pixel, std::vector<std::string> targets = {})
{
    ShaderPass made;
    made.vertex_entry = vertex;
    made.pixel_entry = pixel;
    // Copies the cached words, so a test may clear or change a pass's SPIR-V without touching the
    // cache.
    made.vertex_spirv = spirv(vertex, shaders::Stage::vertex);
    made.pixel_spirv = spirv(pixel, shaders::Stage::pixel);
    made.render_targets = std::move(targets);
    return made;
}

// One state for minification and magnification and one for both axes. The 1 and 2 line up with the
// texture at [[vk::binding(1)]] and the sampler at [[vk::binding(2)]] in the shader text.
ShaderSampler sampler(const std::string& texture, Filter filter = Filter::point,
                      AddressMode address = AddressMode::clamp)
{
    return {"picture_sampler", texture, filter, filter, address, address, 1, 2, 0};
}

// Makes a single-technique effect named test.fx with a 32-byte constant buffer.
CompiledEffect effect(std::vector<ShaderTexture> textures, std::vector<ShaderSampler> samplers,
                      std::vector<ShaderPass> passes)
{
    CompiledEffect made;
    made.file_name = "test.fx";
    made.textures = std::move(textures);
    // The back buffer always comes first among the textures, ahead of whatever the test passes in.
    // The COLOR image is matched to this record, which is why the error messages name it
    // BackBuffer.
    made.textures.insert(made.textures.begin(), {"BackBuffer", shaders::back_buffer_semantic});
    made.samplers = std::move(samplers);
    made.constants.size = sizeof(Constants);
    made.techniques.push_back({"Test", std::move(passes), 0});
    return made;
}

// An empty semantic, so the texture is matched to a given image by name, or else lives only on the
// device.
ShaderTexture texture(const std::string& name, uint32_t width, uint32_t height,
                      host::Format format = host::Format::r8g8b8a8_unorm)
{
    return {name, "", width, height, format, 0};
}

// A CPU image the runner reads and writes.
struct TestImage {
    std::string name;
    host::Format format = host::Format::r8g8b8a8_unorm;
    uint32_t width = 0;
    uint32_t height = 0;
    // Rows tightly packed: width times height texels of texel_bytes(format) each. The constructor
    // zero-fills them.
    std::vector<std::byte> texels;

    TestImage(std::string image_name, uint32_t w, uint32_t h, host::Format f = host::Format::r8g8b8a8_unorm)
        : name(std::move(image_name)), format(f), width(w), height(h), texels(size_t{w} * h * texel_bytes(f))
    {
    }
    // The runner writes its results into this storage, which is how the tests read them back here.
    // A ref taken before texels is resized or reassigned must not be used afterwards.
    ImageRef ref() { return {name, format, width, height, texels}; }

    // Assumes 4-byte RGBA8 texels and does no bounds check. For example, texel (2, 1) of a 3-wide
    // image starts at byte (1 * 3 + 2) * 4 = 20.
    std::array<uint8_t, 4> rgba8(uint32_t x, uint32_t y) const
    {
        std::array<uint8_t, 4> texel;
        std::memcpy(texel.data(), &texels[(size_t{y} * width + x) * 4], 4);
        return texel;
    }
    void set_rgba8(uint32_t x, uint32_t y, std::array<uint8_t, 4> texel)
    {
        std::memcpy(&texels[(size_t{y} * width + x) * 4], texel.data(), 4);
    }
    // Steps 16 bytes a texel, so it only makes sense on r32g32b32a32_float images.
    std::array<float, 4> rgba32f(uint32_t x, uint32_t y) const
    {
        std::array<float, 4> texel;
        std::memcpy(texel.data(), &texels[(size_t{y} * width + x) * 16], 16);
        return texel;
    }
    void fill_rgba32f(std::array<float, 4> value)
    {
        for (size_t i = 0; i < texels.size(); i += 16)
            std::memcpy(&texels[i], value.data(), 16);
    }
};

// Images are passed in the order given, and every test gives COLOR first. The return value is
// empty on success and a one-line message otherwise.
std::string run(PassRunner& runner, const CompiledEffect& made, std::vector<TestImage*> images,
                const Constants& constants = {})
{
    std::vector<ImageRef> refs;
    for (TestImage* image : images)
        refs.push_back(image->ref());
    return run_technique(runner, made, made.techniques[0], refs, bytes_of(constants));
}

class PassRunnerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(&device, nullptr); }
    // Bound to the shared device when each fixture is constructed, before SetUp runs.
    VulkanDevice& device = test_device();
};

TEST_F(PassRunnerTest, FullScreenTriangleWritesTheConstantBuffersColour)
{
    const CompiledEffect made = effect({}, {}, {pass("FullScreen", "Colour")});
    TestImage back_buffer{"COLOR", 5, 3};
    PassRunner runner{device};
    ASSERT_EQ(run(runner, made, {&back_buffer}, {{0.2f, 0.4f, 0.6f, 1.0f}}), "");
    // The constant colour is quantised to 8 bits: 0.2 * 255 = 51, 0.4 gives 102 and 0.6 gives 153.
    // Every texel of the 5 x 3 target should match, including the edge texels, because the
    // triangle covers the whole viewport.
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x)
            EXPECT_EQ(back_buffer.rgba8(x, y), (std::array<uint8_t, 4>{51, 102, 153, 255})) << x << "," << y;
}

// One sampling outcome: the filter and address mode chosen, the u read at v = 0.5, and what red
// and alpha should come back.
struct SamplingCase {
    const char* label;
    Filter filter;
    AddressMode address;
    float u;
    float red;   // of a 2 x 1 picture, black then white
    float alpha; // 0 only outside the picture with a border
};

// Texel centres of the 2-wide picture sit at u = 0.25 and 0.75. Linear at 0.375 lies a quarter of
// the way from black to white, so red is 0.25. At u = 0 linear straddles the left edge: clamp
// repeats black, giving 0, while wrap mixes in the white texel, giving 0.5. For point sampling at
// u = 1.2, wrap lands at 0.2 (black), mirror at 0.8 (white) and border off the picture.
const SamplingCase sampling_cases[] = {
    {"PointLeftTexel", Filter::point, AddressMode::clamp, 0.2f, 0.0f, 1.0f},
    {"PointRightTexel", Filter::point, AddressMode::clamp, 0.8f, 1.0f, 1.0f},
    {"PointClampPastTheEdge", Filter::point, AddressMode::clamp, 1.2f, 1.0f, 1.0f},
    {"PointWrapPastTheEdge", Filter::point, AddressMode::wrap, 1.2f, 0.0f, 1.0f},
    {"PointMirrorPastTheEdge", Filter::point, AddressMode::mirror, 1.2f, 1.0f, 1.0f},
    {"PointBorderPastTheEdge", Filter::point, AddressMode::border, 1.2f, 0.0f, 0.0f},
    {"LinearBetweenCentres", Filter::linear, AddressMode::clamp, 0.375f, 0.25f, 1.0f},
    {"LinearMidway", Filter::linear, AddressMode::clamp, 0.5f, 0.5f, 1.0f},
    {"LinearClampAtTheEdge", Filter::linear, AddressMode::clamp, 0.0f, 0.0f, 1.0f},
    {"LinearWrapAtTheEdge", Filter::linear, AddressMode::wrap, 0.0f, 0.5f, 1.0f},
};

class PassRunnerSampling : public PassRunnerTest, public testing::WithParamInterface<SamplingCase> {};

TEST_P(PassRunnerSampling, GivesTheFilteredTexel)
{
    const SamplingCase& c = GetParam();
    // The result target is a float texture, so the sampled value is stored unrounded and only the
    // filtering weights limit precision.
    const CompiledEffect made = effect({texture("Picture", 2, 1), texture("Result", 1, 1)},
                                       {sampler("Picture", c.filter, c.address)},
                                       {pass("FullScreen", "SampleAtUv", {"Result"})});
    TestImage back_buffer{"COLOR", 1, 1};
    TestImage picture{"Picture", 2, 1};
    // Left texel black, right texel white, both opaque, so red directly reads the filter weight of
    // the white texel.
    picture.set_rgba8(0, 0, {0, 0, 0, 255});
    picture.set_rgba8(1, 0, {255, 255, 255, 255});
    TestImage result{"Result", 1, 1, host::Format::r32g32b32a32_float};
    Constants constants;
    constants.uv = {c.u, 0.5f};
    PassRunner runner{device};
    ASSERT_EQ(run(runner, made, {&back_buffer, &picture, &result}, constants), "");
    // Filtering weights carry 8 bits of fraction on the CPU device.
    EXPECT_NEAR(result.rgba32f(0, 0)[0], c.red, 1.0 / 256);
    EXPECT_EQ(result.rgba32f(0, 0)[3], c.alpha);
}

INSTANTIATE_TEST_SUITE_P(Cases, PassRunnerSampling, testing::ValuesIn(sampling_cases),
                         [](const auto& info) { return std::string{info.param.label}; });

// Draws 1003 points with additive one-plus-one blending on both colour and alpha. Each point adds
// Count's (1, 0.5, 0.25, 1) to its texel, and the Points shader sends 1000 of them to texel (1, 0)
// and 3 to texel (2, 1). Histogram is the only texture besides the back buffer, and there are no
// samplers.
CompiledEffect counting_effect(bool clear)
{
    ShaderPass points = pass("Points", "Count", {"Histogram"});
    points.topology = Topology::point_list;
    points.vertex_count = 1003;
    // Decides whether the pass starts from zero or adds onto the texels already in the target.
    points.clear_render_targets = clear;
    points.blend = {true, shaders::BlendOp::add, shaders::BlendFactor::one, shaders::BlendFactor::one,
                    shaders::BlendOp::add, shaders::BlendFactor::one, shaders::BlendFactor::one};
    return effect({texture("Histogram", 4, 2, host::Format::r32g32b32a32_float)}, {}, {points});
}

struct CountingCase {
    const char* label;
    bool clear;
    float before; // every texel of the target before the pass
};

class PassRunnerCounting : public PassRunnerTest, public testing::WithParamInterface<CountingCase> {};

TEST_P(PassRunnerCounting, PointsAddUpExactlyInAFloatTarget)
{
    const CountingCase& c = GetParam();
    const CompiledEffect made = counting_effect(c.clear);
    TestImage back_buffer{"COLOR", 1, 1};
    TestImage histogram{"Histogram", 4, 2, host::Format::r32g32b32a32_float};
    histogram.fill_rgba32f({c.before, c.before, c.before, c.before});
    PassRunner runner{device};
    ASSERT_EQ(run(runner, made, {&back_buffer, &histogram}), "");
    for (uint32_t y = 0; y < 2; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            // For example, without a clear and starting from 7, texel (1, 0) ends at (1007, 507,
            // 257, 1007). All of these are whole or half numbers that floats hold exactly, so
            // EXPECT_EQ is used rather than a tolerance.
            const float points = x == 1 && y == 0 ? 1000.0f : x == 2 && y == 1 ? 3.0f : 0.0f;
            const float base = c.clear ? 0.0f : c.before;
            const std::array<float, 4> expected{base + points, base + points * 0.5f, base + points * 0.25f,
                                                base + points};
            EXPECT_EQ(histogram.rgba32f(x, y), expected) << x << "," << y;
        }
    }
}

const CountingCase counting_cases[] = {
    {"ClearedFirst", true, 7.0f},
    {"AddedToWhatWasThere", false, 7.0f},
};

INSTANTIATE_TEST_SUITE_P(Cases, PassRunnerCounting, testing::ValuesIn(counting_cases),
                         [](const auto& info) { return std::string{info.param.label}; });

// Runs two frames on one runner and toggles whether the histogram's CPU texels are sent again
// before the second.
struct UploadCase {
    const char* label;
    bool upload; // on the second frame; a new image always goes up
    float second_frame; // at the texel the 1000 points hit
};

// The second frame adds 1000 at texel (1, 0). Sent again, the zeroed CPU copy gives 0 + 1000. Kept
// on the device, the 1007 from the first frame gives 2007.
const UploadCase upload_cases[] = {
    {"ChangedImageGoesUp", true, 1000.0f},
    {"UnchangedImageStaysOnTheDevice", false, 2007.0f},
};

class PassRunnerUpload : public PassRunnerTest, public testing::WithParamInterface<UploadCase> {};

TEST_P(PassRunnerUpload, OnlyImagesMarkedForUploadGoUp)
{
    const CompiledEffect made = counting_effect(false);
    TestImage back_buffer{"COLOR", 1, 1};
    TestImage histogram{"Histogram", 4, 2, host::Format::r32g32b32a32_float};
    histogram.fill_rgba32f({7.0f, 7.0f, 7.0f, 7.0f});
    PassRunner runner{device};
    // The refs are built here rather than through run() so each frame can set the upload flag
    // directly.
    std::vector<ImageRef> refs{back_buffer.ref(), histogram.ref()};
    refs[1].upload = false;
    ASSERT_EQ(run_technique(runner, made, made.techniques[0], refs, {}), "");
    // 7 + 1000: the image was new, so it went up despite the upload flag being false.
    ASSERT_EQ(histogram.rgba32f(1, 0)[0], 1007.0f);

    // Zeroes only the CPU copy, so the device texture is unchanged unless this frame uploads it.
    histogram.fill_rgba32f({0.0f, 0.0f, 0.0f, 0.0f});
    refs[1].upload = GetParam().upload;
    ASSERT_EQ(run_technique(runner, made, made.techniques[0], refs, {}), "");
    EXPECT_EQ(histogram.rgba32f(1, 0)[0], GetParam().second_frame);
}

INSTANTIATE_TEST_SUITE_P(Cases, PassRunnerUpload, testing::ValuesIn(upload_cases),
                         [](const auto& info) { return std::string{info.param.label}; });

// A texture no image names starts zeroed and keeps what passes add to it.
TEST_F(PassRunnerTest, ADeviceOnlyTextureStartsAtZeroAndPersists)
{
    // No image named Histogram is given, so that texture lives only on the device. It has to start
    // at zero and carry each frame's 1000 points into the next.
    CompiledEffect made = counting_effect(false);
    made.textures.push_back(texture("Result", 1, 1, host::Format::r32g32b32a32_float));
    // Replaces the samplers so that the added SampleAtUv pass reads the histogram.
    made.samplers = {sampler("Histogram")};
    made.techniques[0].passes.push_back(pass("FullScreen", "SampleAtUv", {"Result"}));
    TestImage back_buffer{"COLOR", 1, 1};
    TestImage result{"Result", 1, 1, host::Format::r32g32b32a32_float};
    Constants constants;
    // u = 0.375 on 4 texels gives x = 1.5, which is texel 1. v = 0.25 on 2 texels gives y = 0.5,
    // which is row 0. The default point sampler picks exactly that texel.
    constants.uv = {0.375f, 0.25f}; // texel (1, 0) of the 4 x 2 histogram
    PassRunner runner{device};
    // 1000 after the first frame and 2000 after the second shows the device-only texture kept its
    // contents between frames.
    for (float expected : {1000.0f, 2000.0f}) {
        ASSERT_EQ(run(runner, made, {&back_buffer, &result}, constants), "");
        EXPECT_EQ(result.rgba32f(0, 0)[0], expected);
    }
}

// Pass 1 fills a device-only target; pass 2 samples it into the back buffer.
CompiledEffect two_pass_effect()
{
    // The intermediate is 4 x 4 whatever the back buffer's size, and Swizzled samples it across
    // the full texture coordinate range.
    return effect({texture("Intermediate", 4, 4)}, {sampler("Intermediate")},
                  {pass("FullScreen", "Colour", {"Intermediate"}), pass("FullScreen", "Swizzled")});
}

TEST_F(PassRunnerTest, APassSamplesTheTargetThePassBeforeWrote)
{
    const CompiledEffect made = two_pass_effect();
    TestImage back_buffer{"COLOR", 3, 2};
    PassRunner runner{device};
    // Swizzled returns bgra, so (0.2, 0.4, 0.6, 1) comes back as 153, 102, 51, 255.
    ASSERT_EQ(run(runner, made, {&back_buffer}, {{0.2f, 0.4f, 0.6f, 1.0f}}), "");
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(back_buffer.rgba8(x, y), (std::array<uint8_t, 4>{153, 102, 51, 255})) << x << "," << y;
}

TEST_F(PassRunnerTest, ReadingTheBackBufferWhileWritingItReadsACopy)
{
    // The pass both samples BackBuffer and writes it. A texel written early must not change what a
    // later fragment reads.
    const CompiledEffect made = effect({}, {sampler("BackBuffer")}, {pass("FullScreen", "MirroredNegative")});
    constexpr uint32_t width = 64, height = 4;
    TestImage back_buffer{"COLOR", width, height};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            back_buffer.set_rgba8(x, y, {uint8_t(x * 4), uint8_t(y * 60), 17, 255});
    // A copy taken before the run, because the run overwrites back_buffer's texels.
    const TestImage before = back_buffer;
    PassRunner runner{device};
    ASSERT_EQ(run(runner, made, {&back_buffer}), "");
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // The shader samples at 1 - u. At pixel x the centre (x + 0.5) / 64 maps to texel 63 -
            // x. Alpha 255 becomes 0 in the negative.
            const std::array<uint8_t, 4> mirrored = before.rgba8(width - 1 - x, y);
            const std::array<uint8_t, 4> expected{uint8_t(255 - mirrored[0]), uint8_t(255 - mirrored[1]),
                                                  uint8_t(255 - mirrored[2]), uint8_t(255 - mirrored[3])};
            EXPECT_EQ(back_buffer.rgba8(x, y), expected) << x << "," << y;
        }
    }
}

struct CachingCase {
    const char* label;
    // Builds a fresh effect for each case, since the effect lambdas cannot be captured as
    // constants here.
    CompiledEffect (*make)();
    CreatedObjects first_frame;
};

// Buffers: a staging buffer per given image and the constant buffer; memory:
// one allocation per image and buffer.
const CachingCase caching_cases[] = {
    {"TwoPassesThroughAnIntermediate", two_pass_effect,
     {.images = 2, .buffers = 2, .memory_allocations = 4, .samplers = 1, .pipelines = 2, .descriptor_sets = 2}},
    {"BackBufferReadWhileWritten",
     [] { return effect({}, {sampler("BackBuffer")}, {pass("FullScreen", "MirroredNegative")}); },
     {.images = 2, .buffers = 2, .memory_allocations = 4, .samplers = 1, .pipelines = 1, .descriptor_sets = 1}},
};

class PassRunnerCaching : public PassRunnerTest, public testing::WithParamInterface<CachingCase> {};

// All objects should be created during the first frame, and three further identical frames should
// add none.
TEST_P(PassRunnerCaching, ASteadyFrameCreatesNothing)
{
    const CompiledEffect made = GetParam().make();
    TestImage back_buffer{"COLOR", 8, 8};
    PassRunner runner{device};
    ASSERT_EQ(run(runner, made, {&back_buffer}), "");
    // runner.created holds running totals, so comparing them after four frames with the first
    // frame's counts shows no creation happened in between.
    EXPECT_EQ(runner.created, GetParam().first_frame);
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_EQ(run(runner, made, {&back_buffer}), "");
    EXPECT_EQ(runner.created, GetParam().first_frame);
}

INSTANTIATE_TEST_SUITE_P(Cases, PassRunnerCaching, testing::ValuesIn(caching_cases),
                         [](const auto& info) { return std::string{info.param.label}; });

struct ResizeCase {
    const char* label;
    host::Format format;
    uint32_t width, height;
    // Objects the second frame is expected to add on top of the first frame's totals.
    uint64_t new_images, new_buffers, new_pipelines;
};

// From an 8 x 8 RGBA8 back buffer; only the second pass writes it.
const ResizeCase resize_cases[] = {
    {"Smaller", host::Format::r8g8b8a8_unorm, 5, 3, 1, 1, 0},
    {"Larger", host::Format::r8g8b8a8_unorm, 16, 9, 1, 1, 0},
    {"ShorterOnly", host::Format::r8g8b8a8_unorm, 8, 3, 1, 1, 0},
    {"FloatFormat", host::Format::r32g32b32a32_float, 8, 8, 1, 1, 1},
    {"SameSizeAndFormat", host::Format::r8g8b8a8_unorm, 8, 8, 0, 0, 0},
};

class PassRunnerResize : public PassRunnerTest, public testing::WithParamInterface<ResizeCase> {};

TEST_P(PassRunnerResize, RecreatesWhatNoLongerFits)
{
    const ResizeCase& c = GetParam();
    const CompiledEffect made = two_pass_effect();
    // Written through the RGBA8 intermediate, the colour becomes 0.25 * 255 = 63.75, stored as 64,
    // then 128 and 191, and the final pass swizzles these to bgra.
    const Constants constants{{0.25f, 0.5f, 0.75f, 1.0f}};
    TestImage first{"COLOR", 8, 8};
    PassRunner runner{device};
    ASSERT_EQ(run(runner, made, {&first}, constants), "");
    const CreatedObjects before = runner.created;

    // Uses the same COLOR name, so this image replaces the 8 x 8 one as the back buffer on the
    // same runner.
    TestImage second{"COLOR", c.width, c.height, c.format};
    ASSERT_EQ(run(runner, made, {&second}, constants), "");
    // A change of size alone costs one image and one buffer but no pipeline. Only the float format
    // also adds a pipeline, and the same size and format add nothing.
    EXPECT_EQ(runner.created.images - before.images, c.new_images);
    EXPECT_EQ(runner.created.buffers - before.buffers, c.new_buffers);
    EXPECT_EQ(runner.created.pipelines - before.pipelines, c.new_pipelines);
    // The intermediate stays RGBA8, so the float target holds 8-bit values.
    const float blue = 191.0f / 255, green = 128.0f / 255, red = 64.0f / 255;
    for (uint32_t y = 0; y < c.height; ++y) {
        for (uint32_t x = 0; x < c.width; ++x) {
            if (c.format == host::Format::r8g8b8a8_unorm) {
                EXPECT_EQ(second.rgba8(x, y), (std::array<uint8_t, 4>{191, 128, 64, 255})) << x << "," << y;
            } else {
                const std::array<float, 4> texel = second.rgba32f(x, y);
                EXPECT_NEAR(texel[0], blue, 1e-6);
                EXPECT_NEAR(texel[1], green, 1e-6);
                EXPECT_NEAR(texel[2], red, 1e-6);
                EXPECT_EQ(texel[3], 1.0f);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PassRunnerResize, testing::ValuesIn(resize_cases),
                         [](const auto& info) { return std::string{info.param.label}; });


// A frame that goes wrong is one message, and the next good frame runs.
struct ErrorCase {
    // Each case spoils one input of a good frame, and the expected message must appear somewhere
    // in the error.
    const char* label;
    // Gets the effect, the images and the constant bytes as mutable copies, plus the device so a
    // case can go just past its limits.
    void (*spoil)(CompiledEffect&, std::vector<TestImage>&, std::vector<std::byte>& constants,
                  const VulkanDevice&);
    const char* message; // a part of it
};

const ErrorCase error_cases[] = {
    {"TooFewTexels", [](CompiledEffect&, std::vector<TestImage>& images, std::vector<std::byte>&,
                        const VulkanDevice&) { images[0].texels.resize(12); },
     "test.fx: texture BackBuffer: 12 bytes given for 2 x 2 texels"},
    {"NoBackBuffer", [](CompiledEffect&, std::vector<TestImage>& images, std::vector<std::byte>&,
                        const VulkanDevice&) { images.clear(); },
     "test.fx: no image for the back buffer (COLOR)"},
    {"UnsupportedFormat", [](CompiledEffect&, std::vector<TestImage>& images, std::vector<std::byte>&,
                             const VulkanDevice&) { images[0].format = host::Format::unknown; },
     "test.fx: texture BackBuffer: format 0 is not supported"},
    {"LargerThanTheDevice",
     [](CompiledEffect&, std::vector<TestImage>& images, std::vector<std::byte>&, const VulkanDevice& device) {
         // One texel wider than the device allows for a 2D image.
         images[0] = TestImage{"COLOR", device.properties.limits.maxImageDimension2D + 1, 1};
     },
     "is larger than the device's limit of"},
    {"RenderTargetNotATexture", [](CompiledEffect& made, std::vector<TestImage>&, std::vector<std::byte>&,
                                   const VulkanDevice&) { made.techniques[0].passes[0].render_targets = {"Missing"}; },
     "test.fx:0: render target Missing is not a texture"},
    {"TargetsOfTwoSizes",
     [](CompiledEffect& made, std::vector<TestImage>&, std::vector<std::byte>&, const VulkanDevice&) {
         // Two targets of one pass with different sizes, which the runner refuses.
         made.textures.push_back(texture("Small", 2, 2));
         made.textures.push_back(texture("Large", 4, 4));
         made.techniques[0].passes[0].render_targets = {"Small", "Large"};
     },
     "test.fx:0: render targets Small and Large differ in size"},
    {"TooManyConstants", [](CompiledEffect&, std::vector<TestImage>&, std::vector<std::byte>& constants,
                            const VulkanDevice&) { constants.resize(48); },
     "test.fx: 48 bytes of constants for a buffer of 32"},
    {"ConstantBufferOverTheDevicesLimit",
     [](CompiledEffect& made, std::vector<TestImage>&, std::vector<std::byte>&, const VulkanDevice& device) {
         // 16 bytes more than the device's uniform buffer range.
         made.constants.size = device.properties.limits.maxUniformBufferRange + 16;
     },
     "bytes exceed the device's limit of"},
    {"SamplerOfNoTexture", [](CompiledEffect& made, std::vector<TestImage>&, std::vector<std::byte>&,
                              const VulkanDevice&) { made.samplers = {sampler("Nowhere")}; },
     "test.fx:0: sampler picture_sampler names no texture"},
    {"BindingUsedTwice",
     [](CompiledEffect& made, std::vector<TestImage>&, std::vector<std::byte>&, const VulkanDevice&) {
         made.samplers = {sampler("BackBuffer")};
         // Moves the sampler onto binding 0, which the constant buffer already uses.
         made.samplers[0].sampler_binding = 0;
     },
     "test.fx: binding 0 is used twice"},
    {"PassNotCompiled", [](CompiledEffect& made, std::vector<TestImage>&, std::vector<std::byte>&,
                           const VulkanDevice&) { made.techniques[0].passes[0].pixel_spirv.clear(); },
     "test.fx:0: the pass has no compiled shaders"},
    {"PointsWithoutASize",
     [](CompiledEffect& made, std::vector<TestImage>&, std::vector<std::byte>&, const VulkanDevice&) {
         // FullScreen never writes PointSize, unlike Points, so this pass cannot draw points.
         made.techniques[0].passes[0].topology = Topology::point_list;
     },
     "test.fx:0: a point list's vertex shader FullScreen writes no point size"},
};

class PassRunnerErrors : public PassRunnerTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(PassRunnerErrors, EndTheFrameWithAMessage)
{
    // Colour with no targets, which fills the back buffer with the constant colour.
    const CompiledEffect good = effect({}, {}, {pass("FullScreen", "Colour")});
    const Constants colour{{1.0f, 0.0f, 1.0f, 1.0f}};
    const auto colour_bytes = bytes_of(colour);
    PassRunner runner{device};
    {
        CompiledEffect spoilt = good;
        std::vector<TestImage> images{TestImage{"COLOR", 2, 2}};
        // A mutable byte copy so that TooManyConstants can grow it to 48 bytes.
        std::vector<std::byte> constants{colour_bytes.begin(), colour_bytes.end()};
        GetParam().spoil(spoilt, images, constants, device);
        std::vector<ImageRef> refs;
        for (TestImage& image : images)
            refs.push_back(image.ref());
        const std::string error = run_technique(runner, spoilt, spoilt.techniques[0], refs, constants);
        // Every error is one line and starts with the effect's file name.
        EXPECT_TRUE(error.starts_with("test.fx:")) << error;
        EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    TestImage back_buffer{"COLOR", 2, 2};
    // The same runner that just failed must still render a good frame.
    ASSERT_EQ(run(runner, good, {&back_buffer}, colour), "");
    // (1, 0, 1, 1) in 8 bits is 255, 0, 255, 255.
    EXPECT_EQ(back_buffer.rgba8(1, 1), (std::array<uint8_t, 4>{255, 0, 255, 255}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PassRunnerErrors, testing::ValuesIn(error_cases),
                         [](const auto& info) { return std::string{info.param.label}; });


// Device calls that fail on request: the `countdown`-th call among the
// wrapped ones returns `result` instead of reaching the driver.
struct Fault {
    // Each wrapped call decrements this while it is not negative. The call that finds it at zero
    // fails and leaves it at -1, so at most one call fails per arming. For example, countdown 2
    // lets two calls through and fails the third.
    int64_t countdown = -1; // -1: none
    // What a failed call returns. TearDown restores this default after each test.
    VkResult result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // Counts the failures handed out, so a caller can tell whether the armed call was ever
    // reached.
    int fired = 0;

    bool fire()
    {
        if (countdown < 0 || countdown-- != 0)
            return false;
        ++fired;
        return true;
    }
};

// Shared by every wrapper and every test; only PassRunnerFaults arms it.
Fault fault;

// Declared only for function pointer types returning VkResult, which every wrapped entry does.
template <typename Function, int id>
struct Failing;

template <typename... Arguments, int id>
struct Failing<VkResult(VKAPI_PTR*)(Arguments...), id> {
    // The driver's entry, saved from the table before the wrapper replaces it.
    static inline VkResult(VKAPI_PTR* real)(Arguments...) = nullptr;
    static VkResult VKAPI_CALL call(Arguments... arguments)
    {
        // Forwards the arguments untouched unless the fault fires, in which case the driver is
        // never reached.
        return fault.fire() ? fault.result : real(arguments...);
    }
};

// __LINE__ makes the id unique for each use, because each use stands on its own line.
#define STANDIN_FAIL_ON_REQUEST(name)                                                                                \
    {                                                                                                                \
        using Wrapper = Failing<PFN_##name, __LINE__>;                                                               \
        Wrapper::real = vk.name;                                                                                     \
        vk.name = &Wrapper::call;                                                                                    \
    }

// Every call of the runner's that can fail.
void fail_on_request(VulkanFunctions& vk)
{
    // Each of these 23 entries is swapped in the given table. Creation, binding, mapping, command
    // recording, fences, submission and waiting can therefore each be made to fail.
    STANDIN_FAIL_ON_REQUEST(vkAllocateMemory)
    STANDIN_FAIL_ON_REQUEST(vkMapMemory)
    STANDIN_FAIL_ON_REQUEST(vkCreateImage)
    STANDIN_FAIL_ON_REQUEST(vkBindImageMemory)
    STANDIN_FAIL_ON_REQUEST(vkCreateImageView)
    STANDIN_FAIL_ON_REQUEST(vkCreateBuffer)
    STANDIN_FAIL_ON_REQUEST(vkBindBufferMemory)
    STANDIN_FAIL_ON_REQUEST(vkCreateSampler)
    STANDIN_FAIL_ON_REQUEST(vkCreateShaderModule)
    STANDIN_FAIL_ON_REQUEST(vkCreateDescriptorSetLayout)
    STANDIN_FAIL_ON_REQUEST(vkCreatePipelineLayout)
    STANDIN_FAIL_ON_REQUEST(vkCreateGraphicsPipelines)
    STANDIN_FAIL_ON_REQUEST(vkCreateDescriptorPool)
    STANDIN_FAIL_ON_REQUEST(vkAllocateDescriptorSets)
    STANDIN_FAIL_ON_REQUEST(vkCreateCommandPool)
    STANDIN_FAIL_ON_REQUEST(vkAllocateCommandBuffers)
    STANDIN_FAIL_ON_REQUEST(vkResetCommandBuffer)
    STANDIN_FAIL_ON_REQUEST(vkBeginCommandBuffer)
    STANDIN_FAIL_ON_REQUEST(vkEndCommandBuffer)
    STANDIN_FAIL_ON_REQUEST(vkCreateFence)
    STANDIN_FAIL_ON_REQUEST(vkResetFences)
    STANDIN_FAIL_ON_REQUEST(vkQueueSubmit)
    STANDIN_FAIL_ON_REQUEST(vkWaitForFences)
}

// Opens its own device for each test, so the wrapping changes that device's function table and
// leaves the shared test_device untouched.
class PassRunnerFaults : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(opened.device) << opened.error;
        // Wraps the table before any runner uses it. With countdown at -1 nothing fails until a
        // test arms the fault.
        fail_on_request(opened.device->vk);
    }
    // Disarms the fault and restores the default result for whichever test comes next.
    void TearDown() override { fault = {}; }

    // A first frame with the `allowed`-th fallible call failing; whether it failed.
    bool first_frame_failing_at(PassRunner& runner, TestImage& back_buffer, int64_t allowed, std::string& error)
    {
        // Clears fired so the return value reflects only this frame.
        fault.fired = 0;
        fault.countdown = allowed;
        error = run(runner, made, {&back_buffer}, colour);
        // Disarmed straight after the run, so the follow-up frame runs without injected failures.
        fault.countdown = -1;
        // False means the frame made no more than allowed fallible calls, so the armed call was
        // never reached.
        return fault.fired > 0;
    }

    DeviceResult opened = open_vulkan_device({});
    const CompiledEffect made = two_pass_effect();
    const Constants colour{{0.2f, 0.4f, 0.6f, 1.0f}};
    // The bgra of colour in 8 bits, as two_pass_effect's second pass should leave it.
    const std::array<uint8_t, 4> swizzled{153, 102, 51, 255};
};

// Each fallible call of a first frame fails in turn: the frame ends with the
// call's message, and the next frame makes what is missing and runs.
TEST_F(PassRunnerFaults, AFailedAllocationEndsTheFrameAndTheNextOneRuns)
{
    int64_t allowed = 0;
    // A fresh runner every round, so its first frame has to create everything and call number
    // allowed is hit in a new place each time.
    for (std::string error;; ++allowed) {
        PassRunner runner{*opened.device};
        TestImage back_buffer{"COLOR", 3, 2};
        // Stops at the first count the frame never reaches, which means every fallible call has
        // failed once.
        if (!first_frame_failing_at(runner, back_buffer, allowed, error))
            break;
        // The message names the effect and the failing Vulkan step, and ends with the result the
        // fault returned.
        EXPECT_TRUE(error.starts_with("test.fx:") && error.find(": Vulkan: ") != std::string::npos &&
                    error.ends_with(" failed (VK_ERROR_OUT_OF_DEVICE_MEMORY)"))
            << "call " << allowed << ": " << error;
        ASSERT_EQ(run(runner, made, {&back_buffer}, colour), "") << "after failing call " << allowed;
        // Texel (2, 1) is the far corner of the 3 x 2 back buffer, checked after the runner
        // recovers.
        EXPECT_EQ(back_buffer.rgba8(2, 1), swizzled) << "after failing call " << allowed;
    }
    // More than 20 rounds means more than 20 distinct fallible calls were each made to fail.
    EXPECT_GT(allowed, 20); // every object of the frame was made through a call that can fail
}

TEST_F(PassRunnerFaults, ALostDeviceIsReportedEveryFrameAfter)
{
    PassRunner runner{*opened.device};
    TestImage back_buffer{"COLOR", 3, 2};
    // A first good frame, so the next frame is steady and makes no new objects.
    ASSERT_EQ(run(runner, made, {&back_buffer}, colour), "");
    // From here on an injected failure reports a lost device rather than out-of-memory.
    fault.result = VK_ERROR_DEVICE_LOST;
    std::string error;
    // A steady frame resets and begins its commands, ends them, resets the fence, then submits.
    ASSERT_TRUE(first_frame_failing_at(runner, back_buffer, 4, error));
    EXPECT_EQ(error, "test.fx: Vulkan: submitting failed (VK_ERROR_DEVICE_LOST)");
    // The fault was disarmed after the failing frame, yet the runner keeps reporting the loss, so
    // it remembers it rather than trying the device again.
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_EQ(run(runner, made, {&back_buffer}, colour), "test.fx: Vulkan: the device was lost");
}

} // namespace
} // namespace standin::vulkan
