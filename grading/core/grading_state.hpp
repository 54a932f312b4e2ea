// grading_state.hpp - the grading add-on's records on the host's objects.
//
// DeviceState hangs on each device, GradingState on each effect runtime, both
// as private data under grading::private_data_key; the slot holds the
// record's address. The event handlers (events.hpp) create and free them; the
// overlay and every handler fetch them:
//
//   GradingState* state = grading_state(runtime);   // null before init
//   DeviceState* device = device_state(runtime->get_device());
//
// The effect is the store of record: read_effect_variables replaces every
// bound value and curve with the effect's own, update_effect writes back what
// changed since (valid and dirty bindings; the curves and the curve texture
// while curves_changed is set). A frame without edits makes no host call.
// The editor's undo history and compare (history.hpp, compare.hpp) hang on
// the same record and keep nothing in the effect.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/compare.hpp"
#include "core/history.hpp"
#include "core/tone_curve.hpp"
#include "core/uniform_param.hpp"
#include "host_api.hpp"

namespace grading {

// {88B1C296-F7EE-11ED-B67E-0242AC120002}, in the byte order the host stores.
inline constexpr host::PrivateDataKey private_data_key{
    {0x96, 0xC2, 0xB1, 0x88, 0xEE, 0xF7, 0xED, 0x11, 0xB6, 0x7E, 0x02, 0x42, 0xAC, 0x12, 0x00, 0x02}};

// One picture embedded in the add-on and its texture; the view doubles as
// the ImGui texture id.
struct WheelImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t channels = 0;
    host::Resource texture{};
    host::ResourceView view{};
    bool loaded = false;
    uint16_t resource_id = 0;
    uint64_t texture_id = 0; // 0: nothing to draw
};

inline constexpr uint16_t wheel_background_resource = 101;
inline constexpr uint16_t colour_balls_resource = 102;

struct DeviceState {
    WheelImage wheel_background{.resource_id = wheel_background_resource};
    WheelImage colour_balls{.resource_id = colour_balls_resource};
    host::Device* device = nullptr; // not owned
};

// Order of the curves in GradingState::curves, and their uniform suffixes.
enum CurveIndex : size_t { master_curve, red_curve, green_curve, blue_curve, curve_count };
inline constexpr std::array<const char*, curve_count> curve_suffixes{"RGB", "R", "G", "B"};

inline constexpr uint32_t histogram_bins = 256;

// The companion effect's techniques: the grade itself and the scopes' pass.
inline constexpr const char* grading_technique = "Roradevu_VarorerPlus";
inline constexpr const char* histogram_technique = "Roradevu_VarorerPlusHistogram";

struct GradingState {
    static constexpr size_t readback_ring_length = 3;

    host::EffectRuntime* runtime = nullptr; // not owned
    std::array<ToneCurve, curve_count> curves{};
    std::array<bool, curve_count> curve_loaded{};
    bool curves_changed = true;
    bool scopes_undocked = false;
    // Red, green, blue and luma of each bin, scaled so that 1 is a full plot.
    std::array<std::array<float, 4>, histogram_bins> histogram{};
    std::array<host::Resource, readback_ring_length> readback_textures{};
    host::ResourceDesc readback_desc{};
    bool readback_ready = false;
    size_t readback_index = 0;
    ParameterTable params{};
    // The editor's own, beyond what the effect keeps.
    History history{};
    CompareState compare{};
};

GradingState* grading_state(host::EffectRuntime* runtime);
DeviceState* device_state(host::Device* device);

// Logs "reading effect variables...", then reads the parameters and the four
// curves from the effect.
void read_effect_variables(GradingState& state);

// Writes the dirty parameters; while curves_changed, stores the curves and
// rebuilds the curve texture.
void update_effect(GradingState& state);

// 256 x 1 RGBA32F textures the histogram is copied into, read back by the CPU.
host::ResourceDesc readback_texture_desc();

// Unless all three exist, creates each readback texture that is missing, one
// failure not stopping the others; readback_ready tells whether all exist.
void create_readback_textures(GradingState& state, host::Device& device);

// Destroys whichever readback textures exist.
void destroy_readback_textures(GradingState& state, host::Device& device);

// What the editor's status lines show: whether both techniques of the
// companion effect exist, and whether each is enabled.
struct CompanionStatus {
    bool found = false;
    bool grading_enabled = false;
    bool histogram_enabled = false;
};

CompanionStatus companion_status(host::EffectRuntime& runtime);

} // namespace grading
