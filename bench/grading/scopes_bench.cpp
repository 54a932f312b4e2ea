// The scopes' per-frame work against one frame copy: the histogram read-back
// as the host's finish-effects event runs it in the loaded add-on, and one
// histogram plot written into an ImGui draw list.
//
// The plot is measured from the scopes source compiled into this program (the
// add-on keeps its functions to itself), drawing the histogram the add-on
// read back; this program supplies the two things the add-on library gives
// that source: the ImGui table and the record lookup.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <vector>

#include "addon_binding.hpp"
#include "core/grading_state.hpp"
#include "editor/scopes.hpp"
#include "frame_copy_reference.hpp"
#include "imgui_functions.hpp"
#include "standin_host.hpp"

const host::ImGuiFunctionTable* addon::imgui = nullptr;

grading::GradingState* grading::grading_state(host::EffectRuntime* runtime)
{
    uint64_t address = 0;
    if (runtime)
        runtime->get_private_data(private_data_key, &address);
    return reinterpret_cast<GradingState*>(static_cast<uintptr_t>(address));
}

namespace {

constexpr const char* fx = "Roradevu_VARORER+.fx";

// The add-on in a stand-in host with the grading effect, its histogram
// texture holding a smooth hump, read back through three frames.
class HostedScopes {
public:
    HostedScopes()
    {
        const standin::AddonLoadResult loaded = host_.load_addon(VARORER_ADDON);
        if (!loaded.addon)
            return;
        standin::Device& device = host_.create_device();
        runtime_ = &host_.create_effect_runtime(device);
        host_.load_effects(*runtime_, EFFECTS_DIR);
        const standin::EffectTexture* histogram = runtime_->texture(fx, "HistogramRGBYTex");
        if (!histogram)
            return;
        std::vector<float> texels(4 * grading::histogram_bins);
        for (size_t i = 0; i < texels.size(); ++i)
            texels[i] = 0.008f * std::exp(-std::pow((static_cast<float>(i / 4) - 128.0f) / 40.0f, 2.0f));
        device.write_pixels(histogram->resource, std::span<const float>(texels));
        for (int frame = 0; frame < 3; ++frame)
            host_.run_frame();
        for (const standin::Subscription& s : host_.subscriptions())
            if (s.owner == loaded.addon->module && s.event == host::Event::reshade_finish_effects)
                finish_effects_ = reinterpret_cast<host::EffectsEventHandler>(s.handler);
    }

    bool ready() const { return finish_effects_ && grading::grading_state(runtime_); }
    void finish_effects() { finish_effects_(runtime_, nullptr, {}, {}); }
    host::EffectRuntime* runtime() { return runtime_; }

private:
    standin::Host host_;
    standin::EffectRuntime* runtime_ = nullptr;
    host::EffectsEventHandler finish_effects_ = nullptr;
};

void read_histogram(benchmark::State& state)
{
    HostedScopes scopes;
    if (!scopes.ready()) {
        state.SkipWithError("the add-on or its histogram texture did not load");
        return;
    }
    for (auto _ : state)
        scopes.finish_effects();
}
BENCHMARK(read_histogram);

// A window in an ImGui frame that is renewed every 32 plots, so the draw
// list stays within 16-bit indices and the frame's own cost is spread thin.
class PlotFrame {
public:
    PlotFrame()
    {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 720);
        io.IniFilename = nullptr;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        addon::imgui = standin::imgui_function_table(host::imgui_version_1_86);
        open();
    }

    ~PlotFrame()
    {
        close();
        ImGui::DestroyContext(context_);
        addon::imgui = nullptr;
    }

    void next_plot()
    {
        if (++plots_ % 32 != 0)
            return;
        close();
        open();
    }

private:
    void open()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowSize(ImVec2(800, 600));
        ImGui::Begin("Scopes bench");
    }

    void close()
    {
        ImGui::End();
        ImGui::EndFrame();
    }

    ImGuiContext* context_ = nullptr;
    uint64_t plots_ = 0;
};

// With `changing` the histogram differs in every plot, as it does while the
// picture changes, so the plot is drawn; without, it is the same each time
// and the plot copies its last vertices.
void histogram_plot(benchmark::State& state, bool changing)
{
    HostedScopes scopes;
    if (!scopes.ready()) {
        state.SkipWithError("the add-on or its histogram texture did not load");
        return;
    }
    PlotFrame frame;
    grading::GradingState& grading_state = *grading::grading_state(scopes.runtime());
    const float bin = grading_state.histogram[128][0];
    uint64_t plots = 0;
    for (auto _ : state) {
        if (changing)
            grading_state.histogram[128][0] = bin + static_cast<float>(++plots % 1000000) * 1e-6f;
        ImGui::SetCursorPos(ImVec2(20, 40));
        grading::histogram_plot(scopes.runtime(), 600, 300, 0, true, 1);
        frame.next_plot();
    }
}
BENCHMARK_CAPTURE(histogram_plot, changing, true);
BENCHMARK_CAPTURE(histogram_plot, unchanged, false);

} // namespace

int main(int argc, char** argv)
{
    return bench::run_against_frame_copy(argc, argv, [](const bench::Figures& figures) {
        std::printf("\nPer frame:\n");
        figures.print_share("histogram read-back", figures.ns("read_histogram"));
        figures.print_share("scope in mode 1 (three plots), histogram changing", 3 * figures.ns("histogram_plot/changing"));
        figures.print_share("the same, histogram unchanged", 3 * figures.ns("histogram_plot/unchanged"));
    });
}
