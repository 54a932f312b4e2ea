/*
 * Creates test inputs on disk: a temporary folder with a unique name, a scoped change of working
 * directory, and image files written on demand. Each image is encoded in memory through stb's
 * write-to-function callbacks into a std::string and then written by write_bytes, which opens the
 * std::filesystem path directly. Palette PNGs are assembled chunk by chunk, with CRCs from
 * zlib_crc32, while png_header, png_chunk and bmp_header return raw headers whose sizes and
 * lengths the caller sets freely. Generated pixels come from pattern, so a test can recompute any
 * expected byte.
 */
#include "test_files.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#include <zlib.h>
#endif

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace lut_test {

namespace {

// The buffer is row-major and interleaved: the byte for (x, y, c) sits at (y*width + x)*channels +
// c. For example, with width 4 and 3 channels, pixel (1, 2) channel 0 is at index 27. Sizes are
// widened to size_t before multiplying.
std::vector<uint8_t> pattern_pixels(int width, int height, int channels)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                pixels[(static_cast<size_t>(y) * width + x) * channels + c] = pattern(x, y, c);
    return pixels;
}

// Appends the four bytes most significant first, as PNG lengths and CRCs require; 13, for example,
// becomes 00 00 00 0D.
void put_u32_be(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((v >> shift) & 0xFF);
}

// Appends the low `bytes` bytes least significant first, as BMP fields require; 54 written in 4
// bytes becomes 36 00 00 00.
void put_le(std::string& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Used in the temporary folder name, so test processes running at the same time get different
// folders.
unsigned long process_id()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

// Encoded in memory and written through the path as it is: stb's own file
// opening takes a narrow name, which cannot spell every wide one.
void append_bytes(void* bytes, void* data, int size)
{
    // Each block stb passes in is appended to the std::string given as the context pointer, so
    // once encoding ends the string holds the whole file.
    static_cast<std::string*>(bytes)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

} // namespace

// The folder name joins the process id with a process-wide atomic counter, for example
// lut_test_1234_0 and then lut_test_1234_1, so folders differ across both threads and processes.
// remove_all first clears anything left behind by an earlier process with the same id. These
// overloads throw on failure.
TempFolder::TempFolder()
{
    static std::atomic<int> serial{0};
    path_ = std::filesystem::temp_directory_path() /
            ("lut_test_" + std::to_string(process_id()) + "_" + std::to_string(serial++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// previous_ is captured in the initialiser, before the body changes directory, so the destructor
// can go back to it. If the change throws, the object is never constructed and nothing gets
// restored.
CurrentDirectory::CurrentDirectory(const std::filesystem::path& path) : previous_(std::filesystem::current_path())
{
    std::filesystem::current_path(path);
}

// The error_code overload keeps a failed restore from throwing out of the destructor.
CurrentDirectory::~CurrentDirectory()
{
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

// The weights 7, 13 and 61 make neighbouring pixels and channels differ, and the result is masked
// to a byte. For example, (1, 2, 0) gives 7 + 26 = 33, and (0, 0, 1) gives 61.
uint8_t pattern(int x, int y, int c)
{
    return static_cast<uint8_t>((x * 7 + y * 13 + c * 61) & 0xFF);
}

void write_png(const std::filesystem::path& path, int width, int height, int channels)
{
    const std::vector<uint8_t> pixels = pattern_pixels(width, height, channels);
    std::string bytes;
    // The row stride is width*channels, meaning tightly packed rows. A zero return from the
    // encoder becomes an exception.
    if (!stbi_write_png_to_func(append_bytes, &bytes, width, height, channels, pixels.data(), width * channels))
        throw std::runtime_error("cannot encode " + path.string());
    write_bytes(path, bytes);
}

// Works like write_png but takes the caller's pixels, which must hold at least
// width*height*channels bytes because stb reads that many.
void write_png_pixels(const std::filesystem::path& path, int width, int height, int channels,
                      const std::vector<uint8_t>& pixels)
{
    std::string bytes;
    if (!stbi_write_png_to_func(append_bytes, &bytes, width, height, channels, pixels.data(), width * channels))
        throw std::runtime_error("cannot encode " + path.string());
    write_bytes(path, bytes);
}

namespace {

// Lays out a PNG chunk as the big-endian data length, then the type, then the data, then a CRC
// computed over type and data only; that is why body is built apart from the length. An empty
// IEND, for example, is length 0, "IEND", then CRC("IEND").
std::string checked_chunk(std::string_view type, std::string_view data)
{
    std::string out;
    put_u32_be(out, static_cast<uint32_t>(data.size()));
    std::string body(type);
    body += data;
    out += body;
    put_u32_be(out, zlib_crc32(body));
    return out;
}

} // namespace

// indices must hold width*height bytes, which are read row by row. Each row gets a leading filter
// byte of zero, so the uncompressed stream is height*(width+1) bytes; a 3x2 image gives 8. The
// signature is followed by the IHDR, PLTE, IDAT and IEND chunks.
void write_palette_png(const std::filesystem::path& path, int width, int height,
                       const std::vector<uint8_t>& indices, const std::vector<uint8_t>& palette)
{
    std::string header;
    put_u32_be(header, static_cast<uint32_t>(width));
    put_u32_be(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x03\x00\x00\x00", 5); // 8-bit palette indices
    std::string rows;
    for (int y = 0; y < height; ++y) {
        rows += '\0'; // no filter
        rows.append(reinterpret_cast<const char*>(indices.data()) + static_cast<size_t>(y) * width,
                    static_cast<size_t>(width));
    }
    // stb's own deflate, which every build has (the Windows one has no zlib).
    int packed_size = 0;
    unsigned char* deflated = stbi_zlib_compress(reinterpret_cast<unsigned char*>(rows.data()),
                                                 static_cast<int>(rows.size()), &packed_size, 8);
    if (!deflated)
        throw std::runtime_error("cannot compress " + path.string());
    // The compressed buffer is copied into a string straight away so it can be released with
    // std::free before the chunks are assembled.
    const std::string packed(reinterpret_cast<const char*>(deflated), static_cast<size_t>(packed_size));
    std::free(deflated);
    const std::string out = std::string("\x89PNG\r\n\x1a\n", 8) + checked_chunk("IHDR", header) +
                            checked_chunk("PLTE", std::string_view(reinterpret_cast<const char*>(palette.data()),
                                                                   palette.size())) +
                            checked_chunk("IDAT", packed) + checked_chunk("IEND", "");
    write_bytes(path, out);
}

// Always three channels of pattern bytes.
void write_bmp(const std::filesystem::path& path, int width, int height)
{
    const std::vector<uint8_t> pixels = pattern_pixels(width, height, 3);
    std::string bytes;
    if (!stbi_write_bmp_to_func(append_bytes, &bytes, width, height, 3, pixels.data()))
        throw std::runtime_error("cannot encode " + path.string());
    write_bytes(path, bytes);
}

// Every float of the three-channel buffer equals `value`.
void write_hdr(const std::filesystem::path& path, int width, int height, float value)
{
    const std::vector<float> pixels(static_cast<size_t>(width) * height * 3, value);
    std::string bytes;
    if (!stbi_write_hdr_to_func(append_bytes, &bytes, width, height, 3, pixels.data()))
        throw std::runtime_error("cannot encode " + path.string());
    write_bytes(path, bytes);
}

// Binary mode prevents newline translation. The stream state is checked after the write, so a
// failed open and a failed write both throw. An existing file is truncated.
void write_bytes(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Reads the whole file in binary. A file that cannot be opened yields an empty string, not an
// exception.
std::string read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

uint32_t zlib_crc32(std::string_view bytes)
{
#ifdef _WIN32
    // ntdll's CRC-32, the same polynomial and conditioning as zlib's.
    using ComputeCrc32 = DWORD(WINAPI*)(DWORD, const BYTE*, INT);
    const auto compute = reinterpret_cast<ComputeCrc32>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlComputeCrc32")));
    // The export is looked up on every call, and a missing one throws rather than returning a CRC.
    if (compute == nullptr)
        throw std::runtime_error("ntdll.dll has no RtlComputeCrc32");
    return compute(0, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<INT>(bytes.size()));
#else
    // crc32(0L, Z_NULL, 0) supplies zlib's initial value, so the result is the CRC of these bytes
    // alone.
    return static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
#endif
}

// The signature is followed by an IHDR of length 13: 4 bytes each for width and height plus five
// one-byte fields. Width and height are written unchecked, so even 0 or 0xFFFFFFFF is accepted.
std::string png_header(uint32_t width, uint32_t height)
{
    std::string out("\x89PNG\r\n\x1a\n", 8);
    put_u32_be(out, 13);
    out += "IHDR";
    put_u32_be(out, width);
    put_u32_be(out, height);
    out += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
    put_u32_be(out, 0);                            // the decoder does not check the CRC
    return out;
}

// The length is written as given rather than taken from the data's size, so a test can build a
// chunk that claims more or fewer bytes than actually follow.
std::string png_chunk(uint32_t length, std::string_view type, std::string_view data)
{
    std::string out;
    put_u32_be(out, length);
    out += type;
    out += data;
    put_u32_be(out, 0);
    return out;
}

std::string bmp_header(int32_t width, int32_t height)
{
    // Each BMP row is padded to a multiple of 4 bytes. Width 5, for example, needs 15 bytes and
    // rounds up to (15+3)&~3 = 16.
    const uint32_t row = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    std::string out = "BM";
    // The file size is the 54 header bytes (14 for the file header, 40 for the info header) plus
    // row*height; a 5x2 image gives 54 + 32 = 86.
    put_le(out, 54 + row * static_cast<uint32_t>(height), 4);
    put_le(out, 0, 4);
    put_le(out, 54, 4); // offset of the pixels
    put_le(out, 40, 4); // info header size
    put_le(out, static_cast<uint32_t>(width), 4);
    put_le(out, static_cast<uint32_t>(height), 4);
    put_le(out, 1, 2);  // planes
    put_le(out, 24, 2); // bits per pixel
    put_le(out, 0, 4);  // no compression
    put_le(out, row * static_cast<uint32_t>(height), 4);
    put_le(out, 2835, 4);
    put_le(out, 2835, 4);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    return out;
}

} // namespace lut_test
