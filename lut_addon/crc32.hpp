// crc32.hpp - the CRC-32 that names a LUT image to its effect.
//
// Reflected polynomial 0xEDB88320, initial value all ones, final value
// inverted: the checksum of zlib, PNG and Ethernet. An effect stores the
// result in a uniform, so the value must never change between versions.
//
//   uint32_t id = crc32_of("film.png");
#pragma once

#include <cstdint>
#include <string_view>

namespace lut {

uint32_t crc32_of(std::string_view bytes);

} // namespace lut
