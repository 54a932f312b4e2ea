/*
 * Builds, checks and reads the packed RGBA buffer of an Image. make_image fills it, and
 * is_well_formed compares its length with width times height times four. pixel_at refuses any read
 * outside the bounds or from a buffer that fails that check.
 */
#include "image.hpp"

#include <cstddef>
#include <stdexcept>

namespace standin {

Image make_image(int width, int height, Rgba8 fill)
{
    Image image;
    // A zero or negative side returns the default image, 0 by 0 with no pixels, which still counts
    // as well formed.
    if (width <= 0 || height <= 0)
        return image;
    image.width = width;
    image.height = height;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    image.pixels.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        image.pixels[i * 4 + 0] = fill.r;
        image.pixels[i * 4 + 1] = fill.g;
        image.pixels[i * 4 + 2] = fill.b;
        image.pixels[i * 4 + 3] = fill.a;
    }
    return image;
}

bool is_well_formed(const Image& image)
{
    if (image.width < 0 || image.height < 0)
        return false;
    return image.pixels.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

Rgba8 pixel_at(const Image& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || !is_well_formed(image))
        throw std::out_of_range("pixel outside the image");
    // Byte offset is (y * width + x) * 4; in a 4-wide image, pixel (1, 2) starts at byte 36.
    const uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)) * 4;
    return Rgba8{p[0], p[1], p[2], p[3]};
}

} // namespace standin
