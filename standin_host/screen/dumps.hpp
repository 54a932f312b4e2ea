// dumps.hpp - an effect's textures and uniforms, as a person or a test reads them.
//
//   std::string error;
//   std::optional<standin::Image> curves =
//       standin::texture_picture(runtime, "Roradevu_VARORER+.fx", "CurvesLUTTex", error);
//   std::optional<std::string> text = standin::describe_uniforms(runtime, "Roradevu_VARORER+.fx");
//
// A texture variable's picture shows what the effect samples: the view bound
// to its semantic when one is, else its own texture. 8-bit texels come as
// they are; float texels are clamped to [0, 1] and rounded to 8 bits.
//
// The uniform text has one line per technique, then one per uniform, in the
// order the effect file declares them:
//
//   technique Probe = on
//   float Gain = 1.5
//   float3 Tint = 1, 0.5, 0.25
//   bool Enabled = true
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "effect_runtime.hpp"
#include "image.hpp"

namespace standin {

// Nullopt, with the reason in `error`, when the effect or texture is not
// loaded or its texels are in a format other than RGBA8 or RGBA32F.
std::optional<Image> texture_picture(EffectRuntime& runtime, std::string_view effect, std::string_view texture,
                                     std::string& error);

// Nullopt when the effect is not loaded.
std::optional<std::string> describe_uniforms(const EffectRuntime& runtime, std::string_view effect);

// A uniform's components as text, each in the shortest form that reads back
// to the same value: {"1", "0.5", "0.25"}.
std::vector<std::string> component_texts(const UniformValue& value);

} // namespace standin
