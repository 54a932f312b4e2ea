/*
 * Builds the overlay's font atlas: ImGui's default font at a clamped size, with one icon glyph
 * merged in from an optional TrueType file. The icon file is read into FontSetup and checked by
 * tables_inside and stb_truetype before the atlas is given it; when any check fails, the data is
 * dropped and a warning takes the icon's place. The atlas keeps a pointer to that data rather than
 * owning it, so the FontSetup must outlive the atlas.
 */
#include "fonts.hpp"

#include <stb_truetype.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace standin {

namespace {

// Reads `bytes` bytes big-endian starting at `at`; the caller checks the range first. Bytes 00 01
// 00 00 read with 4 give 0x00010000.
uint32_t big_endian(const std::vector<unsigned char>& data, size_t at, size_t bytes)
{
    uint32_t value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = value << 8 | data[at + i];
    return value;
}

// A TrueType or OpenType file whose table directory lies inside the file:
// stb_truetype trusts the offsets it reads from there.
bool tables_inside(const std::vector<unsigned char>& data)
{
    // The first 12 bytes hold the version, the table count and three more 16-bit fields that come
    // before the first table record.
    if (data.size() < 12)
        return false;
    const uint32_t version = big_endian(data, 0, 4);
    if (version != 0x00010000 && version != 0x74727565 /* true */ && version != 0x4F54544F /* OTTO */)
        return false;
    const size_t tables = big_endian(data, 4, 2);
    // Each table record is 16 bytes (tag, checksum, offset, length), so 3 tables need 12 + 48 = 60
    // bytes.
    if (12 + tables * 16 > data.size())
        return false;
    for (size_t i = 0; i < tables; ++i) {
        const size_t record = 12 + i * 16;
        // Offset and length are widened to 64 bits so that their sum cannot wrap: 0xFFFFFFF0 +
        // 0x20 stays above any file size instead of wrapping to 0x10.
        const uint64_t offset = big_endian(data, record + 8, 4);
        const uint64_t length = big_endian(data, record + 12, 4);
        if (offset + length > data.size())
            return false;
    }
    return true;
}

std::string icon_font_problem(const std::vector<unsigned char>& data)
{
    if (!tables_inside(data))
        return "is not a TrueType font";
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, data.data(), 0))
        return "is not a TrueType font";
    // Glyph index 0 is the missing glyph, so 0 means the font has no reset icon.
    if (stbtt_FindGlyphIndex(&info, reset_icon) == 0)
        return "has no glyph U+F0E2";
    return {};
}

} // namespace

FontSetup build_fonts(ImFontAtlas& atlas, float size, const std::filesystem::path& icon_font)
{
    size = std::clamp(size, min_font_size, max_font_size);
    FontSetup setup;

    // Settings of ImGui's own default font, which keep its pixel font crisp.
    ImFontConfig text;
    text.SizePixels = size;
    text.OversampleH = 1;
    text.OversampleV = 1;
    text.PixelSnapH = true;
    atlas.AddFontDefault(&text);

    if (!icon_font.empty()) {
        std::ifstream file(icon_font, std::ios::binary);
        // A file that did not open leaves the data empty; a read error shows up through bad()
        // below.
        if (file.is_open())
            setup.icon_font_data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        const std::string problem =
            !file.is_open() || file.bad() ? "cannot be read" : icon_font_problem(setup.icon_font_data);
        if (problem.empty()) {
            // Static because ImGui keeps the range pointer until the atlas is built; the list ends
            // with 0 and covers U+F0E2 alone.
            static const ImWchar icon_range[] = {reset_icon, reset_icon, 0};
            ImFontConfig icon;
            // MergeMode adds the glyph to the default font added just above instead of making a
            // second font.
            icon.MergeMode = true;
            // Keeps ImGui from freeing the vector's buffer, which the vector in FontSetup owns.
            icon.FontDataOwnedByAtlas = false;
            icon.PixelSnapH = true;
            atlas.AddFontFromMemoryTTF(setup.icon_font_data.data(), static_cast<int>(setup.icon_font_data.size()),
                                       size, &icon, icon_range);
            setup.has_icon = true;
        } else {
            // The bytes of a rejected file are dropped, so empty data goes with has_icon being
            // false.
            setup.icon_font_data.clear();
            setup.warning = "icon font '" + icon_font.string() + "' " + problem +
                            ": the reset buttons show no icon";
        }
    }
    atlas.Build();
    return setup;
}

} // namespace standin
