// The stand-in host's validation messages as text, for a failing assertion.
#pragma once

#include <string>

#include "standin_host.hpp"

namespace lut_test {

inline std::string validation_log(const standin::Host& host)
{
    std::string out;
    for (const standin::ValidationMessage& m : host.validation_messages())
        out += std::string(standin::check_name(m.check)) + ": " + m.text + "\n";
    return out;
}

} // namespace lut_test
