/*
 * Both calls walk parameter_bindings in its order and hand each binding, with effect_file, to
 * addon::read or addon::write, so one call covers every grading uniform.
 */
#include "core/uniform_param.hpp"

namespace grading {

void read_parameters(host::EffectRuntime& runtime, ParameterTable& params)
{
    addon::for_each_binding(params, parameter_bindings,
                            [&](auto& binding) { addon::read(runtime, effect_file, binding); });
}

void write_parameters(host::EffectRuntime& runtime, ParameterTable& params)
{
    addon::for_each_binding(params, parameter_bindings,
                            [&](auto& binding) { addon::write(runtime, effect_file, binding); });
}

} // namespace grading
