/*
 * Windows versions of module enumeration and export lookup, passing the caller's buffer straight
 * to K32EnumProcessModules and reading exports with GetProcAddress.
 */
#include "platform.hpp"

#include <windows.h>
#include <psapi.h>

namespace addon::platform {

bool enumerate_process_modules(host::ModuleHandle* modules, size_t buffer_bytes, size_t* needed_bytes)
{
    DWORD needed = 0;
    // needed may exceed buffer_bytes, and the caller compares the two to tell whether the list was
    // cut short.
    if (!K32EnumProcessModules(GetCurrentProcess(), reinterpret_cast<HMODULE*>(modules),
                               static_cast<DWORD>(buffer_bytes), &needed))
        return false;
    *needed_bytes = needed;
    return true;
}

void* find_export(host::ModuleHandle module, const char* name)
{
    // A null module yields null without calling the system.
    return module ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name)) : nullptr;
}

} // namespace addon::platform
