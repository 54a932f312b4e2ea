/*
 * Walks a SPIR-V word stream one instruction at a time, after the five-word header. Each
 * instruction's first word holds its word count in the high 16 bits and its opcode in the low 16.
 * Both queries go through each_instruction, which stops quietly at the first instruction that is
 * zero-length or runs past the end. spirv_bindings_read pairs Binding decorations with ids, then
 * marks those ids that appear as operands from the first OpFunction onwards. spirv_has_point_size
 * looks for a BuiltIn PointSize decoration on a variable or a struct member.
 */
#include "spirv_queries.hpp"

#include <algorithm>
#include <utility>

namespace standin::vulkan {

namespace {

constexpr size_t header_words = 5;
constexpr uint32_t op_decorate = 71;
constexpr uint32_t op_member_decorate = 72;
constexpr uint32_t op_function = 54;
constexpr uint32_t decoration_binding = 33;
constexpr uint32_t decoration_built_in = 11;
constexpr uint32_t built_in_point_size = 1;

// Calls visit(opcode, operands) for each whole instruction.
template <typename Visit>
void each_instruction(std::span<const uint32_t> words, Visit visit)
{
    // A stream shorter than the header skips the loop and visits nothing.
    size_t at = header_words;
    while (at < words.size()) {
        const uint32_t count = words[at] >> 16;
        // A zero count would never advance `at`, so it ends the walk the same way as an
        // instruction that overruns the stream.
        if (count == 0 || at + count > words.size())
            return;
        // Operands exclude the leading word: a first word of 0x00040047 gives count 4 and opcode
        // 0x47, with three operands.
        visit(words[at] & 0xFFFFu, words.subspan(at + 1, count - 1));
        at += count;
    }
}

} // namespace

std::vector<uint32_t> spirv_bindings_read(std::span<const uint32_t> words)
{
    std::vector<std::pair<uint32_t, uint32_t>> decorated; // variable id, binding
    std::vector<bool> used;
    bool in_functions = false;
    each_instruction(words, [&](uint32_t opcode, std::span<const uint32_t> operands) {
        // OpDecorate operands are target id, decoration, then the binding literal.
        if (opcode == op_decorate && operands.size() >= 3 && operands[1] == decoration_binding)
            decorated.emplace_back(operands[0], operands[2]);
        // The flag never resets, so every instruction from the first OpFunction on is searched,
        // including the OpFunction itself.
        in_functions = in_functions || opcode == op_function;
        if (!in_functions)
            return;
        // Growing keeps earlier flags and starts any newly decorated variable as unused.
        used.resize(decorated.size());
        for (size_t i = 0; i < decorated.size(); ++i)
            used[i] = used[i] || std::find(operands.begin(), operands.end(), decorated[i].first) != operands.end();
    });
    std::vector<uint32_t> bindings;
    // When no OpFunction was seen, `used` stays empty and so does the result, however many
    // bindings were decorated.
    for (size_t i = 0; i < used.size(); ++i)
        if (used[i])
            bindings.push_back(decorated[i].second);
    return bindings;
}

bool spirv_has_point_size(std::span<const uint32_t> words)
{
    bool found = false;
    each_instruction(words, [&](uint32_t opcode, std::span<const uint32_t> operands) {
        // OpDecorate target BuiltIn PointSize; OpMemberDecorate type member BuiltIn PointSize.
        const size_t at = opcode == op_decorate ? 1 : opcode == op_member_decorate ? 2 : 0;
        // The size check keeps operands[at + 1] in range. For example, OpMemberDecorate {type, 0,
        // BuiltIn, PointSize} has at = 2 and size 4.
        if (at > 0 && operands.size() >= at + 2 && operands[at] == decoration_built_in &&
            operands[at + 1] == built_in_point_size)
            found = true;
    });
    return found;
}

} // namespace standin::vulkan
