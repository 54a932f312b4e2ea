// spirv_bindings.hpp - which descriptor bindings a SPIR-V module reads.
//
// Our HLSL compiler keeps every declared resource in each module, used or
// not, so a pass runner asks which of them the code refers to.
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

} // namespace standin::vulkan
