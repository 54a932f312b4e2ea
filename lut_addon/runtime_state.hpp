// runtime_state.hpp - the LUT add-on's record per effect runtime.
//
// A LutRuntimeState hangs on its effect runtime as private data under
// lut_state_key, from init_effect_runtime to destroy_effect_runtime. It holds
// the atlas texture made from the chosen image, textures waiting to be
// destroyed, and the four uniforms that tell the effect which lookup table to
// use. Uniform handles are never cached: each read and write looks the
// variable up by name, so a reloaded effect is found again.
//
//   LutRuntimeState* state = find_state(runtime);     // null before init
//   read_effect_variables(*state);   // effect -> records, then loads the chosen image
//   state->uniforms.index.value = 2; state->uniforms.index.dirty = true;
//   push_uniforms(*state);           // records that were read and are dirty -> effect
//   state->favourites_dirty = true;  // the favourites list changed: written with the next push
//   retire_textures(*state);         // once per presented frame
//
// A record that was never read from the effect is never written to it, so
// the add-on creates no values in an effect that lacks the uniform. Reading
// the favourites replaces the process-wide list (panel.hpp) with the
// effect's; an effect without the count uniform leaves the list alone.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "host_api.hpp"
#include "lut_entry.hpp"
#include "uniform_binding.hpp"

namespace lut {

inline constexpr const char* effect_file_name = "Roradevu_ZOVODOV.fx";
inline constexpr const char* atlas_semantic = "ZODOD_ZOVODOV";

// {5938F905-A2BF-67CF-D36F-4791DD499379} in the byte order of a GUID.
inline constexpr host::PrivateDataKey lut_state_key = {
    {0x05, 0xF9, 0x38, 0x59, 0xBF, 0xA2, 0xCF, 0x67, 0xD3, 0x6F, 0x47, 0x91, 0xDD, 0x49, 0x93, 0x79}};

// A replaced texture may still be in flight on the GPU; it is destroyed this
// many presented frames after it was retired, at most this many per frame.
inline constexpr int32_t retire_delay_frames = 50;
inline constexpr int retire_per_frame = 50;

// Favourites persist in the effect as pairs of (lut_id, strip), two to a
// uint4, behind a count.
inline constexpr int favourite_capacity = 16;
inline constexpr const char* favourite_count_name = "ZOVODOV_FAVORITE_COUNT";
inline constexpr std::array<const char*, favourite_capacity / 2> favourite_pair_names = {
    "ZOVODOV_FAVORITES_0", "ZOVODOV_FAVORITES_1", "ZOVODOV_FAVORITES_2", "ZOVODOV_FAVORITES_3",
    "ZOVODOV_FAVORITES_4", "ZOVODOV_FAVORITES_5", "ZOVODOV_FAVORITES_6", "ZOVODOV_FAVORITES_7"};

// valid: fetched from the effect at least once; dirty: must be written to
// it (uniform_binding.hpp).
template <typename T>
using LutUniform = addon::UniformBinding<T>;

// The values the effect is told, in the order they are read and pushed.
struct LutUniforms {
    LutUniform<uint32_t> source{.name = "ZOVODOV_SOURCE_ATLAS"};
    LutUniform<int32_t> index{.name = "ZOVODOV_ATLAS_IDX"};
    LutUniform<uint32_t> tile_size{.name = "ZOVODOV_ATLAS_TILE_SIZE"};
    LutUniform<uint32_t> tile_amount{.name = "ZOVODOV_ATLAS_TILE_AMT"};
    // Settings beyond the four: written only after a change, so that a
    // preset's values are never written back unchanged.
    LutUniform<float> intensity{.default_value = 1.0f, .value = 1.0f, .name = "ZOVODOV_INTENSITY", .dirty = false};
    LutUniform<bool> off{.name = "ZOVODOV_OFF", .dirty = false}; // no table: no texture bound
};

inline constexpr auto lut_uniform_bindings =
    addon::binding_table(&LutUniforms::source, &LutUniforms::index, &LutUniforms::tile_size,
                         &LutUniforms::tile_amount, &LutUniforms::intensity, &LutUniforms::off);
static_assert(addon::binds_whole_record(lut_uniform_bindings), "a uniform is missing from lut_uniform_bindings");

struct RetiredTexture {
    uint32_t frame = 0;
    host::Resource resource;
    host::ResourceView view;
};

struct LutRuntimeState {
    host::EffectRuntime* runtime = nullptr;
    host::Device* device = nullptr;
    uint32_t frame_counter = 0;
    std::deque<RetiredTexture> retired_textures;
    host::Resource atlas_resource;
    host::ResourceView atlas_view;
    // The entry whose image the atlas holds; after load_atlas its readable
    // flag means "a texture of this entry exists".
    LutEntry current_entry;
    bool rebind = true;
    LutUniforms uniforms;
    bool favourites_read = false;  // the count was found in the effect
    bool favourites_dirty = false; // the process-wide favourites changed since
};

LutRuntimeState* find_state(host::EffectRuntime* runtime);

// The view the effect gets: none while the look is off.
host::ResourceView bound_view(const LutRuntimeState& state);

void read_effect_variables(LutRuntimeState& state);
void push_uniforms(LutRuntimeState& state);
void retire_textures(LutRuntimeState& state);

// Destroys the atlas and every retired texture at once, for a runtime that is
// going away.
void release_textures(LutRuntimeState& state);

} // namespace lut
