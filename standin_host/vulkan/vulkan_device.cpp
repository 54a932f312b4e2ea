/*
 * Opens Vulkan through open_vulkan_device in four steps. It loads the loader and its global entry
 * points, then creates the instance and loads instance entry points. It then picks a physical
 * device and creates the logical device with one queue, loading the device entry points. Each step
 * fills the shared VulkanDevice and returns an empty string or a one-line error. Later steps run
 * only while the error stays empty. On failure the partly built device is released, and its
 * destructor tears down whichever handles exist. vulkan_failure formats Vulkan errors and records
 * device loss.
 */
#include "vulkan_device.hpp"

#include <dlfcn.h>

#include <cstring>
#include <vector>

namespace standin::vulkan {

namespace {

// Codes without a case, including any success code, get the generic text.
const char* result_name(VkResult result)
{
    switch (result) {
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
    case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
    case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
    case VK_ERROR_MEMORY_MAP_FAILED: return "VK_ERROR_MEMORY_MAP_FAILED";
    case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
    case VK_ERROR_TOO_MANY_OBJECTS: return "VK_ERROR_TOO_MANY_OBJECTS";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
    case VK_ERROR_FRAGMENTED_POOL: return "VK_ERROR_FRAGMENTED_POOL";
    case VK_ERROR_OUT_OF_POOL_MEMORY: return "VK_ERROR_OUT_OF_POOL_MEMORY";
    case VK_TIMEOUT: return "VK_TIMEOUT";
    default: return "VkResult error";
    }
}

// Casts the looked-up address into the typed member and reports whether the lookup found anything.
template <typename Function>
bool load(Function& function, PFN_vkVoidFunction address)
{
    function = reinterpret_cast<Function>(address);
    return function != nullptr;
}

std::string load_loader(VulkanDevice& device, const char* loader)
{
    // The handle is stored before any check, so the destructor closes it even when a later step
    // fails.
    device.loader_library = dlopen(loader, RTLD_NOW | RTLD_LOCAL);
    if (!device.loader_library)
        return std::string{"Vulkan: no loader ("} + loader + " not found)";
    void* address = dlsym(device.loader_library, "vkGetInstanceProcAddr");
    if (!address)
        return std::string{"Vulkan: "} + loader + " has no vkGetInstanceProcAddr";
    device.vk.vkGetInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(address);
    VulkanFunctions& vk = device.vk;
// Expands once per listed name into a lookup and an early return naming the first missing
// function.
#define STANDIN_LOAD_GLOBAL(name)                                                                                    \
    if (!load(vk.name, vk.vkGetInstanceProcAddr(VK_NULL_HANDLE, #name)))                                             \
        return "Vulkan: the loader lacks " #name;
    STANDIN_VULKAN_GLOBAL_FUNCTIONS(STANDIN_LOAD_GLOBAL)
#undef STANDIN_LOAD_GLOBAL
    return {};
}

bool validation_layer_present(const VulkanFunctions& vk)
{
    uint32_t count = 0;
    // Standard two-call enumeration: count first, then fill. A VK_INCOMPLETE from the second call
    // counts as failure here.
    if (vk.vkEnumerateInstanceLayerProperties(&count, nullptr) != VK_SUCCESS)
        return false;
    std::vector<VkLayerProperties> layers(count);
    if (vk.vkEnumerateInstanceLayerProperties(&count, layers.data()) != VK_SUCCESS)
        return false;
    for (const VkLayerProperties& layer : layers)
        if (std::strcmp(layer.layerName, "VK_LAYER_KHRONOS_validation") == 0)
            return true;
    return false;
}

std::string create_instance(VulkanDevice& device, const DeviceOptions& options)
{
    VulkanFunctions& vk = device.vk;
    uint32_t version = 0;
    // Both the loader's version and, in graphics_family, each device's apiVersion must reach 1.3.
    if (vk.vkEnumerateInstanceVersion(&version) != VK_SUCCESS || version < VK_API_VERSION_1_3)
        return "Vulkan: the loader is older than Vulkan 1.3";

    VkApplicationInfo application{};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "standin-host";
    application.apiVersion = VK_API_VERSION_1_3;
    const char* validation_layer = "VK_LAYER_KHRONOS_validation";
    // Asking for validation without the layer installed silently runs without it.
    // device.validation records what was actually enabled.
    device.validation = options.validation && validation_layer_present(vk);

    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    info.enabledLayerCount = device.validation ? 1 : 0;
    // The pointer is set unconditionally; with a layer count of 0 Vulkan ignores it.
    // validation_layer outlives the create call.
    info.ppEnabledLayerNames = &validation_layer;
    if (const VkResult result = vk.vkCreateInstance(&info, nullptr, &device.instance); result != VK_SUCCESS)
        return vulkan_failure(device, "creating an instance", result);

// Instance-level commands must be fetched with the created instance rather than VK_NULL_HANDLE.
#define STANDIN_LOAD_INSTANCE(name)                                                                                  \
    if (!load(vk.name, vk.vkGetInstanceProcAddr(device.instance, #name)))                                            \
        return "Vulkan: the instance lacks " #name;
    STANDIN_VULKAN_INSTANCE_FUNCTIONS(STANDIN_LOAD_INSTANCE)
#undef STANDIN_LOAD_INSTANCE
    return {};
}

// The graphics queue family of a usable device, or -1.
int graphics_family(const VulkanFunctions& vk, VkPhysicalDevice physical)
{
    VkPhysicalDeviceProperties properties;
    vk.vkGetPhysicalDeviceProperties(physical, &properties);
    // Rejects devices whose driver reports less than Vulkan 1.3, before querying 1.3 features.
    if (properties.apiVersion < VK_API_VERSION_1_3)
        return -1;
    VkPhysicalDeviceVulkan13Features features13{};
    features13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    features.pNext = &features13;
    // The 1.3 feature struct is chained through pNext so one query fills both.
    vk.vkGetPhysicalDeviceFeatures2(physical, &features);
    if (!features13.dynamicRendering)
        return -1;
    uint32_t count = 0;
    vk.vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vk.vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
    // Returns the first family with graphics; compute-only or transfer-only families are skipped.
    for (uint32_t i = 0; i < count; ++i)
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT)
            return static_cast<int>(i);
    return -1;
}

// Higher ranks win in choose_physical_device; VK_PHYSICAL_DEVICE_TYPE_OTHER ranks lowest at 0.
int preference(VkPhysicalDeviceType type)
{
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
    default: return 0;
    }
}

std::string choose_physical_device(VulkanDevice& device)
{
    const VulkanFunctions& vk = device.vk;
    uint32_t count = 0;
    if (const VkResult result = vk.vkEnumeratePhysicalDevices(device.instance, &count, nullptr); result != VK_SUCCESS)
        return vulkan_failure(device, "listing devices", result);
    std::vector<VkPhysicalDevice> physicals(count);
    if (const VkResult result = vk.vkEnumeratePhysicalDevices(device.instance, &count, physicals.data());
        result != VK_SUCCESS && result != VK_INCOMPLETE)
        return vulkan_failure(device, "listing devices", result);
    // Starting below every rank lets even a rank-0 device be chosen.
    int best = -1;
    for (VkPhysicalDevice physical : physicals) {
        const int family = graphics_family(vk, physical);
        if (family < 0)
            continue;
        VkPhysicalDeviceProperties properties;
        vk.vkGetPhysicalDeviceProperties(physical, &properties);
        // Using <= keeps the earlier of equal-ranked devices. Integrated (3) then discrete (4)
        // picks the discrete; two discrete GPUs pick the first listed.
        if (preference(properties.deviceType) <= best)
            continue;
        best = preference(properties.deviceType);
        device.physical = physical;
        device.queue_family = static_cast<uint32_t>(family);
        device.properties = properties;
    }
    // physical stays null only when no device passed graphics_family. A zero count tells "no
    // device at all" apart from "none usable".
    if (device.physical == VK_NULL_HANDLE)
        return count == 0 ? "Vulkan: no device" : "Vulkan: no device with Vulkan 1.3, dynamic rendering and graphics";
    device.name = device.properties.deviceName;
    // Cached once here for later memory-type choices.
    vk.vkGetPhysicalDeviceMemoryProperties(device.physical, &device.memory);
    return {};
}

std::string create_device(VulkanDevice& device)
{
    VulkanFunctions& vk = device.vk;
    // Must outlive vkCreateDevice, since the queue info points at it.
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{};
    queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue.queueFamilyIndex = device.queue_family;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkPhysicalDeviceVulkan13Features features13{};
    features13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    // Enables the feature that graphics_family required the chosen device to report.
    features13.dynamicRendering = VK_TRUE;
    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.pNext = &features13;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    if (const VkResult result = vk.vkCreateDevice(device.physical, &info, nullptr, &device.device);
        result != VK_SUCCESS)
        return vulkan_failure(device, "creating the device", result);

// Device-level commands come through vkGetDeviceProcAddr, which was itself loaded with the
// instance list.
#define STANDIN_LOAD_DEVICE(name)                                                                                    \
    if (!load(vk.name, vk.vkGetDeviceProcAddr(device.device, #name)))                                                \
        return "Vulkan: the device lacks " #name;
    STANDIN_VULKAN_DEVICE_FUNCTIONS(STANDIN_LOAD_DEVICE)
#undef STANDIN_LOAD_DEVICE
    vk.vkGetDeviceQueue(device.device, device.queue_family, 0, &device.queue);
    return {};
}

} // namespace

// Tears down in reverse order of creation: wait for the device and destroy it, then the instance,
// then unload the library that supplies the function pointers. Each step is guarded so a device
// that failed part-way through opening can still be destroyed.
VulkanDevice::~VulkanDevice()
{
    if (device != VK_NULL_HANDLE && vk.vkDestroyDevice) {
        vk.vkDeviceWaitIdle(device);
        vk.vkDestroyDevice(device, nullptr);
    }
    if (instance != VK_NULL_HANDLE && vk.vkDestroyInstance)
        vk.vkDestroyInstance(instance, nullptr);
    if (loader_library)
        dlclose(loader_library);
}

// `lost` is only ever set here, never cleared. Other codes leave it unchanged.
std::string vulkan_failure(VulkanDevice& device, std::string_view what, VkResult result)
{
    if (result == VK_ERROR_DEVICE_LOST)
        device.lost = true;
    return "Vulkan: " + std::string{what} + " failed (" + result_name(result) + ")";
}

DeviceResult open_vulkan_device(const DeviceOptions& options)
{
    DeviceResult opened;
    // The device is allocated before the steps run, so each step can fill it and the destructor
    // cleans up after whichever step failed.
    opened.device = std::make_unique<VulkanDevice>();
    VulkanDevice& device = *opened.device;
    opened.error = load_loader(device, options.loader);
    if (opened.error.empty())
        opened.error = create_instance(device, options);
    if (opened.error.empty())
        opened.error = choose_physical_device(device);
    if (opened.error.empty())
        opened.error = create_device(device);
    // The error text is kept for the caller while the device and its handles are released.
    if (!opened.error.empty())
        opened.device.reset();
    return opened;
}

} // namespace standin::vulkan
