/*
 * Runs the back buffer's RGBA8 pixels through one strip of a LUT atlas texture on the CPU.
 * lut_pass reads the effect's uniforms, finds the texture bound to the atlas semantic and builds a
 * LutAtlas from its size and those uniforms. look_up_pixels checks fits before reading any texel,
 * then blends each pixel towards look_up's result. look_up picks the two tiles around the blue
 * level and in_tile blends four pixels in each, so once fits holds every read stays inside the
 * strip.
 */
#include "lut_pass.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace standin {

namespace {

Rgb texel(const LutAtlas& atlas, int x, int y)
{
    // Pixel offset in row-major order with 4 bytes a pixel, computed in size_t rather than int; x
    // and y must lie inside the atlas.
    const uint8_t* p = atlas.rgba.data() + (static_cast<size_t>(y) * static_cast<size_t>(atlas.width) +
                                            static_cast<size_t>(x)) * 4;
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

Rgb mix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Red and green between the four nearest pixels of one tile.
Rgb in_tile(const LutAtlas& atlas, int tile, float red, float green)
{
    const float last = static_cast<float>(atlas.tile_size - 1);
    const float x = red * last;
    const float y = green * last;
    // Capping at tile_size - 2 keeps x0 + 1 inside the tile: red 1.0 with tiles of 16 gives x =
    // 15, x0 = 14 and weight 1, so exactly the last pixel.
    const int x0 = std::min(static_cast<int>(x), atlas.tile_size - 2);
    const int y0 = std::min(static_cast<int>(y), atlas.tile_size - 2);
    const int left = tile * atlas.tile_size + x0;
    // Strip k starts at row k * tile_size; strip 2 with tiles of 16 starts at row 32.
    const int top = atlas.strip * atlas.tile_size + y0;
    const Rgb upper = mix(texel(atlas, left, top), texel(atlas, left + 1, top), x - static_cast<float>(x0));
    const Rgb lower = mix(texel(atlas, left, top + 1), texel(atlas, left + 1, top + 1), x - static_cast<float>(x0));
    return mix(upper, lower, y - static_cast<float>(y0));
}

float clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

uint8_t to_byte(float v)
{
    // Clamping first keeps the rounded value within 0 to 255 for mixes that overshoot.
    return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f));
}

template <typename T>
T uniform_or(const EffectRuntime& runtime, const char* name, T fallback)
{
    // Only the first element is used; a missing uniform yields an empty vector and so the
    // fallback.
    const std::vector<T> values = runtime.uniform_values<T>(lut_effect_file, name);
    return values.empty() ? fallback : values[0];
}

// The texture bound to the atlas semantic, if the effect declares one.
const Texture* bound_atlas(EffectRuntime& runtime)
{
    const Effect* effect = runtime.find_effect(lut_effect_file);
    if (!effect)
        return nullptr;
    for (const EffectTexture& declared : effect->textures) {
        if (declared.declaration.semantic != lut_semantic)
            continue;
        const auto binding = runtime.semantic_bindings().find(lut_semantic);
        // A handle of 0 counts as nothing bound.
        if (binding == runtime.semantic_bindings().end() || binding->second.view.handle == 0)
            return nullptr;
        const View* view = runtime.device().view(binding->second.view);
        return view ? runtime.device().texture(view->resource) : nullptr;
    }
    return nullptr;
}

int to_int(uint32_t value)
{
    // Capping before the cast keeps large uint32 sizes from turning negative as int.
    return static_cast<int>(std::min<uint32_t>(value, max_texture_size));
}

} // namespace

bool fits(const LutAtlas& a)
{
    // Tile size and tile amount must be at least 2 because in_tile and look_up always read index
    // and index + 1.
    if (a.tile_size < 2 || a.tiles < 2 || a.strip < 0 || a.width <= 0 || a.height <= 0)
        return false;
    const int64_t size = a.tile_size;
    // The products are taken in int64_t; tiles of 16, 16 tiles and strip 3 need width 256, height
    // 64 and at least width * height * 4 bytes.
    return size * a.tiles <= a.width && (a.strip + int64_t{1}) * size <= a.height &&
           a.rgba.size() >= static_cast<size_t>(a.width) * static_cast<size_t>(a.height) * 4;
}

Rgb look_up(const LutAtlas& atlas, Rgb colour)
{
    const float red = clamp01(colour.r);
    const float green = clamp01(colour.g);
    // Blue becomes a fractional tile index: 0.5 with 16 tiles gives 7.5, so tiles 7 and 8 are
    // mixed half and half.
    const float blue = clamp01(colour.b) * static_cast<float>(atlas.tiles - 1);
    const int low = std::min(static_cast<int>(blue), atlas.tiles - 2);
    return mix(in_tile(atlas, low, red, green), in_tile(atlas, low + 1, red, green), blue - static_cast<float>(low));
}

void look_up_pixels(const LutAtlas& atlas, float intensity, std::span<uint8_t> rgba)
{
    // The negated comparison also returns for NaN; intensity above 1 is treated as 1.
    if (!fits(atlas) || !(intensity > 0))
        return;
    const float t = std::min(intensity, 1.0f);
    // The alpha byte at i + 3 is never written; a trailing partial pixel is skipped.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const Rgb in{rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f};
        const Rgb out = mix(in, look_up(atlas, in), t);
        rgba[i] = to_byte(out.r);
        rgba[i + 1] = to_byte(out.g);
        rgba[i + 2] = to_byte(out.b);
    }
}

void lut_pass(EffectRuntime& runtime)
{
    // The add-on binds no texture while the look is off; the value is
    // honoured too, should an atlas still be bound.
    if (uniform_or<bool>(runtime, "ZOVODOV_OFF", false))
        return;
    Texture* target = runtime.device().texture(runtime.back_buffer());
    const Texture* atlas_texture = bound_atlas(runtime);
    // Both textures must be RGBA8, as texel and the byte writes assume 4 bytes a pixel.
    if (!target || !atlas_texture || target->desc.format != host::Format::r8g8b8a8_unorm ||
        atlas_texture->desc.format != host::Format::r8g8b8a8_unorm)
        return;
    // A missing tile size or tile amount reads as 0, which fits rejects, so the image stays
    // unchanged; a negative strip is rejected there too.
    const LutAtlas atlas{atlas_texture->bytes,
                         to_int(atlas_texture->desc.width),
                         to_int(atlas_texture->desc.height),
                         to_int(uniform_or<uint32_t>(runtime, "ZOVODOV_ATLAS_TILE_SIZE", 0)),
                         to_int(uniform_or<uint32_t>(runtime, "ZOVODOV_ATLAS_TILE_AMT", 0)),
                         uniform_or<int32_t>(runtime, "ZOVODOV_ATLAS_IDX", 0)};
    const float intensity = uniform_or<float>(runtime, "ZOVODOV_INTENSITY", 1.0f);
    // An intensity that is not finite counts as full strength.
    look_up_pixels(atlas, std::isfinite(intensity) ? intensity : 1.0f, target->bytes);
}

} // namespace standin
