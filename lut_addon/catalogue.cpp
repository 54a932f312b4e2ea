/*
 * Parses LUTs.csv lines into records and collects the valid ones in a map keyed by file name.
 * parse_catalogue_line first turns each backslash-zero pair into a newline. It then reads the file
 * name and three number fields comma by comma, and reads the rest as newline-separated labels.
 * read_catalogue feeds it one line at a time, stripping a trailing CR, and keeps the first valid
 * record per name; find_record looks one up.
 */
#include "catalogue.hpp"

#include <limits>
#include <optional>
#include <sstream>

namespace lut {

namespace {

// The inserted newline lets getline split the labels; a backslash not followed by '0' is copied as
// is, so "Warm\0Cold" becomes "Warm", newline, "Cold".
std::string with_label_breaks(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '0') {
            out += '\n';
            ++i;
        } else {
            out += line[i];
        }
    }
    return out;
}

// The same six characters isspace accepts in the C locale.
bool is_c_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// strtol's reading of a base-10 number, but refusing what strtol would turn
// into 0 or a clamped value: no digits, or a value outside int32_t.
std::optional<int32_t> parse_number(std::string_view field)
{
    size_t i = 0;
    while (i < field.size() && is_c_space(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    // The negative limit is 2147483648, so -2147483648 itself is accepted; magnitude stays within
    // int64_t because it is checked after every digit.
    const int64_t limit = negative ? -int64_t{std::numeric_limits<int32_t>::min()}
                                   : int64_t{std::numeric_limits<int32_t>::max()};
    int64_t magnitude = 0;
    size_t digits = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i, ++digits) {
        magnitude = magnitude * 10 + (field[i] - '0');
        // For "2147483648" without a sign, the check fails only at the last digit.
        if (magnitude > limit)
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

std::string_view trim_spaces(std::string_view text)
{
    // Only spaces are trimmed; other white space is judged separately by has_visible_character.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

bool has_visible_character(std::string_view text)
{
    for (const char c : text) {
        if (!is_c_space(c))
            return true;
    }
    return false;
}

} // namespace

CatalogueRecord parse_catalogue_line(std::string_view line)
{
    CatalogueRecord record;
    std::istringstream stream(with_label_breaks(line));

    std::getline(stream, record.file_name, ',');
    // good() is false when getline reached the end of the line without a comma, so a line with no
    // comma is invalid.
    record.valid = stream.good();

    // Each number field ends at a comma; one that ends the line is still
    // stored, but the record is then incomplete.
    for (int32_t* field : {&record.atlas_count, &record.tile_size, &record.tile_amount}) {
        if (!record.valid)
            break;
        std::string text;
        std::getline(stream, text, ',');
        const std::optional<int32_t> number = parse_number(text);
        if (number)
            *field = *number;
        // The last number needs a comma after it to leave the stream good, which is why the fourth
        // comma is required even without labels.
        record.valid = stream.good() && number.has_value();
    }

    if (record.valid) {
        std::string label;
        // Splits on the newlines made by with_label_breaks, because read_catalogue has already
        // removed the line's own newline.
        while (stream.good() && std::getline(stream, label, '\n')) {
            const std::string_view trimmed = trim_spaces(label);
            if (has_visible_character(trimmed))
                record.labels.emplace_back(trimmed);
        }
    }
    return record;
}

void read_catalogue(std::istream& stream, Catalogue& catalogue)
{
    catalogue.clear();
    std::string line;
    while (stream.good() && std::getline(stream, line)) {
        // Text mode on Windows drops the CR of CR LF; do the same everywhere.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        CatalogueRecord record = parse_catalogue_line(line);
        if (record.valid)
            catalogue.try_emplace(record.file_name, std::move(record));
    }
}

const CatalogueRecord* find_record(const Catalogue& catalogue, std::string_view file_name)
{
    const auto found = catalogue.find(file_name);
    // The pointer stays valid until the catalogue is cleared, which read_catalogue does first.
    return found == catalogue.end() ? nullptr : &found->second;
}

} // namespace lut
