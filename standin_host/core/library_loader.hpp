// library_loader.hpp - the operating-system calls behind loading add-ons.
#pragma once

#include <filesystem>
#include <string>

#include "host_api.hpp"

namespace standin::platform {

// Loads a library, running its load-time entry; null and a reason on failure.
host::ModuleHandle load_library(const std::filesystem::path& path, std::string& error);

// Drops the reference load_library took; the library's unload-time entry
// runs when that was the last one.
void unload_library(host::ModuleHandle module);

// True while a library of that path is loaded in the process.
bool library_loaded(const std::filesystem::path& path);

void* find_symbol(host::ModuleHandle module, const char* name);

// The handle of the loaded library whose code or data holds `address`, or
// null for the main program and addresses outside any library.
host::ModuleHandle module_of(const void* address);

} // namespace standin::platform
