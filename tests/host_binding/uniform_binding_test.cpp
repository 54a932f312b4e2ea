// The binding tables both add-ons describe their uniforms with.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "uniform_binding.hpp"

namespace {

// Mixes int, float, bool and an array of three-component floats, so the tables are checked against
// every kind of member.
struct Record {
    addon::UniformBinding<int32_t> mode = addon::uniform_binding<int32_t>("MODE", 3);
    addon::UniformBinding<float> level = addon::uniform_binding<float>("LEVEL", 0.5f);
    std::array<addon::UniformBinding<float, 3>, 2> bands{addon::uniform_binding<float, 3>("BAND_0"),
                                                          addon::uniform_binding<float, 3>("BAND_1")};
    addon::UniformBinding<bool> off = addon::uniform_binding<bool>("OFF");
};

// whole lists all four members out of declaration order. one_missing drops level and one_twice
// names bands twice, and binds_whole_record rejects both at compile time.
constexpr auto whole = addon::binding_table(&Record::level, &Record::mode, &Record::bands, &Record::off);
constexpr auto one_missing = addon::binding_table(&Record::mode, &Record::bands, &Record::off);
constexpr auto one_twice = addon::binding_table(&Record::mode, &Record::level, &Record::bands, &Record::bands);

static_assert(addon::binds_whole_record(whole));
static_assert(!addon::binds_whole_record(one_missing));
static_assert(!addon::binds_whole_record(one_twice));

TEST(UniformBinding, StartsInvalidAndDirtyWithItsDefault)
{
    const Record record;
    // mode was given 3, so value and default_value agree. bands got no default, so their values
    // start at zero.
    EXPECT_EQ(record.mode.value, 3);
    EXPECT_EQ(record.mode.default_value, 3);
    EXPECT_EQ(record.mode.component_count, 1u);
    EXPECT_EQ(record.bands[1].value, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(record.bands[1].component_count, 3u);
    EXPECT_FALSE(record.off.valid);
    EXPECT_TRUE(record.off.dirty);
}

TEST(UniformBinding, TablesAreWalkedInTheirOwnOrderArraysElementByElement)
{
    Record record;
    std::vector<std::string> names;
    // The names follow whole's order, not Record's declaration order, and the bands array expands
    // into BAND_0 then BAND_1.
    addon::for_each_binding(record, whole, [&](const auto& binding) { names.emplace_back(binding.name); });
    EXPECT_EQ(names, (std::vector<std::string>{"LEVEL", "MODE", "BAND_0", "BAND_1", "OFF"}));
}

} // namespace
