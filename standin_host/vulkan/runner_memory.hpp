// runner_memory.hpp - images and host-visible buffers with their memory, for
// the pass runner. Each function returns an error line, empty on success,
// and counts what it creates in `runner.created`.
#pragma once

#include <string>
#include <string_view>

#include "pass_runner.hpp"
#include "runner_objects.hpp"

namespace standin::vulkan {

// Empty on success, else the failure's line (marking the device lost if it is).
std::string check(PassRunner& runner, VkResult result, std::string_view what);

// Destroying leaves the record empty; empty records destroy nothing.
void destroy(VulkanDevice& device, Buffer& buffer);
void destroy(VulkanDevice& device, Image& image);

// Mapped for as long as it lives.
std::string create_buffer(PassRunner& runner, VkDeviceSize size, VkBufferUsageFlags usage, Buffer& buffer);
// Sampled, rendered to and copied both ways, with a view of the whole image.
std::string create_image(PassRunner& runner, VkFormat format, uint32_t width, uint32_t height, Image& image);

// VK_FORMAT_UNDEFINED for a format the runner does not take.
VkFormat vulkan_format(host::Format format);
// Empty when the device can sample, render to and copy the format.
std::string format_support(const VulkanDevice& device, VkFormat format);

} // namespace standin::vulkan
