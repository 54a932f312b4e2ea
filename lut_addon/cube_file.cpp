/*
 * Parses .cube lookup-table text into a CubeFile, either whole or only as far as the header. A
 * Parser is fed text through run, which splits it into lines and hands each to take_line. Keyword
 * lines go to their handlers and every other line goes to take_data, and the first failure sets
 * done_ and stops the run. read_cube_file reads the whole file and parses it once.
 * read_cube_header reads 4096 bytes and parses them with a fresh header-only Parser, reading up to
 * 64 KB only while no size keyword has turned up. Both check that the text left after the header
 * can hold the data lines the size calls for, and the values are reserved only after that check
 * passes.
 */
#include "cube_file.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace lut {

namespace {

// "0 0 0" and its line end: the shortest a data line can be.
constexpr int64_t min_data_line_bytes = 6;
// Size of the header reader's first read, taken into a stack buffer before any heap string is
// used.
constexpr size_t first_header_read = 4096;

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The next blank-separated token of `text`, which loses it.
std::string_view next_token(std::string_view& text)
{
    // Leading blanks are dropped first, so a token is empty only when nothing but blanks remains.
    text = trim(text);
    size_t end = 0;
    while (end < text.size() && !is_blank(text[end]))
        ++end;
    const std::string_view token = text.substr(0, end);
    text.remove_prefix(end);
    return token;
}

// The word must end at the line's end, a blank or a quote, so TITLE followed directly by a quote
// matches while TITLES does not.
bool starts_with_word(std::string_view line, std::string_view word)
{
    return line.starts_with(word) && (line.size() == word.size() || is_blank(line[word.size()]) ||
                                      line[word.size()] == '"');
}

enum class Keyword { none, title, size_3d, size_1d, domain_min, domain_max, range_3d, range_1d };

// Exact, case-sensitive match; any other first token, a number included, yields none and so makes
// the line a data line.
Keyword keyword_of(std::string_view token)
{
    struct Named {
        std::string_view name;
        Keyword keyword;
    };
    static constexpr Named names[] = {
        {"TITLE", Keyword::title},           {"LUT_3D_SIZE", Keyword::size_3d},
        {"LUT_1D_SIZE", Keyword::size_1d},   {"DOMAIN_MIN", Keyword::domain_min},
        {"DOMAIN_MAX", Keyword::domain_max}, {"LUT_3D_INPUT_RANGE", Keyword::range_3d},
        {"LUT_1D_INPUT_RANGE", Keyword::range_1d},
    };
    for (const Named& n : names)
        if (token == n.name)
            return n.keyword;
    return Keyword::none;
}

// One Parser serves one pass over one text: its counters and the CubeFile it fills are never
// reset, so the header reader builds a new one for each longer read.
class Parser {
public:
    explicit Parser(bool header_only) : header_only_(header_only) {}

    // Parses whole lines of `text`; true while the header reader should go
    // on. `at_end`: the text is all the file holds.
    void run(std::string_view text, bool at_end)
    {
        size_t at = 0;
        // Stopping on done_ keeps the line of the first failure as the one reported.
        while (at < text.size() && !done_) {
            size_t end = text.find('\n', at);
            if (end == std::string_view::npos) {
                if (!at_end)
                    break; // a partial line: the header reader reads more
                end = text.size();
            }
            std::string_view line = text.substr(at, end - at);
            // Removing the carriage return makes CR LF lines read like LF ones.
            if (line.ends_with('\r'))
                line.remove_suffix(1);
            ++line_number_;
            line_start_ = at;
            // Bytes from this line's start to the end of the text, this line included; start_data
            // compares it with what the data lines need.
            remaining_ = static_cast<int64_t>(text.size() - at);
            take_line(line);
            at = end + 1;
        }
        // After a stop, this is the start of the line that caused it (for the header reader, the
        // first data line); otherwise it is the first byte not parsed. read_cube_header subtracts
        // it from the file size.
        stopped_at_ = done_ ? line_start_ : std::min(at, text.size());
        // A run that ends on a partial line leaves the result unfinished; only text that is the
        // whole file triggers the end-of-text checks.
        if (!done_ && at_end)
            finish();
    }

    bool done() const { return done_; }
    size_t stopped_at() const { return stopped_at_; }
    CubeFile& result() { return cube_; }

private:
    CubeFile cube_;
    bool header_only_;
    bool done_ = false;
    int32_t line_number_ = 0;
    // Line of the latest domain or range keyword, so that a bad domain is reported there rather
    // than at the first data line.
    int32_t domain_line_ = 0;
    size_t line_start_ = 0;
    size_t stopped_at_ = 0;
    int64_t remaining_ = 0;
    // Entries the size keyword calls for; seen_ counts the data lines accepted against it.
    int64_t expected_ = 0;
    int64_t seen_ = 0;

    void fail(const char* detail) { fail_at(line_number_, detail); }

    void fail_at(int32_t line, const char* detail)
    {
        cube_.ok = false;
        cube_.reason = LutReason::bad_cube_line;
        cube_.line = line;
        cube_.detail = detail;
        done_ = true;
    }

    // Leaves line and detail as they were, since those belong to bad_cube_line only.
    void fail_with(LutReason reason)
    {
        cube_.ok = false;
        cube_.reason = reason;
        done_ = true;
    }

    void take_line(std::string_view line)
    {
        line = trim(line);
        // TITLE is matched before the comment is cut off, so a # inside the quoted title survives.
        if (starts_with_word(line, "TITLE")) {
            take_title(line.substr(5));
            return;
        }
        // Everything from the first # on is a comment, on keyword and data lines alike.
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = trim(line.substr(0, hash));
        if (line.empty())
            return;
        std::string_view rest = line;
        const Keyword keyword = keyword_of(next_token(rest));
        // An unknown first word is not refused here: the whole line goes to take_data, where a
        // word that is not a number fails in numbers.
        if (keyword == Keyword::none)
            take_data(line);
        else
            take_keyword(keyword, rest);
    }

    bool keyword_allowed()
    {
        // Once a data line has been accepted, any keyword, TITLE included, fails.
        if (seen_ > 0)
            fail("keyword after the data");
        return !done_;
    }

    void take_title(std::string_view rest)
    {
        if (!keyword_allowed())
            return;
        // The first and last quotes bound the title, so inner quotes are kept: a quoted A "B" C
        // yields A "B" C. A single quote gives close == open.
        const size_t open = rest.find('"');
        const size_t close = rest.rfind('"');
        if (open == std::string_view::npos || close == open) {
            fail("title not in quotes");
            return;
        }
        // Only blanks may stand outside the quotes.
        if (!trim(rest.substr(0, open)).empty() || !trim(rest.substr(close + 1)).empty()) {
            fail("text around the title");
            return;
        }
        cube_.title.assign(rest.substr(open + 1, close - open - 1));
    }

    // Exactly `count` finite numbers.
    bool numbers(std::string_view rest, double* out, int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::string_view token = next_token(rest);
            if (token.empty()) {
                fail(count == 3 ? "fewer than three numbers" : "too few numbers");
                return false;
            }
            if (!parse_cube_number(token, out[i])) {
                fail("not a number");
                return false;
            }
            // Values are kept as floats: a double beyond their range is not finite there.
            if (!std::isfinite(static_cast<float>(out[i]))) {
                fail("number not finite");
                return false;
            }
        }
        // Text left after count tokens means extra numbers or stray words.
        if (!trim(rest).empty()) {
            fail(count == 3 ? "more than three numbers" : "too many numbers");
            return false;
        }
        return true;
    }

    void take_size(CubeKind kind, std::string_view rest)
    {
        // Only one size keyword of either kind is allowed: LUT_1D_SIZE after LUT_3D_SIZE fails
        // too.
        if (cube_.kind != CubeKind::none) {
            fail("second size keyword");
            return;
        }
        const std::string_view token = next_token(rest);
        int64_t size = 0;
        // Integer from_chars takes no plus sign, so +33 fails as not a whole number, while -5
        // parses and fails below as under 2. On overflow the whole token still matches, so a huge
        // number is reported as above the limit.
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), size);
        if (token.empty() || error == std::errc::invalid_argument || end != token.data() + token.size() ||
            !trim(rest).empty()) {
            fail("size not a whole number");
            return;
        }
        const int64_t most = kind == CubeKind::three_d ? max_cube_3d_size : max_cube_1d_size;
        if (error == std::errc::result_out_of_range || size > most) {
            fail(kind == CubeKind::three_d ? "3D size above 128" : "1D size above 65536");
            return;
        }
        if (size < 2) {
            fail("size below 2");
            return;
        }
        cube_.kind = kind;
        cube_.size = static_cast<int32_t>(size);
        // For example, LUT_3D_SIZE 33 expects 33 × 33 × 33 = 35937 data lines.
        expected_ = cube_entry_count(kind, cube_.size);
    }

    // The domain changes only once all three numbers are valid. Min below max is checked in
    // start_data, since the two keywords may come in either order, and a repeated keyword
    // overwrites the earlier one.
    void take_domain(std::array<float, 3>& domain, std::string_view rest)
    {
        double v[3];
        if (!numbers(rest, v, 3))
            return;
        for (int c = 0; c < 3; ++c)
            domain[static_cast<size_t>(c)] = static_cast<float>(v[c]);
        domain_line_ = line_number_;
    }

    void take_range(std::string_view rest)
    {
        double v[2];
        if (!numbers(rest, v, 2))
            return;
        // A range sets the same minimum and the same maximum on all three channels.
        cube_.domain_min.fill(static_cast<float>(v[0]));
        cube_.domain_max.fill(static_cast<float>(v[1]));
        domain_line_ = line_number_;
    }

    void take_keyword(Keyword keyword, std::string_view rest)
    {
        if (!keyword_allowed())
            return;
        switch (keyword) {
        case Keyword::size_3d: take_size(CubeKind::three_d, rest); break;
        case Keyword::size_1d: take_size(CubeKind::one_d, rest); break;
        case Keyword::domain_min: take_domain(cube_.domain_min, rest); break;
        case Keyword::domain_max: take_domain(cube_.domain_max, rest); break;
        case Keyword::range_3d:
        case Keyword::range_1d: take_range(rest); break;
        // TITLE lines are handled in take_line before reaching here; these cases keep the switch
        // covering every enumerator.
        case Keyword::title:
        case Keyword::none: break;
        }
    }

    // Before the first value: the domain is sound and the rest of the text
    // can hold every data line, so the values may be allocated.
    bool start_data()
    {
        // Runs once, at the first data line, when every keyword before the data is known.
        if (cube_.kind == CubeKind::none) {
            fail("data before the size keyword");
            return false;
        }
        for (size_t c = 0; c < 3; ++c) {
            // Also catches a range too wide or too narrow for a float to divide by.
            const float width = cube_.domain_max[c] - cube_.domain_min[c];
            // For example, a minimum of 0 and a maximum of 1e-39 give a finite width whose
            // reciprocal overflows a float, and fail here.
            if (!(cube_.domain_min[c] < cube_.domain_max[c]) || !std::isfinite(width) ||
                !std::isfinite(1.0f / width)) {
                fail_at(domain_line_, "domain minimum not below maximum");
                return false;
            }
        }
        // Each expected line needs at least min_data_line_bytes, and the last may lack its line
        // end, hence the minus one. Size 2 needs 8 × 6 − 1 = 47 bytes from the first data line on.
        if (remaining_ < expected_ * min_data_line_bytes - 1) {
            fail_with(LutReason::truncated);
            return false;
        }
        // Reserved only after that check, so a large size in a short text allocates nothing.
        cube_.values.reserve(static_cast<size_t>(expected_) * 3);
        return true;
    }

    void take_data(std::string_view line)
    {
        // The header reader stops at the first data line without reading it; ok stays false here
        // and is decided by read_cube_header.
        if (header_only_) {
            done_ = true; // the header ends here
            if (cube_.kind == CubeKind::none)
                fail("data before the size keyword");
            return;
        }
        if (seen_ == 0 && !start_data())
            return;
        // Checked before the numbers are read, so the extra line itself is the one reported.
        if (seen_ == expected_) {
            fail("more data lines than the size calls for");
            return;
        }
        double v[3];
        if (!numbers(line, v, 3))
            return;
        for (double x : v)
            cube_.values.push_back(static_cast<float>(x));
        ++seen_;
    }

    void finish()
    {
        done_ = true;
        if (cube_.kind == CubeKind::none) {
            fail_at(line_number_, "no size keyword");
            return;
        }
        if (header_only_) {
            cube_.ok = true;
            return;
        }
        // The values are released on truncation, so a failed result carries no partial table.
        if (seen_ < expected_) {
            cube_.values = {};
            fail_with(LutReason::truncated);
            return;
        }
        cube_.ok = true;
    }
};

// One system call, where seeking to the end and back would take three.
int64_t file_size(FILE* file)
{
#if defined(_WIN32)
    struct _stat64 status;
    if (_fstat64(_fileno(file), &status) != 0)
        return -1;
#else
    struct stat status;
    if (fstat(fileno(file), &status) != 0)
        return -1;
#endif
    return static_cast<int64_t>(status.st_size);
}

// A failure with only a reason: line and detail stay unset, kind is none and values are empty.
CubeFile failed(LutReason reason)
{
    CubeFile cube;
    cube.reason = reason;
    return cube;
}

} // namespace

// Computed in 64 bits; the largest, 128 cubed, is 2097152. Kind none gives 0.
int64_t cube_entry_count(CubeKind kind, int32_t size)
{
    if (kind == CubeKind::three_d)
        return int64_t{size} * size * size;
    return kind == CubeKind::one_d ? size : 0;
}

// The sign and any 0x prefix are taken off here because from_chars accepts neither a plus sign nor
// the prefix; the rest is parsed without regard to the locale.
bool parse_cube_number(std::string_view token, double& value)
{
    size_t at = 0;
    bool negative = false;
    if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
        negative = token[0] == '-';
        at = 1;
    }
    std::chars_format format = std::chars_format::general;
    // At least one character must follow 0x; a bare 0x falls through to the general format, which
    // stops at the x and is refused.
    if (token.size() > at + 2 && token[at] == '0' && (token[at + 1] == 'x' || token[at + 1] == 'X')) {
        format = std::chars_format::hex;
        at += 2;
    }
    // Refuses an empty token, a lone sign and a second sign such as +-1 or 0x-1.
    if (at >= token.size() || token[at] == '+' || token[at] == '-')
        return false;
    const char* first = token.data() + at;
    const char* last = token.data() + token.size();
    double parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed, format);
    // The whole remainder must be consumed, so 1.5x fails.
    if (error == std::errc::invalid_argument || end != last)
        return false;
    if (error == std::errc::result_out_of_range) {
        // strtod gives a huge value on overflow and a tiny one on underflow.
        const std::string_view digits(first, static_cast<size_t>(last - first));
        // A negative exponent means the magnitude was too small and anything else means too large:
        // 1e-400 becomes 0 and 1e400 becomes infinity, which numbers then refuses as not finite.
        const bool underflow = digits.find("e-") != std::string_view::npos ||
                               digits.find("E-") != std::string_view::npos ||
                               digits.find("p-") != std::string_view::npos ||
                               digits.find("P-") != std::string_view::npos;
        parsed = underflow ? 0.0 : std::numeric_limits<double>::infinity();
    }
    // The sign is applied afterwards, so -0 gives negative zero and -1e400 gives negative
    // infinity.
    value = negative ? -parsed : parsed;
    return true;
}

CubeFile parse_cube(std::string_view text)
{
    // Not header-only, and the text is the whole file, so run ends with finish.
    Parser parser(false);
    parser.run(text, true);
    return std::move(parser.result());
}

CubeFile read_cube_header(FILE* file)
{
    if (!file)
        return failed(LutReason::cannot_open);
    const int64_t size = file_size(file);
    if (size < 0)
        return failed(LutReason::cannot_open);
    if (size > max_cube_file_bytes)
        return failed(LutReason::too_large);
    // An empty file is reported as truncated rather than as a missing size keyword.
    if (size == 0)
        return failed(LutReason::truncated);
    // Read straight into the buffer below: no stream buffer is filled per file.
    std::setvbuf(file, nullptr, _IONBF, 0);
    char buffer[first_header_read];
    std::string more; // only for a header longer than the first read
    // fread may return fewer bytes than asked for; the loop works with whatever came.
    std::string_view text(buffer, std::fread(buffer, 1, sizeof buffer, file));
    for (;;) {
        // The text counts as the whole file once it covers the size that fstat reported.
        const bool at_end = static_cast<int64_t>(text.size()) >= size;
        // A fresh Parser on each pass rereads the text from its start, since line counts and the
        // result would otherwise carry over.
        Parser parser(true);
        parser.run(text, at_end);
        CubeFile& cube = parser.result();
        const bool size_known = cube.kind != CubeKind::none;
        // Reads more only while nothing is decided: no failure, no data line, no size keyword yet,
        // more of the file left and under 64 KB read.
        if (!parser.done() && !at_end && !size_known && text.size() < max_cube_header_bytes) {
            // Comments fill the first read: read up to 64 KB and parse again.
            more.assign(text);
            // The buffer grows to 64 KB or the file size, whichever is smaller, and the new bytes
            // go after those already held.
            more.resize(std::min<size_t>(max_cube_header_bytes, static_cast<size_t>(size)));
            const size_t got = std::fread(more.data() + text.size(), 1, more.size() - text.size(), file);
            // No bytes, although fstat reported more, means the file ended early or the read
            // failed.
            if (got == 0)
                return failed(LutReason::truncated);
            more.resize(text.size() + got);
            text = more;
            continue;
        }
        // A failure from the header parse is returned as it is, with its line and detail.
        if (cube.reason != LutReason::none)
            return std::move(cube);
        // Reaching this point means 64 KB were read without finding a size keyword.
        if (!size_known) {
            CubeFile missing = failed(LutReason::bad_cube_line);
            missing.detail = "no size keyword in the first 64 KB";
            return missing;
        }
        // Whatever follows the header must hold every data line.
        const int64_t after_header = size - static_cast<int64_t>(parser.stopped_at());
        if (after_header < cube_entry_count(cube.kind, cube.size) * min_data_line_bytes - 1)
            return failed(LutReason::truncated);
        cube.ok = true;
        return std::move(cube);
    }
}

CubeFile read_cube_file(FILE* file)
{
    if (!file)
        return failed(LutReason::cannot_open);
    const int64_t size = file_size(file);
    if (size < 0)
        return failed(LutReason::cannot_open);
    if (size > max_cube_file_bytes)
        return failed(LutReason::too_large);
    // Allocated only after the size cap check, so at most 256 MB; a short read shrinks it to the
    // bytes actually read.
    std::string text(static_cast<size_t>(size), '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file));
    // An empty file parses to a bad_cube_line failure for the missing size keyword.
    return parse_cube(text);
}

} // namespace lut
