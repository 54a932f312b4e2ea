// uniform_param.hpp - grading values bound to uniforms of the companion effect.
//
// A binding holds a value, its default and two flags:
//   valid  the uniform was found and read at least once;
//   dirty  the value must be written to the effect.
// A binding is written only when valid and dirty. Handles are never kept:
// every read and write looks the uniform up by name, so a reloaded effect is
// found again without bookkeeping.
//
//   read(runtime, binding)    uniform missing: nothing changes. Otherwise the
//                             value is replaced by the effect's and the
//                             binding becomes valid; dirty is left alone.
//   write(runtime, binding)   valid and dirty: looks the uniform up, writes the
//                             value and clears dirty; a uniform missing now
//                             keeps dirty set, so the next frame tries again.
//
// The editor reaches a binding by name: state.params.temp, state.params
// .bypass_curves, state.hue_bands[band]. read_parameters and write_parameters
// go through the groups in the order the effect expects: the integers, the
// floats, the hue bands, then the bypass switches.
#pragma once

#include <array>
#include <cstdint>

#include "host_api.hpp"

namespace grading {

inline constexpr const char* effect_file = "Roradevu_VARORER+.fx";

template <typename T>
struct UniformParam {
    T default_value;
    T value;
    const char* name;
    uint64_t component_count;
    bool valid;
    bool dirty;
};

template <typename T>
constexpr UniformParam<T> uniform_param(const char* name, T default_value)
{
    return {default_value, default_value, name, 1, false, true};
}

// Hue shift, saturation change and lightness change of one hue band.
struct HueBandParam {
    std::array<float, 3> default_values{};
    std::array<float, 3> values{};
    const char* name = nullptr;
    uint64_t component_count = 3;
    bool valid = false;
    bool dirty = true;
    float hue = 0; // centre of the band, as a fraction of a full turn
};

inline constexpr size_t hue_band_count = 8;
using HueBands = std::array<HueBandParam, hue_band_count>;

// Red, orange, yellow, green, cyan, blue, purple, magenta.
HueBands make_hue_bands();

struct ParameterTable {
    UniformParam<int32_t> histogram_mode = uniform_param<int32_t>("EXT_HISTOGRAM_MODE", 1);
    UniformParam<int32_t> histogram_curves_mode = uniform_param<int32_t>("EXT_HISTOGRAM_CURVES_MODE", 3);
    UniformParam<bool> bypass_whitebalance = uniform_param("E_BYPASS_WHITEBALANCE", false);
    UniformParam<bool> bypass_exposure = uniform_param("E_BYPASS_EXPOSURE", false);
    UniformParam<bool> bypass_hdr = uniform_param("E_BYPASS_HDR", false);
    UniformParam<bool> bypass_curves = uniform_param("E_BYPASS_CURVES", false);
    UniformParam<bool> bypass_splittone = uniform_param("E_BYPASS_SPLITTONE", false);
    UniformParam<bool> bypass_colorista = uniform_param("E_BYPASS_COLORISTA", false);
    UniformParam<float> temp = uniform_param("E_TEMP", 6500.0f);
    UniformParam<float> lab_a = uniform_param("E_LAB_A", 0.0f);
    UniformParam<float> lab_b = uniform_param("E_LAB_B", 0.0f);
    UniformParam<float> exposure = uniform_param("E_EXPOSURE", 0.0f);
    UniformParam<float> contrast = uniform_param("E_CONTRAST", 0.0f);
    UniformParam<float> gamma = uniform_param("E_GAMMA", 0.0f);
    UniformParam<float> filmic_gamma = uniform_param("E_FILMICGAMMA", 0.0f);
    UniformParam<float> saturation = uniform_param("E_SATURATION", 0.0f);
    UniformParam<float> vibrance = uniform_param("E_VIBRANCE", 0.0f);
    UniformParam<float> shadows = uniform_param("E_SHADOWS", 0.0f);
    UniformParam<float> darks = uniform_param("E_DARKS", 0.0f);
    UniformParam<float> lights = uniform_param("E_LIGHTS", 0.0f);
    UniformParam<float> highlights = uniform_param("E_HIGHLIGHTS", 0.0f);
    UniformParam<float> shadows_hue = uniform_param("E_SHADOWS_HUE", 0.0f);
    UniformParam<float> midtones_hue = uniform_param("E_MIDTONES_HUE", 0.0f);
    UniformParam<float> highlights_hue = uniform_param("E_HIGHLIGHTS_HUE", 0.0f);
    UniformParam<float> shadows_sat = uniform_param("E_SHADOWS_SAT", 0.0f);
    UniformParam<float> midtones_sat = uniform_param("E_MIDTONES_SAT", 0.0f);
    UniformParam<float> highlights_sat = uniform_param("E_HIGHLIGHTS_SAT", 0.0f);
};

// The type groups, each in table order.
inline constexpr std::array<UniformParam<int32_t> ParameterTable::*, 2> int_params{
    &ParameterTable::histogram_mode, &ParameterTable::histogram_curves_mode};

inline constexpr std::array<UniformParam<float> ParameterTable::*, 19> float_params{
    &ParameterTable::temp,         &ParameterTable::lab_a,        &ParameterTable::lab_b,
    &ParameterTable::exposure,     &ParameterTable::contrast,     &ParameterTable::gamma,
    &ParameterTable::filmic_gamma, &ParameterTable::saturation,   &ParameterTable::vibrance,
    &ParameterTable::shadows,      &ParameterTable::darks,        &ParameterTable::lights,
    &ParameterTable::highlights,   &ParameterTable::shadows_hue,  &ParameterTable::midtones_hue,
    &ParameterTable::highlights_hue, &ParameterTable::shadows_sat, &ParameterTable::midtones_sat,
    &ParameterTable::highlights_sat};

inline constexpr std::array<UniformParam<bool> ParameterTable::*, 6> bypass_params{
    &ParameterTable::bypass_whitebalance, &ParameterTable::bypass_exposure,  &ParameterTable::bypass_hdr,
    &ParameterTable::bypass_curves,       &ParameterTable::bypass_splittone, &ParameterTable::bypass_colorista};

void read(host::EffectRuntime& runtime, UniformParam<bool>& param);
void read(host::EffectRuntime& runtime, UniformParam<int32_t>& param);
void read(host::EffectRuntime& runtime, UniformParam<float>& param);
void read(host::EffectRuntime& runtime, HueBandParam& band);

void write(host::EffectRuntime& runtime, UniformParam<bool>& param);
void write(host::EffectRuntime& runtime, UniformParam<int32_t>& param);
void write(host::EffectRuntime& runtime, UniformParam<float>& param);
void write(host::EffectRuntime& runtime, HueBandParam& band);

void read_parameters(host::EffectRuntime& runtime, ParameterTable& params, HueBands& bands);
void write_parameters(host::EffectRuntime& runtime, ParameterTable& params, HueBands& bands);

} // namespace grading
