// image_file.hpp - reading LUT images: header probe and RGBA decode.
//
// The decoder (stb_image, compiled privately into this library) recognises
// images by content, not by extension. Sizes are capped so that a header
// claiming enormous dimensions fails instead of making the host allocate
// gigabytes: at most max_image_side pixels per side and max_image_pixels in
// all; while decoding, no buffer may be larger than the header's size calls
// for. Anything larger or corrupt is a failed read, and so is a decode that
// needed more bytes than the file holds (a truncated file). 16-bit PNM files
// pass the header probe but never decode: this decoder version cannot convert
// them safely.
//
//   ImageInfo info = read_image_info(file);    // header only, from the file's position;
//                                              // leaves the position past what it read
//   DecodedImage image = decode_rgba(file);    // 8-bit RGBA, grey replicated, alpha 255 when absent
//   if (image.pixels) upload(image.pixels.get(), image.width, image.height);
//
// Nothing here throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include "lut_reason.hpp"

namespace lut {

inline constexpr int32_t max_image_side = 16384;
inline constexpr int64_t max_image_pixels = int64_t{16384} * 4096;

struct ImageInfo {
    bool ok = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0; // as stored: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    LutReason reason = LutReason::none; // when not ok: not_an_image or too_large
};

struct PixelsDeleter {
    void operator()(unsigned char* pixels) const;
};

struct DecodedImage {
    std::unique_ptr<unsigned char[], PixelsDeleter> pixels; // null when decoding failed
    int32_t width = 0;
    int32_t height = 0;
    LutReason reason = LutReason::none; // why decoding failed
};

ImageInfo read_image_info(FILE* file);
DecodedImage decode_rgba(FILE* file);

} // namespace lut
