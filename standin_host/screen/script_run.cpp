/*
 * Plays a parsed script's steps against a host and its screen. run_script steps through the script
 * with next_action, which folds input commands into the script's own InputState and stops at each
 * action. Before every action, and once more at the end, that state is copied into the screen's
 * input; wheel turns and text the screen has not yet taken are kept. A Player then visits the
 * action. When an action fails, the Player reports it in the ScriptRun, prefixed with the file and
 * line, and the script goes on. Each file the Player writes is recorded.
 */
#include "script_run.hpp"

#include <fstream>

#include "dumps.hpp"
#include "monkey.hpp"
#include "png_file.hpp"
#include "runtime_preset.hpp"

namespace standin {

namespace {

// Visits ScriptAction with one call operator per kind of action. Each operator reads or drives the
// host and the screen, or the script's input. Each failure becomes a message in run_.errors,
// prefixed by where().
class Player {
public:
    Player(Host& host, Screen& screen, const ScriptSettings& settings, ScriptRun& run, InputState& input)
        : host_(host), screen_(screen), settings_(settings), run_(run), input_(input)
    {
    }

    void operator()(const MouseToItem& to)
    {
        // Changes only the script's input, so the mouse reaches the screen at the next hand-over:
        // before the next action, or at the end of the script.
        const DrawnItem* item = screen_.find_item(to.pattern);
        if (!item)
            return fail("nothing in the last frame is drawn as '" + to.pattern + "'");
        const ImVec2 middle = centre(*item);
        input_.mouse_x = middle.x;
        input_.mouse_y = middle.y;
    }

    void operator()(const Frames& frames) { screen_.frames(frames.count); }

    void operator()(const Screenshot& screenshot)
    {
        const std::vector<EffectRuntime*> runtimes = host_.effect_runtimes();
        if (runtimes.empty())
            return fail("no effect runtime to take a screenshot of");
        if (host_.frame_count() == 0)
            return fail("no frame has run yet, so there is no picture for '" + screenshot.file + "'");
        // write_picture comes before the && so that every runtime's picture is tried even after
        // one fails. The command counts in screenshots only if all pictures were written. With two
        // runtimes, shot.png gives shot.png and shot-2.png.
        bool written = true;
        for (size_t i = 0; i < runtimes.size(); ++i)
            written = write_picture(screen_.picture(runtimes[i]), runtime_file(place(screenshot.file), i)) && written;
        run_.screenshots += written ? 1 : 0;
    }

    void operator()(const Reload&)
    {
        for (EffectRuntime* runtime : host_.effect_runtimes())
            host_.reload_effects(*runtime);
    }

    void operator()(const SavePreset& save)
    {
        EffectRuntime* runtime = first_runtime();
        if (!runtime)
            return fail("no effect runtime to save a preset of");
        std::string error;
        const std::filesystem::path path = place(save.file);
        if (!save_preset(*runtime, path, error))
            return fail(error);
        run_.written.push_back(path);
    }

    void operator()(const LoadPreset& load)
    {
        const std::filesystem::path path = place(load.file);
        for (EffectRuntime* runtime : host_.effect_runtimes()) {
            const PresetLoad result = load_preset(host_, *runtime, path);
            // A load that succeeded still lists its problems, and they go to the notes. A failed
            // load's problems go to the errors. The first runtime that fails ends the command, so
            // the runtimes after it are not loaded.
            std::vector<std::string>& into = result.loaded ? run_.notes : run_.errors;
            for (const std::string& problem : result.problems)
                into.push_back(where() + problem);
            if (!result.loaded)
                return;
        }
    }

    void operator()(const DumpTexture& dump)
    {
        EffectRuntime* runtime = first_runtime();
        if (!runtime)
            return fail("no effect runtime to take a texture from");
        std::string error;
        const std::optional<Image> picture = texture_picture(*runtime, dump.effect, dump.texture, error);
        if (!picture)
            return fail(error);
        // The result is not needed here, because write_picture has already reported a failed
        // write.
        write_picture(*picture, place(dump.file));
    }

    void operator()(const DumpUniforms& dump)
    {
        EffectRuntime* runtime = first_runtime();
        if (!runtime)
            return fail("no effect runtime to take uniforms from");
        const std::optional<std::string> text = describe_uniforms(*runtime, dump.effect);
        if (!text)
            return fail("effect '" + dump.effect + "' is not loaded");
        const std::filesystem::path path = place(dump.file);
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << *text;
        // Closing before the check makes a failure to open, write or flush show in the stream's
        // state.
        file.close();
        if (!file)
            return fail("cannot write '" + path.string() + "'");
        run_.written.push_back(path);
    }

    void operator()(const TechniqueOrder& order)
    {
        for (EffectRuntime* runtime : host_.effect_runtimes())
            for (const TechniqueRef& missing : runtime->set_technique_order(order.techniques))
                fail("no technique '" + format_technique_ref(missing) + "' is loaded; the others were put in order");
    }

    void operator()(const MonkeyInput& monkey)
    {
        // The monkey drives the screen's input and runs frames directly. Afterwards the script's
        // input is taken back from the screen, so later commands start from where the monkey left
        // the mouse, the buttons and the keys.
        const MonkeyRun played =
            play_monkey(host_, screen_, MonkeyOptions{.seed = monkey.seed, .frames = monkey.frames, .folder = settings_.folder});
        input_ = screen_.input();
        input_.pending_wheel = 0; // still waiting in the screen's input
        if (played.fault)
            fail("monkey: " + *played.fault);
    }

    void set_line(int line) { line_ = line; }

private:
    std::string where() const
    {
        if (line_ <= 0)
            return settings_.file_name.empty() ? "" : settings_.file_name + ": ";
        return (settings_.file_name.empty() ? "line" : settings_.file_name) + ":" + std::to_string(line_) + ": ";
    }

    void fail(const std::string& reason) { run_.errors.push_back(where() + reason); }

    std::filesystem::path place(const std::string& file) const
    {
        const std::filesystem::path path(file);
        // Absolute paths, and every path when no folder is set, are used as given. Otherwise
        // folder out and file a.png give out/a.png.
        return path.is_absolute() || settings_.folder.empty() ? path : settings_.folder / path;
    }

    EffectRuntime* first_runtime() const
    {
        const std::vector<EffectRuntime*> runtimes = host_.effect_runtimes();
        return runtimes.empty() ? nullptr : runtimes.front();
    }

    bool write_picture(const Image& picture, const std::filesystem::path& path)
    {
        std::string error;
        if (!write_png(picture, path, error)) {
            fail(error);
            return false;
        }
        run_.written.push_back(path);
        return true;
    }

    Host& host_;
    Screen& screen_;
    const ScriptSettings& settings_;
    ScriptRun& run_;
    InputState& input_; // the script's, handed to the screen before each action
    int line_ = 0;
};

} // namespace

std::filesystem::path runtime_file(const std::filesystem::path& file, size_t index)
{
    // Runtime 0 keeps the name. For later runtimes, index + 1 goes between the stem and the
    // extension in the same folder, so runtime 1 of out/shot.png writes out/shot-2.png.
    if (index == 0)
        return file;
    std::filesystem::path numbered = file;
    numbered.replace_filename(file.stem().string() + "-" + std::to_string(index + 1) + file.extension().string());
    return numbered;
}

ScriptRun run_script(Host& host, Screen& screen, std::span<const ScriptStep> steps, const ScriptSettings& settings)
{
    ScriptRun run;
    ScriptPlayback playback;
    Player player(host, screen, settings, run, playback.input);
    playback.steps.assign(steps.begin(), steps.end());
    // The script starts from the screen's current input without its wheel and text. Those stay
    // pending in the screen's input, and hand_over_input adds them back, so keeping them here
    // would deliver them twice.
    playback.input = screen.input();
    playback.input.pending_wheel = 0; // still waiting in the screen's input
    playback.input.pending_text.clear();
    const auto hand_over_input = [&] {
        // Wheel turns and text wait for the next frame; those not yet taken stay.
        const float waiting = screen.input().pending_wheel;
        std::string typed = std::move(screen.input().pending_text);
        screen.input() = playback.input;
        screen.input().pending_wheel += waiting;
        // Text still waiting in the screen goes before the script's new text, so the typing order
        // is kept.
        screen.input().pending_text = std::move(typed) + screen.input().pending_text;
        playback.input.pending_wheel = 0;
        playback.input.pending_text.clear();
    };
    // next_action has already applied the input commands before this action to playback.input.
    // Handing it over first lets a frames action see them.
    while (const std::optional<ActionStep> step = next_action(playback)) {
        hand_over_input();
        player.set_line(step->line);
        std::visit(player, step->action);
    }
    // Input commands after the last action are applied by the final next_action call, but they
    // reach the screen only through this hand-over.
    hand_over_input();
    return run;
}

} // namespace standin
