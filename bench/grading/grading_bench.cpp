// The grading add-on's per-frame work: solving a curve, sampling the curve
// texture, and update_effect through the stand-in host with and without a
// curve edit. The rest of a curve-editing frame is measured against the
// 10-node solve, compute against compute; the frame copy stays as the
// yardstick of the frame without edits.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>

#include "core/curve_lut.hpp"
#include "core/grading_state.hpp"
#include "core/tone_curve.hpp"
#include "frame_copy_reference.hpp"
#include "standin_host.hpp"

namespace {

grading::ToneCurve curve_of(int nodes)
{
    grading::ToneCurve curve;
    curve.nodes.clear();
    for (int i = 0; i < nodes; ++i) {
        const float x = static_cast<float>(i) / static_cast<float>(nodes - 1);
        curve.nodes.push_back({x, 0.5f + 0.4f * std::sin(6.0f * x)});
    }
    grading::solve(curve);
    return curve;
}

void solve(benchmark::State& state)
{
    grading::ToneCurve curve = curve_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        grading::solve(curve);
        benchmark::DoNotOptimize(curve.coefficients.data());
    }
}
BENCHMARK(solve)->Arg(2)->Arg(5)->Arg(10);

void build_curve_lut(benchmark::State& state)
{
    const grading::ToneCurve master = curve_of(10);
    const grading::ToneCurve red = curve_of(5);
    const grading::ToneCurve green = curve_of(10);
    const grading::ToneCurve blue = curve_of(2);
    std::array<uint8_t, grading::curve_lut_bytes> texels{};
    for (auto _ : state) {
        grading::build_curve_lut(master, red, green, blue, texels);
        benchmark::DoNotOptimize(texels.data());
    }
}
BENCHMARK(build_curve_lut);

// The add-on loaded into a stand-in host with the grading effect; each
// iteration calls the add-on's begin-effects handler as the host would.
class HostedAddon {
public:
    HostedAddon()
    {
        const standin::AddonLoadResult loaded = host_.load_addon(VARORER_ADDON);
        if (!loaded.addon)
            return;
        standin::Device& device = host_.create_device();
        runtime_ = &host_.create_effect_runtime(device);
        host_.load_effects(*runtime_, EFFECTS_DIR);
        uint64_t address = 0;
        runtime_->get_private_data(grading::private_data_key, &address);
        state_ = reinterpret_cast<grading::GradingState*>(static_cast<uintptr_t>(address));
        for (const standin::Subscription& s : host_.subscriptions())
            if (s.owner == loaded.addon->module && s.event == host::Event::reshade_begin_effects)
                begin_effects_ = reinterpret_cast<host::EffectsEventHandler>(s.handler);
    }

    bool ready() const { return state_ && begin_effects_; }
    grading::GradingState& state() { return *state_; }

    void begin_effects()
    {
        begin_effects_(runtime_, nullptr, {}, {});
        // The host keeps every log line; keep its memory flat.
        if (++calls_ % 1024 == 0)
            host_.clear_log();
    }

private:
    standin::Host host_;
    standin::EffectRuntime* runtime_ = nullptr;
    grading::GradingState* state_ = nullptr;
    host::EffectsEventHandler begin_effects_ = nullptr;
    uint64_t calls_ = 0;
};

void update_effect_without_edits(benchmark::State& state)
{
    HostedAddon addon;
    if (!addon.ready()) {
        state.SkipWithError("the add-on did not load");
        return;
    }
    for (auto _ : state)
        addon.begin_effects();
}
BENCHMARK(update_effect_without_edits);

// A curve edit as the editor leaves it: curves_changed set, the four curves
// loaded from the effect, so every curve is stored and the texture rebuilt
// and uploaded. `channels_edited` false: the master curve has 10 nodes and
// the channel curves are as new (an edit of the master curve); true: all
// four carry nodes. With `store` false no curve counts as loaded, leaving
// update_curve_texture alone.
void curve_frame(benchmark::State& state, bool store, bool channels_edited)
{
    HostedAddon addon;
    if (!addon.ready()) {
        state.SkipWithError("the add-on did not load");
        return;
    }
    grading::GradingState& grading_state = addon.state();
    grading_state.curves = {curve_of(10), grading::ToneCurve{}, grading::ToneCurve{}, grading::ToneCurve{}};
    if (channels_edited)
        grading_state.curves = {curve_of(10), curve_of(5), curve_of(10), curve_of(2)};
    grading_state.curve_loaded = {store, store, store, store};
    for (auto _ : state) {
        grading_state.curves_changed = true;
        addon.begin_effects();
    }
}
BENCHMARK_CAPTURE(curve_frame, update_curve_texture, false, true);
BENCHMARK_CAPTURE(curve_frame, store_curves_and_texture, true, true);
BENCHMARK_CAPTURE(curve_frame, master_edit, true, false);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_against_frame_copy(argc, argv, [](const bench::Figures& figures) {
        const double solve = figures.ns("solve/10");
        const auto print = [&](const char* label, double ns, double goal) {
            const double multiple = solve > 0 ? ns / solve : 0;
            std::printf("%-52s %8.3f x (goal at most %g x: %s)\n", label, multiple, goal,
                        multiple <= goal ? "met" : "NOT met");
        };
        std::printf("\nMultiples of the 10-node solve (%.0f ns):\n", solve);
        print("rest of a frame editing the master curve", figures.ns("curve_frame/master_edit"), 0.5);
        print("the same with all four curves edited", figures.ns("curve_frame/store_curves_and_texture"), 0.5);
        std::printf("\nGoals:\n");
        figures.print_share("frame without edits", figures.ns("update_effect_without_edits"), 0.0002);
    });
}
