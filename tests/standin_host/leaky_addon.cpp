// An add-on that registers itself and an event handler when loaded and takes
// nothing back when unloaded, as a careless add-on would.
#include <dlfcn.h>

#include "host_api.hpp"

namespace {

void on_present(host::EffectRuntime*) {}

__attribute__((constructor)) void on_load()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&on_present), &info))
        return;
    void* self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (self)
        dlclose(self);
    const auto register_addon =
        reinterpret_cast<host::RegisterAddonFn>(dlsym(RTLD_DEFAULT, host::register_addon_export));
    const auto register_event =
        reinterpret_cast<host::RegisterEventFn>(dlsym(RTLD_DEFAULT, host::register_event_export));
    if (register_addon && register_event && register_addon(self, 8))
        register_event(host::Event::reshade_present, reinterpret_cast<void*>(&on_present));
}

} // namespace
