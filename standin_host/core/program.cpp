/*
 * Turns the command line into ProgramOptions and drives one Host run with them. The run checks the
 * folders first, then loads the add-ons in order, creates a device and one runtime, loads the
 * effects and runs the frames. After shutdown it prints the log, the validation messages and a
 * summary. A failure before the frames writes one line to errors and returns 1, and the Host's
 * destructor then shuts down whatever was already loaded.
 */
#include "program.hpp"

#include <charconv>
#include <ostream>
#include <system_error>

#include "standin_host.hpp"

namespace standin {

namespace {

constexpr std::string_view program_name = "standin-host";

bool parse_frames(std::string_view text, uint32_t& frames)
{
    // The whole text must be consumed, so "12x" is refused. A value above max_frames, or one too
    // large for uint32_t (which sets ec), is refused too.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), frames);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size() &&
           frames <= max_frames;
}

// One line for `errors`, exit status 1.
int failed(std::ostream& errors, const std::string& reason)
{
    errors << program_name << ": " << reason << '\n';
    return 1;
}

} // namespace

ParsedArguments parse_arguments(std::span<const std::string_view> arguments)
{
    ParsedArguments parsed;
    ProgramOptions& options = parsed.options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view option = arguments[i];
        // Help does not stop parsing, so a later bad option still sets the error.
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        const bool takes_value = option == "--addon" || option == "--effects" || option == "--frames" ||
                                 option == "--output";
        if (!takes_value) {
            parsed.error = "unknown option '" + std::string(option) + "' (see --help)";
            return parsed;
        }
        // The next argument is always taken as the value, even one such as "--frames". "--addon
        // --frames" therefore loads a library named "--frames".
        if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
            parsed.error = std::string(option) + " needs a value (see --help)";
            return parsed;
        }
        const std::string_view value = arguments[++i];
        // A repeated --addon adds another library. For --effects, --output and --frames, the last
        // value given wins.
        if (option == "--addon")
            options.addons.emplace_back(value);
        else if (option == "--effects")
            options.effects = value;
        else if (option == "--output")
            options.output = value;
        else if (!parse_frames(value, options.frames)) {
            parsed.error = "--frames needs a whole number from 0 to " + std::to_string(max_frames) + ", not '" +
                           std::string(value) + "'";
            return parsed;
        }
    }
    return parsed;
}

std::string usage_text()
{
    return "usage: standin-host [--addon PATH]... [--effects DIR] [--frames N] [--output DIR]\n"
           "\n"
           "Loads add-ons the way the real host does, creates a device and an effect\n"
           "runtime, loads the effects, runs frames, then shuts down in order and prints\n"
           "the host log and any validation messages.\n"
           "\n"
           "  --addon PATH   add-on library to load (repeatable, loaded in order)\n"
           "  --effects DIR  folder whose *.fx files the runtime reads (default: none)\n"
           "  --frames N     frames to run (default: 1)\n"
           "  --output DIR   folder for the run's output, created if missing\n"
           "  --help         this text\n";
}

int run_program(const ProgramOptions& options, std::ostream& out, std::ostream& errors)
{
    std::error_code error;
    // is_directory sets error only when the check itself fails. A path that exists but is not a
    // folder leaves error clear, hence "not a folder".
    if (!options.effects.empty() && !std::filesystem::is_directory(options.effects, error))
        return failed(errors, "cannot read effect folder '" + options.effects.string() + "': " +
                                  (error ? error.message() : "not a folder"));
    // create_directories also returns false when the folder already exists, and only a set error
    // marks a real failure.
    if (!options.output.empty() && !std::filesystem::create_directories(options.output, error) && error)
        return failed(errors, "cannot create output folder '" + options.output.string() + "': " + error.message());

    Host host;
    for (const std::filesystem::path& path : options.addons) {
        const AddonLoadResult loaded = host.load_addon(path);
        // The first add-on that fails ends the run, and the add-ons after it are never tried.
        if (!loaded.addon)
            return failed(errors, loaded.error);
    }

    Device& device = host.create_device();
    EffectRuntime& runtime = host.create_effect_runtime(device);
    const EffectLoadReport report = host.load_effects(runtime, options.effects);
    // This catches a folder that passed is_directory above but could still not be read.
    if (!report.folder_read())
        return failed(errors, "cannot read effect folder '" + options.effects.string() + "': " + report.folder_error);
    for (uint32_t frame = 0; frame < options.frames; ++frame)
        host.run_frame();
    // Shutting down before printing lets the log include the shutdown events and any leftovers
    // reported on unload.
    host.shut_down();

    for (const LogEntry& entry : host.log())
        out << host.describe(entry) << '\n';
    for (const ValidationMessage& message : host.validation_messages())
        out << "validation (" << check_name(message.check) << "): " << message.text << '\n';
    out << program_name << ": " << host.frame_count() << " frames, " << report.loaded.size() << " effects, "
        << host.validation_messages().size() << " validation messages\n";
    return 0;
}

} // namespace standin
