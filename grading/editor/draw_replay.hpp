// draw_replay.hpp - draw-list geometry kept from one frame to the next and
// copied in again while everything it was drawn from stays the same.
//
// The editor's graphs, discs and wheels draw the same thousands of vertices
// every frame until something changes. A DrawReplay keeps what a piece of
// drawing appended to the window's draw list, under a key made of every value
// that drawing depends on; later frames with the same key copy the vertices
// and indices back instead of drawing again. The copy is what the drawing
// would have produced, so the picture is the same to the pixel.
//
//   static DrawReplay<4> plots;               // four keys kept, one per use in a frame
//   DrawKey& key = plots.key(ui, draw_list);  // starts with the draw list and the style
//   key.add(min);  key.add(colour);  key.add_bytes(values, size);
//   if (!plots.replay(ui, draw_list)) {
//       const DrawMark mark = plots.mark(draw_list);
//       ... AddPolyline, AddLine, PrimReserve and writes ...
//       plots.keep(draw_list, mark);
//   }
//
// A piece of drawing that opens a draw command (a texture or clip change, or
// the 64K-vertex split) is not kept and draws itself every frame; so a
// recording spans no AddImage. A copy that would cross the 64K-vertex split
// is not made either: the drawing is done again instead. Buffers grow to
// their size once and are then reused, so a steady frame allocates nothing.
#pragma once

#include <imgui.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "imgui_table.hpp"

namespace grading {

class DrawKey {
public:
    void clear() { size_ = 0; }

    template <typename T>
    void add(const T& value)
    {
        // No padding bytes, whose contents would make equal values differ.
        static_assert(std::has_unique_object_representations_v<T> || std::is_floating_point_v<T>);
        add_bytes(&value, sizeof value);
    }
    void add(ImVec2 value)
    {
        add(value.x);
        add(value.y);
    }
    void add(const ImVec4& value)
    {
        add(value.x);
        add(value.y);
        add(value.z);
        add(value.w);
    }

    void add_bytes(const void* data, size_t size)
    {
        if (bytes_.size() < size_ + size)
            bytes_.resize(size_ + size);
        std::memcpy(bytes_.data() + size_, data, size);
        size_ += size;
    }

    bool operator==(const DrawKey& other) const
    {
        return size_ == other.size_ && std::memcmp(bytes_.data(), other.bytes_.data(), size_) == 0;
    }
    void assign(const DrawKey& other);

private:
    std::vector<unsigned char> bytes_; // only ever grows, so that steady frames do not allocate
    size_t size_ = 0;
};

// Where the draw list stood when a recording began.
struct DrawMark {
    int vertices = 0;
    int indices = 0;
    unsigned int first_index = 0; // _VtxCurrentIdx
    int commands = 0;
    unsigned int vertex_offset = 0;
};

struct DrawRecording {
    DrawKey key;
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices; // from the recording's first vertex
    uint64_t last_use = 0;
    bool seen = false;  // the key is set
    bool valid = false; // the vertices and indices are set
};

// Starts the key with what every drawing depends on: the draw list, its
// flags and fringe, and the style's tessellation settings and white pixel.
void start_key(DrawKey& key, const host::ImGuiFunctionTable& ui, const ImDrawList* draw_list);
// Whether the copy stays within 16-bit indices of the current draw command;
// when it would not, the drawing is done again, so that the draw list splits
// where the drawing itself splits it.
bool fits_index_range(const ImDrawList* draw_list, const DrawRecording& recording);
void replay(const host::ImGuiFunctionTable& ui, ImDrawList* draw_list, const DrawRecording& recording);
DrawMark mark(const ImDrawList* draw_list);
// Copies what was drawn since `start` into a recording of `key`, unless it
// opened a draw command.
void keep(const ImDrawList* draw_list, const DrawMark& start, const DrawKey& key, DrawRecording& recording);

// A drawing is kept the second frame in a row that draws it: what changes
// every frame (the histogram of a moving picture) costs a key, not a copy of
// its vertices as well.
template <size_t Slots>
class DrawReplay {
public:
    DrawKey& key(const host::ImGuiFunctionTable& ui, const ImDrawList* draw_list)
    {
        start_key(key_, ui, draw_list);
        return key_;
    }

    // Copies in the recording of the key when there is one.
    bool replay(const host::ImGuiFunctionTable& ui, ImDrawList* draw_list)
    {
        ++clock_;
        seen_ = nullptr;
        for (DrawRecording& slot : slots_)
            if (slot.seen && slot.key == key_) {
                slot.last_use = clock_;
                if (slot.valid && fits_index_range(draw_list, slot)) {
                    grading::replay(ui, draw_list, slot);
                    return true;
                }
                seen_ = &slot;
                return false;
            }
        return false;
    }

    DrawMark mark(const ImDrawList* draw_list) const { return grading::mark(draw_list); }

    // After drawing what replay did not copy in: keeps it when its key was
    // seen before, else notes the key in the slot used longest ago.
    void keep(const ImDrawList* draw_list, const DrawMark& start)
    {
        if (seen_) {
            grading::keep(draw_list, start, key_, *seen_);
            seen_ = nullptr;
            return;
        }
        DrawRecording* oldest = &slots_[0];
        for (DrawRecording& slot : slots_)
            if (slot.last_use < oldest->last_use)
                oldest = &slot;
        oldest->last_use = clock_;
        oldest->key.assign(key_);
        oldest->seen = true;
        oldest->valid = false;
    }

private:
    DrawKey key_;
    std::array<DrawRecording, Slots> slots_{};
    DrawRecording* seen_ = nullptr;
    uint64_t clock_ = 0;
};

} // namespace grading
