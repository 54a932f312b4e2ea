/*
 * Switches the grading technique off for a hold-to-compare and back afterwards; a flag set by
 * request_compare is taken by apply_compare once per begin_effects, and the state saved by start
 * is restored by end_compare.
 */
#include "core/compare.hpp"

#include "core/grading_state.hpp"

namespace grading {

namespace {

host::Technique grading_technique_of(host::EffectRuntime& runtime)
{
    return runtime.find_technique(effect_file, grading_technique);
}

void start(GradingState& state)
{
    host::EffectRuntime& runtime = *state.runtime;
    const host::Technique technique = grading_technique_of(runtime);
    // With no technique, active stays false, so the next request tries again.
    if (technique.handle == 0)
        return;
    state.compare.enabled_before = runtime.get_technique_state(technique);
    runtime.set_technique_state(technique, false);
    state.compare.active = true;
}

} // namespace

void request_compare(GradingState& state)
{
    state.compare.requested = true;
}

void apply_compare(GradingState& state)
{
    CompareState& compare = state.compare;
    const bool requested = compare.requested;
    // Cleared on every call, so a request counts for one apply only; a frame without
    // request_compare ends the compare at the next apply.
    compare.requested = false;
    if (requested && !compare.active)
        start(state);
    else if (!requested && compare.active)
        end_compare(state);
}

void end_compare(GradingState& state)
{
    CompareState& compare = state.compare;
    if (!compare.active)
        return;
    compare.active = false;
    host::EffectRuntime& runtime = *state.runtime;
    const host::Technique technique = grading_technique_of(runtime);
    if (technique.handle != 0)
        runtime.set_technique_state(technique, compare.enabled_before);
}

void forget_compare(GradingState& state)
{
    // Drops the saved state without restoring it; a compare still held starts again from the
    // preset's setting.
    state.compare.active = false;
}

} // namespace grading
