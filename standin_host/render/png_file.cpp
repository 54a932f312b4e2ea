/*
 * Converts between Image and PNG bytes with stb_image and stb_image_write, compiled here for PNG
 * only and without their own file handling. encode_png and decode_png work in memory, and
 * write_png and read_png wrap them with file streams. Every failure is reported through the error
 * string.
 */
#include "png_file.hpp"

#include <fstream>
#include <iterator>
#include <limits>

// The stb implementations are private to this file (static functions), so
// they cannot clash with another copy linked into the same program.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
// The decoder refuses pictures with a side above this, and the static_assert below keeps
// max_png_dimension equal to it.
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "stb_image.h"
#include "stb_image_write.h"
#pragma GCC diagnostic pop

namespace standin {

static_assert(max_png_dimension == STBI_MAX_DIMENSIONS);

std::vector<uint8_t> encode_png(const Image& image)
{
    std::vector<uint8_t> bytes;
    if (!is_well_formed(image) || image.width == 0 || image.height == 0)
        return bytes;
    // stb hands the encoded PNG over in pieces through this callback, and each piece is appended
    // to the vector passed as context.
    auto append = [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        const auto* p = static_cast<const uint8_t*>(data);
        out->insert(out->end(), p, p + size);
    };
    // The stride is width * 4 because rows carry no padding. A zero return means the encoding
    // failed, so any partial bytes are dropped and the result is empty.
    if (!stbi_write_png_to_func(append, &bytes, image.width, image.height, 4, image.pixels.data(), image.width * 4))
        bytes.clear();
    return bytes;
}

std::optional<Image> decode_png(std::span<const uint8_t> bytes, std::string& error)
{
    // stb takes the length as an int, so bigger buffers are refused before the cast.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        error = "file too large";
        return std::nullopt;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // The last argument asks stb for four channels whatever the file holds, so grey or palette
    // pictures arrive as RGBA.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (!pixels) {
        error = std::string("not a readable PNG (") + stbi_failure_reason() + ")";
        return std::nullopt;
    }
    Image image;
    image.width = width;
    image.height = height;
    // Copying into the vector lets the stb buffer be freed at once.
    image.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    stbi_image_free(pixels);
    return image;
}

bool write_png(const Image& image, const std::filesystem::path& path, std::string& error)
{
    const std::vector<uint8_t> bytes = encode_png(image);
    if (bytes.empty()) {
        error = "cannot encode an empty or malformed image as PNG";
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // close flushes, so checking the stream after it also catches a failed flush.
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

std::optional<Image> read_png(const std::filesystem::path& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return std::nullopt;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading to the end always sets eof and fail, so only bad marks a real read error.
    if (in.bad()) {
        error = "cannot read " + path.string();
        return std::nullopt;
    }
    std::optional<Image> image = decode_png(bytes, error);
    if (!image)
        error = path.string() + ": " + error;
    return image;
}

} // namespace standin
