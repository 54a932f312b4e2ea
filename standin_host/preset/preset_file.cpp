/*
 * Reads and writes the preset text format declared in the header. parse_preset walks the text line
 * by line and hands each trimmed, non-comment line to a PresetReader. The reader dispatches
 * section headers, order lines and NAME=VALUE entries, and collects one error per bad line; any
 * error empties the record. check_preset guards the other direction: it accepts only a record that
 * format_preset turns into text that parse_preset reads back unchanged, and write_preset_file
 * refuses anything else before touching the disk. The format_component and parse_component
 * overloads convert between component text and a uniform's own type.
 */
#include "preset_file.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <system_error>

#include "line_text.hpp"

namespace standin {
namespace {

// ASCII letters, digits and '_', not starting with a digit: "E_TEMP" passes, "2x" and "a-b" do
// not, and the empty string is refused.
bool is_identifier(std::string_view s)
{
    if (s.empty() || (s.front() >= '0' && s.front() <= '9'))
        return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// True only when from_chars consumes the whole text, so "12abc" and "1 " fail where from_chars
// alone would stop at the first unused character; like from_chars, it takes no leading '+' and no
// leading blanks.
template <class T>
bool parse_whole(std::string_view text, T& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parse_double(std::string_view text, double& value)
{
    // The empty check keeps "" from counting as a number; from_chars also reads "nan" and "inf",
    // so those pass here.
    return !text.empty() && parse_whole(text, value);
}

// What a stored component may be, whatever the uniform's type turns out to be: "true", "false" or
// any text a double reads from, so "6500", "0.25" and "nan" pass, while "on" and "" do not.
bool is_component_text(std::string_view text)
{
    double ignored = 0;
    return text == "true" || text == "false" || parse_double(text, ignored);
}

// Why an effect file name cannot stand in a section header, or empty.
std::string effect_name_problem(std::string_view name)
{
    if (trim(name).empty())
        return "effect file name is empty";
    // The reader trims inside the brackets, so a name with blanks at an end would not survive a
    // write and a read: " a.fx" would come back as "a.fx".
    if (trim(name) != name)
        return "effect file name " + in_quotes(name) + " begins or ends with a blank";
    // A bracket would end or confuse the header, and a line break would split it over two lines.
    for (char c : name)
        if (c == '[' || c == ']' || c == '\n' || c == '\r')
            return "effect file name " + in_quotes(name) + " holds a bracket or a line break";
    // An empty string means no problem; callers test empty().
    return {};
}

// A technique's place in the order: "order EFFECT/TECHNIQUE".
constexpr std::string_view order_word = "order";

bool is_order_line(std::string_view line)
{
    // The word must be followed by a blank, so "orderly=1" and "order=1" stay entries for uniforms
    // of those names; "order" alone is also an entry and then fails for lack of '='.
    return line.starts_with(order_word) && line.size() > order_word.size() && is_blank(line[order_word.size()]);
}

// Splits at every comma and trims each piece, keeping empty pieces: "0, 0.25" gives "0" and
// "0.25", "1,,2" gives "1", "" and "2", and "1," ends in an empty piece, which the caller then
// refuses.
std::vector<std::string> split_components(std::string_view value)
{
    std::vector<std::string> components;
    while (true) {
        const std::size_t comma = value.find(',');
        components.emplace_back(trim(value.substr(0, comma)));
        if (comma == std::string_view::npos)
            return components;
        value.remove_prefix(comma + 1);
    }
}

// The parser's place in the file.
struct PresetReader {
    std::string_view file_name;
    ParsedPreset result;
    // Points into result.preset.effects; each new section reassigns it right after emplace_back,
    // so a pointer left stale by a reallocation is never used.
    PresetEffect* effect = nullptr;                // current section, null before the first
    std::map<std::string, int> effect_lines;       // file name -> line of its section
    std::map<std::string, int> uniform_lines;      // in the current section
    // Like uniform_lines, this is emptied at every section header, so the same technique may
    // appear once per effect file.
    std::map<std::string, int> technique_lines;
    std::map<std::string, int> order_lines;        // "file/technique" -> its line
    // A header with a bad name goes here too; the lines that follow it are still checked and
    // reported, but they never reach the record.
    PresetEffect discarded;                        // takes the lines of a duplicate section

    void error(int line, std::string reason)
    {
        // Every error carries the file name given to parse_preset and the line's number, which
        // counts every line of the file, blank and comment lines included.
        result.errors.push_back(PresetError{std::string(file_name), line, std::move(reason)});
    }

    void section(int line, std::string_view text)
    {
        // The caller passes only lines that start with '[', so text is not empty; "[" alone and
        // "[a.fx" fail here.
        if (text.back() != ']')
            return error(line, in_quotes(text) + " has no closing \"]\"");
        // Drops both brackets and trims inside: "[ a.fx ]" names "a.fx", and "[]" names the empty
        // string, which the check below refuses.
        const std::string_view name = trim(text.substr(1, text.size() - 2));
        // Reset before any check, so even a refused header starts a new section: its entries go to
        // discarded and duplicate tracking starts afresh.
        uniform_lines.clear();
        technique_lines.clear();
        effect = &discarded;
        if (const std::string problem = effect_name_problem(name); !problem.empty())
            return error(line, problem);
        // The first section for a file name wins; a later one is reported with the first one's
        // line number, and its body is discarded.
        const auto [it, added] = effect_lines.emplace(std::string(name), line);
        if (!added)
            return error(line, "effect file " + in_quotes(name) + " appears twice (first at line " +
                                   std::to_string(it->second) + ")");
        effect = &result.preset.effects.emplace_back();
        effect->file_name = name;
    }

    bool first_time(std::map<std::string, int>& seen, int line, std::string_view kind, std::string_view name)
    {
        // Records the name and line and returns true the first time; on a repeat it reports both
        // lines and returns false, so the first setting is the one kept.
        const auto [it, added] = seen.emplace(std::string(name), line);
        if (!added)
            error(line, std::string(kind) + " " + in_quotes(name) + " is set twice in this section (first at line " +
                            std::to_string(it->second) + ")");
        return added;
    }

    void technique(int line, std::string_view name, std::string_view value)
    {
        if (!is_identifier(name))
            return error(line, in_quotes(name) + " is not a valid technique name");
        // Only the exact words count: "On", "1" and an empty value are refused.
        if (value != "on" && value != "off")
            return error(line, "technique " + in_quotes(name) + " must be on or off, not " + in_quotes(value));
        if (first_time(technique_lines, line, "technique", name))
            effect->techniques.push_back(PresetTechnique{std::string(name), value == "on"});
    }

    void uniform(int line, std::string_view name, std::string_view value)
    {
        if (!is_identifier(name))
            return error(line, in_quotes(name) + " is not a valid uniform name");
        // Checked before splitting, because splitting "" yields one empty component and would give
        // the less telling message about component 1.
        if (value.empty())
            return error(line, "uniform " + in_quotes(name) + " has no value");
        std::vector<std::string> components = split_components(value);
        // Components are numbered from 1 in the message, and the first bad one stops the check;
        // the text is stored as written, not converted.
        for (std::size_t i = 0; i < components.size(); ++i)
            if (!is_component_text(components[i]))
                return error(line, "uniform " + in_quotes(name) + ": component " + std::to_string(i + 1) + " " +
                                       in_quotes(components[i]) + " is not a number");
        if (first_time(uniform_lines, line, "uniform", name))
            effect->uniforms.push_back(PresetUniform{std::string(name), std::move(components)});
    }

    void order(int line, std::string_view text)
    {
        // effect becomes non-null at the first header, bad or not, so every order line must come
        // before any '[' line.
        if (effect)
            return error(line, "\"order\" lines come before the first [effect file] section");
        // Drops the word itself; is_order_line has already made sure a blank follows it.
        const std::string_view named = trim(text.substr(order_word.size()));
        const std::optional<TechniqueRef> ref = parse_technique_ref(named);
        if (!ref)
            return error(line, in_quotes(named) + " is not EFFECT_FILE/TECHNIQUE");
        // Keyed by the formatted reference, so blanks around '/' do not make a repeat look new:
        // "a.fx / T" and "a.fx/T" are the same entry.
        const auto [it, added] = order_lines.emplace(format_technique_ref(*ref), line);
        if (!added)
            return error(line, "technique " + in_quotes(it->first) + " is in the order twice (first at line " +
                                   std::to_string(it->second) + ")");
        result.preset.technique_order.push_back(*ref);
    }

    void entry(int line, std::string_view text)
    {
        const std::size_t equals = text.find('=');
        // A line without '=' is refused with this message whether or not a section has begun.
        if (equals == std::string_view::npos)
            return error(line, "expected \"[effect file]\", \"NAME=VALUES\" or \"technique NAME=on|off\", not " +
                                   in_quotes(text));
        // A NAME=VALUE line before any header has no section to go into.
        if (!effect)
            return error(line, in_quotes(text) + " comes before any [effect file] section");
        const std::string_view key = trim(text.substr(0, equals));
        const std::string_view value = trim(text.substr(equals + 1));
        constexpr std::string_view technique_word = "technique";
        // A key names a technique only when "technique" is followed by a blank: "technique  Bloom"
        // names Bloom, while "techniques" or "technique" alone fall through and are checked as
        // uniform names.
        if (key.starts_with(technique_word) && key.size() > technique_word.size() &&
            is_blank(key[technique_word.size()]))
            return technique(line, trim(key.substr(technique_word.size())), value);
        uniform(line, key, value);
    }
};

} // namespace

std::optional<TechniqueRef> parse_technique_ref(std::string_view text)
{
    // The split is at the last '/' because the technique must be an identifier and so holds none,
    // while the file part may hold some: "sub/a.fx/T" gives file "sub/a.fx" and technique "T".
    const std::size_t slash = text.rfind('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    // Both parts are trimmed before they are checked, so "a.fx / T" is accepted as "a.fx" and "T".
    TechniqueRef ref{std::string(trim(text.substr(0, slash))), std::string(trim(text.substr(slash + 1)))};
    if (!effect_name_problem(ref.effect_file).empty() || !is_identifier(ref.technique))
        return std::nullopt;
    return ref;
}

std::string format_technique_ref(const TechniqueRef& ref)
{
    return ref.effect_file + "/" + ref.technique;
}

std::string describe(const PresetError& error)
{
    // A line of 0 or below, as read_preset_file uses for an unreadable file, leaves the number
    // out.
    if (error.line <= 0)
        return error.file_name + ": " + error.reason;
    return error.file_name + ":" + std::to_string(error.line) + ": " + error.reason;
}

ParsedPreset parse_preset(std::string_view text, std::string_view file_name)
{
    PresetReader reader;
    reader.file_name = file_name;
    // A UTF-8 byte order mark at the very start is skipped, so the first line can still be a
    // header or an order line.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // Counts every line, blank or comment, so the reported numbers match the file as an editor
    // shows it.
    int number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        // The last line need not end in '\n'; a final '\n' ends the loop without adding an empty
        // line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[')
            reader.section(number, line);
        else if (is_order_line(line))
            reader.order(number, line);
        else
            reader.entry(number, line);
    }
    // Any error drops the whole record but keeps every reported error, so a caller never applies
    // part of a damaged file.
    if (!reader.result.errors.empty())
        reader.result.preset = Preset{};
    return std::move(reader.result);
}

ParsedPreset read_preset_file(const std::filesystem::path& path)
{
    const std::optional<std::string> text = read_text_file(path);
    if (!text) {
        ParsedPreset failed;
        failed.errors.push_back(PresetError{path.string(), 0, "cannot read the preset file"});
        return failed;
    }
    return parse_preset(*text, path.string());
}

std::string format_preset(const Preset& preset)
{
    std::string text;
    for (const TechniqueRef& ref : preset.technique_order)
        text += std::string(order_word) + " " + format_technique_ref(ref) + "\n";
    for (const PresetEffect& effect : preset.effects) {
        // A blank line goes before each section, but not at the very start of a file that has no
        // order lines.
        if (!text.empty())
            text += '\n';
        text += "[" + effect.file_name + "]\n";
        for (const PresetTechnique& technique : effect.techniques)
            text += "technique " + technique.name + (technique.enabled ? "=on\n" : "=off\n");
        for (const PresetUniform& uniform : effect.uniforms) {
            text += uniform.name + "=";
            // Components are joined by bare commas, with no blanks.
            for (std::size_t i = 0; i < uniform.components.size(); ++i)
                text += (i ? "," : "") + uniform.components[i];
            text += '\n';
        }
    }
    return text;
}

std::vector<std::string> check_preset(const Preset& preset)
{
    std::vector<std::string> problems;
    std::map<std::string, int> ordered;
    for (const TechniqueRef& ref : preset.technique_order) {
        const std::string named = format_technique_ref(ref);
        // Formats each reference, parses it back and compares. Blanks at the ends of a name, a '/'
        // in the technique, or anything else the reader would change or refuse is caught this way.
        // Example: technique "T/x" formats to "a.fx/T/x", which reads back as file "a.fx/T" and
        // technique "x".
        const std::optional<TechniqueRef> back = parse_technique_ref(named);
        if (!back || *back != ref)
            problems.push_back("the order's " + in_quotes(named) + " is not EFFECT_FILE/TECHNIQUE");
        // Counting up and testing for exactly 2 reports a name once, however often it repeats.
        if (++ordered[named] == 2)
            problems.push_back("the order names " + in_quotes(named) + " twice");
    }
    std::map<std::string, int> effects;
    for (const PresetEffect& effect : preset.effects) {
        const std::string where = "effect " + in_quotes(effect.file_name) + ": ";
        // This message already names the file, so it is pushed without the where prefix.
        if (const std::string problem = effect_name_problem(effect.file_name); !problem.empty())
            problems.push_back(problem);
        if (++effects[effect.file_name] == 2)
            problems.push_back(where + "appears twice");
        std::map<std::string, int> techniques;
        for (const PresetTechnique& technique : effect.techniques) {
            if (!is_identifier(technique.name))
                problems.push_back(where + in_quotes(technique.name) + " is not a valid technique name");
            if (++techniques[technique.name] == 2)
                problems.push_back(where + "technique " + in_quotes(technique.name) + " appears twice");
        }
        std::map<std::string, int> uniforms;
        for (const PresetUniform& uniform : effect.uniforms) {
            if (!is_identifier(uniform.name))
                problems.push_back(where + in_quotes(uniform.name) + " is not a valid uniform name");
            if (++uniforms[uniform.name] == 2)
                problems.push_back(where + "uniform " + in_quotes(uniform.name) + " appears twice");
            if (uniform.components.empty())
                problems.push_back(where + "uniform " + in_quotes(uniform.name) + " has no value");
            // Only the first bad component of each uniform is reported.
            for (const std::string& component : uniform.components)
                if (!is_component_text(component)) {
                    problems.push_back(where + "uniform " + in_quotes(uniform.name) + ": " + in_quotes(component) +
                                       " is not a number");
                    break;
                }
        }
    }
    return problems;
}

bool write_preset_file(const Preset& preset, const std::filesystem::path& path, std::string& error)
{
    // Checks first, so nothing is written for a record that would not read back; only the first
    // problem goes into error.
    const std::vector<std::string> problems = check_preset(preset);
    if (!problems.empty()) {
        error = path.string() + ": cannot save the preset: " + problems.front();
        return false;
    }
    // Writes beside the target as PATH.tmp and renames that file over the target only after the
    // stream reports success, so a failed write leaves the old file untouched.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    const std::string text = format_preset(preset);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing before the check makes a failure while flushing count as well.
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            error = "cannot write " + path.string();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        // Reuses ec and ignores its result, since the rename error is what gets reported.
        std::filesystem::remove(temporary, ec);
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

std::string format_component(float value)
{
    char buffer[32];
    // to_chars without a format gives the shortest text that reads back to the same float, for
    // example "0.1" for 0.1f; if it failed, the result would be an empty string.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, ec == std::errc() ? end : buffer);
}

std::string format_component(int32_t value)
{
    return std::to_string(value);
}

std::string format_component(uint32_t value)
{
    return std::to_string(value);
}

std::string format_component(bool value)
{
    return value ? "true" : "false";
}

bool parse_component(std::string_view text, float& value)
{
    // Straight to float: going through double could round twice.
    return !text.empty() && parse_whole(text, value);
}

bool parse_component(std::string_view text, int32_t& value)
{
    // Plain integer text is tried first; from_chars refuses values beyond the int32 range here.
    if (!text.empty() && parse_whole(text, value))
        return true;
    // Then whole numbers in other notations: "6500.0" and "1e3" pass as 6500 and 1000, "0.5" fails
    // the floor test, and NaN fails it too because it never equals itself; "2147483648" is out of
    // range both ways.
    double d = 0;
    if (!parse_double(text, d) || d != std::floor(d) || d < std::numeric_limits<int32_t>::min() ||
        d > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(d);
    return true;
}

bool parse_component(std::string_view text, uint32_t& value)
{
    if (!text.empty() && parse_whole(text, value))
        return true;
    double d = 0;
    // As for int32_t, with 0 as the lower bound: "-1" fails, and "4e9" passes as 4000000000.
    if (!parse_double(text, d) || d != std::floor(d) || d < 0 || d > std::numeric_limits<uint32_t>::max())
        return false;
    value = static_cast<uint32_t>(d);
    return true;
}

bool parse_component(std::string_view text, bool& value)
{
    if (text == "true" || text == "false") {
        value = text == "true";
        return true;
    }
    // Numbers are accepted too: "1" and "inf" give true, "0" gives false, and "nan" is refused.
    double d = 0;
    if (!parse_double(text, d) || std::isnan(d))
        return false;
    value = d != 0;
    return true;
}

} // namespace standin
