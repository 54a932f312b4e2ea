/*
 * Builds library entries from a file's header alone. lut_id names an entry by the CRC of its
 * narrow file name. make_named_entry sends .cube files to probe_cube and every other file to
 * probe, then picks a geometry for a readable image. That geometry comes from the catalogue record
 * when it fits the image, else from a square grid, else from the automatic square-root rule. A
 * failure leaves readable false with a reason, and the geometry stays at 1, 1, 1.
 */
#include "lut_entry.hpp"

#include <cmath>

#include "crc32.hpp"
#include "cube_file.hpp"
#include "file_names.hpp"
#include "image_file.hpp"
#include "lut_strip.hpp"

namespace lut {

uint32_t lut_id(const std::filesystem::path& path)
{
    const std::optional<std::string> name = narrow_file_name(path);
    // A name with no narrow form hashes as an empty name, so all such files share one id.
    return name ? crc32_of(*name) : crc32_of({});
}

Geometry automatic_geometry(int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return {};
    // Example: 1024 x 32 gives n = round(sqrt(1024)) = 32 and atlas count 32 / 32 = 1. A width of
    // at least 1 keeps n at least 1, so the division is defined.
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

bool is_cube_file(const std::filesystem::path& path)
{
    static const std::filesystem::path cube(".cube");
    // The native strings are compared exactly, so the extension's case must match.
    return path.extension().native() == cube.native();
}

namespace {

void unreadable(LutEntry& entry, LutReason reason)
{
    entry.readable = false;
    entry.reason = reason;
}

void not_opened(LutEntry& entry, const std::filesystem::path& path)
{
    std::error_code error;
    // The error overload keeps is_directory from throwing; when it fails it reports false, and the
    // entry says cannot_open.
    unreadable(entry, std::filesystem::is_directory(path, error) ? LutReason::folder : LutReason::cannot_open);
}

} // namespace

void probe(LutEntry& entry, const std::filesystem::path& path)
{
    entry.path = path;
    FILE* file = open_for_reading(path);
    if (!file) {
        not_opened(entry, path);
        return;
    }
    // The decoder reads a header in pieces of 128 bytes and seeks over what it
    // skips: unbuffered, no stream buffer of several kilobytes is filled per file.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const ImageInfo info = read_image_info(file);
    std::fclose(file);
    entry.readable = info.ok;
    entry.reason = info.reason;
    // A folder opens on some systems and then reads as nothing.
    std::error_code error;
    if (!info.ok && std::filesystem::is_directory(path, error))
        entry.reason = LutReason::folder;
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

// The header of a .cube file up to its size keyword, as the strip it becomes.
void probe_cube(LutEntry& entry, const std::filesystem::path& path)
{
    entry.path = path;
    entry.source = LutSource::cube;
    FILE* file = open_for_reading(path);
    if (!file) {
        not_opened(entry, path);
        return;
    }
    const CubeFile header = read_cube_header(file);
    std::fclose(file);
    if (!header.ok) {
        unreadable(entry, header.reason);
        entry.reason_line = header.line;
        entry.reason_detail = header.detail;
        return;
    }
    // Example: a 3D table of size 17 becomes a 289 x 17 strip of 17 tiles. A 1D table is applied
    // on a grid of 33, whatever its own size.
    const int32_t n = header.kind == CubeKind::three_d ? header.size : cube_1d_strip_size;
    entry.readable = true;
    entry.width = n * n;
    entry.height = n;
    entry.channels = 3;
    entry.title = header.title;
    set_geometry(entry, {.atlas_count = 1, .tile_size = n, .tile_amount = n});
}

Geometry image_geometry(LutEntry& entry, const CatalogueRecord* record)
{
    if (record) {
        const Geometry listed{.atlas_count = record->atlas_count,
                              .tile_size = record->tile_size,
                              .tile_amount = record->tile_amount};
        // geometry_fits checks for positive fields and exact products against the image size, so a
        // record written for another size falls through.
        if (geometry_fits(listed, entry.width, entry.height))
            return listed;
    }
    if (const int32_t k = square_grid_root(entry.width, entry.height); k != 0) {
        // Setting the source here makes read_lut_pixels convert the image at load. The geometry
        // returned describes the converted strip, not the file: 512 x 512 with k = 8 gives 64
        // tiles of 64, a 4096 x 64 strip, while width and height stay 512.
        entry.source = LutSource::square_grid;
        return {.atlas_count = 1, .tile_size = k * k, .tile_amount = k * k};
    }
    return automatic_geometry(entry.width, entry.height);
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
    // A .cube file ignores the record: its geometry follows from its size keyword.
    if (is_cube_file(path)) {
        probe_cube(entry, path);
        return entry;
    }
    probe(entry, path);
    // Only readable images get a geometry; unreadable ones keep the defaults.
    if (entry.readable)
        set_geometry(entry, image_geometry(entry, record));
    return entry;
}

} // namespace lut
