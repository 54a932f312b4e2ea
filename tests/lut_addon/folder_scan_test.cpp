// Turning a LUT folder and its catalogue into library entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "folder_scan.hpp"
#include "image_file.hpp"
#include "lut_pixels.hpp"
#include "natural_order.hpp"
#include "test_files.hpp"

namespace {

using Names = std::vector<std::string>;

// Takes the file-name part of each entry's path and sorts the names byte-wise, so the result does
// not depend on the order the scan produced; tests about which files are listed use this, and
// tests about order use listed_names instead.
Names sorted_names(const std::vector<lut::LutEntry>& entries)
{
    Names names;
    for (const lut::LutEntry& e : entries)
        names.push_back(e.path.filename().string());
    // std::sort compares bytes, so here "B2.png" comes before "a1.png", unlike lut::natural_less.
    std::sort(names.begin(), names.end());
    return names;
}

// Linear search by exact file-name equality that returns the first match, or nullptr when none
// matches; the pointer points into the vector and is only valid until the vector changes.
const lut::LutEntry* entry_named(const std::vector<lut::LutEntry>& entries, const std::string& name)
{
    for (const lut::LutEntry& e : entries)
        if (e.path.filename() == name)
            return &e;
    return nullptr;
}

// Each test gets a fresh temporary root holding an empty LUTs folder; library and catalogue start
// empty and are passed by reference to scan_folder, which updates them in place when it succeeds.
class FolderScan : public testing::Test {
protected:
    lut_test::TempFolder root;
    // root is declared before luts, so root is already constructed when this initialiser calls
    // root.path(); swapping the two declarations would read an unbuilt member.
    std::filesystem::path luts = root.path() / "LUTs";
    std::vector<lut::LutEntry> library;
    lut::Catalogue catalogue;

    // Only LUTs is created; tests that need a missing folder pass some other path to scan_folder.
    void SetUp() override { std::filesystem::create_directory(luts); }
    // Writes a 3-channel PNG into LUTs; the default 1024 x 32 is the size the lifecycle tests read
    // as tile size 32.
    void png(const char* name, int width = 1024, int height = 32) const
    {
        lut_test::write_png(luts / name, width, height, 3);
    }
    // Seeds both containers with an entry that lies in root, outside LUTs, so no scan could
    // produce it; finding it after a scan proves the scan left library and catalogue untouched.
    // The catalogue fields read as name, atlas count, tile size, tile amount and labels, here
    // none.
    void keep_previous_list()
    {
        library.push_back(lut::make_entry(root.path() / "previous.png"));
        catalogue["previous.png"] = lut::parse_catalogue_line("previous.png,1,32,32,");
    }
};

// Only names ending in exactly ".png" or ".bmp" are listed: "b.PNG" (upper case), "d.jpg", ".png",
// "noext" and anything inside a subfolder are not.
TEST_F(FolderScan, ListsPngAndBmpByExactExtensionWithoutDescending)
{
    png("a.png");
    png("b.PNG");
    lut_test::write_bmp(luts / "c.bmp", 1024, 32);
    png("d.jpg");
    // e.png is a folder holding a readable PNG: it is listed by its name alone, it is marked
    // unreadable, and its inner.png is never listed.
    std::filesystem::create_directory(luts / "e.png");
    lut_test::write_png(luts / "e.png" / "inner.png", 1024, 32, 3);
    std::filesystem::create_directory(luts / "sub");
    lut_test::write_png(luts / "sub" / "deep.png", 1024, 32, 3);
    png(".png"); // a name that is all extension has none
    png("noext");

    // true means the folder itself could be listed, even though some of its entries turn out
    // unreadable.
    ASSERT_TRUE(lut::scan_folder(luts, library, catalogue));
    EXPECT_EQ(sorted_names(library), (Names{"a.png", "c.bmp", "e.png"}));
    EXPECT_TRUE(entry_named(library, "a.png")->readable);
    EXPECT_TRUE(entry_named(library, "c.bmp")->readable);
    EXPECT_FALSE(entry_named(library, "e.png")->readable);
}

// Same names as sorted_names but in the order the library holds them, for the tests that check
// ordering.
Names listed_names(const std::vector<lut::LutEntry>& entries)
{
    Names names;
    for (const lut::LutEntry& e : entries)
        names.push_back(e.path.filename().string());
    return names;
}

// Runs of digits compare by numeric value and letters compare without case; only when both agree
// do the raw bytes decide. For example, "look2" against "look10" compares 2 with 10 and is less,
// although '1' is below '2' as a byte.
TEST(NaturalOrder, DigitsCompareAsNumbersAndLettersWithoutCase)
{
    struct Case {
        const char* a;
        const char* b;
        bool less;
    };
    // "same.png" against itself must be false, so the order stays strict; "" before "a" and "ab"
    // before "abc" show that a shorter prefix sorts first.
    const Case cases[] = {
        {"look2.png", "look10.png", true},
        {"look10.png", "look2.png", false},
        {"a.png", "B.png", true},
        {"B.png", "a.png", false},
        {"look9.png", "Look10.png", true},
        {"v1.2.png", "v1.10.png", true},
        {"x007.png", "x7.png", true}, // same number: the bytes decide, zeros first
        {"x7.png", "x007.png", false},
        {"A.png", "a.png", true}, // same but for case: the bytes decide
        {"a.png", "A.png", false},
        {"ab.png", "abc.png", true},
        {"abc", "ab", false},
        {"99999999999999999999.png", "100000000000000000000.png", true}, // beyond 64 bits
        {"same.png", "same.png", false},
        {"", "a", true},
    };
    // The streamed names identify which row of the table failed.
    for (const Case& c : cases)
        EXPECT_EQ(lut::natural_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

// Traced order: look10.png and look010x.png hold equal numbers, 10 and 010, so the next characters
// decide and '.' sorts below 'x'; Look3.bmp falls between look2 and look10 because case is ignored
// and 2 < 3 < 10.
TEST_F(FolderScan, ListsInNaturalCaseInsensitiveOrder)
{
    const Names expected{"a1.png", "B2.png", "look2.png", "Look3.bmp", "look10.png", "look010x.png", "z.png"};
    // Created in an order unlike the expected one, so that a listing in
    // creation order cannot pass by chance.
    for (const char* name : {"z.png", "look10.png", "B2.png", "look010x.png", "look2.png", "a1.png"})
        png(name);
    // The BMP sits among the PNGs, which shows that both extensions share one ordering.
    lut_test::write_bmp(luts / "Look3.bmp", 1024, 32);
    ASSERT_TRUE(lut::scan_folder(luts, library, catalogue));
    EXPECT_EQ(listed_names(library), expected);
}

// A catalogue line applies only to the name it spells exactly: "OTHER.png" does not match
// other.png, and "wide.png" does not match Wide.png; files without a matching line get the
// automatic geometry for 2048 x 64, which is {1, 45, 45} here.
TEST_F(FolderScan, CatalogueSuppliesGeometryByExactName)
{
    // Only a file system that tells case apart holds Wide.png beside wide.png.
#ifdef _WIN32
    const Names automatic{"other.png"};
#else
    const Names automatic{"Wide.png", "other.png"};
#endif
    png("wide.png", 2048, 64);
    for (const std::string& name : automatic)
        png(name.c_str(), 2048, 64);
    // The C++ "\\0" puts a backslash and a zero into the file, and that pair separates labels,
    // giving Neutral and Contrast.
    lut_test::write_bytes(luts / "LUTs.csv", "wide.png,2,32,64,Neutral\\0Contrast\n"
                                             "wide.png,1,64,32,Later line\n"
                                             "OTHER.png,2,32,64,\n");
    ASSERT_TRUE(lut::scan_folder(luts, library, catalogue));
    const lut::LutEntry* wide = entry_named(library, "wide.png");
    ASSERT_NE(wide, nullptr);
    // Only the first wide.png line counts: {2, 32, 64}, not the later {1, 64, 32}.
    EXPECT_EQ((lut::Geometry{wide->atlas_count, wide->tile_size, wide->tile_amount}), (lut::Geometry{2, 32, 64}));
    for (const std::string& name : automatic) {
        const lut::LutEntry* e = entry_named(library, name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ((lut::Geometry{e->atlas_count, e->tile_size, e->tile_amount}), (lut::Geometry{1, 45, 45})) << name;
    }
    ASSERT_NE(lut::find_record(catalogue, "wide.png"), nullptr);
    // The labels also come from the first line; the later line's "Later line" is not kept.
    EXPECT_EQ(lut::find_record(catalogue, "wide.png")->labels, (Names{"Neutral", "Contrast"}));
}

// A missing path and a regular file in the folder's place both make scan_folder return false and
// leave both containers exactly as they were.
TEST_F(FolderScan, MissingOrUnlistableFolderKeepsThePreviousList)
{
    const std::filesystem::path file_not_folder = root.path() / "file";
    lut_test::write_bytes(file_not_folder, "LUTs as a file");
    for (const std::filesystem::path& folder : {root.path() / "missing", file_not_folder}) {
        // Each pass starts from the same single seeded entry, so the second path cannot pass
        // because of what the first one left behind.
        library.clear();
        catalogue.clear();
        keep_previous_list();
        EXPECT_FALSE(lut::scan_folder(folder, library, catalogue)) << folder;
        EXPECT_EQ(sorted_names(library), Names{"previous.png"}) << folder;
        EXPECT_NE(lut::find_record(catalogue, "previous.png"), nullptr) << folder;
    }
}

// Windows has no permission bits that std::filesystem can take away from a
// folder: there, read-only is all it sets.
#ifndef _WIN32
TEST_F(FolderScan, FolderWithoutPermissionKeepsThePreviousList)
{
    // Root can list a folder whatever its permission bits, so the scan would succeed and the test
    // would check nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root, which lists any folder";
    png("a.png");
    // a.png exists, but with every permission removed the folder cannot be listed.
    std::filesystem::permissions(luts, std::filesystem::perms::none);
    keep_previous_list();
    EXPECT_FALSE(lut::scan_folder(luts, library, catalogue));
    // Owner rights are restored before the checks, so the temporary folder and a.png can still be
    // removed when the test ends.
    std::filesystem::permissions(luts, std::filesystem::perms::owner_all);
    EXPECT_EQ(sorted_names(library), Names{"previous.png"});
}
#endif

// A scan of an empty folder succeeds and empties the library; with no LUTs.csv present, the
// catalogue records are kept.
TEST_F(FolderScan, EmptyFolderEmptiesTheListAndMissingCatalogueKeepsRecords)
{
    keep_previous_list();
    ASSERT_TRUE(lut::scan_folder(luts, library, catalogue));
    EXPECT_TRUE(library.empty());
    EXPECT_NE(lut::find_record(catalogue, "previous.png"), nullptr);

    // A LUTs.csv that exists but cannot be read as text makes the scan clear the catalogue instead
    // of keeping it, unlike a missing one.
    std::filesystem::create_directory(luts / "LUTs.csv"); // exists, cannot be read as text
    ASSERT_TRUE(lut::scan_folder(luts, library, catalogue));
    EXPECT_TRUE(catalogue.empty());
}

// Windows names are wide, and their narrow form is the code page's (the
// panel's test of an accented name).
#ifndef _WIN32
TEST_F(FolderScan, NamesThatAreNotUtf8AreListedByTheirBytes)
{
    // The name's bytes are not valid UTF-8; the entry is still readable, and its lut_id is the
    // zlib CRC-32 of those raw bytes.
    const std::string name = "\xff\xfe lut.png";
    png(name.c_str());
    ASSERT_TRUE(lut::scan_folder(luts, library, catalogue));
    ASSERT_EQ(library.size(), 1u);
    EXPECT_TRUE(library[0].readable);
    EXPECT_EQ(library[0].lut_id, lut_test::zlib_crc32(name));
}
#endif

TEST(SampleFolder, HoldsTheLooksItsCatalogueDescribes)
{
    // LUT_SAMPLES_DIR comes from the build and names the sample folder.
    const std::filesystem::path folder = LUT_SAMPLES_DIR;
    std::vector<lut::LutEntry> library;
    lut::Catalogue catalogue;
    // The .cube samples below show that this folder's scan also lists .cube files, each read as a
    // table.
    ASSERT_TRUE(lut::scan_folder(folder, library, catalogue));
    struct Expected {
        const char* name;
        bool readable;
        int32_t channels;
        lut::Geometry geometry;
        Names labels;
    };
    // not_an_image.png is listed but unreadable, with 0 channels and geometry {1, 1, 1};
    // grey_32.png keeps its single channel; each .cube of size N gets {1, N, N}.
    for (const Expected& x : {Expected{"identity_32.png", true, 3, {1, 32, 32}, {}},
                              Expected{"looks_3x32.png", true, 3, {3, 32, 32}, {"Warm", "Cold", "Monochrome"}},
                              Expected{"wide_2x64.png", true, 3, {2, 32, 64}, {"Neutral", "Contrast"}},
                              Expected{"grey_32.png", true, 1, {1, 32, 32}, {}},
                              Expected{"faded_32.bmp", true, 3, {1, 32, 32}, {"Faded"}},
                              Expected{"not_an_image.png", false, 0, {1, 1, 1}, {}},
                              Expected{"identity_17.cube", true, 3, {1, 17, 17}, {}},
                              Expected{"film_look_17.cube", true, 3, {1, 17, 17}, {}},
                              Expected{"soft_contrast_1d.cube", true, 3, {1, 33, 33}, {}},
                              Expected{"half_exposure_domain.cube", true, 3, {1, 9, 9}, {}}}) {
        const lut::LutEntry* e = entry_named(library, x.name);
        ASSERT_NE(e, nullptr) << x.name;
        EXPECT_EQ(e->readable, x.readable) << x.name;
        EXPECT_EQ(e->channels, x.channels) << x.name;
        EXPECT_EQ((lut::Geometry{e->atlas_count, e->tile_size, e->tile_amount}), x.geometry) << x.name;
        const lut::CatalogueRecord* record = lut::find_record(catalogue, x.name);
        // A file without a catalogue record counts as having no labels.
        EXPECT_EQ(record ? record->labels : Names{}, x.labels) << x.name;
    }
    // Ten matches the ten expected names, so no other file in the sample folder becomes an entry.
    EXPECT_EQ(library.size(), 10u);
}

// The strip is 32 tiles of 32 x 32: red follows x within a tile, green follows y, and blue follows
// the tile index x / 32.
TEST(SampleFolder, IdentityStripMapsTileToBlueAndPositionToRedGreen)
{
    const std::filesystem::path path = std::filesystem::path(LUT_SAMPLES_DIR) / "identity_32.png";
    FILE* file = std::fopen(path.string().c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // The pixels are used after fclose, so the decoded buffer does not depend on the file staying
    // open.
    const lut::DecodedImage image = lut::decode_rgba(file);
    std::fclose(file);
    ASSERT_TRUE(image.pixels);
    ASSERT_EQ(image.width, 1024);
    ASSERT_EQ(image.height, 32);
    // Maps 0..31 onto 0..255 rounding to the nearest value: i = 16 gives (4080 + 15) / 31 = 132,
    // where 16 * 255 / 31 is about 131.6; i = 31 gives 255.
    const auto level = [](int i) { return (i * 255 + 15) / 31; };
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 1024; ++x) {
            // Four bytes a pixel, rows 1024 pixels wide.
            const unsigned char* p = &image.pixels[(y * 1024 + x) * 4];
            ASSERT_EQ(p[0], level(x % 32)) << x << "," << y;
            ASSERT_EQ(p[1], level(y)) << x << "," << y;
            ASSERT_EQ(p[2], level(x / 32)) << x << "," << y;
            ASSERT_EQ(p[3], 255);
        }
    }
}

// read_lut_pixels lays an N-point cube table out as an N*N by N RGBA strip with the same axes as
// the PNG identity strip.
TEST(SampleFolder, CubeTablesBecomeTheStripsTheyDescribe)
{
    const std::filesystem::path folder = LUT_SAMPLES_DIR;
    // Rounds to the nearest level with std::lround: for n = 17, i = 8 gives 127.5, which rounds up
    // to 128.
    const auto level = [](int i, int n) { return static_cast<int>(std::lround(i * 255.0 / (n - 1))); };
    const lut::LutPixels identity = lut::read_lut_pixels(folder / "identity_17.cube", lut::LutSource::cube);
    ASSERT_NE(identity.data(), nullptr);
    ASSERT_EQ(identity.width, 17 * 17);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17 * 17; ++x) {
            // The offset is computed in size_t rather than int.
            const uint8_t* p = identity.data() + (static_cast<size_t>(y) * identity.width + x) * 4;
            ASSERT_EQ(p[0], level(x % 17, 17)) << x << "," << y;
            ASSERT_EQ(p[1], level(y, 17)) << x << "," << y;
            ASSERT_EQ(p[2], level(x / 17, 17)) << x << "," << y;
        }
    // The domain runs to 2 and the table halves: full input gives half.
    const lut::LutPixels half = lut::read_lut_pixels(folder / "half_exposure_domain.cube", lut::LutSource::cube);
    ASSERT_NE(half.data(), nullptr);
    // The last pixel of the last row is the corner where all three inputs are at their maximum;
    // half of 255 is 127.5, and the expected value is 128.
    const uint8_t* white = half.data() + (static_cast<size_t>(half.height - 1) * half.width + half.width - 1) * 4;
    EXPECT_EQ(white[0], 128);
    // These two tables are only required to load; their values are not checked.
    for (const char* name : {"film_look_17.cube", "soft_contrast_1d.cube"})
        EXPECT_NE(lut::read_lut_pixels(folder / name, lut::LutSource::cube).data(), nullptr) << name;
}

} // namespace
