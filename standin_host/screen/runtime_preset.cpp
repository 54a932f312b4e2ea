/*
 * Converts between an effect runtime's live state and a Preset. capture_preset walks every loaded
 * effect and copies each technique's enabled flag and each uniform's components as text;
 * apply_preset pushes a preset back and collects one message per thing it could not apply instead
 * of stopping. save_preset writes a freshly captured preset, while load_preset parses a file,
 * applies it only when parsing reported no errors, and then hands the path to the host. Each
 * uniform value is parsed into the uniform's own scalar type, chosen by a switch over its declared
 * type.
 */
#include "runtime_preset.hpp"

#include <algorithm>

#include "dumps.hpp"

namespace standin {

namespace {

// Parses the first `count` text components into T and sets them in one call. The first component
// that fails to parse returns false before anything is set, so the uniform keeps its earlier
// value.
template <typename T>
bool set_components(EffectRuntime& runtime, const std::string& effect, const PresetUniform& entry,
                    size_t count)
{
    std::vector<T> values;
    for (size_t i = 0; i < count; ++i) {
        T value{};
        if (!parse_component(entry.components[i], value))
            return false;
        values.push_back(value);
    }
    return runtime.set_uniform_values<T>(effect, entry.name, values);
}

std::string apply_uniform(EffectRuntime& runtime, const std::string& effect, const PresetUniform& entry)
{
    const EffectUniform* uniform = runtime.uniform(effect, entry.name);
    if (!uniform)
        return effect + ": no uniform '" + entry.name + "'";
    const size_t declared = uniform->value.components;
    // Only the components both sides have are passed on. A preset with 4 components for a float3
    // passes 3, and one with 2 for a float4 passes only the first 2 values.
    const size_t count = std::min(entry.components.size(), declared);
    bool fits = false;
    switch (uniform->value.type) {
    case ScalarType::boolean: fits = set_components<bool>(runtime, effect, entry, count); break;
    case ScalarType::int32: fits = set_components<int32_t>(runtime, effect, entry, count); break;
    case ScalarType::uint32: fits = set_components<uint32_t>(runtime, effect, entry, count); break;
    case ScalarType::float32: fits = set_components<float>(runtime, effect, entry, count); break;
    }
    const std::string type = uniform_type_name(uniform->value);
    // A type failure is reported before any count mismatch, so each entry yields at most one
    // message.
    if (!fits)
        return effect + ": value of '" + entry.name + "' does not fit its type " + type + "; left as it was";
    // The shared components were already set by this point, so this is only a notice. An empty
    // string means the entry applied in full.
    if (entry.components.size() != declared)
        return effect + ": '" + entry.name + "' has " + std::to_string(entry.components.size()) +
               " components in the preset and " + std::to_string(declared) + " in the effect (" + type +
               "); set the first " + std::to_string(count);
    return {};
}

} // namespace

Preset capture_preset(const EffectRuntime& runtime)
{
    Preset preset;
    preset.technique_order = runtime.technique_order();
    for (const Effect& effect : runtime.effects()) {
        PresetEffect section;
        section.file_name = effect.file_name;
        for (const EffectTechnique& technique : effect.techniques)
            section.techniques.push_back({technique.name, technique.enabled});
        for (const EffectUniform& uniform : effect.uniforms)
            section.uniforms.push_back({uniform.name, component_texts(uniform.value)});
        preset.effects.push_back(std::move(section));
    }
    return preset;
}

std::vector<std::string> apply_preset(EffectRuntime& runtime, const Preset& preset)
{
    std::vector<std::string> problems;
    // The technique order is applied first. Every reference set_technique_order hands back as not
    // found is reported, and the rest of the preset still goes on.
    for (const TechniqueRef& missing : runtime.set_technique_order(preset.technique_order))
        problems.push_back("the order names '" + format_technique_ref(missing) + "', which is not loaded; skipped");
    for (const PresetEffect& section : preset.effects) {
        // A section for an effect that is not loaded is skipped whole, so none of its techniques
        // or uniforms are tried.
        if (!runtime.find_effect(section.file_name)) {
            problems.push_back("effect '" + section.file_name + "' is not loaded; its section was skipped");
            continue;
        }
        for (const PresetTechnique& technique : section.techniques)
            if (!runtime.set_technique_state(section.file_name, technique.name, technique.enabled))
                problems.push_back(section.file_name + ": no technique '" + technique.name + "'");
        for (const PresetUniform& uniform : section.uniforms)
            if (std::string problem = apply_uniform(runtime, section.file_name, uniform); !problem.empty())
                problems.push_back(std::move(problem));
    }
    return problems;
}

bool save_preset(const EffectRuntime& runtime, const std::filesystem::path& path, std::string& error)
{
    return write_preset_file(capture_preset(runtime), path, error);
}

PresetLoad load_preset(Host& host, EffectRuntime& runtime, const std::filesystem::path& path)
{
    PresetLoad load;
    const ParsedPreset parsed = read_preset_file(path);
    for (const PresetError& error : parsed.errors)
        load.problems.push_back(describe(error));
    // Any parse error leaves `loaded` false, applies nothing and does not touch the host's current
    // preset path.
    if (!parsed.errors.empty())
        return load;
    load.problems = apply_preset(runtime, parsed.preset);
    load.loaded = true;
    // The path is recorded once the file parsed, even when apply_preset reported problems.
    host.set_current_preset_path(runtime, path.string());
    return load;
}

} // namespace standin
