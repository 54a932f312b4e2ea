// preview_chips.hpp - a few colours through each strip, to show what it does.
//
// Seven chips: a skin tone, sky, foliage, a dark, a mid and a light grey and
// a saturated red, looked up through a strip the way the effect looks up a
// picture (red and green between a tile's four nearest pixels, blue between
// the two nearest tiles).
//
//   std::vector<uint8_t> chips = preview_chips(pixels.data(), width, height, geometry);
//   // RGB bytes: strip 0's seven chips, then strip 1's, ...; empty when the
//   // geometry has tiles under 2 pixels or does not fit the pixels
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "lut_entry.hpp"

namespace lut {

inline constexpr int preview_chip_count = 7;

// The chips' colours before the lookup, as 8-bit RGB.
extern const std::array<std::array<uint8_t, 3>, preview_chip_count> preview_chip_inputs;

std::vector<uint8_t> preview_chips(const uint8_t* rgba, int32_t width, int32_t height, const Geometry& geometry);

// Decodes the entry's file once and keeps its chips; when decoding fails,
// the entry becomes unreadable with the reason. Does nothing the second time.
void compute_preview(LutEntry& entry);

} // namespace lut
