// Identifiers, geometry and header probing of LUT images.
#include <gtest/gtest.h>

#include <string>

#include "crc32.hpp"
#include "lut_entry.hpp"
#include "test_files.hpp"

namespace {

// Each input is hashed by lut::crc32_of and by the zlib reference. The inputs cover the empty
// string, two names that differ only in case, an embedded newline, every byte value once, and a
// long run of 0xff bytes.
TEST(LutId, MatchesZlibCrc32)
{
    // Holds each value from 0 to 255 exactly once, so every table entry of the checksum is
    // reached.
    std::string every_byte;
    for (int b = 0; b < 256; ++b)
        every_byte += static_cast<char>(b);
    for (const std::string& bytes :
         {std::string(), std::string("film.png"), std::string("Film.png"), std::string("a\nb.png"), every_byte,
          std::string(1000, '\xff')})
        EXPECT_EQ(lut::crc32_of(bytes), lut_test::zlib_crc32(bytes)) << bytes.size() << " bytes";
    EXPECT_EQ(lut::crc32_of("123456789"), 0xCBF43926u); // the published check value
}

// lut_id hashes only the last path component. Folders never change it, while case and extension
// always do.
TEST(LutId, DependsOnFileNameOnly)
{
    EXPECT_EQ(lut::lut_id("/a/LUTs/film.png"), lut_test::zlib_crc32("film.png"));
    EXPECT_EQ(lut::lut_id("/a/LUTs/film.png"), lut::lut_id("/b/other/film.png"));
    EXPECT_NE(lut::lut_id("LUTs/film.png"), lut::lut_id("LUTs/Film.png"));
    EXPECT_NE(lut::lut_id("LUTs/film.png"), lut::lut_id("LUTs/film.bmp"));
    // Bytes that are not UTF-8 are a file name like any other here.
    EXPECT_EQ(lut::lut_id("LUTs/\xff\xfe.png"), lut_test::zlib_crc32("\xff\xfe.png"));
}

// Image width and height, with the geometry that automatic_geometry must return for them. The
// geometry is ordered as atlas count, tile size, tile amount.
struct SizeCase {
    int32_t width, height;
    lut::Geometry expected;
};

class AutomaticGeometry : public testing::TestWithParam<SizeCase> {};

TEST_P(AutomaticGeometry, FollowsTheSquareRootOfTheWidth)
{
    const SizeCase& c = GetParam();
    EXPECT_EQ(lut::automatic_geometry(c.width, c.height), c.expected) << c.width << " x " << c.height;
}

// Tile size is the square root of the width, rounded to nearest, and the atlas count is the height
// divided by the tile, truncated. Worked numbers: 1000 gives 31.6, so 32, and 64/32 = 2; 512 gives
// 22.6, so 23, and 512/23 = 22; 2048 gives 45.25, so 45, and 64/45 = 1. A height below one tile
// gives a count of 0, while a zero width falls back to {1, 1, 1}.
INSTANTIATE_TEST_SUITE_P(Sizes, AutomaticGeometry,
                         testing::Values(SizeCase{1024, 32, {1, 32, 32}}, SizeCase{4096, 64, {1, 64, 64}},
                                         SizeCase{1024, 320, {10, 32, 32}}, SizeCase{1000, 64, {2, 32, 32}},
                                         SizeCase{512, 512, {22, 23, 23}}, SizeCase{1, 1, {1, 1, 1}},
                                         SizeCase{1024, 96, {3, 32, 32}}, SizeCase{2048, 64, {1, 45, 45}},
                                         SizeCase{1024, 16, {0, 32, 32}}, SizeCase{0, 32, {1, 1, 1}}));

// A catalogue geometry, the actual image size, and whether geometry_fits must accept that pair.
struct FitCase {
    lut::Geometry geometry;
    int32_t width, height;
    bool fits;
};

class CatalogueGeometry : public testing::TestWithParam<FitCase> {};

TEST_P(CatalogueGeometry, FitsOnlyWhenBothProductsMatch)
{
    const FitCase& c = GetParam();
    EXPECT_EQ(lut::geometry_fits(c.geometry, c.width, c.height), c.fits);
}

// Width must equal tile size times tile amount, and height must equal atlas count times tile size.
// For {3, 32, 32}, 32*32 = 1024 and 3*32 = 96, so it fits; {2, 64, 32} gives the right width but a
// height of 128, so it does not. Zero and negative fields are rejected even where the products
// would match.
INSTANTIATE_TEST_SUITE_P(
    Records, CatalogueGeometry,
    testing::Values(FitCase{{3, 32, 32}, 1024, 96, true}, FitCase{{2, 32, 32}, 1024, 96, false},
                    FitCase{{2, 32, 64}, 2048, 64, true}, FitCase{{2, 64, 32}, 2048, 64, false},
                    FitCase{{1, 0, 0}, 1024, 32, false},
                    // Negative numbers whose products match would hand the
                    // effect a tile size near 2^32.
                    FitCase{{-1, -32, -32}, 1024, 32, false},
                    // 1024 x 4194305 wraps to 1024 in 32 bits.
                    FitCase{{1, 1024, 4194305}, 1024, 1024, false}));

// Each test gets its own temporary folder, and file() names a path inside it.
class LutEntries : public testing::Test {
protected:
    lut_test::TempFolder folder;
    std::filesystem::path file(const char* name) const { return folder.path() / name; }
};

// The same path is rewritten with 1 to 4 stored channels, so each probe must read the newest
// header. The BMP goes through make_entry instead and reports 3 channels.
TEST_F(LutEntries, ProbeReadsSizeAndStoredChannels)
{
    for (int channels = 1; channels <= 4; ++channels) {
        const std::filesystem::path path = file("image.png");
        lut_test::write_png(path, 64, 8, channels);
        lut::LutEntry entry;
        lut::probe(entry, path);
        EXPECT_EQ(entry.path, path);
        EXPECT_TRUE(entry.readable);
        EXPECT_EQ(entry.width, 64);
        EXPECT_EQ(entry.height, 8);
        EXPECT_EQ(entry.channels, channels);
    }
    lut_test::write_bmp(file("image.bmp"), 16, 4);
    const lut::LutEntry bmp = lut::make_entry(file("image.bmp"));
    EXPECT_TRUE(bmp.readable);
    EXPECT_EQ(bmp.channels, 3);
}

// A catalogue record is used only when it fits the real image size; otherwise the automatic
// geometry stays. Traced: x.png at 1024x96 rejects {2, 32, 32} because 2*32 = 64 is not 96.
// wide.png at 2048x64 takes {2, 32, 64} but rejects {3, 32, 64}, whose height would be 96.
TEST_F(LutEntries, GeometryComesFromTheCatalogueWhenItFits)
{
    lut_test::write_png(file("x.png"), 1024, 96, 3);
    lut_test::write_png(file("wide.png"), 2048, 64, 3);
    struct Case {
        const char* name;
        const char* line; // null: automatic geometry
        lut::Geometry expected;
    };
    for (const Case& c : {Case{"x.png", nullptr, {3, 32, 32}}, Case{"x.png", "x.png,3,32,32,", {3, 32, 32}},
                          Case{"x.png", "x.png,2,32,32,", {3, 32, 32}}, Case{"wide.png", nullptr, {1, 45, 45}},
                          Case{"wide.png", "wide.png,2,32,64,", {2, 32, 64}},
                          Case{"wide.png", "wide.png,3,32,64,", {1, 45, 45}}}) {
        // A null line builds the entry from the image alone; otherwise the parsed record is
        // offered alongside it.
        const lut::LutEntry e = c.line ? lut::make_entry_with_geometry(file(c.name), lut::parse_catalogue_line(c.line))
                                       : lut::make_entry(file(c.name));
        EXPECT_EQ((lut::Geometry{e.atlas_count, e.tile_size, e.tile_amount}), c.expected)
            << c.name << " " << (c.line ? c.line : "(no line)");
        EXPECT_EQ(e.lut_id, lut::lut_id(file(c.name)));
        EXPECT_TRUE(e.readable);
    }
}

// Four kinds of unreadable file are covered: text content, zero bytes, a folder and a missing
// file. In each case the entry keeps its path and id, reports a size of 0 x 0, and keeps geometry
// {1, 1, 1}.
TEST_F(LutEntries, UnreadableFilesKeepTheFreshGeometry)
{
    lut_test::write_bytes(file("text.png"), "This is not an image, whatever its name says.\n");
    lut_test::write_bytes(file("empty.png"), "");
    std::filesystem::create_directory(file("folder.png"));
    // The record's name matches text.png, yet it is offered for all four files, and its geometry
    // is still never taken when the image cannot be read.
    const lut::CatalogueRecord record = lut::parse_catalogue_line("text.png,2,16,64,");
    for (const char* name : {"text.png", "empty.png", "folder.png", "missing.png"}) {
        for (const lut::LutEntry& e : {lut::make_entry(file(name)), lut::make_entry_with_geometry(file(name), record)}) {
            EXPECT_FALSE(e.readable) << name;
            EXPECT_EQ(e.path, file(name));
            EXPECT_EQ(e.lut_id, lut::lut_id(file(name)));
            EXPECT_EQ(e.width, 0);
            EXPECT_EQ(e.height, 0);
            EXPECT_EQ((lut::Geometry{e.atlas_count, e.tile_size, e.tile_amount}), (lut::Geometry{1, 1, 1})) << name;
        }
    }
}

} // namespace
