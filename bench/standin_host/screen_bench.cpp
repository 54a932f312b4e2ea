// What a frame of the stand-in host costs with both add-ons loaded and their
// overlays open: the host frame with its ImGui frame, and the same with the
// picture rasterized as a screenshot takes it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>

#include "screen.hpp"

namespace {

struct Session {
    Session()
    {
        // The LUT add-on scans the LUTs folder of the current folder.
        std::filesystem::current_path(SAMPLES_DIR);
        for (const char* path : {GRADING_ADDON, LUT_ADDON})
            if (const standin::AddonLoadResult loaded = host.load_addon(path); !loaded.addon) {
                std::cerr << loaded.error << '\n';
                std::abort();
            }
        standin::EffectRuntime& runtime = host.create_effect_runtime(host.create_device());
        host.load_effects(runtime, EFFECTS_DIR);
        screen.emplace(host);
        screen->frames(2);
    }
    ~Session() { screen.reset(); }

    standin::Host host;
    std::optional<standin::Screen> screen;
};

void overlay_frame(benchmark::State& state)
{
    Session session;
    for (auto _ : state)
        session.screen->frames(1);
}
BENCHMARK(overlay_frame)->Unit(benchmark::kMillisecond);

void overlay_frame_with_picture(benchmark::State& state)
{
    Session session;
    for (auto _ : state) {
        session.screen->frames(1);
        const standin::Image picture = session.screen->picture();
        benchmark::DoNotOptimize(picture.pixels.data());
    }
}
BENCHMARK(overlay_frame_with_picture)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
