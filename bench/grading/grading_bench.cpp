// The grading add-on's per-frame work: solving a curve, sampling the curve
// texture, and update_effect through the stand-in host with and without a
// curve edit. The rest of a curve-editing frame is measured against the
// 10-node solve, compute against compute; the frame copy stays as the
// yardstick of the frame without edits.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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
        module_ = loaded.addon->module;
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

    // False, and the benchmark skipped with the reason, when the add-on did
    // not load.
    bool ready(benchmark::State& state) const
    {
        if (state_ && begin_effects_)
            return true;
        state.SkipWithError("the add-on did not load");
        return false;
    }
    grading::GradingState& state() { return *state_; }
    standin::EffectRuntime& runtime() { return *runtime_; }
    // A log line as the add-on's own.
    void log_info(const char* text) { host_.log_message(module_, host::log_level_info, text); }

    void begin_effects()
    {
        begin_effects_(runtime_, nullptr, {}, {});
        keep_log_flat();
    }

    // The host keeps every log line; keep its memory flat.
    void keep_log_flat()
    {
        if (++calls_ % 1024 == 0)
            host_.clear_log();
    }

private:
    standin::Host host_;
    standin::EffectRuntime* runtime_ = nullptr;
    grading::GradingState* state_ = nullptr;
    host::EffectsEventHandler begin_effects_ = nullptr;
    host::ModuleHandle module_ = nullptr;
    uint64_t calls_ = 0;
};

void update_effect_without_edits(benchmark::State& state)
{
    HostedAddon addon;
    if (!addon.ready(state))
        return;
    for (auto _ : state)
        addon.begin_effects();
}
BENCHMARK(update_effect_without_edits);

// Four curves as an edit leaves them: `channels_edited` false, the master
// curve has 10 nodes and the channel curves are as new (an edit of the
// master curve); true, all four carry nodes.
void edited_curves(grading::GradingState& state, bool channels_edited)
{
    state.curves = {curve_of(10), grading::ToneCurve{}, grading::ToneCurve{}, grading::ToneCurve{}};
    if (channels_edited)
        state.curves = {curve_of(10), curve_of(5), curve_of(10), curve_of(2)};
}

// A curve edit as the editor leaves it: curves_changed set, the four curves
// loaded from the effect, so every curve is stored and the texture rebuilt
// and uploaded. With `store` false no curve counts as loaded, leaving
// update_curve_texture alone.
void curve_frame(benchmark::State& state, bool store, bool channels_edited)
{
    HostedAddon addon;
    if (!addon.ready(state))
        return;
    grading::GradingState& grading_state = addon.state();
    edited_curves(grading_state, channels_edited);
    grading_state.curve_loaded = {store, store, store, store};
    for (auto _ : state) {
        grading_state.curves_changed = true;
        addon.begin_effects();
    }
}
BENCHMARK_CAPTURE(curve_frame, update_curve_texture, false, true);
BENCHMARK_CAPTURE(curve_frame, store_curves_and_texture, true, true);
BENCHMARK_CAPTURE(curve_frame, master_edit, true, false);

// The stand-in host's side of a curve_frame that stores the curves: the same
// record fetch, lookups by name, writes, upload and log line, made straight
// to the host,
// so that what the add-on itself costs can be told from what this host's
// lookups cost. Checked against the add-on's own calls first.
class StoreCalls {
public:
    explicit StoreCalls(const grading::GradingState& state)
    {
        const char* suffixes[] = {"RGB", "R", "G", "B"};
        for (size_t c = 0; c < 4; ++c) {
            Curve& curve = curves_[c];
            curve.count_name = std::string("EXT_CURVES_NODE_COUNT_") + suffixes[c];
            curve.nodes = state.curves[c].nodes;
            for (size_t i = 0; i < curve.nodes.size(); ++i)
                curve.coords_names.push_back("EXT_CURVES_NODE_COORDS_" + std::string(suffixes[c]) + std::to_string(i));
        }
    }

    void make(HostedAddon& addon)
    {
        standin::EffectRuntime& runtime = addon.runtime();
        uint64_t record = 0;
        runtime.get_private_data(grading::private_data_key, &record);
        benchmark::DoNotOptimize(record);
        for (const Curve& curve : curves_) {
            const uint32_t count = static_cast<uint32_t>(curve.nodes.size());
            runtime.set_uniform_value_uint(runtime.find_uniform_variable(effect, curve.count_name.c_str()), &count, 1, 0);
            for (size_t i = 0; i < curve.nodes.size(); ++i) {
                const float values[4] = {curve.nodes[i].x, curve.nodes[i].y, 0, 0};
                runtime.set_uniform_value_float(runtime.find_uniform_variable(effect, curve.coords_names[i].c_str()),
                                                values, 4, 0);
            }
        }
        runtime.update_texture(runtime.find_texture_variable(effect, "CurvesLUTTex"), 256, 1, texels_.data());
        addon.log_info("updating LUTs...");
    }

private:
    static constexpr const char* effect = "Roradevu_VARORER+.fx";
    struct Curve {
        std::string count_name;
        std::vector<std::string> coords_names;
        std::vector<grading::CurveNode> nodes;
    };
    std::array<Curve, 4> curves_;
    std::array<uint8_t, grading::curve_lut_bytes> texels_{};
};

void host_calls(benchmark::State& state, bool channels_edited)
{
    HostedAddon addon;
    if (!addon.ready(state))
        return;
    grading::GradingState& grading_state = addon.state();
    edited_curves(grading_state, channels_edited);
    grading_state.curve_loaded = {true, true, true, true};
    StoreCalls calls(grading_state);

    standin::EffectRuntime& runtime = addon.runtime();
    runtime.reset_calls();
    grading_state.curves_changed = true;
    addon.begin_effects();
    const standin::CallCounts by_addon = runtime.calls();
    runtime.reset_calls();
    calls.make(addon);
    if (runtime.calls().describe() != by_addon.describe()) {
        state.SkipWithError(("the add-on made " + by_addon.describe() + ", this " + runtime.calls().describe()).c_str());
        return;
    }

    for (auto _ : state) {
        calls.make(addon);
        addon.keep_log_flat();
    }
}
BENCHMARK_CAPTURE(host_calls, master_edit, false);
BENCHMARK_CAPTURE(host_calls, store_curves_and_texture, true);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_against_frame_copy(argc, argv, [](const bench::Figures& figures) {
        const double solve = figures.ns("solve/10");
        const auto multiple = [&](double ns) { return ns / solve; };
        // The whole, then the add-on's own work against the goal: the
        // stand-in host's lookups by name are this host's cost, measured by
        // host_calls and taken out when they ran.
        const auto print = [&](const char* label, const std::string& frame) {
            if (!figures.has("curve_frame/" + frame))
                return;
            const double whole = figures.ns("curve_frame/" + frame);
            std::printf("%-44s %8.3f x", label, multiple(whole));
            const double own = whole - figures.ns("host_calls/" + frame);
            if (figures.has("host_calls/" + frame))
                std::printf(", the add-on's own work %6.3f x", multiple(own));
            std::printf(" (goal at most 0.5 x: %s)\n", multiple(own) <= 0.5 ? "met" : "NOT met");
        };
        if (figures.has("solve/10")) {
            std::printf("\nMultiples of the 10-node solve (%.0f ns):\n", solve);
            print("rest of a frame editing the master curve", "master_edit");
            print("the same with all four curves edited", "store_curves_and_texture");
        } else if (figures.has("curve_frame/master_edit")) {
            std::printf("\nThe curve frames are not judged: the 10-node solve did not run.\n");
        }
        if (figures.has("update_effect_without_edits")) {
            std::printf("\nGoals:\n");
            figures.print_share("frame without edits", figures.ns("update_effect_without_edits"), 0.0002);
        }
    });
}
