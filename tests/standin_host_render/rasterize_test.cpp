// Pixel probes of the software rasterizer: shapes are built in a real ImGui
// context (or by hand where the draw data itself is the point), rasterized,
// and checked at pixels whose value follows from the geometry.
#include "rasterize.hpp"
#include "table_case.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <ostream>
#include <vector>

namespace standin {
void PrintTo(const Rgba8& p, std::ostream* os)
{
    *os << "rgba(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}
} // namespace standin

namespace {

using standin::Image;
using standin::Rgba8;
using standin::TextureView;

constexpr int width = 200;
constexpr int height = 120;
constexpr Rgba8 black{0, 0, 0, 255};

ImTextureID texture_id(uintptr_t n)
{
    return reinterpret_cast<ImTextureID>(n);
}

const ImTextureID font_id = texture_id(1);

// One ImGui frame on a fresh context whose IO is set up as the stand-in host
// sets it: display size, vertex offsets supported, font atlas built.
class RasterizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        unsigned char* pixels = nullptr;
        int w = 0;
        int h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.Fonts->SetTexID(font_id);
        textures[font_id] = TextureView{pixels, w, h};
        ImGui::NewFrame();
    }

    void TearDown() override { ImGui::DestroyContext(context_); }

    ImDrawList& overlay() { return *ImGui::GetForegroundDrawList(); }

    standin::TextureLookup lookup()
    {
        return [this](ImTextureID id) -> std::optional<TextureView> {
            const auto it = textures.find(id);
            if (it == textures.end())
                return std::nullopt;
            return it->second;
        };
    }

    standin::RasterizeReport render(Image& image)
    {
        ImGui::Render();
        return standin::rasterize_draw_data(*ImGui::GetDrawData(), image, lookup());
    }

    std::map<ImTextureID, TextureView> textures;

private:
    ImGuiContext* context_ = nullptr;
};

// Draw data around hand-made draw lists, for faults ImGui would not produce.
struct HandDrawData {
    std::vector<ImDrawList*> lists;
    ImDrawData data;

    explicit HandDrawData(std::vector<ImDrawList*> l) : lists(std::move(l))
    {
        data.Valid = true;
        data.CmdLists = lists.data();
        data.CmdListsCount = static_cast<int>(lists.size());
        data.DisplaySize = ImVec2(width, height);
        data.FramebufferScale = ImVec2(1, 1);
    }
};

// A list with one command over the whole display, using texture id.
void start_list(ImDrawList& list, ImTextureID id)
{
    list._ResetForNewFrame();
    list.PushClipRect(ImVec2(0, 0), ImVec2(width, height));
    list.PushTextureID(id);
}

bool near_colour(Rgba8 a, Rgba8 b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

TEST_F(RasterizeTest, FilledRectangleCoversExactlyItsPixels)
{
    const Rgba8 colour{200, 100, 50, 255};
    overlay().AddRectFilled(ImVec2(10, 10), ImVec2(30, 20), IM_COL32(200, 100, 50, 255));
    // Edges through pixel centres: the top and left edges take those pixels,
    // the bottom and right edges leave them, as on GPUs.
    overlay().AddRectFilled(ImVec2(50.5f, 90.5f), ImVec2(60.5f, 100.5f), IM_COL32(200, 100, 50, 255));
    Image image = standin::make_image(width, height, black);
    render(image);

    struct Probe {
        int x, y;
        bool inside;
    };
    const Probe probes[] = {
        {10, 10, true},  {29, 19, true},  {20, 15, true},  {9, 15, false},   {30, 15, false},
        {20, 9, false},  {20, 20, false}, {100, 60, false}, {50, 90, true},  {59, 99, true},
        {49, 95, false}, {60, 95, false}, {55, 89, false},  {55, 100, false},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(standin::pixel_at(image, p.x, p.y), p.inside ? colour : black) << "at " << p.x << ", " << p.y;
}

TEST_F(RasterizeTest, HalfTransparentRectangleBlendsOverWhatIsThere)
{
    // Red under the left half, nothing (transparent) under the right half.
    Image image = standin::make_image(width, height, Rgba8{0, 0, 0, 0});
    overlay().AddRectFilled(ImVec2(0, 0), ImVec2(50, 40), IM_COL32(255, 0, 0, 255));
    overlay().AddRectFilled(ImVec2(20, 10), ImVec2(80, 30), IM_COL32(0, 255, 0, 128));
    render(image);

    struct Case {
        int x, y;
        Rgba8 expected;
    };
    const Case cases[] = {
        {10, 20, Rgba8{255, 0, 0, 255}},     // red alone
        {30, 20, Rgba8{127, 128, 0, 255}},   // green at 128/255 over red
        {60, 20, Rgba8{0, 128, 0, 128}},     // green over transparent keeps its own alpha
        {60, 35, Rgba8{0, 0, 0, 0}},         // untouched
    };
    for (const Case& c : cases)
        EXPECT_TRUE(near_colour(standin::pixel_at(image, c.x, c.y), c.expected, 1))
            << "at " << c.x << ", " << c.y << ": " << testing::PrintToString(standin::pixel_at(image, c.x, c.y));
}

TEST_F(RasterizeTest, ClipRectangleLimitsDrawing)
{
    const Rgba8 white{255, 255, 255, 255};
    overlay().PushClipRect(ImVec2(20, 30), ImVec2(60, 50));
    overlay().AddRectFilled(ImVec2(0, 0), ImVec2(100, 100), IM_COL32_WHITE);
    overlay().PopClipRect();
    Image image = standin::make_image(width, height, black);
    render(image);

    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool inside = x >= 20 && x < 60 && y >= 30 && y < 50;
            ASSERT_EQ(standin::pixel_at(image, x, y), inside ? white : black) << "at " << x << ", " << y;
        }
}

TEST_F(RasterizeTest, DisplayPositionAndFramebufferScaleMoveShapesAndClips)
{
    // Display units from (100, 50), two pixels per unit: the rectangle
    // (110, 60)-(130, 70) covers pixels (20, 20)-(60, 40), cut by the clip
    // rectangle at x = 115, pixel 30.
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushClipRect(ImVec2(100, 50), ImVec2(115, 200));
    list.PushTextureID(font_id);
    list.AddRectFilled(ImVec2(110, 60), ImVec2(130, 70), IM_COL32_WHITE);
    HandDrawData hand({&list});
    hand.data.DisplayPos = ImVec2(100, 50);
    hand.data.FramebufferScale = ImVec2(2, 2);
    Image image = standin::make_image(width, height, black);
    standin::rasterize_draw_data(hand.data, image, lookup());

    const Rgba8 white{255, 255, 255, 255};
    EXPECT_EQ(standin::pixel_at(image, 20, 20), white);
    EXPECT_EQ(standin::pixel_at(image, 29, 39), white);
    EXPECT_EQ(standin::pixel_at(image, 30, 30), black);   // clipped
    EXPECT_EQ(standin::pixel_at(image, 19, 30), black);
    EXPECT_EQ(standin::pixel_at(image, 25, 40), black);
}

// Four texels, red green / blue white, in three memory layouts.
struct TextureCase {
    const char* name;
    standin::TexelFormat format;
    std::size_t row_pitch;   // bytes, 0 for tight rows
};

using support::PrintTo;

class TextureQuadrants : public RasterizeTest, public ::testing::WithParamInterface<TextureCase> {};

TEST_P(TextureQuadrants, ImageShowsEachTexelInItsQuadrant)
{
    const TextureCase& c = GetParam();
    const float texels[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    std::vector<uint8_t> memory;
    const std::size_t texel_size = c.format == standin::TexelFormat::rgba8_unorm ? 4 : 16;
    const std::size_t pitch = c.row_pitch ? c.row_pitch : 2 * texel_size;
    memory.assign(pitch * 2, 0xAB);   // padding holds junk that must not show
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            uint8_t* at = memory.data() + y * pitch + x * texel_size;
            for (int k = 0; k < 4; ++k) {
                if (c.format == standin::TexelFormat::rgba8_unorm)
                    at[k] = static_cast<uint8_t>(texels[y * 2 + x][k] * 255);
                else
                    std::memcpy(at + k * 4, &texels[y * 2 + x][k], 4);
            }
        }
    const ImTextureID id = texture_id(0x5000);
    textures[id] = TextureView{memory.data(), 2, 2, c.row_pitch, c.format};
    overlay().AddImage(id, ImVec2(20, 20), ImVec2(100, 100));
    Image image = standin::make_image(width, height, black);
    const standin::RasterizeReport report = render(image);

    EXPECT_TRUE(report.missing_textures.empty());
    // The outer quarter of each quadrant lies beyond the texel centres, where
    // bilinear sampling gives the texel itself.
    EXPECT_EQ(standin::pixel_at(image, 25, 25), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(standin::pixel_at(image, 94, 25), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(standin::pixel_at(image, 25, 94), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(standin::pixel_at(image, 94, 94), (Rgba8{255, 255, 255, 255}));
    // Halfway between red and green.
    EXPECT_TRUE(near_colour(standin::pixel_at(image, 59, 25), Rgba8{128, 127, 0, 255}, 4))
        << testing::PrintToString(standin::pixel_at(image, 59, 25));
}

INSTANTIATE_TEST_SUITE_P(Layouts, TextureQuadrants,
                         ::testing::Values(TextureCase{"Bytes", standin::TexelFormat::rgba8_unorm, 0},
                                           TextureCase{"PaddedRows", standin::TexelFormat::rgba8_unorm, 12},
                                           TextureCase{"Floats", standin::TexelFormat::rgba32_float, 0}),
                         support::case_name);

TEST_F(RasterizeTest, TexelsDrawnOneToOneKeepTheirExactValues)
{
    // Texel centres meet pixel centres: a one-to-one image must not blur,
    // which is what keeps the font atlas's glyphs crisp.
    const uint8_t texels[] = {10, 20, 30, 255, 200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 200, 255, 90, 90, 90, 255};
    const ImTextureID id = texture_id(0x6000);
    textures[id] = TextureView{texels, 5, 1};
    overlay().AddImage(id, ImVec2(7, 3), ImVec2(12, 4));
    Image image = standin::make_image(width, height, black);
    render(image);

    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(standin::pixel_at(image, 7 + x, 3),
                  (Rgba8{texels[x * 4], texels[x * 4 + 1], texels[x * 4 + 2], texels[x * 4 + 3]}))
            << "texel " << x;
}

TEST_F(RasterizeTest, VertexOffsetsPlaceShapesPastSixtyFourKVertices)
{
    // 17000 one-pixel quads, 68000 vertices: ImGui starts a new command with
    // VtxOffset > 0 after 65536, and every quad must still land on its pixel.
    constexpr int columns = 170;
    constexpr int rows = 100;
    ImDrawList& list = overlay();
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            list.PrimReserve(6, 4);
            list.PrimRect(ImVec2(float(x), float(y)), ImVec2(float(x + 1), float(y + 1)),
                          IM_COL32(x, y, 7, 255));
        }
    Image image = standin::make_image(width, height, black);
    const standin::RasterizeReport report = render(image);

    bool split = false;
    for (const ImDrawCmd& cmd : list.CmdBuffer)
        split = split || cmd.VtxOffset > 0;
    ASSERT_TRUE(split) << "the draw list did not cross 65536 vertices";
    EXPECT_EQ(report.triangles_drawn, std::size_t{columns * rows * 2});
    int wrong = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            if (standin::pixel_at(image, x, y) != Rgba8{uint8_t(x), uint8_t(y), 7, 255})
                ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST_F(RasterizeTest, TextIsDrawnCrisplyInsideItsBox)
{
    const char* text = "Grading 42";
    const ImVec2 at(12, 30);
    const ImVec2 size = ImGui::CalcTextSize(text);
    overlay().AddText(at, IM_COL32(255, 255, 0, 255), text);
    Image image = standin::make_image(width, height, black);
    render(image);

    const Rgba8 yellow{255, 255, 0, 255};
    int ink = 0;
    int outside = 0;
    int partial = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba8 p = standin::pixel_at(image, x, y);
            if (p == black)
                continue;
            // The font's descenders reach a pixel below its size.
            const bool in_box = x >= at.x && x < at.x + size.x && y >= at.y && y < at.y + size.y + 2;
            if (!in_box)
                ++outside;
            else if (p == yellow)
                ++ink;
            else
                ++partial;
        }
    EXPECT_EQ(outside, 0);
    // The default font is a pixel font: strokes are whole pixels of the text
    // colour, with no smeared edges when sampled at texel centres.
    EXPECT_GT(ink, 40);
    EXPECT_LT(ink, int(size.x * size.y) / 2);
    EXPECT_EQ(partial, 0);
}

TEST_F(RasterizeTest, SharedEdgesAreDrawnOnce)
{
    // Translucent shapes made of many triangles: a pixel drawn by two of
    // them would come out darker than its neighbours.
    overlay().AddCircleFilled(ImVec2(50, 50), 30, IM_COL32(255, 255, 255, 100), 24);
    overlay().AddQuadFilled(ImVec2(110, 20), ImVec2(180, 35), ImVec2(165, 100), ImVec2(120, 80),
                            IM_COL32(255, 255, 255, 100));
    // Its diagonal runs exactly through pixel centres.
    overlay().AddRectFilled(ImVec2(10, 85), ImVec2(40, 115), IM_COL32(255, 255, 255, 100));
    Image image = standin::make_image(width, height, black);
    render(image);

    const uint8_t once = 100;   // 255 at 100/255 over black
    auto check_region = [&](const char* name, auto inside) {
        int seen = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (inside(x + 0.5f, y + 0.5f)) {
                    ++seen;
                    ASSERT_EQ(standin::pixel_at(image, x, y).r, once) << name << " at " << x << ", " << y;
                }
        EXPECT_GT(seen, 100) << name;
    };
    // Well inside the anti-aliased fringe of each shape.
    check_region("circle", [](float x, float y) { return std::hypot(x - 50, y - 50) < 27; });
    check_region("quad", [](float x, float y) { return x > 125 && x < 160 && y > 40 && y < 70; });
    check_region("square", [](float x, float y) { return x > 10 && x < 40 && y > 85 && y < 115; });
}

TEST_F(RasterizeTest, VertexColoursAreInterpolated)
{
    // Grey 0 on the left to grey 200 on the right over 200 pixels: pixel x
    // has its centre at x + 0.5.
    ImDrawList& list = overlay();
    list.PrimReserve(6, 4);
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    const ImDrawIdx base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
    list.PrimWriteVtx(ImVec2(0, 0), uv, IM_COL32(0, 0, 0, 255));
    list.PrimWriteVtx(ImVec2(200, 0), uv, IM_COL32(200, 200, 200, 255));
    list.PrimWriteVtx(ImVec2(200, 10), uv, IM_COL32(200, 200, 200, 255));
    list.PrimWriteVtx(ImVec2(0, 10), uv, IM_COL32(0, 0, 0, 255));
    for (int k : {0, 1, 2, 0, 2, 3})
        list.PrimWriteIdx(static_cast<ImDrawIdx>(base + k));
    Image image = standin::make_image(width, height, black);
    render(image);

    for (int x : {0, 50, 99, 150, 199})
        EXPECT_NEAR(standin::pixel_at(image, x, 5).g, x + 0.5, 1.0) << "at " << x;
}

TEST_F(RasterizeTest, UnknownTextureSkipsItsCommandsAndIsReported)
{
    const ImTextureID unknown = texture_id(0xDEAD);
    overlay().AddImage(unknown, ImVec2(0, 0), ImVec2(50, 50));
    overlay().AddImage(unknown, ImVec2(60, 0), ImVec2(90, 50));
    overlay().AddRectFilled(ImVec2(100, 0), ImVec2(110, 10), IM_COL32_WHITE);
    Image image = standin::make_image(width, height, black);
    const standin::RasterizeReport report = render(image);

    EXPECT_EQ(report.missing_textures, std::vector<ImTextureID>{unknown});
    EXPECT_EQ(standin::pixel_at(image, 25, 25), black);
    EXPECT_EQ(standin::pixel_at(image, 105, 5), (Rgba8{255, 255, 255, 255}));
}

TEST_F(RasterizeTest, FaultyTrianglesAreSkippedAndCounted)
{
    // Triangle 1 is good, 2 names a vertex past the buffer, 3 has a NaN
    // corner, 4 a corner too far away; the command then claims three
    // indices more than the buffer holds.
    ImDrawList list(ImGui::GetDrawListSharedData());
    start_list(list, font_id);
    const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    list.PrimReserve(12, 6);
    list.PrimWriteVtx(ImVec2(10, 10), uv, IM_COL32_WHITE);
    list.PrimWriteVtx(ImVec2(40, 10), uv, IM_COL32_WHITE);
    list.PrimWriteVtx(ImVec2(10, 40), uv, IM_COL32_WHITE);
    list.PrimWriteVtx(ImVec2(nan, 10), uv, IM_COL32_WHITE);
    list.PrimWriteVtx(ImVec2(1e30f, 10), uv, IM_COL32_WHITE);
    list.PrimWriteVtx(ImVec2(60, 60), uv, IM_COL32_WHITE);
    for (int k : {0, 1, 2, 0, 1, 9, 3, 1, 2, 4, 5, 2})
        list.PrimWriteIdx(static_cast<ImDrawIdx>(k));
    list.CmdBuffer.back().ElemCount += 3;
    HandDrawData hand({&list});
    Image image = standin::make_image(width, height, black);
    const standin::RasterizeReport report = standin::rasterize_draw_data(hand.data, image, lookup());

    EXPECT_EQ(report.triangles_drawn, 1u);
    EXPECT_EQ(report.triangles_rejected, 4u);
    EXPECT_EQ(standin::pixel_at(image, 15, 15), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(standin::pixel_at(image, 50, 50), black);
}

TEST_F(RasterizeTest, BothWindingsDrawTheSamePixels)
{
    const ImVec2 corners[3] = {ImVec2(13.3f, 7.1f), ImVec2(91.7f, 30.4f), ImVec2(40.2f, 88.9f)};
    auto draw = [&](std::initializer_list<int> order) {
        ImDrawList list(ImGui::GetDrawListSharedData());
        start_list(list, font_id);
        list.PrimReserve(3, 3);
        for (int k : order)
            list.PrimVtx(corners[k], ImGui::GetFontTexUvWhitePixel(), IM_COL32_WHITE);
        HandDrawData hand({&list});
        Image image = standin::make_image(width, height, black);
        standin::rasterize_draw_data(hand.data, image, lookup());
        return image;
    };
    const Image clockwise = draw({0, 1, 2});
    const Image counter = draw({0, 2, 1});

    EXPECT_EQ(standin::pixel_at(clockwise, 40, 40), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(standin::pixel_at(clockwise, 80, 80), black);
    EXPECT_TRUE(clockwise.pixels == counter.pixels);
}

TEST(Rasterize, MalformedTargetIsRefused)
{
    ImDrawData data;
    Image broken{10, 10, std::vector<uint8_t>(12)};
    EXPECT_THROW(standin::rasterize_draw_data(data, broken, {}), std::invalid_argument);
}

} // namespace
