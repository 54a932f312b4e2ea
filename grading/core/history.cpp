#include "core/history.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "core/grading_state.hpp"

namespace grading {

namespace {

static_assert(std::tuple_size_v<decltype(GradingValues::curves)> == curve_count);

bool same(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

bool same(const std::array<float, 3>& a, const std::array<float, 3>& b)
{
    return same(a[0], b[0]) && same(a[1], b[1]) && same(a[2], b[2]);
}

bool same(const std::vector<CurveNode>& a, const std::vector<CurveNode>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](CurveNode p, CurveNode q) { return same(p.x, q.x) && same(p.y, q.y); });
}

// Each value that differs is put back and marked for writing; the others
// are left alone, so an undo writes only what it changes.
template <typename T>
void restore(UniformParam<T>& param, T value)
{
    if constexpr (std::is_same_v<T, float>) {
        if (same(param.value, value))
            return;
    } else if (param.value == value) {
        return;
    }
    param.value = value;
    param.dirty = true;
}

void restore_values(GradingState& state, const GradingValues& values)
{
    ParameterTable& params = state.params;
    for (size_t i = 0; i < bypass_params.size(); ++i)
        restore(params.*bypass_params[i], values.bypass[i]);
    for (size_t i = 0; i < float_params.size(); ++i)
        restore(params.*float_params[i], values.floats[i]);
    for (size_t i = 0; i < hue_band_count; ++i) {
        HueBandParam& band = state.hue_bands[i];
        if (same(band.values, values.bands[i]))
            continue;
        band.values = values.bands[i];
        band.dirty = true;
    }
    for (size_t i = 0; i < curve_count; ++i) {
        ToneCurve& curve = state.curves[i];
        if (same(curve.nodes, values.curves[i]))
            continue;
        curve.nodes = values.curves[i];
        solve(curve);
        state.curves_changed = true;
    }
}

// Moves `current` onto one list and the newest step of the other into its
// place; false when there is none.
bool step_over(GradingState& state, std::deque<GradingValues>& from, std::deque<GradingValues>& to)
{
    if (from.empty())
        return false;
    History& history = state.history;
    to.push_back(std::move(history.current));
    history.current = std::move(from.back());
    from.pop_back();
    restore_values(state, history.current);
    return true;
}

} // namespace

GradingValues capture_values(const GradingState& state)
{
    GradingValues values;
    for (size_t i = 0; i < bypass_params.size(); ++i)
        values.bypass[i] = (state.params.*bypass_params[i]).value;
    for (size_t i = 0; i < float_params.size(); ++i)
        values.floats[i] = (state.params.*float_params[i]).value;
    for (size_t i = 0; i < hue_band_count; ++i)
        values.bands[i] = state.hue_bands[i].values;
    for (size_t i = 0; i < curve_count; ++i)
        values.curves[i] = state.curves[i].nodes;
    return values;
}

bool matches(const GradingState& state, const GradingValues& values)
{
    for (size_t i = 0; i < bypass_params.size(); ++i)
        if ((state.params.*bypass_params[i]).value != values.bypass[i])
            return false;
    for (size_t i = 0; i < float_params.size(); ++i)
        if (!same((state.params.*float_params[i]).value, values.floats[i]))
            return false;
    for (size_t i = 0; i < hue_band_count; ++i)
        if (!same(state.hue_bands[i].values, values.bands[i]))
            return false;
    for (size_t i = 0; i < curve_count; ++i)
        if (!same(state.curves[i].nodes, values.curves[i]))
            return false;
    return true;
}

bool record_step(GradingState& state)
{
    History& history = state.history;
    if (matches(state, history.current))
        return false;
    history.undo_steps.push_back(std::exchange(history.current, capture_values(state)));
    if (history.undo_steps.size() > history_limit)
        history.undo_steps.pop_front();
    history.redo_steps.clear();
    return true;
}

bool undo(GradingState& state)
{
    return step_over(state, state.history.undo_steps, state.history.redo_steps);
}

bool redo(GradingState& state)
{
    return step_over(state, state.history.redo_steps, state.history.undo_steps);
}

void restart_history(GradingState& state, HistoryStart why)
{
    History& history = state.history;
    // The host loads the effects once after creating the runtime: only steps
    // actually dropped are worth a note.
    if (!history.undo_steps.empty() || !history.redo_steps.empty())
        history.start = why;
    history.current = capture_values(state);
    history.undo_steps.clear();
    history.redo_steps.clear();
}

} // namespace grading
