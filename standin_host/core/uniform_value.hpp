// uniform_value.hpp - storage of one uniform variable and its conversions.
//
// A uniform holds 1 to 4 components of one scalar type, each as 32 bits.
// Reading or writing it as another type converts like a shader would:
// float to integer truncates (saturating, NaN gives 0), integer to float
// rounds, anything to bool tests against zero, bool reads as 0 or 1.
// Reads past the last component give zeros; writes past it are cut.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

enum class ScalarType : uint8_t { boolean, int32, uint32, float32 };

struct UniformValue {
    ScalarType type = ScalarType::float32;
    uint32_t components = 1;
    std::array<uint32_t, 4> bits{};
};

// Reads `count` values starting at component `first`.
template <typename T>
void read_components(const UniformValue& value, T* out, size_t count, size_t first);

// Writes `count` values starting at component `first`; returns how many
// landed inside the variable.
template <typename T>
size_t write_components(UniformValue& value, const T* values, size_t count, size_t first);

// A literal of an effect file (a number, or 1 and 0 for true and false) in
// the representation of `type`.
uint32_t encode_literal(ScalarType type, double literal);

// "float3" gives float32 with 3 components; nullopt for any other name.
std::optional<UniformValue> uniform_type_from_name(std::string_view type_name);
std::string uniform_type_name(const UniformValue& value);

} // namespace standin
