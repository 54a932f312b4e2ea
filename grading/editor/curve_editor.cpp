#include "editor/curve_editor.hpp"

#include <cmath>
#include <vector>

#include <imgui.h>

#include "addon_binding.hpp"
#include "editor/text.hpp"
#include "editor/draw_replay.hpp"
#include "editor/value_slider.hpp"

namespace grading {

namespace {

constexpr const char* widget_id = "Curves RGB";
constexpr float no_node_distance = 1000000; // pixels squared
constexpr float snap_distance = 144;        // 12 pixels, squared
constexpr ImU32 fine_grid_colour = 0x0FFFFFFF;
constexpr float node_half_size = 4;
constexpr float min_step = 0.005f;

constexpr ImU32 channel_colours[] = {IM_COL32(255, 0, 0, 255), IM_COL32(0, 255, 0, 255), IM_COL32(0, 0, 255, 255),
                                     IM_COL32(255, 255, 255, 255)};

// The graph's rectangle on screen; curve points map into it with y upwards.
struct Graph {
    float x0, y0, width, height;

    ImVec2 point(float u, float v) const { return ImVec2(x0 + width * u, y0 + height * (1 - v)); }
};

// Index of the node nearest to (u, v) in pixels, -1 when none is nearer than
// no_node_distance; `best` gets its squared distance.
int nearest_node(const ToneCurve& curve, const Graph& graph, float u, float v, float& best)
{
    best = no_node_distance;
    int index = -1;
    for (size_t i = 0; i < curve.nodes.size(); ++i) {
        const float du = (u - curve.nodes[i].x) * graph.width;
        const float dv = (v - curve.nodes[i].y) * graph.height;
        const float d = du * du + dv * dv;
        if (d < best) {
            best = d;
            index = static_cast<int>(i);
        }
    }
    return index;
}

void edit(const host::ImGuiFunctionTable& ui, ToneCurve& curve, const Graph& graph, float u, float v)
{
    float best = 0;
    const int index = nearest_node(curve, graph, u, v, best);
    if (ui.IsMouseDragging(ImGuiMouseButton_Left, -1) || best < snap_distance) {
        // Far from every node (a graph wider than 1000 pixels, or the mouse
        // far outside) nothing is moved.
        if (index >= 0)
            set_node(curve, static_cast<size_t>(index), u, v);
    } else {
        add_node(curve, u, v);
    }
    solve(curve);
}

void draw_grid_lines(const host::ImGuiFunctionTable& ui, ImDrawList* draw_list, const Graph& graph, int divisions,
                     bool separator_colour)
{
    for (int i = 1; i < divisions; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(divisions);
        const float x = graph.x0 + graph.width * t;
        const float y = graph.y0 + graph.height * t;
        const ImU32 colour = separator_colour ? ui.GetColorU32(ImGuiCol_Separator, 1) : fine_grid_colour;
        ui.AddLine(draw_list, ImVec2(x, graph.y0), ImVec2(x, graph.y0 + graph.height), colour, 1);
        ui.AddLine(draw_list, ImVec2(graph.x0, y), ImVec2(graph.x0 + graph.width, y), colour, 1);
    }
}

// The spline at w, unclamped, with its slope and a bend measure that shapes
// the sampling step.
struct CurveSample {
    float value = 0;
    float slope = 0;
    float bend = 0;
};

CurveSample sample(const ToneCurve& curve, float w)
{
    const std::vector<CurveNode>& nodes = curve.nodes;
    size_t i = 0;
    while (i < nodes.size() && !(nodes[i].x > w))
        ++i;
    if (i == 0)
        return {nodes.front().y};
    if (i == nodes.size() || 4 * i > curve.coefficients.size())
        return {nodes[i - 1].y};
    const float* c = &curve.coefficients[4 * (i - 1)];
    const float a = c[0];
    const float b = c[1];
    return {w * w * w * a + w * w * b + c[2] * w + c[3], 2 * b * w + 3 * a * w * w + c[2], 6 * a * w + 4 * b};
}

// Points about 5 pixels apart where the curve is flat, closer where it is
// steep or bends, never closer than min_step in x.
void build_polyline(const ToneCurve& curve, const Graph& graph, std::vector<ImVec2>& points)
{
    const std::vector<CurveNode>& nodes = curve.nodes;
    const float base_step = 100 / graph.width * 0.05f;
    points.push_back(graph.point(nodes.front().x, nodes.front().y));
    float w = nodes.front().x;
    for (size_t j = 1; j < nodes.size(); ++j) {
        while (nodes[j].x >= w) {
            CurveSample s = sample(curve, w);
            points.push_back(graph.point(w, clamp_unit(s.value)));
            if (s.value < -0.5f || s.value > 1.5f)
                s.slope = s.bend = 0;
            float step = base_step / std::sqrt(s.slope * s.slope + 1 + std::sqrt(std::fabs(s.bend)));
            if (!(step >= min_step)) // also when NaN, so the walk always ends
                step = min_step;
            w += step;
        }
        w = nodes[j].x;
    }
    points.push_back(graph.point(nodes.back().x, nodes.back().y));
}

void draw_curve(const host::ImGuiFunctionTable& ui, ImDrawList* draw_list, const ToneCurve& curve,
                const Graph& graph, ImU32 colour)
{
    // Kept across frames: a curve's few hundred points need no allocation
    // once the buffer has grown to them.
    static std::vector<ImVec2> points;
    points.clear();
    build_polyline(curve, graph, points);
    ui.AddPolyline(draw_list, points.data(), static_cast<int>(points.size()), colour, 0, 2);

    // Flat outside the end nodes, out to the graph's edges.
    const CurveNode& first = curve.nodes.front();
    const CurveNode& last = curve.nodes.back();
    ui.AddLine(draw_list, graph.point(0, first.y), graph.point(first.x, first.y), colour, 2);
    ui.AddLine(draw_list, graph.point(last.x, last.y), graph.point(1, last.y), colour, 2);

    for (size_t i = 0; i < curve.nodes.size(); ++i) {
        const ImVec2 centre = graph.point(curve.nodes[i].x, curve.nodes[i].y);
        const ImVec2 min(centre.x - node_half_size, centre.y - node_half_size);
        const ImVec2 max(centre.x + node_half_size, centre.y + node_half_size);
        if (i == 0 || i + 1 == curve.nodes.size())
            ui.AddRect(draw_list, min, max, colour, 0, 0, 1);
        else
            ui.AddRectFilled(draw_list, min, max, colour, 0, 0);
    }
}

} // namespace

bool draw_curve_editor(float width, float height, float grid_divisions, int channel, ToneCurve& curve)
{
    const host::ImGuiFunctionTable& ui = addon::ui();
    bool changed = ui.InvisibleButton(widget_id, ImVec2(width, height), 0);

    ui.PushID_str(widget_id);
    if (ui.BeginPopupContextItem("##context2", ImGuiPopupFlags_MouseButtonRight)) {
        if (ui.Button(reset_button_label, ImVec2(reset_button_width, 0))) {
            reset_to_default(curve);
            changed = true;
            ui.CloseCurrentPopup();
        }
        ui.EndPopup();
    }
    ui.PopID();

    const ImVec2 min = ui.GetItemRectMin();
    const Graph graph{min.x, min.y, width, height};
    const ImVec2 mouse = ui.GetMousePos();
    const float u = (mouse.x - graph.x0) / width;
    const float v = 1 - (mouse.y - graph.y0) / height;
    ImDrawList* draw_list = ui.GetWindowDrawList();

    if (ui.IsItemActive()) {
        changed = true;
        edit(ui, curve, graph, u, v);
    }
    item_tooltip("Click to add a node, drag a node to move it\n"
                 "Drag a node onto its neighbour to remove it\n"
                 "Right-click to reset the curve");

    const int major = static_cast<int>(grid_divisions);
    const float w_width = ui.CalcTextSize("W", nullptr, false, -1).x;
    const bool fine = width > 80 * w_width && 5 * major > 1;
    const ImU32 colour = channel_colours[channel >= 0 && channel < 4 ? channel : 3];

    // The grid and the curve are drawn again only when something they are
    // drawn from changed: a drag redraws every frame, a still graph copies
    // last frame's vertices.
    static DrawReplay<2> replays;
    DrawKey& key = replays.key(ui, draw_list);
    key.add(graph.x0);
    key.add(graph.y0);
    key.add(width);
    key.add(height);
    key.add(major);
    key.add(fine);
    key.add(ui.GetColorU32(ImGuiCol_Separator, 1));
    key.add(colour);
    key.add(curve.nodes.size());
    key.add_bytes(curve.nodes.data(), curve.nodes.size() * sizeof(CurveNode));
    key.add_bytes(curve.coefficients.data(), curve.coefficients.size() * sizeof(float));
    if (replays.replay(ui, draw_list))
        return changed;
    const DrawMark start = replays.mark(draw_list);
    if (fine)
        draw_grid_lines(ui, draw_list, graph, 5 * major, false);
    if (major > 1)
        draw_grid_lines(ui, draw_list, graph, major, true);
    draw_curve(ui, draw_list, curve, graph, colour);
    replays.keep(draw_list, start);
    return changed;
}

} // namespace grading
