// The screen: overlays drawn in real ImGui frames over the scene, probed in
// the picture at the places the item log gives, driven by mouse and keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "scene.hpp"
#include "screen.hpp"
#include "table_case.hpp"

namespace standin {
// Defined in the standin namespace so gtest finds it through argument-dependent lookup and prints
// colours in failure messages. The int casts keep uint8_t channels from printing as characters.
void PrintTo(const Rgba8& p, std::ostream* os)
{
    *os << "rgba(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}
} // namespace standin

namespace {

using standin::Rgba8;
using testing::HasSubstr;

// The colours the tests expect where the overlays paint their swatches and their clipped
// rectangle.
constexpr Rgba8 magenta{255, 0, 255, 255};
constexpr Rgba8 cyan{0, 255, 255, 255};

// Tests call start themselves, each with its own add-ons, display size and screen options.
class ScreenTest : public testing::Test {
protected:
    // Add-ons are loaded first, then the device and runtime are created, then the effects are
    // loaded. The Screen is built last, from the host as it stands by then.
    void start(const std::vector<const char*>& addons, standin::RuntimeOptions size = {640, 480},
               standin::ScreenOptions options = {})
    {
        for (const char* path : addons) {
            const standin::AddonLoadResult loaded = host.load_addon(path);
            ASSERT_TRUE(loaded.addon) << loaded.error;
        }
        device = &host.create_device();
        runtime = &host.create_effect_runtime(*device, size);
        host.load_effects(*runtime, TEST_EFFECTS_DIR);
        // The screen is held in an optional so it can be built only after the runtimes exist.
        screen.emplace(host, options);
    }

    // Destroys the screen before the fixture's other members, while the host it was built from
    // still exists.
    void TearDown() override { screen.reset(); }

    // If the item is missing, records a non-fatal failure and returns a shared static empty item,
    // so the rest of the test still runs and reports its own failures.
    const standin::DrawnItem& item(std::string_view pattern, const standin::EffectRuntime* of = nullptr)
    {
        const standin::DrawnItem* found = screen->find_item(pattern, of);
        if (!found) {
            ADD_FAILURE() << "no item " << pattern;
            static const standin::DrawnItem none;
            return none;
        }
        return *found;
    }

    static Rgba8 at(const standin::Image& image, float x, float y)
    {
        // Float coordinates are truncated toward zero, e.g. a centre at 30.5 reads pixel 30.
        return standin::pixel_at(image, static_cast<int>(x), static_cast<int>(y));
    }

    std::vector<std::string> log_of(std::string_view source) const
    {
        std::vector<std::string> lines;
        for (const standin::LogEntry& entry : host.log())
            if (entry.source == source)
                lines.push_back(entry.text);
        return lines;
    }

    size_t messages_of(standin::Check check) const
    {
        size_t count = 0;
        for (const standin::ValidationMessage& message : host.validation_messages())
            count += message.check == check ? 1 : 0;
        return count;
    }

    standin::Host host;
    standin::Device* device = nullptr;
    standin::EffectRuntime* runtime = nullptr;
    std::optional<standin::Screen> screen;
};

TEST_F(ScreenTest, DrawsTheOverlaysShapesWhereItsItemsAre)
{
    start({PAINTER});
    // A frame has to run before there is a picture or an item log to probe.
    screen->frames(1);
    const standin::Image picture = screen->picture();
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);

    const standin::DrawnItem& swatch = item("Painter/swatch");
    EXPECT_TRUE(swatch.visible);
    EXPECT_EQ(swatch.max.x - swatch.min.x, 40);
    EXPECT_EQ(at(picture, standin::centre(swatch).x, standin::centre(swatch).y), magenta);

    // The 2x2 texture stretched over 40x40: one texel per quadrant.
    const ImVec2 image = item("Painter/picture").min;
    // The 2x2 texture stretched over 40x40 gives each texel a 20x20 quadrant. Offsets 4 and 35
    // fall well inside each quadrant, away from the boundary at 20.
    EXPECT_EQ(at(picture, image.x + 4, image.y + 4), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(at(picture, image.x + 35, image.y + 4), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(at(picture, image.x + 4, image.y + 35), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(at(picture, image.x + 35, image.y + 35), (Rgba8{255, 255, 255, 255}));

    // The cyan rectangle reaches 200 pixels past the child; the child clips it.
    const standin::DrawnItem& child = item("Painter/clipper");
    const ImVec2 inside = standin::centre(item("Painter/clipper/inside"));
    EXPECT_EQ(at(picture, inside.x, inside.y), cyan);
    // max.x - 1 is the last column inside the child. Two pixels past either edge, or below the
    // bottom, must no longer be cyan, so the clip is exact within that margin.
    EXPECT_EQ(at(picture, child.max.x - 1, inside.y), cyan);
    EXPECT_NE(at(picture, child.max.x + 2, inside.y), cyan);
    EXPECT_NE(at(picture, child.min.x - 2, inside.y), cyan);
    EXPECT_NE(at(picture, inside.x, child.max.y + 2), cyan);

    // Text items carry what was printed.
    EXPECT_TRUE(screen->find_item("Painter/Painted 3"));

    // Outside the window the scene shows, as generated for this size.
    const standin::Image scene = standin::generated_scene(640, 480);
    // 635, 475 is near the bottom-right corner, outside every window, so it must match the
    // generated scene at the same size.
    EXPECT_EQ(at(picture, 635, 475), standin::pixel_at(scene, 635, 475));
}

TEST_F(ScreenTest, DrawsTheWindowTitleInItsTitleBar)
{
    start({PAINTER});
    screen->frames(1);
    const std::optional<standin::WindowPlace> window = screen->window("Painter");
    ASSERT_TRUE(window);
    // The first window is placed 10 pixels from the display's top-left corner.
    EXPECT_EQ(window->pos.x, 10);
    EXPECT_EQ(window->pos.y, 10);
    const standin::Image picture = screen->picture();

    // Text pixels are white; the title bar is one line of the 13-pixel font high.
    const auto white_pixels = [&](float from, float to) {
        int count = 0;
        for (float y = window->pos.y; y < window->pos.y + 19; ++y)
            for (float x = from; x < to; ++x)
                count += at(picture, x, y) == Rgba8{255, 255, 255, 255} ? 1 : 0;
        return count;
    };
    // After the collapse arrow, seven letters of about seven pixels.
    EXPECT_GT(white_pixels(window->pos.x + 20, window->pos.x + 90), 40);
    // From 100 pixels in to two pixels before the right edge there must be no white at all, so
    // nothing else is drawn in the bar.
    EXPECT_EQ(white_pixels(window->pos.x + 100, window->pos.x + window->size.x - 2), 0);
}

TEST_F(ScreenTest, SettingsPanelsShareTheAddOnsWindowUnderTheirNames)
{
    start({PAINTER, PAINTER_PANEL}, {1300, 960});
    screen->frames(1);

    // Windows side by side, each 600 by 900.
    const std::optional<standin::WindowPlace> titled = screen->window("Painter");
    const std::optional<standin::WindowPlace> panels = screen->window("Add-ons");
    ASSERT_TRUE(titled && panels);
    // With a 10-pixel margin and 600-pixel windows, the second window starts at 10 + 600 + 10 =
    // 620.
    EXPECT_EQ(titled->pos.x, 10);
    EXPECT_EQ(panels->pos.x, 620);
    EXPECT_EQ(panels->pos.y, 10);
    EXPECT_EQ(panels->size.x, 600);
    EXPECT_EQ(panels->size.y, 900);

    const standin::DrawnItem& header = item("Add-ons/Painter panel");
    const standin::DrawnItem& swatch = item("Add-ons/Painter panel/swatch");
    // The panel's swatch lies below its header and inside the shared window.
    EXPECT_GT(swatch.min.y, header.max.y);
    EXPECT_GE(swatch.min.x, panels->pos.x);
    const standin::Image picture = screen->picture();
    EXPECT_EQ(at(picture, standin::centre(swatch).x, standin::centre(swatch).y), magenta);

    // Closing the add-on's header stops its panel from being drawn.
    screen->click(standin::centre(header));
    EXPECT_TRUE(screen->find_item("Add-ons/Painter panel"));
    EXPECT_FALSE(screen->find_item("Add-ons/Painter panel/swatch"));
    EXPECT_TRUE(screen->find_item("Painter/swatch"));
}

// A display size and font size, and whether the two windows are expected side by side.
struct LayoutCase {
    const char* name;
    uint32_t width, height;
    float font_size;
    bool side_by_side;
};

using support::PrintTo;

// Combines the screen fixture with a parameter per display case.
class WindowLayout : public ScreenTest, public testing::WithParamInterface<LayoutCase> {};

// Two windows never overlap and stay on the display: side by side while each
// keeps half its width, else one above the other.
TEST_P(WindowLayout, WindowsFitSideBySideOrStacked)
{
    const LayoutCase& c = GetParam();
    // The designated initializer sets only the font size and leaves the other screen options at
    // their defaults.
    start({PAINTER, PAINTER_PANEL}, {c.width, c.height}, standin::ScreenOptions{.font_size = c.font_size});
    screen->frames(1);
    const std::optional<standin::WindowPlace> first = screen->window("Painter");
    const std::optional<standin::WindowPlace> second = screen->window("Add-ons");
    ASSERT_TRUE(first && second);
    for (const standin::WindowPlace& w : {*first, *second}) {
        EXPECT_GE(w.pos.x, 0);
        EXPECT_GE(w.pos.y, 0);
        EXPECT_LE(w.pos.x + w.size.x, static_cast<float>(c.width));
        EXPECT_LE(w.pos.y + w.size.y, static_cast<float>(c.height));
    }
    if (c.side_by_side) {
        EXPECT_EQ(first->pos.y, second->pos.y);
        EXPECT_LT(first->pos.x + first->size.x, second->pos.x);
        // The window width scales with the font, from 600 at size 13. For font 20 the half-width
        // floor is 0.5 * 600 * 20 / 13 - 1, about 460.5; for font 13 it is 299.
        EXPECT_GE(first->size.x, 0.5f * 600 * c.font_size / 13 - 1);
    } else {
        EXPECT_EQ(first->pos.x, second->pos.x);
        EXPECT_LT(first->pos.y + first->size.y, second->pos.y);
    }
}

// Two windows of half width plus margins fit in 1024 even at font 20 (2 * 461.5 is 923). At 640
// wide with font 26, the half width is already 600, and at 400 wide with font 13 two halves need
// 600, so both of those cases stack.
INSTANTIATE_TEST_SUITE_P(Displays, WindowLayout,
                         testing::Values(LayoutCase{"Wide", 1300, 960, 13, true},
                                         LayoutCase{"Small", 1024, 768, 13, true},
                                         LayoutCase{"SmallLargeFont", 1024, 768, 20, true},
                                         LayoutCase{"TinyLargeFont", 640, 480, 26, false},
                                         LayoutCase{"Tiny", 400, 300, 13, false}),
                         support::case_name);

TEST_F(ScreenTest, ClicksReachTheAddOnsWidgets)
{
    start({PAINTER});
    screen->frames(1);
    // A click is acted on in the frame that follows it, and the press is logged then.
    screen->click(standin::centre(item("Painter/Press")));
    screen->frames(1);
    EXPECT_EQ(log_of("Painter").back(), "presses 1");

    // A click outside every window presses nothing.
    screen->click(ImVec2(635, 475));
    screen->frames(1);
    EXPECT_EQ(log_of("Painter").back(), "presses 1");

    // Held down and released away from the button is no press either.
    screen->move_mouse(standin::centre(item("Painter/Press")));
    screen->press(standin::MouseButton::left);
    screen->frames(1);
    screen->move_mouse(ImVec2(635, 475));
    screen->release(standin::MouseButton::left);
    // Two frames, so the release is handled and anything it logged would be visible.
    screen->frames(2);
    EXPECT_EQ(log_of("Painter").back(), "presses 1");
}

TEST_F(ScreenTest, ItemsInPopupsAndCombosAreFoundUnderTheirIds)
{
    start({PAINTER});
    screen->frames(1);
    // Kept as a copy, so its first-frame position can be compared after later frames have run.
    const standin::DrawnItem combo = item("Painter/Mode");
    EXPECT_FALSE(screen->find_item("Painter/Mode/Two"));
    // A pattern has to match whole labels: "Tw" does not match "Two".
    EXPECT_FALSE(screen->find_item("Mode/Tw")) << "patterns match whole labels";

    screen->click(standin::centre(combo));
    // The popup's items are only checked after a second frame, once the popup has sized itself.
    screen->frames(1); // a new popup sizes itself unseen in its first frame
    const standin::DrawnItem& open = item("Painter/Mode");
    // Opening the combo keeps its id and position. Its items are found under the combo's path and
    // sit below it.
    EXPECT_EQ(open.id, combo.id);
    EXPECT_EQ(open.min.y, combo.min.y) << "the combo itself, not its popup";
    const standin::DrawnItem& two = item("Painter/Mode/Two");
    EXPECT_TRUE(two.visible);
    EXPECT_GT(two.min.y, combo.max.y);
    screen->click(standin::centre(two));
    screen->frames(1);
    // Choosing Two logs it exactly once and closes the popup, so the item is gone.
    EXPECT_EQ(std::ranges::count(log_of("Painter"), "mode Two"), 1);
    EXPECT_FALSE(screen->find_item("Painter/Mode/Two"));

    // A right click on Press opens a context menu whose items are found under "menu".
    screen->click(standin::centre(item("Painter/Press")), standin::MouseButton::right);
    screen->frames(1);
    EXPECT_TRUE(item("Painter/menu/Count twice").visible);
    screen->click(standin::centre(item("Painter/menu/Count twice")));
    screen->frames(1);
    EXPECT_EQ(log_of("Painter").back(), "presses 2");
    EXPECT_EQ(screen->find_item(combo.id)->path, "Painter/Mode") << "found by id too";
}

TEST_F(ScreenTest, EachRuntimeHasItsOwnOverlayAndPictureAndAllShareTheInput)
{
    start({PAINTER}, {640, 480});
    // A second runtime of a different size on the same device, with its own overlay and picture.
    standin::EffectRuntime& second = host.create_effect_runtime(*device, {800, 600});
    host.load_effects(second, TEST_EFFECTS_DIR);
    screen->frames(1);

    EXPECT_EQ(screen->picture(runtime).width, 640);
    const standin::Image other = screen->picture(&second);
    ASSERT_EQ(other.width, 800);
    EXPECT_EQ(other.height, 600);
    // The item is looked up in the second runtime's overlay, where its own coordinates apply.
    const ImVec2 swatch = standin::centre(item("Painter/swatch", &second));
    EXPECT_EQ(at(other, swatch.x, swatch.y), magenta);

    // One wheel turn reaches the next frame of every runtime, and only that frame.
    screen->hold(standin::ModifierKey::ctrl, true);
    screen->move_mouse(swatch);
    screen->turn_wheel(1);
    screen->frames(3);
    const std::vector<std::string> lines = log_of("Painter");
    // Ctrl held, the mouse over the swatch, one wheel turn, then three frames. Each of the two
    // runtimes logs the turn once, giving a count of 2, and the two later frames do not repeat it.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "wheel 1 with ctrl"), 2);
}

TEST_F(ScreenTest, SceneIsDrawnBeforeTheEffectsRun)
{
    start({PAINTER});
    standin::Image scene = standin::make_image(2, 2, Rgba8{10, 20, 30, 255});
    // In a 2x2 RGBA image the bottom-right pixel is index 3, whose red byte is at 3 * 4 = 12.
    scene.pixels[12] = 200; // bottom right: (200, 20, 30)
    screen->set_scene(scene);
    screen->frames(1);
    // The 2x2 scene is stretched over 640x480, so 635, 475 lies in the bottom-right quarter and
    // 635, 5 in the top-right one, which keeps the fill colour.
    EXPECT_EQ(at(screen->picture(), 635, 475), (Rgba8{200, 20, 30, 255}));
    EXPECT_EQ(at(screen->picture(), 635, 5), (Rgba8{10, 20, 30, 255}));

    // A pass of the probe effect inverts the back buffer every frame.
    host.add_effect_pass("probe.fx", "Probe", [](standin::EffectRuntime& r) {
        // Copies the back buffer's bytes, replaces each colour byte v with 255 - v, keeps every
        // fourth byte (alpha), and writes the result back.
        std::vector<uint8_t> pixels(r.device().pixels(r.back_buffer()).begin(),
                                    r.device().pixels(r.back_buffer()).end());
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = i % 4 == 3 ? pixels[i] : static_cast<uint8_t>(255 - pixels[i]);
        r.device().write_pixels(r.back_buffer(), std::span<const uint8_t>(pixels));
    });
    screen->frames(2);
    // Inverted, (200, 20, 30) becomes (55, 235, 225), and alpha stays 255.
    EXPECT_EQ(at(screen->picture(), 635, 475), (Rgba8{55, 235, 225, 255}));
}

// A font path, whether the icon should end up in the font, and a substring the single warning must
// contain, or null when no warning is expected.
struct IconCase {
    const char* name;
    const char* font;
    bool icon;
    const char* warning;
};

class IconFont : public ScreenTest, public testing::WithParamInterface<IconCase> {};

TEST_P(IconFont, ResetIconIsInTheFontOrOneWarningSaysWhyNot)
{
    const IconCase& c = GetParam();
    start({PAINTER}, {640, 480}, standin::ScreenOptions{.icon_font = c.font});
    screen->frames(2);
    EXPECT_EQ(screen->has_icon(), c.icon);
    std::vector<std::string> warnings;
    // Log entries at level 2 are the ones gathered as warnings.
    for (const standin::LogEntry& entry : host.log())
        if (entry.level == 2)
            warnings.push_back(entry.text);
    if (c.warning) {
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_THAT(warnings[0], HasSubstr(c.warning));
        EXPECT_THAT(warnings[0], HasSubstr("the reset buttons show no icon"));
    } else {
        EXPECT_TRUE(warnings.empty());
    }
    // The icon is wider than the fallback glyph ImGui draws without it.
    const standin::DrawnItem& label = item("Painter/\xEF\x83\xA2 Reset");
    const float width = label.max.x - label.min.x;
    // The thresholds leave no gap: more than 6 * 7 + 8 = 50 pixels with the icon, at most 49
    // without it.
    if (c.icon)
        EXPECT_GT(width, 6 * 7 + 8);
    else
        EXPECT_LE(width, 6 * 7 + 7);
}

// The cases are the default icon font, a path that does not exist, an existing file that is not a
// font, and an empty path, which asks for no font and so gives no warning.
INSTANTIATE_TEST_SUITE_P(
    Fonts, IconFont,
    testing::Values(IconCase{"Installed", standin::default_icon_font, true, nullptr},
                    IconCase{"Missing", "/nonexistent/fontawesome.ttf", false, "cannot be read"},
                    IconCase{"NotAFont", TEST_EFFECTS_DIR "/probe.fx", false, "is not a TrueType font"},
                    IconCase{"NoneAskedFor", "", false, nullptr}),
    support::case_name);

TEST_F(ScreenTest, OverlayMistakesAreReportedAndTheFrameGoesOn)
{
    start({PAINTER_MESSY, PAINTER_PANEL}, {1300, 960});
    screen->frames(2);

    // Two of each over two frames: one per frame.
    EXPECT_EQ(messages_of(standin::Check::unknown_texture), 2u);
    EXPECT_EQ(messages_of(standin::Check::unbalanced_imgui), 2u);
    for (const standin::ValidationMessage& message : host.validation_messages())
        if (message.check == standin::Check::unbalanced_imgui) {
            // The message names the overlay and its add-on, quotes ImGui's own recovery text, and
            // counts each unclosed kind.
            EXPECT_THAT(message.text, HasSubstr("overlay 'Messy' of add-on 'Messy painter' left ImGui unbalanced"));
            EXPECT_THAT(message.text, HasSubstr("Recovered from missing PopID()"));
            EXPECT_THAT(message.text, HasSubstr("child 'Messy/never ended"));
            EXPECT_THAT(message.text, HasSubstr("1 group not ended; 1 id pushed and not popped; "
                                                "1 colour pushed and not popped"));
        }

    // The next overlay draws as if nothing had happened, at its usual path.
    const standin::DrawnItem& swatch = item("Add-ons/Painter panel/swatch");
    const standin::Image picture = screen->picture();
    EXPECT_EQ(at(picture, standin::centre(swatch).x, standin::centre(swatch).y), magenta);
    const ImVec2 messy = standin::centre(item("Messy/swatch"));
    EXPECT_EQ(at(picture, messy.x, messy.y), magenta);
    // The child that was never ended stays in the path of the items drawn inside it.
    EXPECT_TRUE(screen->find_item("Messy/never popped/never ended/7/inside the child"));
}

} // namespace
