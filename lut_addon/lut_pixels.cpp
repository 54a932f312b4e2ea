/*
 * Loads the pixels of a library entry. read_lut_pixels opens the file and either reads a .cube
 * file in full and turns it into a strip, or decodes an image to RGBA and turns a square grid into
 * a strip; then it closes the file. A result holds the decoded image or the strip, with data()
 * preferring the image, or a reason when neither has pixels.
 */
#include "lut_pixels.hpp"

#include <cstdio>
#include <system_error>

#include "cube_file.hpp"
#include "file_names.hpp"

namespace lut {

namespace {

LutPixels from_cube(FILE* file)
{
    LutPixels pixels;
    const CubeFile cube = read_cube_file(file);
    if (!cube.ok) {
        pixels.reason = cube.reason;
        pixels.line = cube.line;
        pixels.detail = cube.detail;
        return pixels;
    }
    pixels.strip = cube_strip(cube);
    pixels.width = pixels.strip.width;
    pixels.height = pixels.strip.height;
    return pixels;
}

LutPixels from_image(FILE* file, LutSource source)
{
    LutPixels pixels;
    pixels.image = decode_rgba(file);
    if (!pixels.image.pixels) {
        pixels.reason = pixels.image.reason;
        return pixels;
    }
    pixels.width = pixels.image.width;
    pixels.height = pixels.image.height;
    // Only an entry the scan marked as a square grid is checked again. k is 0 for any other image,
    // and that image is returned as decoded.
    const int32_t k = source == LutSource::square_grid ? square_grid_root(pixels.width, pixels.height) : 0;
    if (k == 0)
        return pixels;
    // The file may have changed since the scan; only a grid is converted.
    pixels.strip = square_grid_strip(pixels.image.pixels.get(), pixels.width, k);
    // The decoded image must be released here, because data() returns the image before the strip
    // whenever the image holds pixels.
    pixels.image = {};
    pixels.width = pixels.strip.width;
    pixels.height = pixels.strip.height;
    return pixels;
}

} // namespace

LutPixels read_lut_pixels(const std::filesystem::path& path, LutSource source)
{
    FILE* file = open_for_reading(path);
    if (!file) {
        LutPixels pixels;
        std::error_code error;
        pixels.reason = std::filesystem::is_directory(path, error) ? LutReason::folder : LutReason::cannot_open;
        return pixels;
    }
    LutPixels pixels = source == LutSource::cube ? from_cube(file) : from_image(file, source);
    std::fclose(file);
    return pixels;
}

} // namespace lut
