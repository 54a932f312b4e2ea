// Both companion effects on one 1920 x 1080 frame of the built-in scene: the
// grade, the scopes of the graded picture and the look-up through the
// "Warm" strip of samples/LUTs/looks_3x32.png, every stage at work. Once
// through the effects' own shaders on the Vulkan device (uploads and
// read-backs included, as the host's frame does them) and once through the
// stand-in host's C++ passes, each against a frame copy in the same run. No
// goal: the figures say what a frame costs on this machine's device.
//
// CPU time is the whole process's, since the CPU device renders on threads
// of its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "companion_passes.hpp"
#include "demo_scene.hpp"
#include "effect_translator.hpp"
#include "frame_copy_reference.hpp"
#include "lut_pass.hpp"
#include "png_file.hpp"
#include "shader_passes.hpp"
#include "standin_host.hpp"

namespace {

using namespace standin;

constexpr uint32_t width = 1920;
constexpr uint32_t height = 1080;

vulkan::VulkanDevice* device()
{
    static const vulkan::DeviceResult opened = vulkan::open_vulkan_device({});
    if (!opened.device)
        std::fprintf(stderr, "%s\n", opened.error.c_str());
    return opened.device.get();
}

// A runtime with both effects compiled, the scene in its back buffer, a
// grade that moves every stage, and a LUT strip bound.
struct Frame {
    Frame()
    {
        host.set_effect_compile_step(shaders::compile_effect);
        runtime = &host.create_effect_runtime(host.create_device(), {width, height});
        host.load_effects(*runtime, COLOUR_EFFECTS_DIR);
        const Image scene = demo_scene(width, height);
        runtime->device().write_pixels(runtime->back_buffer(), std::span<const uint8_t>(scene.pixels));
        grade();
        bind_lut();
    }

    void grade()
    {
        const char* fx = grading_effect_file;
        for (const char* name : {"E_EXPOSURE", "E_CONTRAST", "E_SATURATION", "E_SHADOWS", "E_HIGHLIGHTS"})
            runtime->set_uniform_values<float>(fx, name, {0.2f});
        runtime->set_uniform_values<float>(fx, "E_TEMP", {5200.0f});
        runtime->set_uniform_values<float>(fx, "E_SHADOWS_SAT", {0.3f});
        runtime->set_uniform_values<float>(fx, "E_HIGHLIGHTS_HUE", {0.1f});
        runtime->set_uniform_values<float>(fx, "E_HIGHLIGHTS_SAT", {0.2f});
        runtime->set_uniform_values<float>(fx, "E_COLORISTA_HSL_ORANGE", {0.1f, 0.2f, 0.0f});
    }

    void bind_lut()
    {
        std::string error;
        const std::optional<Image> atlas = read_png(COLOUR_SAMPLES_DIR "/LUTs/looks_3x32.png", error);
        if (!atlas)
            return;
        Device& d = runtime->device();
        const host::Resource texture = d.create_host_texture(static_cast<uint32_t>(atlas->width),
                                                             static_cast<uint32_t>(atlas->height),
                                                             host::Format::r8g8b8a8_unorm,
                                                             host::ResourceUsage::shader_resource);
        d.write_pixels(texture, std::span<const uint8_t>(atlas->pixels));
        const host::ResourceView view = d.create_host_view(texture);
        runtime->update_texture_bindings(lut_semantic, view, view);
        const char* fx = lut_effect_file;
        runtime->set_uniform_values<uint32_t>(fx, "ZOVODOV_ATLAS_TILE_SIZE", {32u});
        runtime->set_uniform_values<uint32_t>(fx, "ZOVODOV_ATLAS_TILE_AMT", {32u});
        runtime->set_uniform_values<int32_t>(fx, "ZOVODOV_ATLAS_IDX", {0}); // "Warm"
        lut_bound = true;
    }

    // The benchmark's argument: 1 histograms only, 2 and 4 waveforms, 5 the
    // vectorscope.
    void set_scope_mode(const benchmark::State& state)
    {
        runtime->set_uniform_values<int32_t>(grading_effect_file, "EXT_HISTOGRAM_MODE",
                                             {static_cast<int32_t>(state.range(0))});
    }

    Host host;
    EffectRuntime* runtime = nullptr;
    bool lut_bound = false;
};

void shaders_frame(benchmark::State& state)
{
    Frame frame;
    const Effect* grading_effect = frame.runtime->find_effect(grading_effect_file);
    const Effect* lut_effect = frame.runtime->find_effect(lut_effect_file);
    if (!device() || !grading_effect || !lut_effect || !frame.lut_bound) {
        state.SkipWithError("no Vulkan device, or the effects or the LUT sample did not load");
        return;
    }
    frame.set_scope_mode(state);
    vulkan::PassRunner grading{*device()};
    vulkan::PassRunner lut{*device()};
    for (auto _ : state) {
        std::string error = vulkan::run_effect_shaders(grading, *frame.runtime, *grading_effect);
        if (error.empty())
            error = vulkan::run_effect_shaders(lut, *frame.runtime, *lut_effect);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

void cpu_passes_frame(benchmark::State& state)
{
    Frame frame;
    if (frame.runtime->effects().size() != 2 || !frame.lut_bound) {
        state.SkipWithError("the effects or the LUT sample did not load");
        return;
    }
    frame.set_scope_mode(state);
    for (auto _ : state)
        for (const CompanionPass& pass : companion_passes())
            pass.run(*frame.runtime);
}

BENCHMARK(shaders_frame)->ArgName("scope")->Arg(1)->Arg(2)->Arg(4)->Arg(5)->MeasureProcessCPUTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(cpu_passes_frame)->ArgName("scope")->Arg(1)->Arg(2)->Arg(4)->Arg(5)->MeasureProcessCPUTime()->Unit(
    benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_against_frame_copy(argc, argv, [](const bench::Figures&) {
        if (device())
            std::printf("\nDevice: %s\n", device()->name.c_str());
    });
}
