#include "library.hpp"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "folder_scan.hpp"
#include "runtime_state.hpp"

namespace lut {

namespace {

// Process-wide: one scan at a time, whichever runtime's reload started it.
// Readers (the panel, a preset change) go without it.
std::mutex& scan_lock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

// Process-wide, shared by every runtime: what the last scan found, in its
// order; replaced by each scan.
std::vector<LutEntry>& lut_library()
{
    static std::vector<LutEntry> library;
    return library;
}

// Process-wide: LUTs.csv as the last scan read it.
Catalogue& lut_catalogue()
{
    static Catalogue catalogue;
    return catalogue;
}

const LutEntry* find_library_entry(uint32_t id)
{
    for (const LutEntry& entry : lut_library()) {
        if (entry.lut_id == id)
            return &entry;
    }
    return nullptr;
}

void scan_library(host::EffectRuntime* runtime)
{
    const std::lock_guard<std::mutex> hold(scan_lock());
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    // Without a current directory there is no folder to scan: like a missing
    // folder, library and catalogue stay as they were.
    if (!error)
        scan_folder(current / "LUTs", lut_library(), lut_catalogue());

    if (LutRuntimeState* state = find_state(runtime)) {
        read_effect_variables(*state);
        push_uniforms(*state);
    }
}

} // namespace lut
