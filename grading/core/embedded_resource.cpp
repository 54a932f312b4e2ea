/*
 * Searches the build-generated table in order; the first entry with the id wins, and none gives
 * empty.
 */
#include "core/embedded_resource.hpp"

namespace grading {

std::span<const unsigned char> find_embedded_resource(uint16_t id)
{
    for (const EmbeddedResource& resource : embedded_resources)
        if (resource.id == id)
            return resource.bytes;
    return {};
}

} // namespace grading
