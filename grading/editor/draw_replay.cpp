/*
 * Copies geometry between a draw list and a DrawRecording. start_key begins the key, mark notes
 * the buffer positions before drawing, keep stores the appended vertices with indices relative to
 * the first one, and replay writes them back rebased onto the current vertex index.
 */
#include "editor/draw_replay.hpp"

namespace grading {

void DrawKey::assign(const DrawKey& other)
{
    // clear only resets the used size, so the buffer keeps its capacity and copying a key no
    // longer than before allocates nothing.
    clear();
    add_bytes(other.bytes_.data(), other.size_);
}

void start_key(DrawKey& key, const host::ImGuiFunctionTable& ui, const ImDrawList* draw_list)
{
    key.clear();
    // The pointer itself is keyed, so a recording made in one draw list never matches in another.
    key.add(draw_list);
    key.add(draw_list->Flags);
    key.add(draw_list->_FringeScale);
    const ImGuiStyle& style = ui.GetStyle();
    key.add(style.AntiAliasedLines);
    key.add(style.AntiAliasedLinesUseTex);
    key.add(style.AntiAliasedFill);
    key.add(style.CurveTessellationTol);
    key.add(style.CircleTessellationMaxError);
    key.add(ui.GetFontTexUvWhitePixel());
}

DrawMark mark(const ImDrawList* draw_list)
{
    return {draw_list->VtxBuffer.Size, draw_list->IdxBuffer.Size, draw_list->_VtxCurrentIdx,
            draw_list->CmdBuffer.Size, draw_list->_CmdHeader.VtxOffset};
}

void keep(const ImDrawList* draw_list, const DrawMark& start, const DrawKey& key, DrawRecording& recording)
{
    const int vertex_count = draw_list->VtxBuffer.Size - start.vertices;
    // Valid only when no command was opened, the vertex offset is unchanged and _VtxCurrentIdx
    // advanced by exactly the appended vertices, so all of them share one index base.
    recording.valid = draw_list->CmdBuffer.Size == start.commands &&
                      draw_list->_CmdHeader.VtxOffset == start.vertex_offset &&
                      draw_list->_VtxCurrentIdx - start.first_index == static_cast<unsigned int>(vertex_count);
    if (!recording.valid)
        return;
    recording.key.assign(key);
    recording.seen = true;
    recording.vertices.assign(draw_list->VtxBuffer.Data + start.vertices, draw_list->VtxBuffer.Data + draw_list->VtxBuffer.Size);
    recording.indices.resize(static_cast<size_t>(draw_list->IdxBuffer.Size - start.indices));
    const ImDrawIdx* drawn = draw_list->IdxBuffer.Data + start.indices;
    for (size_t i = 0; i < recording.indices.size(); ++i)
        recording.indices[i] = static_cast<ImDrawIdx>(drawn[i] - start.first_index);
}

bool fits_index_range(const ImDrawList* draw_list, const DrawRecording& recording)
{
    if constexpr (sizeof(ImDrawIdx) == 2)
        return draw_list->_VtxCurrentIdx + recording.vertices.size() < (size_t{1} << 16);
    return true;
}

void replay(const host::ImGuiFunctionTable& ui, ImDrawList* draw_list, const DrawRecording& recording)
{
    const int vertex_count = static_cast<int>(recording.vertices.size());
    const int index_count = static_cast<int>(recording.indices.size());
    ui.PrimReserve(draw_list, index_count, vertex_count);
    const unsigned int base = draw_list->_VtxCurrentIdx;
    if (vertex_count > 0)
        std::memcpy(draw_list->_VtxWritePtr, recording.vertices.data(), recording.vertices.size() * sizeof(ImDrawVert));
    ImDrawIdx* out = draw_list->_IdxWritePtr;
    const ImDrawIdx* in = recording.indices.data();
    for (int i = 0; i < index_count; ++i)
        out[i] = static_cast<ImDrawIdx>(base + in[i]);
    // PrimReserve only makes room; the write pointers and the vertex index are moved past the copy
    // here, so later drawing appends after it.
    draw_list->_VtxWritePtr += vertex_count;
    draw_list->_IdxWritePtr += index_count;
    draw_list->_VtxCurrentIdx += static_cast<unsigned int>(vertex_count);
}

} // namespace grading
