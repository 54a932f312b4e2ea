// cube_file.hpp - lookup tables in the .cube text format.
//
//   # comment                       comments and blank lines anywhere
//   TITLE "Warm look"
//   LUT_3D_SIZE 33                  or LUT_1D_SIZE N
//   DOMAIN_MIN 0 0 0                optional, per channel; or
//   DOMAIN_MAX 1 1 1                LUT_3D_INPUT_RANGE / LUT_1D_INPUT_RANGE min max
//   0.0 0.0 0.0                     N^3 (or N) lines of red, green, blue,
//   ...                             red changing fastest
//
// Lines end in LF or CR LF. Numbers are read in any form strtod reads in the
// C locale (sign, exponent, hexadecimal, "inf", "nan"), whatever the
// process's locale; they must be finite. Keywords come before the data, each
// size keyword once. A 3D size lies in 2..128 (a strip of 128 tiles of 128 is
// as wide as an image may be), a 1D size in 2..65536. A domain's minimum lies
// below its maximum.
//
//   CubeFile header = read_cube_header(file);       // the scan: keywords up to the size only
//   CubeFile cube = parse_cube(text);                // the whole file, values included
//   if (!cube.ok) describe_reason(cube.reason, cube.line, cube.detail, ...);
//
// Nothing is allocated from the size before the text has been found long
// enough to hold that many data lines. Nothing here throws except on
// exhausted memory.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "lut_reason.hpp"

namespace lut {

inline constexpr int32_t max_cube_3d_size = 128;
inline constexpr int32_t max_cube_1d_size = 65536;
// Far above what 128^3 lines of three numbers take, far below what a host
// would want to read on one frame.
inline constexpr int64_t max_cube_file_bytes = int64_t{256} << 20;
// What the scan reads at most to find the size keyword.
inline constexpr size_t max_cube_header_bytes = size_t{64} << 10;

enum class CubeKind : uint8_t { none, three_d, one_d };

struct CubeFile {
    bool ok = false;
    LutReason reason = LutReason::none;
    int32_t line = 0;             // for bad_cube_line: 1-based
    const char* detail = nullptr; // for bad_cube_line: what was wrong, static text
    CubeKind kind = CubeKind::none;
    int32_t size = 0;
    std::string title;
    std::array<float, 3> domain_min{0, 0, 0};
    std::array<float, 3> domain_max{1, 1, 1};
    std::vector<float> values; // red, green, blue per entry; empty from the header reader
};

// Entries the table holds: size^3 for 3D, size for 1D.
int64_t cube_entry_count(CubeKind kind, int32_t size);

CubeFile parse_cube(std::string_view text);

// Reads from the file's start up to the size keyword (and the keyword lines
// right after it), then checks that the file is long enough for the data
// and not too large; the values are not read.
CubeFile read_cube_header(FILE* file);

// The whole file, checked for size before it is read.
CubeFile read_cube_file(FILE* file);

// One number as strtod reads it in the C locale; false unless the whole
// token is a number.
bool parse_cube_number(std::string_view token, double& value);

} // namespace lut
