/*
 * Turns an effect's loaded state into what a person or a test can read: a text listing of its
 * techniques and uniform values, and an 8-bit picture of a texture variable's texels. Uniform
 * components go through texts_of, which reads up to four components as the uniform's scalar type
 * and formats each one. describe_uniforms builds its lines from component_texts. texture_picture
 * follows the variable to its bound view, then to the device texture behind that view, and copies
 * or converts its bytes according to its format.
 */
#include "dumps.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "preset_file.hpp"

namespace standin {

namespace {

// Reads the value's components as T, at most four because the local array holds four; a uniform
// declaring six components yields texts for only the first four.
template <typename T>
std::vector<std::string> texts_of(const UniformValue& value)
{
    T components[4]{};
    const uint32_t count = std::min<uint32_t>(value.components, 4);
    read_components(value, components, count, 0);
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < count; ++i)
        texts.push_back(format_component(components[i]));
    return texts;
}

// Values at or below 0, and NaN, give 0; values above 1 clamp to 255; 0.5 gives lround(127.5) =
// 128.
uint8_t float_to_byte(float value)
{
    if (!(value > 0.0f)) // NaN too
        return 0;
    return static_cast<uint8_t>(std::lround(std::min(value, 1.0f) * 255.0f));
}

} // namespace

std::vector<std::string> component_texts(const UniformValue& value)
{
    // float32 breaks out to the shared return below, so a type not listed here also formats as
    // float.
    switch (value.type) {
    case ScalarType::boolean: return texts_of<bool>(value);
    case ScalarType::int32: return texts_of<int32_t>(value);
    case ScalarType::uint32: return texts_of<uint32_t>(value);
    case ScalarType::float32: break;
    }
    return texts_of<float>(value);
}

std::optional<std::string> describe_uniforms(const EffectRuntime& runtime, std::string_view effect)
{
    const Effect* found = runtime.find_effect(effect);
    if (!found)
        return std::nullopt;
    std::string text;
    for (const EffectTechnique& technique : found->techniques)
        text += "technique " + technique.name + " = " + (technique.enabled ? "on" : "off") + "\n";
    for (const EffectUniform& uniform : found->uniforms) {
        text += uniform_type_name(uniform.value) + " " + uniform.name + " =";
        const std::vector<std::string> components = component_texts(uniform.value);
        for (size_t i = 0; i < components.size(); ++i)
            text += (i == 0 ? " " : ", ") + components[i];
        text += "\n";
    }
    return text;
}

std::optional<Image> texture_picture(EffectRuntime& runtime, std::string_view effect, std::string_view texture,
                                     std::string& error)
{
    const std::string name = std::string(effect) + " " + std::string(texture);
    const EffectTexture* variable = runtime.texture(effect, texture);
    if (!variable) {
        // The effect is looked up again only to tell which name was missing: the effect itself, or
        // just its texture.
        error = runtime.find_effect(effect) ? "no texture '" + std::string(texture) + "' in " + std::string(effect)
                                            : "effect '" + std::string(effect) + "' is not loaded";
        return std::nullopt;
    }
    Device& device = runtime.device();
    // A view handle that no longer names a view makes device.view return null, which ends in the
    // error below.
    const View* view = device.view(runtime.bound_view(*variable));
    const Texture* texels = view ? device.texture(view->resource) : nullptr;
    if (!texels) {
        error = "the texture bound to " + name + " no longer exists";
        return std::nullopt;
    }
    Image image = make_image(static_cast<int>(texels->desc.width), static_cast<int>(texels->desc.height));
    // The texels are copied whole only when their byte count equals the image's; a description
    // that disagrees with the stored bytes falls through to the error.
    if (texels->desc.format == host::Format::r8g8b8a8_unorm && texels->bytes.size() == image.pixels.size()) {
        image.pixels = texels->bytes;
        return image;
    }
    if (texels->desc.format == host::Format::r32g32b32a32_float &&
        texels->bytes.size() == image.pixels.size() * sizeof(float)) {
        // Each 4-byte float fills one pixel byte, in order, so 64 bytes of texels fill 16 pixel
        // bytes.
        for (size_t i = 0; i < image.pixels.size(); ++i) {
            float value = 0;
            // memcpy reads the float without relying on the alignment of the byte vector.
            std::memcpy(&value, texels->bytes.data() + i * sizeof(float), sizeof(float));
            image.pixels[i] = float_to_byte(value);
        }
        return image;
    }
    error = "the texels of " + name + " are in a format that cannot be shown";
    return std::nullopt;
}

} // namespace standin
