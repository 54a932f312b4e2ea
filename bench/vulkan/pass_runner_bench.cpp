// One 1920 x 1080 RGBA8 frame through the Vulkan pass runner: the back buffer
// goes up, one full-screen pass runs, the back buffer comes back. Two passes:
// one writes a constant; one reads the back buffer it writes (so the runner
// copies it first), as grading passes do. A technique without passes only
// uploads, to show that part. No goal: the figures say what a frame costs on
// this machine's device against a plain frame copy.
//
// CPU time is the whole process's, since the CPU device renders on threads
// of its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "frame_copy_reference.hpp"
#include "hlsl_compiler.hpp"
#include "pass_runner.hpp"

namespace {

using namespace standin;

constexpr std::string_view source = R"(
[[vk::binding(0)]] cbuffer Constants { float4 colour; };
[[vk::binding(1)]] Texture2D back_buffer;
[[vk::binding(2)]] SamplerState back_buffer_sampler;

void FullScreen(uint id : SV_VertexID, out float4 position : SV_Position, out float2 texcoord : TEXCOORD0)
{
    texcoord = float2(id == 2 ? 2.0 : 0.0, id == 1 ? 2.0 : 0.0);
    position = float4(texcoord * float2(2.0, -2.0) + float2(-1.0, 1.0), 0.0, 1.0);
}
float4 Constant(float4 position : SV_Position, float2 texcoord : TEXCOORD0) : SV_Target { return colour; }
float4 Invert(float4 position : SV_Position, float2 texcoord : TEXCOORD0) : SV_Target
{
    return 1.0 - back_buffer.Sample(back_buffer_sampler, texcoord);
}
)";

// No pixel entry: a technique without passes.
shaders::CompiledEffect effect_with(const char* pixel_entry)
{
    shaders::CompiledEffect effect;
    effect.file_name = "bench.fx";
    effect.textures.push_back({"BackBuffer", shaders::back_buffer_semantic});
    effect.samplers.push_back({"back_buffer_sampler", "BackBuffer", shaders::Filter::point, shaders::Filter::point,
                               shaders::AddressMode::clamp, shaders::AddressMode::clamp, 1, 2, 0});
    effect.constants.size = 16;
    effect.techniques.push_back({"Bench", {}, 0});
    if (!pixel_entry)
        return effect;
    shaders::ShaderPass pass;
    pass.vertex_entry = "FullScreen";
    pass.pixel_entry = pixel_entry;
    pass.vertex_spirv = shaders::compile_hlsl(source, "bench.fx", "FullScreen", shaders::Stage::vertex).words;
    pass.pixel_spirv = shaders::compile_hlsl(source, "bench.fx", pixel_entry, shaders::Stage::pixel).words;
    effect.techniques[0].passes.push_back(pass);
    return effect;
}

vulkan::VulkanDevice* device()
{
    static const vulkan::DeviceResult opened = vulkan::open_vulkan_device({});
    if (!opened.device)
        std::fprintf(stderr, "%s\n", opened.error.c_str());
    return opened.device.get();
}

void vulkan_frame(benchmark::State& state, const char* pixel_entry)
{
    if (!device()) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const shaders::CompiledEffect effect = effect_with(pixel_entry);
    vulkan::PassRunner runner{*device()};
    std::vector<std::byte> back_buffer(bench::frame_bytes, std::byte{0x5A});
    vulkan::ImageRef images[] = {{"COLOR", host::Format::r8g8b8a8_unorm, 1920, 1080, back_buffer}};
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const auto constants = std::as_bytes(std::span{colour});
    for (auto _ : state) {
        const std::string error = vulkan::run_technique(runner, effect, effect.techniques[0], images, constants);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(back_buffer.data());
    }
}

BENCHMARK_CAPTURE(vulkan_frame, upload_only, nullptr)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vulkan_frame, constant_pass, "Constant")->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(vulkan_frame, back_buffer_read_and_written, "Invert")
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_against_frame_copy(argc, argv, [](const bench::Figures&) {
        if (device())
            std::printf("\nDevice: %s\n", device()->name.c_str());
    });
}
