// histogram_readback.hpp - the scopes' histogram, brought back to the CPU.
//
// read_histogram runs after the effects rendered (finish_effects): it copies
// the effect's "HistogramRGBYTex" into the state's read-back ring and reads
// back the oldest copy, scaled and smoothed, into GradingState::histogram.
// The ring's textures are made and destroyed with the runtime
// (grading_state.hpp); the scopes (editor/scopes.hpp) only draw the result.
#pragma once

#include "core/grading_state.hpp"

namespace grading {

void read_histogram(GradingState& state);

} // namespace grading
