// png_file.hpp - PNG in and out of an Image.
//
//   std::string error;
//   if (!standin::write_png(image, "out/editor.png", error)) report(error);
//   std::optional<standin::Image> scene = standin::read_png("samples/scene.png", error);
//
// Reading accepts any PNG (grey, palette, with or without alpha, 8 or 16
// bits) and gives 8-bit RGBA; pictures wider or taller than
// max_png_dimension are refused. Writing always stores 8-bit RGBA.
// Failures give false or nullopt with the reason in `error`; nothing throws.
#pragma once

#include "image.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace standin {

inline constexpr int max_png_dimension = 16384;

// The PNG file's bytes; empty when the image is empty or not well formed.
std::vector<uint8_t> encode_png(const Image& image);

std::optional<Image> decode_png(std::span<const uint8_t> bytes, std::string& error);

bool write_png(const Image& image, const std::filesystem::path& path, std::string& error);

std::optional<Image> read_png(const std::filesystem::path& path, std::string& error);

} // namespace standin
