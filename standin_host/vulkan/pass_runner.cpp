/*
 * Runs one technique of a compiled effect on a Vulkan device for one frame. It matches the
 * caller's images to the effect's textures, uploads them and the constants, records each pass as a
 * dynamic-rendering draw, copies written images back, and waits for the GPU. A RunnerCache owned
 * by the PassRunner keeps device objects between calls: the descriptor layout, samplers, constant
 * buffer, per-texture images, per-technique pipelines and sets, and the command buffer and fence.
 * Each is rebuilt only when what it was made from changes. Every step returns an error string that
 * is empty on success, and finish_frame runs only after a frame succeeded.
 */
#include "pass_runner.hpp"

#include "spirv_queries.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace standin::vulkan {

namespace sh = standin::shaders;

namespace {

// How long a submitted frame may take, in nanoseconds (30 seconds). When it runs out,
// vkWaitForFences returns VK_TIMEOUT, which check turns into an error, and the frame stays marked
// in flight.
constexpr uint64_t frame_timeout_ns = 30'000'000'000;

// A host-visible buffer kept mapped for its whole life. A size of 0 means there is no buffer, and
// prepare_texture compares size to decide whether a staging buffer can be reused.
struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    VkDeviceSize size = 0;
};

// A single-mip, single-layer 2D image with its own memory and view. Format and size are kept so
// that prepare_texture can tell when the image no longer fits the wanted texture.
struct Image {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The device objects for one texture name, kept across frames in RunnerCache::textures and found
// through a Slot.
struct TextureObjects {
    Image image;
    Image copy;     // the texture as it was before a pass that samples and writes it
    Buffer staging; // uploads and read-backs, when an image names the texture
    // Set when the image was just created and its contents are undefined. record_uploads then
    // moves it to the general layout and clears or uploads it, and finish_frame clears the flag.
    bool fresh = true;
    // Set when the copy image was just created, so record_copies must move it to the general
    // layout before copying into it.
    bool copy_fresh = false;
};

// The pipeline and descriptor set for one pass of a technique, together with the inputs the
// pipeline was built from, which pipeline_fits compares each frame.
struct PassObjects {
    // What the pipeline was made from, to notice a changed effect.
    std::vector<uint32_t> vertex_spirv;
    std::vector<uint32_t> pixel_spirv;
    std::string vertex_entry;
    std::string pixel_entry;
    sh::Topology topology = sh::Topology::triangle_list;
    sh::BlendState blend;
    std::vector<VkFormat> formats;
    // Binding numbers the vertex shader reads, followed by those the pixel shader reads, and may
    // hold duplicates. record_copies checks a sampler's texture binding against this list.
    std::vector<uint32_t> bindings_read; // by either shader
    // Rebuilt by prepare_pass whenever pipeline_fits fails. It is VK_NULL_HANDLE after a failed
    // build, so the next frame tries again.
    VkPipeline pipeline = VK_NULL_HANDLE;
    // Allocated by create_sets from the technique's pool, and freed only when that pool is
    // destroyed.
    VkDescriptorSet set = VK_NULL_HANDLE;
    // What the set points at: the textures' generation and, by sampler, whether a copy.
    uint64_t set_generation = 0;
    // Indexed like effect.samplers; true where the set's image descriptor points at the texture's
    // copy rather than its image.
    std::vector<bool> set_from_copy;
};

// Keyed by technique name in RunnerCache. The pool holds exactly one descriptor set per pass.
struct TechniqueObjects {
    VkDescriptorPool pool = VK_NULL_HANDLE;
    std::vector<PassObjects> passes;
};

// The parts of one effect sampler that shape the set layout or the VkSampler made for it. The
// defaulted == compares them member by member.
struct SamplerKey {
    std::string texture;
    sh::Filter min_filter, mag_filter;
    sh::AddressMode address_u, address_v;
    uint32_t texture_binding, sampler_binding;
    bool operator==(const SamplerKey&) const = default;
};

// Two effects with equal keys can share the set layout, pipeline layout, samplers and constant
// buffer, so prepare_layout keeps them.
struct LayoutKey {
    uint32_t constants_binding = 0;
    uint32_t constants_size = 0;
    std::vector<SamplerKey> samplers;
    bool operator==(const LayoutKey&) const = default;
};

// One frame's view of a texture: where it lives and who gave it.
struct Slot {
    // The texture's declared name, or the back-buffer semantic when the effect declares no
    // back-buffer texture.
    std::string name;
    // The caller's image for this texture, or null when none was given; such a texture lives only
    // on the device and is never read back.
    ImageRef* image = nullptr;
    // Set by prepare_texture to an entry of RunnerCache::textures. std::map never moves its nodes
    // on insertion, so the pointer stays valid while other names are added.
    TextureObjects* objects = nullptr;
    // Set when some pass renders to this slot. record_readbacks and finish_frame copy only slots
    // that are both written and given.
    bool written = false;
};

} // namespace

// Everything PassRunner keeps between frames, reached through its cache pointer and torn down in
// ~PassRunner.
struct RunnerCache {
    // False before the first frame and after destroy_layout. In that state layout does not
    // describe the objects below, and prepare_layout rebuilds them.
    bool has_layout = false;
    LayoutKey layout;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    // One sampler per effect sampler, in effect.samplers order; write_set indexes it by that same
    // position.
    std::vector<VkSampler> samplers;
    // The uniform buffer, present only when the effect's constant size is above 0;
    // upload_constants writes it through its mapping.
    Buffer constants;
    std::map<std::string, TextureObjects> textures;
    // Starts at 1 so that a new PassObjects, whose set_generation is 0, always gets its
    // descriptors written the first time. prepare_texture and record_copies bump it when they
    // replace an image.
    uint64_t generation = 1; // moves on whenever a texture's image is replaced
    std::map<std::string, TechniqueObjects> techniques;
    VkCommandPool command_pool = VK_NULL_HANDLE;
    // A single primary command buffer, reset and re-recorded each frame.
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    // Set by submit_and_wait and cleared only when a fence wait succeeds, so a timed-out frame is
    // waited on again before anything it uses is touched.
    bool in_flight = false; // submitted, and not yet seen finished
};

namespace {

// Turns a Vulkan result into the runner's error string: empty for VK_SUCCESS, otherwise whatever
// vulkan_failure builds from `what` and the result.
std::string check(PassRunner& runner, VkResult result, std::string_view what)
{
    return result == VK_SUCCESS ? std::string{} : vulkan_failure(runner.device, what, result);
}

// ---- memory, buffers, images -------------------------------------------

int memory_type(const VulkanDevice& device, uint32_t allowed, VkMemoryPropertyFlags wanted)
{
    // Returns the first memory type index whose bit is set in `allowed` and whose flags include
    // every bit of `wanted`, or -1 if none does. For example, with allowed = 0b0110 only types 1
    // and 2 are tried, and wanted = 0 accepts the first allowed type.
    for (uint32_t i = 0; i < device.memory.memoryTypeCount; ++i)
        if ((allowed & (1u << i)) && (device.memory.memoryTypes[i].propertyFlags & wanted) == wanted)
            return static_cast<int>(i);
    return -1;
}

// Tries the preferences in order and keeps the first one that some allowed type satisfies. For
// example, {coherent|cached, coherent} takes cached coherent memory where the device has it and
// plain coherent memory otherwise. Only successful allocations are counted.
std::string allocate(PassRunner& runner, const VkMemoryRequirements& needs,
                     std::initializer_list<VkMemoryPropertyFlags> preferences, VkDeviceMemory& memory)
{
    int type = -1;
    for (VkMemoryPropertyFlags wanted : preferences)
        if (type < 0)
            type = memory_type(runner.device, needs.memoryTypeBits, wanted);
    if (type < 0)
        return "Vulkan: no suitable memory type";
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = needs.size;
    info.memoryTypeIndex = static_cast<uint32_t>(type);
    const VkResult result = runner.device.vk.vkAllocateMemory(runner.device.device, &info, nullptr, &memory);
    if (result == VK_SUCCESS)
        ++runner.created.memory_allocations;
    return check(runner, result, "allocating memory");
}

// Vulkan's destroy and free calls ignore VK_NULL_HANDLE, so this also tears down empty or
// half-built buffers. Freeing mapped memory unmaps it, and resetting to {} returns size to 0.
void destroy(VulkanDevice& device, Buffer& buffer)
{
    device.vk.vkDestroyBuffer(device.device, buffer.buffer, nullptr);
    device.vk.vkFreeMemory(device.device, buffer.memory, nullptr);
    buffer = {};
}

// Destroys the view before the image, and the image before its memory, then resets every field so
// the image reads as absent.
void destroy(VulkanDevice& device, Image& image)
{
    device.vk.vkDestroyImageView(device.device, image.view, nullptr);
    device.vk.vkDestroyImage(device.device, image.image, nullptr);
    device.vk.vkFreeMemory(device.device, image.memory, nullptr);
    image = {};
}

// A host-visible buffer, mapped for as long as it lives.
std::string create_buffer(PassRunner& runner, VkDeviceSize size, VkBufferUsageFlags usage, Buffer& buffer)
{
    const VulkanFunctions& vk = runner.device.vk;
    const VkDevice device = runner.device.device;
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // On any failure, what was already made is left in `buffer`, and the caller destroys it.
    if (auto error = check(runner, vk.vkCreateBuffer(device, &info, nullptr, &buffer.buffer), "creating a buffer");
        !error.empty())
        return error;
    ++runner.created.buffers;
    buffer.size = size;
    VkMemoryRequirements needs;
    vk.vkGetBufferMemoryRequirements(device, buffer.buffer, &needs);
    // Coherent memory makes host memcpy writes visible to the device without flushes, and device
    // writes readable after the host barrier and fence wait. Cached memory is tried first.
    constexpr VkMemoryPropertyFlags coherent = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    if (auto error = allocate(runner, needs, {coherent | VK_MEMORY_PROPERTY_HOST_CACHED_BIT, coherent}, buffer.memory);
        !error.empty())
        return error;
    if (auto error = check(runner, vk.vkBindBufferMemory(device, buffer.buffer, buffer.memory, 0), "binding memory");
        !error.empty())
        return error;
    // Maps the whole allocation once; the pointer stays valid until destroy frees the memory.
    return check(runner, vk.vkMapMemory(device, buffer.memory, 0, VK_WHOLE_SIZE, 0, &buffer.mapped), "mapping memory");
}

// Every texture image can be sampled, rendered to and copied both ways, because the same image may
// be uploaded, drawn into, copied to its copy and read back. It starts in the undefined layout
// until record_uploads or record_copies moves it to general.
std::string create_image(PassRunner& runner, VkFormat format, uint32_t width, uint32_t height, Image& image)
{
    const VulkanFunctions& vk = runner.device.vk;
    const VkDevice device = runner.device.device;
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                 VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (auto error = check(runner, vk.vkCreateImage(device, &info, nullptr, &image.image), "creating an image");
        !error.empty())
        return error;
    ++runner.created.images;
    image.format = format;
    image.width = width;
    image.height = height;
    VkMemoryRequirements needs;
    vk.vkGetImageMemoryRequirements(device, image.image, &needs);
    // Prefers device-local memory; the second preference of 0 accepts any allowed type when no
    // device-local type fits.
    if (auto error = allocate(runner, needs, {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0}, image.memory); !error.empty())
        return error;
    if (auto error = check(runner, vk.vkBindImageMemory(device, image.image, image.memory, 0), "binding memory");
        !error.empty())
        return error;
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = image.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    // The view covers the image's one mip level and one layer, which is all create_image makes.
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return check(runner, vk.vkCreateImageView(device, &view, nullptr, &image.view), "creating an image view");
}

// Any format not listed maps to VK_FORMAT_UNDEFINED, which prepare_texture reports as unsupported.
VkFormat vulkan_format(host::Format format)
{
    switch (format) {
    case host::Format::r8g8b8a8_unorm: return VK_FORMAT_R8G8B8A8_UNORM;
    case host::Format::r32g32b32a32_float: return VK_FORMAT_R32G32B32A32_SFLOAT;
    default: return VK_FORMAT_UNDEFINED;
    }
}

// Checks optimal-tiling support for all four uses that create_image asks of the image, so that an
// unsupported format fails with a message instead of at image creation.
std::string format_support(const VulkanDevice& device, VkFormat format)
{
    VkFormatProperties properties;
    device.vk.vkGetPhysicalDeviceFormatProperties(device.physical, format, &properties);
    constexpr VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
                                            VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT |
                                            VK_FORMAT_FEATURE_TRANSFER_SRC_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT;
    if ((properties.optimalTilingFeatures & needed) != needed)
        return "the device cannot sample, render to and copy this format";
    return {};
}

// ---- the effect's bindings -------------------------------------------------

LayoutKey layout_key(const sh::CompiledEffect& effect)
{
    // Captures everything about the effect that create_layout depends on, in sampler order, so
    // that reordering samplers also counts as a change.
    LayoutKey key{effect.constants.binding, effect.constants.size, {}};
    for (const sh::ShaderSampler& s : effect.samplers)
        key.samplers.push_back({s.texture, s.min_filter, s.mag_filter, s.address_u, s.address_v, s.texture_binding,
                                s.sampler_binding});
    return key;
}

VkFilter vulkan_filter(sh::Filter filter)
{
    // Any filter other than point maps to linear.
    return filter == sh::Filter::point ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
}

VkSamplerAddressMode vulkan_address(sh::AddressMode mode)
{
    // Any other address mode falls back to clamp-to-edge.
    switch (mode) {
    case sh::AddressMode::wrap: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case sh::AddressMode::mirror: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case sh::AddressMode::border: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    default: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
}

// Destroys each pass's pipeline and then the pool; destroying the pool also frees every set
// allocated from it. Resetting to {} empties passes, so record_passes rebuilds the technique.
void destroy_technique(VulkanDevice& device, TechniqueObjects& technique)
{
    for (PassObjects& pass : technique.passes)
        device.vk.vkDestroyPipeline(device.device, pass.pipeline, nullptr);
    device.vk.vkDestroyDescriptorPool(device.device, technique.pool, nullptr);
    technique = {};
}

// Pipelines were built against the old pipeline layout and sets against the old set layout, so
// every technique goes too. Texture images do not depend on the layout and are kept.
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

// Lists the uniform buffer only when the constant size is above 0, then a sampled image and a
// sampler for each effect sampler. Any repeated binding number is rejected by a pairwise scan. For
// example, a sampler with texture_binding 1 and sampler_binding 1 gives "binding 1 is used twice".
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

// Makes one VkSampler per effect sampler, even when two share settings. Mip and W settings are
// fixed because every image is 2D with one level. A sampler made before a failure stays in
// cache.samplers and is destroyed by the next destroy_layout.
std::string create_samplers(PassRunner& runner, const sh::CompiledEffect& effect)
{
    RunnerCache& cache = *runner.cache;
    for (const sh::ShaderSampler& s : effect.samplers) {
        VkSamplerCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        info.magFilter = vulkan_filter(s.mag_filter);
        info.minFilter = vulkan_filter(s.min_filter);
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
        ++runner.created.samplers;
        cache.samplers.push_back(sampler);
    }
    return {};
}

// Checks the bindings and the constant size before creating anything. It then makes the set
// layout, a pipeline layout holding that one set, the samplers, and finally the constant buffer
// when it is needed.
std::string create_layout(PassRunner& runner, const sh::CompiledEffect& effect)
{
    VulkanDevice& device = runner.device;
    RunnerCache& cache = *runner.cache;
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    if (auto error = check_bindings(effect, bindings); !error.empty())
        return error;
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
    if (auto error = create_samplers(runner, effect); !error.empty())
        return error;
    if (effect.constants.size > 0)
        return create_buffer(runner, effect.constants.size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, cache.constants);
    return {};
}

// Reuses the layout objects when the effect's key matches. Otherwise it destroys them and every
// technique first.
std::string prepare_layout(PassRunner& runner, const sh::CompiledEffect& effect)
{
    RunnerCache& cache = *runner.cache;
    LayoutKey key = layout_key(effect);
    if (cache.has_layout && cache.layout == key)
        return {};
    destroy_layout(runner.device, cache);
    if (auto error = create_layout(runner, effect); !error.empty())
        return error;
    // The key is stored only after success. After a failure has_layout stays false, so the next
    // frame destroys the partial objects and tries again.
    cache.layout = std::move(key);
    cache.has_layout = true;
    return {};
}

// ---- textures ----------------------------------------------------------

const sh::ShaderTexture* back_buffer_texture(const sh::CompiledEffect& effect)
{
    // Returns the first declared texture whose semantic is the back-buffer semantic, or null.
    for (const sh::ShaderTexture& texture : effect.textures)
        if (texture.semantic == sh::back_buffer_semantic)
            return &texture;
    return nullptr;
}

// The slot name that stands for the back buffer: the declared texture's name, or the semantic
// itself when nothing declares it.
std::string back_buffer_name(const sh::CompiledEffect& effect)
{
    const sh::ShaderTexture* texture = back_buffer_texture(effect);
    return texture ? texture->name : std::string{sh::back_buffer_semantic};
}

// Matches by texture name, or by semantic when the texture has one; the first match in the
// caller's order wins.
ImageRef* find_image(std::span<ImageRef> images, const std::string& name, const std::string& semantic)
{
    for (ImageRef& image : images)
        if (image.name == name || (!semantic.empty() && image.name == semantic))
            return &image;
    return nullptr;
}

// texel_bytes returns 0 for unsupported formats. The size product is taken in 64 bits so that
// large dimensions cannot wrap. For example, 4 x 2 texels of r8g8b8a8 need exactly 32 bytes.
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

// Makes the texture's image (and staging buffer, when given) fit `wanted`.
std::string prepare_texture(PassRunner& runner, Slot& slot, host::Format format, uint32_t width, uint32_t height)
{
    // operator[] adds an empty entry for a name not seen before. slot.objects is set before any
    // check can fail, so later code always finds it set.
    VulkanDevice& device = runner.device;
    TextureObjects& objects = runner.cache->textures[slot.name];
    slot.objects = &objects;
    const VkFormat vk_format = vulkan_format(format);
    if (vk_format == VK_FORMAT_UNDEFINED)
        return "texture " + slot.name + ": format " + std::to_string(static_cast<uint32_t>(format)) +
               " is not supported";
    const uint32_t limit = device.properties.limits.maxImageDimension2D;
    if (width > limit || height > limit)
        return "texture " + slot.name + ": " + std::to_string(width) + " x " + std::to_string(height) +
               " is larger than the device's limit of " + std::to_string(limit);
    if (auto error = format_support(device, vk_format); !error.empty())
        return "texture " + slot.name + ": " + error;

    const Image& image = objects.image;
    // A missing image, or one whose format or size changed, is replaced. The copy goes with it,
    // because its size must match. Bumping the generation makes every set pointing at the old
    // views be rewritten, and fresh makes record_uploads initialise the new image.
    if (image.image == VK_NULL_HANDLE || image.format != vk_format || image.width != width ||
        image.height != height) {
        destroy(device, objects.image);
        destroy(device, objects.copy);
        ++runner.cache->generation;
        objects.fresh = true;
        // Destroys the half-made image so that the next frame sees VK_NULL_HANDLE and tries again.
        if (auto error = create_image(runner, vk_format, width, height, objects.image); !error.empty()) {
            destroy(device, objects.image);
            return error;
        }
    }
    // Only a caller-given image needs staging, sized to its texels. For example, a 256 x 256
    // r32g32b32a32 image needs 256 * 256 * 16 = 1,048,576 bytes. A size of 0 drops any staging
    // left from an earlier frame.
    const VkDeviceSize staging_size = slot.image ? VkDeviceSize{width} * height * texel_bytes(format) : 0;
    // A buffer of the same byte count is kept even when the format changed, since it only carries
    // raw texels.
    if (objects.staging.size == staging_size)
        return {};
    destroy(device, objects.staging);
    if (staging_size == 0)
        return {};
    auto error = create_buffer(runner, staging_size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                               objects.staging);
    if (!error.empty())
        destroy(device, objects.staging);
    return error;
}

// Slots are built in order: the back buffer first when the effect does not declare it, then one
// per declared texture in declaration order. Textures are then checked and given device objects in
// that same order.
std::string prepare_textures(PassRunner& runner, const sh::CompiledEffect& effect, std::span<ImageRef> images,
                             std::vector<Slot>& slots)
{
    if (!back_buffer_texture(effect)) {
        // The undeclared back buffer is looked up only by the semantic used as a name.
        Slot slot{std::string{sh::back_buffer_semantic}, find_image(images, sh::back_buffer_semantic, {})};
        slots.push_back(slot);
    }
    for (const sh::ShaderTexture& texture : effect.textures)
        slots.push_back({texture.name, find_image(images, texture.name, texture.semantic)});

    const std::string back_buffer = back_buffer_name(effect);
    for (Slot& slot : slots) {
        // Only the back buffer must come from the caller; other textures without a given image
        // live only on the device.
        if (slot.name == back_buffer && !slot.image)
            return std::string{"no image for the back buffer ("} + sh::back_buffer_semantic + ")";
        // Only dereferenced for slots without an image. Such a slot always comes from
        // effect.textures, because an undeclared back buffer without an image has already
        // returned.
        const auto declared = std::find_if(effect.textures.begin(), effect.textures.end(),
                                           [&](const sh::ShaderTexture& t) { return t.name == slot.name; });
        // A given image's own format and size override what the effect declares.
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

// Returns the first slot with the name, or null; record_frame checks every sampler's texture
// against this before recording.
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
    // Every message from this function starts with the effect's file and the pass's line.
    const std::string where = effect.file_name + ":" + std::to_string(pass.line) + ": ";
    // A pass with no render targets draws to the back-buffer slot, which prepare_textures has made
    // sure exists.
    if (pass.render_targets.empty())
        targets.push_back(find_slot(slots, back_buffer_name(effect)));
    for (const std::string& name : pass.render_targets) {
        Slot* slot = find_slot(slots, name);
        if (!slot)
            return where + "render target " + name + " is not a texture";
        targets.push_back(slot);
    }
    // Passes are limited to eight render targets.
    const uint32_t limit = 8;
    if (targets.size() > limit)
        return where + "more than " + std::to_string(limit) + " render targets";
    // All targets must match the first one's size, because record_draw uses one render area and
    // viewport for every attachment.
    for (const Slot* target : targets)
        if (target->objects->image.width != targets[0]->objects->image.width ||
            target->objects->image.height != targets[0]->objects->image.height)
            return where + "render targets " + targets[0]->name + " and " + target->name + " differ in size";
    return {};
}

// ---- pipelines -------------------------------------------------------------

VkBlendFactor vulkan_factor(sh::BlendFactor factor)
{
    // The return after the switch covers values outside the enumerators.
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

VkBlendOp vulkan_op(sh::BlendOp op)
{
    // The return after the switch covers values outside the enumerators.
    switch (op) {
    case sh::BlendOp::add: return VK_BLEND_OP_ADD;
    case sh::BlendOp::subtract: return VK_BLEND_OP_SUBTRACT;
    case sh::BlendOp::reverse_subtract: return VK_BLEND_OP_REVERSE_SUBTRACT;
    case sh::BlendOp::min: return VK_BLEND_OP_MIN;
    case sh::BlendOp::max: return VK_BLEND_OP_MAX;
    }
    return VK_BLEND_OP_ADD;
}

VkPrimitiveTopology vulkan_topology(sh::Topology topology)
{
    // The return after the switch covers values outside the enumerators.
    switch (topology) {
    case sh::Topology::triangle_list: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    case sh::Topology::triangle_strip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    case sh::Topology::line_list: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    case sh::Topology::line_strip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
    case sh::Topology::point_list: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    }
    return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

// Compares blend states field by field.
bool same_blend(const sh::BlendState& a, const sh::BlendState& b)
{
    return a.enabled == b.enabled && a.colour_op == b.colour_op && a.source == b.source && a.dest == b.dest &&
           a.alpha_op == b.alpha_op && a.source_alpha == b.source_alpha && a.dest_alpha == b.dest_alpha;
}

// A null pipeline never fits. Otherwise both SPIR-V programs, both entry names, the topology, the
// blend state and the target formats, in order, must all be unchanged.
bool pipeline_fits(const PassObjects& objects, const sh::ShaderPass& pass, const std::vector<VkFormat>& formats)
{
    return objects.pipeline != VK_NULL_HANDLE && objects.vertex_spirv == pass.vertex_spirv &&
           objects.pixel_spirv == pass.pixel_spirv && objects.vertex_entry == pass.vertex_entry &&
           objects.pixel_entry == pass.pixel_entry && objects.topology == pass.topology &&
           same_blend(objects.blend, pass.blend) && objects.formats == formats;
}

// Checked only when blending is on. Every target format must support blending, because
// create_pipeline gives all targets the same blend state.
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

// Destroys both shader modules when create_pipeline returns, on every path. Destroying
// VK_NULL_HANDLE does nothing, so an early return after one failed module is covered, and a built
// pipeline does not need its modules kept.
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
    // codeSize is in bytes: four per SPIR-V word.
    info.codeSize = words.size() * sizeof(uint32_t);
    info.pCode = words.data();
    return check(runner, runner.device.vk.vkCreateShaderModule(runner.device.device, &info, nullptr, &module),
                 "creating a shader module");
}

// Needs cache.pipeline_layout from prepare_layout. No vertex buffers or attributes are declared,
// so the vertex shader sees only built-in inputs. Viewport and scissor are left dynamic for
// record_draw.
std::string create_pipeline(PassRunner& runner, const sh::ShaderPass& pass, const std::vector<VkFormat>& formats,
                            VkPipeline& pipeline)
{
    VulkanDevice& device = runner.device;
    if (pass.vertex_spirv.empty() || pass.pixel_spirv.empty())
        return "the pass has no compiled shaders";
    // A point list's vertex shader must write a point size, and this is checked from its SPIR-V
    // before any module is made.
    if (pass.topology == sh::Topology::point_list && !spirv_has_point_size(pass.vertex_spirv))
        return "a point list's vertex shader " + pass.vertex_entry + " writes no point size";
    ShaderModules modules{device};
    if (auto error = create_module(runner, pass.vertex_spirv, modules.vertex); !error.empty())
        return error;
    if (auto error = create_module(runner, pass.pixel_spirv, modules.pixel); !error.empty())
        return error;

    VkPipelineShaderStageCreateInfo stages[2]{};
    // pName points into the pass's strings, which outlive the vkCreateGraphicsPipelines call.
    stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT,
                 modules.vertex, pass.vertex_entry.c_str(), nullptr};
    stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_FRAGMENT_BIT,
                 modules.pixel, pass.pixel_entry.c_str(), nullptr};
    VkPipelineVertexInputStateCreateInfo vertex_input{};
    vertex_input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = vulkan_topology(pass.topology);
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Culling is off, so both windings draw; record_draw's flipped viewport reverses the winding
    // of every primitive.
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
    // Every render target gets the same blend state and writes all four channels.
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
    // Uses dynamic rendering without a render pass, so the pipeline records the target formats.
    // This is why pipeline_fits compares them.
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
    if (result == VK_SUCCESS)
        ++runner.created.pipelines;
    return check(runner, result, "creating a pipeline");
}

// Sizes the pool for `sets` sets of the effect's layout. For example, 3 passes with constants and
// 2 samplers give 3 uniform buffers, 6 sampled images, 6 samplers and maxSets 3. With neither
// constants nor samplers, the pool has no sizes.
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

std::string create_sets(PassRunner& runner, const sh::CompiledEffect& effect, const sh::ShaderTechnique& technique,
                        TechniqueObjects& objects)
{
    // One descriptor set per pass, all with the cache's one set layout.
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
    // New PassObjects start with a null pipeline and set_generation 0, so each pass's pipeline is
    // built and its set written on first use.
    objects.passes.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        objects.passes[i].set = sets[i];
    return {};
}

// Leaves a fitting pipeline alone. wait_for_frame has seen the previous frame finish before any of
// this runs, so the old pipeline is no longer in use when it is destroyed.
std::string prepare_pass(PassRunner& runner, const sh::ShaderPass& pass, const std::vector<VkFormat>& formats,
                         PassObjects& objects)
{
    if (pipeline_fits(objects, pass, formats))
        return {};
    // Checked before the old pipeline is destroyed, so a blend failure leaves the previous
    // pipeline in place.
    if (auto error = blend_support(runner.device, pass, formats); !error.empty())
        return error;
    runner.device.vk.vkDestroyPipeline(runner.device.device, objects.pipeline, nullptr);
    objects.pipeline = VK_NULL_HANDLE;
    if (auto error = create_pipeline(runner, pass, formats, objects.pipeline); !error.empty())
        return error;
    // The recorded inputs change only after a successful build, so pipeline_fits never matches a
    // failed one.
    objects.vertex_spirv = pass.vertex_spirv;
    objects.pixel_spirv = pass.pixel_spirv;
    objects.vertex_entry = pass.vertex_entry;
    objects.pixel_entry = pass.pixel_entry;
    objects.topology = pass.topology;
    objects.blend = pass.blend;
    objects.formats = formats;
    // Reads the bindings from the SPIR-V. record_copies needs them to learn which textures this
    // pass actually samples.
    objects.bindings_read = spirv_bindings_read(pass.vertex_spirv);
    const std::vector<uint32_t> pixel = spirv_bindings_read(pass.pixel_spirv);
    objects.bindings_read.insert(objects.bindings_read.end(), pixel.begin(), pixel.end());
    return {};
}

// ---- recording -------------------------------------------------------------

// Every image stays in the general layout, so one memory barrier orders each
// step after the last.
constexpr VkPipelineStageFlags all_stages = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
// Read and write of all memory, used as the destination access of every ordinary barrier.
constexpr VkAccessFlags all_access = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;

// A global memory barrier and no layout change: every earlier write is made visible to `to_access`
// at `to_stage`. record_readbacks uses this to make the copies visible to host reads.
void barrier(const VulkanDevice& device, VkCommandBuffer commands, VkPipelineStageFlags to_stage = all_stages,
             VkAccessFlags to_access = all_access)
{
    VkMemoryBarrier memory{};
    memory.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    memory.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    memory.dstAccessMask = to_access;
    device.vk.vkCmdPipelineBarrier(commands, all_stages, to_stage, 0, 1, &memory, 0, nullptr, 0, nullptr);
}

// Moves a new image from undefined to general, which discards its contents. It is used only on
// fresh images and copies, and with no source access there is nothing to wait for.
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

// Leaves bufferRowLength and bufferImageHeight at 0, so buffer texels are tightly packed, matching
// the byte count check_image enforces.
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
    // A fresh image goes to the general layout first. A fresh image with no caller image is
    // cleared to zero. A caller image is copied up when it asks for an upload or the device image
    // is new, so new images never start undefined.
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
            // The staging buffer also receives read-backs, but wait_for_frame has seen the
            // previous frame finish, so overwriting it here cannot race a copy.
            std::memcpy(objects.staging.mapped, slot.image->texels.data(), slot.image->texels.size());
            const VkBufferImageCopy region = whole_image(objects.image);
            device.vk.vkCmdCopyBufferToImage(commands, objects.staging.buffer, objects.image.image,
                                             VK_IMAGE_LAYOUT_GENERAL, 1, &region);
        }
    }
    // One barrier makes all clears and uploads visible to the passes recorded after it.
    barrier(device, commands);
}

// The textures a pass samples while writing them are sampled from copies.
std::string record_copies(PassRunner& runner, const sh::CompiledEffect& effect, std::vector<Slot>& slots,
                          const std::vector<Slot*>& targets, const PassObjects& pass, std::vector<bool>& from_copy)
{
    // A sampler reads from a copy only when the pass both reads its texture binding and renders to
    // that texture. For example, a pass drawing into Accum that reads texture binding 2 of a
    // sampler on Accum gets from_copy true for that sampler. The copy is taken before every such
    // pass, so it holds the texture as it was before that pass.
    const VulkanDevice& device = runner.device;
    from_copy.assign(effect.samplers.size(), false);
    bool copied = false;
    for (size_t i = 0; i < effect.samplers.size(); ++i) {
        // Never null here, because record_frame rejected any sampler whose texture names no slot.
        Slot* slot = find_slot(slots, effect.samplers[i].texture);
        const bool read = std::find(pass.bindings_read.begin(), pass.bindings_read.end(),
                                    effect.samplers[i].texture_binding) != pass.bindings_read.end();
        if (!read || std::find(targets.begin(), targets.end(), slot) == targets.end())
            continue;
        from_copy[i] = true;
        TextureObjects& objects = *slot->objects;
        // The copy is made once and then kept until the texture's image is replaced. Bumping the
        // generation makes sets pointing at the old copy get rewritten.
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
    // The barrier is added only when something was copied, ordering the copies before this pass's
    // draw.
    if (copied)
        barrier(device, runner.cache->commands);
    return {};
}

// Rewrites a pass's set only when the texture generation or the copy choices changed. The uniform
// buffer, when present, is written first, then an image and a sampler descriptor for each sampler.
void write_set(PassRunner& runner, const sh::CompiledEffect& effect, std::vector<Slot>& slots,
               const std::vector<bool>& from_copy, PassObjects& objects)
{
    RunnerCache& cache = *runner.cache;
    if (objects.set_generation == cache.generation && objects.set_from_copy == from_copy)
        return;
    // Sized up front to two entries per sampler so the pointers stored in `writes` never move;
    // even entries hold image views and odd entries hold samplers.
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
        // `write` is reused for the sampler entries, so the buffer pointer is cleared.
        write.pBufferInfo = nullptr;
    }
    for (size_t i = 0; i < effect.samplers.size(); ++i) {
        const sh::ShaderSampler& sampler = effect.samplers[i];
        const TextureObjects& texture = *find_slot(slots, sampler.texture)->objects;
        infos[2 * i] = {VK_NULL_HANDLE, from_copy[i] ? texture.copy.view : texture.image.view,
                        VK_IMAGE_LAYOUT_GENERAL};
        // cache.samplers is in effect.samplers order, so index i is this sampler's VkSampler.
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

// Targets become colour attachments in the same order as the pipeline's formats. The render area
// is the first target's size, and pass_targets has made all targets equal to it.
void record_draw(const VulkanDevice& device, VkCommandBuffer commands, const sh::ShaderPass& pass,
                 const std::vector<Slot*>& targets, const PassObjects& objects, VkPipelineLayout layout)
{
    std::vector<VkRenderingAttachmentInfo> attachments;
    for (const Slot* target : targets) {
        VkRenderingAttachmentInfo attachment{};
        attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        attachment.imageView = target->objects->image.view;
        attachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        // A clear uses the zero clear value left by the attachment's value-initialisation.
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
    // No vertex buffer is bound, so vertex_count vertices are drawn for one instance.
    device.vk.vkCmdDraw(commands, pass.vertex_count, 1, 0, 0);
    device.vk.vkCmdEndRendering(commands);
    // The barrier lets the next pass, or the read-backs, see what this pass wrote.
    barrier(device, commands);
}

// Technique objects are found by name and rebuilt only when the pass count changed. A technique
// whose passes change at the same count keeps its sets, and prepare_pass rebuilds the pipelines.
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
            // Marks targets as written before the pipeline is prepared. Any error ends the frame,
            // and then finish_frame never sees the mark.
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

// Copies only textures that some pass wrote and that the caller gave, into their staging buffers.
// The final barrier makes those copies visible to host reads after the fence wait.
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
    // Each object is made only while its handle is null, so a frame that failed halfway fills in
    // the rest next time.
    RunnerCache& cache = *runner.cache;
    const VulkanDevice& device = runner.device;
    if (cache.command_pool == VK_NULL_HANDLE) {
        VkCommandPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // The reset flag lets record_frame reset this one command buffer with vkResetCommandBuffer
        // every frame.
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
    // The fence starts unsignalled; submit_and_wait resets it before each submit anyway.
    VkFenceCreateInfo fence{};
    fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    return check(runner, device.vk.vkCreateFence(device.device, &fence, nullptr, &cache.fence), "creating a fence");
}

// More bytes than the buffer holds is an error, and fewer are zero-padded. For example, 48 bytes
// into a 64-byte buffer copy 48 bytes and zero the last 16. An effect with no constants takes no
// bytes and writes nothing.
std::string upload_constants(PassRunner& runner, const sh::CompiledEffect& effect,
                             std::span<const std::byte> constants)
{
    if (constants.size() > effect.constants.size)
        return std::to_string(constants.size()) + " bytes of constants for a buffer of " +
               std::to_string(effect.constants.size);
    if (effect.constants.size == 0)
        return {};
    auto* mapped = static_cast<std::byte*>(runner.cache->constants.mapped);
    std::memcpy(mapped, constants.data(), constants.size());
    std::memset(mapped + constants.size(), 0, effect.constants.size - constants.size());
    return {};
}

// A frame whose wait failed may still be running: nothing it uses may change
// until it is seen finished.
std::string wait_for_frame(PassRunner& runner)
{
    // Only a submitted, unfinished frame is waited on.
    RunnerCache& cache = *runner.cache;
    if (!cache.in_flight)
        return {};
    const VulkanDevice& device = runner.device;
    auto error = check(runner, device.vk.vkWaitForFences(device.device, 1, &cache.fence, VK_TRUE, frame_timeout_ns),
                       "waiting for the frame");
    // A failed wait keeps in_flight set, so every later frame waits on the same fence before it
    // changes anything.
    cache.in_flight = !error.empty();
    return error;
}

// Ends recording, resets the fence, submits, and waits. in_flight is set only after the submit
// succeeds, so a failed submit leaves no frame to wait on.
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

// The order matters. Waiting comes first so that nothing in use changes. Layout comes before
// textures, and textures before the sampler check. Constants are written before recording, then
// uploads, passes and read-backs are recorded before the submit.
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
    // Later recording code dereferences find_slot's result for every sampler's texture, so each
    // one must name a slot.
    for (const sh::ShaderSampler& sampler : effect.samplers)
        if (!find_slot(slots, sampler.texture))
            return effect.file_name + ":" + std::to_string(sampler.line) + ": sampler " + sampler.name +
                   " names no texture";
    if (auto error = upload_constants(runner, effect, constants); !error.empty())
        return error;

    // Resetting is only allowed once the previous frame is finished, which wait_for_frame ensured.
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
    // A failed frame keeps the fresh flags set, so the next frame initialises those images again.
    // After success, written caller images receive their read-back texels from staging.
    for (Slot& slot : slots) {
        slot.objects->fresh = false;
        slot.objects->copy_fresh = false;
        if (slot.written && slot.image)
            std::memcpy(slot.image->texels.data(), slot.objects->staging.mapped, slot.image->texels.size());
    }
}

} // namespace

// Bytes per texel for each supported format, and 0 for the rest, which check_image and
// prepare_texture both treat as unsupported.
uint32_t texel_bytes(host::Format format)
{
    switch (format) {
    case host::Format::r8g8b8a8_unorm: return 4;
    case host::Format::r32g32b32a32_float: return 16;
    default: return 0;
    }
}

// The cache starts empty. Every device object is made on the first run_technique that needs it.
PassRunner::PassRunner(VulkanDevice& device) : device(device), cache(std::make_unique<RunnerCache>()) {}

// With no device there is nothing to destroy. Otherwise it waits for the device to go idle so
// nothing is in use, then destroys the layout objects and techniques, every texture's images and
// staging, the fence, and the command pool, which frees its command buffer.
PassRunner::~PassRunner()
{
    if (device.device == VK_NULL_HANDLE)
        return;
    const VulkanFunctions& vk = device.vk;
    vk.vkDeviceWaitIdle(device.device);
    destroy_layout(device, *cache);
    for (auto& [name, texture] : cache->textures) {
        destroy(device, texture.image);
        destroy(device, texture.copy);
        destroy(device, texture.staging);
    }
    vk.vkDestroyFence(device.device, cache->fence, nullptr);
    vk.vkDestroyCommandPool(device.device, cache->command_pool, nullptr);
}

// Slots live only for this call. A lost device fails at once without touching the cache. Errors
// not already starting with the file name get it as a prefix. For example, "no image for the back
// buffer (...)" becomes "Effect.fx: no image ...", while "Effect.fx:12: ..." is kept as it is.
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
