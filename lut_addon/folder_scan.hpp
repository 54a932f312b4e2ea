// folder_scan.hpp - turning the "LUTs" folder into library entries.
//
// The host-free half of the library scan: the catalogue file is read when it
// exists, then the folder's direct entries named *.png, *.bmp or *.cube
// (exact case) become LutEntry records, in natural order of their names
// (natural_order.hpp), with the catalogue's geometry where it has a record
// for the file name.
//
//   std::vector<LutEntry> library;
//   Catalogue catalogue;
//   scan_folder(cwd / "LUTs", library, catalogue);
//
// What is kept when something is missing or fails:
//   - no "LUTs.csv": the catalogue keeps its records; one that exists but
//     cannot be read empties it;
//   - no folder, or a folder that cannot be listed to the end ("LUTs" being a
//     file, access denied, an error midway): the library keeps its entries,
//     as a partial list would silently drop images;
//   - a file name with no narrow form is skipped: it could neither be keyed
//     nor identified to the effect.
// Nothing here throws except on exhausted memory.
#pragma once

#include <filesystem>
#include <vector>

#include "catalogue.hpp"
#include "lut_entry.hpp"

namespace lut {

bool has_lut_extension(const std::filesystem::path& path);

// Reads "LUTs.csv" from the folder into the catalogue if the file exists.
void load_catalogue_file(const std::filesystem::path& file, Catalogue& catalogue);

// The entries of the folder, or false (and the list untouched) when it could
// not be listed completely.
bool list_lut_folder(const std::filesystem::path& folder, const Catalogue& catalogue,
                     std::vector<LutEntry>& entries);

// Catalogue, then library; true when the library was replaced.
bool scan_folder(const std::filesystem::path& folder, std::vector<LutEntry>& library, Catalogue& catalogue);

} // namespace lut
