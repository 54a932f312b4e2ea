// runner_pipelines.hpp - the effect's descriptor layout, samplers and constant
// buffer, and each pass's pipeline and descriptor set, for the pass runner.
// Each function returns an error line, empty on success.
#pragma once

#include <string>
#include <vector>

#include "pass_runner.hpp"
#include "runner_objects.hpp"

namespace standin::vulkan {

// Remakes the layout, samplers and constant buffer when the effect's bindings
// changed, dropping every technique's objects with them.
std::string prepare_layout(PassRunner& runner, const sh::CompiledEffect& effect);
void destroy_layout(VulkanDevice& device, RunnerCache& cache);

// A descriptor pool with one set per pass of the technique.
std::string create_sets(PassRunner& runner, const sh::CompiledEffect& effect, const sh::ShaderTechnique& technique,
                        TechniqueObjects& objects);
void destroy_technique(VulkanDevice& device, TechniqueObjects& technique);

// Remakes the pass's pipeline when its shaders, state or target formats changed.
std::string prepare_pass(PassRunner& runner, const sh::ShaderPass& pass, const std::vector<VkFormat>& formats,
                         PassObjects& objects);

} // namespace standin::vulkan
