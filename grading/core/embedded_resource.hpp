// embedded_resource.hpp - resources carried inside the add-on's own module.
//
//   std::span<const unsigned char> png = find_embedded_resource(101);
//   if (png.empty()) ...   // the module has no resource 101
//
// On Windows the bytes are RCDATA resources of the module (resources/
// wheel_images.rc). Elsewhere the build turns the files into a table of byte
// arrays (resources/embed_resources.cmake) and the lookup searches it; a test
// build can embed fewer files to make a module that lacks one.
#pragma once

#include <cstdint>
#include <span>

namespace grading {

struct EmbeddedResource {
    uint16_t id;
    std::span<const unsigned char> bytes;
};

// The table the build generated; not present on Windows.
extern const std::span<const EmbeddedResource> embedded_resources;

// The bytes of resource `id`, empty when the module has none. They live as
// long as the module.
std::span<const unsigned char> find_embedded_resource(uint16_t id);

} // namespace grading
