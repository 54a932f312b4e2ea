// device.hpp - the stand-in host's device, command queue and command list.
//
// Textures live in CPU memory: one row-major array of texels per resource,
// 4 bytes a texel for r8g8b8a8_unorm, 16 for r32g32b32a32_float. Each
// resource tracks its state, which barriers move and copies check; maps hand
// out the texels themselves. Only what the add-ons use is supported: 2D
// textures of one level, one layer and one sample, views of the whole texture.
// The host's own textures and views (effect textures, back buffers) can be
// reached by add-ons but not destroyed by them.
//
// Calls through the host interface are counted and checked (see checks.hpp).
// The host-side functions below (pixels, write_pixels, create_host_texture,
// ...) are neither: they are for the host itself, its effect passes and tests.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "checks.hpp"
#include "host_api.hpp"
#include "private_data.hpp"

namespace standin {

// Counting, private data and the alive flag shared by every host object.
struct ObjectCore {
    ObjectCore(Checks& checks, const char* kind) : checks(&checks), kind(kind) {}

    Checks* checks;
    const char* kind; // "device", "effect runtime", ... for messages
    CallCounts calls;
    PrivateData private_data;
    bool alive = true;

    // Counts the call; false (and a message) when the object was destroyed.
    bool enter(Call call);
    void get_private_data(const host::PrivateDataKey& key, uint64_t* out_value);
    void set_private_data(const host::PrivateDataKey& key, uint64_t value);
};

struct Texture {
    host::ResourceDesc desc;
    host::ResourceUsage state = host::ResourceUsage::undefined;
    std::vector<uint8_t> bytes;
    bool mapped = false;
    bool host_owned = false; // made by the host (effect textures, back buffers), not by an add-on
};

struct View {
    host::Resource resource;
    host::ResourceViewDesc desc;
    bool host_owned = false;
};

// Bytes per texel of a supported format; 0 for any other.
uint32_t bytes_per_texel(host::Format format);

inline constexpr uint32_t max_texture_size = 16384;
inline constexpr size_t max_texture_bytes = size_t{256} << 20;

class Device;

class CommandList final : public host::CommandList {
public:
    CommandList(Checks& checks, Device& device) : core_(checks, "command list"), device_(device) {}

    void get_private_data(const host::PrivateDataKey& key, uint64_t* out_value) override;
    void set_private_data(const host::PrivateDataKey& key, uint64_t value) override;
    void barrier(uint32_t count, const host::Resource* resources, const host::ResourceUsage* old_states,
                 const host::ResourceUsage* new_states) override;
    void copy_texture_region(host::Resource source, uint32_t source_subresource,
                             const host::SubresourceBox* source_box, host::Resource dest, uint32_t dest_subresource,
                             const host::SubresourceBox* dest_box, host::FilterMode filter) override;

    const CallCounts& calls() const { return core_.calls; }
    void reset_calls() { core_.calls = {}; }
    void retire() { core_.alive = false; }

private:
    ObjectCore core_;
    Device& device_;
};

class CommandQueue final : public host::CommandQueue {
public:
    CommandQueue(Checks& checks, Device& device) : core_(checks, "command queue"), list_(checks, device) {}

    void get_private_data(const host::PrivateDataKey& key, uint64_t* out_value) override;
    void set_private_data(const host::PrivateDataKey& key, uint64_t value) override;
    host::CommandList* get_immediate_command_list() override;

    CommandList& immediate_list() { return list_; }
    const CommandList& immediate_list() const { return list_; }
    const CallCounts& calls() const { return core_.calls; }
    void reset_calls() { core_.calls = {}; }
    void retire();

private:
    ObjectCore core_;
    CommandList list_;
};

class Device final : public host::Device {
public:
    explicit Device(Checks& checks);

    // Host interface
    void get_private_data(const host::PrivateDataKey& key, uint64_t* out_value) override;
    void set_private_data(const host::PrivateDataKey& key, uint64_t value) override;
    bool create_resource(const host::ResourceDesc& desc, const host::SubresourceData* initial_data,
                         host::ResourceUsage initial_state, host::Resource* out_resource,
                         void** shared_handle) override;
    void destroy_resource(host::Resource resource) override;
    bool create_resource_view(host::Resource resource, host::ResourceUsage usage_type,
                              const host::ResourceViewDesc& desc, host::ResourceView* out_view) override;
    void destroy_resource_view(host::ResourceView view) override;
    host::Resource get_resource_from_view(host::ResourceView view) override;
    bool map_texture_region(host::Resource resource, uint32_t subresource, const host::SubresourceBox* box,
                            host::MapAccess access, host::SubresourceData* out_data) override;
    void unmap_texture_region(host::Resource resource, uint32_t subresource) override;

    // Host side
    CommandQueue& queue() { return queue_; }
    const CommandQueue& queue() const { return queue_; }

    const Texture* texture(host::Resource resource) const;
    Texture* texture(host::Resource resource);
    const View* view(host::ResourceView view) const;
    // The texels of a resource (empty when it does not exist), and direct
    // writes that replace all of them; false when the size does not match.
    std::span<const uint8_t> pixels(host::Resource resource) const;
    std::vector<float> float_pixels(host::Resource resource) const; // r32g32b32a32_float only
    bool write_pixels(host::Resource resource, std::span<const uint8_t> bytes);
    bool write_pixels(host::Resource resource, std::span<const float> values); // r32g32b32a32_float only

    // Textures and views the host itself owns: not counted, not reported.
    host::Resource create_host_texture(uint32_t width, uint32_t height, host::Format format,
                                       host::ResourceUsage state);
    host::ResourceView create_host_view(host::Resource resource);
    void destroy_host_texture(host::Resource resource, host::ResourceView view);

    // What the add-ons created and have not destroyed yet.
    std::vector<host::Resource> live_resources() const;
    std::vector<host::ResourceView> live_views() const;

    // Makes the next `count` create_resource (or create_resource_view) calls
    // fail as a device out of memory would, without a message.
    void fail_next_resource_creations(uint32_t count) { failing_resources_ = count; }
    void fail_next_view_creations(uint32_t count) { failing_views_ = count; }

    const CallCounts& calls() const { return core_.calls; }
    // This device's calls plus its queue's and command list's.
    CallCounts all_calls() const;
    void reset_calls();
    bool alive() const { return core_.alive; }

    // Called by the host when it destroys the device: reports what the
    // add-ons left alive, frees every texture, and turns later calls into
    // use-after-destroy messages.
    void retire();

    // Lookups for the command list and the effect runtime: the record, or
    // null after a message naming `method`.
    Texture* find_texture(host::Resource resource, std::string_view method);
    const View* find_view(host::ResourceView view, std::string_view method);

private:
    bool describe_supported(const host::ResourceDesc& desc, std::string_view method);
    host::Resource add_texture(const host::ResourceDesc& desc, host::ResourceUsage state, bool host_owned);

    ObjectCore core_;
    CommandQueue queue_;
    std::unordered_map<uint64_t, Texture> textures_;
    std::unordered_map<uint64_t, View> views_;
    uint32_t failing_resources_ = 0;
    uint32_t failing_views_ = 0;
};

} // namespace standin
