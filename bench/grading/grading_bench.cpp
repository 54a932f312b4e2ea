// The grading add-on's per-frame work against one frame copy: solving a
// curve, sampling the curve texture, and update_effect through the stand-in
// host with and without a curve edit.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "core/curve_lut.hpp"
#include "core/tone_curve.hpp"
#include "frame_copy_reference.hpp"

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

} // namespace

int main(int argc, char** argv)
{
    return bench::run_against_frame_copy(argc, argv, [](const bench::Figures& figures) {
        figures.print_share("curve sampling alone", figures.ns("build_curve_lut"));
    });
}
