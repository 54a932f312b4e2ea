/*
 * Keeps the companion passes in one fixed table, exposes it as a read-only span, and registers
 * each entry with a host.
 */
#include "companion_passes.hpp"

#include <array>

#include "grading_pass.hpp"
#include "lut_pass.hpp"
#include "scope_pass.hpp"

namespace standin {

namespace {

// Two entries share the grading effect file, one for each of its techniques.
constexpr std::array<CompanionPass, 3> passes = {{
    {grading_effect_file, grading_technique, grading_pass},
    {grading_effect_file, histogram_technique, scope_pass},
    {lut_effect_file, lut_technique, lut_pass},
}};

} // namespace

std::span<const CompanionPass> companion_passes()
{
    return passes;
}

void attach_companion_passes(Host& host)
{
    for (const CompanionPass& pass : passes)
        host.add_effect_pass(pass.effect_file, pass.technique, pass.run);
}

} // namespace standin
