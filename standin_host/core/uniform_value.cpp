/*
 * Converts a uniform's stored 32-bit components to and from bool, int32, uint32 and float, and
 * turns type names such as "float3" into empty values and back. Each read or write wraps the
 * source bits in a Component tagged with the scalar type they are in, then converts them through
 * the view that matches the destination type. The two saturating float helpers are shared by those
 * views and by encode_literal. The explicit instantiations further down provide the only element
 * types the header's templates link for.
 */
#include "uniform_value.hpp"

#include <bit>
#include <cmath>
#include <limits>

namespace standin {

namespace {

// Saturating truncation, so out-of-range floats never reach an undefined cast.
int32_t float_to_int(double value)
{
    // NaN fails every comparison, so it must be caught first or it would fall through to the cast.
    if (std::isnan(value))
        return 0;
    // 2147483647.0 is exact in a double; for example 3e9 saturates to INT32_MAX instead of
    // reaching an undefined cast.
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    // -2147483648.0 is INT32_MIN itself, so values at or below it saturate.
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    // The cast truncates toward zero, so -2.7 gives -2.
    return static_cast<int32_t>(value);
}

uint32_t float_to_uint(double value)
{
    // Negative values saturate to 0; -5.0 would otherwise be an undefined cast to an unsigned
    // type.
    if (std::isnan(value) || value <= 0.0)
        return 0;
    if (value >= 4294967295.0)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

// Every component passes through one of four views of itself.
struct Component {
    // Tells the views how to interpret `bits`.
    ScalarType type;
    uint32_t bits;

    float as_float() const
    {
        switch (type) {
        case ScalarType::boolean: return bits != 0 ? 1.0f : 0.0f;
        // Large magnitudes round to the nearest float, so 16777217 reads as 16777216.0f.
        case ScalarType::int32: return static_cast<float>(static_cast<int32_t>(bits));
        case ScalarType::uint32: return static_cast<float>(bits);
        case ScalarType::float32: return std::bit_cast<float>(bits);
        }
        // Reached only if `type` holds a value outside the four enumerators.
        return 0.0f;
    }
    int32_t as_int() const
    {
        switch (type) {
        case ScalarType::boolean: return bits != 0 ? 1 : 0;
        case ScalarType::int32:
        // Integer to integer keeps the bit pattern, so a uint 4294967295 reads as the int -1.
        case ScalarType::uint32: return static_cast<int32_t>(bits);
        case ScalarType::float32: return float_to_int(std::bit_cast<float>(bits));
        }
        return 0;
    }
    uint32_t as_uint() const
    {
        switch (type) {
        case ScalarType::boolean: return bits != 0 ? 1u : 0u;
        case ScalarType::int32:
        // The reverse also keeps the bits, so an int -1 reads as 4294967295.
        case ScalarType::uint32: return bits;
        case ScalarType::float32: return float_to_uint(std::bit_cast<float>(bits));
        }
        return 0;
    }
    bool as_bool() const
    {
        // A float is tested by value, not by bits, so -0.0f reads false and NaN reads true.
        return type == ScalarType::float32 ? std::bit_cast<float>(bits) != 0.0f : bits != 0;
    }
};

// Any T other than bool, int32_t or uint32_t reads through as_float; only float is instantiated
// that way.
template <typename T>
T component_as(const Component& c)
{
    if constexpr (std::is_same_v<T, bool>)
        return c.as_bool();
    else if constexpr (std::is_same_v<T, int32_t>)
        return c.as_int();
    else if constexpr (std::is_same_v<T, uint32_t>)
        return c.as_uint();
    else
        return c.as_float();
}

// Tags a written value with the type its bits are in, so the Component views can convert it into
// the destination's type.
template <typename T>
ScalarType scalar_type_of()
{
    if constexpr (std::is_same_v<T, bool>)
        return ScalarType::boolean;
    else if constexpr (std::is_same_v<T, int32_t>)
        return ScalarType::int32;
    else if constexpr (std::is_same_v<T, uint32_t>)
        return ScalarType::uint32;
    else
        return ScalarType::float32;
}

// For int32_t the static_cast keeps the two's complement pattern, which as_int reads back
// unchanged.
template <typename T>
uint32_t bits_of(T value)
{
    if constexpr (std::is_same_v<T, bool>)
        return value ? 1u : 0u;
    else if constexpr (std::is_same_v<T, float>)
        return std::bit_cast<uint32_t>(value);
    else
        return static_cast<uint32_t>(value);
}

} // namespace

template <typename T>
void read_components(const UniformValue& value, T* out, size_t count, size_t first)
{
    for (size_t i = 0; i < count; ++i) {
        const size_t index = first + i;
        // `first + i` cannot wrap in practice, but a huge `first` must still read zeros.
        const bool inside = index >= first && index < value.components;
        // A value-initialised T is 0, 0u, 0.0f or false.
        out[i] = inside ? component_as<T>({value.type, value.bits[index]}) : T{};
    }
}

template <typename T>
size_t write_components(UniformValue& value, const T* values, size_t count, size_t first)
{
    // Counts the writes so the caller learns how many values were cut off.
    size_t stored = 0;
    // The `first < value.components` test comes first, so `value.components - first` never wraps;
    // with 3 components, first 1 and count 5, two values are stored.
    for (size_t i = 0; i < count && first < value.components && i < value.components - first; ++i) {
        // Writing the float 2.9 into an int32 uniform stores 2, and writing true into a float32
        // uniform stores 1.0f.
        const Component given{scalar_type_of<T>(), bits_of(values[i])};
        switch (value.type) {
        case ScalarType::boolean: value.bits[first + i] = given.as_bool() ? 1u : 0u; break;
        case ScalarType::int32: value.bits[first + i] = static_cast<uint32_t>(given.as_int()); break;
        case ScalarType::uint32: value.bits[first + i] = given.as_uint(); break;
        case ScalarType::float32: value.bits[first + i] = std::bit_cast<uint32_t>(given.as_float()); break;
        }
        ++stored;
    }
    return stored;
}

// The template bodies exist only in this file, so these instantiations are the only types the
// header's declarations link for.
template void read_components<bool>(const UniformValue&, bool*, size_t, size_t);
template void read_components<int32_t>(const UniformValue&, int32_t*, size_t, size_t);
template void read_components<uint32_t>(const UniformValue&, uint32_t*, size_t, size_t);
template void read_components<float>(const UniformValue&, float*, size_t, size_t);
template size_t write_components<bool>(UniformValue&, const bool*, size_t, size_t);
template size_t write_components<int32_t>(UniformValue&, const int32_t*, size_t, size_t);
template size_t write_components<uint32_t>(UniformValue&, const uint32_t*, size_t, size_t);
template size_t write_components<float>(UniformValue&, const float*, size_t, size_t);

uint32_t encode_literal(ScalarType type, double literal)
{
    switch (type) {
    case ScalarType::boolean: return literal != 0.0 ? 1u : 0u;
    // Truncates and saturates, so 3.7 gives 3.
    case ScalarType::int32: return static_cast<uint32_t>(float_to_int(literal));
    case ScalarType::uint32:
        // A negative literal wraps, as `uint x = -1;` does in a shader.
        return literal < 0.0 ? static_cast<uint32_t>(float_to_int(literal)) : float_to_uint(literal);
    // The double is rounded to the nearest float before its bits are taken.
    case ScalarType::float32: return std::bit_cast<uint32_t>(static_cast<float>(literal));
    }
    return 0;
}

// The prefix picks the scalar type and the remainder must be empty or a single digit from 2 to 4;
// "float5", "float1" and "float3x" all give nullopt.
std::optional<UniformValue> uniform_type_from_name(std::string_view type_name)
{
    struct Base {
        std::string_view name;
        ScalarType type;
    };
    static constexpr Base bases[] = {
        {"bool", ScalarType::boolean},
        {"int", ScalarType::int32},
        {"uint", ScalarType::uint32},
        {"float", ScalarType::float32},
    };
    for (const Base& base : bases) {
        // No base name is a prefix of another, so at most one entry can match.
        if (!type_name.starts_with(base.name))
            continue;
        const std::string_view rest = type_name.substr(base.name.size());
        if (rest.empty())
            return UniformValue{base.type, 1, {}};
        if (rest.size() == 1 && rest[0] >= '2' && rest[0] <= '4')
            return UniformValue{base.type, static_cast<uint32_t>(rest[0] - '0'), {}};
    }
    return std::nullopt;
}

// Inverse of uniform_type_from_name; a count of 1 or less gives the bare base name.
std::string uniform_type_name(const UniformValue& value)
{
    std::string name;
    switch (value.type) {
    case ScalarType::boolean: name = "bool"; break;
    case ScalarType::int32: name = "int"; break;
    case ScalarType::uint32: name = "uint"; break;
    case ScalarType::float32: name = "float"; break;
    }
    if (value.components > 1)
        name += std::to_string(value.components);
    return name;
}

} // namespace standin
