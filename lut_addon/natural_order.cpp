#include "natural_order.hpp"

#include <cstddef>

namespace lut {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The digit run starting at `at`, without its leading zeros; `at` moves past it.
std::string_view digit_run(std::string_view text, size_t& at)
{
    while (at < text.size() && text[at] == '0' && at + 1 < text.size() && is_digit(text[at + 1]))
        ++at;
    const size_t start = at;
    while (at < text.size() && is_digit(text[at]))
        ++at;
    return text.substr(start, at - start);
}

// Negative, zero or positive like strcmp, for the natural comparison alone.
int compare_natural(std::string_view a, std::string_view b)
{
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            const std::string_view x = digit_run(a, i);
            const std::string_view y = digit_run(b, j);
            // Without leading zeros the longer run is the larger number.
            if (x.size() != y.size())
                return x.size() < y.size() ? -1 : 1;
            if (const int c = x.compare(y); c != 0)
                return c;
            continue;
        }
        const auto x = static_cast<unsigned char>(lower(a[i++]));
        const auto y = static_cast<unsigned char>(lower(b[j++]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace

bool natural_less(std::string_view a, std::string_view b)
{
    const int natural = compare_natural(a, b);
    return natural != 0 ? natural < 0 : a < b;
}

} // namespace lut
