// uniform_binding.hpp - a value bound to one uniform of a companion effect.
//
// Shared by both add-ons. A binding holds a value, its default and two flags:
//   valid  the uniform was found and read at least once;
//   dirty  the value must be written to the effect.
// A binding is written only when valid and dirty. Handles are never kept:
// every read and write looks the uniform up by name, so a reloaded effect is
// found again without bookkeeping.
//
//   read(runtime, effect, binding)   uniform missing: nothing changes.
//                                    Otherwise the value is replaced by the
//                                    effect's and the binding becomes valid;
//                                    dirty is left alone.
//   write(runtime, effect, binding)  valid and dirty: looks the uniform up,
//                                    writes the value and clears dirty; a
//                                    uniform missing now keeps dirty set.
//
// An add-on lists the bindings of a record once, as a tuple of member
// pointers in the order the effect expects (BindingTable), and checks with
// binds_whole_record that the list covers the record: a binding added to the
// record but not to its table is a compile error, not a value never written.
//
//   for_each_binding(record, table, [&](auto& b) { read(runtime, effect, b); });
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "host_api.hpp"

namespace addon {

// N components of T: a plain T for one, an array for more.
template <typename T, size_t N>
using UniformValue = std::conditional_t<N == 1, T, std::array<T, N>>;

template <typename T, size_t N = 1>
struct UniformBinding {
    using Value = UniformValue<T, N>;
    static constexpr size_t components = N;

    Value default_value{};
    Value value{};
    const char* name = nullptr;
    uint64_t component_count = N;
    bool valid = false;
    bool dirty = true;
};

template <typename T, size_t N = 1>
constexpr UniformBinding<T, N> uniform_binding(const char* name, UniformValue<T, N> default_value = {})
{
    return {default_value, default_value, name, N, false, true};
}

namespace detail {

template <typename T, size_t N>
T* first(UniformValue<T, N>& value)
{
    if constexpr (N == 1)
        return &value;
    else
        return value.data();
}

template <typename T>
void get_values(host::EffectRuntime& runtime, host::UniformVariable variable, T* values, size_t count)
{
    if constexpr (std::is_same_v<T, bool>)
        runtime.get_uniform_value_bool(variable, values, count, 0);
    else if constexpr (std::is_same_v<T, int32_t>)
        runtime.get_uniform_value_int(variable, values, count, 0);
    else if constexpr (std::is_same_v<T, uint32_t>)
        runtime.get_uniform_value_uint(variable, values, count, 0);
    else
        runtime.get_uniform_value_float(variable, values, count, 0);
}

template <typename T>
void set_values(host::EffectRuntime& runtime, host::UniformVariable variable, const T* values, size_t count)
{
    if constexpr (std::is_same_v<T, bool>)
        runtime.set_uniform_value_bool(variable, values, count, 0);
    else if constexpr (std::is_same_v<T, int32_t>)
        runtime.set_uniform_value_int(variable, values, count, 0);
    else if constexpr (std::is_same_v<T, uint32_t>)
        runtime.set_uniform_value_uint(variable, values, count, 0);
    else
        runtime.set_uniform_value_float(variable, values, count, 0);
}

template <typename T>
inline constexpr bool host_value_type =
    std::is_same_v<T, bool> || std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t> || std::is_same_v<T, float>;

template <typename B>
struct IsBinding : std::false_type {};
template <typename T, size_t N>
struct IsBinding<UniformBinding<T, N>> : std::true_type {};

} // namespace detail

template <typename T, size_t N>
void read(host::EffectRuntime& runtime, const char* effect_file, UniformBinding<T, N>& binding)
{
    static_assert(detail::host_value_type<T>, "the host reads bool, int, uint and float uniforms only");
    const host::UniformVariable variable = runtime.find_uniform_variable(effect_file, binding.name);
    if (variable.handle == 0)
        return;
    detail::get_values(runtime, variable, detail::first<T, N>(binding.value), binding.component_count);
    binding.valid = true;
}

template <typename T, size_t N>
void write(host::EffectRuntime& runtime, const char* effect_file, UniformBinding<T, N>& binding)
{
    static_assert(detail::host_value_type<T>, "the host writes bool, int, uint and float uniforms only");
    if (!binding.valid || !binding.dirty)
        return;
    const host::UniformVariable variable = runtime.find_uniform_variable(effect_file, binding.name);
    if (variable.handle == 0)
        return;
    detail::set_values(runtime, variable, detail::first<T, N>(binding.value), binding.component_count);
    binding.dirty = false;
}

// A record's bindings, in order: member pointers to single bindings or to
// arrays of them.
template <typename Record, typename... Members>
using BindingTable = std::tuple<Members Record::*...>;

template <typename Record, typename... Members>
constexpr BindingTable<Record, Members...> binding_table(Members Record::*... members)
{
    return {members...};
}

// Whether the table's members fill the record: together they take its whole
// size, so none is left out (for_each_binding refuses a member that is not a
// binding or an array of them). Bindings are all pointer-aligned, so the
// record has no padding of its own that this could miss.
template <typename Record, typename... Members>
constexpr bool binds_whole_record(const BindingTable<Record, Members...>&)
{
    return (sizeof(Members) + ... + 0) == sizeof(Record);
}

template <typename Binding, typename F>
void visit_binding(Binding& binding, F& f)
{
    if constexpr (detail::IsBinding<std::remove_cv_t<Binding>>::value) {
        f(binding);
    } else {
        for (auto& element : binding)
            visit_binding(element, f);
    }
}

// Calls f on every binding of the record (const or not), in table order.
template <typename Record, typename Table, typename F>
void for_each_binding(Record& record, const Table& table, F f)
{
    std::apply([&](auto... member) { (visit_binding(record.*member, f), ...); }, table);
}

} // namespace addon
