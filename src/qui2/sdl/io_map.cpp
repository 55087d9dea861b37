/*
 * Translates SDL keycodes and mouse button numbers into the toolkit's enums through constant
 * tables. Keys are written once in a readable order, which sdl_key_map exposes, and sorted by
 * keycode at compile time into a second array that map_sdl_key searches by halving. Static
 * assertions check the number of keys and that no keycode occurs twice. The three mouse buttons
 * are simply scanned, and both lookups return nullopt for input without an entry.
 */
#include "qui2/sdl/io_map.h"

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_mouse.h>
#include <algorithm>
#include <array>

namespace qui2 {

namespace {

// Letters arrive lower-case whatever Shift says, so each letter has one
// entry. The keypad period (SDLK_KP_PERIOD) is not SDLK_KP_DECIMAL and maps
// to nothing.
constexpr Sdl_Key_Entry key_table[] = {
    {SDLK_a, Key::A},
    {SDLK_b, Key::B},
    {SDLK_c, Key::C},
    {SDLK_d, Key::D},
    {SDLK_e, Key::E},
    {SDLK_f, Key::F},
    {SDLK_g, Key::G},
    {SDLK_h, Key::H},
    {SDLK_i, Key::I},
    {SDLK_j, Key::J},
    {SDLK_k, Key::K},
    {SDLK_l, Key::L},
    {SDLK_m, Key::M},
    {SDLK_n, Key::N},
    {SDLK_o, Key::O},
    {SDLK_p, Key::P},
    {SDLK_q, Key::Q},
    {SDLK_r, Key::R},
    {SDLK_s, Key::S},
    {SDLK_t, Key::T},
    {SDLK_u, Key::U},
    {SDLK_v, Key::V},
    {SDLK_w, Key::W},
    {SDLK_x, Key::X},
    {SDLK_y, Key::Y},
    {SDLK_z, Key::Z},
    {SDLK_1, Key::Key_1},
    {SDLK_2, Key::Key_2},
    {SDLK_3, Key::Key_3},
    {SDLK_4, Key::Key_4},
    {SDLK_5, Key::Key_5},
    {SDLK_6, Key::Key_6},
    {SDLK_7, Key::Key_7},
    {SDLK_8, Key::Key_8},
    {SDLK_9, Key::Key_9},
    {SDLK_0, Key::Key_0},
    {SDLK_F1, Key::F1},
    {SDLK_F2, Key::F2},
    {SDLK_F3, Key::F3},
    {SDLK_F4, Key::F4},
    {SDLK_F5, Key::F5},
    {SDLK_F6, Key::F6},
    {SDLK_F7, Key::F7},
    {SDLK_F8, Key::F8},
    {SDLK_F9, Key::F9},
    {SDLK_F10, Key::F10},
    {SDLK_F11, Key::F11},
    {SDLK_F12, Key::F12},
    {SDLK_BACKQUOTE, Key::Grave_Accent},
    {SDLK_COMMA, Key::Comma},
    {SDLK_MINUS, Key::Minus},
    {SDLK_PERIOD, Key::Period},
    {SDLK_SLASH, Key::Slash},
    {SDLK_SEMICOLON, Key::Semicolon},
    {SDLK_EQUALS, Key::Equal},
    {SDLK_BACKSLASH, Key::Backslash},
    {SDLK_LEFTBRACKET, Key::Left_Bracket},
    {SDLK_RIGHTBRACKET, Key::Right_Bracket},
    {SDLK_HOME, Key::Home},
    {SDLK_END, Key::End},
    {SDLK_CAPSLOCK, Key::Capslock},
    {SDLK_KP_0, Key::Kp_0},
    {SDLK_KP_1, Key::Kp_1},
    {SDLK_KP_2, Key::Kp_2},
    {SDLK_KP_3, Key::Kp_3},
    {SDLK_KP_4, Key::Kp_4},
    {SDLK_KP_5, Key::Kp_5},
    {SDLK_KP_6, Key::Kp_6},
    {SDLK_KP_7, Key::Kp_7},
    {SDLK_KP_8, Key::Kp_8},
    {SDLK_KP_9, Key::Kp_9},
    {SDLK_KP_DIVIDE, Key::Kp_Divide},
    {SDLK_KP_MULTIPLY, Key::Kp_Multiply},
    {SDLK_KP_MINUS, Key::Kp_Subtract},
    {SDLK_KP_PLUS, Key::Kp_Add},
    {SDLK_KP_ENTER, Key::Kp_Enter},
    {SDLK_KP_DECIMAL, Key::Kp_Decimal},
    {SDLK_ESCAPE, Key::Escape},
    {SDLK_SPACE, Key::Space},
    {SDLK_TAB, Key::Tab},
    {SDLK_RETURN, Key::Return},
    {SDLK_BACKSPACE, Key::Backspace},
    {SDLK_DELETE, Key::Delete},
    {SDLK_LCTRL, Key::Left_Ctrl},
    {SDLK_LSHIFT, Key::Left_Shift},
    {SDLK_LALT, Key::Left_Alt},
    {SDLK_LGUI, Key::Left_Super},
    {SDLK_RCTRL, Key::Right_Ctrl},
    {SDLK_RSHIFT, Key::Right_Shift},
    {SDLK_RALT, Key::Right_Alt},
    {SDLK_RGUI, Key::Right_Super},
    {SDLK_RIGHT, Key::Right},
    {SDLK_UP, Key::Up},
    {SDLK_LEFT, Key::Left},
    {SDLK_DOWN, Key::Down},
};
// Adding or removing a key means changing this number too, along with the count stated in the
// header.
static_assert(std::size(key_table) == 95);

// The same entries ordered by keycode for the lookup.
constexpr auto keys_by_code = [] {
    // Sorting works on a copy, since key_table has to keep its own order for sdl_key_map.
    std::array<Sdl_Key_Entry, std::size(key_table)> sorted{};
    std::copy(std::begin(key_table), std::end(key_table), sorted.begin());
    std::sort(sorted.begin(), sorted.end(),
              [](const Sdl_Key_Entry& a, const Sdl_Key_Entry& b) { return a.sdl_keycode < b.sdl_keycode; });
    return sorted;
}();

// After sorting, equal keycodes lie next to each other, so comparing neighbours finds any
// duplicate. A duplicate would make one of its two entries unreachable, and std::sort does not
// promise which of them comes first. Two keycodes sharing one Key are not caught here.
constexpr bool keycodes_distinct()
{
    for (size_t i = 1; i < keys_by_code.size(); ++i) {
        if (keys_by_code[i - 1].sdl_keycode == keys_by_code[i].sdl_keycode) return false;
    }
    return true;
}
static_assert(keycodes_distinct());

constexpr Sdl_Mouse_Button_Entry mouse_table[] = {
    {SDL_BUTTON_LEFT, Mouse_Button::Left},
    {SDL_BUTTON_MIDDLE, Mouse_Button::Middle},
    {SDL_BUTTON_RIGHT, Mouse_Button::Right},
};

} // namespace

// A const at namespace scope is normally private to its source file; the extern declarations in
// the header make these two visible elsewhere. They view the static tables above and copy nothing,
// so they stay valid for the whole program.
const std::span<const Sdl_Key_Entry> sdl_key_map = key_table;
const std::span<const Sdl_Mouse_Button_Entry> sdl_mouse_button_map = mouse_table;

// Binary search suits the keycodes because they are sparse: printable keys use small character
// values, while keys such as F1 or the arrows have a high bit set, which rules out a directly
// indexed array.
std::optional<Key> map_sdl_key(int32_t sdl_keycode)
{
    auto it = std::lower_bound(keys_by_code.begin(), keys_by_code.end(), sdl_keycode,
                               [](const Sdl_Key_Entry& e, int32_t code) { return e.sdl_keycode < code; });
    // lower_bound gives the first entry not below the code, which need not be a match. The quote
    // key, 39, lands on the comma, 44, and is rejected by the comparison. A code above all entries
    // gives end(), which must be tested before it is dereferenced.
    if (it == keys_by_code.end() || it->sdl_keycode != sdl_keycode) return std::nullopt;
    return it->key;
}

// Extra buttons, such as SDL's number 4, match no entry; press_button and release_button in
// main.cpp then return without touching the input state.
std::optional<Mouse_Button> map_sdl_mouse_button(uint8_t sdl_button)
{
    for (const Sdl_Mouse_Button_Entry& e : mouse_table) {
        if (e.sdl_button == sdl_button) return e.button;
    }
    return std::nullopt;
}

} // namespace qui2
