// What the library makes of .cube files and square grid images, the reasons
// an entry gives when it cannot be used, and the preview chips.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "folder_scan.hpp"
#include "lut_entry.hpp"
#include "lut_pixels.hpp"
#include "preview_chips.hpp"
#include "test_files.hpp"

namespace {

namespace fs = std::filesystem;

// Packs the entry's atlas count, tile size and tile amount into one Geometry, in that order, so
// each test compares all three at once, e.g. a 17-point cube as {1, 17, 17}.
lut::Geometry geometry_of(const lut::LutEntry& e)
{
    return {e.atlas_count, e.tile_size, e.tile_amount};
}

uint8_t level(int i, int n)
{
    // Spreads index i of 0..n-1 evenly over 0..255 and rounds. For n = 4, i = 1 gives 85 and i = 3
    // gives 255. n must be at least 2, or the divisor n - 1 is zero.
    return static_cast<uint8_t>(std::lround(i * 255.0 / (n - 1)));
}

// A grid image of k x k tiles of k^2 pixels holding `look` of the identity,
// as RGBA; what the decoder gives for every PNG mode.
using Look = std::function<std::array<uint8_t, 4>(uint8_t r, uint8_t g, uint8_t b)>;

// Red runs across each tile and green down it, both at n levels, and blue is the tile's index. For
// k = 2 (n = 4, side 8), pixel (5, 6) is in tile (6 / 4) * 2 + 5 / 4 = 3, so it gets red level(1)
// = 85, green level(2) = 170 and blue level(3) = 255.
std::vector<uint8_t> grid_rgba(int k, const Look& look)
{
    // n is both the edge of a tile in pixels and the number of tiles, so n levels per channel fill
    // the whole image.
    const int n = k * k;
    // k tiles of n pixels per row and per column, e.g. k = 8 gives a 512-pixel square.
    const int side = n * k;
    std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Tiles are counted row by row across the k columns of the grid.
            const int tile = (y / n) * k + x / n;
            const std::array<uint8_t, 4> c = look(level(x % n, n), level(y % n, n), level(tile, n));
            // The pixel's four bytes start at (y * side + x) * 4.
            std::copy(c.begin(), c.end(), rgba.begin() + (static_cast<ptrdiff_t>(y) * side + x) * 4);
        }
    return rgba;
}

// The pixels as a PNG of that many channels stores them: grey (taken from
// red), grey and alpha, RGB or RGBA.
std::vector<uint8_t> channels_of(const std::vector<uint8_t>& rgba, int channels)
{
    // Sizes: one byte per pixel for 1 channel, two for 2, and the first 3 or 4 bytes of each RGBA
    // pixel otherwise.
    std::vector<uint8_t> out;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // Grey modes take red as the grey value; the 2-channel mode appends the pixel's alpha
        // after it.
        if (channels <= 2) {
            out.push_back(rgba[i]);
            if (channels == 2)
                out.push_back(rgba[i + 3]);
        } else {
            out.insert(out.end(), rgba.begin() + static_cast<ptrdiff_t>(i),
                       rgba.begin() + static_cast<ptrdiff_t>(i) + channels);
        }
    }
    return out;
}

// Each test gets its own TempFolder, and every file it writes goes under folder.path().
class LutSources : public testing::Test {
protected:
    lut_test::TempFolder folder;
};

// Each case writes a k x k grid in one PNG mode. make_entry must then find a square grid of
// geometry {1, n, n}, and read_lut_pixels must return the tiles side by side as an RGBA strip n *
// n wide and n tall, each pixel matching the case's look.
TEST_F(LutSources, SquareGridImagesOfEveryPngModeBecomeOneStrip)
{
    const Look identity = [](uint8_t r, uint8_t g, uint8_t b) { return std::array<uint8_t, 4>{r, g, b, 255}; };
    const Look inverted = [](uint8_t r, uint8_t g, uint8_t b) {
        return std::array<uint8_t, 4>{uint8_t(255 - r), uint8_t(255 - g), uint8_t(255 - b), 200};
    };
    // Weights 2 + 5 + 1 add up to 8, so the divided sum stays within 0..255.
    const Look grey = [](uint8_t r, uint8_t g, uint8_t b) {
        const auto y = static_cast<uint8_t>((r * 2 + g * 5 + b) / 8);
        return std::array<uint8_t, 4>{y, y, y, 255};
    };
    const Look grey_alpha = [](uint8_t r, uint8_t g, uint8_t b) {
        const auto y = static_cast<uint8_t>((r + g * 6 + b) / 8);
        // Alpha goes from 255 down to 128 as blue grows, so the grey-alpha case carries a varying
        // alpha as well.
        return std::array<uint8_t, 4>{y, y, y, static_cast<uint8_t>(255 - b / 2)};
    };
    struct Case {
        const char* name;
        int k;
        int channels; // 0: palette
        Look look;
    };
    // The palette cases use k = 2, so at most 4 x 4 x 4 = 64 distinct colours, and every index
    // fits in a byte.
    const std::vector<Case> cases = {
        {"rgb_identity.png", 8, 3, identity}, {"rgba_inverted.png", 2, 4, inverted}, {"grey.png", 3, 1, grey},
        {"grey_alpha.png", 2, 2, grey_alpha},
        {"palette_identity.png", 2, 0, identity}, {"palette_inverted.png", 2, 0, inverted},
    };
    for (const Case& c : cases) {
        const int n = c.k * c.k;
        const int side = n * c.k;
        std::vector<uint8_t> rgba = grid_rgba(c.k, c.look);
        const fs::path path = folder.path() / c.name;
        if (c.channels == 0) {
            // At most 64 colours: the palette is the colours in order of
            // their first pixel, opaque.
            std::vector<uint8_t> palette;
            std::vector<uint8_t> indices;
            for (size_t i = 0; i < rgba.size(); i += 4) {
                rgba[i + 3] = 255;
                // Linear search for the pixel's exact RGB among the palette colours so far. found
                // ends equal to the colour count when the colour is new.
                size_t found = 0;
                while (found < palette.size() / 3 && !std::equal(palette.begin() + static_cast<ptrdiff_t>(found * 3),
                                                                 palette.begin() + static_cast<ptrdiff_t>(found * 3 + 3),
                                                                 rgba.begin() + static_cast<ptrdiff_t>(i)))
                    ++found;
                // A new colour is appended, so found becomes its index.
                if (found == palette.size() / 3)
                    palette.insert(palette.end(), rgba.begin() + static_cast<ptrdiff_t>(i),
                                   rgba.begin() + static_cast<ptrdiff_t>(i) + 3);
                indices.push_back(static_cast<uint8_t>(found));
            }
            lut_test::write_palette_png(path, side, side, indices, palette);
        } else {
            lut_test::write_png_pixels(path, side, side, c.channels, channels_of(rgba, c.channels));
            if (c.channels % 2 == 1)
                for (size_t i = 3; i < rgba.size(); i += 4)
                    rgba[i] = 255;
        }

        // The entry comes from the file alone; no catalogue geometry is given.
        const lut::LutEntry entry = lut::make_entry(path);
        ASSERT_TRUE(entry.readable) << c.name;
        EXPECT_EQ(entry.source, lut::LutSource::square_grid) << c.name;
        EXPECT_EQ(geometry_of(entry), (lut::Geometry{1, n, n})) << c.name;

        // The pixels are read with the source that make_entry chose.
        const lut::LutPixels pixels = lut::read_lut_pixels(path, entry.source);
        ASSERT_NE(pixels.data(), nullptr) << c.name;
        ASSERT_EQ(pixels.width, n * n) << c.name;
        ASSERT_EQ(pixels.height, n) << c.name;
        // Mismatched channels are counted rather than asserted one by one, so a bad case reports a
        // single total.
        int wrong = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n * n; ++x) {
                // In the strip, grid tile r * k + c lands at x from that index times n. For k = 2
                // the bottom-right tile 3 occupies x 12..15.
                const int tile = x / n;
                const std::array<uint8_t, 4> expected = c.look(level(x % n, n), level(y, n), level(tile, n));
                const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * pixels.width + x) * 4;
                for (int ch = 0; ch < 3; ++ch)
                    wrong += p[ch] != expected[static_cast<size_t>(ch)];
                // Only the 2- and 4-channel modes store alpha. Every other mode, the palettes
                // included, must come out opaque.
                wrong += p[3] != (c.channels == 2 || c.channels == 4 ? expected[3] : 255);
            }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

TEST_F(LutSources, ACatalogueGeometryThatFitsASquareImageIsKept)
{
    // 512 x 512 fits 8 atlases of 8 tiles of 64: 64 * 8 = 512 across and 8 * 64 = 512 down.
    lut_test::write_png(folder.path() / "g.png", 512, 512, 3);
    const lut::LutEntry listed =
        lut::make_entry_with_geometry(folder.path() / "g.png", lut::parse_catalogue_line("g.png,8,64,8,"));
    EXPECT_EQ(listed.source, lut::LutSource::image);
    EXPECT_EQ(geometry_of(listed), (lut::Geometry{8, 64, 8}));
    // With an atlas count of 2 the image would be 2 * 64 = 128 tall, not 512. The listed geometry
    // is dropped and the image is read as a square grid with k = 8, n = 64.
    const lut::LutEntry unfit =
        lut::make_entry_with_geometry(folder.path() / "g.png", lut::parse_catalogue_line("g.png,2,64,8,"));
    EXPECT_EQ(unfit.source, lut::LutSource::square_grid);
    EXPECT_EQ(geometry_of(unfit), (lut::Geometry{1, 64, 64}));
}

std::string identity_cube(int n)
{
    std::string text = "LUT_3D_SIZE " + std::to_string(n) + "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                text += std::to_string(r / double(n - 1)) + " " + std::to_string(g / double(n - 1)) + " " +
                        std::to_string(b / double(n - 1)) + "\n";
    return text;
}

TEST_F(LutSources, TheScanListsCubeFilesFromTheirHeaderWithTheirOwnGeometry)
{
    const fs::path luts = folder.path();
    // The TITLE line comes before the size, so the header parser must accept it first and keep
    // "Film" as the title.
    lut_test::write_bytes(luts / "a.cube", "TITLE \"Film\"\n" + identity_cube(17));
    lut_test::write_bytes(luts / "b.cube", "LUT_1D_SIZE 5\n0 0 0\n0.2 0.2 0.2\n0.5 0.5 0.5\n0.7 0.7 0.7\n1 1 1\n");
    lut_test::write_bytes(luts / "bad.cube", "LUT_3D_SIZE 1\n0 0 0\n");
    // A size of 33 needs 33^3 = 35937 data lines; only one is given.
    lut_test::write_bytes(luts / "short.cube", "LUT_3D_SIZE 33\n0 0 0\n");
    lut_test::write_bytes(luts / "LOUD.CUBE", identity_cube(2));
    // The catalogue gives a.cube a geometry of 3, 32, 32 and two labels, separated by the
    // backslash and 0 written into the file.
    lut_test::write_bytes(luts / "LUTs.csv", "a.cube,3,32,32,Warm\\0Cold\n");
    std::vector<lut::LutEntry> library;
    lut::Catalogue catalogue;
    ASSERT_TRUE(lut::scan_folder(luts, library, catalogue));
    // Five .cube files go in, four entries are expected, and positions 0 to 3 are read as a, b,
    // bad and short.
    ASSERT_EQ(library.size(), 4u);
    const lut::LutEntry& a = library[0];
    EXPECT_EQ(a.path.filename(), "a.cube");
    EXPECT_TRUE(a.readable);
    EXPECT_EQ(a.source, lut::LutSource::cube);
    EXPECT_EQ(geometry_of(a), (lut::Geometry{1, 17, 17})); // the catalogue's 3, 32, 32 disagrees
    // Strip size for 17: 17 tiles of 17 make 289 across and 17 down.
    EXPECT_EQ(a.width, 289);
    EXPECT_EQ(a.height, 17);
    EXPECT_EQ(a.channels, 3);
    EXPECT_EQ(a.title, "Film");
    // The id is the CRC-32 of the bare file name.
    EXPECT_EQ(a.lut_id, lut_test::zlib_crc32("a.cube"));
    EXPECT_FALSE(a.preview.computed); // the scan reads headers only

    const lut::LutEntry& b = library[1];
    EXPECT_TRUE(b.readable);
    // The one-dimensional table of 5 points is expected to be listed with tiles of 33.
    EXPECT_EQ(geometry_of(b), (lut::Geometry{1, 33, 33}));

    const lut::LutEntry& bad = library[2];
    EXPECT_FALSE(bad.readable);
    EXPECT_EQ(bad.reason, lut::LutReason::bad_cube_line);
    EXPECT_EQ(bad.reason_line, 1);
    EXPECT_EQ(geometry_of(bad), (lut::Geometry{1, 1, 1}));

    const lut::LutEntry& short_one = library[3];
    EXPECT_FALSE(short_one.readable);
    EXPECT_EQ(short_one.reason, lut::LutReason::truncated);
}

TEST_F(LutSources, UnreadableEntriesSayWhy)
{
    const fs::path dir = folder.path();
    lut_test::write_bytes(dir / "text.png", "not an image");
    // The header's size is meant to exceed what the library accepts, while the bytes are still a
    // real PNG header.
    lut_test::write_bytes(dir / "huge.png", lut_test::png_header(20000, 4));
    // A directory whose name ends in .png.
    fs::create_directory(dir / "folder.png");
    struct Case {
        const char* name;
        lut::LutReason reason;
    };
    for (const Case& c : {Case{"text.png", lut::LutReason::not_an_image}, Case{"huge.png", lut::LutReason::too_large},
                          Case{"folder.png", lut::LutReason::folder}, Case{"gone.png", lut::LutReason::cannot_open}}) {
        const lut::LutEntry entry = lut::make_entry(dir / c.name);
        EXPECT_FALSE(entry.readable) << c.name;
        EXPECT_EQ(entry.reason, c.reason) << c.name;
    }
}

// These files pass make_entry's header check. compute_preview must decode them fully, mark the
// preview computed, clear readable and record the reason, with a line number only for cube lines.
TEST_F(LutSources, FaultsFoundOnlyWhenTheFileIsDecodedMakeTheEntryUnreadableWithTheReason)
{
    const fs::path dir = folder.path();
    std::string late = identity_cube(2);
    late.replace(late.rfind("1.000000 1.000000 1.000000"), 26, "1 1 nan");
    lut_test::write_bytes(dir / "late.cube", late);
    lut_test::write_png(dir / "whole.png", 1024, 32, 3);
    const std::string png = lut_test::read_bytes(dir / "whole.png");
    // Half of a valid PNG, so the header is intact and the data stops early.
    lut_test::write_bytes(dir / "cut.png", png.substr(0, png.size() / 2));
    // The maximum sample value 65535 makes the samples two bytes each: 4 x 2 pixels x 3 samples x
    // 2 bytes = 48 bytes. The body is therefore complete, and only its depth stands in the way.
    lut_test::write_bytes(dir / "deep.ppm", "P6\n4 2\n65535\n" + std::string(4 * 2 * 6, '\x7f'));
    struct Case {
        const char* name;
        lut::LutReason reason;
        int32_t line;
    };
    for (const Case& c : {Case{"late.cube", lut::LutReason::bad_cube_line, 9},
                          Case{"cut.png", lut::LutReason::truncated, 0},
                          Case{"deep.ppm", lut::LutReason::pnm_16_bit, 0}}) {
        lut::LutEntry entry = lut::make_entry(dir / c.name);
        ASSERT_TRUE(entry.readable) << c.name << ": the header alone looks fine";
        lut::compute_preview(entry);
        EXPECT_TRUE(entry.preview.computed) << c.name;
        EXPECT_FALSE(entry.readable) << c.name;
        EXPECT_EQ(entry.reason, c.reason) << c.name;
        EXPECT_EQ(entry.reason_line, c.line) << c.name;
    }
}

TEST_F(LutSources, PreviewChipsAreTheChipColoursThroughEachStrip)
{
    // Two strips of 17: the identity, then its inverse.
    const int n = 17;
    // 289 x 34 pixels, four bytes each.
    std::vector<uint8_t> rgba(static_cast<size_t>(n * n) * (2 * n) * 4);
    for (int y = 0; y < 2 * n; ++y)
        for (int x = 0; x < n * n; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * n * n + x) * 4];
            // Colour at this point of the identity strip: red across the tile, green down it, blue
            // by the tile's index.
            const uint8_t c[3] = {level(x % n, n), level(y % n, n), level(x / n, n)};
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = y < n ? c[ch] : static_cast<uint8_t>(255 - c[ch]);
            p[3] = 255;
        }
    lut_test::write_png_pixels(folder.path() / "two.png", n * n, 2 * n, 4, rgba);
    // The catalogue's atlas count of 2 makes the 34 rows read as two strips of 17.
    lut::LutEntry entry = lut::make_entry_with_geometry(folder.path() / "two.png",
                                                        lut::parse_catalogue_line("two.png,2,17,17,"));
    ASSERT_EQ(geometry_of(entry), (lut::Geometry{2, 17, 17}));
    lut::compute_preview(entry);
    // Three bytes per chip for each strip. The first strip's chips come first, then the second's.
    ASSERT_EQ(entry.preview.chips.size(), 2u * lut::preview_chip_count * 3);
    for (int chip = 0; chip < lut::preview_chip_count; ++chip)
        for (int ch = 0; ch < 3; ++ch) {
            const int input = lut::preview_chip_inputs[static_cast<size_t>(chip)][static_cast<size_t>(ch)];
            const int same = entry.preview.chips[static_cast<size_t>(chip * 3 + ch)];
            const int inverse = entry.preview.chips[static_cast<size_t>((lut::preview_chip_count + chip) * 3 + ch)];
            EXPECT_NEAR(same, input, 1) << chip << " " << ch;
            EXPECT_NEAR(inverse, 255 - input, 1) << chip << " " << ch;
        }

    // Once computed, never again: the file may go, the chips stay.
    fs::remove(folder.path() / "two.png");
    // A preview already computed is not redone, so removing the file changes neither readable nor
    // the chips.
    lut::compute_preview(entry);
    EXPECT_TRUE(entry.readable);
    EXPECT_EQ(entry.preview.chips.size(), 2u * lut::preview_chip_count * 3);
}

TEST(PreviewChips, NoneForTilesUnderTwoPixelsOrAGeometryPastThePixels)
{
    // A 64 x 8 image of uniform grey.
    const std::vector<uint8_t> rgba(64 * 8 * 4, 128);
    // {1, 8, 8} fits exactly: 8 tiles of 8 make 64 across and one strip makes 8 down.
    EXPECT_EQ(lut::preview_chips(rgba.data(), 64, 8, {1, 8, 8}).size(), size_t{lut::preview_chip_count} * 3);
    // A tile size of 1 is refused even though 1 x 64 matches the width.
    EXPECT_TRUE(lut::preview_chips(rgba.data(), 64, 8, {8, 1, 64}).empty());
    // Two strips of 8 would need 16 rows; there are 8.
    EXPECT_TRUE(lut::preview_chips(rgba.data(), 64, 8, {2, 8, 8}).empty());
    // Nine tiles of 8 would need 72 columns; there are 64.
    EXPECT_TRUE(lut::preview_chips(rgba.data(), 64, 8, {1, 8, 9}).empty());
}

} // namespace
