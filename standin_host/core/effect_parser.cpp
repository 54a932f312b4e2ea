/*
 * Parses an effect source into the declarations the host reads: uniforms with their types and
 * initial values, textures with their size, format and semantic, and technique names with their
 * lines. A Lexer hands out one token at a time, skipping blanks, comments and preprocessor lines
 * while it counts lines. The Parser holds one token of lookahead (token_) and the line of the
 * token before it, and dispatches on the top-level keywords uniform, texture and technique; every
 * other statement is skipped whole. Any error throws ParseFailure from wherever it is found, and
 * parse_effect turns it into an EffectError beside an effect that holds only the file name.
 */
#include "effect_parser.hpp"

#include <cctype>
#include <charconv>
#include <map>
#include <utility>

#include "device.hpp"

namespace standin {

namespace {

// text is a view into the source given to the Lexer, so a token is valid only while that source
// lives; an end token has empty text.
struct Token {
    enum class Kind { end, identifier, number, string, punct };
    Kind kind = Kind::end;
    std::string_view text;
    int line = 1;
};

// Thrown inside the parser only; parse_effect turns it into an EffectError.
struct ParseFailure {
    int line;
    std::string message;
};

// Every parse and lex error in this file goes through here, so the single catch in parse_effect
// sees all of them.
[[noreturn]] void fail(int line, std::string message)
{
    throw ParseFailure{line, std::move(message)};
}

// Appended, not "'" + string + "'": GCC 12's -Wrestrict misreads that at -O3.
std::string quoted(std::string_view text)
{
    std::string result(1, '\'');
    result.append(text).push_back('\'');
    return result;
}

// The unsigned char cast keeps bytes above 127 from reaching isalpha as negative values, which is
// undefined.
bool is_identifier_start(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool is_identifier_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A plain range test, so only ASCII digits start a number.
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// pos_ is the next unread byte and line_ the current line; at_line_start_ stays true only while
// nothing but blanks has followed the last newline or the start of the file, so '#' begins a
// preprocessor line only there.
class Lexer {
public:
    explicit Lexer(std::string_view source) : source_(source) {}

    Token next()
    {
        // Blanks are skipped first so token.line is the line of the token itself, not of the
        // whitespace before it.
        skip_blanks_and_comments();
        Token token;
        token.line = line_;
        // Any token clears the flag, so a '#' after a token on the same line is an ordinary punct.
        at_line_start_ = false;
        // At the end this returns an end token with empty text, and keeps doing so on later calls.
        if (pos_ >= source_.size())
            return token;
        const size_t start = pos_;
        const char c = source_[pos_];
        if (is_identifier_start(c)) {
            while (pos_ < source_.size() && is_identifier_char(source_[pos_]))
                ++pos_;
            token.kind = Token::Kind::identifier;
        } else if (is_digit(c) || (c == '.' && is_digit(peek(1)))) {
            read_number();
            token.kind = Token::Kind::number;
        } else if (c == '"') {
            read_string();
            token.kind = Token::Kind::string;
        } else {
            // Every other byte is a one-byte punct token, so "<=" arrives as '<' then '='.
            ++pos_;
            token.kind = Token::Kind::punct;
        }
        token.text = source_.substr(start, pos_ - start);
        return token;
    }

private:
    // Returns '\0' beyond the end, so lookahead never indexes past the source.
    char peek(size_t ahead) const
    {
        return pos_ + ahead < source_.size() ? source_[pos_ + ahead] : '\0';
    }

    void skip_blanks_and_comments()
    {
        while (pos_ < source_.size()) {
            const char c = source_[pos_];
            // The newline is tested before isspace so every line is counted and the preprocessor
            // flag is set again.
            if (c == '\n') {
                ++line_;
                ++pos_;
                at_line_start_ = true;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '/' && peek(1) == '/') {
                // Stops on the newline without consuming it, so the loop's next pass counts that
                // line.
                while (pos_ < source_.size() && source_[pos_] != '\n')
                    ++pos_;
            } else if (c == '/' && peek(1) == '*') {
                skip_block_comment();
            } else if (c == '#' && at_line_start_) {
                skip_preprocessor_line();
            } else {
                return;
            }
        }
    }

    void skip_block_comment()
    {
        // Kept so an unclosed comment is reported on the line where it opened.
        const int start_line = line_;
        pos_ += 2;
        while (pos_ < source_.size() && !(source_[pos_] == '*' && peek(1) == '/')) {
            if (source_[pos_] == '\n')
                ++line_;
            ++pos_;
        }
        if (pos_ >= source_.size())
            fail(start_line, "comment is not closed");
        pos_ += 2;
    }

    // A line ending in a backslash continues on the next one.
    void skip_preprocessor_line()
    {
        while (pos_ < source_.size() && source_[pos_] != '\n') {
            if (source_[pos_] == '\\' && peek(1) == '\n') {
                ++line_;
                ++pos_;
            }
            ++pos_;
        }
    }

    void read_number()
    {
        // In hex, 'e' is a digit, so a following '+' or '-' ends the token: "0x1e+2" lexes as
        // "0x1e", '+', "2".
        const bool hex = source_[pos_] == '0' && (peek(1) == 'x' || peek(1) == 'X');
        while (pos_ < source_.size()) {
            const char c = source_[pos_];
            const char previous = source_[pos_ - 1];
            const bool exponent_sign = !hex && (c == '+' || c == '-') && (previous == 'e' || previous == 'E');
            // Letters, digits and dots all stay in the token, so "1.5f", "1e-3" and even "12abc"
            // are one token; number_value rejects the malformed ones.
            if (!is_identifier_char(c) && c != '.' && !exponent_sign)
                return;
            ++pos_;
        }
    }

    void read_string()
    {
        const int start_line = line_;
        ++pos_;
        while (pos_ < source_.size() && source_[pos_] != '"' && source_[pos_] != '\n') {
            // A backslash takes the next byte with it, so \" does not end the string; before a
            // newline it does not, and the string then fails as not closed.
            if (source_[pos_] == '\\' && peek(1) != '\n')
                ++pos_;
            ++pos_;
        }
        // Strings may not span lines: stopping on a newline lands here with the error on the line
        // where the string opened.
        if (pos_ >= source_.size() || source_[pos_] != '"')
            fail(start_line, "string is not closed");
        ++pos_;
    }

    // A view, not a copy: tokens point into it, so the caller's source must outlive the Lexer and
    // every token.
    std::string_view source_;
    size_t pos_ = 0;
    int line_ = 1;
    bool at_line_start_ = true;
};

// A number token as a double: decimal or hexadecimal, with an optional
// f, h, u or l suffix.
double number_value(const Token& token)
{
    // Suffixes are stripped repeatedly, so "10ul" becomes "10"; hex leaves out f and h because
    // they are hex digits, so "0x1f" keeps its f and is 31.
    std::string_view text = token.text;
    // "0x" alone is not taken as hex; the decimal parse reads just "0", stops at 'x', and the
    // token is not a number.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string_view suffixes = hex ? "uUlL" : "fFhHuUlL";
    while (text.size() > 1 && suffixes.find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);

    double value = 0;
    std::from_chars_result result{};
    if (hex) {
        uint64_t integer = 0;
        // The digits after "0x" are read as a 64-bit integer and only then converted to double.
        result = std::from_chars(text.data() + 2, text.data() + text.size(), integer, 16);
        value = static_cast<double>(integer);
    } else {
        result = std::from_chars(text.data(), text.data() + text.size(), value);
    }
    // Tested before the general check, since an out-of-range value also sets ec.
    if (result.ec == std::errc::result_out_of_range)
        fail(token.line, quoted(token.text) + " is out of range");
    // Requiring the parse to reach the end rejects tokens such as "12abc" or "1.2.3".
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        fail(token.line, quoted(token.text) + " is not a number");
    return value;
}

// Bounds how deep constructors may nest, since each level is one more recursive parse_value and
// parse_constructor call.
constexpr int max_constructor_depth = 16;

// The constructor reads the first token into token_. parse moves effect_ out, so each Parser is
// parsed once.
class Parser {
public:
    Parser(std::string_view file_name, std::string_view source) : lexer_(source)
    {
        effect_.file_name = std::string(file_name);
        advance();
    }

    EffectDeclarations parse()
    {
        // Each branch consumes at least one token or throws, so the loop always reaches the end
        // token.
        while (token_.kind != Token::Kind::end) {
            if (is_word("uniform"))
                parse_uniform();
            else if (is_word("texture"))
                parse_texture();
            else if (is_word("technique"))
                parse_technique();
            else
                skip_statement();
        }
        return std::move(effect_);
    }

private:
    void advance()
    {
        // Records the line of the token being consumed, which expect uses for a missing
        // punctuation error.
        previous_line_ = token_.line;
        token_ = lexer_.next();
    }

    bool is(char punct) const
    {
        // Punct tokens are one byte, so text[0] is the whole token; the kind test comes first and
        // keeps the empty end token from being indexed.
        return token_.kind == Token::Kind::punct && token_.text[0] == punct;
    }

    bool is_word(std::string_view word) const
    {
        return token_.kind == Token::Kind::identifier && token_.text == word;
    }

    Token expect_identifier(const std::string& what)
    {
        if (token_.kind != Token::Kind::identifier)
            fail(token_.line, "expected " + what + described_token());
        Token name = token_;
        advance();
        return name;
    }

    // A missing ';' belongs to the line it should end, not to the next token's.
    void expect(char punct, const std::string& what)
    {
        // For "uniform float a = 1" followed by a line starting "uniform", the error names the
        // line of "1", not the next line.
        if (!is(punct))
            fail(previous_line_, "expected " + what + described_token());
        advance();
    }

    std::string described_token() const
    {
        return token_.kind == Token::Kind::end ? " before the end of the file" : ", found " + quoted(token_.text);
    }

    void declare_global(const Token& name)
    {
        // Uniforms and textures share this one map, and emplace keeps the first entry, so the
        // message names the original declaration's line.
        const auto [it, added] = globals_.emplace(std::string(name.text), name.line);
        if (!added)
            fail(name.line, quoted(name.text) + " is already declared on line " + std::to_string(it->second));
    }

    void skip_annotations()
    {
        // Called on '<' and skips to the first '>' without nesting; the opening line is kept for
        // the error.
        const int open_line = token_.line;
        advance();
        while (!is('>')) {
            if (token_.kind == Token::Kind::end)
                fail(open_line, "'<' of the annotations is not closed");
            advance();
        }
        advance();
    }

    // From an opening brace to its closing one.
    void skip_block()
    {
        // A stack of opening lines, so an unclosed block names the brace still open: for "{ {"
        // then "}" at the end, the inner brace is closed and the error names the outer one's line.
        std::vector<int> open_lines{token_.line};
        advance();
        while (!open_lines.empty()) {
            if (token_.kind == Token::Kind::end)
                fail(open_lines.back(), "'{' is not closed");
            if (is('{'))
                open_lines.push_back(token_.line);
            else if (is('}'))
                open_lines.pop_back();
            advance();
        }
    }

    // Anything the host does not read: up to a ';' or the end of a block.
    void skip_statement()
    {
        while (true) {
            if (token_.kind == Token::Kind::end)
                fail(token_.line, "unexpected end of the file; a ';' or '}' is missing");
            // At the top level no block is open, so a stray '}' is an error.
            if (is('}'))
                fail(token_.line, "unexpected '}'");
            if (is(';')) {
                advance();
                return;
            }
            // A statement ending in a block, such as a function body, needs no ';'; a ';' after it
            // is then skipped as an empty statement.
            if (is('{')) {
                skip_block();
                return;
            }
            advance();
        }
    }

    // The accepted order is type, name, optional ':' semantic (read and dropped), optional
    // annotations, optional initialiser, then ';'.
    void parse_uniform()
    {
        advance();
        const Token type = expect_identifier("a type after 'uniform'");
        std::optional<UniformValue> value = uniform_type_from_name(type.text);
        if (!value)
            fail(type.line, "uniform type " + quoted(type.text) +
                                " is not supported (bool, int, uint, float and their 2- to 4-component vectors)");
        const Token name = expect_identifier("a name after " + quoted(type.text));
        if (is('['))
            fail(token_.line, "uniform arrays are not supported (" + quoted(name.text) + ")");
        if (is(':')) {
            advance();
            expect_identifier("a semantic after ':'");
        }
        if (is('<'))
            skip_annotations();
        if (is('=')) {
            advance();
            // The first token's line is where a component count mismatch is reported.
            const int line = token_.line;
            initialise(*value, name, line, parse_initialiser());
        }
        expect(';', "';' after the declaration of " + quoted(name.text));
        // Checked only after the whole declaration has parsed, so a syntax error is reported
        // before a duplicate name.
        declare_global(name);
        effect_.uniforms.push_back({std::string(name.text), *value, name.line});
    }

    void initialise(UniformValue& value, const Token& name, int line, const std::vector<double>& literals)
    {
        // One literal fills every component: "float3 c = 0.5" sets all three, while "float3 c =
        // {1, 2}" fails with 2 components.
        if (literals.size() != 1 && literals.size() != value.components)
            fail(line, quoted(name.text) + " is a " + uniform_type_name(value) + "; its initial value has " +
                           std::to_string(literals.size()) + " components");
        for (uint32_t i = 0; i < value.components; ++i)
            value.bits[i] = encode_literal(value.type, literals.size() == 1 ? literals[0] : literals[i]);
    }

    std::vector<double> parse_initialiser()
    {
        std::vector<double> values;
        if (!is('{')) {
            parse_value(values);
            return values;
        }
        advance();
        // A trailing comma is accepted: "{1, 2,}" reads two values and stops at '}'. An empty list
        // yields no values.
        while (!is('}')) {
            parse_value(values);
            if (!is(','))
                break;
            advance();
        }
        expect('}', "',' or '}' in the initial value");
        return values;
    }

    // A literal, or a constructor such as float2(1, 0), appended flattened.
    void parse_value(std::vector<double>& out)
    {
        // true and false become 1 and 0 before any other identifier is taken as a constructor.
        if (is_word("true") || is_word("false")) {
            out.push_back(is_word("true") ? 1.0 : 0.0);
            advance();
            return;
        }
        if (token_.kind == Token::Kind::identifier) {
            parse_constructor(out);
            return;
        }
        double sign = 1.0;
        // A sign applies only to a number: "-float2(1, 2)" fails with "expected a value, found
        // 'float2'".
        if (is('-') || is('+')) {
            sign = is('-') ? -1.0 : 1.0;
            advance();
        }
        if (token_.kind != Token::Kind::number)
            fail(token_.line, "expected a value" + described_token());
        out.push_back(sign * number_value(token_));
        advance();
    }

    void parse_constructor(std::vector<double>& out)
    {
        // Any uniform type name may construct, bool2(true, false) included.
        const Token type = token_;
        const std::optional<UniformValue> value = uniform_type_from_name(type.text);
        if (!value)
            fail(type.line, quoted(type.text) + " is not a value");
        // Each level is a call deeper: a file of endless nesting must fail,
        // not exhaust the stack.
        if (++constructor_depth_ > max_constructor_depth)
            fail(type.line, "constructors nest deeper than " + std::to_string(max_constructor_depth));
        advance();
        expect('(', "'(' after " + quoted(type.text));
        std::vector<double> arguments;
        while (!is(')')) {
            // Arguments may themselves be constructors and arrive flattened: float4(float2(1, 2),
            // 3, 4) collects four values and passes the count check.
            parse_value(arguments);
            if (!is(','))
                break;
            advance();
        }
        expect(')', "',' or ')' in " + quoted(type.text) + "(...)");
        // One argument broadcasts: float3(1) appends 1, 1, 1.
        if (arguments.size() != 1 && arguments.size() != value->components)
            fail(type.line, quoted(type.text) + "(...) needs " + std::to_string(value->components) +
                                " values, not " + std::to_string(arguments.size()));
        for (uint32_t i = 0; i < value->components; ++i)
            out.push_back(arguments.size() == 1 ? arguments[0] : arguments[i]);
        // Restored only on success; a failure throws out of the whole parse, so the counter never
        // needs unwinding.
        --constructor_depth_;
    }

    void parse_texture()
    {
        // The semantic and property block are optional, and the ';' after a block may be left out.
        advance();
        const Token name = expect_identifier("a name after 'texture'");
        TextureDeclaration texture;
        texture.name = std::string(name.text);
        texture.line = name.line;
        if (is(':')) {
            advance();
            texture.semantic = std::string(expect_identifier("a semantic after ':'").text);
        }
        if (is('<'))
            skip_annotations();
        if (is('{')) {
            parse_texture_properties(texture);
            if (is(';'))
                advance();
        } else {
            expect(';', "'{' or ';' after texture " + quoted(name.text));
        }
        // The 64-bit product cannot overflow: 8192 x 8192 RGBA8 is exactly max_texture_bytes and
        // passes, while 8192 x 8192 RGBA32F is four times that and fails.
        const uint64_t bytes = uint64_t{texture.width} * texture.height * bytes_per_texel(texture.format);
        if (bytes > max_texture_bytes)
            fail(name.line, "texture " + quoted(name.text) + " is too large");
        declare_global(name);
        effect_.textures.push_back(std::move(texture));
    }

    void parse_texture_properties(TextureDeclaration& texture)
    {
        const int open_line = token_.line;
        advance();
        // Each property is "Key = value;"; keys other than Width, Height and Format are read and
        // ignored, and a repeated key keeps its last value.
        while (!is('}')) {
            if (token_.kind == Token::Kind::end)
                fail(open_line, "'{' of texture " + quoted(texture.name) + " is not closed");
            const Token key = expect_identifier("a property name in texture " + quoted(texture.name));
            expect('=', "'=' after " + quoted(key.text));
            const Token value = token_;
            std::vector<Token> rest;
            // All tokens up to ';' or '}' are gathered so a multi-token value is caught: "Width =
            // -5;" has two tokens and fails.
            while (!is(';') && !is('}') && token_.kind != Token::Kind::end) {
                rest.push_back(token_);
                advance();
            }
            // Tested before the value is checked, so a missing ';' is reported first.
            expect(';', "';' after the value of " + quoted(key.text));
            if (key.text == "Width" || key.text == "Height")
                (key.text == "Width" ? texture.width : texture.height) = texture_size(key, value, rest.size());
            else if (key.text == "Format")
                texture.format = texture_format(value, rest.size());
        }
        advance();
    }

    static uint32_t texture_size(const Token& key, const Token& value, size_t token_count)
    {
        uint32_t size = 0;
        // Decimal only: "256.0" or "0x100" stops early at '.' or 'x' and fails the whole-token
        // check; a value beyond uint32 sets ec and fails too.
        const auto result = std::from_chars(value.text.data(), value.text.data() + value.text.size(), size);
        const bool whole = value.kind == Token::Kind::number && token_count == 1 && result.ec == std::errc() &&
                           result.ptr == value.text.data() + value.text.size();
        if (!whole || size == 0 || size > max_texture_size)
            fail(key.line, std::string(key.text) + " must be a whole number from 1 to " +
                               std::to_string(max_texture_size));
        return size;
    }

    // Only the single identifiers RGBA8 and RGBA32F are accepted; fail never returns, so no return
    // follows it.
    static host::Format texture_format(const Token& value, size_t token_count)
    {
        if (token_count == 1 && value.text == "RGBA8")
            return host::Format::r8g8b8a8_unorm;
        if (token_count == 1 && value.text == "RGBA32F")
            return host::Format::r32g32b32a32_float;
        fail(value.line, "texture format " + quoted(value.text) + " is not supported (RGBA8 or RGBA32F)");
    }

    void parse_technique()
    {
        advance();
        const Token name = expect_identifier("a name after 'technique'");
        if (is('<'))
            skip_annotations();
        if (!is('{'))
            fail(token_.line, "expected '{' after technique " + quoted(name.text) + described_token());
        // The body is skipped whole; only the name and line are kept, and an unclosed body is
        // reported before a duplicate name.
        skip_block();
        // Techniques have their own map, so a technique may share its name with a uniform or
        // texture.
        const auto [it, added] = techniques_.emplace(std::string(name.text), name.line);
        if (!added)
            fail(name.line, "technique " + quoted(name.text) + " is already declared on line " +
                                std::to_string(it->second));
        effect_.techniques.push_back({std::string(name.text), name.line});
    }

    Lexer lexer_;
    Token token_;
    int previous_line_ = 1;
    int constructor_depth_ = 0;
    EffectDeclarations effect_;
    // Each map takes a name to the line it was first declared on.
    std::map<std::string, int, std::less<>> globals_;
    std::map<std::string, int, std::less<>> techniques_;
};

} // namespace

std::string EffectError::describe() const
{
    // For example "a.fx:3: string is not closed".
    return file_name + ":" + std::to_string(line) + ": " + message;
}

EffectParseResult parse_effect(std::string_view file_name, std::string_view source)
{
    EffectParseResult result;
    try {
        // Construction reads the first token, so a lexer error there is thrown inside the try as
        // well.
        Parser parser(file_name, source);
        result.effect = parser.parse();
    } catch (const ParseFailure& failure) {
        // Reset on failure so callers never see a half-filled effect; only the file name is kept.
        result.effect = {};
        result.effect.file_name = std::string(file_name);
        result.error = EffectError{std::string(file_name), failure.line, failure.message};
    }
    return result;
}

} // namespace standin
