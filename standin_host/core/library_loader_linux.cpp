#include "library_loader.hpp"

#include <dlfcn.h>

namespace standin::platform {

namespace {

// A name without a folder would send dlopen searching the system's library
// folders; an add-on path always means a file.
std::string file_path(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.string() : "./" + path.string();
}

} // namespace

host::ModuleHandle load_library(const std::filesystem::path& path, std::string& error)
{
    dlerror();
    void* handle = dlopen(file_path(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        error = reason ? reason : "unknown error";
    }
    return handle;
}

void unload_library(host::ModuleHandle module)
{
    if (module)
        dlclose(module);
}

bool library_loaded(const std::filesystem::path& path)
{
    void* handle = dlopen(file_path(path).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

void* find_symbol(host::ModuleHandle module, const char* name)
{
    return module ? dlsym(module, name) : nullptr;
}

host::ModuleHandle module_of(const void* address)
{
    Dl_info info{};
    if (!address || !dladdr(address, &info) || !info.dli_fname)
        return nullptr;
    // Without a reference of our own: the handle names the library for as
    // long as it stays loaded, which is all a comparison needs.
    void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle;
}

} // namespace standin::platform
