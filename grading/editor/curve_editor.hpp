// curve_editor.hpp - the interactive graph of one tone curve.
//
//   bool changed = draw_curve_editor(width, height, 4, channel, curve);
//
// Draws at the ImGui cursor as an item of width x height: input first, then
// the grid, the curve and its nodes, so the picture shows this frame's edit.
//   - a press 12 pixels or more from every node adds a node under the mouse
//     (nothing at ten nodes); a press nearer moves that node to the mouse;
//   - while held, the node nearest to the mouse follows it; an interior node
//     brought within 0.01 of a neighbour's x is removed;
//   - a right click opens a popup whose "Reset to default" restores the
//     curve's default nodes.
// Returns true in every frame the graph is held and when the popup reset it.
//
// channel: 0 red, 1 green, 2 blue, 3 master; it picks the colour only.
#pragma once

#include "core/tone_curve.hpp"

namespace grading {

bool draw_curve_editor(float width, float height, float grid_divisions, int channel, ToneCurve& curve);

} // namespace grading
