/*
 * Records where each widget and text line an overlay drew ended up, under a slash-joined path of
 * open scopes. A single file-wide pointer holds the log that the ImGui table records into.
 * push_scope saves the length of path_ before each level so that pop_scope can cut back to it. add
 * joins the current path and a label into one DrawnItem. The two add_*_item methods read ImGui's
 * internal context, so each must run right after the widget or window it records.
 */
#include "item_log.hpp"

#include <imgui_internal.h>

namespace standin {

namespace {

ItemLog* current_log = nullptr;

// Matches only at a segment boundary: "Temperature/##" matches "Varorer+/main/Temperature/##" but
// not "xTemperature/##", because the character before the suffix must be '/'.
bool ends_at_segment(std::string_view path, std::string_view pattern)
{
    if (path == pattern)
        return true;
    return path.size() > pattern.size() && path.ends_with(pattern) && path[path.size() - pattern.size() - 1] == '/';
}

} // namespace

void set_item_log(ItemLog* log)
{
    current_log = log;
}

ItemLog* item_log()
{
    return current_log;
}

void ItemLog::clear()
{
    scopes_.clear();
    path_.clear();
    items_.clear();
}

void ItemLog::push_scope(std::string_view label)
{
    // The length is saved before the '/' is added. With "A" open, push "B" saves 1 and gives
    // "A/B"; pop then takes substr(2) = "B" and resizes back to "A".
    scopes_.push_back(path_.size());
    if (!path_.empty())
        path_ += '/';
    path_ += label;
}

std::string ItemLog::pop_scope()
{
    if (scopes_.empty())
        return {};
    const size_t start = scopes_.back();
    // A level that starts at 0 has no '/' before it to skip.
    std::string label = path_.substr(start == 0 ? 0 : start + 1);
    path_.resize(start);
    scopes_.pop_back();
    return label;
}

void ItemLog::restore_depth(size_t depth)
{
    while (scopes_.size() > depth)
        pop_scope();
}

void ItemLog::add(std::string_view label, ImGuiID id, ImVec2 min, ImVec2 max, bool visible, bool text)
{
    DrawnItem item;
    item.path = path_;
    if (!item.path.empty())
        item.path += '/';
    item.path += label;
    item.id = id;
    item.min = min;
    item.max = max;
    item.visible = visible;
    item.text = text;
    items_.push_back(std::move(item));
}

void ItemLog::add_last_item(std::string_view label, bool text)
{
    const ImGuiContext& g = *GImGui;
    const ImGuiWindow* window = g.CurrentWindow;
    // ImGui's last-item data is not updated for skipped items, so reading it here would record a
    // stale rectangle.
    if (!window || window->SkipItems)
        return;
    const ImRect& rect = g.LastItemData.Rect;
    add(label, g.LastItemData.ID, rect.Min, rect.Max, window->ClipRect.Overlaps(rect), text);
}

void ItemLog::add_parent_item(std::string_view label)
{
    const ImGuiContext& g = *GImGui;
    if (g.CurrentWindowStack.Size == 0)
        return;
    // The current window is the new popup, so the opening item comes from the backup ImGui took at
    // Begin, and its visibility is judged against the parent window's clip rectangle.
    const ImGuiLastItemData& parent = g.CurrentWindowStack.back().ParentLastItemDataBackup;
    const ImGuiWindow* parent_window = g.CurrentWindow ? g.CurrentWindow->ParentWindow : nullptr;
    const bool visible = parent_window && parent_window->ClipRect.Overlaps(parent.Rect);
    add(label, parent.ID, parent.Rect.Min, parent.Rect.Max, visible, false);
}

const DrawnItem* find_item(const std::vector<DrawnItem>& items, std::string_view pattern)
{
    for (const DrawnItem& item : items)
        if (ends_at_segment(item.path, pattern))
            return &item;
    return nullptr;
}

const DrawnItem* find_item(const std::vector<DrawnItem>& items, ImGuiID id)
{
    // Text items all carry id 0, so a lookup by 0 would return an arbitrary text line.
    if (id == 0)
        return nullptr;
    for (const DrawnItem& item : items)
        if (item.id == id)
            return &item;
    return nullptr;
}

} // namespace standin
