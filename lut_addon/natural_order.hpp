// natural_order.hpp - the order the library lists file names in.
//
// Case-insensitive (ASCII letters only), with runs of digits compared as
// numbers, so that "look2.png" comes before "look10.png" and "B.png" after
// "a.png" on every system, whatever order the file system lists them in.
// Names that differ only in case or in leading zeros fall back to their
// bytes, so that the order is total and never depends on the listing.
//
//   std::sort(names.begin(), names.end(), natural_less);
#pragma once

#include <string_view>

namespace lut {

bool natural_less(std::string_view a, std::string_view b);

} // namespace lut
