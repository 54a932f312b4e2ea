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

// Half of what each cost before the editor's drawing was reworked.
constexpr double open_goal = 0;
constexpr double drag_goal = 0;

void demo_window(host::EffectRuntime*)
{
    ImGui::ShowDemoWindow();
}

enum class Content { nothing, demo_window, addons };

// A host with its screen; with the add-ons it holds both and their effects.
class Session {
public:
    Session(Content content, bool overlay)
    {
        std::filesystem::current_path(SAMPLES_DIR); // the LUT add-on's LUTs/
        if (content == Content::addons) {
            for (const char* path : {GRADING_ADDON, LUT_ADDON})
                if (const standin::AddonLoadResult loaded = host.load_addon(path); !loaded.addon) {
                    std::cerr << loaded.error << '\n';
                    std::abort();
                }
            standin::count_allocations_of({GRADING_ADDON, LUT_ADDON});
        }
        if (content == Content::demo_window)
            ReShadeRegisterOverlay("Demo", demo_window);
        runtime = &host.create_effect_runtime(host.create_device());
        if (content == Content::addons)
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

void overlay_hidden(benchmark::State& state)
{
    Session session(Content::addons, false);
    run_frames(state, session);
}
BENCHMARK(overlay_hidden);

void overlay_open(benchmark::State& state)
{
    Session session(Content::addons, true);
    run_frames(state, session);
}
BENCHMARK(overlay_open);

// The grading window scrolled to its curve editor, the mouse held on the
// diagonal's middle (a new node) and kept moving.
void dragging_master_curve(benchmark::State& state)
{
    Session session(Content::addons, true);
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
BENCHMARK(dragging_master_curve);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_against_frame_copy(argc, argv, [](const bench::Figures& figures) {
        const double empty = figures.ns("empty_screen_frame");
        const double demo = figures.ns("demo_window_frame") - empty;
        std::printf("\nMultiples of the demo window's frame (%.0f ns), the empty screen frame (%.0f ns) "
                    "taken from both:\n",
                    demo, empty);
        const auto print = [&](const char* label, double ns, double goal) {
            const double multiple = demo > 0 ? ns / demo : 0;
            if (goal > 0)
                std::printf("%-44s %8.3f x (goal at most %g x: %s)\n", label, multiple, goal,
                            multiple <= goal ? "met" : "NOT met");
            else
                std::printf("%-44s %8.3f x\n", label, multiple);
        };
        print("both add-ons, overlay hidden", figures.ns("overlay_hidden"), 0);
        print("both add-ons, overlay open, no input", figures.ns("overlay_open") - empty, open_goal);
        print("both add-ons, dragging the master curve", figures.ns("dragging_master_curve") - empty, drag_goal);
    });
}
