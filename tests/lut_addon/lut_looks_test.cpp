// The LUT add-on's settings beyond the four uniforms, through the stand-in
// host with the LUT effect's pass: .cube tables on the picture, intensity and
// the no-table choice, favourites kept in the preset, the preview chips and
// the reason an entry gives on hover. Each session is a fresh host that loads
// the add-on anew, as a new run of the host would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "companion_passes.hpp"
#include "preview_chips.hpp"
#include "runtime_preset.hpp"
#include "screen.hpp"
#include "standin_host.hpp"
#include "test_files.hpp"
#include "validation.hpp"

namespace {

namespace fs = std::filesystem;

// The effect file copied into each test's effects folder, the path prefix of the add-on's list
// items on the screen, and the default back buffer size.
constexpr const char* effect = "Roradevu_ZOVODOV.fx";
constexpr const char* list = "Add-ons/Roradevu Zovodov/LUT List";
constexpr standin::RuntimeOptions display{640, 480};

// Writes a .cube text with red varying fastest, then green, then blue. Each component is
// curve(index / (n - 1)), so with n = 2 the eight rows are the cube's corners at 0 and 1.
std::string cube_of(int n, double (*curve)(double))
{
    std::string text = "LUT_3D_SIZE " + std::to_string(n) + "\n";
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                text += std::to_string(curve(r / double(n - 1))) + " " + std::to_string(curve(g / double(n - 1))) +
                        " " + std::to_string(curve(b / double(n - 1))) + "\n";
    return text;
}

double same(double v)
{
    return v;
}

// Maps each level to its complement, so a table built from it turns every colour into its
// negative.
double inverse(double v)
{
    return 1.0 - v;
}

// Every colour level in every channel somewhere.
standin::Image scene(standin::RuntimeOptions size)
{
    standin::Image image;
    image.width = static_cast<int>(size.width);
    image.height = static_cast<int>(size.height);
    image.pixels.resize(static_cast<size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            // Red ramps from 0 to 255 across the width and green from 0 to 255 down the height.
            // Blue is (x + y) * 7 truncated to a byte, so it wraps many times; alpha is always
            // opaque.
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / (image.width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / (image.height - 1));
            p[2] = static_cast<uint8_t>((x + y) * 7);
            p[3] = 255;
        }
    return image;
}

// Companion passes are attached before the add-on loads. Then a device and runtime are made, the
// effects are loaded, and one frame of the scene is drawn so the add-on has run once.
struct Session {
    explicit Session(const fs::path& effects, standin::RuntimeOptions size = display) : picture_in(scene(size))
    {
        standin::attach_companion_passes(host);
        const standin::AddonLoadResult loaded = host.load_addon(LUT_ADDON);
        EXPECT_TRUE(loaded.addon) << loaded.error;
        runtime = &host.create_effect_runtime(host.create_device(), size);
        host.load_effects(*runtime, effects);
        screen.emplace(host);
        screen->set_scene(picture_in);
        screen->frames(1);
    }
    // The screen holds the host, so it is dropped before shutdown. The validation log is read
    // afterwards, so a problem reported during teardown also fails the test.
    ~Session()
    {
        screen.reset();
        host.shut_down();
        EXPECT_EQ(support::validation_log(host), "");
    }

    std::vector<uint8_t> back_buffer() const
    {
        const std::span<const uint8_t> pixels = runtime->device().pixels(runtime->back_buffer());
        return {pixels.begin(), pixels.end()};
    }

    // The atlas is named by the zlib CRC of the bare file name, which is what lut_id gives for any
    // path ending in that name. A current preset path is then set and a frame drawn.
    void choose_by_preset(const std::string& file_name)
    {
        ASSERT_TRUE(runtime->set_uniform_values<uint32_t>(effect, "ZOVODOV_SOURCE_ATLAS",
                                                          {lut_test::zlib_crc32(file_name)}));
        host.set_current_preset_path(*runtime, "preset.ini");
        screen->frames(1);
    }

    // ASSERT cannot return a reference, so a missing item records a non-fatal failure and returns
    // a static empty item, letting the test carry on.
    const standin::DrawnItem& item(const std::string& pattern) const
    {
        const standin::DrawnItem* found = screen->find_item(pattern);
        if (!found) {
            ADD_FAILURE() << "nothing drawn as " << pattern;
            static const standin::DrawnItem none;
            return none;
        }
        return *found;
    }

    // Clicks the item's centre, then draws a frame so the click is handled before the next check.
    void click(const std::string& pattern, standin::MouseButton button = standin::MouseButton::left)
    {
        screen->click(standin::centre(item(pattern)), button);
        screen->frames(1);
    }

    // Table `row` of the image whose rows start at `first`, to the favourites.
    void add_favourite(int first, int row)
    {
        const std::string table = std::string(list) + "/" + std::to_string(first) + "/luts/";
        click(table + std::to_string(row), standin::MouseButton::right);
        click("##context/Add to favorites");
    }

    // Text items under the favourites table, in drawn order. Each favourite yields two texts: the
    // file name, then either the table's title or its index within the image.
    std::vector<std::string> favourite_texts() const
    {
        const std::string table = "Add-ons/Roradevu Zovodov/luts/";
        std::vector<std::string> texts;
        for (const standin::DrawnItem& i : screen->items())
            if (i.text && i.path.starts_with(table))
                texts.push_back(i.path.substr(table.size()));
        return texts;
    }

    // A binding with a zero view handle counts as nothing bound.
    bool bound() const
    {
        const auto found = runtime->semantic_bindings().find("ZODOD_ZOVODOV");
        return found != runtime->semantic_bindings().end() && found->second.view.handle != 0;
    }

    standin::Image picture_in;
    standin::Host host;
    standin::EffectRuntime* runtime = nullptr;
    std::optional<standin::Screen> screen;
};

// Alpha bytes, every fourth byte, are compared unchanged, and the others against expected(b[i]).
// Bytes are promoted to int, so differences never wrap. A size mismatch starts at 256, above any
// byte difference, so the bounds in the checks fail.
int largest_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                       uint8_t (*expected)(uint8_t) = [](uint8_t v) { return v; })
{
    int largest = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(a[i] - (i % 4 == 3 ? b[i] : expected(b[i]))));
    return largest;
}

// identity.cube is a 17-point identity table, and invert.cube is a 2-point negative whose TITLE,
// Negative, is shown in the favourites.
class LutLooks : public testing::Test {
protected:
    lut_test::TempFolder root;
    lut_test::CurrentDirectory in_root{root.path()};
    fs::path luts = root.path() / "LUTs";
    fs::path effects = root.path() / "effects";
    fs::path preset = root.path() / "preset.ini";

    void SetUp() override
    {
        fs::create_directory(luts);
        fs::create_directory(effects);
        fs::copy_file(fs::path(LUT_EFFECTS_DIR) / effect, effects / effect);
        lut_test::write_bytes(luts / "identity.cube", cube_of(17, same));
        lut_test::write_bytes(luts / "invert.cube", "TITLE \"Negative\"\n" + cube_of(2, inverse));
    }

    // A fatal assertion here only leaves this helper; the calling test goes on running.
    void save(Session& s) const
    {
        std::string error;
        ASSERT_TRUE(standin::save_preset(*s.runtime, preset, error)) << error;
    }

    void load(Session& s) const
    {
        ASSERT_TRUE(standin::load_preset(s.host, *s.runtime, preset).loaded);
        s.screen->frames(1);
    }
};

TEST_F(LutLooks, AnIdentityCubeLeavesThePictureAndAnInvertingOneInvertsIt)
{
    Session s(effects);
    s.choose_by_preset("identity.cube");
    ASSERT_TRUE(s.bound());
    EXPECT_LE(largest_difference(s.back_buffer(), s.picture_in.pixels), 1);

    s.choose_by_preset("invert.cube");
    // The tile size follows the cube's edge, so the 2-point table gives 2.
    EXPECT_EQ(s.runtime->uniform_values<uint32_t>(effect, "ZOVODOV_ATLAS_TILE_SIZE").at(0), 2u);
    EXPECT_LE(largest_difference(s.back_buffer(), s.picture_in.pixels,
                                 [](uint8_t v) { return static_cast<uint8_t>(255 - v); }),
              1);
}

// With v blended halfway towards 255 - v, every colour byte lands at 127.5 whatever its input, so
// 128 is within 1 everywhere.
TEST_F(LutLooks, IntensityAndNoTableComeBackFromThePreset)
{
    const auto half = [](uint8_t) { return uint8_t{128}; }; // halfway between v and 255 - v
    {
        Session s(effects);
        s.choose_by_preset("invert.cube");
        ASSERT_TRUE(s.runtime->set_uniform_values<float>(effect, "ZOVODOV_INTENSITY", {0.5f}));
        s.host.set_current_preset_path(*s.runtime, "half.ini");
        s.screen->frames(1);
        EXPECT_LE(largest_difference(s.back_buffer(), s.picture_in.pixels, half), 1);
        save(s);
    }
    {
        // A fresh host binds nothing until the preset is loaded. Loading it restores both the
        // table and the intensity.
        Session s(effects);
        EXPECT_FALSE(s.bound());
        load(s);
        EXPECT_FLOAT_EQ(s.runtime->uniform_values<float>(effect, "ZOVODOV_INTENSITY").at(0), 0.5f);
        EXPECT_LE(largest_difference(s.back_buffer(), s.picture_in.pixels, half), 1);

        // Reset to default from the slider's menu: the whole look again.
        s.click("Add-ons/Roradevu Zovodov/Intensity/##", standin::MouseButton::right);
        // Resetting returns intensity to 1.0, so the full inversion must come back.
        s.click("Intensity/##context/\xEF\x83\xA2 Reset to default");
        s.screen->frames(1);
        EXPECT_FLOAT_EQ(s.runtime->uniform_values<float>(effect, "ZOVODOV_INTENSITY").at(0), 1.0f);
        EXPECT_LE(largest_difference(s.back_buffer(), s.picture_in.pixels,
                                     [](uint8_t v) { return static_cast<uint8_t>(255 - v); }),
                  1);

        // Choosing no table both unbinds the atlas and sets the OFF uniform, and the picture must
        // then match exactly.
        s.click("Add-ons/Roradevu Zovodov/No lookup table");
        s.screen->frames(1);
        EXPECT_FALSE(s.bound());
        EXPECT_TRUE(s.runtime->uniform_values<bool>(effect, "ZOVODOV_OFF").at(0));
        EXPECT_EQ(largest_difference(s.back_buffer(), s.picture_in.pixels), 0);
        save(s);
    }
    Session s(effects);
    load(s);
    EXPECT_FALSE(s.bound());
    EXPECT_EQ(largest_difference(s.back_buffer(), s.picture_in.pixels), 0);
    // Choosing a table switches the look back on.
    s.click(std::string(list) + "/invert.cube");
    // Row 1 under the image whose rows start at 1 is invert.cube's only table.
    s.click(std::string(list) + "/1/luts/1");
    s.screen->frames(1);
    EXPECT_TRUE(s.bound());
    EXPECT_FALSE(s.runtime->uniform_values<bool>(effect, "ZOVODOV_OFF").at(0));
    EXPECT_LE(largest_difference(s.back_buffer(), s.picture_in.pixels,
                                 [](uint8_t v) { return static_cast<uint8_t>(255 - v); }),
              1);
}

TEST_F(LutLooks, ThePassLetsThePictureThroughWhileOffEvenWithAnAtlasBound)
{
    Session s(effects);
    s.choose_by_preset("invert.cube");
    // Set behind the add-on's back: it binds no texture only once it reads the value.
    ASSERT_TRUE(s.runtime->set_uniform_values<bool>(effect, "ZOVODOV_OFF", {true}));
    s.screen->frames(1);
    EXPECT_TRUE(s.bound());
    EXPECT_EQ(largest_difference(s.back_buffer(), s.picture_in.pixels), 0);
}

TEST_F(LutLooks, FavouritesSurviveAPresetRoundTripIntoAFreshHost)
{
    lut_test::write_png(luts / "strip.png", 1024, 64, 3); // two tables of 32
    {
        Session s(effects);
        EXPECT_EQ(s.favourite_texts(), std::vector<std::string>{});
        // Picking row 3 shows as index 1 of strip.png, and row 2 as index 0. The favourites keep
        // the order they were added in.
        s.click(std::string(list) + "/strip.png"); // rows 2 and 3, after the two tables
        s.add_favourite(2, 3);
        s.click(std::string(list) + "/invert.cube");
        s.add_favourite(1, 1);
        s.add_favourite(2, 2);
        ASSERT_EQ(s.favourite_texts(),
                  (std::vector<std::string>{"strip.png", "1", "invert.cube", "Negative", "strip.png", "0"}));
        s.screen->frames(1);
        EXPECT_EQ(s.runtime->uniform_values<uint32_t>(effect, "ZOVODOV_FAVORITE_COUNT").at(0), 3u);
        save(s);
    }
    // invert.cube is removed before the next session, so its favourite loads as missing but keeps
    // its index 0.
    fs::remove(luts / "invert.cube");
    Session s(effects);
    EXPECT_EQ(s.favourite_texts(), std::vector<std::string>{}); // nothing kept outside the preset
    load(s);
    EXPECT_EQ(s.favourite_texts(),
              (std::vector<std::string>{"strip.png", "1", "LUT (missing)", "0", "strip.png", "0"}));

    // Removing the missing one is written back at the next frame.
    s.click("Add-ons/Roradevu Zovodov/luts/1/X");
    s.screen->frames(1);
    EXPECT_EQ(s.favourite_texts(), (std::vector<std::string>{"strip.png", "1", "strip.png", "0"}));
    EXPECT_EQ(s.runtime->uniform_values<uint32_t>(effect, "ZOVODOV_FAVORITE_COUNT").at(0), 2u);
    const std::vector<uint32_t> pair = s.runtime->uniform_values<uint32_t>(effect, "ZOVODOV_FAVORITES_0");
    EXPECT_EQ(pair, (std::vector<uint32_t>{lut_test::zlib_crc32("strip.png"), 1, lut_test::zlib_crc32("strip.png"), 0}));
}

// Eight uniforms of two pairs each give room for sixteen favourites, shown as 32 texts. With the
// list full, adding one more leaves both the list and the count alone.
TEST_F(LutLooks, SixteenFavouritesAreAllTheEffectKeeps)
{
    Session s(effects, {1280, 960}); // room for the list below sixteen favourites
    const uint32_t id = lut_test::zlib_crc32("invert.cube");
    for (int slot = 0; slot < 8; ++slot)
        ASSERT_TRUE(s.runtime->set_uniform_values<uint32_t>(effect, ("ZOVODOV_FAVORITES_" + std::to_string(slot)).c_str(),
                                                            {id, 0, id, 0}));
    // A count past the uniforms, as a hand-edited preset may hold.
    ASSERT_TRUE(s.runtime->set_uniform_values<uint32_t>(effect, "ZOVODOV_FAVORITE_COUNT", {40}));
    s.host.set_current_preset_path(*s.runtime, "many.ini");
    s.screen->frames(1);
    EXPECT_EQ(s.favourite_texts().size(), 2u * 16);

    s.click(std::string(list) + "/invert.cube");
    s.add_favourite(1, 1);
    s.screen->frames(1);
    EXPECT_EQ(s.favourite_texts().size(), 2u * 16);
    EXPECT_EQ(s.runtime->uniform_values<uint32_t>(effect, "ZOVODOV_FAVORITE_COUNT").at(0), 40u); // nothing changed
}

TEST_F(LutLooks, APresetFromBeforeTheFavouritesGivesAnEmptyList)
{
    {
        Session s(effects);
        s.choose_by_preset("identity.cube");
        save(s);
    }
    // Drop the favourites' lines, as a preset saved before them has none.
    std::string text = lut_test::read_bytes(preset);
    std::string kept;
    // When no newline is left, find returns npos, which min turns into the text's size, and at =
    // end + 1 then ends the loop. Every kept line gets a newline.
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        if (line.find("FAVORITE") == std::string::npos)
            kept += line + "\n";
        at = end + 1;
    }
    // Checks that at least one line was actually dropped.
    ASSERT_NE(kept, text);
    lut_test::write_bytes(preset, kept);
    Session s(effects);
    load(s);
    EXPECT_TRUE(s.bound());
    EXPECT_EQ(s.favourite_texts(), std::vector<std::string>{});
}

TEST_F(LutLooks, ChipsShowColoursThroughTheStripAndBrokenFilesSayWhyOnHover)
{
    lut_test::write_bytes(luts / "late.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 x\n");
    Session s(effects);
    s.click(std::string(list) + "/invert.cube");
    s.screen->move_mouse(ImVec2(630, 470));
    s.screen->frames(1);
    const standin::Image picture = s.screen->picture();
    static const char* const chips[] = {"##skin", "##sky", "##foliage", "##dark", "##mid", "##light", "##red"};
    // Through the inverting table, each chip's centre pixel must show 255 minus that chip's input
    // in every channel, within 1.
    for (int c = 0; c < lut::preview_chip_count; ++c) {
        const standin::DrawnItem& chip = s.item(std::string(list) + "/1/luts/" + chips[c]);
        const ImVec2 at = standin::centre(chip);
        const standin::Rgba8 p = standin::pixel_at(picture, static_cast<int>(at.x), static_cast<int>(at.y));
        const auto& input = lut::preview_chip_inputs[static_cast<size_t>(c)];
        EXPECT_NEAR(p.r, 255 - input[0], 1) << chips[c];
        EXPECT_NEAR(p.g, 255 - input[1], 1) << chips[c];
        EXPECT_NEAR(p.b, 255 - input[2], 1) << chips[c];
    }

    // The header reads fine; opening it finds line 9 broken.
    s.click(std::string(list) + "/late.cube");
    const std::string line = std::string(list) + "/late.cube unable to read";
    s.screen->move_mouse(standin::centre(s.item(line)));
    s.screen->frames(1);
    EXPECT_NE(s.screen->find_item(std::string(list) + "/tooltip/bad .cube line 9: not a number"), nullptr);
}

// Two frames let the earlier edits be written back. After the counts are reset, a frame without
// edits may call only get_private_data on the host, even while a broken entry is hovered.
TEST_F(LutLooks, AFrameWithoutEditsAsksTheHostForNothingButTheState)
{
    lut_test::write_bytes(luts / "bad.cube", "LUT_3D_SIZE 1\n");
    Session s(effects);
    s.choose_by_preset("invert.cube");
    s.click(std::string(list) + "/invert.cube");
    s.add_favourite(1, 1);
    s.screen->move_mouse(standin::centre(s.item(std::string(list) + "/bad.cube unable to read")));
    s.screen->frames(2);
    s.host.reset_call_counts();
    s.screen->frames(1);
    EXPECT_EQ(s.host.call_counts().total_except(standin::Call::get_private_data), 0u)
        << s.host.call_counts().describe();
}

} // namespace
