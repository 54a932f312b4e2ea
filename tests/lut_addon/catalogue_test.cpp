// Reading catalogue lines and whole catalogue files.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "catalogue.hpp"

namespace {

using Labels = std::vector<std::string>;

// The expected record for one line. Fields the parser never reaches keep its defaults, which the
// cases show as atlas_count 1 and both sizes 0.
struct LineCase {
    std::string line;
    std::string file_name;
    int32_t atlas_count;
    int32_t tile_size;
    int32_t tile_amount;
    Labels labels;
    bool valid;
};

// Lets gtest name a failing parameter by its quoted line text rather than by a byte dump.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << '"' << c.line << '"';
}

class CatalogueLine : public testing::TestWithParam<LineCase> {};

TEST_P(CatalogueLine, ParsesIntoRecord)
{
    const LineCase& c = GetParam();
    // Parses one line on its own, with no catalogue involved.
    const lut::CatalogueRecord r = lut::parse_catalogue_line(c.line);
    EXPECT_EQ(r.file_name, c.file_name);
    EXPECT_EQ(r.atlas_count, c.atlas_count);
    EXPECT_EQ(r.tile_size, c.tile_size);
    EXPECT_EQ(r.tile_amount, c.tile_amount);
    EXPECT_EQ(r.labels, c.labels);
    EXPECT_EQ(r.valid, c.valid);
}

// In these strings "\\0" is a backslash followed by a zero, the catalogue's label break. In the
// file-name case it turns into a newline, and in a number field it acts as leading white space:
// "\\03" reads as 3. A backslash not followed by 0 stays literal, so "back\\slash\\\\0end" gives
// "back\slash\" and "end".
INSTANTIATE_TEST_SUITE_P(
    Lines, CatalogueLine,
    testing::Values(
        // The worked examples of the format.
        LineCase{"film.png,4,32,32,Warm\\0Cold\\0 Teal and orange ", "film.png", 4, 32, 32,
                 {"Warm", "Cold", "Teal and orange"}, true},
        LineCase{"film.png,4,32,32,Warm, soft\\0\\0  \\0Cold", "film.png", 4, 32, 32, {"Warm, soft", "Cold"}, true},
        LineCase{"film.png, 4 ,32,32,", "film.png", 4, 32, 32, {}, true},
        LineCase{"film.png,4,32,32", "film.png", 4, 32, 32, {}, false},
        LineCase{"film.png,4", "film.png", 4, 0, 0, {}, false},
        // Structure: no comma, nothing at all, untrimmed names, a name with a label break.
        LineCase{"film.png", "film.png", 1, 0, 0, {}, false},
        LineCase{"", "", 1, 0, 0, {}, false},
        LineCase{" Film Grain.png ,1,32,32,", " Film Grain.png ", 1, 32, 32, {}, true},
        LineCase{"a\\0b.png,1,32,32,x", "a\nb.png", 1, 32, 32, {"x"}, true},
        // Number fields: empty, not a number, a header line, outside 32 bits.
        LineCase{"film.png,", "film.png", 1, 0, 0, {}, false},
        LineCase{"film.png,4,,32,", "film.png", 4, 0, 0, {}, false},
        LineCase{"file,count,size,amount,", "file", 1, 0, 0, {}, false},
        LineCase{"film.png,-,32,32,", "film.png", 1, 0, 0, {}, false},
        LineCase{"film.png,2147483648,32,32,", "film.png", 1, 0, 0, {}, false},
        LineCase{"film.png,1,-2147483649,32,", "film.png", 1, 0, 0, {}, false},
        LineCase{"film.png,99999999999999999999,32,32,", "film.png", 1, 0, 0, {}, false},
        // Number fields the strtol way: limits, signs, white space, trailing text.
        LineCase{"film.png,2147483647,-2147483648,+7,", "film.png", 2147483647, -2147483648, 7, {}, true},
        LineCase{"film.png,-1,-32,-32,", "film.png", -1, -32, -32, {}, true},
        LineCase{"film.png,\t 3x,32 px,0032 ,", "film.png", 3, 32, 32, {}, true},
        LineCase{"film.png,\\03,32,32,", "film.png", 3, 32, 32, {}, true},
        // Labels: tabs are kept around text, a tab-only label is dropped, a
        // trailing break adds nothing, commas belong to the label.
        LineCase{"film.png,2,32,32,\tWarm\t\\0\t\t\\0Cold", "film.png", 2, 32, 32, {"\tWarm\t", "Cold"}, true},
        LineCase{"film.png,1,32,32,Warm\\0", "film.png", 1, 32, 32, {"Warm"}, true},
        LineCase{"film.png,1,32,32,a,b,c", "film.png", 1, 32, 32, {"a,b,c"}, true},
        LineCase{"film.png,1,32,32,back\\slash\\\\0end", "film.png", 1, 32, 32, {"back\\slash\\", "end"}, true}));

TEST(CatalogueFile, KeepsValidLinesWithTheFirstLinePerName)
{
    // The first film.png line wins and the later one is ignored. "not a record" and "film.png,1"
    // are invalid and skipped, while grey.png's empty label field is still valid.
    std::istringstream file("film.png,2,32,32,First\r\n"
                            "not a record\n"
                            "film.png,3,32,32,Second\n"
                            "grey.png,1,32,32,\n"
                            "film.png,1\n"
                            "wide.png,2,32,64,Neutral\\0Contrast");
    lut::Catalogue catalogue;
    // An entry present before the read must not survive it.
    catalogue["old.png"] = lut::parse_catalogue_line("old.png,1,32,32,");
    lut::read_catalogue(file, catalogue);

    // Three of the six lines survive: film.png, grey.png and wide.png. old.png is gone.
    ASSERT_EQ(catalogue.size(), 3u);
    EXPECT_EQ(lut::find_record(catalogue, "old.png"), nullptr);
    const lut::CatalogueRecord* film = lut::find_record(catalogue, "film.png");
    ASSERT_NE(film, nullptr);
    EXPECT_EQ(film->atlas_count, 2);
    EXPECT_EQ(film->labels, Labels{"First"}); // no CR left from the CR LF
    ASSERT_NE(lut::find_record(catalogue, "grey.png"), nullptr);
    const lut::CatalogueRecord* wide = lut::find_record(catalogue, "wide.png");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->labels, (Labels{"Neutral", "Contrast"}));
}

TEST(CatalogueFile, LooksUpNamesByExactBytes)
{
    // Names are neither case-folded nor trimmed, so "Film.png" and "film.png " are two separate
    // keys and plain "film.png" matches neither.
    std::istringstream file("Film.png,1,32,32,\nfilm.png ,1,32,32,\n");
    lut::Catalogue catalogue;
    lut::read_catalogue(file, catalogue);
    EXPECT_EQ(lut::find_record(catalogue, "film.png"), nullptr);
    EXPECT_NE(lut::find_record(catalogue, "Film.png"), nullptr);
    EXPECT_NE(lut::find_record(catalogue, "film.png "), nullptr);
}

TEST(CatalogueFile, UnreadableStreamEmptiesTheCatalogue)
{
    std::istringstream file("film.png,1,32,32,\n");
    // badbit makes the stream fail from its first read. Even then, read_catalogue clears what the
    // catalogue held before.
    file.setstate(std::ios::badbit);
    lut::Catalogue catalogue;
    catalogue["old.png"] = lut::parse_catalogue_line("old.png,1,32,32,");
    lut::read_catalogue(file, catalogue);
    EXPECT_TRUE(catalogue.empty());
}

} // namespace
