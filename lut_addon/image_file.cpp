#include "image_file.hpp"

// The decoder's functions stay private to this file, so that another copy of
// it in the same process (the grading add-on's) can never be mixed up with
// this one.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>

namespace lut {

static_assert(STBI_MAX_DIMENSIONS == max_image_side);

namespace {

bool within_limits(int width, int height)
{
    return width > 0 && height > 0 && width <= max_image_side && height <= max_image_side &&
           int64_t{width} * height <= max_image_pixels;
}

} // namespace

void PixelsDeleter::operator()(unsigned char* pixels) const
{
    stbi_image_free(pixels);
}

ImageInfo read_image_info(FILE* file)
{
    ImageInfo info;
    if (!file)
        return info;
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_file(file, &width, &height, &channels) || !within_limits(width, height))
        return info;
    info.ok = true;
    info.width = width;
    info.height = height;
    info.channels = channels;
    return info;
}

DecodedImage decode_rgba(FILE* file)
{
    DecodedImage image;
    // The header is checked first: the decoder would otherwise allocate the
    // full image before finding out that the data is missing.
    if (!read_image_info(file).ok)
        return image;
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load_from_file(file, &width, &height, &channels, 4);
    if (!pixels)
        return image;
    image.pixels.reset(pixels);
    if (!within_limits(width, height)) {
        image.pixels.reset();
        return image;
    }
    image.width = width;
    image.height = height;
    return image;
}

} // namespace lut
