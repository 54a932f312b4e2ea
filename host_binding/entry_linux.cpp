// The library entry on Linux: the load constructor and the unload destructor
// stand in for process attach and detach, with the library's own handle.
#include <dlfcn.h>

#include "addon_binding.hpp"

namespace {

host::ModuleHandle own_module_handle()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&own_module_handle), &info) || !info.dli_fname)
        return nullptr;
    void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        dlclose(handle); // the loader holds this library; no reference of our own
    return handle;
}

host::ModuleHandle module_at_load = nullptr;

// A failed attach cannot veto the load on Linux; the add-on then stays
// loaded but unregistered, as the unregistration already ran.
__attribute__((constructor)) void on_library_load()
{
    module_at_load = own_module_handle();
    addon::addon_entry(module_at_load, addon::reason_process_attach);
}

__attribute__((destructor)) void on_library_unload()
{
    addon::addon_entry(module_at_load, addon::reason_process_detach);
}

} // namespace
