/*
 * Translates key values into their chord-text names by table position, and folds the left and
 * right variants of a modifier key into one modifier. Both functions are pure lookups without
 * shared mutable state.
 */
#include "qui2/io.h"

#include <array>

namespace qui2 {

namespace {

// Entries must follow the order of `Key`, as the value is the index: `Key::A` is 30 and finds "a".
// A forgotten name still compiles; it shifts the later ones and leaves the last entry empty.
constexpr std::array<std::string_view, key_count> key_names = {
    "invalid",
    "lctrl",
    "lshift",
    "lalt",
    "lsuper",
    "rctrl",
    "rshift",
    "ralt",
    "rsuper",
    "escape",
    "return",
    "tab",
    "backspace",
    "space",
    "delete",
    "insert",
    "'",
    ",",
    "-",
    ".",
    "/",
    ";",
    "=",
    "\\",
    "[",
    "]",
    "`",
    "home",
    "end",
    "capslock",
    "a",
    "b",
    "c",
    "d",
    "e",
    "f",
    "g",
    "h",
    "i",
    "j",
    "k",
    "l",
    "m",
    "n",
    "o",
    "p",
    "q",
    "r",
    "s",
    "t",
    "u",
    "v",
    "w",
    "x",
    "y",
    "z",
    "1",
    "2",
    "3",
    "4",
    "5",
    "6",
    "7",
    "8",
    "9",
    "0",
    "keypad_0",
    "keypad_1",
    "keypad_2",
    "keypad_3",
    "keypad_4",
    "keypad_5",
    "keypad_6",
    "keypad_7",
    "keypad_8",
    "keypad_9",
    "keypad_divide",
    "keypad_multiply",
    "keypad_subtract",
    "keypad_add",
    "keypad_enter",
    "keypad_decimal",
    "f1",
    "f2",
    "f3",
    "f4",
    "f5",
    "f6",
    "f7",
    "f8",
    "f9",
    "f10",
    "f11",
    "f12",
    "right",
    "up",
    "left",
    "down",
};

} // namespace

std::string_view key_name(Key key)
{
    // `Key` is unsigned, so one upper bound covers every bad value, `Count` included. The returned
    // view refers to a string literal and never expires.
    size_t index = size_t(key);
    return index < key_count ? key_names[index] : std::string_view();
}

std::optional<Modifier_Key> key_modifier(Key key)
{
    switch (key) {
    case Key::Left_Ctrl:
    case Key::Right_Ctrl: return Modifier_Key::Ctrl;
    case Key::Left_Shift:
    case Key::Right_Shift: return Modifier_Key::Shift;
    case Key::Left_Alt:
    case Key::Right_Alt: return Modifier_Key::Alt;
    case Key::Left_Super:
    case Key::Right_Super: return Modifier_Key::Super;
    default: return std::nullopt;
    }
}

} // namespace qui2
