// temp_path.hpp - a file path in the test temp folder that belongs to the
// running test alone. ctest runs tests side by side, and cases of one
// parameterised test would otherwise write, read and remove the same file.
//
//   const std::filesystem::path file = support::temp_path("preset.ini");
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace support {

inline std::filesystem::path temp_path(std::string_view name)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string prefix = test ? std::string(test->test_suite_name()) + "." + test->name() + "." : std::string();
    std::replace(prefix.begin(), prefix.end(), '/', '_');
    return std::filesystem::path(testing::TempDir()) / (prefix + std::string(name));
}

} // namespace support
