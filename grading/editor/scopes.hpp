// scopes.hpp - the histogram and waveform views of the graded image.
//
// They draw GradingState::histogram, which read_histogram
// (core/histogram_readback.hpp) fills after the effects rendered.
//
// histogram_plot draws one channel (0 red, 1 green, 2 blue, 3 luma) of that
// histogram at the ImGui cursor as an item of the given size.
//
// draw_scopes is the scopes block of the editor window: heading row with the
// mode selector and the dock button, then the scope, docked or in its own
// window. avail0 is the content region available at the start of the frame
// and w the width of "W" in the current font.
#pragma once

#include "core/grading_state.hpp"
#include "imgui_table.hpp"

namespace grading {

void histogram_plot(host::EffectRuntime* runtime, float width, float height, int channel, bool background,
                    float alpha);

void draw_scopes(host::EffectRuntime* runtime, GradingState& state, ImVec2 avail0, float w);

} // namespace grading
