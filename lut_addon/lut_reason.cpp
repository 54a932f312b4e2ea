/*
 * Turns a LutReason into the one line the panel shows. When a .cube file failed to read, the line
 * also gives its line number and detail.
 */
#include "lut_reason.hpp"

#include <cstdio>

namespace lut {

void describe_reason(LutReason reason, int32_t line, const char* detail, char* out, size_t size)
{
    // With no room at all nothing is written, not even the terminator.
    if (size == 0)
        return;
    const char* text = "";
    switch (reason) {
    case LutReason::none: break;
    case LutReason::not_an_image: text = "not an image"; break;
    case LutReason::too_large: text = "too large"; break;
    case LutReason::truncated: text = "truncated"; break;
    case LutReason::pnm_16_bit: text = "16-bit PNM not supported"; break;
    case LutReason::folder: text = "folder not readable"; break;
    case LutReason::cannot_open: text = "cannot be opened"; break;
    case LutReason::bad_cube_line:
        // A line of 0 or less means the problem is not tied to one line. A null detail prints as
        // nothing.
        if (line > 0)
            std::snprintf(out, size, "bad .cube line %d: %s", static_cast<int>(line), detail ? detail : "");
        else
            std::snprintf(out, size, "bad .cube file: %s", detail ? detail : "");
        return;
    }
    std::snprintf(out, size, "%s", text);
}

} // namespace lut
