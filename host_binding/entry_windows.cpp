// The library entry on Windows.
#include <windows.h>

#include "addon_binding.hpp"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    return addon::addon_entry(module, reason) ? TRUE : FALSE;
}
