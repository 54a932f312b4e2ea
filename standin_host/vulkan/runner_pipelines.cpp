/*
 * Builds and caches the Vulkan objects an effect's passes draw with. The whole effect shares one
 * descriptor set layout, one pipeline layout, one list of samplers and one constant buffer. Each
 * technique has a descriptor pool holding one set per pass, and each pass has its own graphics
 * pipeline. prepare_layout rebuilds the shared objects only when a key made from the effect's
 * bindings changes, and it drops every technique along with them. create_sets allocates from the
 * cached set layout, so it has to run after prepare_layout succeeds. prepare_pass remakes a
 * pipeline only when the inputs it was last built from differ.
 */
#include "runner_pipelines.hpp"

#include "runner_memory.hpp"
#include "spirv_queries.hpp"

namespace standin::vulkan {

namespace sh = standin::shaders;

namespace {

// The key holds every field that shapes the set layout, the samplers and the constant buffer, so
// equal keys let the cached objects be reused. Samplers compare in order: the same samplers listed
// in another order still force a rebuild.
LayoutKey layout_key(const sh::CompiledEffect& effect)
{
    // The binding and size are taken even when the size is zero. Two constant-free effects that
    // differ only in the binding number therefore still rebuild.
    LayoutKey key{effect.constants.binding, effect.constants.size, {}};
    for (const sh::ShaderSampler& s : effect.samplers)
        key.samplers.push_back({s.texture, s.min_filter, s.mag_filter, s.address_u, s.address_v, s.texture_binding,
                                s.sampler_binding});
    return key;
}

// Every filter other than point maps to linear.
VkFilter vulkan_filter(sh::Filter filter)
{
    return filter == sh::Filter::point ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
}

VkSamplerAddressMode vulkan_address(sh::AddressMode mode)
{
    // Values outside these three cases fall to clamp-to-edge.
    switch (mode) {
    case sh::AddressMode::wrap: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case sh::AddressMode::mirror: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case sh::AddressMode::border: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    default: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
}

} // namespace

// Destroying the pool also frees the sets allocated from it, so the sets are not freed one by one.
// Vulkan accepts null handles here, so a pass without a pipeline or a technique without a pool
// destroys nothing. Resetting to {} empties passes, so a later create_sets starts from nothing.
void destroy_technique(VulkanDevice& device, TechniqueObjects& technique)
{
    for (PassObjects& pass : technique.passes)
        device.vk.vkDestroyPipeline(device.device, pass.pipeline, nullptr);
    device.vk.vkDestroyDescriptorPool(device.device, technique.pool, nullptr);
    technique = {};
}

// Techniques go first because their pipelines and sets were made against the layouts destroyed
// below. Clearing has_layout makes the next prepare_layout build afresh. On an already empty
// cache, only null handles reach the destroy calls.
void destroy_layout(VulkanDevice& device, RunnerCache& cache)
{
    for (auto& [name, technique] : cache.techniques)
        destroy_technique(device, technique);
    cache.techniques.clear();
    for (VkSampler sampler : cache.samplers)
        device.vk.vkDestroySampler(device.device, sampler, nullptr);
    cache.samplers.clear();
    destroy(device, cache.constants);
    device.vk.vkDestroyPipelineLayout(device.device, cache.pipeline_layout, nullptr);
    device.vk.vkDestroyDescriptorSetLayout(device.device, cache.set_layout, nullptr);
    cache.pipeline_layout = VK_NULL_HANDLE;
    cache.set_layout = VK_NULL_HANDLE;
    cache.has_layout = false;
}

namespace {

// Fills the caller's vector even when it then fails. The constant buffer gets a binding only when
// it has bytes, and each sampler gets a separate sampled-image binding and sampler binding.
// Example: constants at binding 0 plus a sampler with texture binding 1 and sampler binding 0
// gives "binding 0 is used twice".
std::string check_bindings(const sh::CompiledEffect& effect, std::vector<VkDescriptorSetLayoutBinding>& bindings)
{
    constexpr VkShaderStageFlags stages = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    if (effect.constants.size > 0)
        bindings.push_back({effect.constants.binding, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, stages, nullptr});
    for (const sh::ShaderSampler& s : effect.samplers) {
        bindings.push_back({s.texture_binding, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1, stages, nullptr});
        bindings.push_back({s.sampler_binding, VK_DESCRIPTOR_TYPE_SAMPLER, 1, stages, nullptr});
    }
    for (size_t i = 0; i < bindings.size(); ++i)
        for (size_t j = i + 1; j < bindings.size(); ++j)
            if (bindings[i].binding == bindings[j].binding)
                return "binding " + std::to_string(bindings[i].binding) + " is used twice";
    return {};
}

// Makes one sampler per effect sampler, in effect order, so cache.samplers[i] pairs with
// effect.samplers[i]. A failure leaves the samplers made so far in the cache, where destroy_layout
// finds them.
std::string create_samplers(PassRunner& runner, const sh::CompiledEffect& effect)
{
    RunnerCache& cache = *runner.cache;
    for (const sh::ShaderSampler& s : effect.samplers) {
        VkSamplerCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        info.magFilter = vulkan_filter(s.mag_filter);
        info.minFilter = vulkan_filter(s.min_filter);
        // The images have no mip levels and no depth, so the mipmap mode and the W address mode
        // are fixed. The border colour applies only to the border address mode.
        info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
        info.addressModeU = vulkan_address(s.address_u);
        info.addressModeV = vulkan_address(s.address_v);
        info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
        VkSampler sampler = VK_NULL_HANDLE;
        if (auto error = check(runner, runner.device.vk.vkCreateSampler(runner.device.device, &info, nullptr, &sampler),
                               "creating a sampler");
            !error.empty())
            return error;
        // The sampler is counted and kept only after it was created.
        ++runner.created.samplers;
        cache.samplers.push_back(sampler);
    }
    return {};
}

// Both checks run before any object is made, so a rejected effect creates nothing. After that,
// objects land in the cache as they are made. If a later step fails, the earlier ones stay there
// with has_layout false, and the next prepare_layout destroys them before trying again.
std::string create_layout(PassRunner& runner, const sh::CompiledEffect& effect)
{
    VulkanDevice& device = runner.device;
    RunnerCache& cache = *runner.cache;
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    if (auto error = check_bindings(effect, bindings); !error.empty())
        return error;
    // maxUniformBufferRange is the largest range one uniform-buffer descriptor may cover, so a
    // bigger constant buffer could not be bound whole.
    if (effect.constants.size > device.properties.limits.maxUniformBufferRange)
        return "the constant buffer's " + std::to_string(effect.constants.size) +
               " bytes exceed the device's limit of " +
               std::to_string(device.properties.limits.maxUniformBufferRange);

    VkDescriptorSetLayoutCreateInfo set_info{};
    set_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    set_info.bindingCount = static_cast<uint32_t>(bindings.size());
    set_info.pBindings = bindings.data();
    if (auto error = check(runner, device.vk.vkCreateDescriptorSetLayout(device.device, &set_info, nullptr,
                                                                         &cache.set_layout),
                           "creating a descriptor set layout");
        !error.empty())
        return error;
    VkPipelineLayoutCreateInfo layout_info{};
    layout_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout_info.setLayoutCount = 1;
    layout_info.pSetLayouts = &cache.set_layout;
    if (auto error = check(runner, device.vk.vkCreatePipelineLayout(device.device, &layout_info, nullptr,
                                                                    &cache.pipeline_layout),
                           "creating a pipeline layout");
        !error.empty())
        return error;
    // The samplers come after the layouts, and a failure here leaves both layouts in the cache for
    // the next destroy_layout.
    if (auto error = create_samplers(runner, effect); !error.empty())
        return error;
    // Made under the same condition that gave the constants a binding in check_bindings, so the
    // buffer exists exactly when the layout has a uniform buffer.
    if (effect.constants.size > 0)
        return create_buffer(runner, effect.constants.size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, cache.constants);
    return {};
}

} // namespace

// Returns at once when the cached key matches. Otherwise it destroys everything, techniques
// included, before building, so callers must make sets and pipelines again after a change.
std::string prepare_layout(PassRunner& runner, const sh::CompiledEffect& effect)
{
    RunnerCache& cache = *runner.cache;
    LayoutKey key = layout_key(effect);
    if (cache.has_layout && cache.layout == key)
        return {};
    destroy_layout(runner.device, cache);
    if (auto error = create_layout(runner, effect); !error.empty())
        return error;
    // The key is stored and has_layout set only after the build succeeded. A failed build
    // therefore never matches and is retried on the next call.
    cache.layout = std::move(key);
    cache.has_layout = true;
    return {};
}

namespace {

// Factor values outside the switch fall back to one.
VkBlendFactor vulkan_factor(sh::BlendFactor factor)
{
    switch (factor) {
    case sh::BlendFactor::zero: return VK_BLEND_FACTOR_ZERO;
    case sh::BlendFactor::one: return VK_BLEND_FACTOR_ONE;
    case sh::BlendFactor::source_colour: return VK_BLEND_FACTOR_SRC_COLOR;
    case sh::BlendFactor::one_minus_source_colour: return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case sh::BlendFactor::source_alpha: return VK_BLEND_FACTOR_SRC_ALPHA;
    case sh::BlendFactor::one_minus_source_alpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case sh::BlendFactor::dest_colour: return VK_BLEND_FACTOR_DST_COLOR;
    case sh::BlendFactor::one_minus_dest_colour: return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case sh::BlendFactor::dest_alpha: return VK_BLEND_FACTOR_DST_ALPHA;
    case sh::BlendFactor::one_minus_dest_alpha: return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    }
    return VK_BLEND_FACTOR_ONE;
}

// Op values outside the switch fall back to add.
VkBlendOp vulkan_op(sh::BlendOp op)
{
    switch (op) {
    case sh::BlendOp::add: return VK_BLEND_OP_ADD;
    case sh::BlendOp::subtract: return VK_BLEND_OP_SUBTRACT;
    case sh::BlendOp::reverse_subtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case sh::BlendOp::min: return VK_BLEND_OP_MIN;
    case sh::BlendOp::max: return VK_BLEND_OP_MAX;
    }
    return VK_BLEND_OP_ADD;
}

// Topology values outside the switch fall back to a triangle list.
VkPrimitiveTopology vulkan_topology(sh::Topology topology)
{
    switch (topology) {
    case sh::Topology::triangle_list: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    case sh::Topology::triangle_strip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    case sh::Topology::line_list: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case sh::Topology::line_strip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case sh::Topology::point_list: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    }
    return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

// Compares the seven fields create_pipeline copies into the blend attachment, so any blend change
// that would reach the pipeline forces a rebuild.
bool same_blend(const sh::BlendState& a, const sh::BlendState& b)
{
    return a.enabled == b.enabled && a.colour_op == b.colour_op && a.source == b.source && a.dest == b.dest &&
           a.alpha_op == b.alpha_op && a.source_alpha == b.source_alpha && a.dest_alpha == b.dest_alpha;
}

// A null pipeline never fits, so a new PassObjects, or one whose last build failed, always gets a
// build. SPIR-V is compared word by word. bindings_read is not compared because it follows from
// the SPIR-V.
bool pipeline_fits(const PassObjects& objects, const sh::ShaderPass& pass, const std::vector<VkFormat>& formats)
{
    return objects.pipeline != VK_NULL_HANDLE && objects.vertex_spirv == pass.vertex_spirv &&
           objects.pixel_spirv == pass.pixel_spirv && objects.vertex_entry == pass.vertex_entry &&
           objects.pixel_entry == pass.pixel_entry && objects.topology == pass.topology &&
           same_blend(objects.blend, pass.blend) && objects.formats == formats;
}

// Checks only when blending is on. Every target format must support blending under optimal tiling.
// Because prepare_pass calls this before it destroys the old pipeline, a refused format leaves the
// previous pipeline in place.
std::string blend_support(const VulkanDevice& device, const sh::ShaderPass& pass,
                          const std::vector<VkFormat>& formats)
{
    if (!pass.blend.enabled)
        return {};
    for (VkFormat format : formats) {
        VkFormatProperties properties;
        device.vk.vkGetPhysicalDeviceFormatProperties(device.physical, format, &properties);
        if (!(properties.optimalTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT))
            return "the device cannot blend into a render target of this format";
    }
    return {};
}

// Holds the two modules only while create_pipeline runs. The destructor destroys both on every
// return path, errors included; a module never created is a null handle, which the destroy call
// accepts.
struct ShaderModules {
    VulkanDevice& device;
    VkShaderModule vertex = VK_NULL_HANDLE;
    VkShaderModule pixel = VK_NULL_HANDLE;
    ~ShaderModules()
    {
        device.vk.vkDestroyShaderModule(device.device, vertex, nullptr);
        device.vk.vkDestroyShaderModule(device.device, pixel, nullptr);
    }
};

std::string create_module(PassRunner& runner, const std::vector<uint32_t>& words, VkShaderModule& module)
{
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // codeSize is in bytes and SPIR-V words are four bytes each, so 100 words give 400.
    info.codeSize = words.size() * sizeof(uint32_t);
    info.pCode = words.data();
    return check(runner, runner.device.vk.vkCreateShaderModule(runner.device.device, &info, nullptr, &module),
                 "creating a shader module");
}

// Refuses a pass with missing shaders before making any module. Viewport and scissor are dynamic,
// so one pipeline serves targets of any size. Rendering is described by target formats rather than
// a render pass.
std::string create_pipeline(PassRunner& runner, const sh::ShaderPass& pass, const std::vector<VkFormat>& formats,
                            VkPipeline& pipeline)
{
    VulkanDevice& device = runner.device;
    if (pass.vertex_spirv.empty() || pass.pixel_spirv.empty())
        return "the pass has no compiled shaders";
    // Vulkan leaves the point size undefined unless the vertex stage writes it, so such a pass is
    // refused here rather than drawn with undefined sizes.
    if (pass.topology == sh::Topology::point_list && !spirv_has_point_size(pass.vertex_spirv))
        return "a point list's vertex shader " + pass.vertex_entry + " writes no point size";
    ShaderModules modules{device};
    if (auto error = create_module(runner, pass.vertex_spirv, modules.vertex); !error.empty())
        return error;
    if (auto error = create_module(runner, pass.pixel_spirv, modules.pixel); !error.empty())
        return error;

    VkPipelineShaderStageCreateInfo stages[2]{};
    stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT,
                 modules.vertex, pass.vertex_entry.c_str(), nullptr};
    stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_FRAGMENT_BIT,
                 modules.pixel, pass.pixel_entry.c_str(), nullptr};
    // Left empty: no vertex buffers or attributes feed the vertex shader.
    VkPipelineVertexInputStateCreateInfo vertex_input{};
    vertex_input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = vulkan_topology(pass.topology);
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // The counts must be 1, but no viewport or scissor data is given here; both are set when
    // commands are recorded, through the dynamic states below.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // With no culling, triangles draw whichever way they wind.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

    const sh::BlendState& blend = pass.blend;
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.blendEnable = blend.enabled ? VK_TRUE : VK_FALSE;
    attachment.srcColorBlendFactor = vulkan_factor(blend.source);
    attachment.dstColorBlendFactor = vulkan_factor(blend.dest);
    attachment.colorBlendOp = vulkan_op(blend.colour_op);
    attachment.srcAlphaBlendFactor = vulkan_factor(blend.source_alpha);
    attachment.dstAlphaBlendFactor = vulkan_factor(blend.dest_alpha);
    attachment.alphaBlendOp = vulkan_op(blend.alpha_op);
    attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                                VK_COLOR_COMPONENT_A_BIT;
    // Every target gets the same blend state. The count must equal colorAttachmentCount below, and
    // both come from formats.size().
    const std::vector<VkPipelineColorBlendAttachmentState> attachments(formats.size(), attachment);
    VkPipelineColorBlendStateCreateInfo blending{};
    blending.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blending.attachmentCount = static_cast<uint32_t>(attachments.size());
    blending.pAttachments = attachments.data();
    const VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamic_states;
    // Chained through pNext with no render pass, so the colour formats here must match the images
    // the pass renders into.
    VkPipelineRenderingCreateInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
    rendering.colorAttachmentCount = static_cast<uint32_t>(formats.size());
    rendering.pColorAttachmentFormats = formats.data();

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.pNext = &rendering;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertex_input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pColorBlendState = &blending;
    info.pDynamicState = &dynamic;
    info.layout = runner.cache->pipeline_layout;
    const VkResult result =
        device.vk.vkCreateGraphicsPipelines(device.device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
    // Counted only on success; check then turns any failure into the error line.
    if (result == VK_SUCCESS)
        ++runner.created.pipelines;
    return check(runner, result, "creating a pipeline");
}

// Sizes the pool for `sets` sets, each with one uniform buffer when there are constants plus one
// sampled image and one sampler per effect sampler. Example: 3 passes, 2 samplers and constants
// give 3 uniform buffers, 6 images, 6 samplers and maxSets 3.
std::string create_pool(PassRunner& runner, const sh::CompiledEffect& effect, uint32_t sets,
                        TechniqueObjects& technique)
{
    const uint32_t samplers = static_cast<uint32_t>(effect.samplers.size());
    std::vector<VkDescriptorPoolSize> sizes;
    if (effect.constants.size > 0)
        sizes.push_back({VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, sets});
    if (samplers > 0) {
        sizes.push_back({VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, sets * samplers});
        sizes.push_back({VK_DESCRIPTOR_TYPE_SAMPLER, sets * samplers});
    }
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.maxSets = sets;
    info.poolSizeCount = static_cast<uint32_t>(sizes.size());
    info.pPoolSizes = sizes.data();
    return check(runner,
                 runner.device.vk.vkCreateDescriptorPool(runner.device.device, &info, nullptr, &technique.pool),
                 "creating a descriptor pool");
}

} // namespace

// Allocates every set with cache.set_layout, so the layout from prepare_layout must be current.
// The pool is stored in objects before the allocation, so if the allocation fails
// destroy_technique still frees it.
std::string create_sets(PassRunner& runner, const sh::CompiledEffect& effect, const sh::ShaderTechnique& technique,
                        TechniqueObjects& objects)
{
    const uint32_t count = static_cast<uint32_t>(technique.passes.size());
    if (auto error = create_pool(runner, effect, count, objects); !error.empty())
        return error;
    const std::vector<VkDescriptorSetLayout> layouts(count, runner.cache->set_layout);
    std::vector<VkDescriptorSet> sets(count);
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = objects.pool;
    info.descriptorSetCount = count;
    info.pSetLayouts = layouts.data();
    if (auto error = check(runner, runner.device.vk.vkAllocateDescriptorSets(runner.device.device, &info, sets.data()),
                           "allocating descriptor sets");
        !error.empty())
        return error;
    runner.created.descriptor_sets += count;
    // New PassObjects start with a null pipeline, so prepare_pass builds one for each. Set i goes
    // to pass i, matching the technique's pass order.
    objects.passes.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        objects.passes[i].set = sets[i];
    return {};
}

// Returns early when the pipeline fits. The old pipeline is destroyed and its handle nulled before
// the build, so a failed build leaves a null handle, and pipeline_fits rejects it on the next
// call. The recorded inputs change only after a successful build.
std::string prepare_pass(PassRunner& runner, const sh::ShaderPass& pass, const std::vector<VkFormat>& formats,
                         PassObjects& objects)
{
    if (pipeline_fits(objects, pass, formats))
        return {};
    if (auto error = blend_support(runner.device, pass, formats); !error.empty())
        return error;
    runner.device.vk.vkDestroyPipeline(runner.device.device, objects.pipeline, nullptr);
    objects.pipeline = VK_NULL_HANDLE;
    if (auto error = create_pipeline(runner, pass, formats, objects.pipeline); !error.empty())
        return error;
    objects.vertex_spirv = pass.vertex_spirv;
    objects.pixel_spirv = pass.pixel_spirv;
    objects.vertex_entry = pass.vertex_entry;
    objects.pixel_entry = pass.pixel_entry;
    objects.topology = pass.topology;
    objects.blend = pass.blend;
    objects.formats = formats;
    // The vertex shader's bindings come first, then the pixel shader's. A binding read by both
    // stages appears twice.
    objects.bindings_read = spirv_bindings_read(pass.vertex_spirv);
    const std::vector<uint32_t> pixel = spirv_bindings_read(pass.pixel_spirv);
    objects.bindings_read.insert(objects.bindings_read.end(), pixel.begin(), pixel.end());
    return {};
}

} // namespace standin::vulkan
