// lut_pass.hpp - the LUT effect's lookup, on the CPU.
//
// Stands in for the shader of "Roradevu_ZOVODOV.fx" (technique
// Roradevu_ZOVODOV). The atlas is the texture the LUT add-on binds to the
// semantic ZODOD_ZOVODOV: strips of ZOVODOV_ATLAS_TILE_SIZE rows stacked from
// the top, strip k being lookup table k; a strip is ZOVODOV_ATLAS_TILE_AMT
// square tiles side by side, tile t holding blue level t / (tiles - 1);
// within a tile, x is red and y green, pixel i meaning level i / (size - 1).
//
//   standin::LutAtlas atlas{pixels, width, height, tile_size, tiles, strip};
//   if (standin::fits(atlas)) colour = standin::look_up(atlas, colour);
//   standin::lut_pass(runtime);    // the back buffer, in place
//
// The lookup is trilinear: red and green between the four nearest pixels of
// a tile, blue between the two nearest tiles. ZOVODOV_INTENSITY (0 to 1)
// mixes the looked-up colour with the original. With ZOVODOV_OFF set, no
// texture bound, or a strip, tile size or tile amount that does not fit the
// texture, the image passes through unchanged.
#pragma once

#include <cstdint>
#include <span>

#include "effect_runtime.hpp"
#include "grading_pass.hpp"

namespace standin {

inline constexpr const char* lut_effect_file = "Roradevu_ZOVODOV.fx";
inline constexpr const char* lut_technique = "Roradevu_ZOVODOV";
inline constexpr const char* lut_semantic = "ZODOD_ZOVODOV";

struct LutAtlas {
    std::span<const uint8_t> rgba; // width x height pixels, RGBA8
    int width = 0;
    int height = 0;
    int tile_size = 0;
    int tiles = 0;
    int strip = 0;
};

// Whether the strip lies inside the texture with tiles of at least 2 pixels.
bool fits(const LutAtlas& atlas);

// The colour through the atlas's strip; `atlas` must fit.
Rgb look_up(const LutAtlas& atlas, Rgb colour);

// Looks up RGBA8 pixels in place, mixed by `intensity`; alpha stays.
void look_up_pixels(const LutAtlas& atlas, float intensity, std::span<uint8_t> rgba);

// The pass: the back buffer through the bound atlas.
void lut_pass(EffectRuntime& runtime);

} // namespace standin
