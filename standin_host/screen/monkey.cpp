/*
 * Drives the host's screen with random but repeatable input for a set number of frames and stops
 * at the first sign of trouble. play_monkey builds a Monkey which, until the frame budget or a
 * fault ends the run, picks a weighted step (moves, clicks, drags, keys, typing, window folds,
 * reloads, preset round trips) and feeds it to Screen one frame at a time. After every frame,
 * check looks for new validation messages, for uniforms that are not finite or fall outside
 * uniform_range, for growth in live textures and views past warm-up, and for resident memory
 * growth over the second half. The fault text names the seed, the frame and the last eight steps.
 */
#include "monkey.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host_keys.hpp"
#include "runtime_preset.hpp"

namespace standin {

namespace {

// How many recent step notes a fault message quotes.
constexpr size_t remembered_steps = 8;
// Live textures and views may exceed the warm-up peak by this many before check_objects fails.
constexpr size_t object_margin = 16;
// The farthest a nudge moves the mouse on each axis, in pixels; drags use four times this across
// and twice this down.
constexpr float drift = 30.0f;

// splitmix64: small, fast, and the same sequence on every system.
class Random {
public:
    // The seed alone fixes the whole sequence of draws.
    explicit Random(uint64_t seed) : state_(seed) {}

    // Advances the state by a fixed step and mixes the result, so a given seed always yields the
    // same sequence.
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // 0 to count - 1.
    size_t below(size_t count) { return static_cast<size_t>(next() % count); }
    // Divides the top 24 bits of a draw by 2^24 to get a fraction in [0, 1): between(-30, 30) with
    // a fraction of 0.5 gives 0.
    float between(float low, float high)
    {
        return low + (high - low) * static_cast<float>(next() >> 40) / static_cast<float>(1ull << 24);
    }
    // chance(60) is true when a draw below 100 falls in 0 to 59, about 60 times in 100.
    bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }

private:
    uint64_t state_;
};

std::string format_number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Reads the second field of /proc/self/statm and multiplies it by 4096; on other systems, or when
// the file cannot be parsed, gives 0, which check_memory takes as no measurement.
size_t resident_bytes()
{
#if defined(__linux__)
    unsigned long size = 0;
    unsigned long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu %lu", &size, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * 4096;
#else
    return 0;
#endif
}

// False when built with AddressSanitizer, detected through GCC's macro or Clang's feature test,
// which turns check_memory off.
constexpr bool checks_memory()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

std::optional<std::string> check_uniform(const EffectUniform& uniform)
{
    // Booleans have no range to break.
    if (uniform.value.type == ScalarType::boolean)
        return std::nullopt;
    float values[4] = {};
    // Every other type is read as float for these checks, so an int32 5 is compared as 5.0.
    read_components(uniform.value, values, uniform.value.components, 0);
    const std::optional<UniformRange> range = uniform_range(uniform.name);
    for (uint32_t i = 0; i < uniform.value.components; ++i) {
        std::string which = uniform.name;
        // Names of multi-component uniforms get an index, as in "Tint[2] is not finite".
        if (uniform.value.components > 1)
            which.append("[").append(std::to_string(i)).append("]");
        if (!std::isfinite(values[i]))
            return which + " is not finite";
        // With E_TEMP at 12000 the fault reads "E_TEMP is 12000, outside 1900 to 10000".
        if (range && (values[i] < range->min || values[i] > range->max))
            return which + " is " + format_number(values[i]) + ", outside " + format_number(range->min) + " to " +
                   format_number(range->max);
    }
    return std::nullopt;
}

class Monkey {
public:
    // messages_seen_ starts at the number of messages already logged, so only messages raised
    // during the run fail it.
    Monkey(Host& host, Screen& screen, const MonkeyOptions& options)
        : host_(host), screen_(screen), options_(options), random_(options.seed),
          messages_seen_(host.validation_messages().size())
    {
    }

    // settle runs even after a fault, so the buttons and modifiers the monkey may hold are let go.
    MonkeyRun play()
    {
        while (!done())
            step();
        settle();
        return std::move(run_);
    }

private:
    using Step = void (Monkey::*)();
    struct WeightedStep {
        int weight;
        Step step;
    };

    bool done() const { return run_.fault || run_.frames >= options_.frames; }

    void step()
    {
        // The previous snapshot is kept so that to_item can tell what the last step brought up;
        // the new one records what is drawn as this step starts.
        paths_before_last_step_ = std::move(paths_before_step_);
        paths_before_step_.clear();
        for (const DrawnItem& item : screen_.items())
            paths_before_step_.insert(item.path);
        static constexpr WeightedStep steps[] = {
            {200, &Monkey::to_item},     {150, &Monkey::click_item},  {100, &Monkey::drag},
            {100, &Monkey::nudge},       {60, &Monkey::toggle_left},  {40, &Monkey::click_right},
            {40, &Monkey::wheel},        {30, &Monkey::toggle_ctrl},  {30, &Monkey::toggle_shift},
            {15, &Monkey::anywhere},     {15, &Monkey::fold},         {10, &Monkey::home},
            {30, &Monkey::key},          {10, &Monkey::type},         {3, &Monkey::reload},
            {3, &Monkey::preset_round_trip},
        };
        // The weights sum to 836, so to_item is picked about 200 times in 836.
        int total = 0;
        for (const WeightedStep& s : steps)
            total += s.weight;
        int pick = static_cast<int>(random_.below(static_cast<size_t>(total)));
        // Walks the list subtracting weights: a pick of 360 passes to_item (200) and click_item
        // (150) and lands on drag with 10 left.
        for (const WeightedStep& s : steps) {
            if (pick < s.weight)
                return (this->*s.step)();
            pick -= s.weight;
        }
    }

    // Steps.

    // Items the last step brought up (a popup's entries, a section just
    // opened) are the likelier target: a player's next click goes there.
    void to_item()
    {
        std::vector<const DrawnItem*> reachable;
        std::vector<const DrawnItem*> appeared;
        for (const DrawnItem& item : screen_.items())
            if (item.visible && inside_display(centre(item))) {
                // Only visible items whose centre is on the display are reachable; text items can
                // be reachable but never count as having appeared.
                reachable.push_back(&item);
                if (!item.text && !paths_before_last_step_.contains(item.path))
                    appeared.push_back(&item);
            }
        if (reachable.empty())
            return anywhere();
        // When anything appeared, half of the picks come from the new items only.
        const std::vector<const DrawnItem*>& from = !appeared.empty() && random_.chance(50) ? appeared : reachable;
        const DrawnItem& item = *from[random_.below(from.size())];
        let_go();
        note("to " + item.path);
        // The middle of a wheel or a disc does little; anywhere inside it
        // may be a handle.
        move_to(random_.chance(50) ? centre(item)
                                   : ImVec2(random_.between(item.min.x, item.max.x), random_.between(item.min.y, item.max.y)));
        frame();
    }

    void nudge()
    {
        // Starts from the current mouse position rather than from an item; move_to clamps the
        // result to the display.
        const ImVec2 at(screen_.input().mouse_x + random_.between(-drift, drift),
                        screen_.input().mouse_y + random_.between(-drift, drift));
        note("nudge");
        move_to(at);
        frame();
    }

    void anywhere()
    {
        let_go();
        note("anywhere");
        move_to(ImVec2(random_.between(0, display().x), random_.between(0, display().y)));
        frame();
    }

    void toggle_left()
    {
        // Presses when the left button is up and releases it when it is down.
        const bool down = !screen_.input().buttons[static_cast<int>(MouseButton::left)];
        note(down ? "left down" : "left up");
        down ? screen_.press(MouseButton::left) : screen_.release(MouseButton::left);
        frame();
    }

    void click_item()
    {
        // to_item falls back to anywhere when nothing is reachable, so the click may land on empty
        // space.
        to_item();
        click(MouseButton::left, "left click");
        follow_up();
    }

    void click_right()
    {
        click(MouseButton::right, "right click");
        follow_up();
    }

    // A player who opened a menu, a combo or a section mostly picks
    // something in it next, once it has shown: a popup's first frame lays it
    // out where it will not stay.
    void follow_up()
    {
        frame();
        std::vector<const DrawnItem*> appeared;
        for (const DrawnItem& item : screen_.items())
            if (item.visible && !item.text && inside_display(centre(item)) && !paths_before_step_.contains(item.path))
                appeared.push_back(&item);
        // 40 in 100 follow-ups, and any with nothing new, stop at the single click.
        if (appeared.empty() || !random_.chance(60))
            return;
        const DrawnItem& item = *appeared[random_.below(appeared.size())];
        note("to new " + item.path);
        move_to(centre(item));
        click(MouseButton::left, "left click");
    }

    void click(MouseButton button, const char* what)
    {
        let_go(); // a held button would swallow the click
        note(what);
        screen_.press(button);
        // The press and the release each get their own frame, so ImGui sees the button go down and
        // then come up.
        frame();
        screen_.release(button);
        frame();
    }

    // Mostly from a widget: a drag from empty space moves the window.
    void drag()
    {
        if (random_.chance(70))
            to_item();
        // One to six move frames split the drag evenly: 60 pixels across in 3 moves passes 20, 40
        // and 60 from the start.
        const int moves = 1 + static_cast<int>(random_.below(6));
        const ImVec2 by(random_.between(-4 * drift, 4 * drift), random_.between(-2 * drift, 2 * drift));
        note("drag by " + format_number(by.x) + "," + format_number(by.y));
        const ImVec2 from(screen_.input().mouse_x, screen_.input().mouse_y);
        screen_.press(MouseButton::left);
        frame();
        // Stops early when a fault or the frame budget ends the run; the button is still released
        // after the loop.
        for (int i = 1; i <= moves && !done(); ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(moves);
            move_to(ImVec2(from.x + by.x * t, from.y + by.y * t));
            frame();
        }
        screen_.release(MouseButton::left);
        frame();
    }

    void wheel()
    {
        const float notches = random_.chance(50) ? 1.0f : -1.0f;
        note(notches > 0 ? "wheel up" : "wheel down");
        screen_.turn_wheel(notches);
        frame();
    }

    void toggle_ctrl() { toggle_modifier(ModifierKey::ctrl, screen_.input().ctrl, "ctrl"); }
    void toggle_shift() { toggle_modifier(ModifierKey::shift, screen_.input().shift, "shift"); }

    void toggle_modifier(ModifierKey key, bool held, const char* name)
    {
        note(std::string(name) + (held ? " up" : " down"));
        // held is the state before the toggle, so the note reads "ctrl down" when ctrl was up.
        screen_.hold(key, !held);
        frame();
    }

    // The keys the editor reacts to (undo, redo, compare held for a while)
    // and a few that fields and popups do.
    void key()
    {
        static constexpr struct {
            const char* name;
            KeyCombo combo;
        } keys[] = {
            {"ctrl+z", {host::letter_key('z'), true}},         {"ctrl+shift+z", {host::letter_key('z'), true, true}},
            {"ctrl+y", {host::letter_key('y'), true}},         {"backslash", {host::key_backslash}},
            {"enter", {host::key_enter}},                      {"escape", {host::key_escape}},
            {"tab", {host::key_tab}},
        };
        const auto& pick = keys[random_.below(std::size(keys))];
        // Keys stay down for 1 to 8 frames, then get one more frame with them up.
        const int held = 1 + static_cast<int>(random_.below(8));
        note(std::string("key ") + pick.name + " for " + std::to_string(held) + " frames");
        screen_.hold_keys(pick.combo, true);
        for (int i = 0; i < held; ++i)
            frame();
        screen_.hold_keys(pick.combo, false);
        frame();
    }

    // Text into whatever field has focus (a Ctrl+click opens one), good
    // numbers and bad.
    void type()
    {
        // Mixes numbers a field accepts with text it may not.
        static constexpr const char* texts[] = {"0.5", "-3", "1e9", "abc", "", "0,25", "nan", "99999"};
        const char* text = texts[random_.below(std::size(texts))];
        note(std::string("type \"") + text + "\"");
        screen_.type(text);
        frame();
    }

    // Clicks a window's collapse arrow; a folded window is the likelier
    // choice, so that the run does not end with every window shut.
    void fold()
    {
        std::vector<std::pair<std::string, WindowPlace>> open;
        std::vector<std::pair<std::string, WindowPlace>> folded;
        for (const std::string& title : window_titles())
            if (const std::optional<WindowPlace> place = screen_.window(title))
                (place->collapsed ? folded : open).emplace_back(title, *place);
        // With both kinds present, 80 in 100 picks unfold; with only folded windows unfold is
        // certain, and with only open ones it never happens.
        const bool unfold = !folded.empty() && (open.empty() || random_.chance(80));
        const std::vector<std::pair<std::string, WindowPlace>>& from = unfold ? folded : open;
        if (from.empty())
            return anywhere();
        const auto& [title, place] = from[random_.below(from.size())];
        note((place.collapsed ? "open " : "fold ") + title);
        // Half a title bar in from the window's top-left corner, where the collapse arrow is aimed
        // at.
        const float half_bar = title_bar_height() / 2;
        move_to(ImVec2(place.pos.x + half_bar, place.pos.y + half_bar));
        screen_.press(MouseButton::left);
        frame();
        screen_.release(MouseButton::left);
        frame();
    }

    // Drags a window by its title bar to where it was first seen: random
    // drags would otherwise carry windows off the display over a long run.
    void home()
    {
        const std::vector<std::string> titles = window_titles();
        if (titles.empty())
            return anywhere();
        const std::string& title = titles[random_.below(titles.size())];
        const std::optional<WindowPlace> place = screen_.window(title);
        // homes_ is filled on the first frame only, so a window first shown later has no home and
        // the step turns into anywhere.
        const auto first = homes_.find(title);
        if (!place || first == homes_.end())
            return anywhere();
        note("home " + title);
        // Grabs the title bar halfway down and at most 60 pixels in from its left edge.
        const ImVec2 grip(place->pos.x + std::min(place->size.x / 2, 60.0f), place->pos.y + title_bar_height() / 2);
        move_to(grip);
        screen_.press(MouseButton::left);
        frame();
        // Moves the grip by the window's offset from its home in one frame: a window at 300,200
        // whose home is 100,50 moves by -200,-150.
        move_to(ImVec2(grip.x + first->second.x - place->pos.x, grip.y + first->second.y - place->pos.y));
        frame();
        screen_.release(MouseButton::left);
        frame();
    }

    void reload()
    {
        note("reload");
        for (EffectRuntime* runtime : host_.effect_runtimes())
            host_.reload_effects(*runtime);
        frame();
    }

    void preset_round_trip()
    {
        const std::vector<EffectRuntime*> runtimes = host_.effect_runtimes();
        if (runtimes.empty())
            return;
        // The file name carries the seed, so runs with different seeds do not share one file.
        const std::filesystem::path path = options_.folder / ("monkey-" + std::to_string(options_.seed) + ".ini");
        note("preset round trip");
        std::string error;
        // Saved from the first runtime only and then loaded into each of them, so every runtime
        // must accept that runtime's preset.
        if (!save_preset(*runtimes.front(), path, error))
            return fail("the preset could not be saved: " + error);
        for (EffectRuntime* runtime : runtimes) {
            const PresetLoad load = load_preset(host_, *runtime, path);
            if (!load.loaded)
                return fail("the preset just saved could not be loaded: " +
                            (load.problems.empty() ? std::string("no reason") : load.problems.front()));
        }
        frame();
    }

    // Frames and checks.

    void frame()
    {
        // Steps may still call frame after the run has ended; those calls do nothing, so frames
        // never exceed the budget.
        if (done())
            return;
        screen_.frames(1);
        ++run_.frames;
        // Homes are taken after the first frame, once the windows have been placed.
        if (run_.frames == 1)
            remember_homes();
        check();
    }

    void check()
    {
        const std::vector<ValidationMessage>& messages = host_.validation_messages();
        // Only the first message after those already seen is quoted.
        if (messages.size() > messages_seen_)
            return fail("validation message: " + messages[messages_seen_].text);
        for (const EffectRuntime* runtime : host_.effect_runtimes())
            for (const Effect& effect : runtime->effects())
                for (const EffectUniform& uniform : effect.uniforms) {
                    if (const std::optional<std::string> broken = check_uniform(uniform))
                        return fail(effect.file_name + ": " + *broken);
                    // Reached only for uniforms that passed, after every frame, so a value changed
                    // by any step is recorded.
                    note_change(effect, uniform);
                }
        check_objects();
        check_memory();
    }

    void note_change(const Effect& effect, const EffectUniform& uniform)
    {
        // The first sighting only stores the bits; later, differing bits add the name to changed.
        // Names go in bare, so equal names in two effects share one entry in changed.
        const auto [last, added] = last_values_.try_emplace(effect.file_name + "/" + uniform.name, uniform.value.bits);
        if (!added && last->second != uniform.value.bits) {
            run_.changed.insert(uniform.name);
            last->second = uniform.value.bits;
        }
    }

    void check_objects()
    {
        size_t live = 0;
        for (EffectRuntime* runtime : host_.effect_runtimes())
            live += runtime->device().live_resources().size() + runtime->device().live_views().size();
        // During warm-up only the peak is kept; afterwards more than the peak plus 16 fails, so a
        // peak of 40 allows up to 56.
        if (run_.frames <= warm_up_frames) {
            most_objects_ = std::max(most_objects_, live);
            return;
        }
        if (live > most_objects_ + object_margin)
            fail(std::to_string(live) + " textures and views alive, " + std::to_string(most_objects_) +
                 " at most while warming up");
    }

    void check_memory()
    {
        // Skipped in builds where checks_memory is false and for runs shorter than
        // memory_check_frames.
        if (!checks_memory() || options_.frames < memory_check_frames)
            return;
        // Measured at frames / 2 with integer division: a 1001-frame run measures at frame 500.
        if (run_.frames == options_.frames / 2)
            halfway_bytes_ = resident_bytes();
        if (run_.frames < options_.frames || halfway_bytes_ == 0)
            return;
        const size_t end = resident_bytes();
        // Fails when the end figure exceeds the halfway one by more than a quarter: 400 MB halfway
        // allows up to 500 MB.
        if (end > halfway_bytes_ + halfway_bytes_ / 4)
            fail("resident memory grew from " + std::to_string(halfway_bytes_ >> 20) + " MB halfway to " +
                 std::to_string(end >> 20) + " MB at the end");
    }

    void fail(const std::string& cause)
    {
        // Only the first fault is kept, and done() ends the run on it.
        if (run_.fault)
            return;
        std::string steps;
        for (const std::string& s : last_steps_)
            steps += (steps.empty() ? "" : ", ") + s;
        run_.fault = "seed " + std::to_string(options_.seed) + ", frame " + std::to_string(run_.frames) + ", after [" +
                     steps + "]: " + cause;
    }

    // Helpers.

    void note(std::string step)
    {
        last_steps_.push_back(std::move(step));
        // Keeps the eight most recent notes.
        if (last_steps_.size() > remembered_steps)
            last_steps_.pop_front();
    }

    void move_to(ImVec2 at)
    {
        // Clamps to the last pixel on each axis: on a 1920-wide display x stays within 0 to 1919.
        screen_.move_mouse(ImVec2(std::clamp(at.x, 0.0f, display().x - 1), std::clamp(at.y, 0.0f, display().y - 1)));
    }

    // Jumps and clicks start with the buttons up: a jump with a button held
    // would drag whatever it held across the display in one frame, which no
    // hand does.
    void let_go()
    {
        bool held = false;
        for (MouseButton button : {MouseButton::left, MouseButton::right})
            if (screen_.input().buttons[static_cast<int>(button)]) {
                screen_.release(button);
                held = true;
            }
        // A frame is spent only when something was held, so ImGui sees the release before the
        // jump.
        if (held) {
            note("buttons up");
            frame();
        }
    }

    // Lets go of everything, so that whatever runs next starts from rest.
    void settle()
    {
        screen_.release(MouseButton::left);
        screen_.release(MouseButton::right);
        screen_.hold(ModifierKey::ctrl, false);
        screen_.hold(ModifierKey::shift, false);
        screen_.hold_keys(KeyCombo{host::key_backslash}, false);
    }

    ImVec2 display() const
    {
        const std::vector<EffectRuntime*> runtimes = host_.effect_runtimes();
        // With no runtime the display counts as 1 by 1, so every move clamps to 0,0.
        if (runtimes.empty())
            return ImVec2(1, 1);
        return ImVec2(static_cast<float>(runtimes.front()->width()), static_cast<float>(runtimes.front()->height()));
    }

    bool inside_display(ImVec2 at) const
    {
        const ImVec2 size = display();
        return at.x >= 0 && at.y >= 0 && at.x < size.x && at.y < size.y;
    }

    // Font size plus the default style's frame padding above and below: 13 + 2 * 3 = 19 with
    // ImGui's default vertical padding of 3.
    float title_bar_height() const { return screen_.font_size() + 2 * ImGuiStyle().FramePadding.y; }

    std::vector<std::string> window_titles() const
    {
        std::vector<std::string> titles;
        for (const Overlay& overlay : host_.overlays()) {
            // Overlays without a title share the settings window, and each title is listed once.
            const std::string title = overlay.title.value_or(settings_window_title);
            if (std::find(titles.begin(), titles.end(), title) == titles.end())
                titles.push_back(title);
        }
        return titles;
    }

    void remember_homes()
    {
        for (const std::string& title : window_titles())
            if (const std::optional<WindowPlace> place = screen_.window(title))
                homes_.emplace(title, place->pos);
    }

    Host& host_;
    Screen& screen_;
    const MonkeyOptions& options_;
    Random random_;
    MonkeyRun run_;
    // Validation messages logged before the run, which are not counted as faults.
    size_t messages_seen_;
    // Peak of live textures and views over the warm-up frames.
    size_t most_objects_ = 0;
    // Resident bytes at the halfway frame; 0 means not measured.
    size_t halfway_bytes_ = 0;
    std::deque<std::string> last_steps_;
    // What was drawn when this step and the one before began.
    std::unordered_set<std::string> paths_before_step_;
    std::unordered_set<std::string> paths_before_last_step_;
    std::map<std::string, ImVec2> homes_; // where each window was first seen
    std::map<std::string, std::array<uint32_t, 4>> last_values_; // by effect file and uniform name
};

} // namespace

// Rules are checked in order, so E_TEMP gets 1900 to 10000 before the E_ rule, E_X_HUE gets 0 to
// 1, and names starting E_BYPASS_ get no range.
std::optional<UniformRange> uniform_range(std::string_view name)
{
    const auto starts = [&](std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; };
    const auto ends = [&](std::string_view suffix) {
        return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
    };
    if (name == "E_TEMP")
        return UniformRange{1900, 10000};
    if (ends("_HUE") || ends("_SAT") || starts("EXT_CURVES_NODE_COORDS_") || name == "ZOVODOV_INTENSITY")
        return UniformRange{0, 1};
    if (starts("EXT_CURVES_NODE_COUNT_"))
        return UniformRange{2, 10};
    if (name == "EXT_HISTOGRAM_MODE")
        return UniformRange{0, 5};
    if (name == "EXT_HISTOGRAM_CURVES_MODE")
        return UniformRange{0, 3};
    if (starts("E_") && !starts("E_BYPASS_"))
        return UniformRange{-1, 1};
    return std::nullopt;
}

MonkeyRun play_monkey(Host& host, Screen& screen, const MonkeyOptions& options)
{
    // A fresh Monkey per call, whose random draws depend only on options.seed.
    return Monkey(host, screen, options).play();
}

} // namespace standin
