// platform.hpp - the operating-system calls behind host lookup.
#pragma once

#include <cstddef>

#include "host_api.hpp"

namespace addon::platform {

// Fills `modules` with the handles of the process's loaded modules, at most
// `buffer_bytes` worth, and reports in `needed_bytes` how many bytes the whole
// list takes. False when the enumeration failed.
bool enumerate_process_modules(host::ModuleHandle* modules, size_t buffer_bytes, size_t* needed_bytes);

// The address of an exported symbol of a module, or null.
void* find_export(host::ModuleHandle module, const char* name);

} // namespace addon::platform
