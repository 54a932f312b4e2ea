// The font rasterizer and rectangle packer that Dear ImGui's font atlas uses.
// On Linux Debian's libstb holds them; the Windows build compiles them here,
// from the same headers, so that text is drawn alike on both.
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
