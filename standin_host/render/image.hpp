// image.hpp - the stand-in host's picture: 8-bit RGBA pixels in memory.
//
//   Image image = make_image(1280, 800, Rgba8{0, 0, 0, 255});
//   Rgba8 p = pixel_at(image, x, y);
//
// Rows run top to bottom, each `width` pixels of four bytes R, G, B, A, with
// no padding: pixels.size() == width * height * 4. The rasterizer draws into
// it, the PNG helpers (png_file.hpp) read and write it.
#pragma once

#include <cstdint>
#include <vector>

namespace standin {

struct Rgba8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
    friend bool operator==(Rgba8, Rgba8) = default;
};

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// A width by height image filled with one colour. Negative sizes give an
// empty image.
Image make_image(int width, int height, Rgba8 fill = {});

// True when the pixel buffer matches the size.
bool is_well_formed(const Image& image);

// The pixel at (x, y). Throws std::out_of_range outside the image, so that a
// probe in the wrong place fails loudly instead of reading a neighbour.
Rgba8 pixel_at(const Image& image, int x, int y);

} // namespace standin
