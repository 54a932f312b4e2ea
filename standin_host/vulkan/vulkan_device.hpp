// vulkan_device.hpp - one Vulkan device and one queue for running effect passes.
//
//   standin::vulkan::DeviceResult opened = standin::vulkan::open_vulkan_device({});
//   if (!opened.device) {
//       log_line(opened.error);   // one line; the caller falls back to C++ passes
//       return;
//   }
//   VulkanDevice& device = *opened.device;   // device.name: "llvmpipe (LLVM ...)"
//
// The loader is opened at run time (`DeviceOptions::loader`), so a machine
// without one gets an error string rather than a program that cannot start.
// A GPU with a Vulkan 1.3 driver is preferred over a CPU device (lavapipe);
// the device must offer dynamic rendering and a queue with graphics.
// Validation is enabled only when asked for and the layer is installed.
//
// Once `lost` is set (a call returned VK_ERROR_DEVICE_LOST) the device is
// useless: the pass runner reports it each frame and the caller may reopen.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "vulkan_functions.hpp"

namespace standin::vulkan {

struct DeviceOptions {
    const char* loader = "libvulkan.so.1";
    bool validation = false;
};

struct VulkanDevice {
    VulkanDevice() = default;
    VulkanDevice(const VulkanDevice&) = delete;
    VulkanDevice& operator=(const VulkanDevice&) = delete;
    ~VulkanDevice();

    void* loader_library = nullptr;
    VulkanFunctions vk;
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t queue_family = 0;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memory{};
    std::string name;
    bool validation = false;
    bool lost = false;
};

struct DeviceResult {
    std::unique_ptr<VulkanDevice> device; // null on error
    std::string error;                    // one line, "Vulkan: ..."; empty on success
};

DeviceResult open_vulkan_device(const DeviceOptions& options);

// "Vulkan: <what> failed (VK_ERROR_...)"; marks the device lost on VK_ERROR_DEVICE_LOST.
std::string vulkan_failure(VulkanDevice& device, std::string_view what, VkResult result);

} // namespace standin::vulkan
