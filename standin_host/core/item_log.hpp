// item_log.hpp - where the items an overlay drew ended up on screen.
//
// While an ItemLog is set (set_item_log), the host's ImGui table records
// every widget and text line an add-on draws through it: its ImGui id, its
// screen rectangle, and a path of labels that says where it sits. The path
// starts with the window the host opened for the overlay and follows the ids
// the add-on pushed and the children, tables, combos and popups it opened:
//
//   "Varorer+/main/Temperature/##"                the drag of one slider
//   "Varorer+/main/Temperature"                   the slider's label text
//   "Add-ons/Roradevu Zovodov/LUT List/a.png"     a header in a settings panel
//
// so that a test can find a widget without knowing the layout:
//
//   const standin::DrawnItem* drag = standin::find_item(log, "Temperature/##");
//   ImVec2 at = standin::centre(*drag);           // where to put the mouse
//
// A pattern matches an item whose whole path equals it or ends with "/" and
// the pattern; the first match in drawing order wins. Text items carry the
// text as drawn as their last segment and id 0; a tooltip's text sits under
// a "tooltip" level of the path its add-on had open ("Varorer+/tooltip/...").
#pragma once

#include <imgui.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

struct DrawnItem {
    std::string path;
    ImGuiID id = 0;     // 0 for text
    ImVec2 min;         // screen rectangle, display units
    ImVec2 max;
    bool visible = false; // inside its window's visible area
    bool text = false;
};

class ItemLog {
public:
    void clear();
    // Opens and closes a level of the path (a window, a pushed id, a child...).
    void push_scope(std::string_view label);
    std::string pop_scope(); // the label it closed; empty when none was open
    size_t depth() const { return scopes_.size(); }
    void restore_depth(size_t depth);
    // Records ImGui's last item under the current path; nothing when the
    // current window skips its items (collapsed or hidden).
    void add_last_item(std::string_view label, bool text);
    // Records the item a combo or popup just opened from: ImGui's last item
    // then belongs to the new popup window.
    void add_parent_item(std::string_view label);

    const std::vector<DrawnItem>& items() const { return items_; }

private:
    void add(std::string_view label, ImGuiID id, ImVec2 min, ImVec2 max, bool visible, bool text);

    std::vector<size_t> scopes_; // path_ lengths before each open level
    std::string path_;
    std::vector<DrawnItem> items_;
};

// The log the ImGui table records into; null (the default) records nothing.
void set_item_log(ItemLog* log);
ItemLog* item_log();

const DrawnItem* find_item(const std::vector<DrawnItem>& items, std::string_view pattern);
const DrawnItem* find_item(const std::vector<DrawnItem>& items, ImGuiID id);

inline ImVec2 centre(const DrawnItem& item)
{
    return ImVec2((item.min.x + item.max.x) * 0.5f, (item.min.y + item.max.y) * 0.5f);
}

} // namespace standin
