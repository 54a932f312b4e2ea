// history.hpp - undo and redo of the grading values.
//
// A GradingValues is every value the editor edits and the effect keeps: the
// six bypass switches, the nineteen float parameters, the eight hue bands and
// the nodes of the four curves. The scope mode and the curve channel only
// choose what is shown and are left out, as are the hue disc's mode and the
// scopes' docking.
//
// The history keeps the values as they stood after the last step (`current`),
// the steps before it and, after an undo, the steps undone:
//
//   record_step(state)     the values differ from `current`: one step, which
//                          drops the redo branch (and the oldest step past
//                          history_limit); equal values make none
//   undo(state), redo(state)
//                          put the values of the step before or after back,
//                          marking dirty each binding they change and setting
//                          curves_changed when a curve changes, so the next
//                          frame writes them as any edit
//   restart_history(state, why)
//                          the effect replaced the values: no steps, and
//                          `why` for the editor to say if steps were dropped
//
// The editor records once per frame while no gesture is under way, so a drag
// is one step from press to release and a drag back to where it began none.
// Values compare bit for bit: a NaN the effect holds does not make a step
// of every frame.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <tuple>
#include <vector>

#include "core/tone_curve.hpp"
#include "core/uniform_param.hpp"

namespace grading {

struct GradingState;

inline constexpr size_t history_limit = 100;

struct GradingValues {
    std::array<bool, std::tuple_size_v<decltype(bypass_params)>> bypass{};
    std::array<float, std::tuple_size_v<decltype(float_params)>> floats{};
    std::array<std::array<float, 3>, hue_band_count> bands{};
    std::array<std::vector<CurveNode>, 4> curves{};
};

// Why the history last started afresh, for the editor's note.
enum class HistoryStart { runtime_created, effect_reloaded, preset_changed };

struct History {
    GradingValues current;
    std::deque<GradingValues> undo_steps; // oldest first
    std::deque<GradingValues> redo_steps; // the next redo last
    HistoryStart start = HistoryStart::runtime_created;
};

GradingValues capture_values(const GradingState& state);
bool matches(const GradingState& state, const GradingValues& values);

bool record_step(GradingState& state);
bool undo(GradingState& state);
bool redo(GradingState& state);
void restart_history(GradingState& state, HistoryStart why);

} // namespace grading
