/*
 * Computes the CRC-32 of a byte string one byte per step, through a 256-entry table built at
 * compile time.
 */
#include "crc32.hpp"

#include <array>

namespace lut {

namespace {

constexpr std::array<uint32_t, 256> make_crc_table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> crc_table = make_crc_table();

} // namespace

uint32_t crc32_of(std::string_view bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    // The cast keeps bytes above 127 from sign-extending, so the table index stays within 0..255.
    for (const char ch : bytes)
        crc = crc_table[(crc ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

} // namespace lut
