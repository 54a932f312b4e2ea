// pass_runner.hpp - runs a compiled effect's techniques on a Vulkan device.
//
//   VulkanDevice& device = *open_vulkan_device({}).device;
//   PassRunner runner{device};            // one per effect per effect runtime
//
//   // every frame:
//   ImageRef images[] = {
//       {"COLOR", host::Format::r8g8b8a8_unorm, 1920, 1080, back_buffer_bytes},
//       {"ZODOD_ZOVODOV", host::Format::r8g8b8a8_unorm, 1024, 32, atlas_bytes, /*upload=*/changed},
//   };
//   std::string error = run_technique(runner, effect, effect.techniques[0], images, constant_bytes);
//   if (!error.empty()) log_line(error);  // one line; the images' contents are then undefined
//
// Images. Each ImageRef names one of the effect's textures by its name or by
// its semantic ("COLOR" is the back buffer); images naming no texture of the
// effect are ignored. Texels are row-major, 4 bytes each for RGBA8 and 16
// (four floats) for RGBA32F, exactly width * height of them. An image's size
// and format replace the texture's declared ones, as the host's own texture
// would. The back buffer must be given. A texture no image names lives on the
// device only, at its declared size, zeroed when created, kept across frames.
//
// A frame. Given images with `upload` set (and any the runner has just
// created) go up; the technique's passes run in order; then the back buffer
// and every given image a pass wrote come back into the images' texels. The
// call returns when the device has finished. `constants` fills the effect's
// constant buffer from its start (shorter is zero-filled, longer is an error).
//
// A pass draws `vertex_count` vertices with no vertex buffer (shaders use
// SV_VertexID) in its topology, into its render targets (none: the back
// buffer), all of one size, with the viewport covering them and Direct3D's
// orientation (NDC y = +1 is row 0). A vertex shader for a point list must
// write the point size (`[[vk::builtin("PointSize")]]`). Clearing sets the targets to zero
// before the draw. A texture a pass both samples and writes is sampled from a
// copy taken just before the pass.
//
// Cache. Images, staging buffers, samplers, layouts, pipelines and descriptor
// sets live in the runner from frame to frame: a frame like the last creates
// no device object (`created` counts every one made). A texture is recreated
// when its size or format changes, a pipeline when its shaders, state or
// target formats do, everything when the effect's bindings do.
//
// Errors. Nothing throws. A bad record or image, a limit of the device, a
// failed allocation or a lost device ends the frame with one line that starts
// with the effect's file name ("Effect.fx:12: render target X is not a
// texture", "Effect.fx: Vulkan: creating an image failed (VK_ERROR_...)").
// The next frame makes whatever is missing. After a lost device every frame
// reports it; reopen the device and make new runners.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "compiled_effect.hpp"
#include "vulkan_device.hpp"

namespace standin::vulkan {

struct ImageRef {
    std::string_view name; // a texture's name or semantic
    host::Format format = host::Format::r8g8b8a8_unorm;
    uint32_t width = 0;
    uint32_t height = 0;
    std::span<std::byte> texels;
    bool upload = true; // false: the device still holds what the last frame left there
};

// Device objects a runner has made, since it was constructed.
struct CreatedObjects {
    uint64_t images = 0;
    uint64_t buffers = 0;
    uint64_t memory_allocations = 0;
    uint64_t samplers = 0;
    uint64_t pipelines = 0;
    uint64_t descriptor_sets = 0;
    bool operator==(const CreatedObjects&) const = default;
};

struct RunnerCache; // the device objects, private to pass_runner.cpp

struct PassRunner {
    explicit PassRunner(VulkanDevice& device);
    PassRunner(const PassRunner&) = delete;
    PassRunner& operator=(const PassRunner&) = delete;
    ~PassRunner();

    VulkanDevice& device;
    CreatedObjects created;
    std::unique_ptr<RunnerCache> cache;
};

// Bytes per texel of a format the runner takes; 0 for any other.
uint32_t texel_bytes(host::Format format);

std::string run_technique(PassRunner& runner, const shaders::CompiledEffect& effect,
                          const shaders::ShaderTechnique& technique, std::span<ImageRef> images,
                          std::span<const std::byte> constants);

} // namespace standin::vulkan
