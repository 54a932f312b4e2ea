#include "core/wheel_image.hpp"

#include <climits>

#include "core/embedded_resource.hpp"
#include "texture_desc.hpp"

// The decoder's functions stay private to this file: another copy of it in
// the same process (the LUT add-on's) can never be mixed up with this one.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_MAX_DIMENSIONS 4096
#include <stb_image.h>

namespace grading {

static_assert(STBI_MAX_DIMENSIONS == max_wheel_image_side);

namespace {

constexpr uint32_t bytes_per_pixel = 4; // decoded as 8-bit RGBA whatever the file holds

// The texture and its view from decoded pixels; handles stay 0 where the
// device refused.
void create_texture(WheelImage& image, host::Device& device, unsigned char* pixels)
{
    const uint32_t row_pitch = static_cast<uint32_t>(image.width) * bytes_per_pixel;
    host::SubresourceData initial{pixels, row_pitch, row_pitch * static_cast<uint32_t>(image.height)};
    const host::ResourceDesc desc = host::texture_2d_desc(
        static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height), host::Format::r8g8b8a8_unorm,
        host::MemoryHeap::gpu_only, host::ResourceUsage::shader_resource);
    device.create_resource(desc, &initial, host::ResourceUsage::shader_resource, &image.texture, nullptr);
    if (image.texture.handle != 0)
        device.create_resource_view(image.texture, host::ResourceUsage::shader_resource,
                                    host::texture_2d_view_desc(host::Format::r8g8b8a8_unorm), &image.view);
}

} // namespace

void load_wheel_image(WheelImage& image, host::Device& device)
{
    if (image.loaded)
        return;
    const std::span<const unsigned char> png = find_embedded_resource(image.resource_id);
    if (!png.empty() && png.size() <= INT_MAX) {
        int width = 0;
        int height = 0;
        int channels = 0;
        unsigned char* pixels =
            stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels, 4);
        if (pixels) {
            image.width = width;
            image.height = height;
            image.channels = channels;
            create_texture(image, device, pixels);
            stbi_image_free(pixels);
        }
    }
    image.loaded = !png.empty() && image.texture.handle != 0 && image.view.handle != 0;
    image.texture_id = image.view.handle;
}

void load_wheel_images(DeviceState& state)
{
    if (!state.device)
        return;
    load_wheel_image(state.wheel_background, *state.device);
    load_wheel_image(state.colour_balls, *state.device);
}

} // namespace grading
