/*
 * Checks how a uniform variable stores written values and converts them on read. Each test builds
 * one with declared(), writes through write_components and reads through read_components as float,
 * int32, uint32 or bool. The cases cover type conversion, integer signedness, clipping at the
 * declared component count, and type names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "uniform_value.hpp"

namespace {

using standin::ScalarType;
using standin::UniformValue;

UniformValue declared(ScalarType type, uint32_t components)
{
    // The empty braces value-initialize the stored data, so slots that are never written read as
    // zero.
    return UniformValue{type, components, {}};
}

// What one written value reads back as, in every type, for a variable of
// each declared type: the conversions a shader host makes.
struct ConversionCase {
    const char* name;
    ScalarType declared;
    // The one value written. as_float shows how integer and bool types store it: 7.9 written to an
    // int32 variable reads back as 7.0.
    float written;
    float as_float;
    int32_t as_int;
    uint32_t as_uint;
    bool as_bool;
};

TEST(UniformValue, ConvertsBetweenDeclaredAndRequestedTypes)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr int32_t int_max = std::numeric_limits<int32_t>::max();
    constexpr int32_t int_min = std::numeric_limits<int32_t>::min();
    constexpr uint32_t uint_max = std::numeric_limits<uint32_t>::max();
    // Float reads into integers truncate toward zero and clamp at the range ends, so 1e20 reads as
    // int_max and -1.5 reads as uint 0. An int32 -3 read as uint keeps its bits instead: 2^32 - 3
    // = 4294967293.
    const ConversionCase cases[] = {
        {"float truncates toward zero", ScalarType::float32, 2.75f, 2.75f, 2, 2, true},
        {"negative float", ScalarType::float32, -1.5f, -1.5f, -1, 0, true},
        {"float zero", ScalarType::float32, 0.0f, 0.0f, 0, 0, false},
        {"negative zero is false", ScalarType::float32, -0.0f, -0.0f, 0, 0, false},
        {"huge float saturates", ScalarType::float32, 1e20f, 1e20f, int_max, uint_max, true},
        {"huge negative float saturates", ScalarType::float32, -1e20f, -1e20f, int_min, 0, true},
        {"int stores truncated", ScalarType::int32, 7.9f, 7.0f, 7, 7, true},
        {"negative int wraps as uint", ScalarType::int32, -3.0f, -3.0f, -3, 4294967293u, true},
        {"uint saturates negatives to 0", ScalarType::uint32, -3.0f, 0.0f, 0, 0, false},
        {"bool stores nonzero as true", ScalarType::boolean, 0.25f, 1.0f, 1, 1, true},
        {"bool stores zero as false", ScalarType::boolean, 0.0f, 0.0f, 0, 0, false},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        UniformValue value = declared(c.declared, 1);
        standin::write_components(value, &c.written, 1, 0);
        float f = 0;
        int32_t i = 0;
        uint32_t u = 0;
        bool b = false;
        standin::read_components(value, &f, 1, 0);
        standin::read_components(value, &i, 1, 0);
        standin::read_components(value, &u, 1, 0);
        standin::read_components(value, &b, 1, 0);
        EXPECT_EQ(f, c.as_float);
        EXPECT_EQ(i, c.as_int);
        EXPECT_EQ(u, c.as_uint);
        EXPECT_EQ(b, c.as_bool);
    }

    // NaN never reaches an integer cast.
    UniformValue value = declared(ScalarType::float32, 1);
    standin::write_components(value, &nan, 1, 0);
    // i and u start at 1, so a result the read left untouched would fail. b starts false, so true
    // must come from the read, since NaN is not equal to zero.
    int32_t i = 1;
    uint32_t u = 1;
    bool b = false;
    standin::read_components(value, &i, 1, 0);
    standin::read_components(value, &u, 1, 0);
    standin::read_components(value, &b, 1, 0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(u, 0u);
    EXPECT_TRUE(b);
}

TEST(UniformValue, IntegersKeepTheirBitsAcrossSignedness)
{
    UniformValue value = declared(ScalarType::uint32, 1);
    // Read as int32, the bits give 4000000000 - 4294967296 = -294967296. Read as float, the
    // unsigned value rounds to 4e9f.
    const uint32_t big = 4000000000u;
    standin::write_components(value, &big, 1, 0);
    int32_t as_int = 0;
    float as_float = 0;
    standin::read_components(value, &as_int, 1, 0);
    standin::read_components(value, &as_float, 1, 0);
    EXPECT_EQ(as_int, -294967296);
    EXPECT_EQ(as_float, 4e9f);

    // An int32 written to a uint32 variable keeps its bits, unlike the float -3 in the conversion
    // cases, which saturated to 0.
    const int32_t minus_one = -1;
    standin::write_components(value, &minus_one, 1, 0);
    uint32_t as_uint = 0;
    standin::read_components(value, &as_uint, 1, 0);
    EXPECT_EQ(as_uint, 4294967295u);
}

TEST(UniformValue, ReadsPastTheEndGiveZerosAndWritesPastItAreCut)
{
    UniformValue value = declared(ScalarType::float32, 3);
    const float written[6] = {1, 2, 3, 4, 5, 6};
    // The write returns how many components it stored: 3 of the 6 offered.
    EXPECT_EQ(standin::write_components(value, written, 6, 0), 3u);
    EXPECT_EQ(value.bits[3], 0u) << "the unused fourth slot was written";

    // The -1 sentinels show that requested slots past the declared count are filled with zeros,
    // not left as they were.
    float read[5] = {-1, -1, -1, -1, -1};
    standin::read_components(value, read, 5, 0);
    EXPECT_EQ(std::vector<float>(read, read + 5), (std::vector<float>{1, 2, 3, 0, 0}));

    // From the middle: only what lies inside counts.
    const float tail[2] = {9, 10};
    // From component 2 only one slot remains, so 9 lands in slot 2 and 10 is dropped.
    EXPECT_EQ(standin::write_components(value, tail, 2, 2), 1u);
    float from_two[3] = {-1, -1, -1};
    standin::read_components(value, from_two, 3, 2);
    EXPECT_EQ(std::vector<float>(from_two, from_two + 3), (std::vector<float>{9, 0, 0}));

    // Far outside, including offsets that would wrap around.
    for (const size_t first : {size_t{3}, size_t{1000}, std::numeric_limits<size_t>::max()}) {
        SCOPED_TRACE(first);
        EXPECT_EQ(standin::write_components(value, written, 2, first), 0u);
        float outside[2] = {-1, -1};
        standin::read_components(value, outside, 2, first);
        EXPECT_EQ(outside[0], 0.0f);
        EXPECT_EQ(outside[1], 0.0f);
    }
    // The rejected writes left the earlier values intact.
    float all[3] = {};
    standin::read_components(value, all, 3, 0);
    EXPECT_EQ(std::vector<float>(all, all + 3), (std::vector<float>{1, 2, 9}));
}

TEST(UniformValue, NamesTypes)
{
    struct Case {
        const char* name;
        bool known;
    };
    // Lookup is case-sensitive and known names round-trip exactly. Plain float is known, but
    // float1, float5, half and matrix names are not.
    const Case cases[] = {{"bool", true},    {"int2", true},   {"uint3", true},  {"float4", true},
                          {"float", true},   {"float1", false}, {"float5", false}, {"half", false},
                          {"float4x4", false}, {"Float", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = standin::uniform_type_from_name(c.name);
        ASSERT_EQ(value.has_value(), c.known);
        if (value) {
            EXPECT_EQ(standin::uniform_type_name(*value), c.name);
        }
    }
}

} // namespace
