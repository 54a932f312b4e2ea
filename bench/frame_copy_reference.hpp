// frame_copy_reference.hpp - one 1920 x 1080 RGBA8 frame copied with memcpy,
// the yardstick the benchmarks measure themselves against.
//
//   int main(int argc, char** argv)
//   {
//       return bench::run_against_frame_copy(argc, argv, [](const bench::Figures& figures) {
//           figures.print_share("solve, 10 nodes", figures.ns("solve/10"), 0.02); // goal: under 2%
//       });
//   }
//
// run_against_frame_copy registers the reference "frame_copy_reference",
// runs every benchmark of the program (command-line filters apply, the
// reference always runs), prints the usual table, then one line per benchmark
// with its time as a share of the frame copy, then calls the summary with the
// figures so that a program can add composite figures and goals.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

inline constexpr size_t frame_bytes = size_t{1920} * 1080 * 4;
inline constexpr const char* frame_copy_name = "frame_copy_reference";

inline void frame_copy_reference(benchmark::State& state)
{
    std::vector<uint8_t> source(frame_bytes, 0x5A);
    std::vector<uint8_t> dest(frame_bytes);
    for (auto _ : state) {
        std::memcpy(dest.data(), source.data(), frame_bytes);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * frame_bytes));
}

// CPU time per iteration of each benchmark that ran, in nanoseconds: with
// repetitions, their median, which another process's bursts of work on a
// shared machine move less than the mean.
class Figures {
public:
    void add(const std::string& name, double ns) { ns_[name] = ns; }
    bool has(const std::string& name) const { return ns_.count(name) != 0; }
    double ns(const std::string& name) const { return has(name) ? ns_.at(name) : 0.0; }
    double reference_ns() const { return ns(frame_copy_name); }
    double share(double ns) const { return reference_ns() > 0 ? ns / reference_ns() : 0.0; }

    // "name: 0.0123% of a frame copy (goal under 2%: met)"; goal <= 0 prints no goal.
    void print_share(const std::string& label, double ns, double goal = 0) const
    {
        const double s = share(ns);
        if (goal > 0)
            std::printf("%-44s %10.4f%% of a frame copy (goal under %g%%: %s)\n", label.c_str(), 100.0 * s,
                        100.0 * goal, s < goal ? "met" : "NOT met");
        else
            std::printf("%-44s %10.4f%% of a frame copy\n", label.c_str(), 100.0 * s);
    }

    const std::map<std::string, double>& all() const { return ns_; }

private:
    std::map<std::string, double> ns_;
};

class FigureReporter : public benchmark::ConsoleReporter {
public:
    explicit FigureReporter(Figures& figures) : figures_(figures) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median)
                continue;
            // CPU time: the machine may be shared, and waiting is not work.
            const double ns = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            figures_.add(run.run_name.str(), 1e9 * ns);
        }
    }

private:
    Figures& figures_;
};

inline int run_against_frame_copy(int argc, char** argv, const std::function<void(const Figures&)>& summary)
{
    benchmark::RegisterBenchmark(frame_copy_name, frame_copy_reference);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Figures figures;
    FigureReporter reporter(figures);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!figures.has(frame_copy_name)) {
        // Filtered out: run the reference on its own so the shares have a base.
        benchmark::RunSpecifiedBenchmarks(&reporter, std::string("^") + frame_copy_name + "$");
    }

    std::printf("\nShares of one 1920 x 1080 RGBA8 frame copy (%.0f ns):\n", figures.reference_ns());
    for (const auto& [name, ns] : figures.all())
        if (name != frame_copy_name)
            figures.print_share(name, ns);
    summary(figures);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
