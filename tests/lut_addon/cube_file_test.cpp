// .cube files: the parser's keywords and errors, the header reader of the
// scan, and the strip a table becomes.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cube_file.hpp"
#include "file_names.hpp"
#include "lut_strip.hpp"
#include "test_files.hpp"

namespace {

// Data lines of a 3D table of size n whose entry i holds (i, 0.5, 1 - i/n^3).
std::string counting_data(int n, const char* line_end = "\n")
{
    // With n = 2 there are 8 entries. std::to_string writes six decimals, so entry 3 reads
    // "0.375000 0.5 0.625000", the value checked in ReadsEveryKeywordAndTheDataInOrder.
    std::string text;
    const int count = n * n * n;
    for (int i = 0; i < count; ++i)
        text += std::to_string(static_cast<double>(i) / count) + " 0.5 " +
                std::to_string(1.0 - static_cast<double>(i) / count) + line_end;
    return text;
}

// Red varies fastest, then green, then blue, so entry r + g*n + b*n*n holds (r, g, b)/(n-1), each
// channel running from 0 to 1 in n steps.
std::string identity_data(int n)
{
    std::string text;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                text += std::to_string(r / double(n - 1)) + " " + std::to_string(g / double(n - 1)) + " " +
                        std::to_string(b / double(n - 1)) + "\n";
    return text;
}

TEST(CubeParser, ReadsEveryKeywordAndTheDataInOrder)
{
    struct Case {
        const char* name;
        std::string text;
        lut::CubeKind kind;
        int32_t size;
        std::string title;
        std::array<float, 3> min;
        std::array<float, 3> max;
    };
    const std::array<float, 3> zero{0, 0, 0};
    const std::array<float, 3> one{1, 1, 1};
    // LUT_3D_INPUT_RANGE and LUT_1D_INPUT_RANGE each give one range that the parser copies to all
    // three channels of domain_min and domain_max. DOMAIN_MIN and DOMAIN_MAX set each channel
    // separately.
    const std::vector<Case> cases = {
        {"3D, LF", "LUT_3D_SIZE 2\n" + counting_data(2), lut::CubeKind::three_d, 2, "", zero, one},
        {"CR LF, comments and blanks anywhere",
         "# made by hand\r\n\r\nTITLE \"Warm # not a comment\"\r\n  LUT_3D_SIZE 2  # two\r\n" +
             counting_data(2, "\r\n").insert(0, "# between\r\n\r\n"),
         lut::CubeKind::three_d, 2, "Warm # not a comment", zero, one},
        {"1D", "LUT_1D_SIZE 3\n0 0 0\n0.5 0.5 0.5\n1 1 1\n", lut::CubeKind::one_d, 3, "", zero, one},
        {"domain", "DOMAIN_MIN 0 -0.5 0.25\nDOMAIN_MAX 2 1 4\nLUT_3D_SIZE 2\n" + counting_data(2),
         lut::CubeKind::three_d, 2, "", {0, -0.5f, 0.25f}, {2, 1, 4}},
        {"3D input range", "LUT_3D_INPUT_RANGE -1 3\nLUT_3D_SIZE 2\n" + counting_data(2), lut::CubeKind::three_d,
         2, "", {-1, -1, -1}, {3, 3, 3}},
        {"1D input range", "LUT_1D_SIZE 2\nLUT_1D_INPUT_RANGE 0 4\n0 0 0\n1 1 1", lut::CubeKind::one_d, 2, "",
         zero, {4, 4, 4}},
    };
    for (const Case& c : cases) {
        const lut::CubeFile cube = lut::parse_cube(c.text);
        ASSERT_TRUE(cube.ok) << c.name << ": line " << cube.line << " " << (cube.detail ? cube.detail : "");
        EXPECT_EQ(cube.kind, c.kind) << c.name;
        EXPECT_EQ(cube.size, c.size) << c.name;
        EXPECT_EQ(cube.title, c.title) << c.name;
        EXPECT_EQ(cube.domain_min, c.min) << c.name;
        EXPECT_EQ(cube.domain_max, c.max) << c.name;
        // A 3D table holds size^3 entries and a 1D table size entries, three floats each. For the
        // 3D cases that is 2^3 * 3 = 24 floats.
        EXPECT_EQ(cube.values.size(), static_cast<size_t>(lut::cube_entry_count(c.kind, c.size) * 3)) << c.name;
    }
    // Case 1 interleaves comments, blank lines and CR LF endings, yet entry 3 still starts at
    // float 9, because only data lines advance the index.
    const lut::CubeFile cube = lut::parse_cube(cases[1].text);
    EXPECT_FLOAT_EQ(cube.values[3 * 3], 3.0f / 8); // entry 3, red
    EXPECT_FLOAT_EQ(cube.values[3 * 3 + 1], 0.5f);
    EXPECT_FLOAT_EQ(cube.values[3 * 3 + 2], 1.0f - 3.0f / 8);
}

TEST(CubeParser, ReadsNumbersAsStrtodDoesInTheCLocale)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Hex floats count as numbers, and 1e-400 succeeds as an underflow to zero. "0.25x" and "0,25"
    // fail because the whole token must be consumed.
    const Case cases[] = {
        {"0.25", true, 0.25}, {"+0.25", true, 0.25},   {"-.5", true, -0.5},     {"1.", true, 1.0},
        {"2.5e-1", true, 0.25}, {"25E-2", true, 0.25}, {"0x1p-2", true, 0.25},  {"-0X.8", true, -0.5},
        {"1e-400", true, 0.0},  {"0,25", false, 0},    {"0.25x", false, 0},     {"--1", false, 0},
        {"+-1", false, 0},      {"", false, 0},        {"0x", false, 0},        {"abc", false, 0},
    };
    for (const Case& c : cases) {
        double value = -99;
        EXPECT_EQ(lut::parse_cube_number(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
    // Non-finite values still parse here. parse_cube is what rejects them, with "number not
    // finite".
    for (const char* not_finite : {"inf", "-INFINITY", "nan", "1e400"}) {
        double value = 0;
        EXPECT_TRUE(lut::parse_cube_number(not_finite, value)) << not_finite;
        EXPECT_FALSE(std::isfinite(value)) << not_finite;
    }
}

// localedef and LOCPATH are glibc's; Windows builds read numbers through the
// same C-locale parser.
#if !defined(_WIN32)
TEST(CubeParser, DecimalPointsStayPointsUnderADecimalCommaLocale)
{
    // A locale of our own, so that the test needs none installed.
    const lut_test::TempFolder folder;
    // localedef builds the locale inside the temporary folder, and LOCPATH points glibc at it, so
    // setlocale succeeds without a system-wide install.
    const std::string make = "localedef -i de_DE -f UTF-8 '" + (folder.path() / "de_DE.UTF-8").string() +
                             "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here";
    ::setenv("LOCPATH", folder.path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    // Shows the comma locale really is in force: plain strtod reads "0.5" as 0. A pass below
    // therefore means parse_cube does not depend on the process locale.
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0); // the locale is in force: strtod stops at the point
    const lut::CubeFile cube = lut::parse_cube("LUT_1D_SIZE 2\n0.25 0.5 0.75\n1.5e-1 0x1p-1 1\n");
    // Restored before any assertion can return early, so later tests never run under the comma
    // locale.
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    ASSERT_TRUE(cube.ok) << cube.line << " " << (cube.detail ? cube.detail : "");
    EXPECT_EQ(cube.values, (std::vector<float>{0.25f, 0.5f, 0.75f, 0.15f, 0.5f, 1.0f}));
}
#endif

TEST(CubeParser, BrokenFilesSayWhereAndWhy)
{
    struct Case {
        const char* name;
        std::string text;
        lut::LutReason reason;
        int32_t line;
        std::string detail;
    };
    // The 8 data lines of a size-2 3D table, the valid body most broken cases append.
    const std::string two = counting_data(2);
    const std::vector<Case> cases = {
        {"size below 2", "LUT_3D_SIZE 1\n0 0 0\n", lut::LutReason::bad_cube_line, 1, "size below 2"},
        {"3D size above 128", "LUT_3D_SIZE 129\n", lut::LutReason::bad_cube_line, 1, "3D size above 128"},
        {"1D size above 65536", "LUT_1D_SIZE 65537\n", lut::LutReason::bad_cube_line, 1, "1D size above 65536"},
        {"size not whole", "LUT_3D_SIZE 2.5\n", lut::LutReason::bad_cube_line, 1, "size not a whole number"},
        {"size out of range", "LUT_3D_SIZE 99999999999999999999\n", lut::LutReason::bad_cube_line, 1,
         "3D size above 128"},
        {"second size", "LUT_3D_SIZE 2\nLUT_1D_SIZE 2\n", lut::LutReason::bad_cube_line, 2, "second size keyword"},
        {"keyword after data", "LUT_3D_SIZE 2\n0 0 0\nTITLE \"late\"\n" + two, lut::LutReason::bad_cube_line, 3,
         "keyword after the data"},
        {"domain after data", "LUT_3D_SIZE 2\n0 0 0\nDOMAIN_MIN 0 0 0\n" + two, lut::LutReason::bad_cube_line, 3,
         "keyword after the data"},
        {"data before size", "# hello\n0 0 0\nLUT_3D_SIZE 2\n", lut::LutReason::bad_cube_line, 2,
         "data before the size keyword"},
        {"no size at all", "# only a comment\n", lut::LutReason::bad_cube_line, 1, "no size keyword"},
        {"too few data lines", "LUT_3D_SIZE 2\n" + two.substr(0, two.rfind('\n', two.size() - 2) + 1),
         lut::LutReason::truncated, 0, ""},
        {"too many data lines", "LUT_3D_SIZE 2\n" + two + "1 1 1\n", lut::LutReason::bad_cube_line, 10,
         "more data lines than the size calls for"},
        {"two numbers", "LUT_3D_SIZE 2\n0 0\n" + two, lut::LutReason::bad_cube_line, 2, "fewer than three numbers"},
        {"four numbers", "LUT_3D_SIZE 2\n0 0 0 0\n" + two, lut::LutReason::bad_cube_line, 2,
         "more than three numbers"},
        {"not a number", "LUT_3D_SIZE 2\n0 zero 0\n" + two, lut::LutReason::bad_cube_line, 2, "not a number"},
        {"decimal comma", "LUT_3D_SIZE 2\n0,5 0 0\n" + two, lut::LutReason::bad_cube_line, 2, "not a number"},
        {"nan", "LUT_3D_SIZE 2\n" + two.substr(0, 20) + "\nnan 0 0\n" + two, lut::LutReason::bad_cube_line, 3,
         "number not finite"},
        {"infinite domain", "DOMAIN_MAX inf 1 1\nLUT_3D_SIZE 2\n" + two, lut::LutReason::bad_cube_line, 1,
         "number not finite"},
        {"domain beyond a float", "DOMAIN_MIN -4e42 0 0\nLUT_3D_SIZE 2\n" + two, lut::LutReason::bad_cube_line, 1,
         "number not finite"},
        {"value beyond a float", "LUT_3D_SIZE 2\n1e39 0 0\n" + two, lut::LutReason::bad_cube_line, 2,
         "number not finite"},
        {"domain too wide for a float", "DOMAIN_MIN -3e38 0 0\nDOMAIN_MAX 3e38 1 1\nLUT_3D_SIZE 2\n" + two,
         lut::LutReason::bad_cube_line, 2, "domain minimum not below maximum"},
        {"empty domain", "DOMAIN_MIN 0 1 0\nDOMAIN_MAX 1 1 1\nLUT_3D_SIZE 2\n" + two,
         lut::LutReason::bad_cube_line, 2, "domain minimum not below maximum"},
        {"title without quotes", "TITLE Warm\nLUT_3D_SIZE 2\n" + two, lut::LutReason::bad_cube_line, 1,
         "title not in quotes"},
        {"binary garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), lut::LutReason::bad_cube_line, 1,
         "data before the size keyword"},
        {"empty", "", lut::LutReason::bad_cube_line, 0, "no size keyword"},
    };
    for (const Case& c : cases) {
        const lut::CubeFile cube = lut::parse_cube(c.text);
        EXPECT_FALSE(cube.ok) << c.name;
        EXPECT_EQ(cube.reason, c.reason) << c.name;
        // Position and detail are compared only for bad_cube_line, because a truncated result
        // carries neither.
        if (c.reason == lut::LutReason::bad_cube_line) {
            EXPECT_EQ(cube.line, c.line) << c.name;
            EXPECT_EQ(std::string(cube.detail ? cube.detail : ""), c.detail) << c.name;
        }
    }
}

TEST(CubeParser, ASizeIsNotTrustedBeforeTheTextCanHoldItsData)
{
    // 128^3 entries would take 25 MB of floats; the text holds two lines.
    const lut::CubeFile cube = lut::parse_cube("LUT_3D_SIZE 128\n0 0 0\n1 1 1\n");
    // At 128^3 = 2,097,152 entries of 12 bytes, the size alone asks for 25,165,824 bytes. A
    // capacity of 0 shows nothing was reserved before the data was counted.
    EXPECT_EQ(cube.reason, lut::LutReason::truncated);
    EXPECT_EQ(cube.values.capacity(), 0u);
}

TEST(CubeReasons, ReadAsOneLine)
{
    char text[64];
    // Reason, line and detail are joined into one message. A line of 0 gives "bad .cube file:"
    // instead of "bad .cube line N:".
    lut::describe_reason(lut::LutReason::bad_cube_line, 12, "number not finite", text, sizeof text);
    EXPECT_STREQ(text, "bad .cube line 12: number not finite");
    lut::describe_reason(lut::LutReason::pnm_16_bit, 0, nullptr, text, sizeof text);
    EXPECT_STREQ(text, "16-bit PNM not supported");
    lut::describe_reason(lut::LutReason::folder, 0, nullptr, text, sizeof text);
    EXPECT_STREQ(text, "folder not readable");
    // A 20-byte buffer holds 19 characters plus the terminator, and "bad .cube file: no " is
    // exactly 19.
    lut::describe_reason(lut::LutReason::bad_cube_line, 0, "no size keyword in the first 64 KB", text, 20);
    EXPECT_STREQ(text, "bad .cube file: no "); // cut to the buffer, terminated
}

class CubeFiles : public testing::Test {
protected:
    lut_test::TempFolder folder;

    // Writes the bytes, reopens them through open_for_reading and runs only the header reader. The
    // file is closed before returning, so each call stands alone.
    lut::CubeFile header_of(const std::string& name, const std::string& bytes) const
    {
        lut_test::write_bytes(folder.path() / name, bytes);
        FILE* file = lut::open_for_reading(folder.path() / name);
        EXPECT_NE(file, nullptr);
        lut::CubeFile cube = lut::read_cube_header(file);
        std::fclose(file);
        return cube;
    }
};

TEST_F(CubeFiles, TheHeaderReaderStopsAtTheDataButChecksTheFileCanHoldIt)
{
    const std::string body = identity_data(17);
    // 17^3 = 4913 identity lines follow the header. The header reader stops at the size and leaves
    // values empty.
    lut::CubeFile cube = header_of("ok.cube", "TITLE \"Look\"\nLUT_3D_SIZE 17\n" + body);
    EXPECT_TRUE(cube.ok);
    EXPECT_EQ(cube.size, 17);
    EXPECT_EQ(cube.title, "Look");
    EXPECT_TRUE(cube.values.empty());

    // Comments longer than the first read still lead to the size.
    cube = header_of("long.cube", std::string(5000, '#') + "\n# more\nLUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
    EXPECT_TRUE(cube.ok);
    EXPECT_EQ(cube.kind, lut::CubeKind::one_d);

    // The header reader knows only the shortest a data line can be; the
    // whole parse finds the rest.
    cube = header_of("short.cube", "LUT_3D_SIZE 17\n" + body.substr(0, body.size() / 8));
    EXPECT_FALSE(cube.ok);
    EXPECT_EQ(cube.reason, lut::LutReason::truncated);

    // Keywords with no data: the file cannot hold the 8 lines a size-2 table needs.
    cube = header_of("keywords.cube", "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 0\n");
    EXPECT_EQ(cube.reason, lut::LutReason::truncated);

    cube = header_of("bad.cube", "LUT_3D_SIZE 300\n" + body);
    EXPECT_EQ(cube.reason, lut::LutReason::bad_cube_line);
    EXPECT_EQ(cube.line, 1);

    // 70,000 bytes with no newline or keyword run past the first 64 KB the header reader searches,
    // so it gives up with a bad line.
    cube = header_of("endless.cube", std::string(70000, '#'));
    EXPECT_EQ(cube.reason, lut::LutReason::bad_cube_line);

    // Empty input is truncated here, whereas parse_cube reports "no size keyword" for it.
    cube = header_of("empty.cube", "");
    EXPECT_EQ(cube.reason, lut::LutReason::truncated);
}

TEST_F(CubeFiles, AFileOfTwoGigabytesIsTooLargeWithoutBeingRead)
{
    const std::filesystem::path path = folder.path() / "huge.cube";
    lut_test::write_bytes(path, "LUT_3D_SIZE 2\n");
    // uintmax_t{2} << 30 is 2 GiB, and both readers must refuse it by size alone.
    std::filesystem::resize_file(path, uintmax_t{2} << 30); // sparse: nothing is written
    for (lut::CubeFile (*read)(FILE*) : {&lut::read_cube_header, &lut::read_cube_file}) {
        FILE* file = lut::open_for_reading(path);
        ASSERT_NE(file, nullptr);
        const lut::CubeFile cube = read(file);
        std::fclose(file);
        EXPECT_EQ(cube.reason, lut::LutReason::too_large);
    }
}

TEST(CubeStrip, ThreeDTableBecomesTilesOfBlueWithRedAcrossAndGreenDown)
{
    const int n = 3;
    const lut::CubeFile cube = lut::parse_cube("LUT_3D_SIZE 3\n" + counting_data(n));
    ASSERT_TRUE(cube.ok);
    const lut::StripPixels strip = lut::cube_strip(cube);
    // A 3D strip lays n tiles of n×n side by side: for n = 3, width 9 and height 3.
    ASSERT_EQ(strip.width, n * n);
    ASSERT_EQ(strip.height, n);
    ASSERT_EQ(strip.size, n);
    // Each channel is stored as lround(v * 255), and alpha is 255 everywhere.
    const auto byte = [](float v) { return static_cast<int>(std::lround(v * 255)); };
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                const size_t entry = static_cast<size_t>(r + g * n + b * n * n);
                // Entry r + g*n + b*n*n sits at row g, column b*n + r. For example, r = 2, g = 1,
                // b = 2 is entry 23, at row 1, column 8.
                const uint8_t* p = &strip.rgba[(static_cast<size_t>(g) * strip.width + b * n + r) * 4];
                EXPECT_EQ(p[0], byte(cube.values[entry * 3])) << r << g << b;
                EXPECT_EQ(p[1], byte(cube.values[entry * 3 + 1])) << r << g << b;
                EXPECT_EQ(p[2], byte(cube.values[entry * 3 + 2])) << r << g << b;
                EXPECT_EQ(p[3], 255);
            }
}

TEST(CubeStrip, OneDCurvesAreAppliedAtAGridOf33AndValuesClamped)
{
    // Red doubled (clamped above 0.5), green as is, blue inverted.
    const lut::CubeFile cube = lut::parse_cube("LUT_1D_SIZE 3\n0 0 1\n1 0.5 0.5\n2 1 0\n");
    ASSERT_TRUE(cube.ok);
    const lut::StripPixels strip = lut::cube_strip(cube);
    // A 1D table is sampled on a 33-point grid per axis, giving 33 tiles of 33×33 and a width of
    // 1089.
    ASSERT_EQ(strip.width, 33 * 33);
    ASSERT_EQ(strip.height, 33);
    for (int level : {0, 8, 16, 24, 32}) {
        const float u = level / 32.0f;
        // Red varies across a tile, green down it, blue from tile to tile.
        const uint8_t* across = &strip.rgba[static_cast<size_t>(level) * 4];
        const uint8_t* down = &strip.rgba[static_cast<size_t>(level) * strip.width * 4];
        const uint8_t* tile = &strip.rgba[static_cast<size_t>(level) * 33 * 4];
        // At level 16, u = 0.5: red 2u = 1 gives 255, while green and blue give lround(127.5) =
        // 128.
        EXPECT_EQ(across[0], std::lround(std::min(2 * u, 1.0f) * 255)) << level;
        EXPECT_EQ(down[1], std::lround(u * 255)) << level;
        EXPECT_EQ(tile[2], std::lround((1 - u) * 255)) << level;
    }
}

TEST(CubeStrip, ADomainIsResampledOntoTheUnitGrid)
{
    // Identity over [0, 2]: the [0, 1] grid reads the table's first half.
    const lut::CubeFile cube = lut::parse_cube("DOMAIN_MAX 2 2 2\nLUT_3D_SIZE 2\n" + identity_data(2));
    ASSERT_TRUE(cube.ok);
    const lut::StripPixels strip = lut::cube_strip(cube);
    ASSERT_EQ(strip.width, 4);
    // Row 1, column 3 is the last pixel of tile b = 1, with r = g = 1. Input 1 lies halfway across
    // [0, 2], so each channel reads 0.5, stored as 128.
    const uint8_t* last = &strip.rgba[(static_cast<size_t>(1) * strip.width + 3) * 4]; // r = g = b = 1
    EXPECT_EQ(last[0], 128);
    EXPECT_EQ(last[1], 128);
    EXPECT_EQ(last[2], 128);
}

// k is returned only when both sides equal k^3 and k^3 is not also a perfect square. 64 = 8^2,
// 4096 = 64^2, 729 = 27^2 and 1 therefore give 0, as do unequal sides and 0.
TEST(SquareGrid, OnlyCubeSidesThatAreNoSquaresAreGrids)
{
    struct Case {
        int32_t width;
        int32_t height;
        int32_t k;
    };
    for (const Case& c : {Case{512, 512, 8}, Case{8, 8, 2}, Case{27, 27, 3}, Case{1728, 1728, 12},
                          Case{64, 64, 0}, Case{4096, 4096, 0}, Case{729, 729, 0}, Case{512, 256, 0},
                          Case{1024, 32, 0}, Case{1, 1, 0}, Case{0, 0, 0}})
        EXPECT_EQ(lut::square_grid_root(c.width, c.height), c.k) << c.width << "x" << c.height;
}

} // namespace
