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
// height; otherwise the automatic rule applies. Unreadable images keep 1, 1, 1.
#pragma once

#include <cstdint>
#include <filesystem>

#include "catalogue.hpp"

namespace lut {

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

LutEntry make_entry(const std::filesystem::path& path);
LutEntry make_entry_with_geometry(const std::filesystem::path& path, const CatalogueRecord& record);

// Either of the two for a file whose identifier is already known (the scan
// has the narrow name at hand): the record's geometry where it fits, the
// automatic one when the record is null or does not fit.
LutEntry make_named_entry(const std::filesystem::path& path, uint32_t id, const CatalogueRecord* record);

} // namespace lut
