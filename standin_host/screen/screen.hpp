// screen.hpp - the stand-in host's screen: the add-ons' overlays drawn with
// Dear ImGui over the graded scene in every frame, headless.
//
// A Screen attaches itself to a Host: from then on every host frame draws the
// scene into each runtime's back buffer (before event 76, so the effects
// grade it) and, after event 75, runs one ImGui frame for each runtime with
// the overlays in it:
//   - a titled overlay is a window of that title with the callback inside;
//     overlays sharing a title share the window;
//   - overlays without a title are settings panels, drawn in one "Add-ons"
//     window under a collapsing header per add-on labelled with its NAME;
//   - windows start side by side from the top left, each 600 by 900 at font
//     size 13 (in proportion to the font, cut to the display), narrowed so
//     that all fit across the display; where that would leave a window less
//     than half its width, they are stacked one above the other instead,
//     sharing the display's height. Nothing is saved between runs.
// Each runtime has its own ImGui context, the size of its back buffer; all
// share one font atlas and one input. Callbacks run through
// Host::call_overlay, so effect writes from an overlay are reported, as are
// unknown texture ids and ImGui stacks an overlay leaves unbalanced.
//
// A test, after the host has its add-ons, device, runtime and effects:
//
//   standin::Screen screen(host);                 // destroy it before the host
//   screen.frames(1);                             // windows exist from now on
//   const standin::DrawnItem* drag = screen.find_item("Temperature/##");
//   screen.move_mouse(standin::centre(*drag));
//   screen.press(standin::MouseButton::left);
//   screen.frames(1);                             // the frame sees the press
//   screen.move_mouse({x + 40, y});  screen.frames(1);
//   screen.release(standin::MouseButton::left);
//   screen.frames(1);
//   runtime.uniform_values<float>(effect, "E_TEMP");   // written at the next 76
//   standin::Image picture = screen.picture();    // scene after the effects, overlays over it
//   screen.window("Varorer+");                    // where the window is
//
// Input stays as set until changed; a wheel turn or typed text reaches the
// next frame only.
// The picture is rasterized when asked for, from the last frame's draw data
// and the textures as they are then.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts.hpp"
#include "image.hpp"
#include "input_script.hpp"
#include "item_log.hpp"
#include "rasterize.hpp"
#include "standin_host.hpp"

struct ImGuiContext;

namespace standin {

inline constexpr float frame_seconds = 1.0f / 60.0f;
inline constexpr const char* settings_window_title = "Add-ons";

struct ScreenOptions {
    float font_size = default_font_size;
    std::filesystem::path icon_font = default_icon_font; // empty: no icon
    ImVec2 window_size{0, 0}; // each overlay window's first size; 0: 600 by 900 at font size 13
    bool draw_scene = true;   // false: the back buffers keep what the effects leave, so a benchmark times the overlays alone
    bool record_items = true; // false: no item log, as a real host keeps none
    std::function<void()> after_frame{}; // called after each frame that frames() runs
};

struct WindowPlace {
    ImVec2 pos;
    ImVec2 size;
    bool collapsed = false;
};

class Screen {
public:
    explicit Screen(Host& host, ScreenOptions options = {});
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Runs host frames.
    void frames(int count = 1);

    // Input for the frames that follow.
    InputState& input() { return input_; }
    void move_mouse(ImVec2 position);
    void press(MouseButton button);
    void release(MouseButton button);
    void turn_wheel(float notches);
    void hold(ModifierKey key, bool down);
    // Mouse to `position`, press, one frame, release, one frame.
    void click(ImVec2 position, MouseButton button = MouseButton::left);
    // A key with its modifiers held or released; press_keys holds them for
    // one frame, then releases them for one.
    void hold_keys(const KeyCombo& combo, bool down);
    void press_keys(const KeyCombo& combo);
    // Text for the focused field, typed in the next frame.
    void type(std::string_view text);

    // The scene drawn into every back buffer at the start of each frame;
    // generated_scene until set.
    void set_scene(Image scene);

    // The last frame of a live runtime (null: the first one): its back buffer
    // with the overlays over it, opaque. Only the back buffer before the
    // runtime's first frame; empty when there is no such runtime.
    Image picture(const EffectRuntime* runtime = nullptr);
    // What the last frame drew, and where (item_log.hpp).
    const std::vector<DrawnItem>& items(const EffectRuntime* runtime = nullptr) const;
    const DrawnItem* find_item(std::string_view pattern, const EffectRuntime* runtime = nullptr) const;
    const DrawnItem* find_item(ImGuiID id, const EffectRuntime* runtime = nullptr) const;
    // A window of the last frame by its title (or ImGui name).
    std::optional<WindowPlace> window(std::string_view name, const EffectRuntime* runtime = nullptr) const;

    float font_size() const { return options_.font_size; }

    // Whether the frames that follow record their items; when they do not,
    // items() keeps the last recording.
    void record_items(bool on) { options_.record_items = on; }

    // The font atlas's texture id, and whether the reset icon is in it.
    ImTextureID font_texture() const { return font_texture_; }
    bool has_icon() const { return fonts_.has_icon; }

private:
    struct RuntimeScreen {
        EffectRuntime* runtime = nullptr;
        ImGuiContext* context = nullptr;
        ItemLog items;
        std::map<std::string, int, std::less<>> window_slots;
        bool drawn = false;
        Image fitted_scene;
    };

    RuntimeScreen& screen_of(EffectRuntime& runtime);
    const RuntimeScreen* find_screen(const EffectRuntime* runtime) const;
    void draw_scene_step(EffectRuntime& runtime);
    void draw_frame(EffectRuntime& runtime);
    void draw_overlays(RuntimeScreen& screen, EffectRuntime& runtime);
    bool open_window(RuntimeScreen& screen, const EffectRuntime& runtime, const std::string& title,
                     size_t window_count);
    void call_overlay(RuntimeScreen& screen, EffectRuntime& runtime, const Overlay& overlay);
    void check_textures(EffectRuntime& runtime);
    std::optional<TextureView> texture_view(EffectRuntime& runtime, ImTextureID id) const;
    std::string overlay_name(const Overlay& overlay) const;
    void take_frame_input(InputState& frame_input);

    Host& host_;
    ScreenOptions options_;
    ImFontAtlas atlas_;
    FontSetup fonts_;
    ImTextureID font_texture_ = nullptr;
    TextureView font_view_;
    std::vector<std::unique_ptr<RuntimeScreen>> screens_;
    std::optional<Image> scene_;
    InputState input_;
    std::optional<uint64_t> input_frame_;
    float frame_wheel_ = 0;
    std::string frame_text_;
};

} // namespace standin
