// library.hpp - the process-wide LUT library and its scan.
//
// One library and one catalogue for the whole process, shared by every effect
// runtime. scan_library, run when the host reloads its effects, rebuilds them
// from the "LUTs" folder of the current directory under the scan lock, then
// refreshes the runtime that asked. Readers (the panel, the preset handler)
// do not take the lock.
//
//   for (const LutEntry& e : lut_library()) ...
//   if (const CatalogueRecord* r = find_record(lut_catalogue(), name)) ...
//   scan_library(runtime);
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue.hpp"
#include "host_api.hpp"
#include "lut_entry.hpp"

namespace lut {

std::vector<LutEntry>& lut_library();
Catalogue& lut_catalogue();

// The first library entry with this id, in library order, or null.
const LutEntry* find_library_entry(uint32_t id);

void scan_library(host::EffectRuntime* runtime);

} // namespace lut
