// make_wheel_images - draws the two pictures the grading add-on embeds.
//
//   make_wheel_images <folder>     (the committed copies live in grading/resources)
//
//   wheel_background.png (resource 101), 512 x 512: an opaque hue ring from
//     radius 230 to the edge around a faint light-grey disc, lighter and more
//     opaque towards the top right; transparent corners.
//   colour_balls.png (resource 102), 512 x 256: two balls of radius 128. Along
//     each rim the hue runs like the ring's; towards the centre the left ball
//     darkens to black, the right one pales to grey 171.
//
// Hue convention of both: red at the top, turning counter-clockwise on screen
// (yellow-green at the left, cyan at the bottom, violet at the right), the
// way the colour wheels and the hue disc place their hues.
//
// Every pixel is computed, so running the tool again gives the same files.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

namespace {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};

struct Picture {
    int width;
    int height;
    std::vector<uint8_t> bytes;
};

double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

uint8_t to_byte(double v)
{
    return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0));
}

Rgba mix(const Rgba& a, const Rgba& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgba hsv(double h, double s, double v)
{
    h = (h - std::floor(h)) * 6.0;
    const int sector = static_cast<int>(h) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0: return {v, t, p, 1};
    case 1: return {q, v, p, 1};
    case 2: return {p, v, t, 1};
    case 3: return {p, q, v, 1};
    case 4: return {t, p, v, 1};
    default: return {v, p, q, 1};
    }
}

// The hue of the direction (dx, dy) from a centre, y growing downwards: 0 up,
// 0.25 left, 0.5 down, 0.75 right.
double hue_of(double dx, double dy)
{
    const double turns = std::atan2(-dx, -dy) / (2 * std::numbers::pi);
    return turns < 0 ? turns + 1 : turns;
}

// How much of a pixel lies inside radius `r_edge` when its centre is at
// distance r: a one-pixel ramp, so that edges are smooth.
double inside(double r, double r_edge)
{
    return clamp01(r_edge - r + 0.5);
}

Picture make_picture(int width, int height)
{
    return {width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
}

void put(Picture& picture, int x, int y, const Rgba& c)
{
    uint8_t* p = &picture.bytes[(static_cast<size_t>(y) * picture.width + x) * 4];
    p[0] = to_byte(c.r);
    p[1] = to_byte(c.g);
    p[2] = to_byte(c.b);
    p[3] = to_byte(c.a);
}

Picture wheel_background()
{
    constexpr int side = 512;
    constexpr double centre = side / 2.0;
    constexpr double outer = 256;
    constexpr double inner = 230;
    Picture picture = make_picture(side, side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double dx = x + 0.5 - centre;
            const double dy = y + 0.5 - centre;
            const double r = std::hypot(dx, dy);

            // Towards the top right the disc is lighter and more opaque.
            const double light = clamp01(0.5 + 0.5 * (dx - dy) / (inner * std::numbers::sqrt2));
            const double grey = 0.78 + 0.2 * light;
            const Rgba disc{grey, grey, grey, (10 + 28 * light) / 255.0};

            Rgba ring = hsv(hue_of(dx, dy), 0.94, 1);
            ring.a = inside(r, outer);
            put(picture, x, y, mix(disc, ring, 1 - inside(r, inner)));
        }
    }
    return picture;
}

// A ball filling the side x side square at (left, 0), centre_colour in its
// middle.
void draw_ball(Picture& picture, int left, int side, const Rgba& centre_colour)
{
    const double centre = side / 2.0;
    const double radius = side / 2.0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double dx = x + 0.5 - centre;
            const double dy = y + 0.5 - centre;
            const double r = std::hypot(dx, dy);
            Rgba c = mix(centre_colour, hsv(hue_of(dx, dy), 0.94, 1), clamp01(r / radius));
            c.a = inside(r, radius);
            put(picture, left + x, y, c);
        }
    }
}

Picture colour_balls()
{
    constexpr int side = 256;
    Picture picture = make_picture(2 * side, side);
    draw_ball(picture, 0, side, {0, 0, 0, 1});
    const double grey = 171 / 255.0;
    draw_ball(picture, side, side, {grey, grey, grey, 1});
    return picture;
}

bool write_png(const std::filesystem::path& path, const Picture& picture)
{
    return stbi_write_png(path.string().c_str(), picture.width, picture.height, 4, picture.bytes.data(),
                          picture.width * 4) != 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_wheel_images <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "make_wheel_images: cannot create %s: %s\n", folder.string().c_str(),
                     error.message().c_str());
        return 1;
    }
    for (const auto& [name, picture] : {std::pair{"wheel_background.png", wheel_background()},
                                        std::pair{"colour_balls.png", colour_balls()}}) {
        if (!write_png(folder / name, picture)) {
            std::fprintf(stderr, "make_wheel_images: cannot write %s\n", (folder / name).string().c_str());
            return 1;
        }
    }
    return 0;
}
