/*
 * Reads the catalogue file of a LUT folder, then lists the folder's .png, .bmp and .cube files as
 * LutEntry records keyed by the CRC-32 of their narrow file names. list_lut_folder collects each
 * entry beside its name and sorts the pairs in natural order. Only then does it replace the
 * caller's list, so a listing error leaves that list untouched.
 */
#include "folder_scan.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "crc32.hpp"
#include "file_names.hpp"
#include "natural_order.hpp"

namespace lut {

bool has_lut_extension(const std::filesystem::path& path)
{
    // Static paths give literals in the platform's native string type; the comparison is exact, so
    // .PNG is not accepted.
    static const std::filesystem::path png(".png");
    static const std::filesystem::path bmp(".bmp");
    static const std::filesystem::path cube(".cube");
    const std::filesystem::path::string_type extension = path.extension().native();
    return extension == png.native() || extension == bmp.native() || extension == cube.native();
}

void load_catalogue_file(const std::filesystem::path& file, Catalogue& catalogue)
{
    std::error_code error;
    // An error from exists counts as no file, so the catalogue keeps its records.
    if (!std::filesystem::exists(file, error))
        return;
    std::ifstream stream(file);
    read_catalogue(stream, catalogue);
}

bool list_lut_folder(const std::filesystem::path& folder, const Catalogue& catalogue,
                     std::vector<LutEntry>& entries)
{
    struct Named {
        std::string name;
        LutEntry entry;
    };
    std::vector<Named> found;
    found.reserve(entries.size()); // a rescan usually finds what the last one did
    std::error_code error;
    // The error_code forms of the iterator never throw; the loop ends at the first error.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (!has_lut_extension(path))
            continue;
        std::optional<std::string> name = narrow_file_name(path);
        if (!name)
            continue;
        // The checksum of the narrow name becomes the entry's identifier, and the catalogue lookup
        // uses that same name.
        LutEntry entry = make_named_entry(path, crc32_of(*name), find_record(catalogue, *name));
        found.push_back({std::move(*name), std::move(entry)});
    }
    if (error)
        return false;
    std::sort(found.begin(), found.end(), [](const Named& a, const Named& b) { return natural_less(a.name, b.name); });
    std::vector<LutEntry> sorted;
    sorted.reserve(found.size());
    for (Named& named : found)
        sorted.push_back(std::move(named.entry));
    entries = std::move(sorted);
    return true;
}

bool scan_folder(const std::filesystem::path& folder, std::vector<LutEntry>& library, Catalogue& catalogue)
{
    load_catalogue_file(folder / "LUTs.csv", catalogue);
    std::error_code error;
    if (!std::filesystem::exists(folder, error))
        return false;
    return list_lut_folder(folder, catalogue, library);
}

} // namespace lut
