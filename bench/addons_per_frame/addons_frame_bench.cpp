// Both add-ons' frames on the stand-in host's screen, as multiples of Dear
// ImGui's own demo window (ShowDemoWindow) drawn by the same screen at the
// same display size (1280 by 960, windows 600 by 900), in the same run.
//
// A timed frame is one host frame: the add-ons' event handlers and, while
// the overlay is open, one ImGui frame with their overlays in it. The
// screen's scene copy and item log are off; the rest of the host's frame
// (an ImGui frame with nothing in it) is measured as `empty_screen_frame`
// and subtracted from both sides of every multiple. No effect passes run.
//
// With ADDONS_BEFORE set to a folder holding VarorerAddon.so and zovodov.so
// of an earlier build, the add-on benchmarks also run with those (the
// "_before" ones), in the same run, and each figure is given beside its
// earlier one.
//
// Each benchmark also reports the add-ons' allocations per frame
// ("allocations": operator new and malloc called from the add-ons' own code,
// the stand-in host's and Dear ImGui's left out), counted in untimed frames.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "counting_allocator.hpp"
#include "frame_copy_reference.hpp"
#include "screen.hpp"
#include "standin_host.hpp"

extern "C" void ReShadeRegisterOverlay(const char* title, host::OverlayCallback callback);

namespace {

// The open overlay's frames were to cost at most half of what they cost
// before the editor's drawing was reworked.
constexpr double goal_against_before = 0.5;

void demo_window(host::EffectRuntime*)
{
    ImGui::ShowDemoWindow();
}

enum class Content { nothing, demo_window, addons, addons_before };

std::vector<std::string> addon_paths(Content content)
{
    if (content == Content::addons_before) {
        const std::filesystem::path before = std::getenv("ADDONS_BEFORE");
        return {before / "VarorerAddon.so", before / "zovodov.so"};
    }
    return {GRADING_ADDON, LUT_ADDON};
}

// A host with its screen; with the add-ons it holds both and their effects.
class Session {
public:
    Session(Content content, bool overlay)
    {
        std::filesystem::current_path(SAMPLES_DIR); // the LUT add-on's LUTs/
        const bool addons = content == Content::addons || content == Content::addons_before;
        if (addons) {
            const std::vector<std::string> paths = addon_paths(content);
            for (const std::string& path : paths)
                if (const standin::AddonLoadResult loaded = host.load_addon(path); !loaded.addon) {
                    std::cerr << loaded.error << '\n';
                    std::abort();
                }
            standin::count_allocations_of(paths);
        }
        if (content == Content::demo_window)
            ReShadeRegisterOverlay("Demo", demo_window);
        runtime = &host.create_effect_runtime(host.create_device());
        if (addons)
            host.load_effects(*runtime, EFFECTS_DIR);
        if (overlay)
            screen.emplace(host, standin::ScreenOptions{.draw_scene = false, .record_items = false});
        host.run_frame();
        host.run_frame();
    }
    ~Session() { screen.reset(); }

    void frame()
    {
        host.run_frame();
        // The host keeps every log line; keep its memory flat.
        if (host.log().size() > 4096)
            host.clear_log();
    }

    standin::Host host;
    standin::EffectRuntime* runtime = nullptr;
    std::optional<standin::Screen> screen;
};

// The add-ons' allocations per frame, counted in frames after the timed
// ones: counting walks the stack at every allocation of the process.
void count_allocations(benchmark::State& state, const std::function<void()>& frame)
{
    constexpr int counted_frames = 64;
    standin::start_counting_allocations();
    for (int i = 0; i < counted_frames; ++i)
        frame();
    const standin::AllocationCount count = standin::stop_counting_allocations();
    state.counters["allocations"] = static_cast<double>(count.total()) / counted_frames;
}

void run_frames(benchmark::State& state, Session& session)
{
    for (auto _ : state)
        session.frame();
    count_allocations(state, [&] { session.frame(); });
}

void empty_screen_frame(benchmark::State& state)
{
    Session session(Content::nothing, true);
    run_frames(state, session);
}
BENCHMARK(empty_screen_frame);

void demo_window_frame(benchmark::State& state)
{
    Session session(Content::demo_window, true);
    run_frames(state, session);
}
BENCHMARK(demo_window_frame);

void overlay_hidden(benchmark::State& state, Content addons)
{
    Session session(addons, false);
    run_frames(state, session);
}

void overlay_open(benchmark::State& state, Content addons)
{
    Session session(addons, true);
    run_frames(state, session);
}

// The grading window scrolled to its curve editor, the mouse held on the
// diagonal's middle (a new node) and kept moving.
void dragging_master_curve(benchmark::State& state, Content addons)
{
    Session session(addons, true);
    standin::Screen& screen = *session.screen;
    screen.record_items(true);
    screen.move_mouse({300, 700});
    screen.turn_wheel(-7);
    screen.frames(3);
    screen.record_items(false);
    const standin::DrawnItem* graph = screen.find_item("Curves RGB");
    if (!graph || !graph->visible) {
        state.SkipWithError("no curve editor in view");
        return;
    }
    const ImVec2 at = standin::centre(*graph);
    screen.press(standin::MouseButton::left);
    int step = 0;
    const auto frame = [&] {
        screen.move_mouse({at.x, at.y + static_cast<float>(step++ % 40 - 20)});
        session.frame();
    };
    for (auto _ : state)
        frame();
    count_allocations(state, frame);
    session.frame(); // the edit reaches the effect at the next frame's start
    if (session.runtime->uniform_values<uint32_t>("Roradevu_VARORER+.fx", "EXT_CURVES_NODE_COUNT_RGB") !=
        std::vector<uint32_t>{3})
        state.SkipWithError("the drag did not add a curve node");
}

void register_addon_benchmarks()
{
    std::vector<std::pair<Content, std::string>> builds{{Content::addons, ""}};
    if (std::getenv("ADDONS_BEFORE"))
        builds.emplace_back(Content::addons_before, "_before");
    for (const auto& [content, suffix] : builds) {
        benchmark::RegisterBenchmark(("overlay_hidden" + suffix).c_str(), overlay_hidden, content);
        benchmark::RegisterBenchmark(("overlay_open" + suffix).c_str(), overlay_open, content);
        benchmark::RegisterBenchmark(("dragging_master_curve" + suffix).c_str(), dragging_master_curve, content);
    }
}

} // namespace

int main(int argc, char** argv)
{
    register_addon_benchmarks();
    return bench::run_against_frame_copy(argc, argv, [](const bench::Figures& figures) {
        const double empty = figures.ns("empty_screen_frame");
        const double demo = figures.ns("demo_window_frame") - empty;
        std::printf("\nMultiples of the demo window's frame (%.0f ns), the empty screen frame (%.0f ns) "
                    "taken from both:\n",
                    demo, empty);
        const auto multiple = [&](const std::string& name, bool screen) {
            const double ns = figures.ns(name) - (screen ? empty : 0);
            return demo > 0 ? ns / demo : 0;
        };
        const auto print = [&](const char* label, const std::string& name, bool screen, bool goal) {
            if (!figures.has(name))
                return;
            const double now = multiple(name, screen);
            std::printf("%-44s %8.3f x", label, now);
            if (figures.has(name + "_before")) {
                const double before = multiple(name + "_before", screen);
                const double ratio = before > 0 ? now / before : 0;
                std::printf("   before %8.3f x   now / before %6.3f", before, ratio);
                if (goal)
                    std::printf(" (goal at most %g: %s)", goal_against_before,
                                ratio <= goal_against_before ? "met" : "NOT met");
            }
            std::printf("\n");
        };
        print("both add-ons, overlay hidden", "overlay_hidden", false, false);
        print("both add-ons, overlay open, no input", "overlay_open", true, true);
        print("both add-ons, dragging the master curve", "dragging_master_curve", true, true);
    });
}
