// host_api.hpp - the host interface both add-ons are written against.
//
// Everything an add-on may ask of the host is declared here: handles, resource
// descriptions, the values the add-ons pass, the host objects as abstract
// interfaces, the event ids with their handler types, and the functions the
// host module exports. The host implements the interfaces; add-ons only call
// them. The stand-in host is the only implementation so far.
//
// This folder is the contract, our own, that an adapter for a real host must
// satisfy; no real host has been tried. Such an adapter maps: the exported
// host functions (names and signatures below), the event ids and handler
// signatures, the host objects (Device, CommandList, CommandQueue,
// EffectRuntime and their private data), and the ImGui function table with
// the Dear ImGui 1.86 struct layouts it passes (imgui_table.hpp).
//
// Conventions
//   - Handles are 64-bit values; 0 means absent. Callers test for 0 and skip
//     whatever needed the handle.
//   - Host objects are owned by the host. Add-ons hang their own records on
//     them with set_private_data / get_private_data (one 64-bit slot per
//     16-byte key and object).
//   - No call throws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

// ---------------------------------------------------------------------------
// Handles

struct Resource {
    uint64_t handle = 0;
    friend bool operator==(Resource, Resource) = default;
};
struct ResourceView {
    uint64_t handle = 0;
    friend bool operator==(ResourceView, ResourceView) = default;
};
struct UniformVariable {
    uint64_t handle = 0;
    friend bool operator==(UniformVariable, UniformVariable) = default;
};
struct TextureVariable {
    uint64_t handle = 0;
    friend bool operator==(TextureVariable, TextureVariable) = default;
};
struct Technique {
    uint64_t handle = 0;
    friend bool operator==(Technique, Technique) = default;
};

// Module handles identify an add-on (or the host) to the host: an HMODULE on
// Windows, a dlopen handle on Linux.
using ModuleHandle = void*;

// ---------------------------------------------------------------------------
// Values the add-ons pass

enum class Format : uint32_t {
    unknown = 0,
    r32g32b32a32_float = 2,
    r8g8b8a8_unorm = 28,
};

enum class MemoryHeap : uint32_t {
    unknown = 0,
    gpu_only = 1,
    cpu_to_gpu = 2,
    gpu_to_cpu = 3,
};

// Resource usages double as resource states (the value a barrier moves from
// and to), as on the host.
enum class ResourceUsage : uint32_t {
    undefined = 0,
    shader_resource = 0xC0,
    copy_dest = 0x400,
    copy_source = 0x800,
};

enum class ResourceType : uint32_t {
    unknown = 0,
    texture_2d = 3,
};

enum class ResourceViewType : uint32_t {
    unknown = 0,
    texture_2d = 4,
};

enum class MapAccess : uint32_t {
    read_only = 1,
    write_only = 2,
    read_write = 3,
};

struct ResourceDesc {
    ResourceType type = ResourceType::unknown;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t depth_or_layers = 1;
    uint16_t levels = 1;
    Format format = Format::unknown;
    uint16_t samples = 1;
    MemoryHeap heap = MemoryHeap::unknown;
    ResourceUsage usage = ResourceUsage::undefined;
    uint32_t flags = 0;
};

struct ResourceViewDesc {
    ResourceViewType type = ResourceViewType::unknown;
    Format format = Format::unknown;
    uint32_t first_level = 0;
    uint32_t levels = 1;
    uint32_t first_layer = 0;
    uint32_t layers = 1;
};

// Pixel data of one subresource: initial data for create_resource, and what
// map_texture_region hands out.
struct SubresourceData {
    void* data = nullptr;
    uint32_t row_pitch = 0;
    uint32_t slice_pitch = 0;
};

// A region of a texture, in texels; null where a box is taken means "whole".
struct SubresourceBox {
    int32_t left = 0, top = 0, front = 0;
    int32_t right = 0, bottom = 0, back = 0;
};

enum class FilterMode : uint32_t {
    min_mag_mip_point = 0,
};

// ---------------------------------------------------------------------------
// Host objects

struct PrivateDataKey {
    uint8_t bytes[16];
};

class ApiObject {
public:
    virtual void get_private_data(const PrivateDataKey& key, uint64_t* out_value) = 0;
    virtual void set_private_data(const PrivateDataKey& key, uint64_t value) = 0;

protected:
    ~ApiObject() = default;
};

class Device : public ApiObject {
public:
    virtual bool create_resource(const ResourceDesc& desc, const SubresourceData* initial_data,
                                 ResourceUsage initial_state, Resource* out_resource,
                                 void** shared_handle) = 0;
    virtual void destroy_resource(Resource resource) = 0;
    virtual bool create_resource_view(Resource resource, ResourceUsage usage_type,
                                      const ResourceViewDesc& desc, ResourceView* out_view) = 0;
    virtual void destroy_resource_view(ResourceView view) = 0;
    virtual Resource get_resource_from_view(ResourceView view) = 0;
    virtual bool map_texture_region(Resource resource, uint32_t subresource, const SubresourceBox* box,
                                    MapAccess access, SubresourceData* out_data) = 0;
    virtual void unmap_texture_region(Resource resource, uint32_t subresource) = 0;

protected:
    ~Device() = default;
};

class CommandList : public ApiObject {
public:
    virtual void barrier(uint32_t count, const Resource* resources, const ResourceUsage* old_states,
                         const ResourceUsage* new_states) = 0;
    virtual void copy_texture_region(Resource source, uint32_t source_subresource,
                                     const SubresourceBox* source_box, Resource dest,
                                     uint32_t dest_subresource, const SubresourceBox* dest_box,
                                     FilterMode filter) = 0;

protected:
    ~CommandList() = default;
};

class CommandQueue : public ApiObject {
public:
    virtual CommandList* get_immediate_command_list() = 0;

protected:
    ~CommandQueue() = default;
};

class EffectRuntime : public ApiObject {
public:
    virtual Device* get_device() = 0;
    virtual CommandQueue* get_command_queue() = 0;

    virtual UniformVariable find_uniform_variable(const char* effect_name, const char* variable_name) = 0;
    virtual TextureVariable find_texture_variable(const char* effect_name, const char* variable_name) = 0;
    virtual Technique find_technique(const char* effect_name, const char* technique_name) = 0;

    // Values are read and written as `count` components from `array_index`.
    // Reads past the variable's size give zeros; writes past it are cut.
    virtual void get_uniform_value_bool(UniformVariable variable, bool* values, size_t count, size_t array_index) = 0;
    virtual void get_uniform_value_int(UniformVariable variable, int32_t* values, size_t count, size_t array_index) = 0;
    virtual void get_uniform_value_uint(UniformVariable variable, uint32_t* values, size_t count, size_t array_index) = 0;
    virtual void get_uniform_value_float(UniformVariable variable, float* values, size_t count, size_t array_index) = 0;
    virtual void set_uniform_value_bool(UniformVariable variable, const bool* values, size_t count, size_t array_index) = 0;
    virtual void set_uniform_value_int(UniformVariable variable, const int32_t* values, size_t count, size_t array_index) = 0;
    virtual void set_uniform_value_uint(UniformVariable variable, const uint32_t* values, size_t count, size_t array_index) = 0;
    virtual void set_uniform_value_float(UniformVariable variable, const float* values, size_t count, size_t array_index) = 0;

    // Replaces the texture's content with width x height 8-bit RGBA pixels.
    virtual void update_texture(TextureVariable variable, uint32_t width, uint32_t height, const void* pixels) = 0;
    virtual void get_texture_binding(TextureVariable variable, ResourceView* out_view, ResourceView* out_srgb_view) = 0;
    // Binds the views to every texture variable declared with this semantic.
    virtual void update_texture_bindings(const char* semantic, ResourceView view, ResourceView srgb_view) = 0;

    virtual bool get_technique_state(Technique technique) = 0;
    // Turns a technique on or off, as the user's checkbox in the host does.
    virtual void set_technique_state(Technique technique, bool enabled) = 0;

protected:
    ~EffectRuntime() = default;
};

// ---------------------------------------------------------------------------
// Events. Each id has its own handler type; handlers are registered as void*
// and the host calls them through the type of their id.

enum class Event : uint32_t {
    init_device = 0,
    destroy_device = 1,
    init_effect_runtime = 9,
    destroy_effect_runtime = 10,
    reshade_present = 75,
    reshade_begin_effects = 76,
    reshade_finish_effects = 77,
    reshade_reloaded_effects = 78,
    reshade_set_current_preset_path = 84,
};

using DeviceEventHandler = void (*)(Device* device);                 // 0, 1
using RuntimeEventHandler = void (*)(EffectRuntime* runtime);        // 9, 10, 75, 78
using EffectsEventHandler = void (*)(EffectRuntime* runtime, CommandList* command_list,
                                     ResourceView render_target, ResourceView render_target_srgb); // 76, 77
using PresetEventHandler = void (*)(EffectRuntime* runtime, const char* preset_path); // 84

using OverlayCallback = void (*)(EffectRuntime* runtime);

// ---------------------------------------------------------------------------
// Functions the host module exports, looked up by these names.

struct ImGuiFunctionTable;

inline constexpr const char* register_addon_export = "ReShadeRegisterAddon";
inline constexpr const char* unregister_addon_export = "ReShadeUnregisterAddon";
inline constexpr const char* get_imgui_function_table_export = "ReShadeGetImGuiFunctionTable";
inline constexpr const char* register_event_export = "ReShadeRegisterEvent";
inline constexpr const char* unregister_event_export = "ReShadeUnregisterEvent";
inline constexpr const char* register_overlay_export = "ReShadeRegisterOverlay";
inline constexpr const char* unregister_overlay_export = "ReShadeUnregisterOverlay";
inline constexpr const char* log_message_export = "ReShadeLogMessage";

using RegisterAddonFn = bool (*)(ModuleHandle module, uint32_t api_version);
using UnregisterAddonFn = void (*)(ModuleHandle module);
using GetImGuiFunctionTableFn = const ImGuiFunctionTable* (*)(uint32_t imgui_version);
using RegisterEventFn = void (*)(Event event, void* handler);
using UnregisterEventFn = void (*)(Event event, void* handler);
using RegisterOverlayFn = void (*)(const char* title, OverlayCallback callback);
using UnregisterOverlayFn = void (*)(const char* title, OverlayCallback callback);
using LogMessageFn = void (*)(ModuleHandle module, int level, const char* message);

inline constexpr int log_level_info = 3;

} // namespace host
