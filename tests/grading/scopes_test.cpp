// The scopes block of the "Varorer+" window: the histogram plots, the
// waveform image, the mode selector and the undocked "Scopes" window.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime_preset.hpp"
#include "screen_fixture.hpp"
#include "table_case.hpp"
#include "temp_path.hpp"

namespace {

using grading_test::fx;
using standin::Call;
using standin::Rgba8;

constexpr Rgba8 plot_background{26, 26, 26, 255}; // 0.1 grey
constexpr Rgba8 waveform_colour{255, 0, 255, 255};
constexpr uint8_t line = 204;                // 0.8 of a channel's colour
constexpr uint8_t fill_over_background = 70; // 204 at a quarter alpha over 26

constexpr Rgba8 luma_line{line, line, line, 255};
constexpr Rgba8 luma_fill{fill_over_background, fill_over_background, fill_over_background, 255};

enum Channel : size_t { red, green, blue, luma };

struct PlotRect {
    ImVec2 min;
    ImVec2 max;

    float height() const { return max.y - min.y; }
    // Half-way across, `fraction` of the height down from the top.
    ImVec2 at(float fraction) const { return ImVec2((min.x + max.x) / 2, min.y + fraction * height()); }
};

class Scopes : public grading_test::ScreenFixture {
protected:
    // The scope mode set in the effect and read back, as a preset load does.
    void load_mode(int32_t mode)
    {
        ASSERT_TRUE(runtime->set_uniform_values<int32_t>(fx, "EXT_HISTOGRAM_MODE", {mode}));
        host.set_current_preset_path(*runtime, "scopes.ini");
        frames();
        ASSERT_EQ(state->params.histogram_mode.value, mode);
    }

    // Every bin of one channel holds `value`; the read-back shows it two
    // frames after the effects wrote it.
    void flat_channel(Channel channel, float value)
    {
        if (histogram_texels.empty())
            fill_histogram(0);
        for (size_t bin = 0; bin < grading::histogram_bins; ++bin)
            histogram_texels[4 * bin + channel] = value;
    }

    void show_histogram() { frames(3); }

    void fill_waveform(Rgba8 colour)
    {
        const standin::EffectTexture* texture = runtime->texture(fx, "API_TEX_SCOPE_TITLE");
        ASSERT_NE(texture, nullptr);
        std::vector<uint8_t> texels;
        const size_t count = size_t{texture->declaration.width} * texture->declaration.height;
        for (size_t i = 0; i < count; ++i)
            texels.insert(texels.end(), {colour.r, colour.g, colour.b, colour.a});
        ASSERT_TRUE(device->write_pixels(texture->resource, std::span<const uint8_t>(texels)));
    }

    // The docked plot, found from the scale labels at its left: "1.0" sits one
    // W above and four W left of its top-left corner, "0.0" one plot height
    // below "1.0". It spans the window's content less those four W.
    PlotRect docked_plot() const
    {
        const standin::DrawnItem& top = item("Varorer+/1.0");
        const standin::DrawnItem& bottom = item("Varorer+/0.0");
        const standin::DrawnItem& content = item("Varorer+/main");
        const float unit = w();
        const ImVec2 min(top.min.x + 4 * unit, top.min.y + unit);
        const float width = content.max.x - content.min.x - 4 * unit;
        return {min, ImVec2(min.x + width, min.y + bottom.min.y - top.min.y)};
    }

    bool docked_scope_shown() const { return has_item("Varorer+/1.0"); }
    bool undocked_scope_shown() const { return has_item("Varorer+/Scopes/1.0"); }

    void choose_mode(const char* label)
    {
        click(standin::centre(item("Varorer+/##Scopes")));
        frames(); // a new popup is placed in its first frame and shown from the next
        click(standin::centre(item(std::string("##Scopes/") + label)));
    }

    // The middle of the close button at the right of the "Scopes" window's
    // title bar (ImGui's default frame padding, 4 by 3).
    ImVec2 close_button() const
    {
        const std::optional<standin::WindowPlace> window = screen->window("Scopes");
        if (!window)
            throw std::runtime_error("no Scopes window");
        const float title_height = standin::default_font_size + 6;
        return ImVec2(window->pos.x + window->size.x - 1 - title_height / 2, window->pos.y + title_height / 2);
    }
};

// ---------------------------------------------------------------------------
// Plots

TEST_F(Scopes, ScaleLabelsRunDownThePlotFromOneToZero)
{
    start();
    const PlotRect plot = docked_plot();
    const float unit = w();
    EXPECT_FLOAT_EQ(plot.height(), std::min(0.5f * (item("Varorer+/main").max.x - item("Varorer+/main").min.x),
                                            35 * unit));
    const float top = item("Varorer+/1.0").min.y;
    const char* labels[] = {"1.0", "0.9", "0.8", "0.7", "0.6", "0.5", "0.4", "0.3", "0.2", "0.1", "0.0"};
    for (int i = 0; i <= 10; ++i)
        EXPECT_NEAR(item(std::string("Varorer+/") + labels[i]).min.y, top + 0.1f * static_cast<float>(i) * plot.height(),
                    1.0f)
            << labels[i];
}

struct FlatCase {
    const char* name;
    float texel;
    float line_from_top; // fraction of the plot's height
};

using support::PrintTo;

class FlatHistogram : public Scopes, public testing::WithParamInterface<FlatCase> {};

TEST_P(FlatHistogram, LumaLineAndTheAreaUnderIt)
{
    const FlatCase& c = GetParam();
    start();
    load_mode(0);
    flat_channel(luma, c.texel);
    flat_channel(red, 0.008f); // "Histogram Y" shows only the luma channel
    show_histogram();

    const PlotRect plot = docked_plot();
    // Just inside the top edge when the line lies on it.
    const float line_at = std::max(c.line_from_top, 1 / plot.height());
    EXPECT_TRUE(colour_near(plot.at(line_at), luma_line, 1, 12));
    if (c.line_from_top > 0.1f) {
        EXPECT_TRUE(colour_near(plot.at(c.line_from_top / 2), plot_background, 0, 3));
    }
    EXPECT_TRUE(colour_near(plot.at((1 + c.line_from_top) / 2), luma_fill, 0, 4));
    EXPECT_TRUE(colour_near(ImVec2(plot.min.x + 3, plot.at(line_at).y), luma_line, 1, 12)); // flat to the left end
    EXPECT_TRUE(colour_near(ImVec2(plot.max.x - 4, plot.at(line_at).y), luma_line, 1, 12)); // and the right
}

INSTANTIATE_TEST_SUITE_P(Levels, FlatHistogram,
                         testing::Values(FlatCase{"HalfLevelAtHalfHeight", 0.005f, 0.5f},
                                         FlatCase{"QuarterLevel", 0.0025f, 0.75f},
                                         FlatCase{"AboveTheTopOnTheTopEdge", 0.02f, 0.0f}),
                         support::case_name);

TEST_F(Scopes, RgbModeDrawsTheBackgroundOnceUnderThreeOverlappingCurves)
{
    start();
    ASSERT_EQ(state->params.histogram_mode.value, 1); // the default
    flat_channel(red, 0.008f);
    flat_channel(green, 0.005f);
    flat_channel(blue, 0.002f);
    flat_channel(luma, 0.009f);
    show_histogram();

    const PlotRect plot = docked_plot();
    // A second background would hide the red curve under the green one.
    EXPECT_TRUE(colour_near(plot.at(0.2f), Rgba8{line, 0, 0, 255}, 1, 12));
    EXPECT_TRUE(colour_near(plot.at(0.5f), Rgba8{0, line, 0, 255}, 1, 12));
    EXPECT_TRUE(colour_near(plot.at(0.8f), Rgba8{0, 0, line, 255}, 1, 12));
    EXPECT_TRUE(colour_near(plot.at(0.05f), plot_background, 0, 3)); // no luma curve at 0.9
    // Under the red line only its own quarter-alpha area.
    EXPECT_TRUE(colour_near(plot.at(0.35f), Rgba8{fill_over_background, 20, 20, 255}, 0, 4));
}

struct ModeCase {
    const char* name;
    int32_t mode;
    bool waveform;
};

class ScopeMode : public Scopes, public testing::WithParamInterface<ModeCase> {};

// Modes outside 0 to 5 come from presets and show the waveform image; the
// value stays as the preset had it.
TEST_P(ScopeMode, HistogramOrWaveformImage)
{
    const ModeCase& c = GetParam();
    start();
    load_mode(c.mode);
    fill_waveform(waveform_colour);
    flat_channel(luma, 0.005f);
    flat_channel(red, 0.005f);
    show_histogram();
    host.reset_call_counts();
    frames();

    const PlotRect plot = docked_plot();
    EXPECT_EQ(colour_near(plot.at(0.25f), waveform_colour, 0, 3), c.waveform);
    EXPECT_EQ(colour_near(plot.at(0.5f), luma_line, 1, 12) || colour_near(plot.at(0.5f), Rgba8{line, 0, 0, 255}, 1, 12),
              !c.waveform);
    EXPECT_EQ(state->params.histogram_mode.value, c.mode);
    EXPECT_EQ(host.call_counts()[Call::set_uniform_value_int], 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ScopeMode,
                         testing::Values(ModeCase{"HistogramY", 0, false}, ModeCase{"HistogramRgb", 1, false},
                                         ModeCase{"WaveformY", 2, true}, ModeCase{"WaveformRgb", 3, true},
                                         ModeCase{"Parade", 4, true}, ModeCase{"Negative", -1, true},
                                         ModeCase{"SixFromAPreset", 6, true},
                                         ModeCase{"LargestInteger", INT_MAX, true}),
                         support::case_name);

struct UnderlayCase {
    const char* name;
    int32_t curve_channel;
    Channel shown;
};

class Underlay : public Scopes, public testing::WithParamInterface<UnderlayCase> {};

// Each channel flat at its own level; only the shown one has a line.
TEST_P(Underlay, ToneCurveGraphShowsTheHistogramOfItsChannel)
{
    const UnderlayCase& c = GetParam();
    start();
    ASSERT_TRUE(runtime->set_uniform_values<int32_t>(fx, "EXT_HISTOGRAM_CURVES_MODE", {c.curve_channel}));
    host.set_current_preset_path(*runtime, "curves.ini");
    const std::array<float, 4> levels{0.8f, 0.6f, 0.35f, 0.15f};
    for (const Channel channel : {red, green, blue, luma})
        flat_channel(channel, levels[channel] / 100);
    show_histogram();

    // Seven eighths across, clear of the grid and the diagonal curve.
    const standin::DrawnItem& graph = item("Curves RGB");
    const auto at = [&](float from_top) {
        return ImVec2(graph.min.x + 0.875f * (graph.max.x - graph.min.x),
                      graph.min.y + from_top * (graph.max.y - graph.min.y));
    };
    // The shown channel's component; the dimmest one for the grey luma.
    const auto component = [&](ImVec2 p) {
        const Rgba8 px = pixel(p);
        const std::array<int, 3> rgb{px.r, px.g, px.b};
        return c.shown == luma ? std::min({px.r, px.g, px.b}) : rgb[c.shown];
    };
    const int background = component(at(0.05f));
    for (const Channel channel : {red, green, blue, luma}) {
        const ImVec2 line_at = at(1 - levels[channel]);
        if (channel == c.shown) {
            int peak = 0;
            for (float dy : {-1.0f, 0.0f, 1.0f})
                peak = std::max(peak, component(ImVec2(line_at.x, line_at.y + dy)));
            EXPECT_GT(peak, background + 40) << "channel " << channel;
        } else {
            // The same as just above: no line here.
            const Rgba8 above = pixel(ImVec2(line_at.x, line_at.y - 6));
            EXPECT_TRUE(colour_near(line_at, above, 0, 8)) << "channel " << channel;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, Underlay,
                         testing::Values(UnderlayCase{"Red", 0, red}, UnderlayCase{"Green", 1, green},
                                         UnderlayCase{"Blue", 2, blue}, UnderlayCase{"Master", 3, luma},
                                         UnderlayCase{"OutOfRangeShowsTheMasters", 7, luma}),
                         support::case_name);

// ---------------------------------------------------------------------------
// Mode selector

struct ChoiceCase {
    const char* name;
    int32_t from;
    const char* label;
    int32_t to;
};

class ModeChoice : public Scopes, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(ModeChoice, ChoosingAModeMarksItDirtyEvenWhenCurrent)
{
    const ChoiceCase& c = GetParam();
    start();
    load_mode(c.from);
    choose_mode(c.label);
    EXPECT_EQ(state->params.histogram_mode.value, c.to);
    EXPECT_TRUE(state->params.histogram_mode.dirty);

    host.reset_call_counts();
    frames();
    EXPECT_EQ(host.call_counts()[Call::set_uniform_value_int], 1u);
    EXPECT_EQ(runtime->uniform_values<int32_t>(fx, "EXT_HISTOGRAM_MODE"), std::vector<int32_t>{c.to});
    EXPECT_FALSE(has_item("##Scopes/Histogram Y")); // the list closed
}

INSTANTIATE_TEST_SUITE_P(Choices, ModeChoice,
                         testing::Values(ChoiceCase{"SameMode", 1, "Histogram RGB", 1},
                                         ChoiceCase{"OtherMode", 1, "Waveform RGB Parade", 4},
                                         ChoiceCase{"Vectorscope", 1, "Vectorscope", 5},
                                         ChoiceCase{"FromVectorscope", 5, "Waveform Y", 2},
                                         ChoiceCase{"FromAModeOutOfRange", 9, "Histogram Y", 0}),
                         support::case_name);

// Chosen in the selector, the vectorscope goes into the effect, into the
// preset saved from it, and comes back when that preset is loaded.
TEST_F(Scopes, VectorscopeModeSurvivesAPresetRoundTrip)
{
    start();
    choose_mode("Vectorscope");
    frames();
    const std::filesystem::path file = support::temp_path("vectorscope_preset.ini");
    std::string error;
    ASSERT_TRUE(standin::save_preset(*runtime, file, error)) << error;
    load_mode(1);
    ASSERT_TRUE(standin::load_preset(host, *runtime, file).loaded);
    frames();
    EXPECT_EQ(state->params.histogram_mode.value, 5);
    EXPECT_EQ(runtime->uniform_values<int32_t>(fx, "EXT_HISTOGRAM_MODE"), std::vector<int32_t>{5});
    std::filesystem::remove(file);
}

// Vectorscope picture ---------------------------------------------------------

// Rec. 709 Cb and Cr, worked out here from the matrix's rows.
ImVec2 chroma(float r, float g, float b)
{
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    return ImVec2(0.5f * (b - y) / (1 - 0.0722f), 0.5f * (r - y) / (1 - 0.2126f));
}

struct TargetCase {
    const char* label;
    ImVec2 cbcr;
};

// The vectorscope shows the left square of the scope picture, as high as the
// plot, with the graticule over it: the circle of chroma 0.5 at 0.45 of the
// side, each target a square 0.04 of the side at 75 % of its colour's chroma,
// labelled beside it, and the skin-tone line.
TEST_F(Scopes, VectorscopeSquareCarriesTheGraticule)
{
    start();
    load_mode(5);
    const std::vector<Rgba8> halves{{0, 0, 0, 255}, waveform_colour};
    const standin::EffectTexture* texture = runtime->texture(fx, "API_TEX_SCOPE_TITLE");
    ASSERT_NE(texture, nullptr);
    std::vector<uint8_t> texels;
    for (uint32_t y = 0; y < texture->declaration.height; ++y)
        for (uint32_t x = 0; x < texture->declaration.width; ++x) {
            const Rgba8 c = halves[x < texture->declaration.width / 2 ? 0 : 1];
            texels.insert(texels.end(), {c.r, c.g, c.b, c.a});
        }
    ASSERT_TRUE(device->write_pixels(texture->resource, std::span<const uint8_t>(texels)));
    frames(2);

    const PlotRect plot = docked_plot();
    const float side = plot.height();
    const ImVec2 centre(plot.min.x + side / 2, plot.min.y + side / 2);
    // Lines are one pixel wide and anti-aliased: the style's grey line colour
    // (0.5) shares out over two pixels, its white text colour reaches past
    // the lines' grey.
    const auto brightest = [this](ImVec2 at) {
        int most = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const Rgba8 p = pixel(ImVec2(at.x + static_cast<float>(dx), at.y + static_cast<float>(dy)));
                most = std::max(most, static_cast<int>(std::min({p.r, p.g, p.b})));
            }
        return most;
    };
    const auto line_at = [&brightest](ImVec2 at) { return brightest(at) >= 48 && brightest(at) <= 140; };
    const auto mark_at = [&brightest](ImVec2 at) { return brightest(at) > 160; };
    // Only the left half of the picture shows, on a square.
    EXPECT_FALSE(colour_near(ImVec2(plot.min.x + side * 0.1f, plot.min.y + side * 0.1f), waveform_colour, 1, 3));
    EXPECT_FALSE(colour_near(ImVec2(plot.min.x + side + 4, centre.y), waveform_colour, 2, 3));
    EXPECT_TRUE(colour_near(ImVec2(plot.min.x + side * 0.1f, plot.min.y + side * 0.1f), Rgba8{0, 0, 0, 255}, 0, 3));
    // The circle, where chroma 0.5 lies, left, right, above and below.
    for (const ImVec2 d : {ImVec2(1, 0), ImVec2(-1, 0), ImVec2(0, 1), ImVec2(0, -1)})
        EXPECT_TRUE(line_at(ImVec2(centre.x + d.x * 0.45f * side, centre.y + d.y * 0.45f * side))) << d.x << ", " << d.y;
    // The skin-tone line, half-way out, at 123 degrees from Cb towards Cr.
    const float skin = 123.0f * 3.14159265f / 180.0f;
    EXPECT_TRUE(line_at(ImVec2(centre.x + 0.2f * side * std::cos(skin), centre.y - 0.2f * side * std::sin(skin))));
    EXPECT_FALSE(line_at(ImVec2(centre.x - 0.2f * side * std::cos(skin), centre.y + 0.2f * side * std::sin(skin))));

    const TargetCase targets[] = {{"R", chroma(1, 0, 0)},  {"Mg", chroma(1, 0, 1)}, {"B", chroma(0, 0, 1)},
                                  {"Cy", chroma(0, 1, 1)}, {"G", chroma(0, 1, 0)},  {"Yl", chroma(1, 1, 0)}};
    for (const TargetCase& t : targets) {
        const ImVec2 at(centre.x + t.cbcr.x * 0.75f * 0.9f * side, centre.y - t.cbcr.y * 0.75f * 0.9f * side);
        const float half = std::round(0.02f * side);
        EXPECT_TRUE(mark_at(ImVec2(at.x - half, at.y))) << t.label << " left edge";
        EXPECT_TRUE(mark_at(ImVec2(at.x + half, at.y))) << t.label << " right edge";
        EXPECT_EQ(brightest(at), 0) << t.label << " hollow";
        // Its label lies just beyond it, away from the centre.
        const standin::DrawnItem& label = item(std::string("Varorer+/") + t.label);
        const ImVec2 label_centre = standin::centre(label);
        const float out = std::hypot(label_centre.x - centre.x, label_centre.y - centre.y);
        const float target = std::hypot(at.x - centre.x, at.y - centre.y);
        EXPECT_GT(out, target) << t.label;
        EXPECT_LT(std::hypot(label_centre.x - at.x, label_centre.y - at.y), 0.15f * side) << t.label;
    }
}

// ---------------------------------------------------------------------------
// Docking

class Docking : public Scopes, public testing::WithParamInterface<bool> {};

TEST_P(Docking, UndockOpensTheScopesWindowAndItsCloseOrDockButtonDocksAgain)
{
    const bool close_with_title_bar = GetParam();
    start();
    ASSERT_TRUE(docked_scope_shown());
    click(standin::centre(item("Varorer+/Undock")));
    EXPECT_TRUE(state->scopes_undocked);
    frames();

    EXPECT_TRUE(has_item("Varorer+/ Dock "));
    EXPECT_FALSE(has_item("Varorer+/Undock"));
    EXPECT_FALSE(docked_scope_shown());
    EXPECT_TRUE(undocked_scope_shown());
    const std::optional<standin::WindowPlace> window = screen->window("Scopes");
    ASSERT_TRUE(window.has_value());
    const float unit = w();
    EXPECT_GE(window->size.x, 80 * unit);
    EXPECT_LE(window->size.x, 240 * unit);
    EXPECT_GE(window->size.y, 40 * unit);
    EXPECT_LE(window->size.y, 120 * unit);

    if (close_with_title_bar) {
        click(close_button());
    } else {
        // The new window opens over the button: move it away by its title bar.
        const ImVec2 title(window->pos.x + 40, window->pos.y + 8);
        drag(title, ImVec2(title.x, title.y + 400));
        click(standin::centre(item("Varorer+/ Dock ")));
    }
    EXPECT_FALSE(state->scopes_undocked);
    frames();
    EXPECT_TRUE(has_item("Varorer+/Undock"));
    EXPECT_TRUE(docked_scope_shown());
    EXPECT_FALSE(undocked_scope_shown());
}

INSTANTIATE_TEST_SUITE_P(Ways, Docking, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "CloseButton" : "DockButton";
                         });

class WithoutWaveformTexture : public Scopes, public testing::WithParamInterface<int32_t> {};

TEST_P(WithoutWaveformTexture, OnlyTheHeadingRowShowsAndNoWindowOpens)
{
    start(grading_test::effect_without_texture("API_TEX_SCOPE_TITLE"));
    load_mode(GetParam());
    flat_channel(luma, 0.005f);
    show_histogram();
    EXPECT_TRUE(has_item("Varorer+/Scopes"));
    EXPECT_TRUE(has_item("Varorer+/##Scopes"));
    EXPECT_FALSE(docked_scope_shown());

    click(standin::centre(item("Varorer+/Undock")));
    frames();
    EXPECT_TRUE(has_item("Varorer+/ Dock "));
    EXPECT_FALSE(undocked_scope_shown());
    EXPECT_FALSE(screen->window("Scopes").has_value());

    choose_mode("Histogram RGB"); // the selector still works
    EXPECT_EQ(state->params.histogram_mode.value, 1);
    EXPECT_TRUE(state->params.histogram_mode.dirty);
}

INSTANTIATE_TEST_SUITE_P(Modes, WithoutWaveformTexture, testing::Values(0, 1, 3));

// ---------------------------------------------------------------------------
// A plot in a draw list past 65536 vertices

// Test overlays sharing the "Varorer+" window: one before the add-on's that
// fills the window's draw list with unused vertices, one after it that looks
// at the triangles the plot added.
int padding_vertices = 0;
constexpr ImU32 padding_colour = 0x01020304;

void pad_draw_list(host::EffectRuntime*)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PrimReserve(0, padding_vertices);
    for (int i = 0; i < padding_vertices; ++i)
        list->PrimWriteVtx(ImVec2(0, 0), ImVec2(0, 0), padding_colour);
}

struct PlotMesh {
    int first_vertex = -1;      // in the draw list's vertex buffer
    unsigned vertex_offset = 0; // of the command that draws the area
    int area_triangles = 0;     // all three corners in the area's colour
    int mixed_triangles = 0;    // some corners in it, some not, or out of the buffer
};

PlotMesh plot_mesh;
ImU32 area_colour = 0;

void inspect_draw_list(host::EffectRuntime*)
{
    const ImDrawList* list = ImGui::GetWindowDrawList();
    plot_mesh = {};
    for (int v = 0; v < list->VtxBuffer.Size; ++v)
        if (list->VtxBuffer[v].col == area_colour) {
            plot_mesh.first_vertex = v;
            break;
        }
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
            int corners = 0;
            bool outside = false;
            for (unsigned k = 0; k < 3; ++k) {
                const unsigned v = cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)];
                if (v >= static_cast<unsigned>(list->VtxBuffer.Size))
                    outside = true;
                else if (list->VtxBuffer[static_cast<int>(v)].col == area_colour)
                    ++corners;
            }
            if (corners == 3) {
                ++plot_mesh.area_triangles;
                plot_mesh.vertex_offset = cmd.VtxOffset;
            } else if (corners > 0 || outside) {
                ++plot_mesh.mixed_triangles;
            }
        }
    }
}

struct LargeListCase {
    const char* name;
    int past_plot_start; // padding that moves the plot's first vertex this far past 65536
    bool split_at_plot;
};

class LargeDrawList : public Scopes, public testing::WithParamInterface<LargeListCase> {
protected:
    void SetUp() override
    {
        padding_vertices = 0;
        area_colour = ImGui::ColorConvertFloat4ToU32(ImVec4(0.8f, 0.8f, 0.8f, 0.25f));
        host.register_overlay("Varorer+", pad_draw_list);
    }
};

TEST_P(LargeDrawList, PlotPastSixteenBitIndicesIsDrawnWhole)
{
    const LargeListCase& c = GetParam();
    start();
    host.register_overlay("Varorer+", inspect_draw_list);
    load_mode(0);
    flat_channel(luma, 0.005f);
    show_histogram();
    ASSERT_EQ(plot_mesh.area_triangles, 510);
    ASSERT_EQ(plot_mesh.mixed_triangles, 0);
    const int unpadded_start = plot_mesh.first_vertex;

    // The plot reserves 512 vertices: starting 256 short of 65536 crosses
    // the limit in its own reserve, starting past it means a widget before
    // the plot crossed it.
    padding_vertices = 65536 + c.past_plot_start - unpadded_start;
    frames();
    EXPECT_EQ(plot_mesh.first_vertex, unpadded_start + padding_vertices);
    EXPECT_EQ(plot_mesh.area_triangles, 510);
    EXPECT_EQ(plot_mesh.mixed_triangles, 0);
    EXPECT_GT(plot_mesh.vertex_offset, 0u);
    if (c.split_at_plot) {
        EXPECT_EQ(plot_mesh.vertex_offset, static_cast<unsigned>(plot_mesh.first_vertex));
    } else {
        EXPECT_LT(plot_mesh.vertex_offset, static_cast<unsigned>(plot_mesh.first_vertex));
    }

    const PlotRect plot = docked_plot();
    EXPECT_TRUE(colour_near(plot.at(0.5f), luma_line, 1, 12));
    EXPECT_TRUE(colour_near(plot.at(0.25f), plot_background, 0, 3));
    EXPECT_TRUE(colour_near(plot.at(0.75f), luma_fill, 0, 4));
    EXPECT_TRUE(colour_near(ImVec2(plot.min.x + 3, plot.at(0.75f).y), luma_fill, 0, 4));
}

INSTANTIATE_TEST_SUITE_P(Places, LargeDrawList,
                         testing::Values(LargeListCase{"LimitCrossedInThePlotsReserve", -256, true},
                                         LargeListCase{"LimitCrossedBeforeThePlot", 64, false}),
                         support::case_name);

} // namespace
