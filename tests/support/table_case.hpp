// table_case.hpp - one way to name the cases of a table-driven test.
//
// A case record with a `name` field prints as that name in failure messages
// and gives the instantiated test its name:
//
//   struct SolveCase { const char* name; ... };
//   using support::PrintTo;   // beside the case type, so that GoogleTest finds it
//   INSTANTIATE_TEST_SUITE_P(Cases, Solve, testing::ValuesIn(cases), support::case_name);
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace support {

template <typename Case>
concept NamedCase = requires(const Case& c) {
    { c.name } -> std::convertible_to<std::string_view>;
};

template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os)
{
    *os << std::string_view(c.name);
}

struct CaseName {
    template <NamedCase Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return std::string(info.param.name);
    }
};

inline constexpr CaseName case_name{};

} // namespace support
