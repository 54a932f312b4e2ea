// host_keys.hpp - the key indices the host puts in Dear ImGui's io.KeysDown.
//
// Dear ImGui 1.86 leaves key indices to the host and names only the keys its
// own widgets need (io.KeyMap, read with GetKeyIndex). Our host interface
// fixes them as the platform's virtual-key codes, the values a host on
// Windows receives from the system, so an add-on can read a key ImGui does
// not name:
//
//   if (imgui->IsKeyDown(host::key_backslash)) ...
//   if (imgui->IsKeyPressed(imgui->GetKeyIndex(ImGuiKey_Z), false)) ...
#pragma once

namespace host {

inline constexpr int key_backspace = 0x08;
inline constexpr int key_tab = 0x09;
inline constexpr int key_enter = 0x0D;
inline constexpr int key_escape = 0x1B;
inline constexpr int key_space = 0x20;
inline constexpr int key_page_up = 0x21;
inline constexpr int key_page_down = 0x22;
inline constexpr int key_end = 0x23;
inline constexpr int key_home = 0x24;
inline constexpr int key_left = 0x25;
inline constexpr int key_up = 0x26;
inline constexpr int key_right = 0x27;
inline constexpr int key_down = 0x28;
inline constexpr int key_insert = 0x2D;
inline constexpr int key_delete = 0x2E;
inline constexpr int key_0 = 0x30; // '0' to '9' follow in order
inline constexpr int key_a = 0x41; // 'A' to 'Z' follow in order
inline constexpr int key_backslash = 0xDC;
// The keypad's Enter, which the system reports as Enter with a flag.
inline constexpr int key_keypad_enter = 0x10D;

inline constexpr int key_count = 512; // the size of io.KeysDown

// The key of a letter, given in either case.
constexpr int letter_key(char letter)
{
    return key_a + (letter >= 'a' ? letter - 'a' : letter - 'A');
}

} // namespace host
