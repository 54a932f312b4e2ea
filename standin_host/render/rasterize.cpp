#include "rasterize.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace standin {
namespace {

// Corners snap to 1/256 pixel, as on GPUs, so that edge functions are exact
// integers and two triangles sharing an edge agree on every pixel.
constexpr int64_t subpixel_one = 256;
// Corners beyond this many pixels are rejected: it keeps every edge function
// product within 64 bits.
constexpr float coordinate_limit = 2097152.0f;

struct Texels {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    std::size_t pitch = 0;
};

struct Corner {
    int64_t x = 0;   // fixed point, subpixel_one per pixel
    int64_t y = 0;
    float u = 0;
    float v = 0;
    float col[4] = {};   // 0 to 255
};

struct ClipBox {
    int x0 = 0;   // half-open pixel ranges
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};

// orient(a, b, p) = (b - a) x (p - a), sampled at pixel centres. Positive
// inside a triangle whose corners run clockwise on screen.
struct EdgeFunction {
    int64_t step_x = 0;   // change from one pixel to the next on the right
    int64_t step_y = 0;   // change from one row to the next below
    int64_t origin = 0;   // value at the centre of pixel (0, 0)
    int64_t bias = 0;     // 0 on top and left edges, -1 elsewhere
};

int64_t floor_div(int64_t a, int64_t b)   // b > 0
{
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t ceil_div(int64_t a, int64_t b)   // b > 0
{
    return -floor_div(-a, b);
}

EdgeFunction make_edge(const Corner& a, const Corner& b)
{
    const int64_t dx = b.x - a.x;
    const int64_t dy = b.y - a.y;
    const int64_t half = subpixel_one / 2;
    EdgeFunction e;
    e.step_x = -dy * subpixel_one;
    e.step_y = dx * subpixel_one;
    e.origin = dx * (half - a.y) - dy * (half - a.x);
    // Pixel centres exactly on an edge belong to the triangle only on its top
    // edge (horizontal, running right) and its left edges (running up).
    const bool top = dy == 0 && dx > 0;
    const bool left = dy < 0;
    e.bias = (top || left) ? 0 : -1;
    return e;
}

// Narrows [lo, hi] to the pixels of a row where the edge says inside.
void narrow_span(const EdgeFunction& e, int64_t row_value, int64_t& lo, int64_t& hi)
{
    const int64_t c = row_value + e.bias;   // inside where c + step_x * x >= 0
    if (e.step_x > 0)
        lo = std::max(lo, ceil_div(-c, e.step_x));
    else if (e.step_x < 0)
        hi = std::min(hi, floor_div(c, -e.step_x));
    else if (c < 0)
        hi = lo - 1;
}

uint8_t to_byte(float value)
{
    return static_cast<uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

void blend(uint8_t* dst, const uint8_t src[4])
{
    const unsigned a = src[3];
    if (a == 255) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = 255;
        return;
    }
    if (a == 0)
        return;
    const unsigned keep = 255 - a;
    for (int c = 0; c < 3; ++c)
        dst[c] = static_cast<uint8_t>((src[c] * a + dst[c] * keep + 127) / 255);
    dst[3] = static_cast<uint8_t>(a + (dst[3] * keep + 127) / 255);
}

// Bilinear sample at (u, v), texel centres at (i + 0.5) / size, edges
// clamped. Channels come back in 0 to 255.
void sample(const Texels& t, float u, float v, float out[4])
{
    float tx = u * static_cast<float>(t.width) - 0.5f;
    float ty = v * static_cast<float>(t.height) - 0.5f;
    // Also catches NaN, and keeps the int conversion below defined.
    if (!(tx >= -1.0f))
        tx = -1.0f;
    if (!(tx <= static_cast<float>(t.width)))
        tx = static_cast<float>(t.width);
    if (!(ty >= -1.0f))
        ty = -1.0f;
    if (!(ty <= static_cast<float>(t.height)))
        ty = static_cast<float>(t.height);
    const float fx = std::floor(tx);
    const float fy = std::floor(ty);
    const int wx = static_cast<int>((tx - fx) * 256.0f + 0.5f);
    const int wy = static_cast<int>((ty - fy) * 256.0f + 0.5f);
    const int x0 = std::clamp(static_cast<int>(fx), 0, t.width - 1);
    const int x1 = std::clamp(static_cast<int>(fx) + 1, 0, t.width - 1);
    const int y0 = std::clamp(static_cast<int>(fy), 0, t.height - 1);
    const int y1 = std::clamp(static_cast<int>(fy) + 1, 0, t.height - 1);
    const uint8_t* row0 = t.data + static_cast<std::size_t>(y0) * t.pitch;
    const uint8_t* row1 = t.data + static_cast<std::size_t>(y1) * t.pitch;
    const uint8_t* p00 = row0 + x0 * 4;
    const uint8_t* p10 = row0 + x1 * 4;
    const uint8_t* p01 = row1 + x0 * 4;
    const uint8_t* p11 = row1 + x1 * 4;
    for (int c = 0; c < 4; ++c) {
        const int top = p00[c] * (256 - wx) + p10[c] * wx;
        const int bottom = p01[c] * (256 - wx) + p11[c] * wx;
        out[c] = static_cast<float>(top * (256 - wy) + bottom * wy) * (1.0f / 65536.0f);
    }
}

// Visits the pixels of the triangle inside the clip box, row by row, giving
// the shader the destination pixel and the edge values opposite corners 1
// and 2 (their barycentric weights times the area).
template <class Shader>
void scan_triangle(const Corner& c0, const Corner& c1, const Corner& c2, const ClipBox& clip, Image& target,
                   Shader&& shade)
{
    const EdgeFunction e0 = make_edge(c1, c2);
    const EdgeFunction e1 = make_edge(c2, c0);
    const EdgeFunction e2 = make_edge(c0, c1);
    const int64_t half = subpixel_one / 2;
    const int64_t min_y = std::min({c0.y, c1.y, c2.y});
    const int64_t max_y = std::max({c0.y, c1.y, c2.y});
    const int64_t first_row = std::max<int64_t>(clip.y0, ceil_div(min_y - half, subpixel_one));
    const int64_t end_row = std::min<int64_t>(clip.y1, floor_div(max_y - half, subpixel_one) + 1);
    for (int64_t y = first_row; y < end_row; ++y) {
        const int64_t r0 = e0.origin + e0.step_y * y;
        const int64_t r1 = e1.origin + e1.step_y * y;
        const int64_t r2 = e2.origin + e2.step_y * y;
        int64_t lo = clip.x0;
        int64_t hi = clip.x1 - 1;
        narrow_span(e0, r0, lo, hi);
        narrow_span(e1, r1, lo, hi);
        narrow_span(e2, r2, lo, hi);
        uint8_t* row = target.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width) * 4;
        for (int64_t x = lo; x <= hi; ++x)
            shade(row + x * 4, r1 + e1.step_x * x, r2 + e2.step_x * x);
    }
}

void draw_triangle(Corner c0, Corner c1, Corner c2, const ClipBox& clip, const Texels& texels, Image& target)
{
    int64_t area = (c1.x - c0.x) * (c2.y - c0.y) - (c1.y - c0.y) * (c2.x - c0.x);
    if (area == 0)
        return;
    // ImGui emits both windings; culling is off in its renderers.
    if (area < 0) {
        std::swap(c1, c2);
        area = -area;
    }
    const float inv_area = 1.0f / static_cast<float>(area);
    const bool flat_uv = c0.u == c1.u && c0.u == c2.u && c0.v == c1.v && c0.v == c2.v;
    const bool flat_colour = std::equal(c0.col, c0.col + 4, c1.col) && std::equal(c0.col, c0.col + 4, c2.col);

    // Most of ImGui's triangles are solid shapes sampling the atlas's white
    // pixel: sample once per triangle, and once colour too when it is flat.
    if (flat_uv) {
        float texel[4];
        sample(texels, c0.u, c0.v, texel);
        if (flat_colour) {
            uint8_t src[4];
            for (int c = 0; c < 4; ++c)
                src[c] = to_byte(texel[c] * c0.col[c] * (1.0f / 255.0f));
            scan_triangle(c0, c1, c2, clip, target, [&](uint8_t* dst, int64_t, int64_t) { blend(dst, src); });
            return;
        }
        scan_triangle(c0, c1, c2, clip, target, [&](uint8_t* dst, int64_t w1, int64_t w2) {
            const float l1 = static_cast<float>(w1) * inv_area;
            const float l2 = static_cast<float>(w2) * inv_area;
            uint8_t src[4];
            for (int c = 0; c < 4; ++c) {
                const float col = c0.col[c] + l1 * (c1.col[c] - c0.col[c]) + l2 * (c2.col[c] - c0.col[c]);
                src[c] = to_byte(texel[c] * col * (1.0f / 255.0f));
            }
            blend(dst, src);
        });
        return;
    }
    scan_triangle(c0, c1, c2, clip, target, [&](uint8_t* dst, int64_t w1, int64_t w2) {
        const float l1 = static_cast<float>(w1) * inv_area;
        const float l2 = static_cast<float>(w2) * inv_area;
        float texel[4];
        sample(texels, c0.u + l1 * (c1.u - c0.u) + l2 * (c2.u - c0.u), c0.v + l1 * (c1.v - c0.v) + l2 * (c2.v - c0.v),
               texel);
        uint8_t src[4];
        for (int c = 0; c < 4; ++c) {
            const float col = c0.col[c] + l1 * (c1.col[c] - c0.col[c]) + l2 * (c2.col[c] - c0.col[c]);
            src[c] = to_byte(texel[c] * col * (1.0f / 255.0f));
        }
        blend(dst, src);
    });
}

// Moves a vertex into pixel space; false when its position is unusable.
bool make_corner(const ImDrawVert& vertex, const ImDrawData& data, Corner& corner)
{
    const float x = (vertex.pos.x - data.DisplayPos.x) * data.FramebufferScale.x;
    const float y = (vertex.pos.y - data.DisplayPos.y) * data.FramebufferScale.y;
    if (!(std::fabs(x) <= coordinate_limit && std::fabs(y) <= coordinate_limit))
        return false;
    corner.x = std::llround(x * static_cast<float>(subpixel_one));
    corner.y = std::llround(y * static_cast<float>(subpixel_one));
    corner.u = vertex.uv.x;
    corner.v = vertex.uv.y;
    corner.col[0] = static_cast<float>((vertex.col >> IM_COL32_R_SHIFT) & 0xFF);
    corner.col[1] = static_cast<float>((vertex.col >> IM_COL32_G_SHIFT) & 0xFF);
    corner.col[2] = static_cast<float>((vertex.col >> IM_COL32_B_SHIFT) & 0xFF);
    corner.col[3] = static_cast<float>((vertex.col >> IM_COL32_A_SHIFT) & 0xFF);
    return true;
}

// The first pixel whose centre lies at or past edge, within [0, limit].
int first_pixel_at(float edge, int limit)
{
    const float p = std::ceil(edge - 0.5f);
    if (!(p > 0.0f))
        return 0;
    if (p >= static_cast<float>(limit))
        return limit;
    return static_cast<int>(p);
}

bool clip_box_of(const ImDrawCmd& cmd, const ImDrawData& data, const Image& target, ClipBox& box)
{
    const ImVec4& r = cmd.ClipRect;
    if (std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.z) || std::isnan(r.w))
        return false;
    const ImVec2 off = data.DisplayPos;
    const ImVec2 scale = data.FramebufferScale;
    box.x0 = first_pixel_at((r.x - off.x) * scale.x, target.width);
    box.y0 = first_pixel_at((r.y - off.y) * scale.y, target.height);
    box.x1 = first_pixel_at((r.z - off.x) * scale.x, target.width);
    box.y1 = first_pixel_at((r.w - off.y) * scale.y, target.height);
    return box.x0 < box.x1 && box.y0 < box.y1;
}

// Float textures are drawn through an 8-bit copy, made once per id and call.
struct ConvertedTexture {
    ImTextureID id = nullptr;
    std::vector<uint8_t> texels;
};

class TextureCache {
public:
    TextureCache(const TextureLookup& lookup, RasterizeReport& report) : lookup_(lookup), report_(report) {}

    // The texels for id, or nullopt (listed in the report) when unknown.
    std::optional<Texels> resolve(ImTextureID id)
    {
        if (has_last_ && id == last_id_)
            return last_;
        has_last_ = true;
        last_id_ = id;
        last_ = lookup_ ? texels_of(id, lookup_(id)) : std::nullopt;
        if (!last_ && std::find(report_.missing_textures.begin(), report_.missing_textures.end(), id) ==
                          report_.missing_textures.end())
            report_.missing_textures.push_back(id);
        return last_;
    }

private:
    std::optional<Texels> texels_of(ImTextureID id, const std::optional<TextureView>& view)
    {
        if (!view || !view->texels || view->width <= 0 || view->height <= 0)
            return std::nullopt;
        const std::size_t texel_size = view->format == TexelFormat::rgba32_float ? 16 : 4;
        const std::size_t pitch = view->row_pitch ? view->row_pitch : static_cast<std::size_t>(view->width) * texel_size;
        if (pitch < static_cast<std::size_t>(view->width) * texel_size)
            return std::nullopt;
        if (view->format == TexelFormat::rgba8_unorm)
            return Texels{static_cast<const uint8_t*>(view->texels), view->width, view->height, pitch};
        const ConvertedTexture& converted = convert_float(id, *view, pitch);
        return Texels{converted.texels.data(), view->width, view->height, static_cast<std::size_t>(view->width) * 4};
    }

    const ConvertedTexture& convert_float(ImTextureID id, const TextureView& view, std::size_t pitch)
    {
        for (const ConvertedTexture& c : converted_)
            if (c.id == id)
                return c;
        ConvertedTexture& c = converted_.emplace_back();
        c.id = id;
        c.texels.resize(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height) * 4);
        uint8_t* out = c.texels.data();
        for (int y = 0; y < view.height; ++y) {
            const auto* row = reinterpret_cast<const float*>(static_cast<const uint8_t*>(view.texels) +
                                                             static_cast<std::size_t>(y) * pitch);
            for (int i = 0; i < view.width * 4; ++i) {
                const float v = row[i];
                *out++ = to_byte((v > 0.0f ? std::min(v, 1.0f) : 0.0f) * 255.0f);
            }
        }
        return c;
    }

    const TextureLookup& lookup_;
    RasterizeReport& report_;
    std::vector<ConvertedTexture> converted_;
    bool has_last_ = false;
    ImTextureID last_id_ = nullptr;
    std::optional<Texels> last_;
};

void draw_command(const ImDrawList& list, const ImDrawCmd& cmd, const ImDrawData& data, const ClipBox& clip,
                  const Texels& texels, Image& target, RasterizeReport& report)
{
    const std::size_t idx_size = static_cast<std::size_t>(list.IdxBuffer.Size);
    const std::size_t vtx_size = static_cast<std::size_t>(list.VtxBuffer.Size);
    const std::size_t first = cmd.IdxOffset;
    const std::size_t triangles = cmd.ElemCount / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::size_t i = first + t * 3;
        if (i + 3 > idx_size) {
            report.triangles_rejected += triangles - t;
            return;
        }
        Corner corners[3];
        bool usable = true;
        for (int k = 0; k < 3 && usable; ++k) {
            const std::size_t v = static_cast<std::size_t>(cmd.VtxOffset) + list.IdxBuffer[static_cast<int>(i) + k];
            usable = v < vtx_size && make_corner(list.VtxBuffer[static_cast<int>(v)], data, corners[k]);
        }
        if (!usable) {
            ++report.triangles_rejected;
            continue;
        }
        draw_triangle(corners[0], corners[1], corners[2], clip, texels, target);
        ++report.triangles_drawn;
    }
}

} // namespace

RasterizeReport rasterize_draw_data(const ImDrawData& draw_data, Image& target, const TextureLookup& lookup)
{
    if (!is_well_formed(target))
        throw std::invalid_argument("rasterize_draw_data: the target image's pixels do not match its size");
    RasterizeReport report;
    TextureCache textures(lookup, report);
    for (int n = 0; n < draw_data.CmdListsCount; ++n) {
        const ImDrawList* list = draw_data.CmdLists[n];
        if (!list)
            continue;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState)
                    cmd.UserCallback(list, &cmd);
                continue;
            }
            if (cmd.ElemCount == 0)
                continue;
            const std::optional<Texels> texels = textures.resolve(cmd.GetTexID());
            ClipBox clip;
            if (texels && clip_box_of(cmd, draw_data, target, clip))
                draw_command(*list, cmd, draw_data, clip, *texels, target, report);
        }
    }
    return report;
}

} // namespace standin
