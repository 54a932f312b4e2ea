// history_controls.hpp - the editor's Undo, Redo and Compare: three small
// buttons at the right end of the first status line, and their keys.
//
//   const HistoryAction action = draw_history_controls(state);  // on the status line
//   ... every other widget of the window ...
//   finish_history_frame(state, action);                        // last
//
// The keys work while the editor window has focus and no text field is being
// edited, whose own undo keeps the keys then: Ctrl+Z undoes, Ctrl+Shift+Z and
// Ctrl+Y redo, backslash held compares like the button. A finished gesture
// becomes a step, and an undo or redo is applied, only at the end of the
// frame, once every widget has stored its own dirty flag, so the values an
// undo restores stay marked for writing.
#pragma once

#include "core/grading_state.hpp"

namespace grading {

enum class HistoryAction { none, undo, redo };

// Call right after the first status line's text, whose line it ends.
HistoryAction draw_history_controls(GradingState& state);

void finish_history_frame(GradingState& state, HistoryAction action);

} // namespace grading
