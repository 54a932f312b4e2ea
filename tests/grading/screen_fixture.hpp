// screen_fixture.hpp - the VarorerAddon window on the stand-in host's screen,
// for tests of the editor window, its widgets, the hue disc and the scopes.
//
//   class MyTest : public grading_test::ScreenFixture {};
//   TEST_F(MyTest, X) {
//       start();                                   // add-on, runtime, effects, one frame
//       const standin::DrawnItem& disc = item("colorista");
//       drag(point, target);                       // press, move, release: three frames
//       drag(point, target, 10);                   // the move in ten frames
//       pixel(ImVec2(x, y));                       // the last frame's picture
//   }
//
// By default the display and the window are tall enough that every section
// shows without scrolling. The histogram texture holds `histogram_texels` whenever
// the effects finish (zeros until set).
#pragma once

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/grading_state.hpp"
#include "effect_variant.hpp"
#include "screen.hpp"
#include "addon_fixture.hpp"
#include "standin_host.hpp"
#include "private_record.hpp"

namespace grading_test {

inline constexpr standin::RuntimeOptions tall_display{1000, 2600};
inline const ImVec2 tall_window{600, 2560};

inline float distance(ImVec2 a, ImVec2 b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

class ScreenFixture : public support::AddonFixture {
protected:
    void before_shut_down() override { screen.reset(); }

    void start(const std::filesystem::path& effects = EFFECTS_DIR,
               standin::ScreenOptions options = {.window_size = tall_window},
               standin::RuntimeOptions display = tall_display)
    {
        load(VARORER_ADDON);
        if (HasFatalFailure())
            return;
        runtime = &host.create_effect_runtime(*device, display);
        host.load_effects(*runtime, effects);
        state = record<grading::GradingState>(*runtime);
        pictures = record<grading::DeviceState>(*device);
        ASSERT_NE(state, nullptr);
        ASSERT_NE(pictures, nullptr);
        host.add_effect_pass(fx, "Roradevu_VarorerPlusHistogram", [this](standin::EffectRuntime& r) {
            const standin::EffectTexture* texture = r.texture(fx, "HistogramRGBYTex");
            if (texture && !histogram_texels.empty()) {
                ASSERT_TRUE(device->write_pixels(texture->resource, std::span<const float>(histogram_texels)));
            }
        });
        screen.emplace(host, options);
        frames();
    }

    // The add-on's record on a host object.
    template <typename Record>
    static Record* record(host::ApiObject& object)
    {
        return support::private_record<Record>(object, grading::private_data_key);
    }

    void frames(int count = 1)
    {
        screen->frames(count);
        shot.reset();
    }

    // An item of the last frame; a missing one ends the test.
    const standin::DrawnItem& item(std::string_view pattern) const
    {
        const standin::DrawnItem* found = screen->find_item(pattern);
        if (!found)
            throw std::runtime_error("no item " + std::string(pattern));
        return *found;
    }

    bool has_item(std::string_view pattern) const { return screen->find_item(pattern) != nullptr; }

    void click(ImVec2 at, standin::MouseButton button = standin::MouseButton::left)
    {
        screen->click(at, button);
        shot.reset();
    }

    // Press at `from`, one frame, move to `to` in `steps` frames, release,
    // one frame.
    void drag(ImVec2 from, ImVec2 to, int steps = 1)
    {
        press_and_move(from, to, steps);
        release();
    }

    void press_and_move(ImVec2 from, ImVec2 to, int steps = 1)
    {
        screen->move_mouse(from);
        screen->press(standin::MouseButton::left);
        frames();
        for (int i = 1; i <= steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            screen->move_mouse(ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
            frames();
        }
    }

    void release()
    {
        screen->release(standin::MouseButton::left);
        frames();
    }

    standin::Rgba8 pixel(ImVec2 at)
    {
        if (!shot)
            shot = screen->picture();
        return standin::pixel_at(*shot, static_cast<int>(std::floor(at.x)), static_cast<int>(std::floor(at.y)));
    }

    // Whether a pixel within `reach` of `at` is close to `colour` in every
    // channel: anti-aliased lines and circles land within a pixel of where
    // they are meant to be.
    bool colour_near(ImVec2 at, standin::Rgba8 colour, int reach = 1, int tolerance = 8)
    {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx) {
                const standin::Rgba8 p = pixel(ImVec2(at.x + static_cast<float>(dx), at.y + static_cast<float>(dy)));
                if (std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
                    std::abs(p.b - colour.b) <= tolerance)
                    return true;
            }
        return false;
    }

    // The width of "W" in the window's font, which is monospaced: the heading
    // "Scopes" is six of them.
    float w() const
    {
        const standin::DrawnItem& heading = item("Varorer+/Scopes");
        return (heading.max.x - heading.min.x) / 6;
    }

    void fill_histogram(float value) { histogram_texels.assign(4 * grading::histogram_bins, value); }

    standin::EffectRuntime* runtime = nullptr;
    grading::GradingState* state = nullptr;
    grading::DeviceState* pictures = nullptr;
    std::optional<standin::Screen> screen;
    std::optional<standin::Image> shot;
    std::vector<float> histogram_texels;
};

} // namespace grading_test
