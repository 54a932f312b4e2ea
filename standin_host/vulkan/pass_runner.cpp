#include "pass_runner.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runner_memory.hpp"
#include "runner_objects.hpp"
#include "runner_pipelines.hpp"

namespace standin::vulkan {

namespace {

constexpr uint64_t frame_timeout_ns = 30'000'000'000;

void destroy_texture(VulkanDevice& device, TextureObjects& texture)
{
    destroy(device, texture.image);
    destroy(device, texture.copy);
    destroy(device, texture.staging);
}

struct Slot {
    std::string name;
    ImageRef* image = nullptr;
    TextureObjects* objects = nullptr;
    bool written = false;
};

const sh::ShaderTexture* back_buffer_texture(const sh::CompiledEffect& effect)
{
    for (const sh::ShaderTexture& texture : effect.textures)
        if (texture.semantic == sh::back_buffer_semantic)
            return &texture;
    return nullptr;
}

std::string back_buffer_name(const sh::CompiledEffect& effect)
{
    const sh::ShaderTexture* texture = back_buffer_texture(effect);
    return texture ? texture->name : std::string{sh::back_buffer_semantic};
}

ImageRef* find_image(std::span<ImageRef> images, const std::string& name, const std::string& semantic)
{
    for (ImageRef& image : images)
        if (image.name == name || (!semantic.empty() && image.name == semantic))
            return &image;
    return nullptr;
}

std::string check_image(const ImageRef& image, const std::string& name)
{
    const uint64_t bytes = texel_bytes(image.format);
    if (bytes == 0)
        return "texture " + name + ": format " + std::to_string(static_cast<uint32_t>(image.format)) +
               " is not supported";
    if (image.width == 0 || image.height == 0)
        return "texture " + name + ": the image has no texels";
    if (uint64_t{image.width} * image.height * bytes != image.texels.size())
        return "texture " + name + ": " + std::to_string(image.texels.size()) + " bytes given for " +
               std::to_string(image.width) + " x " + std::to_string(image.height) + " texels";
    return {};
}

// Makes the texture's image, and its staging buffer when an image names it,
// fit the size and format.
std::string prepare_texture(PassRunner& runner, Slot& slot, host::Format format, uint32_t width, uint32_t height)
{
    VulkanDevice& device = runner.device;
    TextureObjects& objects = runner.cache->textures[slot.name];
    slot.objects = &objects;
    const VkFormat vk_format = vulkan_format(format);
    if (vk_format == VK_FORMAT_UNDEFINED)
        return "texture " + slot.name + ": format " + std::to_string(static_cast<uint32_t>(format)) +
               " is not supported";
    const uint32_t limit = device.properties.limits.maxImageDimension2D;
    if (width == 0 || height == 0)
        return "texture " + slot.name + " has no texels";
    if (width > limit || height > limit)
        return "texture " + slot.name + ": " + std::to_string(width) + " x " + std::to_string(height) +
               " is larger than the device's limit of " + std::to_string(limit);
    if (auto error = format_support(device, vk_format); !error.empty())
        return "texture " + slot.name + ": " + error;

    const Image& image = objects.image;
    if (image.image == VK_NULL_HANDLE || image.format != vk_format || image.width != width ||
        image.height != height) {
        destroy(device, objects.image);
        destroy(device, objects.copy);
        ++runner.cache->generation;
        objects.fresh = true;
        if (auto error = create_image(runner, vk_format, width, height, objects.image); !error.empty()) {
            destroy(device, objects.image);
            return error;
        }
    }
    const VkDeviceSize staging_size = slot.image ? VkDeviceSize{width} * height * texel_bytes(format) : 0;
    if (objects.staging.size == staging_size)
        return {};
    destroy(device, objects.staging);
    if (staging_size == 0)
        return {};
    constexpr VkBufferUsageFlags both_ways = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    auto error = create_buffer(runner, staging_size, both_ways, objects.staging);
    if (!error.empty())
        destroy(device, objects.staging);
    return error;
}

// Textures of an effect that changed since, which nothing will use again.
void forget_other_textures(PassRunner& runner, const std::vector<Slot>& slots)
{
    auto& textures = runner.cache->textures;
    for (auto named = textures.begin(); named != textures.end();) {
        const auto named_here = [&](const Slot& slot) { return slot.name == named->first; };
        if (std::any_of(slots.begin(), slots.end(), named_here)) {
            ++named;
            continue;
        }
        destroy_texture(runner.device, named->second);
        named = textures.erase(named);
    }
}

std::string prepare_textures(PassRunner& runner, const sh::CompiledEffect& effect, std::span<ImageRef> images,
                             std::vector<Slot>& slots)
{
    if (!back_buffer_texture(effect)) {
        Slot slot{std::string{sh::back_buffer_semantic}, find_image(images, sh::back_buffer_semantic, {})};
        slots.push_back(slot);
    }
    for (const sh::ShaderTexture& texture : effect.textures)
        slots.push_back({texture.name, find_image(images, texture.name, texture.semantic)});
    forget_other_textures(runner, slots);

    const std::string back_buffer = back_buffer_name(effect);
    for (Slot& slot : slots) {
        if (slot.name == back_buffer && !slot.image)
            return std::string{"no image for the back buffer ("} + sh::back_buffer_semantic + ")";
        const auto declared = std::find_if(effect.textures.begin(), effect.textures.end(),
                                           [&](const sh::ShaderTexture& t) { return t.name == slot.name; });
        if (slot.image) {
            if (auto error = check_image(*slot.image, slot.name); !error.empty())
                return error;
            if (auto error = prepare_texture(runner, slot, slot.image->format, slot.image->width, slot.image->height);
                !error.empty())
                return error;
        } else if (auto error = prepare_texture(runner, slot, declared->format, declared->width, declared->height);
                   !error.empty()) {
            return error;
        }
    }
    return {};
}

Slot* find_slot(std::vector<Slot>& slots, std::string_view name)
{
    for (Slot& slot : slots)
        if (slot.name == name)
            return &slot;
    return nullptr;
}

// The pass's targets, in order; an empty list means the back buffer.
std::string pass_targets(const sh::CompiledEffect& effect, const sh::ShaderPass& pass, std::vector<Slot>& slots,
                         std::vector<Slot*>& targets)
{
    const std::string where = effect.file_name + ":" + std::to_string(pass.line) + ": ";
    if (pass.render_targets.empty())
        targets.push_back(find_slot(slots, back_buffer_name(effect)));
    for (const std::string& name : pass.render_targets) {
        Slot* slot = find_slot(slots, name);
        if (!slot)
            return where + "render target " + name + " is not a texture";
        targets.push_back(slot);
    }
    const uint32_t limit = 8;
    if (targets.size() > limit)
        return where + "more than " + std::to_string(limit) + " render targets";
    for (const Slot* target : targets)
        if (target->objects->image.width != targets[0]->objects->image.width ||
            target->objects->image.height != targets[0]->objects->image.height)
            return where + "render targets " + targets[0]->name + " and " + target->name + " differ in size";
    return {};
}

// ---- recording -------------------------------------------------------------

// Every image stays in the general layout, so one memory barrier orders each
// step after the last.
constexpr VkPipelineStageFlags all_stages = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
constexpr VkAccessFlags all_access = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;

void barrier(const VulkanDevice& device, VkCommandBuffer commands, VkPipelineStageFlags to_stage = all_stages,
             VkAccessFlags to_access = all_access)
{
    VkMemoryBarrier memory{};
    memory.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    memory.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    memory.dstAccessMask = to_access;
    device.vk.vkCmdPipelineBarrier(commands, all_stages, to_stage, 0, 1, &memory, 0, nullptr, 0, nullptr);
}

void to_general(const VulkanDevice& device, VkCommandBuffer commands, VkImage image)
{
    VkImageMemoryBarrier transition{};
    transition.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    transition.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    transition.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    transition.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    transition.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    transition.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    transition.image = image;
    transition.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    device.vk.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                   0, 0, nullptr, 0, nullptr, 1, &transition);
}

VkBufferImageCopy whole_image(const Image& image)
{
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {image.width, image.height, 1};
    return region;
}

// Given images go up; other new images start zeroed.
void record_uploads(const VulkanDevice& device, VkCommandBuffer commands, std::vector<Slot>& slots)
{
    for (Slot& slot : slots) {
        TextureObjects& objects = *slot.objects;
        if (objects.fresh)
            to_general(device, commands, objects.image.image);
        if (objects.fresh && !slot.image) {
            const VkClearColorValue zero{};
            const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            device.vk.vkCmdClearColorImage(commands, objects.image.image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &range);
        }
        if (slot.image && (slot.image->upload || objects.fresh)) {
            std::memcpy(objects.staging.mapped, slot.image->texels.data(), slot.image->texels.size());
            const VkBufferImageCopy region = whole_image(objects.image);
            device.vk.vkCmdCopyBufferToImage(commands, objects.staging.buffer, objects.image.image,
                                             VK_IMAGE_LAYOUT_GENERAL, 1, &region);
        }
    }
    barrier(device, commands);
}

// The textures a pass samples while writing them are sampled from copies.
std::string record_copies(PassRunner& runner, const sh::CompiledEffect& effect, std::vector<Slot>& slots,
                          const std::vector<Slot*>& targets, const PassObjects& pass, std::vector<bool>& from_copy)
{
    const VulkanDevice& device = runner.device;
    from_copy.assign(effect.samplers.size(), false);
    bool copied = false;
    for (size_t i = 0; i < effect.samplers.size(); ++i) {
        Slot* slot = find_slot(slots, effect.samplers[i].texture);
        const bool read = std::find(pass.bindings_read.begin(), pass.bindings_read.end(),
                                    effect.samplers[i].texture_binding) != pass.bindings_read.end();
        if (!read || std::find(targets.begin(), targets.end(), slot) == targets.end())
            continue;
        from_copy[i] = true;
        TextureObjects& objects = *slot->objects;
        if (objects.copy.image == VK_NULL_HANDLE) {
            const Image& image = objects.image;
            if (auto error = create_image(runner, image.format, image.width, image.height, objects.copy);
                !error.empty()) {
                destroy(runner.device, objects.copy);
                return error;
            }
            ++runner.cache->generation;
            objects.copy_fresh = true;
        }
        if (objects.copy_fresh)
            to_general(device, runner.cache->commands, objects.copy.image);
        VkImageCopy region{};
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.dstSubresource = region.srcSubresource;
        region.extent = {objects.image.width, objects.image.height, 1};
        device.vk.vkCmdCopyImage(runner.cache->commands, objects.image.image, VK_IMAGE_LAYOUT_GENERAL,
                                 objects.copy.image, VK_IMAGE_LAYOUT_GENERAL, 1, &region);
        copied = true;
    }
    if (copied)
        barrier(device, runner.cache->commands);
    return {};
}

void write_set(PassRunner& runner, const sh::CompiledEffect& effect, std::vector<Slot>& slots,
               const std::vector<bool>& from_copy, PassObjects& objects)
{
    RunnerCache& cache = *runner.cache;
    if (objects.set_generation == cache.generation && objects.set_from_copy == from_copy)
        return;
    std::vector<VkDescriptorImageInfo> infos(2 * effect.samplers.size());
    std::vector<VkWriteDescriptorSet> writes;
    const VkDescriptorBufferInfo buffer{cache.constants.buffer, 0, VK_WHOLE_SIZE};
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = objects.set;
    write.descriptorCount = 1;
    if (effect.constants.size > 0) {
        write.dstBinding = effect.constants.binding;
        write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        write.pBufferInfo = &buffer;
        writes.push_back(write);
        write.pBufferInfo = nullptr;
    }
    for (size_t i = 0; i < effect.samplers.size(); ++i) {
        const sh::ShaderSampler& sampler = effect.samplers[i];
        const TextureObjects& texture = *find_slot(slots, sampler.texture)->objects;
        infos[2 * i] = {VK_NULL_HANDLE, from_copy[i] ? texture.copy.view : texture.image.view,
                        VK_IMAGE_LAYOUT_GENERAL};
        infos[2 * i + 1] = {cache.samplers[i], VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
        write.dstBinding = sampler.texture_binding;
        write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        write.pImageInfo = &infos[2 * i];
        writes.push_back(write);
        write.dstBinding = sampler.sampler_binding;
        write.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
        write.pImageInfo = &infos[2 * i + 1];
        writes.push_back(write);
    }
    runner.device.vk.vkUpdateDescriptorSets(runner.device.device, static_cast<uint32_t>(writes.size()),
                                            writes.data(), 0, nullptr);
    objects.set_generation = cache.generation;
    objects.set_from_copy = from_copy;
}

void record_draw(const VulkanDevice& device, VkCommandBuffer commands, const sh::ShaderPass& pass,
                 const std::vector<Slot*>& targets, const PassObjects& objects, VkPipelineLayout layout)
{
    std::vector<VkRenderingAttachmentInfo> attachments;
    for (const Slot* target : targets) {
        VkRenderingAttachmentInfo attachment{};
        attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        attachment.imageView = target->objects->image.view;
        attachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        attachment.loadOp = pass.clear_render_targets ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachments.push_back(attachment);
    }
    const uint32_t width = targets[0]->objects->image.width;
    const uint32_t height = targets[0]->objects->image.height;
    VkRenderingInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    rendering.renderArea = {{0, 0}, {width, height}};
    rendering.layerCount = 1;
    rendering.colorAttachmentCount = static_cast<uint32_t>(attachments.size());
    rendering.pColorAttachments = attachments.data();
    device.vk.vkCmdBeginRendering(commands, &rendering);
    device.vk.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, objects.pipeline);
    device.vk.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &objects.set, 0,
                                      nullptr);
    // A negative height keeps Direct3D's orientation: NDC y = +1 is the top row.
    const VkViewport viewport{0.0f, static_cast<float>(height), static_cast<float>(width),
                              -static_cast<float>(height), 0.0f, 1.0f};
    device.vk.vkCmdSetViewport(commands, 0, 1, &viewport);
    device.vk.vkCmdSetScissor(commands, 0, 1, &rendering.renderArea);
    device.vk.vkCmdDraw(commands, pass.vertex_count, 1, 0, 0);
    device.vk.vkCmdEndRendering(commands);
    barrier(device, commands);
}

std::string record_passes(PassRunner& runner, const sh::CompiledEffect& effect, const sh::ShaderTechnique& technique,
                          std::vector<Slot>& slots)
{
    RunnerCache& cache = *runner.cache;
    TechniqueObjects& objects = cache.techniques[technique.name];
    if (objects.passes.size() != technique.passes.size()) {
        destroy_technique(runner.device, objects);
        if (auto error = create_sets(runner, effect, technique, objects); !error.empty())
            return error;
    }
    for (size_t i = 0; i < technique.passes.size(); ++i) {
        const sh::ShaderPass& pass = technique.passes[i];
        std::vector<Slot*> targets;
        if (auto error = pass_targets(effect, pass, slots, targets); !error.empty())
            return error;
        std::vector<VkFormat> formats;
        for (Slot* target : targets) {
            formats.push_back(target->objects->image.format);
            target->written = true;
        }
        if (auto error = prepare_pass(runner, pass, formats, objects.passes[i]); !error.empty())
            return effect.file_name + ":" + std::to_string(pass.line) + ": " + error;
        std::vector<bool> from_copy;
        if (auto error = record_copies(runner, effect, slots, targets, objects.passes[i], from_copy); !error.empty())
            return error;
        write_set(runner, effect, slots, from_copy, objects.passes[i]);
        record_draw(runner.device, cache.commands, pass, targets, objects.passes[i], cache.pipeline_layout);
    }
    return {};
}

void record_readbacks(const VulkanDevice& device, VkCommandBuffer commands, const std::vector<Slot>& slots)
{
    for (const Slot& slot : slots) {
        if (!slot.written || !slot.image)
            continue;
        const VkBufferImageCopy region = whole_image(slot.objects->image);
        device.vk.vkCmdCopyImageToBuffer(commands, slot.objects->image.image, VK_IMAGE_LAYOUT_GENERAL,
                                         slot.objects->staging.buffer, 1, &region);
    }
    barrier(device, commands, VK_PIPELINE_STAGE_HOST_BIT, VK_ACCESS_HOST_READ_BIT);
}

// ---- the frame -------------------------------------------------------------

// Makes whichever of the pool, command buffer and fence a failed frame left out.
std::string create_commands(PassRunner& runner)
{
    RunnerCache& cache = *runner.cache;
    const VulkanDevice& device = runner.device;
    if (cache.command_pool == VK_NULL_HANDLE) {
        VkCommandPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pool.queueFamilyIndex = device.queue_family;
        if (auto error = check(runner, device.vk.vkCreateCommandPool(device.device, &pool, nullptr,
                                                                     &cache.command_pool),
                               "creating a command pool");
            !error.empty())
            return error;
    }
    if (cache.commands == VK_NULL_HANDLE) {
        VkCommandBufferAllocateInfo buffer{};
        buffer.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        buffer.commandPool = cache.command_pool;
        buffer.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        buffer.commandBufferCount = 1;
        if (auto error = check(runner, device.vk.vkAllocateCommandBuffers(device.device, &buffer, &cache.commands),
                               "allocating a command buffer");
            !error.empty())
            return error;
    }
    if (cache.fence != VK_NULL_HANDLE)
        return {};
    VkFenceCreateInfo fence{};
    fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    return check(runner, device.vk.vkCreateFence(device.device, &fence, nullptr, &cache.fence), "creating a fence");
}

std::string upload_constants(PassRunner& runner, const sh::CompiledEffect& effect,
                             std::span<const std::byte> constants)
{
    if (constants.size() > effect.constants.size)
        return std::to_string(constants.size()) + " bytes of constants for a buffer of " +
               std::to_string(effect.constants.size);
    if (effect.constants.size == 0)
        return {};
    auto* mapped = static_cast<std::byte*>(runner.cache->constants.mapped);
    if (!constants.empty()) // an empty span's data may be null
        std::memcpy(mapped, constants.data(), constants.size());
    std::memset(mapped + constants.size(), 0, effect.constants.size - constants.size());
    return {};
}

// A frame whose wait failed may still be running: nothing it uses may change
// until it is seen finished.
std::string wait_for_frame(PassRunner& runner)
{
    RunnerCache& cache = *runner.cache;
    if (!cache.in_flight)
        return {};
    const VulkanDevice& device = runner.device;
    auto error = check(runner, device.vk.vkWaitForFences(device.device, 1, &cache.fence, VK_TRUE, frame_timeout_ns),
                       "waiting for the frame");
    cache.in_flight = !error.empty();
    return error;
}

std::string submit_and_wait(PassRunner& runner)
{
    RunnerCache& cache = *runner.cache;
    const VulkanDevice& device = runner.device;
    if (auto error = check(runner, device.vk.vkEndCommandBuffer(cache.commands), "recording commands");
        !error.empty())
        return error;
    if (auto error = check(runner, device.vk.vkResetFences(device.device, 1, &cache.fence), "resetting a fence");
        !error.empty())
        return error;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cache.commands;
    if (auto error = check(runner, device.vk.vkQueueSubmit(device.queue, 1, &submit, cache.fence), "submitting");
        !error.empty())
        return error;
    cache.in_flight = true;
    return wait_for_frame(runner);
}

std::string record_frame(PassRunner& runner, const sh::CompiledEffect& effect, const sh::ShaderTechnique& technique,
                         std::span<ImageRef> images, std::span<const std::byte> constants, std::vector<Slot>& slots)
{
    RunnerCache& cache = *runner.cache;
    const VulkanDevice& device = runner.device;
    if (auto error = wait_for_frame(runner); !error.empty())
        return error;
    if (auto error = create_commands(runner); !error.empty())
        return error;
    if (auto error = prepare_layout(runner, effect); !error.empty())
        return error;
    if (auto error = prepare_textures(runner, effect, images, slots); !error.empty())
        return error;
    for (const sh::ShaderSampler& sampler : effect.samplers)
        if (!find_slot(slots, sampler.texture))
            return effect.file_name + ":" + std::to_string(sampler.line) + ": sampler " + sampler.name +
                   " names no texture";
    if (auto error = upload_constants(runner, effect, constants); !error.empty())
        return error;

    if (auto error = check(runner, device.vk.vkResetCommandBuffer(cache.commands, 0), "resetting commands");
        !error.empty())
        return error;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (auto error = check(runner, device.vk.vkBeginCommandBuffer(cache.commands, &begin), "recording commands");
        !error.empty())
        return error;
    record_uploads(device, cache.commands, slots);
    if (auto error = record_passes(runner, effect, technique, slots); !error.empty())
        return error;
    record_readbacks(device, cache.commands, slots);
    return submit_and_wait(runner);
}

// Only a frame that ran leaves new images initialised.
void finish_frame(std::vector<Slot>& slots)
{
    for (Slot& slot : slots) {
        slot.objects->fresh = false;
        slot.objects->copy_fresh = false;
        if (slot.written && slot.image)
            std::memcpy(slot.image->texels.data(), slot.objects->staging.mapped, slot.image->texels.size());
    }
}

} // namespace

uint32_t texel_bytes(host::Format format)
{
    switch (format) {
    case host::Format::r8g8b8a8_unorm: return 4;
    case host::Format::r32g32b32a32_float: return 16;
    default: return 0;
    }
}

PassRunner::PassRunner(VulkanDevice& device) : device(device), cache(std::make_unique<RunnerCache>()) {}

PassRunner::~PassRunner()
{
    if (device.device == VK_NULL_HANDLE)
        return;
    const VulkanFunctions& vk = device.vk;
    vk.vkDeviceWaitIdle(device.device);
    destroy_layout(device, *cache);
    for (auto& [name, texture] : cache->textures)
        destroy_texture(device, texture);
    vk.vkDestroyFence(device.device, cache->fence, nullptr);
    vk.vkDestroyCommandPool(device.device, cache->command_pool, nullptr);
}

std::string run_technique(PassRunner& runner, const sh::CompiledEffect& effect, const sh::ShaderTechnique& technique,
                          std::span<ImageRef> images, std::span<const std::byte> constants)
{
    std::vector<Slot> slots;
    std::string error = runner.device.lost ? "Vulkan: the device was lost"
                                           : record_frame(runner, effect, technique, images, constants, slots);
    if (error.empty())
        finish_frame(slots);
    else if (!error.starts_with(effect.file_name + ":"))
        error = effect.file_name + ": " + error;
    return error;
}

} // namespace standin::vulkan

