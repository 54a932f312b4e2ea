/*
 * Moves the four tone curves between the editor's ToneCurve records and the companion effect's
 * uniforms, and rebuilds the curve lookup texture from them. Uniform names are built by hand in
 * fixed 64-char buffers: count_name makes the count name, coords_name writes the coordinate prefix
 * once, and with_index rewrites only the digits after it for each node. load_curve reads the count
 * and then each node and solves the curve. store_curve writes back only curves marked loaded.
 * update_curve_texture samples all four curves into one shared buffer and uploads it.
 */
#include "core/curve_store.hpp"

#include <array>

#include "addon_binding.hpp"
#include "core/curve_lut.hpp"

namespace grading {

namespace {

// "EXT_CURVES_NODE_COORDS_RGB" and an index of up to 20 digits fit. Built by
// hand: formatting costs more than the host's lookup on every curve store.
using UniformName = std::array<char, 64>;

// Copies text without its terminator and returns the position after the last character, so calls
// chain; the zeroed buffer supplies the terminator.
char* append(char* out, const char* text)
{
    while (*text)
        *out++ = *text++;
    return out;
}

UniformName count_name(const char* suffix)
{
    UniformName name{};
    // The name starts zeroed, so the bytes after the suffix terminate it; suffix "R" gives
    // "EXT_CURVES_NODE_COUNT_R".
    append(append(name.data(), "EXT_CURVES_NODE_COUNT_"), suffix);
    return name;
}

// "EXT_CURVES_NODE_COORDS_" and the suffix, written once per curve; each
// node's index is written after them in turn.
struct CoordsName {
    UniformName text{};
    size_t index_at = 0;
};

CoordsName coords_name(const char* suffix)
{
    CoordsName name;
    // index_at is the offset where the digits go: the 23-char prefix plus suffix "RGB" gives 26.
    name.index_at = static_cast<size_t>(append(append(name.text.data(), "EXT_CURVES_NODE_COORDS_"), suffix) -
                                        name.text.data());
    return name;
}

// Digits are produced least significant first and written back reversed, then terminated, so a
// shorter index replaces a longer earlier one; 12 writes "12", and the do-while makes 0 write "0".
// The returned pointer is the same buffer each call.
const char* with_index(CoordsName& name, size_t index)
{
    char digits[20];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + index % 10);
        index /= 10;
    } while (index != 0);
    char* out = name.text.data() + name.index_at;
    while (count > 0)
        *out++ = digits[--count];
    *out = 0;
    return name.text.data();
}

// Built in place before each upload; one buffer serves every runtime, as all
// of them run on the host's threads one handler at a time.
std::array<uint8_t, curve_lut_bytes> curve_texture_buffer;

} // namespace

void load_curve(host::EffectRuntime& runtime, ToneCurve& curve, const char* suffix, bool& loaded)
{
    const host::UniformVariable count_variable = runtime.find_uniform_variable(effect_file, count_name(suffix).data());
    // Without a count uniform, neither the curve nor loaded changes.
    if (count_variable.handle == 0)
        return;
    uint32_t count = 0;
    runtime.get_uniform_value_uint(count_variable, &count, 1, 0);
    // The nodes are kept but loaded is set, so the next store writes the editor's curve over the
    // effect's rejected values.
    if (count < min_stored_nodes || count > max_stored_nodes) {
        loaded = true;
        return;
    }

    // A coordinate uniform missing midway resets the partly read curve to its default and leaves
    // loaded as it was.
    curve.nodes.clear();
    CoordsName name = coords_name(suffix);
    for (size_t i = 0; i < count; ++i) {
        const host::UniformVariable variable = runtime.find_uniform_variable(effect_file, with_index(name, i));
        if (variable.handle == 0) {
            reset_to_default(curve);
            return;
        }
        // Zeroed before the host read.
        float xy[2] = {0, 0};
        runtime.get_uniform_value_float(variable, xy, 2, 0);
        curve.nodes.push_back({xy[0], xy[1]});
    }
    // The curve is solved only once all points are in.
    solve(curve);
    loaded = true;
}

void store_curve(host::EffectRuntime& runtime, const ToneCurve& curve, const char* suffix, bool loaded)
{
    // A curve never loaded is skipped, so its default does not overwrite values the effect still
    // holds.
    if (!loaded)
        return;
    const host::UniformVariable count_variable = runtime.find_uniform_variable(effect_file, count_name(suffix).data());
    // A missing count uniform skips only the count; the points are still written.
    if (count_variable.handle != 0) {
        const uint32_t count = static_cast<uint32_t>(curve.nodes.size());
        runtime.set_uniform_value_uint(count_variable, &count, 1, 0);
    }
    CoordsName name = coords_name(suffix);
    for (size_t i = 0; i < curve.nodes.size(); ++i) {
        const host::UniformVariable variable = runtime.find_uniform_variable(effect_file, with_index(name, i));
        if (variable.handle == 0)
            continue;
        const float values[4] = {curve.nodes[i].x, curve.nodes[i].y, 0, 0};
        runtime.set_uniform_value_float(variable, values, 4, 0);
    }
}

void update_curve_texture(GradingState& state)
{
    build_curve_lut(state.curves[master_curve], state.curves[red_curve], state.curves[green_curve],
                    state.curves[blue_curve], curve_texture_buffer);
    const host::TextureVariable texture = state.runtime->find_texture_variable(effect_file, "CurvesLUTTex");
    if (texture.handle != 0) {
        state.runtime->update_texture(texture, curve_lut_width, 1, curve_texture_buffer.data());
        addon::log_info("updating LUTs...");
    }
    // Cleared even when the texture is missing, so update_effect stops storing curves every frame.
    state.curves_changed = false;
}

} // namespace grading
