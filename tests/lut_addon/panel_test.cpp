// The LUT add-on's settings panel on the stand-in host's screen: what it
// lists, what clicks, the context menu and Ctrl + wheel choose, and what
// reaches the effect. Widgets are found through the screen's item log,
// colours are probed in the rendered picture, and uniforms are read back
// from the effect. Every test runs in a fresh temporary current directory
// and ends with the host's validation log empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime_state.hpp"
#include "screen.hpp"
#include "standin_host.hpp"
#include "test_files.hpp"
#include "lut_fixture.hpp"
#include "private_record.hpp"

namespace {

namespace fs = std::filesystem;

// Effect file whose uniforms the tests read and write.
constexpr const char* effect = "Roradevu_ZOVODOV.fx";
// Path prefix of the add-on's panel in the screen's item log.
constexpr std::string_view panel = "Add-ons/Roradevu Zovodov";
// Path prefix of the list of images in the item log. Its children are the image headers.
constexpr std::string_view list = "Add-ons/Roradevu Zovodov/LUT List";

// Text after the last slash, or all of it when there is none. "…/LUT List/a.png" gives "a.png".
std::string_view last_segment(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Text before the last slash, or empty when there is none.
std::string_view parent_of(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// What a table row or text says, as drawn, in drawing order.
struct Drawn {
    std::vector<std::string> rows;  // the rows' selectable labels
    std::vector<std::string> texts; // the text in their other columns
};

// The screen is built from the host only after the effects load, so it is held in an optional.
// before_shut_down drops it before the fixture's own shut-down steps.
class LutPanel : public lut_test::LutFixture {
protected:
    std::optional<standin::Screen> screen;

    void before_shut_down() override { screen.reset(); }

    // Scans the folder as it is now and draws the first frame.
    void start()
    {
        // Loading the effects is what scans luts, so files must be written before start().
        const standin::EffectLoadReport report = host.load_effects(*runtime, LUT_EFFECTS_DIR);
        ASSERT_TRUE(report.folder_read()) << report.folder_error;
        screen.emplace(host);
        // One frame draws the panel so its items can be found.
        screen->frames(1);
    }

    void png(const std::string& name, int width, int height, int channels = 3) const
    {
        // Default 3 channels; the file goes in the scanned luts folder.
        lut_test::write_png(luts / name, width, height, channels);
    }

    // a.png holds two lookup tables of 32, b.png three of 64.
    void two_images() const
    {
        // 1024 = 32 * 32 across, and 64 / 32 = 2 tables.
        png("a.png", 1024, 64);
        // 4096 = 64 * 64 across, and 192 / 64 = 3 tables.
        png("b.png", 4096, 192);
    }

    uint32_t uniform(const char* name) const
    {
        const std::vector<uint32_t> values = runtime->uniform_values<uint32_t>(effect, name);
        // 0xDEADBEEF when the uniform is absent, so the check fails instead of indexing an empty
        // vector.
        return values.empty() ? 0xDEADBEEF : values[0];
    }

    int32_t index_uniform() const
    {
        const std::vector<int32_t> values = runtime->uniform_values<int32_t>(effect, "ZOVODOV_ATLAS_IDX");
        // -999 when the index uniform is absent, for the same reason.
        return values.empty() ? -999 : values[0];
    }

    // Chooses an image and table the way a preset does, then writes them.
    void choose_by_preset(const std::string& file_name, int32_t index)
    {
        // The image is named by the CRC-32 of its file name, the same id the scan gives an entry.
        ASSERT_TRUE(runtime->set_uniform_values<uint32_t>(effect, "ZOVODOV_SOURCE_ATLAS", {lut_test::zlib_crc32(file_name)}));
        ASSERT_TRUE(runtime->set_uniform_values<int32_t>(effect, "ZOVODOV_ATLAS_IDX", {index}));
        host.set_current_preset_path(*runtime, "preset.ini");
        // In this frame the add-on acts on the written values; the tests then expect an atlas
        // bound.
        screen->frames(1);
    }

    host::ResourceView bound_atlas_view() const
    {
        // A default view stands for nothing bound under that semantic.
        const auto found = runtime->semantic_bindings().find("ZODOD_ZOVODOV");
        return found == runtime->semantic_bindings().end() ? host::ResourceView{} : found->second.view;
    }

    const lut::LutRuntimeState& state() const
    {
        // Read through the runtime's private data under lut_state_key and dereferenced unchecked,
        // so the state must be stored there when this is called.
        return *support::private_record<const lut::LutRuntimeState>(*runtime, lut::lut_state_key);
    }

    const standin::DrawnItem& item(const std::string& pattern) const
    {
        // On a miss, the failure is recorded and a static empty item is returned, so the caller
        // can go on using a reference.
        const standin::DrawnItem* found = screen->find_item(pattern);
        if (!found) {
            ADD_FAILURE() << "nothing drawn as " << pattern;
            static const standin::DrawnItem none;
            return none;
        }
        return *found;
    }

    bool drawn(const std::string& pattern) const { return screen->find_item(pattern) != nullptr; }

    std::string image_header(const std::string& file_name) const { return std::string(list) + "/" + file_name; }

    void open_image(const std::string& file_name)
    {
        // A click on a header toggles it open or closed.
        screen->click(standin::centre(item(image_header(file_name))));
    }

    // The favourites table's rows and texts.
    Drawn favourites() const
    {
        Drawn contents;
        // The favourites table sits under the panel as "luts". Text items go to texts, the
        // selectable rows to rows, each by its last path segment.
        const std::string table = std::string(panel) + "/luts";
        for (const standin::DrawnItem& i : screen->items())
            if (parent_of(i.path) == table)
                (i.text ? contents.texts : contents.rows).emplace_back(last_segment(i.path));
        return contents;
    }

    // Headers are the non-text items directly under the list.
    static bool is_image_header(const standin::DrawnItem& i) { return !i.text && parent_of(i.path) == list; }
    // The rows and texts of a table, not the preview chips beside the labels.
    static bool is_list_table_item(const standin::DrawnItem& i)
    {
        // Items two levels under a "luts" table inside the list. Names starting with "##" are the
        // chips.
        return i.path.starts_with(list) && last_segment(parent_of(i.path)) == "luts" &&
               !last_segment(i.path).starts_with("##");
    }

    // The rows and texts of one image's table in the list, in drawing order.
    std::vector<const standin::DrawnItem*> table_items_of(const std::string& file_name) const
    {
        // Walks the items in drawing order. Each header switches in_image on or off, so only items
        // between the named header and the next one are kept.
        std::vector<const standin::DrawnItem*> found;
        bool in_image = false;
        for (const standin::DrawnItem& i : screen->items()) {
            if (is_image_header(i))
                in_image = i.path == image_header(file_name);
            else if (in_image && is_list_table_item(i))
                found.push_back(&i);
        }
        return found;
    }

    Drawn tables_of(const std::string& file_name) const
    {
        Drawn contents;
        for (const standin::DrawnItem* i : table_items_of(file_name))
            (i->text ? contents.texts : contents.rows).emplace_back(last_segment(i->path));
        return contents;
    }

    // The row of lookup table k of an image in the list.
    const standin::DrawnItem& row_of(const std::string& file_name, int k) const
    {
        // Only non-text items are rows; the k-th of them is returned, counting from 0.
        int row = 0;
        for (const standin::DrawnItem* i : table_items_of(file_name))
            if (!i->text && row++ == k)
                return *i;
        ADD_FAILURE() << "no row " << k << " of " << file_name << " in the list";
        static const standin::DrawnItem none;
        return none;
    }

    // The detail lines drawn under an open image header.
    std::vector<std::string> details_of(const std::string& file_name) const
    {
        // Collects the text lines directly under the list that follow the named header. It stops
        // at the first item that is not one, such as the next header or a table.
        std::vector<std::string> lines;
        bool after_header = false;
        for (const standin::DrawnItem& i : screen->items()) {
            if (i.path == image_header(file_name)) {
                after_header = true;
                continue;
            }
            if (!after_header)
                continue;
            if (!i.text || parent_of(i.path) != list)
                break;
            lines.emplace_back(last_segment(i.path));
        }
        return lines;
    }

    // Row n of the favourites table: its selectable, never a label text that
    // happens to read n.
    const standin::DrawnItem& favourite_row(int n) const
    {
        // Path of the selectable; the label texts of the same row sit under it too.
        const std::string path = std::string(panel) + "/luts/" + std::to_string(n);
        for (const standin::DrawnItem& i : screen->items())
            if (!i.text && i.path == path)
                return i;
        ADD_FAILURE() << "no favourite row " << n;
        static const standin::DrawnItem none;
        return none;
    }

    // The favourites' rows let the "X" over them take the click, so ImGui
    // only takes a press on a row hovered in the frame before, as it is when
    // a hand moves the mouse there.
    void choose_favourite(int n)
    {
        // Hover in one frame, then press in the next, as the comment above requires. The last
        // frame lets the choice reach the effect.
        screen->move_mouse(standin::centre(favourite_row(n)));
        screen->frames(1);
        screen->click(standin::centre(favourite_row(n)));
        screen->frames(1);
    }

    // Right-click on a row of the list, then "Add to favorites".
    void add_to_favourites(const std::string& file_name, int k)
    {
        // The frame after the right-click draws the context menu, so its item can be found and
        // clicked.
        screen->click(standin::centre(row_of(file_name, k)), standin::MouseButton::right);
        screen->frames(1);
        screen->click(standin::centre(item("##context/Add to favorites")));
        screen->frames(1);
    }

    // Parks the mouse where no widget is hovered, so probed colours show no hover highlight.
    void away_from_widgets() { screen->move_mouse(ImVec2(1200, 900)); }
};

standin::Rgba8 pixel(const standin::Image& picture, ImVec2 at)
{
    // Coordinates are truncated to whole pixels.
    return standin::pixel_at(picture, static_cast<int>(at.x), static_cast<int>(at.y));
}

// The colour a fully opaque ImGui colour of the default style comes out as.
standin::Rgba8 style_colour(ImGuiCol colour)
{
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    // ImGui's default packing puts red in the lowest byte, then green and blue.
    const ImU32 packed = ImGui::ColorConvertFloat4ToU32(style.Colors[colour]);
    return {static_cast<uint8_t>(packed & 0xFF), static_cast<uint8_t>((packed >> 8) & 0xFF),
            static_cast<uint8_t>((packed >> 16) & 0xFF), 255};
}

bool same_colour(standin::Rgba8 a, standin::Rgba8 b)
{
    // One step per channel allows for rounding in rendering; alpha is not compared.
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
}

// A point of a row's background that neither text nor button covers: three
// quarters across, past the short texts at the start of the columns.
ImVec2 row_background(const standin::DrawnItem& row)
{
    // Vertical centre of the row.
    return ImVec2(row.min.x + 0.75f * (row.max.x - row.min.x), standin::centre(row).y);
}

TEST_F(LutPanel, EmptyLibraryShowsHeadingsAndEmptyFavouritesAndList)
{
    // No image is written, so the library is empty.
    start();
    const standin::DrawnItem& favourites_heading = item(std::string(panel) + "/Favorites");
    const standin::DrawnItem& empty = item(std::string(panel) + "/It's empty here...");
    const standin::DrawnItem& all_heading = item(std::string(panel) + "/All LUTs");
    const standin::DrawnItem& child = item(std::string(list));
    EXPECT_LT(favourites_heading.max.y, empty.min.y);
    EXPECT_LT(empty.max.y, all_heading.min.y);
    EXPECT_LT(all_heading.max.y, child.min.y);
    // Sixty lines of the default 13-pixel font.
    EXPECT_FLOAT_EQ(child.max.y - child.min.y, 60 * standin::default_font_size);

    for (const standin::DrawnItem& i : screen->items())
        EXPECT_FALSE(i.path.starts_with(std::string(list) + "/")) << i.path;
    EXPECT_TRUE(favourites().rows.empty());
}

std::vector<std::string> numbers(int from, int count)
{
    std::vector<std::string> out;
    for (int n = from; n < from + count; ++n)
        out.push_back(std::to_string(n));
    return out;
}

// Row numbers run on across images: a.png's two tables are 0 and 1 and b.png's three are 2 to 4.
// Closing a.png leaves b.png's numbers unchanged. Without a catalogue, the labels are the file's
// stem and the table's index within it.
TEST_F(LutPanel, RowsAreNumberedAcrossImagesWhetherOpenOrNot)
{
    two_images();
    start();
    EXPECT_TRUE(tables_of("a.png").rows.empty()); // headers start closed
    EXPECT_TRUE(tables_of("b.png").rows.empty());

    open_image("a.png");
    open_image("b.png");
    EXPECT_LT(item(image_header("a.png")).min.y, item(image_header("b.png")).min.y);
    EXPECT_EQ(tables_of("a.png").rows, numbers(0, 2));
    EXPECT_EQ(tables_of("b.png").rows, numbers(2, 3));
    EXPECT_EQ(tables_of("a.png").texts, (std::vector<std::string>{"a - 0", "a - 1"}));
    EXPECT_EQ(tables_of("b.png").texts, (std::vector<std::string>{"b - 0", "b - 1", "b - 2"}));

    open_image("a.png"); // closes it
    EXPECT_TRUE(tables_of("a.png").rows.empty());
    EXPECT_EQ(tables_of("b.png").rows, numbers(2, 3));
}

TEST_F(LutPanel, ImagesAreListedAndNumberedInNaturalOrder)
{
    // All three images hold one table of 32.
    for (const char* name : {"look10.png", "Look2.png", "a.png"})
        png(name, 1024, 32);
    start();
    std::vector<std::string> headers;
    for (const standin::DrawnItem& i : screen->items())
        if (is_image_header(i))
            headers.emplace_back(last_segment(i.path));
    // "Look2" comes before "look10" by the value of the number, not by character, and the capital
    // L does not send it ahead of "a".
    EXPECT_EQ(headers, (std::vector<std::string>{"a.png", "Look2.png", "look10.png"}));
    for (const char* name : {"a.png", "Look2.png", "look10.png"})
        open_image(name);
    EXPECT_EQ(tables_of("a.png").rows, numbers(0, 1));
    EXPECT_EQ(tables_of("Look2.png").rows, numbers(1, 1));
    EXPECT_EQ(tables_of("look10.png").rows, numbers(2, 1));
}

TEST_F(LutPanel, ImageDetailsGiveSizeGeometryAndFormat)
{
    struct Case {
        const char* name;
        int width;
        int height;
        int channels;
        std::vector<std::string> details;
    };
    const std::vector<Case> cases = {
        {"grey.png", 1024, 32, 1, {"Height: 32 Width: 1024", "32x32x32, Atlas of 1", "Format: R8"}},
        {"grey_alpha.png", 1024, 64, 2, {"Height: 64 Width: 1024", "32x32x32, Atlas of 2", "Format: RG8"}},
        {"rgb.png", 4096, 64, 3, {"Height: 64 Width: 4096", "64x64x64, Atlas of 1", "Format: RGB8"}},
        {"rgba.png", 16, 12, 4, {"Height: 12 Width: 16", "4x4x4, Atlas of 3", "Format: RGBA8"}},
        {"wide.png", 2048, 64, 3, {"Height: 64 Width: 2048", "32x32x64, Atlas of 2", "Format: RGB8"}},
    };
    for (const Case& c : cases)
        png(c.name, c.width, c.height, c.channels);
    // Only wide.png gets catalogue geometry. The others must fit a strip of square tiles of
    // width^(1/2) on their own.
    lut_test::write_bytes(luts / "LUTs.csv", "wide.png,2,32,64,\n");
    start();
    for (const Case& c : cases)
        open_image(c.name);
    for (const Case& c : cases)
        EXPECT_EQ(details_of(c.name), c.details) << c.name;
}

// Within the image already bound, a row click writes only the index. No uint uniform changes and
// no texture is made, so the bound view stays the same.
TEST_F(LutPanel, ClickingARowOfTheLoadedImageChangesOnlyTheIndex)
{
    two_images();
    start();
    choose_by_preset("a.png", 0);
    open_image("a.png");
    open_image("b.png");
    const host::ResourceView a_view = bound_atlas_view();
    ASSERT_NE(a_view, host::ResourceView{});

    host.reset_call_counts();
    screen->click(standin::centre(row_of("a.png", 1)));
    screen->frames(1);
    const standin::CallCounts counts = host.call_counts();
    EXPECT_EQ(counts[standin::Call::set_uniform_value_int], 1u);
    EXPECT_EQ(counts[standin::Call::set_uniform_value_uint], 0u);
    EXPECT_EQ(counts[standin::Call::create_resource], 0u);
    EXPECT_EQ(index_uniform(), 1);
    EXPECT_EQ(uniform("ZOVODOV_SOURCE_ATLAS"), lut_test::zlib_crc32("a.png"));
    EXPECT_EQ(bound_atlas_view(), a_view);
}

// A row of another image loads its texture in the same frame the panel drew and queues the old one
// in retired_textures. The source, tile size, tile amount and index uniforms are written only in
// the next frame.
TEST_F(LutPanel, ClickingARowOfAnotherImageLoadsItAndWritesAllFourAtTheNextFrame)
{
    two_images();
    start();
    choose_by_preset("a.png", 1);
    open_image("a.png");
    open_image("b.png");
    const host::ResourceView a_view = bound_atlas_view();
    ASSERT_NE(a_view, host::ResourceView{});
    const size_t retired_before = state().retired_textures.size();

    host.reset_call_counts();
    screen->click(standin::centre(row_of("b.png", 2)));
    // Chosen while the overlay drew; nothing has reached the effect yet.
    EXPECT_EQ(uniform("ZOVODOV_SOURCE_ATLAS"), lut_test::zlib_crc32("a.png"));
    // The new texture is created during the click's frame itself.
    EXPECT_EQ(host.call_counts()[standin::Call::create_resource], 1u);
    ASSERT_EQ(state().retired_textures.size(), retired_before + 1);
    EXPECT_EQ(state().retired_textures.back().view, a_view);

    host.reset_call_counts();
    screen->frames(1);
    // Three uint uniforms (source, tile size, tile amount) and one int (the index).
    EXPECT_EQ(host.call_counts()[standin::Call::set_uniform_value_uint], 3u);
    EXPECT_EQ(host.call_counts()[standin::Call::set_uniform_value_int], 1u);
    EXPECT_EQ(uniform("ZOVODOV_SOURCE_ATLAS"), lut_test::zlib_crc32("b.png"));
    EXPECT_EQ(index_uniform(), 2);
    EXPECT_EQ(uniform("ZOVODOV_ATLAS_TILE_SIZE"), 64u);
    EXPECT_EQ(uniform("ZOVODOV_ATLAS_TILE_AMT"), 64u);
    const host::ResourceView b_view = bound_atlas_view();
    ASSERT_NE(b_view, host::ResourceView{});
    EXPECT_NE(b_view, a_view);
    // The new texture has the full image size, 4096 x 192.
    const standin::Texture* texture = device->texture(device->get_resource_from_view(b_view));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->desc.width, 4096u);
    EXPECT_EQ(texture->desc.height, 192u);
    // The replaced texture waits out its frames; it is not destroyed yet.
    EXPECT_NE(device->view(a_view), nullptr);
}

// Ctrl + wheel steps b.png's three tables by one with wrap-around, however many notches turn. The
// out-of-range expectations match reducing the index modulo 3 before stepping: 7 gives 1, then 2;
// -7 gives 2, then 1; INT32_MAX gives 1, then 2, without ever computing INT32_MAX + 1.
TEST_F(LutPanel, CtrlWheelOverThePanelStepsThroughTheTablesOfTheImage)
{
    enum class Mouse { over_headings, over_list, outside };
    struct Case {
        const char* name;
        int32_t start;
        float wheel;
        bool ctrl;
        Mouse mouse;
        int32_t index;
    };
    const Case cases[] = {
        {"up from the last wraps to the first", 2, 1, true, Mouse::over_headings, 0},
        {"down from the first wraps to the last", 0, -1, true, Mouse::over_headings, 2},
        {"up in the middle", 1, 1, true, Mouse::over_list, 2},
        {"several notches are one step", 0, 3, true, Mouse::over_headings, 1},
        {"without ctrl nothing", 2, 1, false, Mouse::over_headings, 2},
        {"outside the panel nothing", 2, 1, true, Mouse::outside, 2},
        {"an index past the end comes back in range", 7, 1, true, Mouse::over_headings, 2},
        {"a negative index comes back in range", -7, -1, true, Mouse::over_headings, 1},
        {"the largest index does not overflow", INT32_MAX, 1, true, Mouse::over_headings, 2},
    };
    two_images();
    start();
    open_image("b.png");
    for (const Case& c : cases) {
        choose_by_preset("b.png", c.start);
        ASSERT_EQ(index_uniform(), c.start) << c.name;
        // This point counts as outside the panel.
        ImVec2 at(1000, 500);
        if (c.mouse == Mouse::over_headings)
            at = standin::centre(item(std::string(panel) + "/All LUTs"));
        else if (c.mouse == Mouse::over_list)
            at = standin::centre(row_of("b.png", 0));
        screen->move_mouse(at);
        screen->hold(standin::ModifierKey::ctrl, c.ctrl);
        screen->turn_wheel(c.wheel);
        screen->frames(2); // stepped in the first frame's panel, written in the second
        // Released so the next case starts without Ctrl.
        screen->hold(standin::ModifierKey::ctrl, false);
        EXPECT_EQ(index_uniform(), c.index) << c.name;
        EXPECT_EQ(uniform("ZOVODOV_SOURCE_ATLAS"), lut_test::zlib_crc32("b.png")) << c.name;
    }
}

// The same table can be a favourite twice. Without a catalogue, each favourite shows its file name
// and the table's index in that file.
TEST_F(LutPanel, FavouritesRepeatAndRemovingOneKeepsTheOthersInOrder)
{
    two_images();
    start();
    open_image("a.png");
    open_image("b.png");
    add_to_favourites("a.png", 1);
    add_to_favourites("a.png", 1);
    add_to_favourites("b.png", 0);
    EXPECT_FALSE(drawn(std::string(panel) + "/It's empty here..."));
    Drawn listed = favourites();
    EXPECT_EQ(listed.rows, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(listed.texts, (std::vector<std::string>{"a.png", "1", "a.png", "1", "b.png", "0"}));

    // The X of favourite row 0.
    screen->click(standin::centre(item(std::string(panel) + "/luts/0/X")));
    // The frame of the click removes the first and goes on drawing the ones
    // that moved up, under the numbers they had, so none is skipped.
    listed = favourites();
    EXPECT_EQ(listed.rows, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(listed.texts, (std::vector<std::string>{"a.png", "1", "a.png", "1", "b.png", "0"}));
    screen->frames(1);
    listed = favourites();
    EXPECT_EQ(listed.rows, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(listed.texts, (std::vector<std::string>{"a.png", "1", "b.png", "0"}));

    // The remaining favourites still choose what they name.
    choose_favourite(1);
    EXPECT_EQ(uniform("ZOVODOV_SOURCE_ATLAS"), lut_test::zlib_crc32("b.png"));
    EXPECT_EQ(index_uniform(), 0);
    choose_favourite(0);
    EXPECT_EQ(uniform("ZOVODOV_SOURCE_ATLAS"), lut_test::zlib_crc32("a.png"));
    EXPECT_EQ(index_uniform(), 1);
}

// Once b.png is gone and the effects reload, its header disappears and its favourite reads
// "(missing)". Choosing that favourite still writes its id and index but leaves no atlas bound,
// either in the effect or in the add-on's state.
TEST_F(LutPanel, FavouriteOfAFileSinceGoneShowsAsMissingAndChosenLeavesNoTexture)
{
    two_images();
    start();
    open_image("b.png");
    add_to_favourites("b.png", 1);
    choose_by_preset("a.png", 0);
    ASSERT_NE(bound_atlas_view(), host::ResourceView{});

    fs::remove(luts / "b.png");
    host.reload_effects(*runtime);
    screen->frames(1);
    EXPECT_FALSE(drawn(image_header("b.png")));
    EXPECT_EQ(favourites().texts, (std::vector<std::string>{"b.png (missing)", "1"}));

    choose_favourite(0);
    EXPECT_EQ(bound_atlas_view(), host::ResourceView{});
    EXPECT_EQ(state().atlas_view, host::ResourceView{});
    EXPECT_EQ(uniform("ZOVODOV_SOURCE_ATLAS"), lut_test::zlib_crc32("b.png"));
    EXPECT_EQ(index_uniform(), 1);
}

// The catalogue names only the first of a.png's two tables, and the second falls back to "a - 1".
// In favourites, a named table shows its label while an unnamed one shows its bare index.
TEST_F(LutPanel, CatalogueLabelsNameTheTablesTheyCoverAndNumbersTheRest)
{
    png("a.png", 1024, 64);
    lut_test::write_bytes(luts / "LUTs.csv", "a.png,2,32,32,Warm\n");
    start();
    open_image("a.png");
    EXPECT_EQ(tables_of("a.png").texts, (std::vector<std::string>{"Warm", "a - 1"}));

    add_to_favourites("a.png", 1);
    add_to_favourites("a.png", 0);
    EXPECT_EQ(favourites().texts, (std::vector<std::string>{"a.png", "1", "a.png", "Warm"}));
}

// A catalogue written in the narrow code page the process sees file names in
// (1252 under Wine, UTF-8 on Linux): its key matches an accented file name,
// its labels are drawn byte for byte, and the image's id is the CRC of the
// narrow name.
TEST_F(LutPanel, AccentedCatalogueKeyAndLabelsInTheNarrowCodePage)
{
#ifdef _WIN32
    const std::string name = "caf\xe9.png";
#else
    const std::string name = "caf\xc3\xa9.png";
#endif
    // The file is created from a UTF-8 path, and the scan sees it under the narrow name above.
    lut_test::write_png(luts / fs::path(u8"caf\u00e9.png"), 1024, 64, 3);
    // The labels are written as single bytes whatever the platform; no conversion happens on the
    // way to the screen.
    lut_test::write_bytes(luts / "LUTs.csv", name + ",2,32,32,Cr\xe8me\\0Br\xfbl\xe9" "e\n");
    start();
    open_image(name);
    EXPECT_EQ(tables_of(name).texts, (std::vector<std::string>{"Cr\xe8me", "Br\xfbl\xe9" "e"}));

    screen->click(standin::centre(row_of(name, 1)));
    screen->frames(1);
    EXPECT_EQ(index_uniform(), 1);
    // The id is the CRC-32 of the narrow name's bytes.
    EXPECT_EQ(uniform("ZOVODOV_SOURCE_ATLAS"), lut_test::zlib_crc32(name));
}

// An unreadable file gets one text line instead of a header. Its glyphs are red, with no green or
// blue. Neither click reaches the host or opens the context menu, and the current entry stays
// a.png.
TEST_F(LutPanel, UnreadableImageIsListedInRedAndCannotBeChosen)
{
    png("a.png", 1024, 64);
    lut_test::write_bytes(luts / "bad.png", "not an image at all");
    start();
    choose_by_preset("a.png", 1);
    const std::string line = std::string(list) + "/bad.png unable to read";
    ASSERT_TRUE(drawn(line));
    EXPECT_FALSE(drawn(image_header("bad.png")));

    away_from_widgets();
    screen->frames(1);
    const standin::Image picture = screen->picture();
    const standin::DrawnItem& text = item(line);
    int red = 0;
    int other = 0;
    for (int y = static_cast<int>(text.min.y); y < static_cast<int>(text.max.y); ++y)
        for (int x = static_cast<int>(text.min.x); x < static_cast<int>(text.max.x); ++x) {
            const standin::Rgba8 p = standin::pixel_at(picture, x, y);
            // Strong red with little green or blue counts as red; anything with much green or blue
            // counts against. Dark background pixels count as neither.
            if (p.r > 120 && p.g < 40 && p.b < 40)
                ++red;
            else if (p.g > 120 || p.b > 120)
                ++other;
        }
    EXPECT_GT(red, 50);
    EXPECT_EQ(other, 0);

    host.reset_call_counts();
    screen->click(standin::centre(text));
    screen->click(standin::centre(text), standin::MouseButton::right);
    screen->frames(1);
    EXPECT_FALSE(drawn("##context/Add to favorites"));
    // Reading the state through private data is the only host call allowed.
    EXPECT_EQ(host.call_counts().total_except(standin::Call::get_private_data), 0u)
        << host.call_counts().describe();
    EXPECT_EQ(state().current_entry.path.filename(), "a.png");
}

// The current table is a.png's 1. Only its list row, a.png's header and the favourite naming it
// get the active-tab colour; the same index in b.png does not.
TEST_F(LutPanel, CurrentTableAndImageAreHighlighted)
{
    two_images();
    start();
    open_image("a.png");
    open_image("b.png");
    choose_by_preset("a.png", 1);
    add_to_favourites("a.png", 1);
    add_to_favourites("b.png", 0);
    away_from_widgets();
    screen->frames(1);

    const standin::Image picture = screen->picture();
    const standin::Rgba8 highlight = style_colour(ImGuiCol_TabActive);
    struct Case {
        const char* what;
        const standin::DrawnItem& drawn_item;
        bool highlighted;
    };
    const Case cases[] = {
        {"current row of the list", row_of("a.png", 1), true},
        {"other row of its image", row_of("a.png", 0), false},
        {"same index of another image", row_of("b.png", 1), false},
        {"current image's header", item(image_header("a.png")), true},
        {"other image's header", item(image_header("b.png")), false},
        {"favourite of the current table", favourite_row(0), true},
        {"other favourite", favourite_row(1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(same_colour(pixel(picture, row_background(c.drawn_item)), highlight), c.highlighted) << c.what;
}

// With the panel open and nothing changing, a frame calls nothing on the host except to fetch the
// state.
TEST_F(LutPanel, FrameWithThePanelOpenAsksTheHostForNothingButTheState)
{
    two_images();
    start();
    choose_by_preset("a.png", 0);
    open_image("a.png");
    open_image("b.png");
    add_to_favourites("a.png", 1);
    away_from_widgets();
    screen->frames(1);
    host.reset_call_counts();
    screen->frames(1);
    EXPECT_EQ(host.call_counts().total_except(standin::Call::get_private_data), 0u)
        << host.call_counts().describe();
}

TEST_F(LutPanel, RuntimeWithoutStateDrawsAnEmptyPanel)
{
    png("a.png", 1024, 64);
    start();
    uint64_t saved = 0;
    // Kept so it can be put back before the fixture shuts down.
    runtime->get_private_data(lut::lut_state_key, &saved);
    ASSERT_NE(saved, 0u);
    // A zero under the key means the runtime has no state. The panel then draws its window but
    // none of its contents.
    runtime->set_private_data(lut::lut_state_key, 0);
    screen->frames(1);
    EXPECT_TRUE(drawn(std::string(panel)));
    EXPECT_FALSE(drawn(std::string(panel) + "/Favorites"));
    EXPECT_FALSE(drawn(std::string(list)));
    runtime->set_private_data(lut::lut_state_key, saved);
}

} // namespace
