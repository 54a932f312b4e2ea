// fuzz_require.hpp - stops a fuzz run where a parser breaks its promise.
// A trap, not an assert: the check must hold in every build type, and the
// fuzzer reports the input that tripped it.
#pragma once

inline void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}
