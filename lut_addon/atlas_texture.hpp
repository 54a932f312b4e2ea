// atlas_texture.hpp - the chosen LUT image as the effect's texture.
//
// load_atlas decodes the entry's image to 8-bit RGBA and makes one GPU
// texture of it, unchanged (a square grid image or a .cube table as the one
// strip it becomes, lut_strip.hpp): row 0 at the top, strip k in rows
// k*tile_size .. (k+1)*tile_size-1, tile t of a strip in columns
// t*tile_size .. (t+1)*tile_size-1. The texture it replaces is retired, not
// destroyed (retire_textures destroys it 50 presented frames later), and the
// rebind flag asks the next reshade_begin_effects to bind the new view to the
// "ZODOD_ZOVODOV" semantic; view 0 when decoding or creation failed.
//
//   load_atlas(state, entry);   // then set the uniform records as the caller needs
//
// An unreadable entry only becomes the current entry: the old texture stays
// in place and bound.
#pragma once

#include "host_api.hpp"
#include "lut_entry.hpp"
#include "runtime_state.hpp"

namespace lut {

host::ResourceDesc atlas_texture_desc(uint32_t width, uint32_t height);
host::ResourceViewDesc atlas_view_desc();

void load_atlas(LutRuntimeState& state, const LutEntry& entry);

} // namespace lut
