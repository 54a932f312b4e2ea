// texture_desc.hpp - descriptions of the one kind of texture both add-ons
// create: 2D, one level, one layer, one sample, and its view.
//
//   device.create_resource(host::texture_2d_desc(w, h, host::Format::r8g8b8a8_unorm,
//                          host::MemoryHeap::gpu_only, host::ResourceUsage::shader_resource), ...);
#pragma once

#include <cstdint>

#include "host_api.hpp"

namespace host {

inline ResourceDesc texture_2d_desc(uint32_t width, uint32_t height, Format format, MemoryHeap heap,
                                    ResourceUsage usage)
{
    return {.type = ResourceType::texture_2d,
            .width = width,
            .height = height,
            .depth_or_layers = 1,
            .levels = 1,
            .format = format,
            .samples = 1,
            .heap = heap,
            .usage = usage,
            .flags = 0};
}

inline ResourceViewDesc texture_2d_view_desc(Format format)
{
    return {.type = ResourceViewType::texture_2d,
            .format = format,
            .first_level = 0,
            .levels = 1,
            .first_layer = 0,
            .layers = 1};
}

} // namespace host
