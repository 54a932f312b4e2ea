// shader_passes.hpp - the effects' own shaders in the host's frame.
//
//   standin::vulkan::DeviceResult opened = standin::vulkan::open_vulkan_device({});
//   if (opened.device)
//       standin::vulkan::attach_shader_passes(host, *opened.device);  // outlives the host
//
// Every frame, each technique the runtime has enabled, of every loaded effect
// the runtime compiled (its compile step set by the host), runs in the
// runtime's technique order. The effect's textures go up as the runtime holds
// them: the back buffer for the COLOR semantic, the texture an add-on bound
// for any other semantic, else the variable's own; uniforms fill the constant
// buffer at the offsets the compiled effect gives. The back buffer and every
// render target come back, so add-ons read what the shaders wrote through the
// same textures as before, and the next technique, of this effect or
// another, starts from what this one left. A failing technique logs one host
// error, once until its message changes.
#pragma once

#include <string>
#include <string_view>

#include "pass_runner.hpp"
#include "standin_host.hpp"
#include "vulkan_device.hpp"

namespace standin::vulkan {

void attach_shader_passes(Host& host, VulkanDevice& device);

// Runs one technique of the effect, as a frame does; the error line, or
// empty. A runner kept across calls saves making the pipelines again.
std::string run_effect_technique(PassRunner& runner, EffectRuntime& runtime, const Effect& effect,
                                 std::string_view technique);

// Runs the effect's enabled techniques in the order the file declares them:
// for tests and benchmarks that compare the shaders with the C++ passes.
std::string run_effect_shaders(PassRunner& runner, EffectRuntime& runtime, const Effect& effect);

} // namespace standin::vulkan
