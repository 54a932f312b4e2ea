// fonts.hpp - the overlay's font: Dear ImGui's default font at a chosen size,
// with the one icon the add-ons draw (U+F0E2, a circular arrow on their
// "Reset to default" buttons) merged in from Font Awesome 4.7.
//
//   ImFontAtlas atlas;
//   standin::FontSetup fonts = standin::build_fonts(atlas, 13.0f, standin::default_icon_font);
//   if (!fonts.warning.empty()) log(fonts.warning);   // the overlay still works, without the icon
//
// The icon font is read and checked here before Dear ImGui sees it: ImGui
// stops the process on a font file it cannot open or parse.
#pragma once

#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

namespace standin {

inline constexpr float default_font_size = 13.0f;
inline constexpr float min_font_size = 6.0f;
inline constexpr float max_font_size = 64.0f;
inline constexpr ImWchar reset_icon = 0xF0E2;
inline constexpr const char* default_icon_font = "/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf";

struct FontSetup {
    std::vector<unsigned char> icon_font_data; // the atlas refers to it: keep it while the atlas lives
    bool has_icon = false;
    std::string warning; // why the icon font could not be used; empty when it was, or none was asked for
};

// Adds the fonts to an empty atlas and builds it. The size is clamped to
// [min_font_size, max_font_size]; an empty icon font path means no icon.
FontSetup build_fonts(ImFontAtlas& atlas, float size, const std::filesystem::path& icon_font);

} // namespace standin
