// spirv_queries.hpp - what a pass runner needs to know of a SPIR-V module.
//
// Our HLSL compiler keeps every declared resource in each module, used or
// not, so a pass runner asks which of them the code refers to; and a point
// list draws only when its vertex shader writes the point size.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace standin::vulkan {

// The bindings of variables that an instruction inside a function refers to,
// in the order they are decorated. It errs towards more: a literal operand
// equal to a variable's id counts as a use. Malformed modules give what was
// found before the fault.
std::vector<uint32_t> spirv_bindings_read(std::span<const uint32_t> words);

// Whether the module has an output decorated as the PointSize built-in
// (HLSL: `[[vk::builtin("PointSize")]]`; glslang does not take PSIZE for it).
bool spirv_has_point_size(std::span<const uint32_t> words);

} // namespace standin::vulkan
