// rasterize.hpp - draws Dear ImGui 1.86 draw data into an Image on the CPU.
//
//   standin::TextureLookup lookup = [&](ImTextureID id) -> std::optional<standin::TextureView> { ... };
//   standin::RasterizeReport report = standin::rasterize_draw_data(*ImGui::GetDrawData(), image, lookup);
//
// What it does, like a GPU renderer of ImGui's draw data:
//   - every command of every draw list, in order: triangles from 16-bit
//     indices at IdxBuffer[IdxOffset + i], each naming the vertex
//     VtxBuffer[VtxOffset + index];
//   - vertex positions and clip rectangles are moved by -DisplayPos and scaled
//     by FramebufferScale; pixel (x, y) is drawn when its centre
//     (x + 0.5, y + 0.5) lies inside the triangle (top-left fill rule, so
//     triangles sharing an edge never both draw a pixel) and inside the clip
//     rectangle;
//   - colour = texture sample x interpolated vertex colour; blended over the
//     image with src alpha / one minus src alpha for colour and one / one minus
//     src alpha for alpha;
//   - textures are sampled bilinearly at texel centres with edges clamped, so
//     ImGui's font atlas, whose glyphs sit on whole pixels, draws crisply.
//
// The ImGui IO of the context must advertise
// ImGuiBackendFlags_RendererHasVtxOffset: then ImGui splits draw lists past
// 65536 vertices into commands with VtxOffset > 0, which this renderer honours.
//
// Texture ids are resolved by the caller's lookup, once per command. An id the
// lookup does not know skips that command and is listed in the report. Draw
// commands with a user callback call it (ImDrawCallback_ResetRenderState is
// ignored: there is no state to reset).
//
// Faulty draw data never reads out of bounds: triangles naming an index or a
// vertex past the buffers, and triangles whose coordinates are not finite or
// lie more than 2^21 pixels away, are skipped and counted.
#pragma once

#include "image.hpp"

#include <imgui.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace standin {

enum class TexelFormat {
    rgba8_unorm,    // four bytes per texel
    rgba32_float,   // four floats per texel, drawn as their [0, 1] range
};

// A read-only view of a texture's texels, rows top to bottom. The texels must
// stay valid until rasterize_draw_data returns.
struct TextureView {
    const void* texels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t row_pitch = 0;   // bytes from one row to the next; 0 means tightly packed
    TexelFormat format = TexelFormat::rgba8_unorm;
};

// Maps an ImGui texture id (the font atlas's id, or a device view handle) to
// its texels; nullopt when there is no such texture.
using TextureLookup = std::function<std::optional<TextureView>(ImTextureID)>;

struct RasterizeReport {
    std::size_t triangles_drawn = 0;      // triangles rasterized, whether or not they covered a pixel
    std::size_t triangles_rejected = 0;   // skipped: bad indices or unusable coordinates
    std::vector<ImTextureID> missing_textures;   // distinct ids the lookup did not resolve
};

// Draws draw_data over the pixels already in target. Throws
// std::invalid_argument when target is not well formed.
RasterizeReport rasterize_draw_data(const ImDrawData& draw_data, Image& target, const TextureLookup& lookup);

} // namespace standin
