/*
 * Draws the add-ons' overlays with Dear ImGui for each effect runtime of a Host and feeds them
 * scripted input. The constructor builds one font atlas shared by all contexts and hooks two host
 * steps. The scene step paints the backdrop into the back buffer. The overlay step runs one ImGui
 * frame per runtime in a context screen_of creates on first use. Input methods only change input_;
 * draw_frame copies it into the runtime's context, taking wheel and text once per host frame.
 * After rendering, the draw data is checked for unknown texture ids, and picture can rasterize it
 * over the back buffer.
 */
#include "screen.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "imgui_stacks.hpp"
#include "scene.hpp"

namespace standin {

namespace {

constexpr float window_margin = 10.0f;
// The default window size at default_font_size; open_window scales it by font_size /
// default_font_size.
constexpr float window_width_at_default_font = 600.0f;
constexpr float window_height_at_default_font = 900.0f;

// Makes a context current for a scope and puts back the one before, which a
// test may have made current for its own use.
class ContextScope {
public:
    explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext())
    {
        ImGui::SetCurrentContext(context);
    }
    ~ContextScope() { ImGui::SetCurrentContext(previous_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ImGuiContext* previous_;
};

// Records items into a log for a scope.
class ItemLogScope {
public:
    // Installs the log only while the scope lives; the destructor sets it back to null.
    explicit ItemLogScope(ItemLog& log) { set_item_log(&log); }
    ~ItemLogScope() { set_item_log(nullptr); }
    ItemLogScope(const ItemLogScope&) = delete;
    ItemLogScope& operator=(const ItemLogScope&) = delete;
};

// Parts are separated by "; " with nothing before the first: {"a", "b"} gives "a; b".
std::string join(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : "; ") + part;
    return text;
}

// Where window `slot` of `count` starts: side by side, narrowed to fit, as
// long as each keeps half its width; one above the other otherwise.
WindowPlace first_window_place(int slot, size_t count, ImVec2 display, ImVec2 size)
{
    // A count of 0 is treated as 1 so the division below stays finite.
    const auto n = static_cast<float>(std::max<size_t>(count, 1));
    const auto i = static_cast<float>(slot);
    // Width each window gets side by side. Display 1280 with 2 windows gives 1270 / 2 - 10 = 625,
    // which is at least half of 600, so both are 600 wide at x = 10 and x = 620.
    const float across = (display.x - window_margin) / n - window_margin;
    if (count <= 1 || across >= 0.5f * size.x) {
        const ImVec2 fitted(std::max(std::min(size.x, across), 1.0f),
                            std::max(std::min(size.y, display.y - 2 * window_margin), 1.0f));
        return {ImVec2(window_margin + i * (fitted.x + window_margin), window_margin), fitted};
    }
    // Stacked case. Five 600-wide windows on 1280 get 244 across, under 300, so each is (960 - 10)
    // / 5 - 10 = 180 high on a 960 display.
    const float down = (display.y - window_margin) / n - window_margin;
    const ImVec2 fitted(std::max(std::min(size.x, display.x - 2 * window_margin), 1.0f),
                        std::max(std::min(size.y, down), 1.0f));
    return {ImVec2(window_margin, window_margin + i * (fitted.y + window_margin)), fitted};
}

} // namespace

Screen::Screen(Host& host, ScreenOptions options) : host_(host), options_(std::move(options))
{
    // The font size is clamped before the fonts are built, so the clamped value is the one
    // open_window later scales by.
    options_.font_size = std::clamp(options_.font_size, min_font_size, max_font_size);
    fonts_ = build_fonts(atlas_, options_.font_size, options_.icon_font);
    if (!fonts_.warning.empty())
        host_.log_message(nullptr, 2, fonts_.warning.c_str());
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    atlas_.GetTexDataAsRGBA32(&pixels, &width, &height);
    // The atlas's address: no device handle, which count up from 1, can equal it.
    font_texture_ = static_cast<ImTextureID>(&atlas_);
    atlas_.SetTexID(font_texture_);
    // font_view_ lets texture_view and picture sample the atlas pixels without any device texture.
    font_view_ = TextureView{pixels, width, height, 0, TexelFormat::rgba8_unorm};

    // Both hooks capture this, so the destructor clears them before the Screen goes away.
    host_.set_scene_step([this](EffectRuntime& runtime) { draw_scene_step(runtime); });
    host_.set_overlay_step([this](Host&, EffectRuntime& runtime) { draw_frame(runtime); });
}

Screen::~Screen()
{
    host_.set_scene_step({});
    host_.set_overlay_step({});
    // If the current context is one about to be destroyed, no context is left current, which
    // avoids leaving a dangling one.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    for (const auto& screen : screens_) {
        if (previous == screen->context)
            previous = nullptr;
        ImGui::DestroyContext(screen->context);
    }
    ImGui::SetCurrentContext(previous);
}

// ---------------------------------------------------------------------------
// Frames and input

void Screen::frames(int count)
{
    for (int i = 0; i < count; ++i) {
        host_.run_frame();
        // after_frame runs after each host frame, not once per call.
        if (options_.after_frame)
            options_.after_frame();
    }
}

void Screen::move_mouse(ImVec2 position)
{
    input_.mouse_x = position.x;
    input_.mouse_y = position.y;
}

void Screen::press(MouseButton button)
{
    input_.buttons[static_cast<int>(button)] = true;
}

void Screen::release(MouseButton button)
{
    input_.buttons[static_cast<int>(button)] = false;
}

void Screen::turn_wheel(float notches)
{
    // Turns add up until the next host frame takes them.
    input_.pending_wheel += notches;
}

void Screen::hold(ModifierKey key, bool down)
{
    apply_input_command(input_, ModifierChange{key, down});
}

// Press and release fall in separate frames, so ImGui sees a press followed by a release.
void Screen::click(ImVec2 position, MouseButton button)
{
    move_mouse(position);
    press(button);
    frames(1);
    release(button);
    frames(1);
}

void Screen::hold_keys(const KeyCombo& combo, bool down)
{
    apply_input_command(input_, KeyChange{combo, down});
}

void Screen::press_keys(const KeyCombo& combo)
{
    hold_keys(combo, true);
    frames(1);
    hold_keys(combo, false);
    frames(1);
}

void Screen::type(std::string_view text)
{
    input_.pending_text += text;
}

// Every runtime's frame of one host frame sees the same wheel turn and text.
void Screen::take_frame_input(InputState& frame_input)
{
    // The first runtime drawn in a new host frame moves the pending wheel and text into the frame
    // copies. Later runtimes in the same host frame get those copies again: after type("ab"), two
    // runtimes both see "ab", and on the next frame both see "".
    if (input_frame_ != host_.frame_count()) {
        input_frame_ = host_.frame_count();
        frame_wheel_ = input_.pending_wheel;
        frame_text_ = std::move(input_.pending_text);
        input_.pending_wheel = 0;
        input_.pending_text.clear();
    }
    frame_input.pending_wheel = frame_wheel_;
    frame_input.pending_text = frame_text_;
}

// ---------------------------------------------------------------------------
// Per runtime

Screen::RuntimeScreen& Screen::screen_of(EffectRuntime& runtime)
{
    // Looked up by runtime address, with a context created the first time a runtime is seen.
    for (const auto& screen : screens_)
        if (screen->runtime == &runtime)
            return *screen;
    auto screen = std::make_unique<RuntimeScreen>();
    screen->runtime = &runtime;
    ImGuiContext* previous = ImGui::GetCurrentContext();
    // Every context shares atlas_, so the font texture id set in the constructor holds for all of
    // them.
    screen->context = ImGui::CreateContext(&atlas_);
    ImGui::SetCurrentContext(screen->context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // runs do not depend on the last one
    io.LogFilename = nullptr;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.DisplaySize = ImVec2(static_cast<float>(runtime.width()), static_cast<float>(runtime.height()));
    ImGui::SetCurrentContext(previous);
    screens_.push_back(std::move(screen));
    return *screens_.back();
}

const Screen::RuntimeScreen* Screen::find_screen(const EffectRuntime* runtime) const
{
    // A null runtime means the first live runtime of the host.
    if (!runtime) {
        const std::vector<EffectRuntime*> live = host_.effect_runtimes();
        if (live.empty())
            return nullptr;
        runtime = live.front();
    }
    for (const auto& screen : screens_)
        if (screen->runtime == runtime)
            return screen.get();
    return nullptr;
}

void Screen::set_scene(Image scene)
{
    scene_ = std::move(scene);
    // Dropping each fitted copy makes draw_scene_step refit from the new scene.
    for (const auto& screen : screens_)
        screen->fitted_scene = {};
}

void Screen::draw_scene_step(EffectRuntime& runtime)
{
    // Runs before the draw_scene check, so each runtime gets its context at its first scene step
    // even when scene drawing is off.
    RuntimeScreen& screen = screen_of(runtime);
    if (!options_.draw_scene)
        return;
    const int width = static_cast<int>(runtime.width());
    const int height = static_cast<int>(runtime.height());
    // Fitting is cached and redone only when the runtime's size changes.
    if (screen.fitted_scene.width != width || screen.fitted_scene.height != height)
        screen.fitted_scene = scene_ ? fit_scene(*scene_, width, height) : generated_scene(width, height);
    draw_scene(runtime, screen.fitted_scene);
}

void Screen::draw_frame(EffectRuntime& runtime)
{
    RuntimeScreen& screen = screen_of(runtime);
    const ContextScope context(screen.context);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(runtime.width()), static_cast<float>(runtime.height()));
    io.DeltaTime = frame_seconds;
    // Mouse, buttons and modifiers carry over from input_, while wheel and text are replaced by
    // the once-per-frame copies.
    InputState frame_input = input_;
    take_frame_input(frame_input);
    apply_input(frame_input, io);

    std::optional<ItemLogScope> recording;
    // Items are cleared and refilled each frame only while recording is on.
    if (options_.record_items) {
        screen.items.clear();
        recording.emplace(screen.items);
    }
    ImGui::NewFrame();
    draw_overlays(screen, runtime);
    ImGui::Render();
    // Recording ends before check_textures, so its work is not logged as items.
    recording.reset();
    // Tells picture that this context holds rendered draw data.
    screen.drawn = true;
    check_textures(runtime);
}

void Screen::draw_overlays(RuntimeScreen& screen, EffectRuntime& runtime)
{
    // A copy: a callback may unregister overlays while the frame is drawn.
    const std::vector<Overlay> overlays = host_.overlays();

    std::vector<std::string> titles;
    std::vector<host::ModuleHandle> panel_owners;
    for (const Overlay& overlay : overlays) {
        // Titles keep first-seen order, and overlays sharing a title share one window.
        if (overlay.title && std::find(titles.begin(), titles.end(), *overlay.title) == titles.end())
            titles.push_back(*overlay.title);
        // Untitled overlays are grouped per owner in a single settings window.
        if (!overlay.title && std::find(panel_owners.begin(), panel_owners.end(), overlay.owner) == panel_owners.end())
            panel_owners.push_back(overlay.owner);
    }

    // Counts the settings window when any untitled overlay exists.
    const size_t window_count = titles.size() + (panel_owners.empty() ? 0 : 1);
    for (const std::string& title : titles) {
        if (open_window(screen, runtime, title, window_count))
            for (const Overlay& overlay : overlays)
                if (overlay.title == title)
                    call_overlay(screen, runtime, overlay);
        // Runs whether or not Begin returned true, since ImGui needs an End for every Begin.
        screen.items.pop_scope();
        ImGui::End();
    }

    if (panel_owners.empty())
        return;
    if (open_window(screen, runtime, settings_window_title, window_count)) {
        for (const host::ModuleHandle owner : panel_owners) {
            const Addon* addon = host_.find_addon(owner);
            const std::string name = addon ? addon->name : "Add-on";
            // Scoping by owner keeps same-labelled widgets of different add-ons apart.
            ImGui::PushID(owner);
            const bool open = ImGui::CollapsingHeader(name.c_str(), ImGuiTreeNodeFlags_DefaultOpen);
            if (options_.record_items)
                screen.items.add_last_item(name, false);
            screen.items.push_scope(name);
            if (open)
                for (const Overlay& overlay : overlays)
                    if (!overlay.title && overlay.owner == owner)
                        call_overlay(screen, runtime, overlay);
            screen.items.pop_scope();
            ImGui::PopID();
        }
    }
    screen.items.pop_scope();
    ImGui::End();
}

// Begins the window of a title, placed and sized the first time it is used;
// whether its contents are to be drawn.
bool Screen::open_window(RuntimeScreen& screen, const EffectRuntime& runtime, const std::string& title,
                         size_t window_count)
{
    // Slots follow first use per runtime and then stay fixed: the third new title gets slot 2.
    const auto [slot, added] =
        screen.window_slots.try_emplace(title, static_cast<int>(screen.window_slots.size()));
    ImVec2 size = options_.window_size;
    // A non-positive size option falls back to the default scaled by font size; twice the default
    // font gives 1200 by 1800 before fitting.
    if (size.x <= 0 || size.y <= 0) {
        const float scale = options_.font_size / default_font_size;
        size = ImVec2(window_width_at_default_font * scale, window_height_at_default_font * scale);
    }
    // Taking the max with the slots seen keeps room for windows that appeared in earlier frames.
    const WindowPlace place =
        first_window_place(slot->second, std::max(window_count, screen.window_slots.size()),
                           ImVec2(static_cast<float>(runtime.width()), static_cast<float>(runtime.height())), size);
    // Applies only the first time, so later moves and resizes stick.
    ImGui::SetNextWindowPos(place.pos, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(place.size, ImGuiCond_FirstUseEver);
    const bool shown = ImGui::Begin(title.c_str());
    screen.items.push_scope(title);
    return shown;
}

void Screen::call_overlay(RuntimeScreen& screen, EffectRuntime& runtime, const Overlay& overlay)
{
    // Captures ImGui's stack depths and the item scope depth before the overlay runs. Afterwards
    // both are restored, and each thing left open is reported once.
    const ImGuiStacks before = capture_stacks();
    const size_t depth = screen.items.depth();
    host_.call_overlay(overlay, runtime);
    screen.items.restore_depth(depth);
    const std::vector<std::string> faults = restore_stacks(before);
    if (!faults.empty())
        host_.report(Check::unbalanced_imgui, "overlay " + overlay_name(overlay) + " left ImGui unbalanced: " +
                                                  join(faults) + "; the host closed what was left open");
}

std::string Screen::overlay_name(const Overlay& overlay) const
{
    const Addon* addon = host_.find_addon(overlay.owner);
    const std::string owner = addon ? "of add-on '" + addon->name + "'" : "of an unknown module";
    return (overlay.title ? "'" + *overlay.title + "' " : "(settings panel) ") + owner;
}

// ---------------------------------------------------------------------------
// Textures and pictures

std::optional<TextureView> Screen::texture_view(EffectRuntime& runtime, ImTextureID id) const
{
    // The atlas id is checked first; any other id is read as a device view handle.
    if (id == font_texture_)
        return font_view_;
    Device& device = runtime.device();
    const View* view = device.view(host::ResourceView{reinterpret_cast<uintptr_t>(id)});
    const Texture* texture = view ? device.texture(view->resource) : nullptr;
    if (!texture)
        return std::nullopt;
    TextureView found{texture->bytes.data(), static_cast<int>(texture->desc.width),
                      static_cast<int>(texture->desc.height), 0, TexelFormat::rgba8_unorm};
    // Only rgba8 unorm and rgba32 float textures can be sampled; any other format gives nullopt,
    // which check_textures reports.
    if (texture->desc.format == host::Format::r32g32b32a32_float)
        found.format = TexelFormat::rgba32_float;
    else if (texture->desc.format != host::Format::r8g8b8a8_unorm)
        return std::nullopt;
    return found;
}

void Screen::check_textures(EffectRuntime& runtime)
{
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data)
        return;
    std::set<ImTextureID> reported;
    for (int i = 0; i < data->CmdListsCount; ++i)
        for (const ImDrawCmd& command : data->CmdLists[i]->CmdBuffer) {
            const ImTextureID id = command.TextureId;
            // Callback and empty commands are skipped, and each unknown id is reported once per
            // frame.
            if (command.UserCallback || command.ElemCount == 0 || reported.contains(id) || texture_view(runtime, id))
                continue;
            reported.insert(id);
            host_.report(Check::unknown_texture,
                         "an overlay drew with texture id " + std::to_string(reinterpret_cast<uintptr_t>(id)) +
                             ", which is neither the font atlas nor a view of the runtime's device");
        }
}

Image Screen::picture(const EffectRuntime* runtime)
{
    const std::vector<EffectRuntime*> live = host_.effect_runtimes();
    // A runtime the host no longer lists gives an empty image.
    const auto it = runtime ? std::find(live.begin(), live.end(), runtime) : live.begin();
    if (it == live.end())
        return {};
    EffectRuntime& target = **it;
    const std::span<const uint8_t> back_buffer = target.device().pixels(target.back_buffer());
    Image image;
    image.width = static_cast<int>(target.width());
    image.height = static_cast<int>(target.height());
    image.pixels.assign(back_buffer.begin(), back_buffer.end());
    // A back buffer whose byte count does not fit the size gives an empty image.
    if (!is_well_formed(image))
        return {};
    const RuntimeScreen* found = find_screen(&target);
    // Overlays are composited only if this runtime's context has rendered a frame.
    if (found && found->drawn) {
        const ContextScope context(found->context);
        if (const ImDrawData* data = ImGui::GetDrawData())
            rasterize_draw_data(*data, image, [&](ImTextureID id) { return texture_view(target, id); });
    }
    // Every pixel's alpha is forced to 255, so the result is opaque.
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 255;
    return image;
}

const std::vector<DrawnItem>& Screen::items(const EffectRuntime* runtime) const
{
    // A static empty list, so a reference can still be returned when no screen exists.
    static const std::vector<DrawnItem> none;
    const RuntimeScreen* found = find_screen(runtime);
    return found ? found->items.items() : none;
}

const DrawnItem* Screen::find_item(std::string_view pattern, const EffectRuntime* runtime) const
{
    return standin::find_item(items(runtime), pattern);
}

const DrawnItem* Screen::find_item(ImGuiID id, const EffectRuntime* runtime) const
{
    return standin::find_item(items(runtime), id);
}

std::optional<WindowPlace> Screen::window(std::string_view name, const EffectRuntime* runtime) const
{
    const RuntimeScreen* found = find_screen(runtime);
    if (!found)
        return std::nullopt;
    const ContextScope context(found->context);
    const std::string title(name);
    // The name must equal the title given to Begin; a title not yet drawn gives nullopt.
    const ImGuiWindow* window = ImGui::FindWindowByName(title.c_str());
    if (!window)
        return std::nullopt;
    return WindowPlace{window->Pos, window->Size, window->Collapsed};
}

} // namespace standin
