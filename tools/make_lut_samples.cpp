// make_lut_samples - writes the sample LUT folder: images, .cube tables and
// LUTs.csv.
//
//   make_lut_samples <folder>      (the committed copy lives in samples/LUTs)
//
// Layout of one lookup table (a strip): `tiles` square tiles of `size` x
// `size` pixels side by side. Tile t holds blue level t; within a tile, x is
// the red level and y the green level, each level i meaning i / (levels - 1)
// of full scale. An atlas stacks several strips from the top; strip k is
// lookup table k. The LUT effect samples the atlas on this layout.
//
// Every image is computed, so running the tool again gives the same files.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace {

struct Rgb {
    double r, g, b;
};

using Look = std::function<Rgb(Rgb)>;

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

uint8_t to_byte(double v)
{
    return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0));
}

double luma(Rgb c)
{
    return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
}

Rgb identity(Rgb c)
{
    return c;
}

Rgb warm(Rgb c)
{
    return {c.r * 0.92 + 0.08, c.g * 0.97 + 0.02, c.b * 0.82};
}

Rgb cold(Rgb c)
{
    return {c.r * 0.84, c.g * 0.95 + 0.02, c.b * 0.9 + 0.1};
}

Rgb monochrome(Rgb c)
{
    const double y = luma(c);
    return {y, y, y};
}

double s_curve(double v)
{
    return v * v * (3.0 - 2.0 * v);
}

Rgb contrast(Rgb c)
{
    return {s_curve(c.r), s_curve(c.g), s_curve(c.b)};
}

Rgb faded(Rgb c)
{
    return {0.1 + c.r * 0.85, 0.1 + c.g * 0.85, 0.12 + c.b * 0.8};
}

// One strip per look, each `size` x `tiles` tiles, as RGB rows.
std::vector<uint8_t> atlas_rgb(int size, int tiles, const std::vector<Look>& looks)
{
    const int width = size * tiles;
    const int height = size * static_cast<int>(looks.size());
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const Look& look = looks[static_cast<size_t>(y / size)];
        for (int x = 0; x < width; ++x) {
            const Rgb in{(x % size) / double(size - 1), (y % size) / double(size - 1),
                         (x / size) / double(tiles - 1)};
            const Rgb out = look(in);
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = to_byte(out.r);
            p[1] = to_byte(out.g);
            p[2] = to_byte(out.b);
        }
    }
    return pixels;
}

std::vector<uint8_t> grey_of(const std::vector<uint8_t>& rgb)
{
    std::vector<uint8_t> grey(rgb.size() / 3);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = to_byte(luma({rgb[i * 3] / 255.0, rgb[i * 3 + 1] / 255.0, rgb[i * 3 + 2] / 255.0}));
    return grey;
}

bool write_png(const std::filesystem::path& path, int width, int height, int channels,
               const std::vector<uint8_t>& pixels)
{
    return stbi_write_png(path.string().c_str(), width, height, channels, pixels.data(), width * channels) != 0;
}

std::string cube_number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

std::string cube_line(Rgb c)
{
    return cube_number(c.r) + " " + cube_number(c.g) + " " + cube_number(c.b) + "\n";
}

// A 3D table of `size` points per channel over [0, domain], red fastest.
std::string cube_3d(const std::string& title, int size, double domain, const Look& look)
{
    std::string text = "# Written by make_lut_samples.\nTITLE \"" + title + "\"\n";
    if (domain != 1.0)
        text += "DOMAIN_MIN 0 0 0\nDOMAIN_MAX " + cube_number(domain) + " " + cube_number(domain) + " " +
                cube_number(domain) + "\n";
    text += "LUT_3D_SIZE " + std::to_string(size) + "\n";
    for (int b = 0; b < size; ++b)
        for (int g = 0; g < size; ++g)
            for (int r = 0; r < size; ++r) {
                const double step = domain / (size - 1);
                const Rgb out = look({r * step, g * step, b * step});
                text += cube_line({clamp01(out.r), clamp01(out.g), clamp01(out.b)});
            }
    return text;
}

std::string cube_1d(const std::string& title, int size, double (*curve)(double))
{
    std::string text = "TITLE \"" + title + "\"\r\nLUT_1D_SIZE " + std::to_string(size) + "\r\n";
    for (int i = 0; i < size; ++i) {
        const double v = curve(i / double(size - 1));
        text += cube_number(v) + " " + cube_number(v) + " " + cube_number(v) + "\r\n";
    }
    return text;
}

Rgb film(Rgb c)
{
    return contrast(warm(c));
}

Rgb half_exposure(Rgb c)
{
    return {c.r * 0.5, c.g * 0.5, c.b * 0.5};
}

bool write_text(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "cannot create %s: %s\n", folder.string().c_str(), error.message().c_str());
        return 1;
    }

    const std::vector<uint8_t> identity_strip = atlas_rgb(32, 32, {identity});
    bool ok = write_png(folder / "identity_32.png", 1024, 32, 3, identity_strip);
    ok = write_png(folder / "looks_3x32.png", 1024, 96, 3, atlas_rgb(32, 32, {warm, cold, monochrome})) && ok;
    // 64 tiles of 32 x 32: the automatic rule would guess 45, so the
    // catalogue must state this one's geometry.
    ok = write_png(folder / "wide_2x64.png", 2048, 64, 3, atlas_rgb(32, 64, {identity, contrast})) && ok;
    ok = write_png(folder / "grey_32.png", 1024, 32, 1, grey_of(identity_strip)) && ok;
    const std::vector<uint8_t> faded_strip = atlas_rgb(32, 32, {faded});
    ok = stbi_write_bmp((folder / "faded_32.bmp").string().c_str(), 1024, 32, 3, faded_strip.data()) != 0 && ok;
    ok = write_text(folder / "not_an_image.png", "This file is named like a picture but holds text.\n") && ok;
    // .cube tables: the identity, a look, a 1D curve (CR LF line ends) and
    // one whose domain runs to 2, so that [0, 1] reads its first half.
    ok = write_text(folder / "identity_17.cube", cube_3d("Identity", 17, 1.0, identity)) && ok;
    ok = write_text(folder / "film_look_17.cube", cube_3d("Film look", 17, 1.0, film)) && ok;
    ok = write_text(folder / "soft_contrast_1d.cube", cube_1d("Soft contrast", 32, s_curve)) && ok;
    ok = write_text(folder / "half_exposure_domain.cube", cube_3d("Half exposure", 9, 2.0, half_exposure)) && ok;
    ok = write_text(folder / "LUTs.csv",
                    "looks_3x32.png,3,32,32,Warm\\0Cold\\0Monochrome\n"
                    "wide_2x64.png,2,32,64,Neutral\\0Contrast\n"
                    "faded_32.bmp,1,32,32,Faded\n") &&
         ok;
    if (!ok) {
        std::fprintf(stderr, "writing into %s failed\n", folder.string().c_str());
        return 1;
    }
    return 0;
}
