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

bool same(bool a, bool b)
{
    return a == b;
}

// Calls f(binding, value) for each binding of a group and its place in
// `values`.
template <typename Params, typename Group, typename Values, typename F>
void zip(Params& params, const Group& group, Values& values, F f)
{
    size_t i = 0;
    addon::for_each_binding(params, group, [&](auto& binding) { f(binding, values[i++]); });
}

// Each value that differs is put back and marked for writing; the others
// are left alone, so an undo writes only what it changes.
template <typename Binding, typename Value>
void restore(Binding& binding, const Value& value)
{
    if (same(binding.value, value))
        return;
    binding.value = value;
    binding.dirty = true;
}

// The bound values the history keeps: bypass switches, floats, hue bands.
template <typename Params, typename Values, typename F>
void zip_values(Params& params, Values& values, F f)
{
    zip(params, bypass_params, values.bypass, f);
    zip(params, float_params, values.floats, f);
    zip(params, hue_band_group, values.bands, f);
}

void restore_values(GradingState& state, const GradingValues& values)
{
    zip_values(state.params, values, [](auto& binding, const auto& value) { restore(binding, value); });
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
    zip_values(state.params, values, [](const auto& binding, auto& value) { value = binding.value; });
    for (size_t i = 0; i < curve_count; ++i)
        values.curves[i] = state.curves[i].nodes;
    return values;
}

bool matches(const GradingState& state, const GradingValues& values)
{
    bool same_values = true;
    zip_values(state.params, values, [&](const auto& binding, const auto& value) {
        same_values = same_values && same(binding.value, value);
    });
    if (!same_values)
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
