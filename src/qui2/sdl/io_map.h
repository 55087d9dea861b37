#pragma once
// Translation of SDL input into the toolkit's keys and mouse buttons. Keys
// without an entry (Page Up, Insert, the quote key, the keypad period ...)
// and mouse buttons other than left, middle and right produce no toolkit
// input at all.

#include <cstdint>
#include <optional>
#include <span>

#include "qui2/io.h"

namespace qui2 {

struct Sdl_Key_Entry {
    int32_t sdl_keycode; // SDL_Keycode of keysym.sym
    Key key;
};

struct Sdl_Mouse_Button_Entry {
    uint8_t sdl_button; // SDL_BUTTON_LEFT ...
    Mouse_Button button;
};

// 95 entries, one per mapped SDL keycode.
extern const std::span<const Sdl_Key_Entry> sdl_key_map;
// 3 entries: SDL buttons 1, 2, 3.
extern const std::span<const Sdl_Mouse_Button_Entry> sdl_mouse_button_map;

std::optional<Key> map_sdl_key(int32_t sdl_keycode);
std::optional<Mouse_Button> map_sdl_mouse_button(uint8_t sdl_button);

} // namespace qui2
