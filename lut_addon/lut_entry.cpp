#include "lut_entry.hpp"

#include <cmath>

#include "crc32.hpp"
#include "file_names.hpp"
#include "image_file.hpp"

namespace lut {

uint32_t lut_id(const std::filesystem::path& path)
{
    const std::optional<std::string> name = narrow_file_name(path);
    return name ? crc32_of(*name) : crc32_of({});
}

Geometry automatic_geometry(int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return {};
    const auto n = static_cast<int32_t>(std::lround(std::sqrt(static_cast<double>(width))));
    return {.atlas_count = height / n, .tile_size = n, .tile_amount = n};
}

bool geometry_fits(const Geometry& geometry, int32_t width, int32_t height)
{
    // 64-bit products: catalogue numbers are arbitrary 32-bit values.
    return geometry.atlas_count > 0 && geometry.tile_size > 0 && geometry.tile_amount > 0 &&
           int64_t{geometry.tile_size} * geometry.tile_amount == width &&
           int64_t{geometry.tile_size} * geometry.atlas_count == height;
}

void probe(LutEntry& entry, const std::filesystem::path& path)
{
    entry.path = path;
    FILE* file = open_for_reading(path);
    if (!file) {
        entry.readable = false;
        return;
    }
    // The decoder reads a header in pieces of 128 bytes and seeks over what it
    // skips: unbuffered, no stream buffer of several kilobytes is filled per file.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const ImageInfo info = read_image_info(file);
    std::fclose(file);
    entry.readable = info.ok;
    if (info.ok) {
        entry.width = info.width;
        entry.height = info.height;
        entry.channels = info.channels;
    }
}

namespace {

void set_geometry(LutEntry& entry, const Geometry& geometry)
{
    entry.atlas_count = geometry.atlas_count;
    entry.tile_size = geometry.tile_size;
    entry.tile_amount = geometry.tile_amount;
}

} // namespace

LutEntry make_entry(const std::filesystem::path& path)
{
    return make_named_entry(path, lut_id(path), nullptr);
}

LutEntry make_entry_with_geometry(const std::filesystem::path& path, const CatalogueRecord& record)
{
    return make_named_entry(path, lut_id(path), &record);
}

LutEntry make_named_entry(const std::filesystem::path& path, uint32_t id, const CatalogueRecord* record)
{
    LutEntry entry;
    entry.lut_id = id;
    probe(entry, path);
    if (!entry.readable)
        return entry;
    const Geometry automatic = automatic_geometry(entry.width, entry.height);
    if (!record) {
        set_geometry(entry, automatic);
        return entry;
    }
    const Geometry listed{.atlas_count = record->atlas_count,
                          .tile_size = record->tile_size,
                          .tile_amount = record->tile_amount};
    set_geometry(entry, geometry_fits(listed, entry.width, entry.height) ? listed : automatic);
    return entry;
}

} // namespace lut
