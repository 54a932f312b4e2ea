/*
 * Turns paths into narrow strings in the process's code page, refusing any lossy conversion on
 * Windows, and opens files by their native path.
 */
#include "file_names.hpp"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace lut {

#if defined(_WIN32)

std::optional<std::string> to_narrow(const std::filesystem::path& path)
{
    const std::wstring& wide = path.native();
    if (wide.empty())
        return std::string();
    // The conversion API takes an int length, so a longer string cannot be passed to it.
    if (wide.size() > 0x7FFFFFFF)
        return std::nullopt;
    const int wide_length = static_cast<int>(wide.size());
    // A UTF-8 code page takes no best-fit flag and has no default character;
    // there an invalid UTF-16 sequence is what cannot be represented.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL used_default = FALSE;
    BOOL* const used_default_out = utf8 ? nullptr : &used_default;
    // The first call only measures; the second fills a buffer of that size.
    const int size = WideCharToMultiByte(CP_ACP, flags, wide.data(), wide_length, nullptr, 0, nullptr,
                                         used_default_out);
    // used_default is set when a character had no exact counterpart and a default was put in its
    // place.
    if (size <= 0 || used_default)
        return std::nullopt;
    std::string narrow(static_cast<size_t>(size), '\0');
    const int written = WideCharToMultiByte(CP_ACP, flags, wide.data(), wide_length, narrow.data(), size,
                                            nullptr, used_default_out);
    if (written != size || used_default)
        return std::nullopt;
    return narrow;
}

FILE* open_for_reading(const std::filesystem::path& path)
{
    // _wfopen takes the wide path as stored, with no narrow conversion.
    return _wfopen(path.c_str(), L"rb");
}

#else

std::optional<std::string> to_narrow(const std::filesystem::path& path)
{
    // On Linux the native bytes are returned unchanged and never refused.
    return path.native();
}

FILE* open_for_reading(const std::filesystem::path& path)
{
    return std::fopen(path.c_str(), "rb");
}

#endif

std::optional<std::string> narrow_file_name(const std::filesystem::path& path)
{
    return to_narrow(path.filename());
}

std::optional<std::string> narrow_stem(const std::filesystem::path& path)
{
    return to_narrow(path.stem());
}

} // namespace lut
