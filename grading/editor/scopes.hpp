// scopes.hpp - the histogram and waveform views of the graded image.
//
// read_histogram runs after the effects rendered (finish_effects): it copies
// the effect's "HistogramRGBYTex" into the readback ring of the state and
// reads back the oldest copy into GradingState::histogram.
#pragma once

#include "core/grading_state.hpp"

namespace grading {

void read_histogram(GradingState& state);

} // namespace grading
