// catalogue.hpp - the hand-written LUT catalogue, "LUTs.csv".
//
// One record per line, five comma-separated fields:
//
//   file name,atlas count,tile size,tile amount,labels
//   film.png,4,32,32,Warm\0Cold\0Teal and orange
//
// The file name is everything before the first comma, untrimmed. The three
// numbers are read like strtol in base 10 (leading white space and a sign
// allowed, anything after the digits ignored); a number field that is empty,
// has no digits or lies outside the 32-bit signed range makes the record
// invalid. Labels are the rest of the line, separated by the two characters
// backslash and '0'; each is trimmed of spaces and dropped when blank. The
// fourth comma is required even without labels.
//
//   CatalogueRecord r = parse_catalogue_line("film.png,4,32,32,Warm");
//   read_catalogue(stream, catalogue);   // replaces the catalogue's records
//
// Nothing here throws on bad input; bad lines are invalid records.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lut {

struct CatalogueRecord {
    std::string file_name;
    int32_t atlas_count = 1;
    int32_t tile_size = 0;
    int32_t tile_amount = 0;
    std::vector<std::string> labels;
    bool valid = false;
};

// Keyed by the exact bytes of the file name; holds valid records only.
using Catalogue = std::map<std::string, CatalogueRecord, std::less<>>;

CatalogueRecord parse_catalogue_line(std::string_view line);

// Empties the catalogue, then adds every valid line of the stream; the first
// line for a file name wins. Lines may end in LF or CR LF.
void read_catalogue(std::istream& stream, Catalogue& catalogue);

// The valid record for a file name, or null.
const CatalogueRecord* find_record(const Catalogue& catalogue, std::string_view file_name);

} // namespace lut
