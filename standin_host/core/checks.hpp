// checks.hpp - what the stand-in host checks and counts about its callers.
//
// Like a graphics debug layer, the host records every misuse it sees as a
// ValidationMessage instead of failing quietly or crashing; a correct add-on
// leaves the list empty. Every call of a host object's interface method is
// counted per object (CallCounts), so a test can state exactly what a frame
// costs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host_api.hpp"

namespace standin {

enum class Check {
    wrong_state,          // barrier, copy or map with the resource in another state
    mismatched_copy,      // copy between textures of different size or format, or out of bounds
    bad_handle,           // handle null, destroyed, never created, or of another kind
    use_after_destroy,    // a method of a destroyed device, runtime, queue or list
    alive_at_destruction, // resources or views left when their device is destroyed
    write_from_overlay,   // an effect write made inside an overlay callback
    bad_argument,         // null pointers, unsupported descriptions, sizes that do not fit
    left_registered,      // handlers or overlays an add-on left behind when it went away
    unknown_texture,      // an overlay drew with a texture id that is no view of the runtime's device
    unbalanced_imgui,     // an overlay left ImGui ids, colours, groups, windows or tables open
};

std::string_view check_name(Check check);

struct ValidationMessage {
    Check check;
    std::string text;
};

// One entry per interface method of the host objects.
enum class Call : uint8_t {
    get_private_data,
    set_private_data,
    create_resource,
    destroy_resource,
    create_resource_view,
    destroy_resource_view,
    get_resource_from_view,
    map_texture_region,
    unmap_texture_region,
    get_immediate_command_list,
    barrier,
    copy_texture_region,
    get_device,
    get_command_queue,
    find_uniform_variable,
    find_texture_variable,
    find_technique,
    get_uniform_value_bool,
    get_uniform_value_int,
    get_uniform_value_uint,
    get_uniform_value_float,
    set_uniform_value_bool,
    set_uniform_value_int,
    set_uniform_value_uint,
    set_uniform_value_float,
    update_texture,
    get_texture_binding,
    update_texture_bindings,
    get_technique_state,
    set_technique_state,
};

inline constexpr size_t call_kind_count = static_cast<size_t>(Call::set_technique_state) + 1;

std::string_view call_name(Call call);

struct CallCounts {
    std::array<uint64_t, call_kind_count> counts{};

    uint64_t operator[](Call call) const { return counts[static_cast<size_t>(call)]; }
    uint64_t total() const;
    // Every call except those of `call`, e.g. a frame's cost beyond fetching records.
    uint64_t total_except(Call call) const { return total() - (*this)[call]; }
    CallCounts& operator+=(const CallCounts& other);
    // "get_private_data=3 set_uniform_value_float=1", for failure messages.
    std::string describe() const;
};

// State shared by one host and all its objects: the validation log, the
// handle counter, and whether an overlay callback is running.
class Checks {
public:
    void report(Check check, std::string text);
    const std::vector<ValidationMessage>& messages() const { return messages_; }
    void clear() { messages_.clear(); }

    // Handles are unique across the whole host and never reused, so a stale
    // handle can always be told from a live one.
    uint64_t new_handle() { return next_handle_++; }
    bool was_issued(uint64_t handle) const { return handle != 0 && handle < next_handle_; }

    // Counted calls in the order they were made, kept only while recording:
    // for tests of an order, where counts cannot tell.
    void start_call_record()
    {
        call_record_.clear();
        recording_calls_ = true;
    }
    void record_call(Call call)
    {
        if (recording_calls_)
            call_record_.push_back(call);
    }
    const std::vector<Call>& call_record() const { return call_record_; }

    bool inside_overlay = false;

private:
    std::vector<ValidationMessage> messages_;
    uint64_t next_handle_ = 1;
    std::vector<Call> call_record_;
    bool recording_calls_ = false;
};

// What a handle lookup found, for messages that say why a handle was refused.
std::string describe_bad_handle(const Checks& checks, std::string_view kind, uint64_t handle);

std::string describe_state(host::ResourceUsage state);

} // namespace standin
