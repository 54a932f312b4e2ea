/*
 * Runs an effect's compiled techniques through a PassRunner. It finds the named technique,
 * resolves each declared texture to a device texture, and packs the uniforms into the constant
 * buffer's bytes before handing all of it to run_technique. attach_shader_passes registers a host
 * step that keeps one runner per runtime and effect file, made on first use. The step reports a
 * technique's error only when it differs from that technique's last result.
 */
#include "shader_passes.hpp"

#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "pass_runner.hpp"

namespace standin::vulkan {

namespace {

// The device texture an effect's texture variable samples.
Texture* texture_for(EffectRuntime& runtime, const Effect& effect, const shaders::ShaderTexture& declared)
{
    Device& device = runtime.device();
    // The back buffer semantic skips the variable lookup altogether.
    if (declared.semantic == shaders::back_buffer_semantic)
        return device.texture(runtime.back_buffer());
    const EffectTexture* variable = runtime.texture(effect.file_name, declared.name);
    if (!variable)
        return nullptr;
    // A missing variable, or a bound view the device does not have, gives null, and images_for
    // leaves that texture out.
    const View* view = device.view(runtime.bound_view(*variable));
    return view ? device.texture(view->resource) : nullptr;
}

std::vector<ImageRef> images_for(EffectRuntime& runtime, const Effect& effect)
{
    std::vector<ImageRef> images;
    for (const shaders::ShaderTexture& declared : effect.compiled->textures) {
        Texture* texture = texture_for(runtime, effect, declared);
        if (!texture)
            continue;
        // The span is writable and covers the texture's own bytes, so whatever the runner writes
        // back lands in the textures the host keeps.
        images.push_back({declared.name, texture->desc.format, texture->desc.width,
                          texture->desc.height, std::as_writable_bytes(std::span{texture->bytes})});
    }
    return images;
}

std::vector<std::byte> constants_for(const Effect& effect)
{
    const shaders::ConstantBuffer& layout = effect.compiled->constants;
    // Starts zero-filled, so slots with no matching uniform stay zero.
    std::vector<std::byte> bytes(layout.size);
    for (const shaders::UniformSlot& slot : layout.slots)
        for (const EffectUniform& uniform : effect.uniforms)
            if (uniform.name == slot.name) {
                // Copies the smaller of the two component counts, four bytes each. Example: a
                // four-component slot fed a three-component value gets 12 bytes, and its last 4
                // stay zero.
                const size_t components = std::min(slot.type.components, uniform.value.components);
                std::memcpy(bytes.data() + slot.offset, uniform.value.bits.data(), components * 4);
            }
    return bytes;
}

const shaders::ShaderTechnique* compiled_technique(const Effect& effect, std::string_view name)
{
    for (const shaders::ShaderTechnique& technique : effect.compiled->techniques)
        if (technique.name == name)
            return &technique;
    return nullptr;
}

struct RunnerSlot {
    std::unique_ptr<PassRunner> runner;
    std::map<std::string, std::string, std::less<>> last_errors; // by technique
};

// One runner per effect file per runtime; runtimes are never freed while the
// host lives, so their addresses name them.
using Runners = std::map<std::pair<const EffectRuntime*, std::string>, RunnerSlot>;

// The error, the first time it differs from the technique's last one.
std::string first_time(RunnerSlot& slot, std::string_view technique, std::string error)
{
    // The map's transparent comparator lets find take the string_view without building a string.
    auto last = slot.last_errors.find(technique);
    if (last == slot.last_errors.end())
        last = slot.last_errors.emplace(std::string(technique), std::string()).first;
    if (error == last->second)
        return {};
    last->second = error;
    return error;
}

} // namespace

std::string run_effect_technique(PassRunner& runner, EffectRuntime& runtime, const Effect& effect,
                                 std::string_view technique)
{
    if (!effect.compiled)
        return {};
    const shaders::ShaderTechnique* compiled = compiled_technique(effect, technique);
    if (!compiled)
        return effect.file_name + ": technique " + std::string(technique) + " was not compiled";
    std::vector<ImageRef> images = images_for(runtime, effect);
    return run_technique(runner, *effect.compiled, *compiled, images, constants_for(effect));
}

std::string run_effect_shaders(PassRunner& runner, EffectRuntime& runtime, const Effect& effect)
{
    if (!effect.compiled)
        return {};
    for (const shaders::ShaderTechnique& technique : effect.compiled->techniques)
        if (runtime.technique_state(effect.file_name, technique.name).value_or(false))
            if (std::string error = run_effect_technique(runner, runtime, effect, technique.name); !error.empty())
                return error;
    return {};
}

void attach_shader_passes(Host& host, VulkanDevice& device)
{
    // Shared so every copy of the step sees one map. The device is captured by reference and must
    // outlive the host.
    auto runners = std::make_shared<Runners>();
    host.set_effect_step(
        [runners, &device](EffectRuntime& runtime, const Effect& effect, std::string_view technique) -> std::string {
            if (!effect.compiled)
                return {};
            // operator[] makes the slot the first time a runtime and file pair is seen.
            RunnerSlot& slot = (*runners)[{&runtime, effect.file_name}];
            if (!slot.runner)
                slot.runner = std::make_unique<PassRunner>(device);
            return first_time(slot, technique, run_effect_technique(*slot.runner, runtime, effect, technique));
        });
}

} // namespace standin::vulkan
