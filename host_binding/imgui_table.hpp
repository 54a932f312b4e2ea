// imgui_table.hpp - the Dear ImGui function table the host hands to add-ons.
//
// Add-ons never link Dear ImGui: they compile against its 1.86 headers for the
// types and flag values and call every function through this table, which the
// host fills from its own ImGui build. Members carry ImGui's names; overloads
// get a suffix naming the argument that tells them apart. Draw-list operations
// are free functions taking the draw list first.
//
// The table has no default arguments: callers pass every argument.
//
//   const host::ImGuiFunctionTable* imgui = ...;   // from the host at attach
//   imgui->SameLine(0, -1);
//   imgui->AddLine(imgui->GetWindowDrawList(), a, b, colour, 1);
#pragma once

#include <cstdarg>

#include <imgui.h>

namespace host {

inline constexpr unsigned imgui_version_1_86 = 18600;
inline constexpr unsigned imgui_version_1_89_7 = 18971;

struct ImGuiFunctionTable {
    // Context and style
    ImGuiIO& (*GetIO)();
    ImGuiStyle& (*GetStyle)();
    const ImVec4& (*GetStyleColorVec4)(ImGuiCol idx);
    ImU32 (*GetColorU32)(ImGuiCol idx, float alpha_mul);
    ImU32 (*GetColorU32_vec4)(const ImVec4& col);
    ImU32 (*ColorConvertFloat4ToU32)(const ImVec4& in);
    void (*ColorConvertHSVtoRGB)(float h, float s, float v, float& out_r, float& out_g, float& out_b);
    float (*GetFontSize)();
    ImVec2 (*GetFontTexUvWhitePixel)();
    ImVec2 (*CalcTextSize)(const char* text, const char* text_end, bool hide_text_after_double_hash, float wrap_width);
    void (*PushStyleColor)(ImGuiCol idx, const ImVec4& col);
    void (*PopStyleColor)(int count);

    // Windows and children
    bool (*Begin)(const char* name, bool* p_open, ImGuiWindowFlags flags);
    void (*End)();
    bool (*BeginChild)(const char* str_id, const ImVec2& size, bool border, ImGuiWindowFlags flags);
    void (*EndChild)();
    void (*SetNextWindowSizeConstraints)(const ImVec2& size_min, const ImVec2& size_max,
                                         ImGuiSizeCallback custom_callback, void* custom_callback_data);
    bool (*IsWindowHovered)(ImGuiHoveredFlags flags);
    bool (*IsWindowFocused)(ImGuiFocusedFlags flags);
    ImDrawList* (*GetWindowDrawList)();

    // Layout and cursor
    ImVec2 (*GetContentRegionAvail)();
    ImVec2 (*GetCursorPos)();
    float (*GetCursorPosX)();
    void (*SetCursorPos)(const ImVec2& local_pos);
    void (*SetCursorPosX)(float local_x);
    void (*SetCursorPosY)(float local_y);
    void (*SameLine)(float offset_from_start_x, float spacing);
    void (*NewLine)();
    void (*Spacing)();
    void (*Separator)();
    void (*SeparatorText)(const char* label); // Dear ImGui 1.89.7; supplied by the host on older builds
    void (*Dummy)(const ImVec2& size);
    void (*BeginGroup)();
    void (*EndGroup)();
    void (*PushItemWidth)(float item_width);
    void (*PopItemWidth)();

    // ID stack
    void (*PushID_str)(const char* str_id);
    void (*PushID_int)(int int_id);
    void (*PopID)();

    // Text
    void (*TextV)(const char* fmt, va_list args);
    void (*TextColoredV)(const ImVec4& col, const char* fmt, va_list args);

    // Widgets
    bool (*Button)(const char* label, const ImVec2& size);
    bool (*SmallButton)(const char* label);
    bool (*InvisibleButton)(const char* str_id, const ImVec2& size, ImGuiButtonFlags flags);
    bool (*ColorButton)(const char* desc_id, const ImVec4& col, ImGuiColorEditFlags flags, ImVec2 size);
    void (*Image)(ImTextureID user_texture_id, const ImVec2& size, const ImVec2& uv0, const ImVec2& uv1,
                  const ImVec4& tint_col, const ImVec4& border_col);
    bool (*DragFloat)(const char* label, float* v, float v_speed, float v_min, float v_max, const char* format,
                      ImGuiSliderFlags flags);
    bool (*SliderFloat)(const char* label, float* v, float v_min, float v_max, const char* format,
                        ImGuiSliderFlags flags);
    bool (*BeginCombo)(const char* label, const char* preview_value, ImGuiComboFlags flags);
    void (*EndCombo)();
    bool (*Selectable)(const char* label, bool selected, ImGuiSelectableFlags flags, const ImVec2& size);
    bool (*CollapsingHeader)(const char* label, ImGuiTreeNodeFlags flags);
    void (*SetItemDefaultFocus)();
    void (*BeginDisabled)(bool disabled);
    void (*EndDisabled)();

    // Tables
    bool (*BeginTable)(const char* str_id, int column, ImGuiTableFlags flags, const ImVec2& outer_size,
                       float inner_width);
    void (*EndTable)();
    void (*TableSetupColumn)(const char* label, ImGuiTableColumnFlags flags, float init_width_or_weight,
                             ImGuiID user_id);
    void (*TableNextRow)(ImGuiTableRowFlags row_flags, float min_row_height);
    bool (*TableNextColumn)();
    void (*TableSetBgColor)(ImGuiTableBgTarget target, ImU32 color, int column_n);

    // Popups
    bool (*BeginPopupContextItem)(const char* str_id, ImGuiPopupFlags popup_flags);
    void (*EndPopup)();
    void (*CloseCurrentPopup)();

    // Item and mouse queries
    bool (*IsItemHovered)(ImGuiHoveredFlags flags);
    bool (*IsItemActive)();
    bool (*IsAnyItemActive)();
    bool (*IsItemClicked)(ImGuiMouseButton mouse_button);
    ImVec2 (*GetItemRectMin)();
    ImVec2 (*GetMousePos)();
    bool (*IsMouseClicked)(ImGuiMouseButton button, bool repeat);
    bool (*IsMouseDragging)(ImGuiMouseButton button, float lock_threshold);
    void (*SetTooltipV)(const char* fmt, va_list args);

    // Keyboard, by the host's key indices (host_keys.hpp)
    int (*GetKeyIndex)(ImGuiKey imgui_key);
    bool (*IsKeyDown)(int user_key_index);
    bool (*IsKeyPressed)(int user_key_index, bool repeat);

    // Draw list
    void (*AddLine)(ImDrawList* draw_list, const ImVec2& p1, const ImVec2& p2, ImU32 col, float thickness);
    void (*AddRect)(ImDrawList* draw_list, const ImVec2& p_min, const ImVec2& p_max, ImU32 col, float rounding,
                    ImDrawFlags flags, float thickness);
    void (*AddRectFilled)(ImDrawList* draw_list, const ImVec2& p_min, const ImVec2& p_max, ImU32 col,
                          float rounding, ImDrawFlags flags);
    void (*AddCircle)(ImDrawList* draw_list, const ImVec2& center, float radius, ImU32 col, int num_segments,
                      float thickness);
    void (*AddCircleFilled)(ImDrawList* draw_list, const ImVec2& center, float radius, ImU32 col,
                            int num_segments);
    void (*AddPolyline)(ImDrawList* draw_list, const ImVec2* points, int num_points, ImU32 col, ImDrawFlags flags,
                        float thickness);
    void (*AddImage)(ImDrawList* draw_list, ImTextureID user_texture_id, const ImVec2& p_min, const ImVec2& p_max,
                     const ImVec2& uv_min, const ImVec2& uv_max, ImU32 col);
    void (*PrimReserve)(ImDrawList* draw_list, int idx_count, int vtx_count);
};

} // namespace host
