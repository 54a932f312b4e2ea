/*
 * Builds the ImGui function table handed to add-ons, a fixed set of function pointers into the
 * linked Dear ImGui. Most entries point straight at ImGui functions; windows, id scopes, text and
 * widgets go through wrappers that call ImGui and then, when an item log exists, record the item's
 * label or open and close a scope, so scopes in the log follow ImGui's Begin/End and PushID/PopID
 * nesting. Draw-list members are wrapped in free functions because the table holds plain function
 * pointers. One table serves both accepted versions, and separator_text draws a labelled separator
 * by hand.
 */
#include "imgui_functions.hpp"

#include "item_log.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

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

// Widgets, text and scopes that also go to the item log, so that tests can
// find on screen what an add-on drew.
void record(const char* label, bool text = false)
{
    // Only when an item log exists; a null label is logged as empty. text is true for text lines
    // and false for widgets, as the callers below pass it.
    if (ItemLog* log = item_log())
        log->add_last_item(label ? label : "", text);
}

void open_scope(const char* label)
{
    if (ItemLog* log = item_log())
        log->push_scope(label ? label : "");
}

void close_scope()
{
    if (ItemLog* log = item_log())
        log->pop_scope();
}

// Formats into a 256-byte stack buffer first and allocates only when the text does not fit. args
// is read only through copies, so the caller can still pass it to ImGui afterwards.
std::string formatted(const char* fmt, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    char small[256];
    const int length = std::vsnprintf(small, sizeof(small), fmt, copy);
    va_end(copy);
    // A negative result is a formatting error; nothing is logged for it but an empty text.
    if (length < 0)
        return {};
    // E.g. a length of 40 fits and is copied out; a length of 300 needs the second pass.
    if (static_cast<size_t>(length) < sizeof(small))
        return std::string(small, static_cast<size_t>(length));
    // One extra byte for the terminating NUL vsnprintf writes; pop_back removes it, leaving 300
    // characters for a 300-character text.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(text.data(), text.size(), fmt, copy);
    va_end(copy);
    text.pop_back();
    return text;
}

void text_v(const char* fmt, va_list args)
{
    // Without an item log no formatted copy is made.
    if (!item_log()) {
        ImGui::TextV(fmt, args);
        return;
    }
    // Formatted before ImGui::TextV reads args, since a list already walked could not be copied
    // again.
    const std::string text = formatted(fmt, args);
    ImGui::TextV(fmt, args);
    record(text.c_str(), true);
}

void text_coloured_v(const ImVec4& col, const char* fmt, va_list args)
{
    if (!item_log()) {
        ImGui::TextColoredV(col, fmt, args);
        return;
    }
    // Same order as text_v: copy formatted first, then ImGui consumes args.
    const std::string text = formatted(fmt, args);
    ImGui::TextColoredV(col, fmt, args);
    record(text.c_str(), true);
}

void separator_text_recorded(const char* label)
{
    // The logged label stops at "##", e.g. "Stats##left" is logged as "Stats".
    separator_text(label);
    if (ItemLog* log = item_log()) {
        const char* shown = label ? label : "";
        const char* hidden = std::strstr(shown, "##");
        log->add_last_item(std::string_view(shown, hidden ? size_t(hidden - shown) : std::strlen(shown)), true);
    }
}

// A tooltip's text goes to the item log as text under a "tooltip" level of
// the current path.
void set_tooltip_v(const char* fmt, va_list args)
{
    // The override flag makes this tooltip replace one set earlier in the frame.
    ImGui::BeginTooltipEx(ImGuiTooltipFlags_OverridePreviousTooltip, ImGuiWindowFlags_None);
    if (item_log()) {
        const std::string text = formatted(fmt, args);
        ImGui::TextV(fmt, args);
        open_scope("tooltip");
        record(text.c_str(), true);
        close_scope();
    } else {
        ImGui::TextV(fmt, args);
    }
    ImGui::EndTooltip();
}

bool begin(const char* name, bool* p_open, ImGuiWindowFlags flags)
{
    // The scope opens whether or not the window is shown, because ImGui needs End after every
    // Begin, and end closes it.
    const bool shown = ImGui::Begin(name, p_open, flags);
    open_scope(name);
    return shown;
}

void end()
{
    // Closes the log scope before ImGui::End, the reverse of begin.
    close_scope();
    ImGui::End();
}

bool begin_child(const char* str_id, const ImVec2& size, bool border, ImGuiWindowFlags flags)
{
    // As with begin, EndChild follows every BeginChild, so the scope always opens.
    const bool shown = ImGui::BeginChild(str_id, size, border, flags);
    open_scope(str_id);
    return shown;
}

void end_child()
{
    ImGui::EndChild();
    // The child is then logged as an item under its parent, using the text pop_scope returns.
    if (ItemLog* log = item_log()) {
        const std::string label = log->pop_scope();
        log->add_last_item(label, false);
    }
}

void push_id_str(const char* str_id)
{
    ImGui::PushID(str_id);
    open_scope(str_id);
}

void push_id_int(int int_id)
{
    ImGui::PushID(int_id);
    // Integer ids are logged as decimal text, e.g. 3 becomes "3".
    if (ItemLog* log = item_log())
        log->push_scope(std::to_string(int_id));
}

void pop_id()
{
    close_scope();
    ImGui::PopID();
}

bool button(const char* label, const ImVec2& size)
{
    const bool pressed = ImGui::Button(label, size);
    record(label);
    return pressed;
}

bool small_button(const char* label)
{
    const bool pressed = ImGui::SmallButton(label);
    record(label);
    return pressed;
}

bool invisible_button(const char* str_id, const ImVec2& size, ImGuiButtonFlags flags)
{
    const bool pressed = ImGui::InvisibleButton(str_id, size, flags);
    record(str_id);
    return pressed;
}

bool color_button(const char* desc_id, const ImVec4& col, ImGuiColorEditFlags flags, ImVec2 size)
{
    const bool pressed = ImGui::ColorButton(desc_id, col, flags, size);
    record(desc_id);
    return pressed;
}

bool drag_float(const char* label, float* v, float v_speed, float v_min, float v_max, const char* format,
                ImGuiSliderFlags flags)
{
    const bool changed = ImGui::DragFloat(label, v, v_speed, v_min, v_max, format, flags);
    record(label);
    return changed;
}

bool slider_float(const char* label, float* v, float v_min, float v_max, const char* format, ImGuiSliderFlags flags)
{
    const bool changed = ImGui::SliderFloat(label, v, v_min, v_max, format, flags);
    record(label);
    return changed;
}

bool begin_combo(const char* label, const char* preview_value, ImGuiComboFlags flags)
{
    // An open combo becomes a parent item with its own scope, closed by end_combo, which ImGui has
    // called only after BeginCombo returned true. A closed combo is logged as a plain item.
    const bool open = ImGui::BeginCombo(label, preview_value, flags);
    if (ItemLog* log = item_log()) {
        if (open) {
            log->add_parent_item(label ? label : "");
            log->push_scope(label ? label : "");
        } else {
            log->add_last_item(label ? label : "", false);
        }
    }
    return open;
}

void end_combo()
{
    close_scope();
    ImGui::EndCombo();
}

bool selectable(const char* label, bool selected, ImGuiSelectableFlags flags, const ImVec2& size)
{
    const bool clicked = ImGui::Selectable(label, selected, flags, size);
    record(label);
    return clicked;
}

bool collapsing_header(const char* label, ImGuiTreeNodeFlags flags)
{
    const bool open = ImGui::CollapsingHeader(label, flags);
    record(label);
    return open;
}

bool begin_table(const char* str_id, int column, ImGuiTableFlags flags, const ImVec2& outer_size, float inner_width)
{
    const bool shown = ImGui::BeginTable(str_id, column, flags, outer_size, inner_width);
    // Opened only on true, since EndTable is only called then; end_table closes it.
    if (shown)
        open_scope(str_id);
    return shown;
}

void end_table()
{
    close_scope();
    ImGui::EndTable();
}

bool begin_popup_context_item(const char* str_id, ImGuiPopupFlags popup_flags)
{
    const bool open = ImGui::BeginPopupContextItem(str_id, popup_flags);
    // A null str_id is logged as "popup".
    if (open)
        open_scope(str_id ? str_id : "popup");
    return open;
}

void end_popup()
{
    close_scope();
    ImGui::EndPopup();
}

// Designated initializers must follow the member order of host::ImGuiFunctionTable. The
// static_casts choose one overload of GetColorU32 and PushStyleColor, since an overloaded name has
// no single address.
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

    .Begin = &begin,
    .End = &end,
    .BeginChild = &begin_child,
    .EndChild = &end_child,
    .SetNextWindowSizeConstraints = &ImGui::SetNextWindowSizeConstraints,
    .IsWindowHovered = &ImGui::IsWindowHovered,
    .IsWindowFocused = &ImGui::IsWindowFocused,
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
    .SeparatorText = &separator_text_recorded,
    .Dummy = &ImGui::Dummy,
    .BeginGroup = &ImGui::BeginGroup,
    .EndGroup = &ImGui::EndGroup,
    .PushItemWidth = &ImGui::PushItemWidth,
    .PopItemWidth = &ImGui::PopItemWidth,

    .PushID_str = &push_id_str,
    .PushID_int = &push_id_int,
    .PopID = &pop_id,

    .TextV = &text_v,
    .TextColoredV = &text_coloured_v,

    .Button = &button,
    .SmallButton = &small_button,
    .InvisibleButton = &invisible_button,
    .ColorButton = &color_button,
    .Image = &ImGui::Image,
    .DragFloat = &drag_float,
    .SliderFloat = &slider_float,
    .BeginCombo = &begin_combo,
    .EndCombo = &end_combo,
    .Selectable = &selectable,
    .CollapsingHeader = &collapsing_header,
    .SetItemDefaultFocus = &ImGui::SetItemDefaultFocus,
    .BeginDisabled = &ImGui::BeginDisabled,
    .EndDisabled = &ImGui::EndDisabled,

    .BeginTable = &begin_table,
    .EndTable = &end_table,
    .TableSetupColumn = &ImGui::TableSetupColumn,
    .TableNextRow = &ImGui::TableNextRow,
    .TableNextColumn = &ImGui::TableNextColumn,
    .TableSetBgColor = &ImGui::TableSetBgColor,

    .BeginPopupContextItem = &begin_popup_context_item,
    .EndPopup = &end_popup,
    .CloseCurrentPopup = &ImGui::CloseCurrentPopup,

    .IsItemHovered = &ImGui::IsItemHovered,
    .IsItemActive = &ImGui::IsItemActive,
    .IsAnyItemActive = &ImGui::IsAnyItemActive,
    .IsItemClicked = &ImGui::IsItemClicked,
    .GetItemRectMin = &ImGui::GetItemRectMin,
    .GetMousePos = &ImGui::GetMousePos,
    .IsMouseClicked = &ImGui::IsMouseClicked,
    .IsMouseDragging = &ImGui::IsMouseDragging,
    .SetTooltipV = &set_tooltip_v,

    .GetKeyIndex = &ImGui::GetKeyIndex,
    .IsKeyDown = &ImGui::IsKeyDown,
    .IsKeyPressed = &ImGui::IsKeyPressed,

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
    // Both accepted versions get the same table; any other version yields null.
    if (imgui_version == host::imgui_version_1_86 || imgui_version == host::imgui_version_1_89_7)
        return &table;
    return nullptr;
}

void separator_text(const char* label)
{
    // A null label draws like an empty one.
    if (!label)
        label = "";
    // Text after "##" is part of the id only, as in every labelled widget.
    const char* hidden = std::strstr(label, "##");
    const char* end = hidden ? hidden : label + std::strlen(label);

    // Measures only the visible part before "##".
    const ImVec2 text_size = ImGui::CalcTextSize(label, end, false, -1.0f);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Clamped so a negative width from ImGui becomes zero.
    const float width = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
    // Text height plus padding above and below, e.g. 13 + 2 * 3 = 19 for a 13-pixel font; never
    // less than the line thickness.
    const float height = std::max(text_size.y + 2.0f * separator_padding_y, separator_thickness);
    // Reserves the area so the cursor moves below it; at least as wide as the text.
    ImGui::Dummy(ImVec2(std::max(width, text_size.x), height));

    ImDrawList* draw_list = ImGui::GetWindowDrawList();
    // The text and the line are both centred on this height.
    const float middle = start.y + height * 0.5f;
    draw_list->AddText(ImVec2(start.x, middle - text_size.y * 0.5f), ImGui::GetColorU32(ImGuiCol_Text, 1.0f), label,
                       end);
    // With no visible text the line starts at the left edge, without item spacing.
    const float gap = text_size.x > 0.0f ? ImGui::GetStyle().ItemSpacing.x : 0.0f;
    const float line_start = start.x + text_size.x + gap;
    const float line_end = start.x + width;
    // When the text fills the width, no line is drawn.
    if (line_end > line_start)
        draw_list->AddRectFilled(ImVec2(line_start, middle - separator_thickness * 0.5f),
                                 ImVec2(line_end, middle + separator_thickness * 0.5f),
                                 ImGui::GetColorU32(ImGuiCol_Separator, 1.0f), 0.0f, 0);
}

} // namespace standin
