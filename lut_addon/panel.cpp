#include "panel.hpp"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "addon_binding.hpp"
#include "atlas_texture.hpp"
#include "catalogue.hpp"
#include "file_names.hpp"
#include "library.hpp"

namespace lut {

namespace {

const ImVec4 stripe_a(1, 1, 1, 0);
const ImVec4 stripe_b(1, 1, 1, 0.03f);
const ImVec4 error_colour(1, 0, 0, 1);

// Keeps the context menus' IDs clear of the row numbers pushed around each
// image's table.
constexpr unsigned context_id_offset = 133333337;

const host::ImGuiFunctionTable& ui()
{
    return *addon::imgui;
}

void text(const char* format, ...) IM_FMTARGS(1);
void text(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ui().TextV(format, args);
    va_end(args);
}

void text_coloured(const ImVec4& colour, const char* format, ...) IM_FMTARGS(2);
void text_coloured(const ImVec4& colour, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ui().TextColoredV(colour, format, args);
    va_end(args);
}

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
    return same_path(entry, state.current_entry) && index == state.index.value;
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
    try {
        choose(state, entry, index);
    } catch (...) {
    }
}

void add_favourite(const LutEntry& entry, int32_t index)
{
    try {
        favourites().push_back({entry, index});
    } catch (...) {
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
    state.index.value = wrapped_index(int64_t{state.index.value} + step, count);
    state.index.dirty = true;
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
    text("%s", name.c_str());
    ui().TableNextColumn();
    if (const std::string* label = catalogue_label(find_record(lut_catalogue(), name), favourite.atlas_index))
        text("%s", label->c_str());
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
        if (draw_favourite_row(state, list[position], position, static_cast<int>(row)))
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
        else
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
                           int number)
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
            add_favourite(entry, k);
            ui().CloseCurrentPopup();
        }
        ui().EndPopup();
    }
    ui().PopID();

    ui().TableNextColumn();
    if (const std::string* label = catalogue_label(names.record, k))
        text("%s", label->c_str());
    else
        text("%s - %d", names.stem.c_str(), k);
}

// Returns the running number after the image's rows.
int draw_lookup_tables(LutRuntimeState& state, const LutEntry& entry, const ImageNames& names, int number)
{
    text("Height: %d Width: %d", entry.height, entry.width);
    text("%dx%dx%d, Atlas of %d", entry.tile_size, entry.tile_size, entry.tile_amount, entry.atlas_count);
    text("Format: %s", format_name(entry.channels));
    ui().Separator();
    ui().PushID_int(number);
    if (ui().BeginTable("luts", 2, ImGuiTableFlags_BordersInnerV, ImVec2(0, 0), 0)) {
        ui().TableSetupColumn("Index", ImGuiTableColumnFlags_WidthFixed, 40, 0);
        for (int32_t k = 0; k < entry.atlas_count; ++k)
            draw_lookup_table_row(state, entry, names, k, number++);
        ui().EndTable();
    }
    ui().PopID();
    return number;
}

// Returns the running number after the image's rows, drawn or not.
int draw_library_entry(LutRuntimeState& state, const LutEntry& entry, size_t position, int number)
{
    const bool current_image = same_path(entry, state.current_entry);
    if (current_image)
        ui().PushStyleColor(ImGuiCol_Header, highlight_colour());
    const PathNames& path_names = library_names().at(position, entry.path);
    const ImageNames names{path_names.file_name, path_names.stem,
                           find_record(lut_catalogue(), path_names.file_name)};
    if (!entry.readable) {
        text_coloured(error_colour, "%s unable to read", names.file_name.c_str());
    } else if (ui().CollapsingHeader(names.file_name.c_str(), 0)) {
        number = draw_lookup_tables(state, entry, names, number);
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
        const std::vector<LutEntry>& library = lut_library();
        for (size_t position = 0; position < library.size(); ++position)
            number = draw_library_entry(state, library[position], position, number);
    }
    ui().EndChild();
}

} // namespace

std::vector<FavouriteEntry>& favourites()
{
    static std::vector<FavouriteEntry> list;
    return list;
}

void choose(LutRuntimeState& state, const LutEntry& entry, int32_t index)
{
    if (same_path(entry, state.current_entry)) {
        state.index.value = index;
        state.index.dirty = true;
        return;
    }
    load_atlas(state, entry);
    state.source.value = entry.lut_id;
    state.index.value = index;
    state.tile_size.value = static_cast<uint32_t>(state.current_entry.tile_size);
    state.tile_amount.value = static_cast<uint32_t>(state.current_entry.tile_amount);
    state.source.dirty = true;
    state.index.dirty = true;
    state.tile_size.dirty = true;
    state.tile_amount.dirty = true;
}

const char* format_name(int32_t channels)
{
    static constexpr const char* names[] = {"NULL", "R8", "RG8", "RGB8", "RGBA8"};
    return channels >= 1 && channels <= 4 ? names[channels] : names[0];
}

void draw_panel(host::EffectRuntime* runtime) noexcept
{
    LutRuntimeState* state = find_state(runtime);
    if (!state || !addon::imgui)
        return;
    try {
        const float font_size = ui().GetFontSize();
        step_with_wheel(*state);
        draw_favourites(*state, font_size);
        draw_library(*state, font_size);
    } catch (...) {
        // Out of memory for a file name: no exception may reach the host.
    }
}

} // namespace lut
