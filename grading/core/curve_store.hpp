// curve_store.hpp - the tone curves in the companion effect.
//
// Each curve's control points live in uniforms, so that the host keeps them in
// its preset: "EXT_CURVES_NODE_COUNT_<suffix>" (uint, the number of points)
// and "EXT_CURVES_NODE_COORDS_<suffix><i>" (two floats x, y of point i), with
// the suffixes RGB, R, G and B. Their shape reaches the effect as the 256 x 1
// RGBA8 texture "CurvesLUTTex".
//
//   load_curve(runtime, curve, suffix, loaded)
//       No count uniform: nothing changes. A count outside 2..10: the curve
//       stays, but counts as loaded, so the next store overwrites the effect's
//       values. A coordinate uniform missing: the curve is reset to its
//       default. Otherwise the points are taken and solved; loaded is set.
//   store_curve(runtime, curve, suffix, loaded)
//       Only a loaded curve is written: its count, then (x, y, 0, 0) for each
//       point whose uniform exists.
//   update_curve_texture(state)
//       Samples the four curves into one process-wide 1024-byte buffer,
//       uploads it when the texture exists (logging "updating LUTs...") and
//       clears curves_changed either way.
#pragma once

#include "core/grading_state.hpp"
#include "core/tone_curve.hpp"
#include "host_api.hpp"

namespace grading {

// A curve is accepted from the effect with this many points only.
inline constexpr uint32_t min_stored_nodes = 2;
inline constexpr uint32_t max_stored_nodes = 10;

void load_curve(host::EffectRuntime& runtime, ToneCurve& curve, const char* suffix, bool& loaded);
void store_curve(host::EffectRuntime& runtime, const ToneCurve& curve, const char* suffix, bool loaded);
void update_curve_texture(GradingState& state);

} // namespace grading
