// validation.hpp - the stand-in host's validation messages in a test.
//
//   EXPECT_EQ(support::validation_log(host), "");   // one line a message
#pragma once

#include <string>

#include "standin_host.hpp"

namespace support {

inline std::string validation_log(const standin::Host& host)
{
    std::string out;
    for (const standin::ValidationMessage& m : host.validation_messages())
        out += std::string(standin::check_name(m.check)) + ": " + m.text + "\n";
    return out;
}

} // namespace support
