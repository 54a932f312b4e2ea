/*
 * Records Dear ImGui's stack depths around an overlay call and afterwards unwinds or rebuilds them
 * to match, turning each mismatch into a fault line. capture_stacks must run in the host's window
 * before the overlay is called. restore_stacks first ends windows the overlay left open and
 * reopens the host window if the overlay ended it. It then ends tables and groups, restores the id
 * stack, and pops colours and item widths, writing the fault lines only after all of that. Both
 * functions read the global ImGui context, so they must run inside the frame that is drawing.
 */
#include "imgui_stacks.hpp"

#include <imgui_internal.h>

#include <cstdarg>
#include <cstdio>

namespace standin {

namespace {

// Has the signature of ImGui's error log callback; user_data is the faults vector, and each
// recovered item becomes one line, cut to 255 characters.
void note_recovery(void* user_data, const char* fmt, ...)
{
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    static_cast<std::vector<std::string>*>(user_data)->emplace_back(text);
}

std::string counted(int count, const char* what)
{
    // counted(2, "id") gives "2 ids"; counted(1, "table") gives "1 table".
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

// Ends a window the overlay opened and left open, after ImGui itself has
// closed what was open inside it.
void end_window_left_open(std::vector<std::string>& faults)
{
    // Taken before the recovery call; its flags then choose the matching end call: EndPopup,
    // EndChild or End.
    ImGuiWindow* window = GImGui->CurrentWindow;
    ImGui::ErrorCheckEndWindowRecover(&note_recovery, &faults);
    if (window->Flags & ImGuiWindowFlags_Popup) {
        faults.push_back(std::string("popup '") + window->Name + "' left open");
        ImGui::EndPopup();
    } else if (window->Flags & ImGuiWindowFlags_ChildWindow) {
        faults.push_back(std::string("child '") + window->Name + "' left open");
        ImGui::EndChild();
    } else {
        faults.push_back(std::string("window '") + window->Name + "' left open");
        ImGui::End();
    }
}

} // namespace

ImGuiStacks capture_stacks()
{
    // g.CurrentWindow is dereferenced, so a window must be current when this runs.
    const ImGuiContext& g = *GImGui;
    const ImGuiWindow* window = g.CurrentWindow;
    ImGuiStacks stacks;
    stacks.windows = g.CurrentWindowStack.Size;
    stacks.window_name = window->Name;
    // Only the current window's ids are kept; restore_stacks compares them with whichever window
    // is current after it has unwound the windows.
    stacks.ids.assign(window->IDStack.begin(), window->IDStack.end());
    stacks.colours = g.ColorStack.Size;
    stacks.groups = g.GroupStack.Size;
    stacks.item_widths = window->DC.ItemWidthStack.Size;
    stacks.table = g.CurrentTable;
    return stacks;
}

std::vector<std::string> restore_stacks(const ImGuiStacks& before)
{
    ImGuiContext& g = *GImGui;
    std::vector<std::string> faults;
    // Each pass ends the innermost window, so three windows left open take three passes.
    while (g.CurrentWindowStack.Size > before.windows)
        end_window_left_open(faults);
    if (g.CurrentWindowStack.Size < before.windows) {
        // Begin on a window already drawn this frame carries on drawing in it.
        faults.push_back("the host's window '" + before.window_name + "' ended");
        ImGui::Begin(before.window_name.c_str());
    }

    ImGuiWindow* window = g.CurrentWindow;
    int tables = 0;
    // Only tables other than the one the host had open, and only those belonging to the current
    // window, are ended; the host's own table and tables of other windows are left alone.
    while (g.CurrentTable && g.CurrentTable != before.table &&
           (g.CurrentTable->OuterWindow == window || g.CurrentTable->InnerWindow == window)) {
        ImGui::EndTable();
        ++tables;
    }
    int groups = 0;
    for (; g.GroupStack.Size > before.groups; ++groups)
        ImGui::EndGroup();
    const int id_count = static_cast<int>(before.ids.size());
    // Counted before popping: a stack of 5 against 3 captured gives 2 ids left.
    const int ids_left = window->IDStack.Size - id_count;
    while (window->IDStack.Size > id_count)
        ImGui::PopID();
    const int ids_missing = id_count - window->IDStack.Size;
    // Ids the overlay popped are pushed back from the snapshot by position: a stack of 1 against 3
    // captured pushes before.ids[1] and then before.ids[2].
    while (window->IDStack.Size < id_count)
        ImGui::PushOverrideID(before.ids[static_cast<size_t>(window->IDStack.Size)]);
    int colours = 0;
    for (; g.ColorStack.Size > before.colours; ++colours)
        ImGui::PopStyleColor(1);
    int item_widths = 0;
    for (; window->DC.ItemWidthStack.Size > before.item_widths; ++item_widths)
        ImGui::PopItemWidth();

    // Lines are written after all unwinding, one per kind of fault, in this fixed order.
    if (tables > 0)
        faults.push_back(counted(tables, "table") + " not ended");
    if (groups > 0)
        faults.push_back(counted(groups, "group") + " not ended");
    if (ids_left > 0)
        faults.push_back(counted(ids_left, "id") + " pushed and not popped");
    if (ids_missing > 0)
        faults.push_back(counted(ids_missing, "id") + " popped that the host had pushed");
    if (colours > 0)
        faults.push_back(counted(colours, "colour") + " pushed and not popped");
    if (item_widths > 0)
        faults.push_back(counted(item_widths, "item width") + " pushed and not popped");
    return faults;
}

} // namespace standin
