// imgui_stacks.hpp - keeps one overlay's ImGui mistakes from breaking the frame.
//
// Dear ImGui stops the process when a window ends with ids, colours or groups
// still pushed. The host notes the stacks before it calls an overlay and,
// after it, closes whatever the overlay left open (tables, groups, ids,
// colours, item widths, children, popups and windows) and reopens what it
// closed of the host's own (its window, its ids), so that the host's frame
// goes on and the fault becomes a validation message.
//
//   const standin::ImGuiStacks before = standin::capture_stacks();
//   call_the_overlay();
//   for (const std::string& fault : standin::restore_stacks(before)) report(fault);
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

struct ImGuiTable;

namespace standin {

struct ImGuiStacks {
    int windows = 0;
    std::string window_name; // the window the overlay was called in
    std::vector<ImGuiID> ids; // that window's id stack
    int colours = 0;
    int groups = 0;
    int item_widths = 0;
    ImGuiTable* table = nullptr;
};

ImGuiStacks capture_stacks();

// Brings the stacks back to `before`; one line per kind of fault, such as
// "2 ids pushed and not popped", empty when the overlay left them as found.
std::vector<std::string> restore_stacks(const ImGuiStacks& before);

} // namespace standin
