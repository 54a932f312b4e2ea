// Files for the LUT tests: temporary folders, images written on the spot,
// hand-made headers, and a guard that restores the current directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lut_test {

// A fresh folder under the system's temporary folder, removed with its content.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Changes the current directory for its lifetime.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const std::filesystem::path& path);
    ~CurrentDirectory();
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

// Pixel (x, y) channel c of a test image: a pattern that differs per pixel.
uint8_t pattern(int x, int y, int c);

void write_png(const std::filesystem::path& path, int width, int height, int channels);
// A PNG of the given pixels, `channels` bytes each (1 grey ... 4 RGBA).
void write_png_pixels(const std::filesystem::path& path, int width, int height, int channels,
                      const std::vector<uint8_t>& pixels);
// A palette PNG: one index byte per pixel into `palette` (RGB triples).
void write_palette_png(const std::filesystem::path& path, int width, int height,
                       const std::vector<uint8_t>& indices, const std::vector<uint8_t>& palette);
void write_bmp(const std::filesystem::path& path, int width, int height);
// Radiance HDR, every channel of every pixel `value`.
void write_hdr(const std::filesystem::path& path, int width, int height, float value);
void write_bytes(const std::filesystem::path& path, std::string_view bytes);
std::string read_bytes(const std::filesystem::path& path);

// zlib's CRC-32 of the bytes: the oracle for lut_id. On Windows, where the
// cross toolchain has no zlib, ntdll's RtlComputeCrc32 computes the same.
uint32_t zlib_crc32(std::string_view bytes);

// A PNG of signature and IHDR only: a header that claims any size.
std::string png_header(uint32_t width, uint32_t height);
// A chunk of a PNG: length, type and data as given, CRC zero (the decoder
// does not check it).
std::string png_chunk(uint32_t length, std::string_view type, std::string_view data);
// A BMP header (file and info header) for 24-bit pixels, without pixel data.
std::string bmp_header(int32_t width, int32_t height);

} // namespace lut_test
