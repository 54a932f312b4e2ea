// lut_entry.hpp - one LUT image of the library: identity, size, geometry.
//
// An image holds `atlas_count` lookup tables stacked as horizontal strips,
// each `tile_size` pixels high and made of `tile_amount` square tiles side by
// side. Entries are made from the image header alone; pixels are decoded only
// when an image is chosen (atlas_texture.hpp).
//
//   LutEntry e = make_entry(folder / "film.png");               // automatic geometry
//   LutEntry e = make_entry_with_geometry(path, record);        // the catalogue's, where it fits
//   uint32_t id = lut_id(path);                                 // CRC-32 of the narrow file name
//
// Automatic geometry: tile size = tile amount = round(sqrt(width)), atlas
// count = height / tile size. A catalogue geometry is kept only when it is
// positive, tile size x tile amount == width and tile size x atlas count ==
// height; otherwise a square grid image (lut_strip.hpp) becomes one strip of
// k^2 tiles, and any other image takes the automatic rule. Unreadable images
// keep 1, 1, 1 and say why in `reason`.
//
// A .cube file is read only up to its size keyword: a 3D table of size n is
// an n^2 x n strip of n tiles (a 1D table one of 33), whatever the
// catalogue says about its geometry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue.hpp"
#include "lut_reason.hpp"

namespace lut {

// How a file becomes the strips the effect samples.
enum class LutSource : uint8_t {
    image,       // uploaded as it is
    square_grid, // a square image of k x k tiles, made one strip at load
    cube,        // a .cube table, made one strip at load
};

// Colour chips of each strip, computed the first time the image is opened
// in the panel (preview_chips.hpp).
struct LutPreview {
    bool computed = false;
    std::vector<uint8_t> chips; // RGB bytes, preview_chip_count per strip; empty when there are none
};

struct LutEntry {
    std::filesystem::path path;
    uint32_t lut_id = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    bool readable = false;
    int32_t atlas_count = 1;
    int32_t tile_size = 1;
    int32_t tile_amount = 1;
    LutSource source = LutSource::image;
    // Why the file cannot be used; for a .cube file also where.
    LutReason reason = LutReason::none;
    int32_t reason_line = 0;
    const char* reason_detail = nullptr;
    std::string title; // a .cube file's TITLE
    LutPreview preview;
};

struct Geometry {
    int32_t atlas_count = 1;
    int32_t tile_size = 1;
    int32_t tile_amount = 1;
    friend bool operator==(const Geometry&, const Geometry&) = default;
};

// CRC-32 of the path's file name in the narrow code page; it depends on case
// and extension but not on the folder. 0 (the CRC of nothing) when the name
// has no narrow form.
uint32_t lut_id(const std::filesystem::path& path);

Geometry automatic_geometry(int32_t width, int32_t height);
bool geometry_fits(const Geometry& geometry, int32_t width, int32_t height);

// Stores the path and reads the header: width, height, channels, readable.
void probe(LutEntry& entry, const std::filesystem::path& path);

bool is_cube_file(const std::filesystem::path& path);

LutEntry make_entry(const std::filesystem::path& path);
LutEntry make_entry_with_geometry(const std::filesystem::path& path, const CatalogueRecord& record);

// Either of the two for a file whose identifier is already known (the scan
// has the narrow name at hand): the record's geometry where it fits, the
// automatic one when the record is null or does not fit.
LutEntry make_named_entry(const std::filesystem::path& path, uint32_t id, const CatalogueRecord* record);

} // namespace lut
