// runner_objects.hpp - the device objects a pass runner keeps from frame to
// frame, private to the runner's sources.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compiled_effect.hpp"
#include "vulkan_functions.hpp"

namespace standin::vulkan {

namespace sh = standin::shaders;

struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
    VkDeviceSize size = 0;
};

struct Image {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct TextureObjects {
    Image image;
    Image copy;     // the texture as it was before a pass that samples and writes it
    Buffer staging; // uploads and read-backs, when an image names the texture
    bool fresh = true;
    bool copy_fresh = false;
};

struct PassObjects {
    // What the pipeline was made from, to notice a changed effect.
    std::vector<uint32_t> vertex_spirv;
    std::vector<uint32_t> pixel_spirv;
    std::string vertex_entry;
    std::string pixel_entry;
    sh::Topology topology = sh::Topology::triangle_list;
    sh::BlendState blend;
    std::vector<VkFormat> formats;
    std::vector<uint32_t> bindings_read; // by either shader
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    // What the set points at: the textures' generation and, by sampler, whether a copy.
    uint64_t set_generation = 0;
    std::vector<bool> set_from_copy;
};

struct TechniqueObjects {
    VkDescriptorPool pool = VK_NULL_HANDLE;
    std::vector<PassObjects> passes;
};

struct SamplerKey {
    std::string texture;
    sh::Filter min_filter, mag_filter;
    sh::AddressMode address_u, address_v;
    uint32_t texture_binding, sampler_binding;
    bool operator==(const SamplerKey&) const = default;
};

struct LayoutKey {
    uint32_t constants_binding = 0;
    uint32_t constants_size = 0;
    std::vector<SamplerKey> samplers;
    bool operator==(const LayoutKey&) const = default;
};


struct RunnerCache {
    bool has_layout = false;
    LayoutKey layout;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    std::vector<VkSampler> samplers;
    Buffer constants;
    std::map<std::string, TextureObjects> textures;
    uint64_t generation = 1; // moves on whenever a texture's image is replaced
    std::map<std::string, TechniqueObjects> techniques;
    VkCommandPool command_pool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    bool in_flight = false; // submitted, and not yet seen finished
};

} // namespace standin::vulkan
