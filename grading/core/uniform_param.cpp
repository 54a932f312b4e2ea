#include "core/uniform_param.hpp"

namespace grading {

namespace {

void get_values(host::EffectRuntime& runtime, host::UniformVariable variable, bool* values, size_t count)
{
    runtime.get_uniform_value_bool(variable, values, count, 0);
}

void get_values(host::EffectRuntime& runtime, host::UniformVariable variable, int32_t* values, size_t count)
{
    runtime.get_uniform_value_int(variable, values, count, 0);
}

void get_values(host::EffectRuntime& runtime, host::UniformVariable variable, float* values, size_t count)
{
    runtime.get_uniform_value_float(variable, values, count, 0);
}

void set_values(host::EffectRuntime& runtime, host::UniformVariable variable, const bool* values, size_t count)
{
    runtime.set_uniform_value_bool(variable, values, count, 0);
}

void set_values(host::EffectRuntime& runtime, host::UniformVariable variable, const int32_t* values, size_t count)
{
    runtime.set_uniform_value_int(variable, values, count, 0);
}

void set_values(host::EffectRuntime& runtime, host::UniformVariable variable, const float* values, size_t count)
{
    runtime.set_uniform_value_float(variable, values, count, 0);
}

// Scalar bindings and hue bands differ only in where their values live.
template <typename Binding, typename T>
void read_binding(host::EffectRuntime& runtime, Binding& binding, T* values)
{
    const host::UniformVariable variable = runtime.find_uniform_variable(effect_file, binding.name);
    if (variable.handle == 0)
        return;
    get_values(runtime, variable, values, binding.component_count);
    binding.valid = true;
}

template <typename Binding, typename T>
void write_binding(host::EffectRuntime& runtime, Binding& binding, const T* values)
{
    if (!binding.valid || !binding.dirty)
        return;
    const host::UniformVariable variable = runtime.find_uniform_variable(effect_file, binding.name);
    if (variable.handle == 0)
        return;
    set_values(runtime, variable, values, binding.component_count);
    binding.dirty = false;
}

} // namespace

HueBands make_hue_bands()
{
    struct Band {
        const char* name;
        float hue;
    };
    static constexpr Band bands[hue_band_count] = {
        {"E_COLORISTA_HSL_RED", 0.0f},         {"E_COLORISTA_HSL_ORANGE", 1.0f / 12.0f},
        {"E_COLORISTA_HSL_YELLOW", 1.0f / 6.0f}, {"E_COLORISTA_HSL_GREEN", 1.0f / 3.0f},
        {"E_COLORISTA_HSL_CYAN", 1.0f / 2.0f},   {"E_COLORISTA_HSL_BLUE", 2.0f / 3.0f},
        {"E_COLORISTA_HSL_PURPLE", 3.0f / 4.0f}, {"E_COLORISTA_HSL_MAGENTA", 5.0f / 6.0f},
    };
    HueBands result{};
    for (size_t i = 0; i < hue_band_count; ++i) {
        result[i].name = bands[i].name;
        result[i].hue = bands[i].hue;
    }
    return result;
}

void read(host::EffectRuntime& runtime, UniformParam<bool>& param)
{
    read_binding(runtime, param, &param.value);
}

void read(host::EffectRuntime& runtime, UniformParam<int32_t>& param)
{
    read_binding(runtime, param, &param.value);
}

void read(host::EffectRuntime& runtime, UniformParam<float>& param)
{
    read_binding(runtime, param, &param.value);
}

void read(host::EffectRuntime& runtime, HueBandParam& band)
{
    read_binding(runtime, band, band.values.data());
}

void write(host::EffectRuntime& runtime, UniformParam<bool>& param)
{
    write_binding(runtime, param, &param.value);
}

void write(host::EffectRuntime& runtime, UniformParam<int32_t>& param)
{
    write_binding(runtime, param, &param.value);
}

void write(host::EffectRuntime& runtime, UniformParam<float>& param)
{
    write_binding(runtime, param, &param.value);
}

void write(host::EffectRuntime& runtime, HueBandParam& band)
{
    write_binding(runtime, band, band.values.data());
}

void read_parameters(host::EffectRuntime& runtime, ParameterTable& params, HueBands& bands)
{
    for (auto member : int_params)
        read(runtime, params.*member);
    for (auto member : float_params)
        read(runtime, params.*member);
    for (HueBandParam& band : bands)
        read(runtime, band);
    for (auto member : bypass_params)
        read(runtime, params.*member);
}

void write_parameters(host::EffectRuntime& runtime, ParameterTable& params, HueBands& bands)
{
    for (auto member : int_params)
        write(runtime, params.*member);
    for (auto member : float_params)
        write(runtime, params.*member);
    for (HueBandParam& band : bands)
        write(runtime, band);
    for (auto member : bypass_params)
        write(runtime, params.*member);
}

} // namespace grading
