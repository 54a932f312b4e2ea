/*
 * Builds the GPU texture for a chosen LUT entry. load_atlas retires the current texture and view,
 * decodes the entry's image, and hands the pixels to create_atlas. create_atlas makes the resource
 * and its view and stores them in the runtime state. The current entry's readable flag ends true
 * only when both were created. The rebind flag is set whenever a readable entry was loaded, even
 * if decoding failed.
 */
#include "atlas_texture.hpp"

#include "lut_pixels.hpp"
#include "texture_desc.hpp"

namespace lut {

host::ResourceDesc atlas_texture_desc(uint32_t width, uint32_t height)
{
    return host::texture_2d_desc(width, height, host::Format::r8g8b8a8_unorm, host::MemoryHeap::gpu_only,
                                 host::ResourceUsage::shader_resource);
}

host::ResourceViewDesc atlas_view_desc()
{
    return host::texture_2d_view_desc(host::Format::r8g8b8a8_unorm);
}

namespace {

void create_atlas(LutRuntimeState& state, const LutPixels& image)
{
    if (!state.device)
        return;
    // The pitches assume tightly packed 4-byte pixels: a 1024x32 image gives row_pitch 4096 and
    // slice_pitch 131072.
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
    // The resource is stored before the view is tried, so a failed view leaves a resource with no
    // view and readable false.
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

    // The old pair is queued with the current frame count for retire_textures to destroy later,
    // not destroyed here; empty handles are queued too.
    state.retired_textures.push_back({state.frame_counter, state.atlas_resource, state.atlas_view});
    state.atlas_resource = {};
    state.atlas_view = {};
    state.current_entry.readable = false;

    // Width and height change only on a successful decode, while channels is set to 4 either way.
    const LutPixels image = read_lut_pixels(entry.path, entry.source);
    if (image.data()) {
        state.current_entry.width = image.width;
        state.current_entry.height = image.height;
    }
    state.current_entry.channels = 4;
    if (image.data())
        create_atlas(state, image);
    // Set even after a failure, so the next effects pass binds the now-empty view.
    state.rebind = true;
}

} // namespace lut
