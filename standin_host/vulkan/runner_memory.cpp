/*
 * Creates and frees the runner's device objects: host-visible buffers mapped for their whole life,
 * and device-local 2D color images with one view. It also maps host formats to Vulkan formats and
 * checks that the device supports a format. Each object is added to runner.created as soon as its
 * creating call succeeds. Any failing Vulkan call becomes one error line through check. On an
 * error, a create function returns with the handles made so far still held in the Buffer or Image,
 * so destroy can release them.
 */
#include "runner_memory.hpp"

namespace standin::vulkan {

// An empty string means success; any other result becomes the device's one-line failure text
// naming `what`.
std::string check(PassRunner& runner, VkResult result, std::string_view what)
{
    return result == VK_SUCCESS ? std::string{} : vulkan_failure(runner.device, what, result);
}

namespace {

// Returns the lowest index whose bit is set in `allowed` (the resource's memoryTypeBits) and whose
// flags include all of `wanted`, or -1. For example, with allowed = 0b0110 only types 1 and 2 are
// tried.
int memory_type(const VulkanDevice& device, uint32_t allowed, VkMemoryPropertyFlags wanted)
{
    for (uint32_t i = 0; i < device.memory.memoryTypeCount; ++i)
        if ((allowed & (1u << i)) && (device.memory.memoryTypes[i].propertyFlags & wanted) == wanted)
            return static_cast<int>(i);
    return -1;
}

std::string allocate(PassRunner& runner, const VkMemoryRequirements& needs,
                     std::initializer_list<VkMemoryPropertyFlags> preferences, VkDeviceMemory& memory)
{
    // Preferences are tried in order and the first that finds a type wins. A zero entry matches
    // any allowed type, so it serves as the last fallback.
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
    // Counted only on success, so the count holds only allocations that exist.
    if (result == VK_SUCCESS)
        ++runner.created.memory_allocations;
    return check(runner, result, "allocating memory");
}

} // namespace

void destroy(VulkanDevice& device, Buffer& buffer)
{
    device.vk.vkDestroyBuffer(device.device, buffer.buffer, nullptr);
    device.vk.vkFreeMemory(device.device, buffer.memory, nullptr);
    // Resetting to null handles lets a later destroy or reuse of the struct free nothing twice.
    buffer = {};
}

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
    if (auto error = check(runner, vk.vkCreateBuffer(device, &info, nullptr, &buffer.buffer), "creating a buffer");
        !error.empty())
        return error;
    // Counted before memory is bound, so a later failure still leaves this buffer counted and held
    // in `buffer`.
    ++runner.created.buffers;
    buffer.size = size;
    VkMemoryRequirements needs;
    vk.vkGetBufferMemoryRequirements(device, buffer.buffer, &needs);
    constexpr VkMemoryPropertyFlags coherent =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // Host-coherent memory needs no flush or invalidate around mapped reads and writes. Cached
    // memory is preferred for reading results back on the host; plain coherent memory is taken
    // otherwise.
    if (auto error = allocate(runner, needs, {coherent | VK_MEMORY_PROPERTY_HOST_CACHED_BIT, coherent}, buffer.memory);
        !error.empty())
        return error;
    if (auto error = check(runner, vk.vkBindBufferMemory(device, buffer.buffer, buffer.memory, 0), "binding memory");
        !error.empty())
        return error;
    // The whole allocation is mapped once, and buffer.mapped stays usable until destroy frees the
    // memory.
    return check(runner, vk.vkMapMemory(device, buffer.memory, 0, VK_WHOLE_SIZE, 0, &buffer.mapped), "mapping memory");
}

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
    // All four usages let one image be sampled, rendered to, and copied to or from for uploads,
    // readbacks and pre-pass copies. format_support checks the matching four features.
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                 VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The contents start undefined, so the image's first use must move it out of this layout.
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
    // Device-local memory is preferred; the zero mask accepts any allowed type when no allowed
    // type is device-local.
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
    // Color aspect, one mip level and one array layer, matching the image created above.
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return check(runner, vk.vkCreateImageView(device, &view, nullptr, &image.view), "creating an image view");
}

VkFormat vulkan_format(host::Format format)
{
    switch (format) {
    case host::Format::r8g8b8a8_unorm: return VK_FORMAT_R8G8B8A8_UNORM;
    case host::Format::r32g32b32a32_float: return VK_FORMAT_R32G32B32A32_SFLOAT;
    // Every other host format maps to VK_FORMAT_UNDEFINED.
    default: return VK_FORMAT_UNDEFINED;
    }
}

std::string format_support(const VulkanDevice& device, VkFormat format)
{
    VkFormatProperties properties;
    device.vk.vkGetPhysicalDeviceFormatProperties(device.physical, format, &properties);
    constexpr VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
                                            VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT |
                                            VK_FORMAT_FEATURE_TRANSFER_SRC_BIT | VK_FORMAT_FEATURE_TRANSFER_DST_BIT;
    // Only optimal-tiling features are checked because create_image always uses optimal tiling.
    // The message names no format.
    if ((properties.optimalTilingFeatures & needed) != needed)
        return "the device cannot sample, render to and copy this format";
    return {};
}

} // namespace standin::vulkan
