#include "effect_runtime.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace standin {

namespace {

// Reads the whole file in binary. It gives nullopt when the file cannot be opened or the stream
// goes bad while reading. An empty file yields an empty string, not nullopt.
std::optional<std::string> read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return std::move(text).str();
}

std::vector<std::filesystem::path> effect_files(const std::filesystem::path& folder, std::error_code& error)
{
    std::vector<std::filesystem::path> files;
    // The loop stops at the first listing error and leaves it in `error`; the files collected so
    // far are still returned. An entry whose type cannot be queried counts as not a regular file
    // and is skipped. The extension must equal ".fx" exactly.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        if (it->path().extension() == ".fx" && it->is_regular_file(ignored))
            files.push_back(it->path());
    }
    // Sorting by path fixes the load order, which is also the order in which keep_technique_order
    // appends techniques from new files.
    std::sort(files.begin(), files.end());
    return files;
}

// A zero size becomes 1, and anything above max_texture_size becomes max_texture_size.
uint32_t clamp_size(uint32_t size)
{
    return std::clamp(size, uint32_t{1}, max_texture_size);
}

// The first item matching, or null; const when `items` is.
template <typename Items, typename Predicate>
auto find_item(Items& items, Predicate predicate) -> decltype(&*items.begin())
{
    // The first match wins, so an item whose name repeats an earlier one in the same list can
    // never be found by name.
    const auto it = std::find_if(items.begin(), items.end(), predicate);
    return it == items.end() ? nullptr : &*it;
}

// Needs items with a `name` member. Textures keep their name inside `declaration`, so texture()
// calls find_item directly.
template <typename Items>
auto find_named(Items& items, std::string_view name)
{
    return find_item(items, [&](const auto& item) { return item.name == name; });
}

} // namespace

// The sizes are clamped before the back buffer is created, so width() and height() always report
// the back buffer's real size. The back buffer and its view are destroyed in retire.
EffectRuntime::EffectRuntime(Checks& checks, Device& device, RuntimeOptions options)
    : core_(checks, "effect runtime"), device_(device),
      options_{clamp_size(options.width), clamp_size(options.height)}
{
    back_buffer_ = device_.create_host_texture(options_.width, options_.height, host::Format::r8g8b8a8_unorm,
                                               host::ResourceUsage::shader_resource);
    back_buffer_view_ = device_.create_host_view(back_buffer_);
}

// ---------------------------------------------------------------------------
// Host interface

void EffectRuntime::get_private_data(const host::PrivateDataKey& key, uint64_t* out_value)
{
    // Private data goes straight to core_, with no enter check in this function.
    core_.get_private_data(key, out_value);
}

void EffectRuntime::set_private_data(const host::PrivateDataKey& key, uint64_t value)
{
    core_.set_private_data(key, value);
}

host::Device* EffectRuntime::get_device()
{
    // The result of enter is not used: the device is returned even after retire.
    core_.enter(Call::get_device);
    return &device_;
}

host::CommandQueue* EffectRuntime::get_command_queue()
{
    core_.enter(Call::get_command_queue);
    return &device_.queue();
}

host::UniformVariable EffectRuntime::find_uniform_variable(const char* effect_name, const char* variable_name)
{
    // Null names are reported and yield handle 0. An unknown effect or variable also yields handle
    // 0, but without any report.
    if (!core_.enter(Call::find_uniform_variable))
        return {};
    if (!effect_name || !variable_name) {
        core_.checks->report(Check::bad_argument, "find_uniform_variable: null name");
        return {};
    }
    const EffectUniform* found = uniform(effect_name, variable_name);
    return {found ? found->handle : 0};
}

host::TextureVariable EffectRuntime::find_texture_variable(const char* effect_name, const char* variable_name)
{
    if (!core_.enter(Call::find_texture_variable))
        return {};
    if (!effect_name || !variable_name) {
        core_.checks->report(Check::bad_argument, "find_texture_variable: null name");
        return {};
    }
    const EffectTexture* found = texture(effect_name, variable_name);
    return {found ? found->handle : 0};
}

host::Technique EffectRuntime::find_technique(const char* effect_name, const char* technique_name)
{
    if (!core_.enter(Call::find_technique))
        return {};
    if (!effect_name || !technique_name) {
        core_.checks->report(Check::bad_argument, "find_technique: null name");
        return {};
    }
    // A technique is looked up by effect file name first, then by technique name within that
    // effect.
    const Effect* effect = find_effect(effect_name);
    const EffectTechnique* found = effect ? find_named(effect->techniques, technique_name) : nullptr;
    return {found ? found->handle : 0};
}

template <typename T>
void EffectRuntime::get_uniform(Call call, host::UniformVariable variable, T* values, size_t count,
                                size_t array_index)
{
    // enter runs before the argument check, so a null `values` with a nonzero count is reported
    // even after retire, and nothing is written. When the runtime is retired or the handle does
    // not resolve, the output is zero-filled.
    const bool alive = core_.enter(call);
    if (count > 0 && !values) {
        core_.checks->report(Check::bad_argument, std::string(call_name(call)) + ": null values");
        return;
    }
    const EffectUniform* found = alive ? find_uniform(variable, call_name(call)) : nullptr;
    if (!found) {
        std::fill_n(values, count, T{});
        return;
    }
    // No variable is an array: any element past the first lies outside it.
    const size_t first = array_index == 0 ? 0 : found->value.components;
    read_components(found->value, values, count, first);
}

template <typename T>
void EffectRuntime::set_uniform(Call call, host::UniformVariable variable, const T* values, size_t count,
                                size_t array_index)
{
    // Unlike the getter, a retired runtime returns here and leaves the variable untouched.
    if (!core_.enter(call))
        return;
    if (count > 0 && !values) {
        core_.checks->report(Check::bad_argument, std::string(call_name(call)) + ": null values");
        return;
    }
    EffectUniform* found = find_uniform(variable, call_name(call));
    if (!found)
        return;
    // This check only reports; the write below still happens.
    check_not_in_overlay(call_name(call), found->name);
    const size_t first = array_index == 0 ? 0 : found->value.components;
    write_components(found->value, values, count, first);
}

void EffectRuntime::get_uniform_value_bool(host::UniformVariable variable, bool* values, size_t count,
                                           size_t array_index)
{
    get_uniform(Call::get_uniform_value_bool, variable, values, count, array_index);
}

void EffectRuntime::get_uniform_value_int(host::UniformVariable variable, int32_t* values, size_t count,
                                          size_t array_index)
{
    get_uniform(Call::get_uniform_value_int, variable, values, count, array_index);
}

void EffectRuntime::get_uniform_value_uint(host::UniformVariable variable, uint32_t* values, size_t count,
                                           size_t array_index)
{
    get_uniform(Call::get_uniform_value_uint, variable, values, count, array_index);
}

void EffectRuntime::get_uniform_value_float(host::UniformVariable variable, float* values, size_t count,
                                            size_t array_index)
{
    get_uniform(Call::get_uniform_value_float, variable, values, count, array_index);
}

void EffectRuntime::set_uniform_value_bool(host::UniformVariable variable, const bool* values, size_t count,
                                           size_t array_index)
{
    set_uniform(Call::set_uniform_value_bool, variable, values, count, array_index);
}

void EffectRuntime::set_uniform_value_int(host::UniformVariable variable, const int32_t* values, size_t count,
                                          size_t array_index)
{
    set_uniform(Call::set_uniform_value_int, variable, values, count, array_index);
}

void EffectRuntime::set_uniform_value_uint(host::UniformVariable variable, const uint32_t* values, size_t count,
                                           size_t array_index)
{
    set_uniform(Call::set_uniform_value_uint, variable, values, count, array_index);
}

void EffectRuntime::set_uniform_value_float(host::UniformVariable variable, const float* values, size_t count,
                                            size_t array_index)
{
    set_uniform(Call::set_uniform_value_float, variable, values, count, array_index);
}

void EffectRuntime::update_texture(host::TextureVariable variable, uint32_t width, uint32_t height,
                                   const void* pixels)
{
    // The overlay check runs before the null-pixel check, so one call can report both problems.
    if (!core_.enter(Call::update_texture))
        return;
    const EffectTexture* found = find_texture(variable, "update_texture");
    if (!found)
        return;
    const std::string& name = found->declaration.name;
    check_not_in_overlay("update_texture", name);
    if (!pixels) {
        core_.checks->report(Check::bad_argument, "update_texture: null pixels for '" + name + "'");
        return;
    }
    // The resource is the one build_effect created for this variable, so its desc reflects the
    // declared width, height and format.
    Texture& target = *device_.texture(found->resource);
    const uint32_t target_width = target.desc.width;
    const uint32_t target_height = target.desc.height;
    // A size mismatch is reported, but the copy still goes ahead on the overlapping rectangle.
    if (width != target_width || height != target_height)
        core_.checks->report(Check::bad_argument,
                             "update_texture: " + std::to_string(width) + "x" + std::to_string(height) +
                                 " pixels for '" + name + "' of " + std::to_string(target_width) + "x" +
                                 std::to_string(target_height) + "; only the overlap was written");

    // Pixels come as 8-bit RGBA whatever the texture's format.
    const auto* source = static_cast<const uint8_t*>(pixels);
    const uint32_t columns = std::min(width, target_width);
    const uint32_t rows = std::min(height, target_height);
    const bool floats = target.desc.format == host::Format::r32g32b32a32_float;
    for (uint32_t y = 0; y < rows; ++y) {
        // Source rows are `width` pixels apart and destination rows `target_width` apart. Example:
        // 4x2 pixels into a 2x2 texture copy 2 columns per row, and row 1 reads from source byte
        // 16 into destination pixel 2 (byte 8).
        const uint8_t* from = source + size_t{y} * width * 4;
        const size_t to = size_t{y} * target_width;
        if (!floats) {
            std::copy_n(from, size_t{columns} * 4, target.bytes.data() + to * 4);
            continue;
        }
        // For RGBA32F each byte becomes a float in 0..1, written at four times the byte offset. A
        // byte of 255 becomes 1.0f, and 51 becomes 0.2f.
        for (size_t i = 0; i < size_t{columns} * 4; ++i) {
            const float value = from[i] / 255.0f;
            std::memcpy(target.bytes.data() + (to * 4 + i) * sizeof(float), &value, sizeof(float));
        }
    }
}

void EffectRuntime::get_texture_binding(host::TextureVariable variable, host::ResourceView* out_view,
                                        host::ResourceView* out_srgb_view)
{
    // The outputs are cleared first, so every early return leaves them as empty views.
    if (out_view)
        *out_view = {};
    if (out_srgb_view)
        *out_srgb_view = {};
    if (!core_.enter(Call::get_texture_binding))
        return;
    const EffectTexture* found = find_texture(variable, "get_texture_binding");
    if (!found)
        return;
    // With no matching binding, both outputs are the texture's own view. A binding for its
    // semantic replaces both outputs, even when the bound views are empty.
    SemanticBinding binding{found->view, found->view};
    if (const auto it = bindings_.find(found->declaration.semantic);
        !found->declaration.semantic.empty() && it != bindings_.end())
        binding = it->second;
    if (out_view)
        *out_view = binding.view;
    if (out_srgb_view)
        *out_srgb_view = binding.srgb_view;
}

void EffectRuntime::update_texture_bindings(const char* semantic, host::ResourceView view,
                                            host::ResourceView srgb_view)
{
    if (!core_.enter(Call::update_texture_bindings))
        return;
    if (!semantic) {
        core_.checks->report(Check::bad_argument, "update_texture_bindings: null semantic");
        return;
    }
    check_not_in_overlay("update_texture_bindings", semantic);
    // Handle 0 is accepted, so a binding can store empty views. That does not remove the binding:
    // the empty views then replace the textures' own views in get_texture_binding and bound_view.
    for (const host::ResourceView given : {view, srgb_view})
        if (given.handle != 0 && !device_.find_view(given, "update_texture_bindings"))
            return;
    // Bindings are keyed by semantic alone. read_effects never clears them, so they apply to
    // textures declared in later loads too.
    bindings_[semantic] = {view, srgb_view};
}

bool EffectRuntime::get_technique_state(host::Technique technique)
{
    if (!core_.enter(Call::get_technique_state))
        return false;
    const Location* location =
        locate(technique.handle, Kind::technique, "get_technique_state", "technique");
    // A bad handle is reported by locate and reads as disabled.
    return location && effects_[location->effect].techniques[location->item].enabled;
}

void EffectRuntime::set_technique_state(host::Technique technique, bool enabled)
{
    if (!core_.enter(Call::set_technique_state))
        return;
    const Location* location = locate(technique.handle, Kind::technique, "set_technique_state", "technique");
    if (!location)
        return;
    EffectTechnique& found = effects_[location->effect].techniques[location->item];
    // The report does not stop the change; the state is set anyway.
    check_not_in_overlay("set_technique_state", found.name);
    found.enabled = enabled;
}

// ---------------------------------------------------------------------------
// Host side

EffectLoadReport EffectRuntime::read_effects(const std::filesystem::path& folder)
{
    // New effects are built into a local vector while effects_ still holds the old ones, so
    // build_effect can copy values from them. Only after every file has been tried are the old
    // textures freed and the sets swapped.
    EffectLoadReport report;
    std::error_code error;
    // An empty path means no effect folder at all, not an error.
    const std::vector<std::filesystem::path> files =
        folder.empty() ? std::vector<std::filesystem::path>() : effect_files(folder, error);
    // A listing error is reported but does not stop the load. The files listed before the error
    // are still loaded, and the old effects are replaced regardless.
    if (error)
        report.folder_error = error.message();

    std::vector<Effect> effects;
    for (const std::filesystem::path& path : files) {
        const std::string file_name = path.filename().string();
        const std::optional<std::string> source = read_file(path);
        // A file that is skipped for any reason is absent from the new set. Its previous values
        // and states are lost, and a later successful load starts from its declarations.
        if (!source) {
            report.errors.push_back({file_name, 0, "the file cannot be read"});
            continue;
        }
        EffectParseResult parsed = parse_effect(file_name, *source);
        if (parsed.error) {
            report.errors.push_back(*parsed.error);
            continue;
        }
        EffectCompilation compiled;
        // The compile step runs only after a successful parse. Without a step, `compiled.effect`
        // stays null.
        if (compile_) {
            compiled = compile_(file_name, *source);
            if (compiled.error) {
                report.errors.push_back(*compiled.error);
                continue;
            }
        }
        // The old set effects_ is passed as `previous`, not the partly built new vector.
        effects.push_back(build_effect(parsed.effect, effects_));
        effects.back().compiled = std::move(compiled.effect);
        report.loaded.push_back(file_name);
    }

    // release_textures walks effects_, so it must run before effects_ is replaced. index_handles
    // and keep_technique_order both need the new set.
    release_textures();
    effects_ = std::move(effects);
    folder_ = folder;
    index_handles();
    keep_technique_order();
    return report;
}

// Keeps the old entries whose file and technique still exist, then appends the new ones in load
// order. Example: old order [b.fx:T2, a.fx:T1]; a.fx now declares T1 and T3 and b.fx no longer
// declares T2; the result is [a.fx:T1, a.fx:T3].
void EffectRuntime::keep_technique_order()
{
    std::vector<TechniqueRef> order;
    for (const TechniqueRef& ref : order_)
        if (technique_state(ref.effect_file, ref.technique).has_value())
            order.push_back(ref);
    for (const Effect& effect : effects_)
        for (const EffectTechnique& technique : effect.techniques) {
            TechniqueRef ref{effect.file_name, technique.name};
            // A technique name declared twice in one file gives only one entry here.
            if (std::find(order.begin(), order.end(), ref) == order.end())
                order.push_back(std::move(ref));
        }
    order_ = std::move(order);
}

Effect EffectRuntime::build_effect(const EffectDeclarations& declarations, const std::vector<Effect>& previous)
{
    // The previous effect is matched by file name, so a file that kept its name keeps its values.
    const Effect* old =
        find_item(previous, [&](const Effect& e) { return e.file_name == declarations.file_name; });

    Effect effect;
    effect.file_name = declarations.file_name;
    for (const UniformDeclaration& declared : declarations.uniforms) {
        EffectUniform uniform{declared.name, declared.initial, core_.checks->new_handle()};
        const EffectUniform* kept = old ? find_named(old->uniforms, declared.name) : nullptr;
        // An old value replaces the declared initial value only when both type and component count
        // match. Changing a float3 to a float4 resets the uniform to its initializer.
        if (kept && kept->value.type == uniform.value.type && kept->value.components == uniform.value.components)
            uniform.value = kept->value;
        effect.uniforms.push_back(std::move(uniform));
    }
    for (const TextureDeclaration& declared : declarations.textures) {
        // Textures are always recreated from the declaration, so pixels written by update_texture
        // do not survive a re-read.
        EffectTexture texture{declared, {}, {}, core_.checks->new_handle()};
        texture.resource = device_.create_host_texture(declared.width, declared.height, declared.format,
                                                       host::ResourceUsage::shader_resource);
        texture.view = device_.create_host_view(texture.resource);
        effect.textures.push_back(std::move(texture));
    }
    for (const TechniqueDeclaration& declared : declarations.techniques) {
        const EffectTechnique* kept = old ? find_named(old->techniques, declared.name) : nullptr;
        // Techniques not found in the previous effect start enabled.
        effect.techniques.push_back({declared.name, kept ? kept->enabled : true, core_.checks->new_handle()});
    }
    return effect;
}

// effects_ is left holding the freed resources; every caller replaces or clears it right after.
void EffectRuntime::release_textures()
{
    for (const Effect& effect : effects_)
        for (const EffectTexture& texture : effect.textures)
            device_.destroy_host_texture(texture.resource, texture.view);
}

void EffectRuntime::index_handles()
{
    // The map is rebuilt from scratch because its entries store vector indices, which shift
    // whenever items are erased or replaced.
    handles_.clear();
    for (size_t e = 0; e < effects_.size(); ++e) {
        const Effect& effect = effects_[e];
        for (size_t i = 0; i < effect.uniforms.size(); ++i)
            handles_[effect.uniforms[i].handle] = {Kind::uniform, e, i};
        for (size_t i = 0; i < effect.textures.size(); ++i)
            handles_[effect.textures[i].handle] = {Kind::texture, e, i};
        for (size_t i = 0; i < effect.techniques.size(); ++i)
            handles_[effect.techniques[i].handle] = {Kind::technique, e, i};
    }
}

const EffectRuntime::Location* EffectRuntime::locate(uint64_t handle, Kind kind, std::string_view method,
                                                     std::string_view kind_name)
{
    const auto it = handles_.find(handle);
    // A handle of another kind, such as a texture handle passed as a uniform, is reported the same
    // way as an unknown handle.
    if (it != handles_.end() && it->second.kind == kind)
        return &it->second;
    core_.checks->report(Check::bad_handle,
                         std::string(method) + ": " + describe_bad_handle(*core_.checks, kind_name, handle));
    return nullptr;
}

EffectUniform* EffectRuntime::find_uniform(host::UniformVariable variable, std::string_view method)
{
    const Location* location = locate(variable.handle, Kind::uniform, method, "uniform variable");
    return location ? &effects_[location->effect].uniforms[location->item] : nullptr;
}

EffectTexture* EffectRuntime::find_texture(host::TextureVariable variable, std::string_view method)
{
    const Location* location = locate(variable.handle, Kind::texture, method, "texture variable");
    return location ? &effects_[location->effect].textures[location->item] : nullptr;
}

void EffectRuntime::check_not_in_overlay(std::string_view method, std::string_view what)
{
    // This only reports; callers go on with their change.
    if (core_.checks->inside_overlay)
        core_.checks->report(Check::write_from_overlay, std::string(method) + " ('" + std::string(what) +
                                                            "') called from an overlay callback");
}

const Effect* EffectRuntime::find_effect(std::string_view file_name) const
{
    return find_item(effects_, [&](const Effect& e) { return e.file_name == file_name; });
}

Effect* EffectRuntime::find_effect_mutable(std::string_view file_name)
{
    return find_item(effects_, [&](const Effect& e) { return e.file_name == file_name; });
}

const EffectUniform* EffectRuntime::uniform(std::string_view effect, std::string_view name) const
{
    const Effect* found = find_effect(effect);
    return found ? find_named(found->uniforms, name) : nullptr;
}

// The values are read into a 4-element array, which relies on uniforms having at most four
// components. A float2 yields a vector of two floats.
template <typename T>
std::vector<T> EffectRuntime::uniform_values(std::string_view effect, std::string_view name) const
{
    const EffectUniform* found = uniform(effect, name);
    if (!found)
        return {};
    std::array<T, 4> values{};
    read_components(found->value, values.data(), found->value.components, 0);
    return std::vector<T>(values.begin(), values.begin() + found->value.components);
}

template <typename T>
bool EffectRuntime::set_uniform_values(std::string_view effect, std::string_view name, const std::vector<T>& values)
{
    Effect* found_effect = find_effect_mutable(effect);
    EffectUniform* found = found_effect ? find_named(found_effect->uniforms, name) : nullptr;
    if (!found)
        return false;
    // Values beyond four are dropped here before write_components cuts them further to the
    // variable's size. An empty vector writes nothing but still returns true.
    std::array<T, 4> given{};
    const size_t count = std::min(values.size(), given.size());
    std::copy_n(values.begin(), count, given.begin());
    write_components(found->value, given.data(), count, 0);
    return true;
}

template std::vector<bool> EffectRuntime::uniform_values<bool>(std::string_view, std::string_view) const;
template std::vector<int32_t> EffectRuntime::uniform_values<int32_t>(std::string_view, std::string_view) const;
template std::vector<uint32_t> EffectRuntime::uniform_values<uint32_t>(std::string_view, std::string_view) const;
template std::vector<float> EffectRuntime::uniform_values<float>(std::string_view, std::string_view) const;
template bool EffectRuntime::set_uniform_values<bool>(std::string_view, std::string_view, const std::vector<bool>&);
template bool EffectRuntime::set_uniform_values<int32_t>(std::string_view, std::string_view,
                                                         const std::vector<int32_t>&);
template bool EffectRuntime::set_uniform_values<uint32_t>(std::string_view, std::string_view,
                                                          const std::vector<uint32_t>&);
template bool EffectRuntime::set_uniform_values<float>(std::string_view, std::string_view, const std::vector<float>&);

bool EffectRuntime::remove_uniform(std::string_view effect, std::string_view name)
{
    Effect* found = find_effect_mutable(effect);
    if (!found)
        return false;
    const EffectUniform* target = find_named(found->uniforms, name);
    if (!target)
        return false;
    // The index comes from the pointer's offset in the vector. Reindexing is needed because the
    // later uniforms move down one slot, and the removed handle then fails locate as a bad handle.
    found->uniforms.erase(found->uniforms.begin() + (target - found->uniforms.data()));
    index_handles();
    return true;
}

bool EffectRuntime::rename_uniform(std::string_view effect, std::string_view name, std::string_view new_name)
{
    Effect* found = find_effect_mutable(effect);
    EffectUniform* target = found ? find_named(found->uniforms, name) : nullptr;
    // Fails when new_name is already taken in the effect; that includes renaming to the same name.
    // The handle and value stay with the renamed uniform.
    if (!target || find_named(found->uniforms, new_name))
        return false;
    target->name = std::string(new_name);
    return true;
}

std::optional<bool> EffectRuntime::technique_state(std::string_view effect, std::string_view name) const
{
    const Effect* found = find_effect(effect);
    const EffectTechnique* technique = found ? find_named(found->techniques, name) : nullptr;
    return technique ? std::optional<bool>(technique->enabled) : std::nullopt;
}

bool EffectRuntime::set_technique_state(std::string_view effect, std::string_view name, bool enabled)
{
    Effect* found = find_effect_mutable(effect);
    EffectTechnique* technique = found ? find_named(found->techniques, name) : nullptr;
    if (!technique)
        return false;
    technique->enabled = enabled;
    return true;
}

// Example: the current order is [A, B, C] and the given order is [C, X, C, A]. The result is
// missing = [X] and the new order is [C, A, B]. An unknown name given twice appears twice in
// `missing`.
std::vector<TechniqueRef> EffectRuntime::set_technique_order(std::span<const TechniqueRef> order)
{
    std::vector<TechniqueRef> missing;
    std::vector<TechniqueRef> sorted;
    for (const TechniqueRef& ref : order) {
        if (std::find(order_.begin(), order_.end(), ref) == order_.end())
            missing.push_back(ref);
        else if (std::find(sorted.begin(), sorted.end(), ref) == sorted.end())
            sorted.push_back(ref);
    }
    for (const TechniqueRef& ref : order_)
        if (std::find(sorted.begin(), sorted.end(), ref) == sorted.end())
            sorted.push_back(ref);
    order_ = std::move(sorted);
    return missing;
}

// Textures are matched on declaration.name, because find_named needs a `name` member.
const EffectTexture* EffectRuntime::texture(std::string_view effect, std::string_view name) const
{
    const Effect* found = find_effect(effect);
    return found ? find_item(found->textures, [&](const EffectTexture& t) { return t.declaration.name == name; })
                 : nullptr;
}

host::ResourceView EffectRuntime::bound_view(const EffectTexture& texture) const
{
    // Only the plain view is returned; a binding's srgb view is not used here.
    if (!texture.declaration.semantic.empty())
        if (const auto it = bindings_.find(texture.declaration.semantic); it != bindings_.end())
            return it->second.view;
    return texture.view;
}

void EffectRuntime::retire()
{
    // Textures are freed before effects_ is cleared, since release_textures needs the list. Views
    // stored in bindings_ are dropped without being destroyed here.
    release_textures();
    effects_.clear();
    order_.clear();
    handles_.clear();
    bindings_.clear();
    device_.destroy_host_texture(back_buffer_, back_buffer_view_);
    core_.alive = false;
}

} // namespace standin
