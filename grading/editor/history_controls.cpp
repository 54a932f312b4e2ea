/*
 * Draws the editor's Undo, Redo and Compare buttons at the right end of the status line and turns
 * their clicks or the Ctrl shortcuts into one HistoryAction for the frame. Both functions read and
 * change the history held in GradingState. draw_history_controls must run first, and
 * finish_history_frame must run after every other widget of the window; the finish step records a
 * finished gesture and applies the returned action.
 */
#include "editor/history_controls.hpp"

#include <algorithm>

#include "addon_binding.hpp"
#include "editor/text.hpp"
#include "host_keys.hpp"

namespace grading {

namespace {

constexpr const char* undo_label = "Undo";
constexpr const char* redo_label = "Redo";
constexpr const char* compare_label = "Compare";

// Keys reach the editor only while it has focus and ImGui is not typing.
bool keys_for_editor(const host::ImGuiFunctionTable& ui)
{
    return ui.IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ui.GetIO().WantTextInput;
}

HistoryAction shortcut(const host::ImGuiFunctionTable& ui)
{
    const ImGuiIO& io = ui.GetIO();
    // Ctrl must be down and Alt up; on Z, Shift turns an undo into a redo.
    if (!io.KeyCtrl || io.KeyAlt)
        return HistoryAction::none;
    // The repeat flag makes a held key fire again at ImGui's key-repeat rate, so holding Ctrl+Z
    // steps back repeatedly.
    if (ui.IsKeyPressed(ui.GetKeyIndex(ImGuiKey_Z), true))
        return io.KeyShift ? HistoryAction::redo : HistoryAction::undo;
    if (ui.IsKeyPressed(ui.GetKeyIndex(ImGuiKey_Y), true))
        return HistoryAction::redo;
    return HistoryAction::none;
}

float small_button_width(const host::ImGuiFunctionTable& ui, const char* label)
{
    // This is the width of a SmallButton: its label plus the horizontal frame padding on both
    // sides.
    return ui.CalcTextSize(label, nullptr, false, -1).x + 2 * ui.GetStyle().FramePadding.x;
}

// The buttons end at the right edge, or follow the text when it is wider.
void place_buttons(const host::ImGuiFunctionTable& ui)
{
    ui.SameLine(0, -1);
    const float spacing = ui.GetStyle().ItemSpacing.x;
    const float width = small_button_width(ui, undo_label) + small_button_width(ui, redo_label) +
                        small_button_width(ui, compare_label) + 2 * spacing;
    const float x = ui.GetCursorPosX();
    // The max keeps the buttons from sliding back over the text. For example, with the cursor at x
    // 300, 100 free and 180 needed, the right-aligned position would be 220, so they stay at 300.
    ui.SetCursorPosX(std::max(x, x + ui.GetContentRegionAvail().x - width));
}

const char* undo_note(HistoryStart start)
{
    switch (start) {
    case HistoryStart::effect_reloaded:
        return "Nothing to undo: the effect was reloaded, and its values start the history afresh";
    case HistoryStart::preset_changed:
        return "Nothing to undo: the preset changed, and its values start the history afresh";
    case HistoryStart::runtime_created:
        break;
    }
    return "Nothing to undo yet";
}

bool history_button(const host::ImGuiFunctionTable& ui, const char* label, bool enabled)
{
    ui.BeginDisabled(!enabled);
    const bool pressed = ui.SmallButton(label);
    ui.EndDisabled();
    // A click on a disabled button never counts as an action.
    return pressed && enabled;
}

} // namespace

HistoryAction draw_history_controls(GradingState& state)
{
    const host::ImGuiFunctionTable& ui = addon::ui();
    const History& history = state.history;
    HistoryAction action = HistoryAction::none;
    place_buttons(ui);

    if (history_button(ui, undo_label, !history.undo_steps.empty()))
        action = HistoryAction::undo;
    if (history.undo_steps.empty())
        item_tooltip("%s", undo_note(history.start));
    else
        item_tooltip("Undo the last edit (Ctrl+Z); %d steps back", static_cast<int>(history.undo_steps.size()));
    ui.SameLine(0, -1);
    if (history_button(ui, redo_label, !history.redo_steps.empty()))
        action = HistoryAction::redo;
    if (history.redo_steps.empty())
        item_tooltip("Nothing to redo");
    else
        item_tooltip("Redo the edit undone last (Ctrl+Shift+Z or Ctrl+Y); %d steps forward",
                     static_cast<int>(history.redo_steps.size()));
    ui.SameLine(0, -1);
    // The button's click result is ignored; only whether it is held matters.
    ui.SmallButton(compare_label);
    const bool compare_held = ui.IsItemActive();
    item_tooltip("Hold to see the picture without the grade (or hold the \\ key)");

    // Without focus, neither the held Compare button nor any key has an effect.
    if (!keys_for_editor(ui))
        return action;
    if (compare_held || ui.IsKeyDown(host::key_backslash))
        request_compare(state);
    const HistoryAction key_action = shortcut(ui);
    // A shortcut this frame overrides a button click.
    return key_action != HistoryAction::none ? key_action : action;
}

void finish_history_frame(GradingState& state, HistoryAction action)
{
    // A gesture under way becomes one step when it ends.
    if (addon::ui().IsAnyItemActive())
        return;
    // The step is recorded before an undo or redo is applied. Because of the early return above,
    // an action requested while an item is active is dropped.
    record_step(state);
    if (action == HistoryAction::undo)
        undo(state);
    else if (action == HistoryAction::redo)
        redo(state);
}

} // namespace grading
