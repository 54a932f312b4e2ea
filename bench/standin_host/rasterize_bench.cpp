// How long a busy 1280x800 overlay frame takes to rasterize: a window full
// of text and sliders, ImGui's demo window over it, and a panel of wheels,
// curves and scaled images like the grading editor's.
#include "rasterize.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cmath>
#include <vector>

namespace {

constexpr int width = 1280;
constexpr int height = 800;

// Builds one whole ImGui frame ending in Render, so GetDrawData then holds its draw lists; picture
// is only an id, resolved later by the lookup in rasterize_busy_frame.
void build_frame(ImTextureID picture)
{
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(640, 800));
    ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoSavedSettings);
    for (int i = 0; i < 36; ++i) {
        // Every slider shares the label "slider"; the pushed index gives each its own ID.
        ImGui::PushID(i);
        ImGui::Text("Row %02d: the quick brown fox jumps over the lazy dog %d", i, i * 37);
        // v is a fresh local each frame, and with no input it only sets where the slider's grab is
        // drawn.
        float v = float(i) / 36.0f;
        ImGui::SliderFloat("slider", &v, 0.0f, 1.0f);
        ImGui::PopID();
    }
    ImGui::End();
    ImGui::SetNextWindowPos(ImVec2(200, 300));
    ImGui::ShowDemoWindow();

    ImGui::SetNextWindowPos(ImVec2(640, 0));
    ImGui::SetNextWindowSize(ImVec2(640, 800));
    ImGui::Begin("Grading", nullptr, ImGuiWindowFlags_NoSavedSettings);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (int i = 0; i < 3; ++i) {
        // Three wheel centres 200 apart, x = 760, 960 and 1160 at y 120, inside the panel starting
        // at x 640.
        const ImVec2 c(760.0f + 200.0f * float(i), 120.0f);
        draw->AddCircleFilled(c, 90, IM_COL32(40, 40, 40, 200), 64);
        // A 148 x 148 image inside the wheel of radius 90.
        draw->AddImage(picture, ImVec2(c.x - 74, c.y - 74), ImVec2(c.x + 74, c.y + 74));
        draw->AddLine(ImVec2(c.x - 74, c.y), ImVec2(c.x + 74, c.y), IM_COL32(255, 255, 255, 120));
        draw->AddCircleFilled(ImVec2(c.x + 30, c.y - 20), 7, IM_COL32_WHITE);
    }
    std::vector<ImVec2> curve;
    // 512 points from x 650 to 650 + 511 * 1.2 = 1263.2, a sine swinging 150 around y 420.
    for (int i = 0; i < 512; ++i)
        curve.emplace_back(650.0f + float(i) * 1.2f, 420.0f - 150.0f * std::sin(float(i) * 0.02f));
    for (int k = 0; k < 4; ++k)
        draw->AddPolyline(curve.data(), int(curve.size()), IM_COL32(255, 60 * k, 80, 255), 0, 2.0f);
    ImGui::SetCursorScreenPos(ImVec2(650, 600));
    for (int i = 0; i < 8; ++i) {
        float v = float(i) * 0.1f;
        ImGui::PushID(i);
        ImGui::SliderFloat("value", &v, 0.0f, 1.0f);
        ImGui::PopID();
    }
    ImGui::End();
    ImGui::Render();
}

void rasterize_busy_frame(benchmark::State& state)
{
    // Destroyed only after the loop, since the draw data belongs to this context.
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    // Tells ImGui the renderer honours each command's vertex offset, so large draw lists may keep
    // 16-bit indices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    unsigned char* font = nullptr;
    int font_w = 0;
    int font_h = 0;
    // Builds the font atlas before the first NewFrame; its RGBA32 pixels are what the lookup hands
    // over for font_id.
    io.Fonts->GetTexDataAsRGBA32(&font, &font_w, &font_h);
    const ImTextureID font_id = reinterpret_cast<ImTextureID>(uintptr_t{1});
    const ImTextureID picture_id = reinterpret_cast<ImTextureID>(uintptr_t{2});
    io.Fonts->SetTexID(font_id);
    std::vector<uint8_t> picture(512 * 512 * 4);
    // The cast wraps i * 7 modulo 256, giving a repeating pattern.
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i * 7);

    // Window sizes settle over the first frames.
    for (int i = 0; i < 3; ++i)
        build_frame(picture_id);
    // The third frame's draw data, reused by every iteration.
    const ImDrawData& data = *ImGui::GetDrawData();
    const standin::TextureLookup lookup = [&](ImTextureID id) -> std::optional<standin::TextureView> {
        if (id == font_id)
            return standin::TextureView{font, font_w, font_h};
        if (id == picture_id)
            return standin::TextureView{picture.data(), 512, 512};
        return std::nullopt;
    };
    const standin::Image scene = standin::make_image(width, height, standin::Rgba8{30, 60, 90, 255});
    standin::Image image;
    // Each iteration restores the plain background first, so that copy is timed too.
    for (auto _ : state) {
        image = scene;
        benchmark::DoNotOptimize(standin::rasterize_draw_data(data, image, lookup));
    }
    // Three indices per triangle, counted over the whole frame.
    state.counters["triangles"] = double(data.TotalIdxCount / 3);
    ImGui::DestroyContext(context);
}
BENCHMARK(rasterize_busy_frame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
