// Arbitrary bytes as a .cube file: the header reader of the scan, then the
// whole parse and the strip it becomes. Besides memory faults, a header
// reader that accepts what the parse cannot size, or a strip of the wrong
// size, stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "cube_file.hpp"
#include "fuzz_require.hpp"
#include "lut_strip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0) {
        FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (file) {
            const lut::CubeFile header = lut::read_cube_header(file);
            std::fclose(file);
            require(!header.ok || (header.size >= 2 && header.values.empty()));
        }
    }

    const lut::CubeFile cube = lut::parse_cube(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!cube.ok)
        return 0;
    require(static_cast<int64_t>(cube.values.size()) == lut::cube_entry_count(cube.kind, cube.size) * 3);
    const lut::StripPixels strip = lut::cube_strip(cube);
    const int32_t n = cube.kind == lut::CubeKind::three_d ? cube.size : lut::cube_1d_strip_size;
    require(strip.width == n * n && strip.height == n &&
            strip.rgba.size() == static_cast<size_t>(strip.width) * static_cast<size_t>(strip.height) * 4);
    return 0;
}
