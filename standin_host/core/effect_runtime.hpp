// effect_runtime.hpp - the stand-in host's effect runtime.
//
// A runtime reads every *.fx file of its effect folder (effect_parser.hpp)
// and keeps, per effect file, its uniforms with their values, its textures
// (each backed by a device texture and view that the runtime owns) and its
// techniques with their enabled state. It also owns a back buffer, the image
// the effects work on.
//
// The runtime also keeps the order its techniques run in, across effect
// files, as a host keeps the list its user sorts: reading effects keeps the
// order of the techniques still declared and puts new ones after them, file
// by file in load order, each file's in the order it declares them.
//
// Handles of variables and techniques are unique across the host and change
// when the effects are read again, like those of a real host after a reload.
// Texture bindings made by semantic stay across re-reads. Uniform values and
// technique states stay too, for every variable that is still declared with
// the same type, as a host that keeps them in its current preset would.
//
// Calls through the host interface are counted and checked (checks.hpp); the
// host-side functions below are neither.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "device.hpp"
#include "effect_parser.hpp"
#include "preset_file.hpp"

namespace standin {

namespace shaders {
struct CompiledEffect;
}

struct EffectUniform {
    std::string name;
    UniformValue value;
    uint64_t handle = 0;
};

struct EffectTexture {
    TextureDeclaration declaration;
    host::Resource resource; // the variable's own texture
    host::ResourceView view;
    uint64_t handle = 0;
};

struct EffectTechnique {
    std::string name;
    bool enabled = true;
    uint64_t handle = 0;
};

struct Effect {
    std::string file_name;
    std::vector<EffectUniform> uniforms;
    std::vector<EffectTexture> textures;
    std::vector<EffectTechnique> techniques;
    std::shared_ptr<const shaders::CompiledEffect> compiled; // null without a compile step
};

struct EffectLoadReport {
    std::string folder_error; // empty when the folder could be listed
    std::vector<EffectError> errors; // files that were skipped, and why
    std::vector<std::string> loaded; // file names, in load order

    bool folder_read() const { return folder_error.empty(); }
};

struct SemanticBinding {
    host::ResourceView view;
    host::ResourceView srgb_view;
};

// What a compile step makes of an effect file: the compiled effect, or why not.
struct EffectCompilation {
    std::shared_ptr<const shaders::CompiledEffect> effect; // null on error
    std::optional<EffectError> error;
};

// Compiling needs a shader compiler, which this library does not link; the
// program hands one in. A file it refuses is skipped like a parse error.
using EffectCompileStep = std::function<EffectCompilation(std::string_view file_name, std::string_view source)>;

// The back buffer's size, which is also the size of the runtime's overlay.
struct RuntimeOptions {
    uint32_t width = 1280;
    uint32_t height = 960;
};

class EffectRuntime final : public host::EffectRuntime {
public:
    EffectRuntime(Checks& checks, Device& device, RuntimeOptions options);
    EffectRuntime(const EffectRuntime&) = delete;
    EffectRuntime& operator=(const EffectRuntime&) = delete;

    // Host interface
    void get_private_data(const host::PrivateDataKey& key, uint64_t* out_value) override;
    void set_private_data(const host::PrivateDataKey& key, uint64_t value) override;
    host::Device* get_device() override;
    host::CommandQueue* get_command_queue() override;
    host::UniformVariable find_uniform_variable(const char* effect_name, const char* variable_name) override;
    host::TextureVariable find_texture_variable(const char* effect_name, const char* variable_name) override;
    host::Technique find_technique(const char* effect_name, const char* technique_name) override;
    void get_uniform_value_bool(host::UniformVariable variable, bool* values, size_t count, size_t array_index) override;
    void get_uniform_value_int(host::UniformVariable variable, int32_t* values, size_t count, size_t array_index) override;
    void get_uniform_value_uint(host::UniformVariable variable, uint32_t* values, size_t count, size_t array_index) override;
    void get_uniform_value_float(host::UniformVariable variable, float* values, size_t count, size_t array_index) override;
    void set_uniform_value_bool(host::UniformVariable variable, const bool* values, size_t count, size_t array_index) override;
    void set_uniform_value_int(host::UniformVariable variable, const int32_t* values, size_t count, size_t array_index) override;
    void set_uniform_value_uint(host::UniformVariable variable, const uint32_t* values, size_t count, size_t array_index) override;
    void set_uniform_value_float(host::UniformVariable variable, const float* values, size_t count, size_t array_index) override;
    void update_texture(host::TextureVariable variable, uint32_t width, uint32_t height, const void* pixels) override;
    void get_texture_binding(host::TextureVariable variable, host::ResourceView* out_view,
                             host::ResourceView* out_srgb_view) override;
    void update_texture_bindings(const char* semantic, host::ResourceView view, host::ResourceView srgb_view) override;
    bool get_technique_state(host::Technique technique) override;
    void set_technique_state(host::Technique technique, bool enabled) override;

    // Host side: reading effects. These replace the effects without raising
    // any event (Host::load_effects and Host::reload_effects raise 78); tests
    // use them to change effects behind an add-on's back. An empty folder
    // path loads no effects.
    EffectLoadReport read_effects(const std::filesystem::path& folder);
    // Without a compile step, effect files are only parsed.
    void set_compile_step(EffectCompileStep step) { compile_ = std::move(step); }
    EffectLoadReport reread_effects() { return read_effects(folder_); }
    const std::filesystem::path& effect_folder() const { return folder_; }
    const std::vector<Effect>& effects() const { return effects_; }
    const Effect* find_effect(std::string_view file_name) const;

    // Host side: values. Uniform values are read in the declared number of
    // components, converted to T; empty when the uniform does not exist.
    // Setting writes as many components as given (cut at the variable's
    // size); false when the uniform does not exist.
    template <typename T>
    std::vector<T> uniform_values(std::string_view effect, std::string_view name) const;
    template <typename T>
    bool set_uniform_values(std::string_view effect, std::string_view name, const std::vector<T>& values);
    const EffectUniform* uniform(std::string_view effect, std::string_view name) const;
    bool remove_uniform(std::string_view effect, std::string_view name);
    bool rename_uniform(std::string_view effect, std::string_view name, std::string_view new_name);

    std::optional<bool> technique_state(std::string_view effect, std::string_view name) const;
    bool set_technique_state(std::string_view effect, std::string_view name, bool enabled);

    // Host side: the order techniques run in, first to last. Setting puts the
    // named techniques first, in the order given (a name given twice counts
    // where it first stands), and the others after them as they were; it
    // returns the names that are no loaded technique, which are skipped.
    const std::vector<TechniqueRef>& technique_order() const { return order_; }
    std::vector<TechniqueRef> set_technique_order(std::span<const TechniqueRef> order);

    // Host side: textures. A texture variable's own resource, and the view an
    // effect would sample: the one bound to its semantic, else its own.
    const EffectTexture* texture(std::string_view effect, std::string_view name) const;
    host::ResourceView bound_view(const EffectTexture& texture) const;
    const std::map<std::string, SemanticBinding, std::less<>>& semantic_bindings() const { return bindings_; }

    host::Resource back_buffer() const { return back_buffer_; }
    host::ResourceView back_buffer_view() const { return back_buffer_view_; }
    uint32_t width() const { return options_.width; }
    uint32_t height() const { return options_.height; }

    Device& device() { return device_; }
    const CallCounts& calls() const { return core_.calls; }
    void reset_calls() { core_.calls = {}; }
    bool alive() const { return core_.alive; }

    // Called by the host when it destroys the runtime: frees its textures and
    // turns later calls into use-after-destroy messages.
    void retire();

private:
    enum class Kind : uint8_t { uniform, texture, technique };
    struct Location {
        Kind kind;
        size_t effect;
        size_t item;
    };

    Effect build_effect(const EffectDeclarations& declarations, const std::vector<Effect>& previous);
    void release_textures();
    void index_handles();
    void keep_technique_order();
    const Location* locate(uint64_t handle, Kind kind, std::string_view method, std::string_view kind_name);
    EffectUniform* find_uniform(host::UniformVariable variable, std::string_view method);
    EffectTexture* find_texture(host::TextureVariable variable, std::string_view method);
    Effect* find_effect_mutable(std::string_view file_name);
    template <typename T>
    void get_uniform(Call call, host::UniformVariable variable, T* values, size_t count, size_t array_index);
    template <typename T>
    void set_uniform(Call call, host::UniformVariable variable, const T* values, size_t count, size_t array_index);
    void check_not_in_overlay(std::string_view method, std::string_view what);

    ObjectCore core_;
    Device& device_;
    RuntimeOptions options_;
    EffectCompileStep compile_;
    std::filesystem::path folder_;
    std::vector<Effect> effects_;
    std::vector<TechniqueRef> order_;
    std::unordered_map<uint64_t, Location> handles_;
    std::map<std::string, SemanticBinding, std::less<>> bindings_;
    host::Resource back_buffer_;
    host::ResourceView back_buffer_view_;
};

} // namespace standin
