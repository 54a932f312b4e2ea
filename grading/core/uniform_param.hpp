// uniform_param.hpp - grading values bound to uniforms of the companion effect.
//
// Every binding follows the shared rules of uniform_binding.hpp: read
// replaces the value once the uniform is found, write sends it only when
// valid and dirty, and handles are never kept.
//
// The editor reaches a binding by name: state.params.temp, state.params
// .bypass_curves, state.params.hue_bands[band]. read_parameters and
// write_parameters go through parameter_bindings, the groups in the order the
// effect expects: the integers, the floats, the hue bands, then the bypass
// switches.
#pragma once

#include <array>
#include <cstdint>
#include <tuple>

#include "host_api.hpp"
#include "uniform_binding.hpp"

namespace grading {

inline constexpr const char* effect_file = "Roradevu_VARORER+.fx";

template <typename T>
using UniformParam = addon::UniformBinding<T>;

template <typename T>
constexpr UniformParam<T> uniform_param(const char* name, T default_value)
{
    return addon::uniform_binding<T>(name, default_value);
}

// Hue shift, saturation change and lightness change of one hue band, each in
// -1 to 1.
using HueBandParam = addon::UniformBinding<float, 3>;

inline constexpr size_t hue_band_count = 8;
using HueBands = std::array<HueBandParam, hue_band_count>;

// Centre of each band, as a fraction of a full turn: red, orange, yellow,
// green, cyan, blue, purple, magenta. Fixed, so kept beside the bindings
// rather than in them.
inline constexpr std::array<float, hue_band_count> hue_band_hues{
    0.0f, 1.0f / 12.0f, 1.0f / 6.0f, 1.0f / 3.0f, 1.0f / 2.0f, 2.0f / 3.0f, 3.0f / 4.0f, 5.0f / 6.0f};

inline constexpr HueBands hue_band_params{{
    addon::uniform_binding<float, 3>("E_COLORISTA_HSL_RED"),
    addon::uniform_binding<float, 3>("E_COLORISTA_HSL_ORANGE"),
    addon::uniform_binding<float, 3>("E_COLORISTA_HSL_YELLOW"),
    addon::uniform_binding<float, 3>("E_COLORISTA_HSL_GREEN"),
    addon::uniform_binding<float, 3>("E_COLORISTA_HSL_CYAN"),
    addon::uniform_binding<float, 3>("E_COLORISTA_HSL_BLUE"),
    addon::uniform_binding<float, 3>("E_COLORISTA_HSL_PURPLE"),
    addon::uniform_binding<float, 3>("E_COLORISTA_HSL_MAGENTA"),
}};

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
    HueBands hue_bands = hue_band_params;
};

// The type groups, each in table order; the undo history keeps some of them.
inline constexpr auto int_params =
    addon::binding_table(&ParameterTable::histogram_mode, &ParameterTable::histogram_curves_mode);
inline constexpr auto float_params = addon::binding_table(
    &ParameterTable::temp, &ParameterTable::lab_a, &ParameterTable::lab_b, &ParameterTable::exposure,
    &ParameterTable::contrast, &ParameterTable::gamma, &ParameterTable::filmic_gamma, &ParameterTable::saturation,
    &ParameterTable::vibrance, &ParameterTable::shadows, &ParameterTable::darks, &ParameterTable::lights,
    &ParameterTable::highlights, &ParameterTable::shadows_hue, &ParameterTable::midtones_hue,
    &ParameterTable::highlights_hue, &ParameterTable::shadows_sat, &ParameterTable::midtones_sat,
    &ParameterTable::highlights_sat);
inline constexpr auto hue_band_group = addon::binding_table(&ParameterTable::hue_bands);
inline constexpr auto bypass_params = addon::binding_table(
    &ParameterTable::bypass_whitebalance, &ParameterTable::bypass_exposure, &ParameterTable::bypass_hdr,
    &ParameterTable::bypass_curves, &ParameterTable::bypass_splittone, &ParameterTable::bypass_colorista);

// Every binding, in the order they are read and written.
inline constexpr auto parameter_bindings = std::tuple_cat(int_params, float_params, hue_band_group, bypass_params);
static_assert(addon::binds_whole_record(parameter_bindings), "a parameter is missing from parameter_bindings");

void read_parameters(host::EffectRuntime& runtime, ParameterTable& params);
void write_parameters(host::EffectRuntime& runtime, ParameterTable& params);

} // namespace grading
