/*
 * Turns the host's check kinds, call kinds and resource states into the text of validation
 * messages and failure output, and implements the small counting and logging members of CallCounts
 * and Checks. call_name indexes a table laid out in the declaration order of Call, and
 * CallCounts::describe walks the counts in that same order, so the enum and the table must stay in
 * step. describe_bad_handle asks the shared Checks whether a handle was ever issued, which tells a
 * destroyed handle from one that was never created.
 */
#include "checks.hpp"

#include <cstdio>
#include <numeric>

namespace standin {

std::string_view check_name(Check check)
{
    switch (check) {
    case Check::wrong_state: return "wrong state";
    case Check::mismatched_copy: return "mismatched copy";
    case Check::bad_handle: return "bad handle";
    case Check::use_after_destroy: return "use after destroy";
    case Check::alive_at_destruction: return "alive at destruction";
    case Check::write_from_overlay: return "write from overlay";
    case Check::bad_argument: return "bad argument";
    case Check::left_registered: return "left registered";
    case Check::unknown_texture: return "unknown texture";
    case Check::unbalanced_imgui: return "unbalanced imgui";
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer.
    return "unknown";
}

std::string_view call_name(Call call)
{
    // Entries must follow the declaration order of Call. Because the array size is
    // call_kind_count, extra names fail to compile, while missing names would leave empty views at
    // the end.
    static constexpr std::array<std::string_view, call_kind_count> names = {
        "get_private_data",       "set_private_data",        "create_resource",
        "destroy_resource",       "create_resource_view",    "destroy_resource_view",
        "get_resource_from_view", "map_texture_region",      "unmap_texture_region",
        "get_immediate_command_list", "barrier",             "copy_texture_region",
        "get_device",             "get_command_queue",       "find_uniform_variable",
        "find_texture_variable",  "find_technique",          "get_uniform_value_bool",
        "get_uniform_value_int",  "get_uniform_value_uint",  "get_uniform_value_float",
        "set_uniform_value_bool", "set_uniform_value_int",   "set_uniform_value_uint",
        "set_uniform_value_float", "update_texture",         "get_texture_binding",
        "update_texture_bindings", "get_technique_state",    "set_technique_state",
    };
    // Precondition: call is one of the declared enumerators. The value is used directly as an
    // index, with no range check.
    return names[static_cast<size_t>(call)];
}

uint64_t CallCounts::total() const
{
    // The start value is uint64_t{0} so the sum is kept in 64 bits. A plain 0 would make
    // std::accumulate sum in int.
    return std::accumulate(counts.begin(), counts.end(), uint64_t{0});
}

CallCounts& CallCounts::operator+=(const CallCounts& other)
{
    // Element-wise sum. Device::all_calls uses it to merge the device, queue and list counts into
    // one.
    for (size_t i = 0; i < call_kind_count; ++i)
        counts[i] += other.counts[i];
    return *this;
}

std::string CallCounts::describe() const
{
    std::string text;
    for (size_t i = 0; i < call_kind_count; ++i) {
        // Kinds with no calls are skipped. For example, barrier=2 and copy_texture_region=1 give
        // "barrier=2 copy_texture_region=1", always in enum order.
        if (counts[i] == 0)
            continue;
        if (!text.empty())
            text += ' ';
        text += call_name(static_cast<Call>(i));
        text += '=';
        text += std::to_string(counts[i]);
    }
    // When every count is zero, this returns "no calls" rather than an empty string.
    return text.empty() ? "no calls" : text;
}

void Checks::report(Check check, std::string text)
{
    messages_.push_back({check, std::move(text)});
}

std::string describe_bad_handle(const Checks& checks, std::string_view kind, uint64_t handle)
{
    std::string text(kind);
    // Handles start at 1, so 0 is never issued and reads as "null resource".
    if (handle == 0)
        return "null " + text;
    text += ' ' + std::to_string(handle);
    // Suppose kind is "resource". Issued handle 7, now destroyed, gives "resource 7 no longer
    // exists or is not a resource of this object". Handle 900, beyond the counter, gives "resource
    // 900 was never created".
    if (checks.was_issued(handle))
        return text + " no longer exists or is not a " + std::string(kind) + " of this object";
    return text + " was never created";
}

std::string describe_state(host::ResourceUsage state)
{
    char hex[16];
    // Sixteen bytes hold "0x", up to eight hex digits of a 32-bit value and the terminator.
    std::snprintf(hex, sizeof(hex), "0x%X", static_cast<unsigned>(state));
    switch (state) {
    case host::ResourceUsage::undefined: return std::string("undefined (") + hex + ")";
    case host::ResourceUsage::shader_resource: return std::string("shader resource (") + hex + ")";
    case host::ResourceUsage::copy_dest: return std::string("copy destination (") + hex + ")";
    case host::ResourceUsage::copy_source: return std::string("copy source (") + hex + ")";
    }
    // Unlisted states print as hex only. Listed ones get a name, for example "copy destination
    // (0x400)", which matches the text copy_texture_region writes by hand.
    return hex;
}

} // namespace standin
