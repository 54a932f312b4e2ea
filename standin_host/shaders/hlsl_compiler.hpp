// hlsl_compiler.hpp - HLSL entry points to SPIR-V for Vulkan, with glslang.
//
//   auto result = standin::shaders::compile_hlsl(source, "Effect.fx", "MainPS",
//                                                standin::shaders::Stage::pixel);
//   if (!result.error.empty()) report(result.error);   // "Effect.fx:12: ..."
//
// `#line` directives in the source carry through to the messages, so a
// translator can point them at the file it translated. Thread-safe after the
// first call; glslang is initialised once per process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace standin::shaders {

enum class Stage : uint8_t { vertex, pixel };

struct SpirvResult {
    std::vector<uint32_t> words; // empty on error
    // The compiler's first error as "file:line: message"; empty on success.
    std::string error;
};

SpirvResult compile_hlsl(std::string_view source, std::string_view source_name, std::string_view entry,
                         Stage stage);

} // namespace standin::shaders
