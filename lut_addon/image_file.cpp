#include "image_file.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace lut {
namespace {

// The most one of the decoder's allocations may take, set from the header of
// the image being decoded: a chunk claiming gigabytes in a file of a few
// kilobytes then fails at once instead of reserving them.
thread_local size_t decoder_allocation_cap = SIZE_MAX;

void* decoder_malloc(size_t size)
{
    return size > decoder_allocation_cap ? nullptr : std::malloc(size);
}

void* decoder_realloc(void* block, size_t size)
{
    return size > decoder_allocation_cap ? nullptr : std::realloc(block, size);
}

} // namespace
} // namespace lut

// The decoder's functions stay private to this file, so that another copy of
// it in the same process (the grading add-on's) can never be mixed up with
// this one.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_MAX_DIMENSIONS 16384
#define STBI_MALLOC(size) lut::decoder_malloc(size)
#define STBI_REALLOC(block, size) lut::decoder_realloc(block, size)
#define STBI_FREE(block) std::free(block)
#include <stb_image.h>

namespace lut {

static_assert(STBI_MAX_DIMENSIONS == max_image_side);

namespace {

// For one decode. The largest buffers an image within the size cap needs
// are 16 bytes a pixel (the floats of an HDR image) and the compressed rows
// of a 16-bit PNG, up to 8 bytes a pixel, in a buffer that grows by
// doubling; small tables fit in the rest.
class DecoderAllocationCap {
public:
    DecoderAllocationCap(int32_t width, int32_t height)
    {
        decoder_allocation_cap = static_cast<size_t>(std::min<uint64_t>(
            uint64_t{32} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height) + (uint64_t{16} << 20),
            SIZE_MAX));
    }
    ~DecoderAllocationCap() { decoder_allocation_cap = SIZE_MAX; }
    DecoderAllocationCap(const DecoderAllocationCap&) = delete;
    DecoderAllocationCap& operator=(const DecoderAllocationCap&) = delete;
};

bool within_limits(int width, int height)
{
    return width > 0 && height > 0 && width <= max_image_side && height <= max_image_side &&
           int64_t{width} * height <= max_image_pixels;
}

// Reads for the decoder and notes when it asked for bytes past the end of
// the file: some formats would otherwise decode a truncated file as if the
// missing pixels were black.
struct FileReader {
    FILE* file;
    bool ran_out = false;
};

int read_bytes(void* user, char* data, int size)
{
    auto* reader = static_cast<FileReader*>(user);
    const size_t got = size > 0 ? std::fread(data, 1, static_cast<size_t>(size), reader->file) : 0;
    if (got == 0 && size > 0)
        reader->ran_out = true;
    return static_cast<int>(got);
}

void skip_bytes(void* user, int count)
{
    std::fseek(static_cast<FileReader*>(user)->file, count, SEEK_CUR);
}

int at_end(void* user)
{
    FILE* file = static_cast<FileReader*>(user)->file;
    return std::feof(file) || std::ferror(file);
}

const stbi_io_callbacks file_callbacks{&read_bytes, &skip_bytes, &at_end};

// This decoder version converts 16-bit PNM samples to the requested channel
// count as if they were 8-bit, reading past its own buffer, and takes them in
// the wrong byte order besides; such files are refused rather than decoded.
// Leaves the file position anywhere.
bool is_16_bit_pnm(FILE* file, long start)
{
    char magic[2] = {};
    if (std::fread(magic, 1, 2, file) != 2 || magic[0] != 'P' || (magic[1] != '5' && magic[1] != '6'))
        return false;
    if (std::fseek(file, start, SEEK_SET) != 0)
        return true;
    FileReader reader{file};
    return stbi_is_16_bit_from_callbacks(&file_callbacks, &reader) != 0;
}

uint32_t big_endian(const unsigned char* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

uint32_t little_endian(const unsigned char* p)
{
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

// The decoder refuses a header past its size cap like any unknown file; a
// PNG or BMP header is read here to tell the two apart. Reads from `start`.
bool claims_too_large(FILE* file, long start)
{
    unsigned char header[26] = {};
    if (std::fseek(file, start, SEEK_SET) != 0 || std::fread(header, 1, sizeof header, file) != sizeof header)
        return false;
    int64_t width = 0;
    int64_t height = 0;
    if (std::memcmp(header, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(header + 12, "IHDR", 4) == 0) {
        width = big_endian(header + 16);
        height = big_endian(header + 20);
    } else if (header[0] == 'B' && header[1] == 'M') {
        width = static_cast<int32_t>(little_endian(header + 18));
        height = static_cast<int32_t>(little_endian(header + 22));
    }
    return std::abs(width) > max_image_side || std::abs(height) > max_image_side;
}

} // namespace

void PixelsDeleter::operator()(unsigned char* pixels) const
{
    stbi_image_free(pixels);
}

ImageInfo read_image_info(FILE* file)
{
    ImageInfo info;
    if (!file)
        return info;
    const long start = std::ftell(file);
    FileReader reader{file};
    int width = 0;
    int height = 0;
    int channels = 0;
    if (!stbi_info_from_callbacks(&file_callbacks, &reader, &width, &height, &channels)) {
        info.reason = start >= 0 && claims_too_large(file, start) ? LutReason::too_large : LutReason::not_an_image;
        return info;
    }
    if (!within_limits(width, height)) {
        info.reason = LutReason::too_large;
        return info;
    }
    info.ok = true;
    info.width = width;
    info.height = height;
    info.channels = channels;
    return info;
}

DecodedImage decode_rgba(FILE* file)
{
    DecodedImage image;
    if (!file)
        return image;
    // The header is checked first: the decoder would otherwise allocate the
    // full image before finding out that the data is missing.
    const long start = std::ftell(file);
    if (start < 0)
        return image;
    const ImageInfo info = read_image_info(file);
    image.reason = info.reason;
    if (!info.ok)
        return image;
    image.reason = LutReason::not_an_image;
    if (std::fseek(file, start, SEEK_SET) != 0)
        return image;
    if (is_16_bit_pnm(file, start)) {
        image.reason = LutReason::pnm_16_bit;
        return image;
    }
    if (std::fseek(file, start, SEEK_SET) != 0)
        return image;
    const DecoderAllocationCap cap(info.width, info.height);
    FileReader reader{file};
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load_from_callbacks(&file_callbacks, &reader, &width, &height, &channels, 4);
    if (!pixels) {
        // Running into the end of the file is what a cut file does.
        if (reader.ran_out || std::feof(file))
            image.reason = LutReason::truncated;
        return image;
    }
    image.pixels.reset(pixels);
    if (reader.ran_out || !within_limits(width, height)) {
        image.pixels.reset();
        image.reason = reader.ran_out ? LutReason::truncated : LutReason::too_large;
        return image;
    }
    image.width = width;
    image.height = height;
    image.reason = LutReason::none;
    return image;
}

} // namespace lut
