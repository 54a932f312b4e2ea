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
    if (declared.semantic == shaders::back_buffer_semantic)
        return device.texture(runtime.back_buffer());
    const EffectTexture* variable = runtime.texture(effect.file_name, declared.name);
    if (!variable)
        return nullptr;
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
        images.push_back({declared.name, texture->desc.format, texture->desc.width,
                          texture->desc.height, std::as_writable_bytes(std::span{texture->bytes})});
    }
    return images;
}

std::vector<std::byte> constants_for(const Effect& effect)
{
    const shaders::ConstantBuffer& layout = effect.compiled->constants;
    std::vector<std::byte> bytes(layout.size);
    for (const shaders::UniformSlot& slot : layout.slots)
        for (const EffectUniform& uniform : effect.uniforms)
            if (uniform.name == slot.name) {
                const size_t components = std::min(slot.type.components, uniform.value.components);
                std::memcpy(bytes.data() + slot.offset, uniform.value.bits.data(), components * 4);
            }
    return bytes;
}

std::string run_enabled_techniques(PassRunner& runner, EffectRuntime& runtime, const Effect& effect)
{
    std::vector<ImageRef> images = images_for(runtime, effect);
    const std::vector<std::byte> constants = constants_for(effect);
    for (const shaders::ShaderTechnique& technique : effect.compiled->techniques) {
        if (!runtime.technique_state(effect.file_name, technique.name).value_or(false))
            continue;
        if (std::string error = run_technique(runner, *effect.compiled, technique, images, constants); !error.empty())
            return error;
    }
    return {};
}

struct RunnerSlot {
    std::unique_ptr<PassRunner> runner;
    std::string last_error;
};

// One runner per effect file per runtime; runtimes are never freed while the
// host lives, so their addresses name them.
using Runners = std::map<std::pair<const EffectRuntime*, std::string>, RunnerSlot>;

} // namespace

std::string run_effect_shaders(PassRunner& runner, EffectRuntime& runtime, const Effect& effect)
{
    return effect.compiled ? run_enabled_techniques(runner, runtime, effect) : std::string{};
}

void attach_shader_passes(Host& host, VulkanDevice& device)
{
    auto runners = std::make_shared<Runners>();
    host.set_effect_step([runners, &device](EffectRuntime& runtime, const Effect& effect) -> std::string {
        if (!effect.compiled)
            return {};
        RunnerSlot& slot = (*runners)[{&runtime, effect.file_name}];
        if (!slot.runner)
            slot.runner = std::make_unique<PassRunner>(device);
        std::string error = run_effect_shaders(*slot.runner, runtime, effect);
        if (error == slot.last_error)
            return {};
        slot.last_error = error;
        return error;
    });
}

} // namespace standin::vulkan
