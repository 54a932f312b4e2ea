#include "library_loader.hpp"

#include <windows.h>

#include <string>
#include <system_error>

namespace standin::platform {

namespace {

// Relative names are taken from the current folder, never from the loader's
// search path, so that a path always means the file it names.
std::filesystem::path file_path(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error)
        full = path;
    return full.make_preferred();
}

std::string describe_error(DWORD code)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : std::string();
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return "error " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

} // namespace

host::ModuleHandle load_library(const std::filesystem::path& path, std::string& error)
{
    // The library's own folder is searched for what it depends on, as a
    // host does for the add-ons beside the game.
    HMODULE module = LoadLibraryExW(file_path(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        error = describe_error(GetLastError());
    return module;
}

void unload_library(host::ModuleHandle module)
{
    if (module)
        FreeLibrary(static_cast<HMODULE>(module));
}

bool library_loaded(const std::filesystem::path& path)
{
    return GetModuleHandleW(file_path(path).c_str()) != nullptr;
}

void* find_symbol(host::ModuleHandle module, const char* name)
{
    return module ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name)) : nullptr;
}

host::ModuleHandle module_of(const void* address)
{
    HMODULE module = nullptr;
    if (!address || !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                            GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                        static_cast<LPCWSTR>(address), &module))
        return nullptr;
    return module == GetModuleHandleW(nullptr) ? nullptr : module;
}

} // namespace standin::platform
