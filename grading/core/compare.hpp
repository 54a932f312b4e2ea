// compare.hpp - hold to compare: the grading technique off while the user
// holds the editor's "Compare" button or key, back as it was on release.
//
// The editor asks again in every frame it is drawn and held; the request is
// taken at the next reshade_begin_effects, so the technique is switched
// there, never from the overlay. A frame in which the editor was not drawn
// held (released, window closed or unfocused) ends the compare:
//
//   request_compare(state)        editor, each frame while held
//   apply_compare(state)          reshade_begin_effects: off when asked and
//                                 not yet, back when no longer asked
//   end_compare(state)            the runtime goes away: back now
//   forget_compare(state)         a preset set the technique's state itself:
//                                 that state stands, and a compare still held
//                                 starts over from it
//
// Without a request or a compare under way none of them calls the host.
#pragma once

namespace grading {

struct GradingState;

struct CompareState {
    bool requested = false; // by the editor since the last begin_effects
    bool active = false;    // the technique is off for the compare
    bool enabled_before = true;
};

void request_compare(GradingState& state);
void apply_compare(GradingState& state);
void end_compare(GradingState& state);
void forget_compare(GradingState& state);

} // namespace grading
