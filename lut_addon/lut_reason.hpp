// lut_reason.hpp - why a LUT file cannot be used, as the panel tells it.
//
// An unreadable library entry keeps one of these with, for a .cube file, the
// line where reading stopped and what was wrong there:
//
//   describe_reason(entry.reason, entry.reason_line, entry.reason_detail, text, sizeof text);
//   // "bad .cube line 12: number not finite"
#pragma once

#include <cstddef>
#include <cstdint>

namespace lut {

enum class LutReason : uint8_t {
    none,
    not_an_image,
    too_large,
    truncated,
    pnm_16_bit,
    bad_cube_line,
    folder,
    cannot_open,
};

// Writes the reason as one line of text into `out` (always terminated).
void describe_reason(LutReason reason, int32_t line, const char* detail, char* out, size_t size);

} // namespace lut
