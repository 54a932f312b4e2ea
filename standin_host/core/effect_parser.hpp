// effect_parser.hpp - reads the declarations of an effect file.
//
// The host does not compile shaders; it reads only what add-ons can reach:
//
//   uniform TYPE NAME [< annotations >] [= INIT];
//       TYPE: bool, int, uint, float, or a 2- to 4-component vector of them
//       INIT: a scalar (splat over a vector), TYPEn(a, b, ...) or {a, b, ...};
//             constructors may nest, values are numbers, true or false
//   texture NAME [: SEMANTIC] [< annotations >] [{ Width = N; Height = N; Format = RGBA8 | RGBA32F; }];
//       Width and Height default to 1, Format to RGBA8; other properties are ignored
//   technique NAME [< annotations >] { ... }     (the body is skipped)
//
// Everything else (comments, preprocessor lines, samplers, structs, functions,
// other globals) is skipped. The first error ends the file: the result then
// holds no declarations and an error with the file name and line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host_api.hpp"
#include "uniform_value.hpp"

namespace standin {

struct UniformDeclaration {
    std::string name;
    UniformValue initial;
    int line = 0;
};

struct TextureDeclaration {
    std::string name;
    std::string semantic; // empty: none
    uint32_t width = 1;
    uint32_t height = 1;
    host::Format format = host::Format::r8g8b8a8_unorm;
    int line = 0;
};

struct TechniqueDeclaration {
    std::string name;
    int line = 0;
};

struct EffectDeclarations {
    std::string file_name;
    std::vector<UniformDeclaration> uniforms;
    std::vector<TextureDeclaration> textures;
    std::vector<TechniqueDeclaration> techniques;
};

struct EffectError {
    std::string file_name;
    int line = 0;
    std::string message;

    // "name.fx:12: message"
    std::string describe() const;
};

struct EffectParseResult {
    EffectDeclarations effect;
    std::optional<EffectError> error;
};

EffectParseResult parse_effect(std::string_view file_name, std::string_view source);

} // namespace standin
