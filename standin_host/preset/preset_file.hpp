// preset_file.hpp - the stand-in host's preset: the order techniques run in
// and, per effect file, the values of its uniforms and whether its techniques
// are on.
//
// The file: the order first, then one section per effect file:
//
//   # comments start with '#' or ';' on a line of their own
//   order Roradevu_VARORER+.fx/Roradevu_VarorerPlus
//   order Roradevu_ZOVODOV.fx/Roradevu_ZOVODOV
//   order Roradevu_VARORER+.fx/Roradevu_VarorerPlusHistogram
//
//   [Roradevu_VARORER+.fx]
//   technique Roradevu_VarorerPlus=on
//   technique Roradevu_VarorerPlusHistogram=off
//   E_TEMP=6500
//   EXT_CURVES_NODE_COORDS_RGB0=0,0.25
//
// Uniform values are their components, comma-separated, as text: numbers
// ("6500", "0.25", "-1e-07", "nan", "inf") or true/false. The record keeps
// them as text, so a value is written back exactly as read; the
// format_component / parse_component helpers convert to and from the
// uniform's own type, and a float printed by them reads back to the same
// bits. Names of uniforms and techniques are identifiers; blanks around
// '=', ',', '/' and inside brackets are ignored. Each "order" line names one
// technique as EFFECT_FILE/TECHNIQUE, first to run first; a file without
// them (one saved before techniques had an order) leaves the order alone.
//
// A damaged file is refused as a whole, with every bad line reported (file
// name, line number, reason), so that a preset is never half applied.
// Writing goes through a temporary file, so a failed write leaves the old
// file as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// A technique among every effect file's, as presets and scripts write it:
// "Roradevu_VARORER+.fx/Roradevu_VarorerPlusHistogram". A technique's name is
// an identifier, so the last '/' divides the two.
struct TechniqueRef {
    std::string effect_file;
    std::string technique;
    friend bool operator==(const TechniqueRef&, const TechniqueRef&) = default;
};

// Null when the text is not EFFECT_FILE/TECHNIQUE with a usable file name
// (as a section header could hold it) and an identifier.
std::optional<TechniqueRef> parse_technique_ref(std::string_view text);
std::string format_technique_ref(const TechniqueRef& ref);

struct PresetUniform {
    std::string name;
    std::vector<std::string> components;
    friend bool operator==(const PresetUniform&, const PresetUniform&) = default;
};

struct PresetTechnique {
    std::string name;
    bool enabled = false;
    friend bool operator==(const PresetTechnique&, const PresetTechnique&) = default;
};

struct PresetEffect {
    std::string file_name;   // as the section names it, e.g. "Roradevu_VARORER+.fx"
    std::vector<PresetTechnique> techniques;
    std::vector<PresetUniform> uniforms;
    friend bool operator==(const PresetEffect&, const PresetEffect&) = default;
};

struct Preset {
    std::vector<TechniqueRef> technique_order; // empty: the file has no order
    std::vector<PresetEffect> effects;
    friend bool operator==(const Preset&, const Preset&) = default;
};

struct PresetError {
    std::string file_name;
    int line = 0;   // 0 when the file itself could not be read
    std::string reason;
};

// "file:line: reason", or "file: reason" without a line.
std::string describe(const PresetError& error);

struct ParsedPreset {
    Preset preset;                     // empty whenever errors is not
    std::vector<PresetError> errors;   // one per bad line, in order
};

ParsedPreset parse_preset(std::string_view text, std::string_view file_name);
ParsedPreset read_preset_file(const std::filesystem::path& path);

// The file's text: the order, then sections in the record's order,
// techniques before uniforms. Only meaningful for a record check_preset
// accepts.
std::string format_preset(const Preset& preset);

// What keeps the record from reading back as it is: names that are not
// identifiers, empty or invalid components, duplicates (in the order too),
// unusable effect file names. Empty when it can be written.
std::vector<std::string> check_preset(const Preset& preset);

// Refuses (false, with the reason) a record check_preset finds fault with,
// and files it cannot write.
bool write_preset_file(const Preset& preset, const std::filesystem::path& path, std::string& error);

// Component text, shortest form that reads back to the same value.
std::string format_component(float value);
std::string format_component(int32_t value);
std::string format_component(uint32_t value);
std::string format_component(bool value);   // "true" or "false"

// Component text to a uniform's type; false when it does not fit: not a
// number, or for the integer types not a whole number in range. A bool
// takes true/false or a number (non-zero is true).
bool parse_component(std::string_view text, float& value);
bool parse_component(std::string_view text, int32_t& value);
bool parse_component(std::string_view text, uint32_t& value);
bool parse_component(std::string_view text, bool& value);

} // namespace standin
