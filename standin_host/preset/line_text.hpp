// line_text.hpp - what the stand-in host's line-based readers (preset files,
// input scripts) share: reading a whole file, which characters are blanks,
// trimming them, and quoting a piece of text in a message.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace standin {

// The file's bytes, or nothing when it cannot be opened or read.
inline std::optional<std::string> read_text_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    if (!in || in.bad())
        return std::nullopt;
    return std::move(text).str();
}

inline bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

inline std::string_view trim(std::string_view s)
{
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Appended, not "\"" + string + "\"": GCC 12's -Wrestrict misreads that at -O3.
inline std::string in_quotes(std::string_view s)
{
    std::string quoted(1, '"');
    quoted.append(s).push_back('"');
    return quoted;
}

} // namespace standin
