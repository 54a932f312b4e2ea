// Both add-ons' host-side work per frame, against one frame copy: with the
// overlay hidden (their handlers of events 76, 77 and 75), and with the
// overlay open while the master curve is dragged (the same handlers, now
// writing the curves and the curve texture every frame, plus both overlay
// callbacks; drawing both windows without input is measured too). Windows
// as the stand-in host opens them, 600 by 900 on a 1280 by 960 display, the
// grading window scrolled to the curve editor. The companion effects' passes are the host's and are left
// out; so are the host's ImGui frame setup and rendering.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "frame_copy_reference.hpp"
#include "item_log.hpp"
#include "standin_host.hpp"

namespace {

// The stand-in host's default display and window size.
const ImVec2 display{1280, 960};
const ImVec2 window_size{600, 900};

// Both add-ons in a host with their effects, no scene, no passes and no
// overlay step: a frame is the add-ons' handlers and nothing else.
class Session {
public:
    Session()
    {
        std::filesystem::current_path(SAMPLES_DIR); // the LUT add-on's LUTs/
        for (const char* path : {GRADING_ADDON, LUT_ADDON})
            if (const standin::AddonLoadResult loaded = host.load_addon(path); !loaded.addon) {
                std::cerr << loaded.error << '\n';
                std::abort();
            }
        runtime = &host.create_effect_runtime(host.create_device());
        host.load_effects(*runtime, EFFECTS_DIR);
        host.run_frame();
    }

    void frame()
    {
        host.run_frame();
        // The host keeps every log line; keep its memory flat.
        if (host.log().size() > 4096)
            host.clear_log();
    }

    standin::Host host;
    standin::EffectRuntime* runtime = nullptr;
};

// An ImGui frame of our own around the add-ons' overlay callbacks.
class OverlayFrames {
public:
    explicit OverlayFrames(Session& session) : session_(session)
    {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~OverlayFrames() { ImGui::DestroyContext(context_); }

    // Lets the windows settle, scrolls the grading window's sections by
    // `notches` of the wheel, then records where the items are; the
    // measured frames record nothing, as the real host would not.
    void lay_out(float notches)
    {
        const ImVec2 inside{300, 700};
        for (const float wheel : {0.0f, 0.0f, notches, 0.0f}) {
            ImGui::GetIO().MouseWheel = wheel;
            begin(inside, false);
            draw();
            end();
        }
        ImGui::GetIO().MouseWheel = 0;
        standin::set_item_log(&items_);
        begin(inside, false);
        draw();
        end();
        standin::set_item_log(nullptr);
    }

    void begin(ImVec2 mouse, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
    }

    // Every overlay: the titled one in its window, panels in "Add-ons".
    void draw()
    {
        for (const standin::Overlay& overlay : session_.host.overlays()) {
            const std::string title = overlay.title.value_or("Add-ons");
            ImGui::SetNextWindowPos(ImVec2(overlay.title ? 10.0f : 620.0f, 10), ImGuiCond_Always);
            ImGui::SetNextWindowSize(window_size, ImGuiCond_Always);
            ImGui::Begin(title.c_str());
            session_.host.call_overlay(overlay, *session_.runtime);
            ImGui::End();
        }
    }

    void end() { ImGui::Render(); }

    const standin::DrawnItem* find(const char* pattern) const { return standin::find_item(items_.items(), pattern); }

private:
    Session& session_;
    ImGuiContext* context_ = nullptr;
    standin::ItemLog items_;
};

void overlay_hidden(benchmark::State& state)
{
    Session session;
    for (auto _ : state)
        session.frame();
}
BENCHMARK(overlay_hidden);

// The overlay open without input: what drawing both windows costs.
// One frame with the overlay open: the host's ImGui frame setup and
// rendering are left out of the timing.
void timed_frame(benchmark::State& state, Session& session, OverlayFrames& overlay, ImVec2 mouse, bool pressed)
{
    state.PauseTiming();
    overlay.begin(mouse, pressed);
    state.ResumeTiming();
    overlay.draw();
    state.PauseTiming();
    overlay.end();
    state.ResumeTiming();
    session.frame();
}

void overlay_open(benchmark::State& state)
{
    Session session;
    OverlayFrames overlay(session);
    for (auto _ : state)
        timed_frame(state, session, overlay, {0, 0}, false);
}
BENCHMARK(overlay_open);

void dragging_master_curve(benchmark::State& state)
{
    Session session;
    OverlayFrames overlay(session);
    overlay.lay_out(-7);
    const standin::DrawnItem* graph = overlay.find("Curves RGB");
    if (!graph || !graph->visible) {
        state.SkipWithError("no curve editor in view");
        return;
    }
    // Press on the diagonal's middle (a new node) and keep it moving.
    const ImVec2 at = standin::centre(*graph);
    int step = 0;
    for (auto _ : state)
        timed_frame(state, session, overlay, {at.x, at.y + static_cast<float>(step++ % 40 - 20)}, true);
    // The press added a node that moved every frame.
    if (session.runtime->uniform_values<uint32_t>("Roradevu_VARORER+.fx", "EXT_CURVES_NODE_COUNT_RGB") !=
        std::vector<uint32_t>{3})
        state.SkipWithError("the drag did not add a curve node");
}
BENCHMARK(dragging_master_curve);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_against_frame_copy(argc, argv, [](const bench::Figures& figures) {
        std::printf("\nGoals:\n");
        figures.print_share("both add-ons per frame, overlay hidden", figures.ns("overlay_hidden"), 0.01);
        figures.print_share("both add-ons per frame, dragging the curve", figures.ns("dragging_master_curve"), 0.05);
    });
}
