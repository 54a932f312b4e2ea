/*
 * Compiles one HLSL source string to SPIR-V for a vertex or fragment entry point with glslang,
 * targeting Vulkan 1.0 and SPIR-V 1.0. Process setup runs once before any compile. A failure at
 * parse, at link, on a missing entry point or on empty output returns one message in result.error
 * instead of words.
 */
#include "hlsl_compiler.hpp"

#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <mutex>
#include <sstream>

namespace standin::shaders {

namespace {

void initialise_once()
{
    static std::once_flag once;
    // call_once runs InitializeProcess only once, even when several threads compile at the same
    // time.
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// glslang's log holds lines like "ERROR: Effect.fx:12: 'x' : undeclared
// identifier"; the first such line without its prefix, else the whole log.
std::string first_error(const char* log)
{
    std::istringstream lines{log};
    std::string line;
    constexpr std::string_view prefix = "ERROR: ";
    // Lines mentioning "compilation terminated" are skipped so that a specific ERROR line is
    // returned. For example, "ERROR: Effect.fx:12: 'x' : undeclared identifier" yields
    // "Effect.fx:12: 'x' : undeclared identifier".
    while (std::getline(lines, line))
        if (line.starts_with(prefix) && line.find("compilation terminated") == std::string::npos)
            return line.substr(prefix.size());
    std::string all{log};
    // Trailing newlines are trimmed, and an empty log falls back to "compilation failed".
    while (!all.empty() && (all.back() == '\n' || all.back() == '\r'))
        all.pop_back();
    return all.empty() ? std::string{"compilation failed"} : all;
}

} // namespace

SpirvResult compile_hlsl(std::string_view source, std::string_view source_name, std::string_view entry, Stage stage)
{
    initialise_once();
    const EShLanguage language = stage == Stage::vertex ? EShLangVertex : EShLangFragment;
    const std::string name{source_name};
    const std::string entry_name{entry};
    const char* text = source.data();
    const int length = static_cast<int>(source.size());
    const char* names = name.c_str();

    glslang::TShader shader{language};
    // One string with its name, so glslang's messages cite source_name.
    shader.setStringsWithLengthsAndNames(&text, &length, &names, 1);
    shader.setEntryPoint(entry_name.c_str());
    // Both are set to the same name, so the function named entry is compiled and keeps that name
    // in the module.
    shader.setSourceEntryPoint(entry_name.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    const auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgSpvRules | EShMsgVulkanRules);

    SpirvResult result;
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        result.error = first_error(shader.getInfoLog());
        return result;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages)) {
        result.error = first_error(program.getInfoLog());
        return result;
    }
    // glslang accepts a missing entry point and emits an empty module.
    if (program.getIntermediate(language)->getNumEntryPoints() == 0) {
        result.error = name + ": no function " + entry_name + " to compile";
        return result;
    }
    glslang::SpvOptions options;
    options.validate = false;
    glslang::GlslangToSpv(*program.getIntermediate(language), result.words, &options);
    // Validation is off, so an empty word vector is the only sign here of failed generation.
    if (result.words.empty())
        result.error = name + ": no SPIR-V produced for " + entry_name;
    return result;
}

} // namespace standin::shaders
