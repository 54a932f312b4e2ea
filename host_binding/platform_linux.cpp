#include "platform.hpp"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace addon::platform {

namespace {

int collect_name(dl_phdr_info* info, size_t, void* names)
{
    static_cast<std::vector<std::string>*>(names)->emplace_back(info->dlpi_name ? info->dlpi_name : "");
    return 0;
}

// A handle for a module that is already loaded, without keeping a reference:
// the handle stays valid for as long as the module itself stays loaded.
void* loaded_module_handle(const std::string& name)
{
    void* handle = dlopen(name.empty() ? nullptr : name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle;
}

} // namespace

bool enumerate_process_modules(host::ModuleHandle* modules, size_t buffer_bytes, size_t* needed_bytes)
{
    // Names first: the loader must not be re-entered from inside the iteration.
    std::vector<std::string> names;
    dl_iterate_phdr(collect_name, &names);

    const size_t capacity = buffer_bytes / sizeof(host::ModuleHandle);
    size_t count = 0;
    for (const std::string& name : names) {
        void* handle = loaded_module_handle(name);
        if (!handle)
            continue; // the vDSO and anything else that cannot be opened by name
        if (count < capacity)
            modules[count] = handle;
        ++count;
    }
    *needed_bytes = count * sizeof(host::ModuleHandle);
    return true;
}

void* find_export(host::ModuleHandle module, const char* name)
{
    return module ? dlsym(module, name) : nullptr;
}

} // namespace addon::platform
