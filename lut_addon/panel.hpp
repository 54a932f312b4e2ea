// panel.hpp - the LUT add-on's settings panel, drawn by the host's overlay.
//
// draw_panel is the overlay callback. Each frame it draws, top to bottom:
//   - Ctrl + mouse wheel over the panel's window steps the index through the
//     lookup tables of the current image, wrapping at both ends;
//   - "Intensity", a slider greyed at its default of 1 with "Reset to
//     default" on right-click, and "No lookup table", which leaves the
//     effect without a texture until a table is chosen again;
//   - "Favorites": a table of the favourites (number, file, label, "X" to
//     remove), striped, the current one highlighted, one whose file is no
//     longer in the library marked missing;
//   - "All LUTs": a "LUT List" child with one collapsing header per readable
//     image of the library (size, geometry, format, then one row per lookup
//     table with its preview chips) and a red "<file> unable to read" line
//     for every other image, which tells why on hover.
// Rows of the lookup tables are numbered consecutively over the whole list.
// Clicking a row chooses it; right-clicking a row of the list offers "Add to
// favorites". The first opening of an image's header decodes it once for
// its chips (preview_chips.hpp); a fault found then turns it red.
//
//   choose(state, entry, 2);          // table 2 of entry's image; loads it if new
//   favourites().push_back({entry, 2});
//   format_name(3);                   // "RGB8"
//
// Favourites are process-wide, in the order added, may repeat, and number
// at most favourite_capacity. They persist as uniforms of the effect
// (runtime_state.hpp): a change marks them dirty, reading the effect
// replaces them. Each holds a copy of its entry, so a favourite whose file
// has gone is still listed; choosing it leaves the runtime without a
// texture. Nothing is written to the effect here: changed uniform records
// are marked dirty and reach the effect at the next reshade_begin_effects.
#pragma once

#include <cstdint>
#include <vector>

#include "host_api.hpp"
#include "lut_entry.hpp"
#include "runtime_state.hpp"

namespace lut {

struct FavouriteEntry {
    LutEntry entry;
    int32_t atlas_index = 0;
};

std::vector<FavouriteEntry>& favourites();

// Table `index` of the entry's image for this runtime. Another image than the
// current one is loaded and all four uniforms are set from it; the current
// image only changes the index.
void choose(LutRuntimeState& state, const LutEntry& entry, int32_t index);

// "NULL", "R8", "RG8", "RGB8" or "RGBA8" for 0 to 4 channels; "NULL" for any
// other count.
const char* format_name(int32_t channels);

// The overlay callback. Draws nothing for a runtime without a state.
void draw_panel(host::EffectRuntime* runtime) noexcept;

} // namespace lut
