// lut_strip.hpp - lookup tables in other layouts, made into one strip.
//
// The effect samples strips: tile t of a strip holds blue level t / (n - 1),
// red across and green down inside a tile (lut_entry.hpp). A .cube table and
// a square grid image are converted to that layout when they are chosen:
//
//   StripPixels strip = cube_strip(cube);      // 3D size n: n*n x n; 1D: 33*33 x 33
//   int32_t k = square_grid_root(512, 512);    // 8: 8 x 8 tiles of 64 x 64
//   StripPixels strip = square_grid_strip(rgba, 512, 8);   // 4096 x 64
//
// Values are clamped to [0, 1] and stored as 8 bits, like every atlas.
#pragma once

#include <cstdint>
#include <vector>

#include "cube_file.hpp"

namespace lut {

// The grid a 1D table is applied at.
inline constexpr int32_t cube_1d_strip_size = 33;

struct StripPixels {
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
    int32_t size = 0; // tile size = tile amount
};

// A parsed table (cube.ok) as one strip; a domain other than [0, 1] is
// resampled onto the [0, 1] grid, between the table's points.
StripPixels cube_strip(const CubeFile& cube);

// k when a width x height image is a square grid of k x k tiles of k^2
// pixels: side k^3, k >= 2, and the side no perfect square (a square side is
// a strip's width). 0 otherwise.
int32_t square_grid_root(int32_t width, int32_t height);

// The grid's tiles side by side: tile t from column t mod k, row t div k.
StripPixels square_grid_strip(const uint8_t* rgba, int32_t side, int32_t k);

} // namespace lut
