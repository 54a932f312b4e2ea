/*
 * Turns an effect file into a CompiledEffect. After parse_effect has read the file's declarations,
 * a Translator lexes the source and walks its top-level statements. It records samplers,
 * techniques and passes, and keeps all other HLSL while noting byte-range edits: blanked
 * declarations, rewritten tex2D calls and renamed point-list entry points. The HLSL is then
 * assembled from a prelude (the constant buffer and each sampler's resources and helpers), the
 * edited body under #line directives that keep the source's line numbers, and point-size wrappers.
 * Each entry point is compiled to SPIR-V once per stage, and any Failure thrown along the way
 * becomes an EffectError.
 */
#include "effect_translator.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "hlsl_compiler.hpp"

namespace standin::shaders {

namespace {

// One lexed token: text is a view into the source, line is where the token starts, and begin/end
// are byte offsets into the source that edits and the point-size wrapper copy from.
struct Token {
    enum class Kind : uint8_t { end, identifier, number, string, punct, directive };
    Kind kind = Kind::end;
    std::string_view text;
    int line = 1;
    size_t begin = 0;
    size_t end = 0;
};

// Thrown inside the translator only; translate_effect turns it into an EffectError.
struct Failure {
    int line;
    std::string message;
};

// Every translation error goes through here; the exception unwinds to translate_effect, so the
// first error found is the only one reported.
[[noreturn]] void fail(int line, std::string message)
{
    throw Failure{line, std::move(message)};
}

// Wraps text in single quotes for messages, e.g. tex2D gives 'tex2D'.
std::string in_quotes(std::string_view text)
{
    std::string result(1, '\'');
    result.append(text).push_back('\'');
    return result;
}

// Letters, digits and '_' continue an identifier; with '.' added they also continue a number.
bool is_word_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Tokens with their place in the source; comments are skipped, a
// preprocessor line is one token.
class Lexer {
public:
    explicit Lexer(std::string_view source) : source_(source) {}

    // The list always ends with one end token, so the translator can look at the last token
    // without a size check.
    std::vector<Token> tokens()
    {
        std::vector<Token> all;
        do
            all.push_back(next());
        while (all.back().kind != Token::Kind::end);
        return all;
    }

private:
    // Reading past the end gives '\0', which matches none of the classes the lexer tests, so
    // one-character lookahead needs no bounds check.
    char at(size_t i) const { return i < source_.size() ? source_[i] : '\0'; }

    Token next()
    {
        skip_blanks();
        Token token{Token::Kind::end, {}, line_, pos_, pos_};
        if (pos_ >= source_.size())
            return token;
        const char c = source_[pos_];
        // '#' is a directive only as the first token on its line; anywhere else it falls through
        // to a one-character punct. The directive takes the rest of the line, without its newline.
        if (c == '#' && line_start_) {
            token.kind = Token::Kind::directive;
            while (pos_ < source_.size() && source_[pos_] != '\n')
                ++pos_;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            token.kind = Token::Kind::identifier;
            while (is_word_char(at(pos_)))
                ++pos_;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && std::isdigit(at(pos_ + 1)))) {
            token.kind = Token::Kind::number;
            while (is_word_char(at(pos_)) || at(pos_) == '.')
                ++pos_;
        } else if (c == '"') {
            token.kind = Token::Kind::string;
            ++pos_;
            while (pos_ < source_.size() && source_[pos_] != '"' && source_[pos_] != '\n')
                ++pos_;
            if (at(pos_) != '"')
                fail(line_, "string is not closed");
            ++pos_;
        } else {
            // Any other character is a one-character token, so == or << arrive as two tokens.
            token.kind = Token::Kind::punct;
            ++pos_;
        }
        // Any token ends the start of a line, so a later '#' on the same line is plain
        // punctuation.
        line_start_ = false;
        token.end = pos_;
        token.text = source_.substr(token.begin, token.end - token.begin);
        return token;
    }

    void skip_blanks()
    {
        while (pos_ < source_.size()) {
            const char c = source_[pos_];
            // Only a newline sets line_start_, so the next token counts as the first on its line.
            if (c == '\n') {
                ++line_;
                line_start_ = true;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '/' && at(pos_ + 1) == '/') {
                while (pos_ < source_.size() && source_[pos_] != '\n')
                    ++pos_;
            } else if (c == '/' && at(pos_ + 1) == '*') {
                skip_block_comment();
            } else {
                return;
            }
        }
    }

    void skip_block_comment()
    {
        // Newlines inside the comment still advance line_, so tokens after it keep their true line
        // numbers; an unclosed comment fails at the line where it opened.
        const int start_line = line_;
        pos_ += 2;
        while (pos_ < source_.size() && !(source_[pos_] == '*' && at(pos_ + 1) == '/')) {
            line_ += source_[pos_] == '\n';
            ++pos_;
        }
        if (pos_ >= source_.size())
            fail(start_line, "comment is not closed");
        pos_ += 2;
    }

    std::string_view source_;
    size_t pos_ = 0;
    int line_ = 1;
    bool line_start_ = true;
};

// Where a function's pieces are, as token indices: from its return type
// (`start`) to the '{' of its body.
struct FunctionSignature {
    // Line of the declaration's first token; the point-size wrapper's #line points here.
    int line;
    // Index of the declaration's first token, e.g. float4 in float4 main(...); open_parenthesis -
    // 1 is the function's name.
    size_t start;
    size_t open_parenthesis;
    size_t close_parenthesis;
    size_t open_brace;
};

// A piece of the source replaced in the HLSL.
struct Edit {
    // Byte range [begin, end) of the source that body() replaces with text; body() needs the edits
    // sorted by begin, without overlap.
    size_t begin;
    size_t end;
    std::string text;
};

// The calls rewrite_sampling turns into per-sampler helpers; sampler_declarations emits one helper
// for each, named function_sampler.
constexpr std::string_view sampling_functions[] = {"tex2D", "tex2Dlod", "tex2Dfetch", "tex2Dsize"};

template <typename T>
struct Named {
    std::string_view name;
    T value;
};

// Maps a state value to its enum by exact, case-sensitive name; an unknown value fails with the
// known names listed, e.g. 'NEAREST' is not a filter (POINT, LINEAR).
template <typename T, size_t N>
T lookup(const Named<T> (&table)[N], const Token& value, std::string_view what)
{
    for (const Named<T>& entry : table)
        if (entry.name == value.text)
            return entry.value;
    std::string known;
    for (const Named<T>& entry : table)
        known += (known.empty() ? "" : ", ") + std::string(entry.name);
    fail(value.line, in_quotes(value.text) + " is not " + std::string(what) + " (" + known + ")");
}

constexpr Named<Filter> filters[] = {{"POINT", Filter::point}, {"LINEAR", Filter::linear}};
// REPEAT is another name for WRAP.
constexpr Named<AddressMode> address_modes[] = {{"CLAMP", AddressMode::clamp},
                                                {"WRAP", AddressMode::wrap},
                                                {"REPEAT", AddressMode::wrap},
                                                {"MIRROR", AddressMode::mirror},
                                                {"BORDER", AddressMode::border}};
constexpr Named<Topology> topologies[] = {{"TRIANGLELIST", Topology::triangle_list},
                                          {"TRIANGLESTRIP", Topology::triangle_strip},
                                          {"LINELIST", Topology::line_list},
                                          {"LINESTRIP", Topology::line_strip},
                                          {"POINTLIST", Topology::point_list}};
constexpr Named<BlendOp> blend_ops[] = {{"ADD", BlendOp::add},
                                        {"SUBTRACT", BlendOp::subtract},
                                        {"REVSUBTRACT", BlendOp::reverse_subtract},
                                        {"MIN", BlendOp::min},
                                        {"MAX", BlendOp::max}};
constexpr Named<BlendFactor> blend_factors[] = {{"ZERO", BlendFactor::zero},
                                                {"ONE", BlendFactor::one},
                                                {"SRCCOLOR", BlendFactor::source_colour},
                                                {"INVSRCCOLOR", BlendFactor::one_minus_source_colour},
                                                {"SRCALPHA", BlendFactor::source_alpha},
                                                {"INVSRCALPHA", BlendFactor::one_minus_source_alpha},
                                                {"DESTCOLOR", BlendFactor::dest_colour},
                                                {"INVDESTCOLOR", BlendFactor::one_minus_dest_colour},
                                                {"DESTALPHA", BlendFactor::dest_alpha},
                                                {"INVDESTALPHA", BlendFactor::one_minus_dest_alpha}};
// Only all-lower or all-upper case is accepted, so True fails.
constexpr Named<bool> booleans[] = {{"true", true}, {"false", false}, {"TRUE", true}, {"FALSE", false}};

// RenderTarget0 to RenderTarget7; render_target_index allows only a single digit below this.
constexpr uint32_t max_render_targets = 8;
// Suffix for renamed point-list vertex shaders; the wrapper keeps the plain name, which is the
// name the passes refer to.
constexpr const char* unsized_suffix = "_without_point_size";

class Translator {
public:
    // Lexing happens here, so an unclosed string or comment fails during construction, which
    // translate_effect's try block still covers. The name used in #line directives has '"' and '\'
    // replaced by '_' so it fits inside the quotes; compile_failure matches compiler messages
    // against this same name.
    Translator(std::string_view file_name, std::string_view source, const EffectDeclarations& declarations)
        : source_(source), tokens_(Lexer(source).tokens()), declarations_(declarations)
    {
        effect_.file_name = std::string(file_name);
        line_name_ = std::string(file_name);
        std::replace_if(line_name_.begin(), line_name_.end(), [](char c) { return c == '"' || c == '\\'; }, '_');
    }

    // The order is fixed. Statements fill samplers, techniques, edits and functions; check_passes
    // needs every function already seen; add_point_sizes adds rename edits and sorts all edits
    // before body() applies them; the HLSL must be complete before compile_passes reads it.
    CompiledEffect translate()
    {
        while (token().kind != Token::Kind::end)
            statement();
        // Texture records come from parse_effect's declarations; the walk above only checks their
        // state names.
        for (const TextureDeclaration& texture : declarations_.textures)
            effect_.textures.push_back(
                {texture.name, texture.semantic, texture.width, texture.height, texture.format, texture.line});
        check_passes();
        add_point_sizes();
        effect_.hlsl = prelude() + line_directive(1) + body() + point_size_wrappers_;
        compile_passes();
        return std::move(effect_);
    }

    const std::string& line_name() const { return line_name_; }

private:
    const Token& token() const { return tokens_[at_]; }
    // Returns the current token and moves on, but never past the end token, so a loop that keeps
    // advancing at the end sees end again and fails instead of reading out of range.
    const Token& advance() { return tokens_[at_ < tokens_.size() - 1 ? at_++ : at_]; }

    // Compares only the first character, which is enough because each punct is one character.
    bool is(char punct) const { return token().kind == Token::Kind::punct && token().text[0] == punct; }
    bool is_word(std::string_view word) const
    {
        return token().kind == Token::Kind::identifier && token().text == word;
    }

    std::string found() const
    {
        // Ends messages such as "expected ';', found '}'", or "... before the end of the file"
        // when the tokens ran out.
        return token().kind == Token::Kind::end ? " before the end of the file" : ", found " + in_quotes(token().text);
    }

    const Token& expect_identifier(std::string_view what)
    {
        if (token().kind != Token::Kind::identifier)
            fail(token().line, "expected " + std::string(what) + found());
        return advance();
    }

    void expect(char punct, std::string_view what)
    {
        if (!is(punct))
            fail(token().line, "expected " + std::string(what) + found());
        advance();
    }

    std::string line_directive(int line) const
    {
        return "#line " + std::to_string(line) + " \"" + line_name_ + "\"\n";
    }

    void statement()
    {
        // Declarations the effect system handles itself are consumed and then blanked; anything
        // else is kept as code.
        const size_t start = at_;
        if (token().kind == Token::Kind::directive)
            fail(token().line, "preprocessor directives are not supported");
        if (is_word("uniform"))
            skip_declaration();
        else if (is_word("texture"))
            texture();
        else if (is_word("sampler"))
            sampler();
        else if (is_word("technique"))
            technique();
        else {
            code();
            return;
        }
        // at_ - 1 is the last token consumed, so the blank covers the whole declaration, including
        // its ';' or closing '}'.
        blank(tokens_[start].begin, tokens_[at_ - 1].end);
    }

    // Removed from the HLSL but for its line breaks, so later lines keep their numbers.
    void blank(size_t begin, size_t end)
    {
        const std::string_view removed = source_.substr(begin, end - begin);
        // E.g. a texture declaration spread over three lines becomes two newlines.
        edits_.push_back({begin, end, std::string(static_cast<size_t>(std::ranges::count(removed, '\n')), '\n')});
    }

    void skip_annotations()
    {
        // Annotations end at the first '>' without any nesting; a missing '>' fails at the line of
        // the '<'.
        const int line = token().line;
        advance();
        while (!is('>')) {
            if (token().kind == Token::Kind::end)
                fail(line, "'<' of the annotations is not closed");
            advance();
        }
        advance();
    }

    // A uniform: effect_parser has read it; here it only leaves the code.
    void skip_declaration()
    {
        const int line = token().line;
        // A ';' inside <...> annotations is skipped with them, so only a ';' outside them ends the
        // uniform.
        while (!is(';')) {
            if (token().kind == Token::Kind::end)
                fail(line, "expected ';' after the declaration");
            if (is('<'))
                skip_annotations();
            else
                advance();
        }
        advance();
    }

    // Reads `{ Key = Value; ... }`, calling state(key, value) for each.
    template <typename State>
    void states(std::string_view owner, State state)
    {
        // Each value is a single token of any kind, e.g. MinFilter = LINEAR; state() runs only
        // after the ';' is consumed. A missing '}' fails at the line of the '{'.
        const int open_line = token().line;
        expect('{', "'{' after " + std::string(owner));
        while (!is('}')) {
            if (token().kind == Token::Kind::end)
                fail(open_line, "'{' of " + std::string(owner) + " is not closed");
            const Token& key = expect_identifier("a state name in " + std::string(owner));
            expect('=', "'=' after " + in_quotes(key.text));
            const Token& value = advance();
            // An end token here means the file ended right after '='.
            if (value.kind == Token::Kind::end)
                fail(open_line, "'{' of " + std::string(owner) + " is not closed");
            if (!is(';'))
                fail(value.line, "expected ';' after the value of " + in_quotes(key.text) + found());
            advance();
            state(key, value);
        }
        advance();
    }

    void texture()
    {
        // The semantic is skipped and only the state names are checked; Width, Height and Format
        // values are taken from parse_effect's declarations in translate().
        advance();
        const Token& name = expect_identifier("a name after 'texture'");
        if (is(':')) {
            advance();
            expect_identifier("a semantic after ':'");
        }
        if (is('<'))
            skip_annotations();
        if (is('{'))
            states("texture " + in_quotes(name.text), [](const Token& key, const Token&) {
                if (key.text != "Width" && key.text != "Height" && key.text != "Format")
                    fail(key.line, "texture state " + in_quotes(key.text) + " is not supported (Width, Height, Format)");
            });
        if (is(';'))
            advance();
    }

    void sampler()
    {
        advance();
        const Token& name = expect_identifier("a name after 'sampler'");
        if (is('<'))
            skip_annotations();
        ShaderSampler sampler;
        sampler.name = std::string(name.text);
        sampler.line = name.line;
        // Each state overwrites the field, so a repeated key keeps its last value; Texture must
        // name a texture from parse_effect's declarations.
        states("sampler " + in_quotes(name.text), [&](const Token& key, const Token& value) {
            if (key.text == "Texture")
                sampler.texture = declared_texture(value, "sampler " + in_quotes(name.text)).name;
            else if (key.text == "MinFilter")
                sampler.min_filter = lookup(filters, value, "a filter");
            else if (key.text == "MagFilter")
                sampler.mag_filter = lookup(filters, value, "a filter");
            else if (key.text == "AddressU")
                sampler.address_u = lookup(address_modes, value, "an address mode");
            else if (key.text == "AddressV")
                sampler.address_v = lookup(address_modes, value, "an address mode");
            else
                fail(key.line, "sampler state " + in_quotes(key.text) +
                                   " is not supported (Texture, MinFilter, MagFilter, AddressU, AddressV)");
        });
        if (sampler.texture.empty())
            fail(name.line, "sampler " + in_quotes(name.text) + " names no Texture");
        if (is(';'))
            advance();
        // Bindings follow declaration order after the constant buffer's binding 0: sampler i takes
        // 1 + 2i for its texture and 2 + 2i for its state, so the third sampler (i = 2) gets 5 and
        // 6.
        const auto index = static_cast<uint32_t>(effect_.samplers.size());
        sampler.texture_binding = 1 + 2 * index;
        sampler.sampler_binding = 2 + 2 * index;
        // The sampler is pushed only after its states are read, so rewrite_sampling recognises it
        // only in code that comes after its declaration.
        effect_.samplers.push_back(std::move(sampler));
    }

    const TextureDeclaration& declared_texture(const Token& value, const std::string& user) const
    {
        // Returns a reference into declarations_, which outlives the translator's use of it.
        for (const TextureDeclaration& texture : declarations_.textures)
            if (texture.name == value.text)
                return texture;
        fail(value.line, user + " names " + in_quotes(value.text) + ", which is not a texture");
    }

    void technique()
    {
        advance();
        const Token& name = expect_identifier("a name after 'technique'");
        if (is('<'))
            skip_annotations();
        ShaderTechnique technique{std::string(name.text), {}, name.line};
        const int open_line = token().line;
        expect('{', "'{' after technique " + in_quotes(name.text));
        // Every token up to the closing '}' must start a pass; an empty technique is accepted with
        // no passes.
        while (!is('}')) {
            if (token().kind == Token::Kind::end)
                fail(open_line, "'{' of technique " + in_quotes(name.text) + " is not closed");
            technique.passes.push_back(pass());
        }
        advance();
        effect_.techniques.push_back(std::move(technique));
    }

    ShaderPass pass()
    {
        ShaderPass pass;
        pass.line = token().line;
        if (!is_word("pass"))
            fail(token().line, "expected 'pass'" + found());
        advance();
        // An identifier straight after 'pass' is its name; a pass may have none.
        if (token().kind == Token::Kind::identifier)
            pass.name = std::string(advance().text);
        if (is('<'))
            skip_annotations();
        const std::string owner = pass.name.empty() ? std::string("the pass") : "pass " + in_quotes(pass.name);
        // One slot per RenderTargetN, filled by index, so the states may name targets in any
        // order.
        std::vector<std::string> targets(max_render_targets);
        states(owner, [&](const Token& key, const Token& value) { pass_state(pass, targets, owner, key, value); });
        render_targets(pass, targets, owner);
        if (pass.vertex_entry.empty() || pass.pixel_entry.empty())
            fail(pass.line, owner + " needs a VertexShader and a PixelShader");
        return pass;
    }

    void pass_state(ShaderPass& pass, std::vector<std::string>& targets, const std::string& owner, const Token& key,
                    const Token& value)
    {
        const std::string_view k = key.text;
        // Entry names are stored unchecked; check_passes tests them once all functions are known.
        // emplace keeps the first line any pass names each entry at, which later errors point to.
        if (k == "VertexShader" || k == "PixelShader") {
            (k == "VertexShader" ? pass.vertex_entry : pass.pixel_entry) = std::string(value.text);
            entry_lines_.emplace(std::string(value.text), value.line);
        } else if (k.starts_with("RenderTarget")) {
            // at() cannot throw here: render_target_index has already failed for anything outside
            // 0 to 7.
            targets.at(render_target_index(key)) = declared_texture(value, owner).name;
        } else if (k == "PrimitiveTopology") {
            pass.topology = lookup(topologies, value, "a primitive topology");
        } else if (k == "VertexCount") {
            pass.vertex_count = vertex_count(value);
        } else if (k == "ClearRenderTargets") {
            pass.clear_render_targets = lookup(booleans, value, "true or false");
        } else if (k == "BlendEnable") {
            pass.blend.enabled = lookup(booleans, value, "true or false");
        } else if (k == "BlendOp" || k == "BlendOpAlpha") {
            (k == "BlendOp" ? pass.blend.colour_op : pass.blend.alpha_op) = lookup(blend_ops, value, "a blend op");
        } else if (k == "SrcBlend" || k == "SrcBlendAlpha" || k == "DestBlend" || k == "DestBlendAlpha") {
            blend_factor(pass.blend, k) = lookup(blend_factors, value, "a blend factor");
        } else {
            fail(key.line, "unknown pass state " + in_quotes(k));
        }
    }

    // Returns a reference so pass_state can assign to whichever of the four fields the key names;
    // any key other than SrcBlend or DestBlend that reaches here is one of the two alpha keys.
    static BlendFactor& blend_factor(BlendState& blend, std::string_view key)
    {
        if (key == "SrcBlend")
            return blend.source;
        if (key == "DestBlend")
            return blend.dest;
        return key == "SrcBlendAlpha" ? blend.source_alpha : blend.dest_alpha;
    }

    // RenderTarget is RenderTarget0.
    static size_t render_target_index(const Token& key)
    {
        // RenderTarget gives 0 and RenderTarget3 gives 3; RenderTarget8, RenderTarget10 and
        // RenderTargetX all fail as unknown states.
        const std::string_view digits = key.text.substr(std::string_view("RenderTarget").size());
        if (digits.empty())
            return 0;
        if (digits.size() == 1 && digits[0] >= '0' && digits[0] < '0' + static_cast<char>(max_render_targets))
            return static_cast<size_t>(digits[0] - '0');
        fail(key.line, "unknown pass state " + in_quotes(key.text));
    }

    static void render_targets(ShaderPass& pass, const std::vector<std::string>& targets, const std::string& owner)
    {
        // Trailing empty slots are dropped, and any empty slot left is a gap. RenderTarget0 with
        // RenderTarget2 fails, RenderTarget1 alone fails, and no targets leaves the list empty,
        // meaning the back buffer.
        auto end = targets.end();
        while (end != targets.begin() && (end - 1)->empty())
            --end;
        if (std::any_of(targets.begin(), end, [](const std::string& t) { return t.empty(); }))
            fail(pass.line, owner + " leaves a gap between its render targets");
        pass.render_targets.assign(targets.begin(), end);
    }

    static uint32_t vertex_count(const Token& value)
    {
        uint32_t count = 0;
        // from_chars must use the whole token, so 3u or 3.0 fails, and 0 is refused.
        const auto result = std::from_chars(value.text.data(), value.text.data() + value.text.size(), count);
        if (result.ec != std::errc() || result.ptr != value.text.data() + value.text.size() || count == 0)
            fail(value.line, "VertexCount must be a whole number above 0, not " + in_quotes(value.text));
        return count;
    }

    // A global or function, kept: up to its ';' or the end of its body.
    void code()
    {
        // Collects tokens up to a top-level ';' or a '{' block. The first '(' right after an
        // identifier marks a function name, and the first ')' ends its parameter list.
        const int line = token().line;
        const size_t start = at_;
        std::optional<std::string_view> function;
        size_t open_parenthesis = 0;
        std::optional<size_t> close_parenthesis;
        while (true) {
            if (token().kind == Token::Kind::end)
                fail(line, "unexpected end of the file; a ';' or '}' is missing");
            if (token().kind == Token::Kind::directive)
                fail(token().line, "preprocessor directives are not supported");
            // A '}' can only be met here without a matching '{', because code_block consumes whole
            // blocks.
            if (is('}'))
                fail(token().line, "unexpected '}'");
            if (is(';')) {
                advance();
                return;
            }
            // Only the first such '(' counts, so in float4 f(float2 uv) { ... } the name is f, not
            // something called in the body.
            if (is('(') && !function && at_ > 0 && tokens_[at_ - 1].kind == Token::Kind::identifier) {
                function = tokens_[at_ - 1].text;
                open_parenthesis = at_;
            }
            if (is(')') && !close_parenthesis)
                close_parenthesis = at_;
            if (is('{')) {
                const size_t open_brace = at_;
                code_block();
                // A ';' after the block, as in a struct or an initializer list, marks a
                // declaration that is kept but not recorded. Otherwise a function is recorded;
                // emplace keeps the first definition of a name, so of several overloads only the
                // first is known to check_passes and the point-size wrapper.
                if (is(';'))
                    advance();
                else if (function && close_parenthesis)
                    functions_.emplace(std::string(*function), FunctionSignature{line, start, open_parenthesis,
                                                                                 *close_parenthesis, open_brace});
                return;
            }
            advance();
        }
    }

    // Called at a '{' and returns after its matching '}'. open_lines holds the line of each
    // unclosed '{', so an unclosed block fails where its innermost brace opened.
    void code_block()
    {
        std::vector<int> open_lines;
        do {
            if (token().kind == Token::Kind::end)
                fail(open_lines.back(), "'{' is not closed");
            if (token().kind == Token::Kind::directive)
                fail(token().line, "preprocessor directives are not supported");
            if (is('{'))
                open_lines.push_back(token().line);
            else if (is('}'))
                open_lines.pop_back();
            else
                rewrite_sampling();
            advance();
        } while (!open_lines.empty());
    }

    // tex2D(Sampler, ...) and its kin become Sampler's own helper,
    // tex2D_Sampler(...); other calls are left for the compiler to judge.
    void rewrite_sampling()
    {
        // The call must read exactly: name, '(', an already declared sampler, ','. So tex2Dsize(s)
        // with no second argument, or a sampler declared after this code, is left unchanged.
        if (token().kind != Token::Kind::identifier || at_ + 3 >= tokens_.size() ||
            std::ranges::find(sampling_functions, token().text) == std::end(sampling_functions))
            return;
        const Token& open = tokens_[at_ + 1];
        const Token& sampler = tokens_[at_ + 2];
        const Token& comma = tokens_[at_ + 3];
        const bool known = std::ranges::any_of(effect_.samplers, [&](const ShaderSampler& s) { return s.name == sampler.text; });
        if (open.text != "(" || comma.text != "," || sampler.kind != Token::Kind::identifier || !known)
            return;
        // tex2D(BackBuffer, uv) becomes tex2D_BackBuffer( uv): the text from the function name
        // through the comma is replaced, keeping any newlines it spanned.
        const std::string_view replaced = source_.substr(token().begin, comma.end - token().begin);
        std::string text = std::string(token().text) + "_" + std::string(sampler.text) + "(";
        text.append(static_cast<size_t>(std::ranges::count(replaced, '\n')), '\n');
        edits_.push_back({token().begin, comma.end, std::move(text)});
        // Skips the '(', the sampler and the ',', so the caller's advance() lands on the first
        // argument.
        at_ += 3;
    }

    void check_passes() const
    {
        // Runs after every statement has been read, so an entry defined after its technique is
        // still found; the error points at the pass state that named the entry.
        for (const ShaderTechnique& technique : effect_.techniques)
            for (const ShaderPass& pass : technique.passes)
                for (const std::string* entry : {&pass.vertex_entry, &pass.pixel_entry})
                    if (!functions_.contains(*entry))
                        fail(entry_lines_.at(*entry), "the pass names " + in_quotes(*entry) + ", which is not a function");
    }

    // A Direct3D host draws a point one pixel wide; Vulkan needs the vertex
    // shader to say so. Each point-list vertex shader is renamed, and a
    // function of its name calls it and adds the size.
    void add_point_sizes()
    {
        // A set, so a vertex shader named by several point-list passes is renamed and wrapped
        // once. Because the wrapper takes the original name, a pass of another topology naming the
        // same entry also runs the wrapper.
        std::set<std::string> entries;
        for (const ShaderTechnique& technique : effect_.techniques)
            for (const ShaderPass& pass : technique.passes)
                if (pass.topology == Topology::point_list)
                    entries.insert(pass.vertex_entry);
        for (const std::string& entry : entries) {
            rename_function(entry, entry + unsized_suffix);
            point_size_wrappers_ += point_size_wrapper(entry, functions_.at(entry));
        }
        // Rename edits were appended after the blanks and rewrites, which were already in order;
        // body() needs all of them ordered by begin.
        std::ranges::sort(edits_, {}, &Edit::begin);
    }

    // Every use of the name in the kept code, so callers reach the original.
    void rename_function(std::string_view name, const std::string& new_name)
    {
        // Tokens inside an edit already made, such as the blanked technique's VertexShader = name,
        // are left alone, so the passes keep naming the wrapper.
        const auto removed = [&](const Token& t) {
            return std::ranges::any_of(edits_, [&](const Edit& e) { return t.begin >= e.begin && t.end <= e.end; });
        };
        std::vector<Edit> renames;
        for (const Token& t : tokens_)
            if (t.kind == Token::Kind::identifier && t.text == name && !removed(t))
                renames.push_back({t.begin, t.end, new_name});
        edits_.insert(edits_.end(), renames.begin(), renames.end());
    }

    std::string point_size_wrapper(const std::string& entry, const FunctionSignature& f) const
    {
        // text(first, last) is the source from token first up to, not including, token last,
        // whitespace kept.
        const auto text = [&](size_t first, size_t last) {
            return std::string(source_.substr(tokens_[first].begin, tokens_[last].begin - tokens_[first].begin));
        };
        // For float4 main(float4 p : POSITION) : SV_Position {, returns is "float4 ", parameters
        // is "float4 p : POSITION" and semantic is ": SV_Position ".
        const std::string returns = text(f.start, f.open_parenthesis - 1);
        const std::string parameters = text(f.open_parenthesis + 1, f.close_parenthesis);
        const std::string semantic = text(f.close_parenthesis + 1, f.open_brace);
        const std::vector<std::string_view> names = parameter_names(f);
        std::string arguments;
        for (std::string_view name : names)
            arguments += (arguments.empty() ? "" : ", ") + std::string(name);
        const std::string call = entry + unsized_suffix + "(" + arguments + ");";
        // Written under a #line for the function's own line, so compile errors in the wrapper
        // point at the original. The wrapper sets point_size to 1.0 and calls the renamed original
        // with the same arguments; a void function is called without return.
        return "\n" + line_directive(f.line) + returns + entry + "(" + parameters + (names.empty() ? "" : ", ") +
               "[[vk::builtin(\"PointSize\")]] out float point_size : PSIZE)" + semantic + "{ point_size = 1.0; " +
               (returns.starts_with("void") ? call : "return " + call) + " }\n";
    }

    // Each parameter's name: its last identifier before a ':' or '=', outside brackets.
    std::vector<std::string_view> parameter_names(const FunctionSignature& f) const
    {
        // in float4 pos : POSITION, out float2 uv : TEXCOORD0 gives pos and uv; float w[4] gives
        // w, since tokens inside brackets are ignored; an empty list gives no names.
        std::vector<std::string_view> names;
        std::string_view name;
        int brackets = 0;
        bool named = false;
        for (size_t i = f.open_parenthesis + 1; i <= f.close_parenthesis; ++i) {
            const Token& t = tokens_[i];
            // Reaching the ')' ends the last parameter just as a top-level comma ends the others.
            if (i == f.close_parenthesis || (t.text == "," && brackets == 0)) {
                if (!name.empty())
                    names.push_back(name);
                name = {};
                named = false;
            } else if (t.text == "[" || t.text == "(") {
                ++brackets;
            } else if (t.text == "]" || t.text == ")") {
                --brackets;
            } else if ((t.text == ":" || t.text == "=") && brackets == 0) {
                named = true;
            } else if (t.kind == Token::Kind::identifier && brackets == 0 && !named) {
                name = t.text;
            }
        }
        return names;
    }

    std::string prelude()
    {
        // Fills effect_.constants as it goes, so it must run only once per translation.
        std::string hlsl = constant_buffer();
        for (const ShaderSampler& sampler : effect_.samplers)
            hlsl += sampler_declarations(sampler);
        return hlsl;
    }

    // HLSL packing: 4 bytes a component, and no vector straddles a 16-byte row.
    std::string constant_buffer()
    {
        // E.g. a float then a float4: the float takes bytes 0 to 4, and 4 % 16 + 16 > 16 moves the
        // float4 to 16, so the size rounds to 32. A float then a float3 share one row, with the
        // float3 at 4.
        ConstantBuffer& buffer = effect_.constants;
        // With no uniforms, no cbuffer is written and size stays 0, which the header reads as an
        // effect without uniforms.
        if (declarations_.uniforms.empty())
            return {};
        // The binding keeps its default of 0, below the samplers' bindings, which start at 1.
        std::string hlsl = "[[vk::binding(" + std::to_string(buffer.binding) + ")]] cbuffer Uniforms\n{\n";
        uint32_t offset = 0;
        for (const UniformDeclaration& uniform : declarations_.uniforms) {
            const uint32_t bytes = 4 * uniform.initial.components;
            if (offset % 16 + bytes > 16)
                offset = (offset + 15) / 16 * 16;
            // The slot records only type and component count; its value bits stay empty.
            buffer.slots.push_back({uniform.name, {uniform.initial.type, uniform.initial.components, {}}, offset});
            // A #line before each member, so a compile error in a uniform points at its
            // declaration.
            hlsl += line_directive(uniform.line) + uniform_type_name(uniform.initial) + " " + uniform.name + ";\n";
            offset += bytes;
        }
        // The buffer size rounds up to whole 16-byte rows, e.g. 20 bytes become 32.
        buffer.size = (offset + 15) / 16 * 16;
        return hlsl + "};\n";
    }

    std::string sampler_declarations(const ShaderSampler& sampler) const
    {
        // Declares the sampler's texture and state at its two bindings, plus the four helpers
        // rewrite_sampling calls: tex2D samples, tex2Dlod samples at the mip level in uv.w,
        // tex2Dfetch loads a texel from level 0, and tex2Dsize returns a level's width and height.
        const std::string& n = sampler.name;
        const std::string texture = n + "_texture";
        const std::string state = n + "_state";
        return line_directive(sampler.line) + "[[vk::binding(" + std::to_string(sampler.texture_binding) +
               ")]] Texture2D<float4> " + texture + "; [[vk::binding(" + std::to_string(sampler.sampler_binding) +
               ")]] SamplerState " + state + ";\n" + line_directive(sampler.line) + "float4 tex2D_" + n +
               "(float2 uv) { return " + texture + ".Sample(" + state + ", uv); }\n" + line_directive(sampler.line) +
               "float4 tex2Dlod_" + n + "(float4 uv) { return " + texture + ".SampleLevel(" + state +
               ", uv.xy, uv.w); }\n" + line_directive(sampler.line) + "float4 tex2Dfetch_" + n +
               "(int2 xy) { return " + texture + ".Load(int3(xy, 0)); }\n" + line_directive(sampler.line) +
               "int2 tex2Dsize_" + n + "(int level) { uint w, h, levels; " + texture +
               ".GetDimensions(uint(level), w, h, levels); return int2(w, h); }\n";
    }

    std::string body() const
    {
        std::string hlsl;
        // Copies the source between edits and each edit's text in place of its range; this relies
        // on the edits being sorted by begin without overlap.
        size_t copied = 0;
        for (const Edit& edit : edits_) {
            hlsl.append(source_.substr(copied, edit.begin - copied)).append(edit.text);
            copied = edit.end;
        }
        return hlsl.append(source_.substr(copied));
    }

    void compile_passes()
    {
        // Keyed by entry and stage, so an entry shared by several passes is compiled once and its
        // words copied into each of them.
        std::map<std::pair<std::string, Stage>, std::vector<uint32_t>> compiled;
        for (ShaderTechnique& technique : effect_.techniques)
            for (ShaderPass& pass : technique.passes) {
                pass.vertex_spirv = compile(compiled, pass.vertex_entry, Stage::vertex);
                pass.pixel_spirv = compile(compiled, pass.pixel_entry, Stage::pixel);
            }
    }

    std::vector<uint32_t> compile(std::map<std::pair<std::string, Stage>, std::vector<uint32_t>>& compiled,
                                  const std::string& entry, Stage stage) const
    {
        const auto key = std::make_pair(entry, stage);
        if (const auto found = compiled.find(key); found != compiled.end())
            return found->second;
        SpirvResult result = compile_hlsl(effect_.hlsl, line_name_, entry, stage);
        // Any compiler message fails the translation, placed at a source line by compile_failure.
        if (!result.error.empty())
            compile_failure(result.error, entry);
        return compiled.emplace(key, std::move(result.words)).first->second;
    }

    // The compiler's "file:line: message" as a failure at that line; a
    // message without a line stays with the entry point's pass.
    [[noreturn]] void compile_failure(const std::string& error, const std::string& entry) const
    {
        const std::string prefix = line_name_ + ":";
        int line = 0;
        if (error.starts_with(prefix)) {
            const char* digits = error.data() + prefix.size();
            const auto result = std::from_chars(digits, error.data() + error.size(), line);
            // ptr[0] is at worst the string's terminating '\0', so this test needs no bounds
            // check.
            if (result.ec == std::errc() && result.ptr[0] == ':') {
                const std::string_view rest = std::string_view(result.ptr + 1);
                fail(line, std::string(rest.substr(std::min(rest.find_first_not_of(' '), rest.size()))));
            }
        }
        fail(entry_lines_.at(entry), error);
    }

    // Tokens and edits hold views and byte offsets into this text, so it must outlive the
    // translator.
    std::string_view source_;
    std::vector<Token> tokens_;
    // Index of the current token; advance() never moves it past the end token.
    size_t at_ = 0;
    const EffectDeclarations& declarations_;
    std::string line_name_;
    CompiledEffect effect_;
    // Byte-range replacements applied by body(); blanks and sampling rewrites arrive in order,
    // renames later.
    std::vector<Edit> edits_;
    // Name to signature of each function with a body in the kept code; check_passes and the
    // point-size wrappers look entries up here.
    std::map<std::string, FunctionSignature, std::less<>> functions_;
    // Wrapper functions, appended after the body so they follow the originals they call.
    std::string point_size_wrappers_;
    std::map<std::string, int, std::less<>> entry_lines_; // where a pass first names each entry point
};

} // namespace

EffectTranslation translate_effect(std::string_view file_name, std::string_view source)
{
    // parse_effect's error comes first and stops translation; otherwise a Failure resets the
    // effect and becomes an EffectError at its line. file_name is set either way.
    EffectTranslation result;
    const EffectParseResult parsed = parse_effect(file_name, source);
    if (parsed.error) {
        result.error = parsed.error;
        return result;
    }
    try {
        result.effect = Translator(file_name, source, parsed.effect).translate();
    } catch (const Failure& failure) {
        result.effect = {};
        result.error = EffectError{std::string(file_name), failure.line, failure.message};
    }
    result.effect.file_name = std::string(file_name);
    return result;
}

EffectCompilation compile_effect(std::string_view file_name, std::string_view source)
{
    // Cached by file name and the whole source text, so unchanged text returns the earlier result,
    // error included, sharing the same const effect without translating again.
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, EffectCompilation, std::less<>> cache;
    auto key = std::make_pair(std::string(file_name), std::string(source));
    {
        const std::lock_guard lock(mutex);
        if (const auto found = cache.find(key); found != cache.end())
            return found->second;
    }
    // The lock is not held while translating, so two threads may translate the same key at once;
    // emplace keeps the first result stored, and both calls return that one.
    EffectTranslation translated = translate_effect(file_name, source);
    EffectCompilation compiled;
    if (translated.error)
        compiled.error = std::move(translated.error);
    else
        compiled.effect = std::make_shared<const CompiledEffect>(std::move(translated.effect));
    const std::lock_guard lock(mutex);
    return cache.emplace(std::move(key), std::move(compiled)).first->second;
}

} // namespace standin::shaders
