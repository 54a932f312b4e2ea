#include "panel.hpp"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "addon_binding.hpp"
#include "host_boundary.hpp"
#include "atlas_texture.hpp"
#include "catalogue.hpp"
#include "file_names.hpp"
#include "library.hpp"
#include "lut_reason.hpp"
#include "preview_chips.hpp"
#include "ui_text.hpp"

namespace lut {

namespace {

const ImVec4 stripe_a(1, 1, 1, 0);
const ImVec4 stripe_b(1, 1, 1, 0.03f);
const ImVec4 error_colour(1, 0, 0, 1);

constexpr const char* reset_label = "\xEF\x83\xA2 Reset to default";
constexpr float default_intensity = 1.0f;
constexpr const char* chip_labels[preview_chip_count] = {"##skin", "##sky",   "##foliage", "##dark",
                                                         "##mid",  "##light", "##red"};

// Keeps the context menus' IDs clear of the row numbers pushed around each
// image's table.
constexpr unsigned context_id_offset = 133333337;

using addon::text;
using addon::text_coloured;
using addon::tooltip;
using addon::ui;

struct Number {
    char text[16];
};

Number number_text(int value)
{
    Number number;
    std::snprintf(number.text, sizeof number.text, "%d", value);
    return number;
}

ImVec4 highlight_colour()
{
    return ui().GetStyle().Colors[ImGuiCol_TabActive];
}

void set_row_colour(const ImVec4& colour)
{
    ui().TableSetBgColor(ImGuiTableBgTarget_RowBg1, ui().GetColorU32_vec4(colour), -1);
}

// Paths compare by their exact characters, so that two spellings of one file
// are two images, as they are to the scan.
bool same_path(const LutEntry& a, const LutEntry& b)
{
    return a.path.native() == b.path.native();
}

bool is_current(const LutRuntimeState& state, const LutEntry& entry, int32_t index)
{
    return same_path(entry, state.current_entry) && index == state.uniforms.index.value;
}

const std::string* catalogue_label(const CatalogueRecord* record, int32_t index)
{
    if (!record || index < 0 || static_cast<size_t>(index) >= record->labels.size())
        return nullptr;
    return &record->labels[static_cast<size_t>(index)];
}

// The choice and the new favourite are made in the middle of drawing; should
// memory run out, the action is dropped and every begin keeps its end.
void choose_from_row(LutRuntimeState& state, const LutEntry& entry, int32_t index)
{
    addon::guarded([&] { choose(state, entry, index); });
}

// Only as many as the effect can keep.
void add_favourite(LutRuntimeState& state, const LutEntry& entry, int32_t index)
{
    addon::guarded([&] {
        if (favourites().size() >= favourite_capacity)
            return;
        favourites().push_back({entry, index});
        state.favourites_dirty = true;
    });
}

// The label of table k: the catalogue's, else a .cube file's title for its
// one table; null when neither names it.
const char* table_label(const CatalogueRecord* record, const LutEntry& entry, int32_t k)
{
    if (const std::string* label = catalogue_label(record, k))
        return label->c_str();
    return k == 0 && !entry.title.empty() ? entry.title.c_str() : nullptr;
}

// Intensity, with the look of the grading sliders: grey at the default, and
// "Reset to default" on right-click.
void intensity_slider(LutRuntimeState& state)
{
    LutUniform<float>& intensity = state.uniforms.intensity;
    ui().PushID_str("Intensity");
    ui().BeginGroup();
    const bool at_default = intensity.value == default_intensity;
    if (at_default)
        ui().PushStyleColor(ImGuiCol_Text, ui().GetStyleColorVec4(ImGuiCol_TextDisabled));
    if (ui().DragFloat("##", &intensity.value, 0.01f, 0.0f, 1.0f, "%.3f", ImGuiSliderFlags_AlwaysClamp))
        intensity.dirty = true;
    if (at_default)
        ui().PopStyleColor(1);
    ui().SameLine(0, -1);
    text("%s", "Intensity");
    ui().EndGroup();
    if (ui().BeginPopupContextItem("##context", ImGuiPopupFlags_MouseButtonRight)) {
        if (ui().Button(reset_label, ImVec2(230, 0))) {
            intensity.value = default_intensity;
            intensity.dirty = true;
            ui().CloseCurrentPopup();
        }
        ui().EndPopup();
    }
    ui().PopID();
}

// "No lookup table": the effect gets no texture and passes the picture through.
void off_row(LutRuntimeState& state)
{
    if (ui().Selectable("No lookup table", state.uniforms.off.value, 0, ImVec2(0, 0)) && !state.uniforms.off.value) {
        state.uniforms.off.value = true;
        state.uniforms.off.dirty = true;
        state.rebind = true;
    }
}

void draw_chips(const LutEntry& entry, int32_t k, float font_size)
{
    const std::vector<uint8_t>& chips = entry.preview.chips;
    const size_t first = static_cast<size_t>(k) * preview_chip_count * 3;
    if (k < 0 || first + preview_chip_count * 3 > chips.size())
        return;
    for (int c = 0; c < preview_chip_count; ++c) {
        const uint8_t* rgb = &chips[first + static_cast<size_t>(c) * 3];
        ui().SameLine(0, c == 0 ? -1.0f : 2.0f);
        ui().ColorButton(chip_labels[c], ImVec4(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f),
                         ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop |
                             ImGuiColorEditFlags_NoBorder,
                         ImVec2(font_size, font_size));
    }
}

// Computed wide, so that an index far outside the image (as a preset may
// hold) neither overflows nor comes out negative.
int32_t wrapped_index(int64_t index, int32_t count)
{
    const int64_t rest = index % count;
    return static_cast<int32_t>(rest < 0 ? rest + count : rest);
}

void step_with_wheel(LutRuntimeState& state)
{
    const ImGuiIO& io = ui().GetIO();
    const int32_t count = state.current_entry.atlas_count;
    if (io.MouseWheel == 0 || !io.KeyCtrl || count < 1 ||
        !ui().IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows))
        return;
    const int step = io.MouseWheel > 0 ? 1 : -1;
    state.uniforms.index.value = wrapped_index(int64_t{state.uniforms.index.value} + step, count);
    state.uniforms.index.dirty = true;
}

struct PathNames {
    std::filesystem::path path;
    std::string file_name; // narrow; empty when the name has none
    std::string stem;
};

// The narrow names of the paths a list draws, by position, kept across
// frames and worked out again only when the path at a position changes: a
// steady frame makes no path parts and no strings.
class NameCache {
public:
    const PathNames& at(size_t position, const std::filesystem::path& path)
    {
        if (position >= names_.size())
            names_.resize(position + 1);
        PathNames& names = names_[position];
        if (names.path.native() != path.native()) {
            names.path = path;
            names.file_name = narrow_file_name(path).value_or(std::string());
            names.stem = narrow_stem(path).value_or(std::string());
        }
        return names;
    }

private:
    std::vector<PathNames> names_;
};

NameCache& favourite_names()
{
    static NameCache cache;
    return cache;
}

NameCache& library_names()
{
    static NameCache cache;
    return cache;
}

// True when the row's "X" was clicked.
bool draw_favourite_row(LutRuntimeState& state, const FavouriteEntry& favourite, size_t position, int row)
{
    ui().TableNextRow(0, 0);
    ui().TableNextColumn();
    if (row % 2 == 1)
        set_row_colour(stripe_b);
    if (is_current(state, favourite.entry, favourite.atlas_index))
        set_row_colour(highlight_colour());
    if (ui().Selectable(number_text(row).text, false,
                        ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap, ImVec2(0, 0)))
        choose_from_row(state, favourite.entry, favourite.atlas_index);

    const std::string& name = favourite_names().at(position, favourite.entry.path).file_name;
    ui().TableNextColumn();
    if (!find_library_entry(favourite.entry.lut_id))
        text_coloured(error_colour, "%s (missing)", name.empty() ? "LUT" : name.c_str());
    else
        text("%s", name.c_str());
    ui().TableNextColumn();
    if (const char* label = table_label(find_record(lut_catalogue(), name), favourite.entry, favourite.atlas_index))
        text("%s", label);
    else
        text("%d", favourite.atlas_index);

    ui().TableNextColumn();
    ui().PushID_int(row);
    const bool remove = ui().SmallButton("X");
    ui().PopID();
    return remove;
}

void draw_favourites(LutRuntimeState& state, float font_size)
{
    ui().SeparatorText("Favorites");
    std::vector<FavouriteEntry>& list = favourites();
    if (list.empty())
        text("It's empty here...");
    if (!ui().BeginTable("luts", 4, ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_SizingStretchProp,
                         ImVec2(0, 0), 0))
        return;
    ui().TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed, 3 * font_size, 0);
    ui().TableSetupColumn("Atlas", ImGuiTableColumnFlags_WidthStretch, 40, 0);
    ui().TableSetupColumn("LUT Label", ImGuiTableColumnFlags_WidthStretch, 40, 0);
    ui().TableSetupColumn("##remove", ImGuiTableColumnFlags_WidthFixed, 1.5f * font_size, 0);
    // A removed favourite's successor moves into its position and is drawn
    // in this same pass, under the next row number.
    for (size_t position = 0, row = 0; position < list.size(); ++row) {
        if (draw_favourite_row(state, list[position], position, static_cast<int>(row))) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
            state.favourites_dirty = true;
        } else
            ++position;
    }
    ui().EndTable();
}

struct ImageNames {
    const std::string& file_name;
    const std::string& stem;
    const CatalogueRecord* record;
};

void draw_lookup_table_row(LutRuntimeState& state, const LutEntry& entry, const ImageNames& names, int32_t k,
                           int number, float font_size)
{
    ui().TableNextRow(0, 0);
    ui().TableNextColumn();
    if (is_current(state, entry, k))
        set_row_colour(highlight_colour());
    else
        set_row_colour(k % 2 == 0 ? stripe_a : stripe_b);
    if (ui().Selectable(number_text(number).text, false, ImGuiSelectableFlags_SpanAllColumns, ImVec2(0, 0)))
        choose_from_row(state, entry, k);

    ui().PushID_int(static_cast<int>(static_cast<unsigned>(number) + context_id_offset));
    if (ui().BeginPopupContextItem("##context", ImGuiPopupFlags_MouseButtonRight)) {
        if (ui().Button("Add to favorites", ImVec2(230, 0))) {
            add_favourite(state, entry, k);
            ui().CloseCurrentPopup();
        }
        ui().EndPopup();
    }
    ui().PopID();

    ui().TableNextColumn();
    if (const char* label = table_label(names.record, entry, k))
        text("%s", label);
    else
        text("%s - %d", names.stem.c_str(), k);
    draw_chips(entry, k, font_size);
}

// Returns the running number after the image's rows.
int draw_lookup_tables(LutRuntimeState& state, const LutEntry& entry, const ImageNames& names, int number,
                       float font_size)
{
    text("Height: %d Width: %d", entry.height, entry.width);
    text("%dx%dx%d, Atlas of %d", entry.tile_size, entry.tile_size, entry.tile_amount, entry.atlas_count);
    text("Format: %s", format_name(entry.channels));
    ui().Separator();
    ui().PushID_int(number);
    if (ui().BeginTable("luts", 2, ImGuiTableFlags_BordersInnerV, ImVec2(0, 0), 0)) {
        ui().TableSetupColumn("Index", ImGuiTableColumnFlags_WidthFixed, 40, 0);
        for (int32_t k = 0; k < entry.atlas_count; ++k)
            draw_lookup_table_row(state, entry, names, k, number++, font_size);
        ui().EndTable();
    }
    ui().PopID();
    return number;
}

void unreadable_line(const LutEntry& entry, const char* file_name)
{
    text_coloured(error_colour, "%s unable to read", file_name);
    if (!ui().IsItemHovered(0))
        return;
    char reason[160];
    describe_reason(entry.reason, entry.reason_line, entry.reason_detail, reason, sizeof reason);
    tooltip("%s", reason);
}

// Decoding happens in the middle of drawing; should memory run out, the
// image shows without chips and every begin keeps its end.
void preview_once(LutEntry& entry)
{
    addon::guarded([&] { compute_preview(entry); });
}

// Returns the running number after the image's rows, drawn or not.
int draw_library_entry(LutRuntimeState& state, LutEntry& entry, size_t position, int number, float font_size)
{
    const bool current_image = same_path(entry, state.current_entry);
    if (current_image)
        ui().PushStyleColor(ImGuiCol_Header, highlight_colour());
    const PathNames& path_names = library_names().at(position, entry.path);
    const ImageNames names{path_names.file_name, path_names.stem,
                           find_record(lut_catalogue(), path_names.file_name)};
    // Opening a header decodes the file for its chips, once; a fault found
    // then turns the entry red from this frame on.
    const bool open = entry.readable && ui().CollapsingHeader(names.file_name.c_str(), 0);
    if (open)
        preview_once(entry);
    if (!entry.readable) {
        unreadable_line(entry, names.file_name.c_str());
    } else if (open) {
        number = draw_lookup_tables(state, entry, names, number, font_size);
    } else {
        number += entry.atlas_count;
    }
    if (current_image)
        ui().PopStyleColor(1);
    return number;
}

void draw_library(LutRuntimeState& state, float font_size)
{
    ui().SeparatorText("All LUTs");
    if (ui().BeginChild("LUT List", ImVec2(0, 60 * font_size), false, ImGuiWindowFlags_AlwaysAutoResize)) {
        int number = 0;
        std::vector<LutEntry>& library = lut_library();
        for (size_t position = 0; position < library.size(); ++position)
            number = draw_library_entry(state, library[position], position, number, font_size);
    }
    ui().EndChild();
}

} // namespace

// Process-wide, shared by every runtime, in the order they were added; kept
// in memory and, where the effect has room, in its uniforms.
std::vector<FavouriteEntry>& favourites()
{
    static std::vector<FavouriteEntry> list;
    return list;
}

void choose(LutRuntimeState& state, const LutEntry& entry, int32_t index)
{
    if (state.uniforms.off.value) {
        state.uniforms.off.value = false;
        state.uniforms.off.dirty = true;
        state.rebind = true;
    }
    if (same_path(entry, state.current_entry)) {
        state.uniforms.index.value = index;
        state.uniforms.index.dirty = true;
        return;
    }
    load_atlas(state, entry);
    state.uniforms.source.value = entry.lut_id;
    state.uniforms.index.value = index;
    state.uniforms.tile_size.value = static_cast<uint32_t>(state.current_entry.tile_size);
    state.uniforms.tile_amount.value = static_cast<uint32_t>(state.current_entry.tile_amount);
    state.uniforms.source.dirty = true;
    state.uniforms.index.dirty = true;
    state.uniforms.tile_size.dirty = true;
    state.uniforms.tile_amount.dirty = true;
}

const char* format_name(int32_t channels)
{
    static constexpr const char* names[] = {"NULL", "R8", "RG8", "RGB8", "RGBA8"};
    return channels >= 1 && channels <= 4 ? names[channels] : names[0];
}

void draw_panel(host::EffectRuntime* runtime) noexcept
{
    addon::guarded([runtime] {
        LutRuntimeState* state = find_state(runtime);
        if (!state || !addon::imgui)
            return;
        const float font_size = ui().GetFontSize();
        step_with_wheel(*state);
        intensity_slider(*state);
        off_row(*state);
        draw_favourites(*state, font_size);
        draw_library(*state, font_size);
    });
}

} // namespace lut
