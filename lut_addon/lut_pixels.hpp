// lut_pixels.hpp - the pixels of a library entry, as the effect samples them.
//
// An image is decoded to 8-bit RGBA and used as it is; a square grid image
// and a .cube table are converted to one strip (lut_strip.hpp).
//
//   LutPixels pixels = read_lut_pixels(entry.path, entry.source);
//   if (pixels.data()) upload(pixels.data(), pixels.width, pixels.height);
//   else describe_reason(pixels.reason, pixels.line, pixels.detail, ...);
#pragma once

#include <cstdint>
#include <filesystem>

#include "image_file.hpp"
#include "lut_entry.hpp"
#include "lut_strip.hpp"

namespace lut {

struct LutPixels {
    DecodedImage image; // a plain image as decoded
    StripPixels strip;  // or the strip made from a table
    int32_t width = 0;
    int32_t height = 0;
    LutReason reason = LutReason::none; // when there are no pixels
    int32_t line = 0;
    const char* detail = nullptr;

    const uint8_t* data() const
    {
        if (image.pixels)
            return image.pixels.get();
        return strip.rgba.empty() ? nullptr : strip.rgba.data();
    }
};

LutPixels read_lut_pixels(const std::filesystem::path& path, LutSource source);

} // namespace lut
