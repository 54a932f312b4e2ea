#include "imgui_functions.hpp"

#include <algorithm>
#include <cstring>

namespace standin {

namespace {

// Measures of the separator, those of Dear ImGui 1.89's default style.
constexpr float separator_padding_y = 3.0f;
constexpr float separator_thickness = 3.0f;

// Draw-list operations are members in Dear ImGui and free functions in the table.
void add_line(ImDrawList* draw_list, const ImVec2& p1, const ImVec2& p2, ImU32 col, float thickness)
{
    draw_list->AddLine(p1, p2, col, thickness);
}

void add_rect(ImDrawList* draw_list, const ImVec2& p_min, const ImVec2& p_max, ImU32 col, float rounding,
              ImDrawFlags flags, float thickness)
{
    draw_list->AddRect(p_min, p_max, col, rounding, flags, thickness);
}

void add_rect_filled(ImDrawList* draw_list, const ImVec2& p_min, const ImVec2& p_max, ImU32 col, float rounding,
                     ImDrawFlags flags)
{
    draw_list->AddRectFilled(p_min, p_max, col, rounding, flags);
}

void add_circle(ImDrawList* draw_list, const ImVec2& center, float radius, ImU32 col, int num_segments,
                float thickness)
{
    draw_list->AddCircle(center, radius, col, num_segments, thickness);
}

void add_circle_filled(ImDrawList* draw_list, const ImVec2& center, float radius, ImU32 col, int num_segments)
{
    draw_list->AddCircleFilled(center, radius, col, num_segments);
}

void add_polyline(ImDrawList* draw_list, const ImVec2* points, int num_points, ImU32 col, ImDrawFlags flags,
                  float thickness)
{
    draw_list->AddPolyline(points, num_points, col, flags, thickness);
}

void add_image(ImDrawList* draw_list, ImTextureID user_texture_id, const ImVec2& p_min, const ImVec2& p_max,
               const ImVec2& uv_min, const ImVec2& uv_max, ImU32 col)
{
    draw_list->AddImage(user_texture_id, p_min, p_max, uv_min, uv_max, col);
}

void prim_reserve(ImDrawList* draw_list, int idx_count, int vtx_count)
{
    draw_list->PrimReserve(idx_count, vtx_count);
}

const host::ImGuiFunctionTable table = {
    .GetIO = &ImGui::GetIO,
    .GetStyle = &ImGui::GetStyle,
    .GetStyleColorVec4 = &ImGui::GetStyleColorVec4,
    .GetColorU32 = static_cast<ImU32 (*)(ImGuiCol, float)>(&ImGui::GetColorU32),
    .GetColorU32_vec4 = static_cast<ImU32 (*)(const ImVec4&)>(&ImGui::GetColorU32),
    .ColorConvertFloat4ToU32 = &ImGui::ColorConvertFloat4ToU32,
    .ColorConvertHSVtoRGB = &ImGui::ColorConvertHSVtoRGB,
    .GetFontSize = &ImGui::GetFontSize,
    .GetFontTexUvWhitePixel = &ImGui::GetFontTexUvWhitePixel,
    .CalcTextSize = &ImGui::CalcTextSize,
    .PushStyleColor = static_cast<void (*)(ImGuiCol, const ImVec4&)>(&ImGui::PushStyleColor),
    .PopStyleColor = &ImGui::PopStyleColor,

    .Begin = &ImGui::Begin,
    .End = &ImGui::End,
    .BeginChild = static_cast<bool (*)(const char*, const ImVec2&, bool, ImGuiWindowFlags)>(&ImGui::BeginChild),
    .EndChild = &ImGui::EndChild,
    .SetNextWindowSizeConstraints = &ImGui::SetNextWindowSizeConstraints,
    .IsWindowHovered = &ImGui::IsWindowHovered,
    .GetWindowDrawList = &ImGui::GetWindowDrawList,

    .GetContentRegionAvail = &ImGui::GetContentRegionAvail,
    .GetCursorPos = &ImGui::GetCursorPos,
    .GetCursorPosX = &ImGui::GetCursorPosX,
    .SetCursorPos = &ImGui::SetCursorPos,
    .SetCursorPosX = &ImGui::SetCursorPosX,
    .SetCursorPosY = &ImGui::SetCursorPosY,
    .SameLine = &ImGui::SameLine,
    .NewLine = &ImGui::NewLine,
    .Spacing = &ImGui::Spacing,
    .Separator = &ImGui::Separator,
    .SeparatorText = &separator_text,
    .Dummy = &ImGui::Dummy,
    .BeginGroup = &ImGui::BeginGroup,
    .EndGroup = &ImGui::EndGroup,
    .PushItemWidth = &ImGui::PushItemWidth,
    .PopItemWidth = &ImGui::PopItemWidth,

    .PushID_str = static_cast<void (*)(const char*)>(&ImGui::PushID),
    .PushID_int = static_cast<void (*)(int)>(&ImGui::PushID),
    .PopID = &ImGui::PopID,

    .TextV = &ImGui::TextV,
    .TextColoredV = &ImGui::TextColoredV,

    .Button = &ImGui::Button,
    .SmallButton = &ImGui::SmallButton,
    .InvisibleButton = &ImGui::InvisibleButton,
    .ColorButton = &ImGui::ColorButton,
    .Image = &ImGui::Image,
    .DragFloat = &ImGui::DragFloat,
    .SliderFloat = &ImGui::SliderFloat,
    .BeginCombo = &ImGui::BeginCombo,
    .EndCombo = &ImGui::EndCombo,
    .Selectable = static_cast<bool (*)(const char*, bool, ImGuiSelectableFlags, const ImVec2&)>(&ImGui::Selectable),
    .CollapsingHeader = static_cast<bool (*)(const char*, ImGuiTreeNodeFlags)>(&ImGui::CollapsingHeader),
    .SetItemDefaultFocus = &ImGui::SetItemDefaultFocus,

    .BeginTable = &ImGui::BeginTable,
    .EndTable = &ImGui::EndTable,
    .TableSetupColumn = &ImGui::TableSetupColumn,
    .TableNextRow = &ImGui::TableNextRow,
    .TableNextColumn = &ImGui::TableNextColumn,
    .TableSetBgColor = &ImGui::TableSetBgColor,

    .BeginPopupContextItem = &ImGui::BeginPopupContextItem,
    .EndPopup = &ImGui::EndPopup,
    .CloseCurrentPopup = &ImGui::CloseCurrentPopup,

    .IsItemHovered = &ImGui::IsItemHovered,
    .IsItemActive = &ImGui::IsItemActive,
    .IsItemClicked = &ImGui::IsItemClicked,
    .GetItemRectMin = &ImGui::GetItemRectMin,
    .GetMousePos = &ImGui::GetMousePos,
    .IsMouseClicked = &ImGui::IsMouseClicked,
    .IsMouseDragging = &ImGui::IsMouseDragging,

    .AddLine = &add_line,
    .AddRect = &add_rect,
    .AddRectFilled = &add_rect_filled,
    .AddCircle = &add_circle,
    .AddCircleFilled = &add_circle_filled,
    .AddPolyline = &add_polyline,
    .AddImage = &add_image,
    .PrimReserve = &prim_reserve,
};

} // namespace

const host::ImGuiFunctionTable* imgui_function_table(uint32_t imgui_version)
{
    if (imgui_version == host::imgui_version_1_86 || imgui_version == host::imgui_version_1_89_7)
        return &table;
    return nullptr;
}

void separator_text(const char* label)
{
    if (!label)
        label = "";
    // Text after "##" is part of the id only, as in every labelled widget.
    const char* hidden = std::strstr(label, "##");
    const char* end = hidden ? hidden : label + std::strlen(label);

    const ImVec2 text_size = ImGui::CalcTextSize(label, end, false, -1.0f);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
    const float height = std::max(text_size.y + 2.0f * separator_padding_y, separator_thickness);
    ImGui::Dummy(ImVec2(std::max(width, text_size.x), height));

    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    const float middle = start.y + height * 0.5f;
    draw_list->AddText(ImVec2(start.x, middle - text_size.y * 0.5f), ImGui::GetColorU32(ImGuiCol_Text, 1.0f), label,
                       end);
    const float gap = text_size.x > 0.0f ? ImGui::GetStyle().ItemSpacing.x : 0.0f;
    const float line_start = start.x + text_size.x + gap;
    const float line_end = start.x + width;
    if (line_end > line_start)
        draw_list->AddRectFilled(ImVec2(line_start, middle - separator_thickness * 0.5f),
                                 ImVec2(line_end, middle + separator_thickness * 0.5f),
                                 ImGui::GetColorU32(ImGuiCol_Separator, 1.0f), 0.0f, 0);
}

} // namespace standin
