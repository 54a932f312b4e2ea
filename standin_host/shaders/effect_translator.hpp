// effect_translator.hpp - an effect file to HLSL, its passes to SPIR-V.
//
//   auto result = standin::shaders::translate_effect("Look.fx", source);
//   if (result.error) report(result.error->describe()); // "Look.fx:12: ..."
//
// The translation covers the language of our effect files:
//   - uniforms (effect_parser.hpp) gathered into one cbuffer at binding
//     `constants.binding`, laid out by HLSL's packing rules; annotations and
//     initial values dropped (the runtime fills the buffer);
//   - textures: Width, Height and Format (RGBA8 or RGBA32F);
//   - samplers: Texture, MinFilter and MagFilter (POINT, LINEAR), AddressU
//     and AddressV (CLAMP, WRAP or REPEAT, MIRROR, BORDER), each declared as
//     a Texture2D<float4> and a SamplerState; tex2D, tex2Dlod, tex2Dfetch and
//     tex2Dsize on a sampler become calls on those;
//   - other globals and functions, copied as they stand;
//   - techniques and passes, read into pipeline descriptions.
// Preprocessor directives, unknown sampler, texture or pass states and
// anything else the translation would have to guess at are errors. Every
// piece of the HLSL carries `#line` directives, so compiler messages name the
// effect file and its line.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "compiled_effect.hpp"
#include "effect_parser.hpp"
#include "effect_runtime.hpp"

namespace standin::shaders {

struct EffectTranslation {
    CompiledEffect effect;
    std::optional<EffectError> error; // the first error; the effect is then empty
};

// Translates the file and compiles every entry point its passes name.
EffectTranslation translate_effect(std::string_view file_name, std::string_view source);

// translate_effect, remembered for the life of the process per file name and
// source text: compiling is slow and many tests load the same effects.
// Thread-safe. Fits RuntimeOptions::compile.
EffectCompilation compile_effect(std::string_view file_name, std::string_view source);

} // namespace standin::shaders
