// compiled_effect.hpp - an effect file turned into what a GPU runs.
//
// The effect translator fills this from an effect file: the HLSL it wrote,
// the textures and samplers the file declares, the layout of the one
// constant buffer that holds its uniforms, and every technique's passes with
// their shaders compiled to SPIR-V and their pipeline state. A pass runner
// reads nothing else, so it can be tested with records built by hand.
//
// Descriptor set 0 holds everything a pass binds:
//   binding `constants.binding`        the constant buffer (when size > 0)
//   binding `sampler.texture_binding`  the sampler's texture (a sampled image)
//   binding `sampler.sampler_binding`  the sampler's state (a sampler)
// Every shader of the effect uses the same bindings, whether it reads them
// or not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_api.hpp"
#include "uniform_value.hpp"

namespace standin::shaders {

// The semantic that stands for the picture being graded.
inline constexpr const char* back_buffer_semantic = "COLOR";

struct ShaderTexture {
    std::string name;
    std::string semantic; // back_buffer_semantic, another name bound by add-ons, or empty
    uint32_t width = 1;
    uint32_t height = 1;
    host::Format format = host::Format::r8g8b8a8_unorm;
    int line = 0;
};

enum class Filter : uint8_t { point, linear };
enum class AddressMode : uint8_t { clamp, wrap, mirror, border };

struct ShaderSampler {
    std::string name;
    std::string texture; // a ShaderTexture's name
    Filter min_filter = Filter::linear;
    Filter mag_filter = Filter::linear;
    AddressMode address_u = AddressMode::clamp;
    AddressMode address_v = AddressMode::clamp;
    uint32_t texture_binding = 0;
    uint32_t sampler_binding = 0;
    int line = 0;
};

// Where one uniform lives in the constant buffer; each component takes 4
// bytes (a bool as a 32-bit 0 or 1).
struct UniformSlot {
    std::string name;
    UniformValue type; // type and component count; bits unused
    uint32_t offset = 0;
};

struct ConstantBuffer {
    uint32_t binding = 0;
    uint32_t size = 0; // bytes, a multiple of 16; 0 when the effect has no uniforms
    std::vector<UniformSlot> slots;
};

enum class Topology : uint8_t { triangle_list, triangle_strip, line_list, line_strip, point_list };

enum class BlendFactor : uint8_t {
    zero, one, source_colour, one_minus_source_colour, source_alpha, one_minus_source_alpha,
    dest_colour, one_minus_dest_colour, dest_alpha, one_minus_dest_alpha,
};
enum class BlendOp : uint8_t { add, subtract, reverse_subtract, min, max };

struct BlendState {
    bool enabled = false;
    BlendOp colour_op = BlendOp::add;
    BlendFactor source = BlendFactor::one;
    BlendFactor dest = BlendFactor::zero;
    BlendOp alpha_op = BlendOp::add;
    BlendFactor source_alpha = BlendFactor::one;
    BlendFactor dest_alpha = BlendFactor::zero;
};

struct ShaderPass {
    std::string name; // empty when the pass has none
    std::string vertex_entry;
    std::string pixel_entry;
    std::vector<uint32_t> vertex_spirv;
    std::vector<uint32_t> pixel_spirv;
    // Texture names written, in SV_Target order; empty: the back buffer.
    std::vector<std::string> render_targets;
    Topology topology = Topology::triangle_list;
    uint32_t vertex_count = 3;
    bool clear_render_targets = false;
    BlendState blend;
    int line = 0;
};

struct ShaderTechnique {
    std::string name;
    std::vector<ShaderPass> passes;
    int line = 0;
};

struct CompiledEffect {
    std::string file_name;
    std::string hlsl; // the translated source the passes were compiled from
    std::vector<ShaderTexture> textures;
    std::vector<ShaderSampler> samplers;
    ConstantBuffer constants;
    std::vector<ShaderTechnique> techniques;
};

} // namespace standin::shaders
