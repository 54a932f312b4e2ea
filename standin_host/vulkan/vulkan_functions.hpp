// vulkan_functions.hpp - the Vulkan entry points the stand-in host calls,
// loaded at run time so that a machine without a Vulkan loader still starts
// the program (and falls back to the C++ passes) instead of failing to link.
#pragma once

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

namespace standin::vulkan {

// Reached through vkGetInstanceProcAddr with no instance.
#define STANDIN_VULKAN_GLOBAL_FUNCTIONS(X)                                                                           \
    X(vkCreateInstance)                                                                                              \
    X(vkEnumerateInstanceLayerProperties)                                                                            \
    X(vkEnumerateInstanceVersion)

// Commands fetched by create_instance with the created instance, in list order, stopping at the
// first one the loader does not return. Each name must be a Vulkan command with a matching PFN_
// type, because VulkanFunctions declares a member of that type for every entry. Adding a name both
// adds the member and makes opening fail with "the instance lacks <name>" where it is absent.
// vkCreateDevice and vkGetDeviceProcAddr sit here because create_device needs them before any
// device-level loading.
#define STANDIN_VULKAN_INSTANCE_FUNCTIONS(X)                                                                         \
    X(vkDestroyInstance)                                                                                             \
    X(vkEnumeratePhysicalDevices)                                                                                    \
    X(vkGetPhysicalDeviceProperties)                                                                                 \
    X(vkGetPhysicalDeviceFeatures2)                                                                                  \
    X(vkGetPhysicalDeviceQueueFamilyProperties)                                                                      \
    X(vkGetPhysicalDeviceMemoryProperties)                                                                           \
    X(vkGetPhysicalDeviceFormatProperties)                                                                           \
    X(vkCreateDevice)                                                                                                \
    X(vkGetDeviceProcAddr)

// Commands fetched by create_device through vkGetDeviceProcAddr once the logical device exists,
// again in list order, with opening failing at the first missing one as "the device lacks <name>".
// The destructor calls vkDeviceWaitIdle and vkDestroyDevice from this list. vkCmdBeginRendering
// and vkCmdEndRendering are core 1.3 commands that rely on the dynamic rendering feature
// create_device turns on.
#define STANDIN_VULKAN_DEVICE_FUNCTIONS(X)                                                                           \
    X(vkDestroyDevice)                                                                                               \
    X(vkGetDeviceQueue)                                                                                              \
    X(vkDeviceWaitIdle)                                                                                              \
    X(vkAllocateMemory)                                                                                              \
    X(vkFreeMemory)                                                                                                  \
    X(vkMapMemory)                                                                                                   \
    X(vkInvalidateMappedMemoryRanges)                                                                                \
    X(vkFlushMappedMemoryRanges)                                                                                     \
    X(vkCreateImage)                                                                                                 \
    X(vkDestroyImage)                                                                                                \
    X(vkGetImageMemoryRequirements)                                                                                  \
    X(vkBindImageMemory)                                                                                             \
    X(vkCreateImageView)                                                                                             \
    X(vkDestroyImageView)                                                                                            \
    X(vkCreateBuffer)                                                                                                \
    X(vkDestroyBuffer)                                                                                               \
    X(vkGetBufferMemoryRequirements)                                                                                 \
    X(vkBindBufferMemory)                                                                                            \
    X(vkCreateSampler)                                                                                               \
    X(vkDestroySampler)                                                                                              \
    X(vkCreateShaderModule)                                                                                          \
    X(vkDestroyShaderModule)                                                                                         \
    X(vkCreateDescriptorSetLayout)                                                                                   \
    X(vkDestroyDescriptorSetLayout)                                                                                  \
    X(vkCreatePipelineLayout)                                                                                        \
    X(vkDestroyPipelineLayout)                                                                                       \
    X(vkCreateGraphicsPipelines)                                                                                     \
    X(vkDestroyPipeline)                                                                                             \
    X(vkCreateDescriptorPool)                                                                                        \
    X(vkDestroyDescriptorPool)                                                                                       \
    X(vkAllocateDescriptorSets)                                                                                      \
    X(vkUpdateDescriptorSets)                                                                                        \
    X(vkCreateCommandPool)                                                                                           \
    X(vkDestroyCommandPool)                                                                                          \
    X(vkAllocateCommandBuffers)                                                                                      \
    X(vkResetCommandBuffer)                                                                                          \
    X(vkBeginCommandBuffer)                                                                                          \
    X(vkEndCommandBuffer)                                                                                            \
    X(vkCreateFence)                                                                                                 \
    X(vkDestroyFence)                                                                                                \
    X(vkResetFences)                                                                                                 \
    X(vkWaitForFences)                                                                                               \
    X(vkQueueSubmit)                                                                                                 \
    X(vkCmdPipelineBarrier)                                                                                          \
    X(vkCmdCopyBufferToImage)                                                                                        \
    X(vkCmdCopyImageToBuffer)                                                                                        \
    X(vkCmdCopyImage)                                                                                                \
    X(vkCmdClearColorImage)                                                                                          \
    X(vkCmdBeginRendering)                                                                                           \
    X(vkCmdEndRendering)                                                                                             \
    X(vkCmdBindPipeline)                                                                                             \
    X(vkCmdBindDescriptorSets)                                                                                       \
    X(vkCmdSetViewport)                                                                                              \
    X(vkCmdSetScissor)                                                                                               \
    X(vkCmdDraw)

// One function pointer per name in the three lists, plus vkGetInstanceProcAddr. Every member
// starts null, so code such as the VulkanDevice destructor can tell a loaded command from one
// never reached.
struct VulkanFunctions {
// X(vkFoo) becomes `PFN_vkFoo vkFoo = nullptr;`, so each member has the command's own name and
// exact pointer type.
#define STANDIN_VULKAN_MEMBER(name) PFN_##name name = nullptr;
    // Not in any list: load_loader gets it from the library with dlsym, and every other command is
    // looked up through it.
    PFN_vkGetInstanceProcAddr vkGetInstanceProcAddr = nullptr;
    // Global commands, fetched by load_loader with a VK_NULL_HANDLE instance before any instance
    // exists.
    STANDIN_VULKAN_GLOBAL_FUNCTIONS(STANDIN_VULKAN_MEMBER)
    STANDIN_VULKAN_INSTANCE_FUNCTIONS(STANDIN_VULKAN_MEMBER)
    STANDIN_VULKAN_DEVICE_FUNCTIONS(STANDIN_VULKAN_MEMBER)
#undef STANDIN_VULKAN_MEMBER
};

} // namespace standin::vulkan
