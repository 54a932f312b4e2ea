// file_names.hpp - paths as the LUT add-on stores them, names as it keys them.
//
// Paths are std::filesystem::path: wide on Windows, bytes on Linux. File names
// used as catalogue keys and for identifiers are narrow strings in the
// process's narrow code page. On Windows a name that the code page cannot
// represent exactly (no best-fit substitutes, no default character) has no
// narrow form; on Linux the native bytes are the narrow form.
//
//   std::optional<std::string> name = narrow_file_name(path);   // "film.png"
//   FILE* file = open_for_reading(path);                        // binary, or null
//
// Nothing here throws.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace lut {

std::optional<std::string> to_narrow(const std::filesystem::path& path);

// The last path component with its extension, narrow.
std::optional<std::string> narrow_file_name(const std::filesystem::path& path);

// The last path component without its extension, narrow.
std::optional<std::string> narrow_stem(const std::filesystem::path& path);

// Opens by the native path, so that a name the narrow code page cannot
// represent still opens the file it names and never a look-alike.
FILE* open_for_reading(const std::filesystem::path& path);

} // namespace lut
