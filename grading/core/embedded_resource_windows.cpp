/*
 * Finds an RCDATA resource by id in the add-on's registered module and returns a span over its
 * bytes. Empty results come from a missing module, a missing resource, a failed load or lock, or
 * zero size.
 */
#include "core/embedded_resource.hpp"

#include <windows.h>

#include "addon_binding.hpp"

namespace grading {

std::span<const unsigned char> find_embedded_resource(uint16_t id)
{
    // Before the add-on is registered there is no module, so nothing can be found.
    const auto module = static_cast<HMODULE>(addon::registered_module());
    if (!module)
        return {};
    HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10)); // RCDATA
    if (!info)
        return {};
    HGLOBAL loaded = LoadResource(module, info);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module, info);
    if (!bytes || size == 0)
        return {};
    return {static_cast<const unsigned char*>(bytes), size};
}

} // namespace grading
