// scope_pass.hpp - the grading effect's scopes, on the CPU.
//
// Stands in for the technique Roradevu_VarorerPlusHistogram of
// "Roradevu_VARORER+.fx", on the back buffer as the techniques before it in
// the runtime's order left it (the grade, and the LUT when it runs last):
//
//   std::array<float, 1024> bins = standin::histogram_bins(rgba, width, height);
//   standin::Image wave = standin::waveform(rgba, width, height, mode, 512, 256);
//   standin::Image vector = standin::vectorscope(rgba, width, height, 512, 256);
//   standin::scope_pass(runtime);   // fills HistogramRGBYTex and API_TEX_SCOPE_TITLE
//
// Histogram: bin i of red, green, blue and luma (Rec. 709 weights) holds the
// share of pixels at level i (rounded to the nearest of 256), so a channel's
// bins add up to 1. An even spread gives 1/256 a bin, about 0.4 after the
// add-on's times-100 scaling; the peaks of an ordinary image reach about 1,
// the top of the plot.
//
// Waveform, by EXT_HISTOGRAM_MODE: x follows the image's x, y the level (1
// at the top). Mode 3 overlays red, green and blue, mode 4 sets them side by
// side (parade), any other mode shows luma in white. A cell is brighter the
// more pixels of its columns sit at its level, on a dark ground with faint
// lines at every quarter of the levels. Modes 0 and 1 (the histograms) leave
// the texture as it was: the add-on does not show it then.
//
// Vectorscope, mode 5: the left square of the picture (its height by its
// height), Cb to the right and Cr up (Rec. 709, of the display values), a
// chroma of 0.5 at 0.45 of the square from its centre, so the 100 % primaries
// and secondaries fit inside. A cell shows the hue it stands for, as bright as
// the log of its share of the pixels says; the rest stays dark ground.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "effect_runtime.hpp"
#include "image.hpp"

namespace standin {

inline constexpr const char* histogram_technique = "Roradevu_VarorerPlusHistogram";
inline constexpr const char* histogram_texture_name = "HistogramRGBYTex";
inline constexpr const char* waveform_texture_name = "API_TEX_SCOPE_TITLE";

enum class WaveformMode { luma, rgb, parade };

// 256 texels of four floats: red, green, blue, luma.
std::array<float, 1024> histogram_bins(std::span<const uint8_t> rgba, int width, int height);

WaveformMode waveform_mode(int32_t histogram_mode);

// An opaque picture of `out_width` by `out_height`.
Image waveform(std::span<const uint8_t> rgba, int width, int height, WaveformMode mode, int out_width,
               int out_height);

inline constexpr int32_t vectorscope_mode = 5;
// Chroma 1 is this much of the square's side from its centre.
inline constexpr float vectorscope_scale = 0.9f;

Image vectorscope(std::span<const uint8_t> rgba, int width, int height, int out_width, int out_height);

// The pass: reads the back buffer, fills the two textures where they exist
// with the sizes and formats the add-on relies on.
void scope_pass(EffectRuntime& runtime);

} // namespace standin
