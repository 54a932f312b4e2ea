#include "atlas_texture.hpp"

#include "lut_pixels.hpp"

namespace lut {

host::ResourceDesc atlas_texture_desc(uint32_t width, uint32_t height)
{
    return {.type = host::ResourceType::texture_2d,
            .width = width,
            .height = height,
            .depth_or_layers = 1,
            .levels = 1,
            .format = host::Format::r8g8b8a8_unorm,
            .samples = 1,
            .heap = host::MemoryHeap::gpu_only,
            .usage = host::ResourceUsage::shader_resource,
            .flags = 0};
}

host::ResourceViewDesc atlas_view_desc()
{
    return {.type = host::ResourceViewType::texture_2d,
            .format = host::Format::r8g8b8a8_unorm,
            .first_level = 0,
            .levels = 1,
            .first_layer = 0,
            .layers = 1};
}

namespace {

void create_atlas(LutRuntimeState& state, const LutPixels& image)
{
    if (!state.device)
        return;
    const auto width = static_cast<uint32_t>(image.width);
    const auto height = static_cast<uint32_t>(image.height);
    // Initial data is only read; the description's pointer is not const.
    const host::SubresourceData initial{.data = const_cast<uint8_t*>(image.data()),
                                        .row_pitch = width * 4,
                                        .slice_pitch = width * height * 4};
    host::Resource resource;
    if (!state.device->create_resource(atlas_texture_desc(width, height), &initial,
                                       host::ResourceUsage::shader_resource, &resource, nullptr) ||
        resource.handle == 0)
        return;
    state.atlas_resource = resource;
    host::ResourceView view;
    if (!state.device->create_resource_view(resource, host::ResourceUsage::shader_resource, atlas_view_desc(),
                                            &view) ||
        view.handle == 0)
        return;
    state.atlas_view = view;
    state.current_entry.readable = true;
}

} // namespace

void load_atlas(LutRuntimeState& state, const LutEntry& entry)
{
    state.current_entry = entry;
    if (!entry.readable)
        return;

    state.retired_textures.push_back({state.frame_counter, state.atlas_resource, state.atlas_view});
    state.atlas_resource = {};
    state.atlas_view = {};
    state.current_entry.readable = false;

    const LutPixels image = read_lut_pixels(entry.path, entry.source);
    if (image.data()) {
        state.current_entry.width = image.width;
        state.current_entry.height = image.height;
    }
    state.current_entry.channels = 4;
    if (image.data())
        create_atlas(state, image);
    state.rebind = true;
}

} // namespace lut
