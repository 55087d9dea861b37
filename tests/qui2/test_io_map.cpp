/*
 * Checks how qui2 turns SDL keycodes and mouse buttons into its own enums, and pins the values,
 * names and modifiers around them. The expected key assignment is written out by hand in KEY_RUNS,
 * and expected_key_map expands it into single keycodes for the two keyboard tests. One of them
 * compares the expected entries and the library's table with the lookup, the other searches for
 * keycodes that map when they should not. Because counts and enum values are literals, adding or
 * renumbering an entry has to be matched here.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_mouse.h>
#include <map>
#include <set>
#include <string>

#include "qui2/io.h"
#include "qui2/sdl/io_map.h"
#include "qui2/text_edit.h"

namespace {

using qui2::Key;

// The published key assignment, one row per run of consecutive keycodes:
// `count` SDL keycodes from `first_code` map to the keys from `first_key`,
// whose value is `first_value`.
struct Key_Run {
    int32_t first_code;
    Key first_key;
    // Kept as a literal beside first_key so that renumbering the enum fails a test; int(first_key)
    // alone would simply follow the change.
    int first_value;
    // A run is valid only while both sides count up by one. The digit 0 needs its own row because
    // SDL places it before 1, while its key value 65 follows Key_9 at 64.
    int count;
};

const Key_Run KEY_RUNS[] = {
    {SDLK_a, Key::A, 30, 26},
    {SDLK_1, Key::Key_1, 56, 9},
    {SDLK_0, Key::Key_0, 65, 1},
    {SDLK_F1, Key::F1, 82, 12},
    {SDLK_BACKQUOTE, Key::Grave_Accent, 26, 1},
    {SDLK_COMMA, Key::Comma, 17, 1},
    {SDLK_MINUS, Key::Minus, 18, 1},
    {SDLK_PERIOD, Key::Period, 19, 1},
    {SDLK_SLASH, Key::Slash, 20, 1},
    {SDLK_SEMICOLON, Key::Semicolon, 21, 1},
    {SDLK_EQUALS, Key::Equal, 22, 1},
    {SDLK_BACKSLASH, Key::Backslash, 23, 1},
    {SDLK_LEFTBRACKET, Key::Left_Bracket, 24, 1},
    {SDLK_RIGHTBRACKET, Key::Right_Bracket, 25, 1},
    {SDLK_HOME, Key::Home, 27, 1},
    {SDLK_END, Key::End, 28, 1},
    {SDLK_CAPSLOCK, Key::Capslock, 29, 1},
    {SDLK_KP_1, Key::Kp_1, 67, 9},
    {SDLK_KP_0, Key::Kp_0, 66, 1},
    {SDLK_KP_DIVIDE, Key::Kp_Divide, 76, 1},
    {SDLK_KP_MULTIPLY, Key::Kp_Multiply, 77, 1},
    {SDLK_KP_MINUS, Key::Kp_Subtract, 78, 1},
    {SDLK_KP_PLUS, Key::Kp_Add, 79, 1},
    {SDLK_KP_ENTER, Key::Kp_Enter, 80, 1},
    {SDLK_KP_DECIMAL, Key::Kp_Decimal, 81, 1},
    {SDLK_ESCAPE, Key::Escape, 9, 1},
    {SDLK_SPACE, Key::Space, 13, 1},
    {SDLK_TAB, Key::Tab, 11, 1},
    {SDLK_RETURN, Key::Return, 10, 1},
    {SDLK_BACKSPACE, Key::Backspace, 12, 1},
    {SDLK_DELETE, Key::Delete, 14, 1},
    {SDLK_LCTRL, Key::Left_Ctrl, 1, 1},
    {SDLK_LSHIFT, Key::Left_Shift, 2, 1},
    {SDLK_LALT, Key::Left_Alt, 3, 1},
    {SDLK_LGUI, Key::Left_Super, 4, 1},
    {SDLK_RCTRL, Key::Right_Ctrl, 5, 1},
    {SDLK_RSHIFT, Key::Right_Shift, 6, 1},
    {SDLK_RALT, Key::Right_Alt, 7, 1},
    {SDLK_RGUI, Key::Right_Super, 8, 1},
    {SDLK_RIGHT, Key::Right, 94, 1},
    {SDLK_UP, Key::Up, 95, 1},
    {SDLK_LEFT, Key::Left, 96, 1},
    {SDLK_DOWN, Key::Down, 97, 1},
};

// Adds the same offset to keycode and key: SDLK_c is offset 2 from SDLK_a and gives value 30 + 2 =
// 32. The value check is an EXPECT because gtest's ASSERT macros compile only in functions
// returning void.
std::map<int32_t, Key> expected_key_map() {
    std::map<int32_t, Key> expected;
    for (const Key_Run& run : KEY_RUNS) {
        EXPECT_EQ(int(run.first_key), run.first_value) << "key value of keycode " << run.first_code;
        for (int i = 0; i < run.count; ++i) expected[run.first_code + i] = Key(int(run.first_key) + i);
    }
    return expected;
}

TEST(Sdl_Key_Map, EveryMappedKeycode) {
    std::map<int32_t, Key> expected = expected_key_map();
    // Overlapping runs would overwrite each other in the map and leave fewer than 95 entries, so
    // the size also shows that no keycode is listed twice.
    ASSERT_EQ(expected.size(), 95u);
    EXPECT_EQ(qui2::sdl_key_map.size(), 95u);
    for (const auto& [code, key] : expected) {
        std::optional<Key> got = qui2::map_sdl_key(code);
        ASSERT_TRUE(got.has_value()) << "keycode 0x" << std::hex << code;
        EXPECT_EQ(*got, key) << "keycode 0x" << std::hex << code;
    }
    // The published table and the lookup agree entry by entry.
    std::set<Key> produced;
    for (const qui2::Sdl_Key_Entry& e : qui2::sdl_key_map) {
        EXPECT_EQ(qui2::map_sdl_key(e.sdl_keycode), e.key);
        EXPECT_TRUE(produced.insert(e.key).second) << "two keycodes give " << qui2::key_name(e.key);
    }
    // Every key but these three is reachable from the keyboard.
    for (Key unreachable : {Key::Invalid, Key::Insert, Key::Apostrophe}) EXPECT_FALSE(produced.count(unreachable));
    // Together with the exclusions above, this count leaves no room for a further unreachable key:
    // 95 produced keys plus 3 make a key_count of 98.
    EXPECT_EQ(produced.size(), qui2::key_count - 3);
}

TEST(Sdl_Key_Map, UnmappedKeycodesGiveNothing) {
    // Near misses and extremes: SDL gives letter keys their lowercase code, so 'A' is not the
    // keycode of the A key, and F13 does not continue the F1 to F12 run.
    const int32_t unmapped[] = {
        SDLK_UNKNOWN, SDLK_KP_PERIOD, SDLK_PAGEUP, SDLK_PAGEDOWN, SDLK_INSERT, SDLK_QUOTE,
        SDLK_F13,     SDLK_PRINTSCREEN, SDLK_MENU,  'A',           'Z',         -1,
        INT32_MAX,    INT32_MIN,
    };
    for (int32_t code : unmapped) EXPECT_FALSE(qui2::map_sdl_key(code).has_value()) << code;

    // Sweep the character keycodes and the scancode-derived ones: a lookup
    // succeeds exactly for the listed keycodes.
    std::map<int32_t, Key> expected = expected_key_map();
    size_t hits = 0;
    auto sweep = [&](int32_t first, int32_t last) {
        for (int32_t code = first; code <= last; ++code) {
            std::optional<Key> got = qui2::map_sdl_key(code);
            EXPECT_EQ(got.has_value(), expected.count(code) == 1) << "keycode 0x" << std::hex << code;
            hits += got.has_value();
        }
    };
    // 0x10FFFF is the last Unicode code point, which covers the keycodes SDL takes from
    // characters. The others are a scancode with SDLK_SCANCODE_MASK, bit 30, set, so the two
    // ranges do not overlap and no hit is counted twice.
    sweep(0, 0x10FFFF);
    sweep(SDLK_SCANCODE_MASK, SDLK_SCANCODE_MASK | SDL_NUM_SCANCODES);
    // Had a listed keycode been outside both ranges, the comparisons in the sweep would not
    // notice; the total of 95 shows that the whole table was reached.
    EXPECT_EQ(hits, 95u);
}

TEST(Sdl_Mouse_Button_Map, OnlyLeftMiddleRight) {
    using qui2::Mouse_Button;
    EXPECT_EQ(qui2::map_sdl_mouse_button(SDL_BUTTON_LEFT), Mouse_Button::Left);
    EXPECT_EQ(qui2::map_sdl_mouse_button(SDL_BUTTON_MIDDLE), Mouse_Button::Middle);
    EXPECT_EQ(qui2::map_sdl_mouse_button(SDL_BUTTON_RIGHT), Mouse_Button::Right);
    EXPECT_EQ(qui2::sdl_mouse_button_map.size(), 3u);
    for (int b : {0, int(SDL_BUTTON_X1), int(SDL_BUTTON_X2), 6, 255})
        EXPECT_FALSE(qui2::map_sdl_mouse_button(uint8_t(b)).has_value()) << b;
    // The enum order differs from SDL's, where left, middle and right are 1, 2 and 3, so
    // subtracting one from the SDL button would swap middle and right.
    EXPECT_EQ(int(Mouse_Button::Left), 0);
    EXPECT_EQ(int(Mouse_Button::Right), 1);
    EXPECT_EQ(int(Mouse_Button::Middle), 2);
}

TEST(Keys, NamesAndModifiers) {
    std::set<std::string_view> names;
    for (size_t i = 0; i < qui2::key_count; ++i) {
        std::string_view name = qui2::key_name(Key(i));
        SCOPED_TRACE(std::string(name));
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(name.find('+'), std::string_view::npos);
        for (char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z');
        EXPECT_TRUE(names.insert(name).second);
    }
    struct Name_Case {
        Key key;
        const char* name;
    };
    const Name_Case name_cases[] = {
        {Key::Invalid, "invalid"},      {Key::Left_Ctrl, "lctrl"},       {Key::Right_Super, "rsuper"},
        {Key::Insert, "insert"},        {Key::Apostrophe, "'"},          {Key::Backslash, "\\"},
        {Key::Grave_Accent, "`"},       {Key::Capslock, "capslock"},     {Key::Key_0, "0"},
        {Key::Kp_0, "keypad_0"},        {Key::Kp_Decimal, "keypad_decimal"}, {Key::F12, "f12"},
        {Key::Down, "down"},
    };
    for (const Name_Case& c : name_cases) EXPECT_EQ(qui2::key_name(c.key), c.name);
    EXPECT_EQ(qui2::key_name(Key::Count), "");

    using qui2::Modifier_Key;
    std::map<Key, Modifier_Key> modifiers = {
        {Key::Left_Ctrl, Modifier_Key::Ctrl},   {Key::Right_Ctrl, Modifier_Key::Ctrl},
        {Key::Left_Shift, Modifier_Key::Shift}, {Key::Right_Shift, Modifier_Key::Shift},
        {Key::Left_Alt, Modifier_Key::Alt},     {Key::Right_Alt, Modifier_Key::Alt},
        {Key::Left_Super, Modifier_Key::Super}, {Key::Right_Super, Modifier_Key::Super},
    };
    // Runs over the full key range, so a key missing from the map above must yield nullopt and an
    // extra modifier fails too.
    for (size_t i = 0; i < qui2::key_count; ++i) {
        auto it = modifiers.find(Key(i));
        EXPECT_EQ(qui2::key_modifier(Key(i)), it == modifiers.end() ? std::nullopt : std::optional(it->second))
            << qui2::key_name(Key(i));
    }
}

TEST(Text_Edit, MultiLineActions) {
    using A = qui2::Text_Edit_Action;
    const std::set<int> multi = {10, 13, 14, 23, 24};
    EXPECT_EQ(int(A::New_Line), 10);
    EXPECT_EQ(int(A::Move_Up), 13);
    EXPECT_EQ(int(A::Move_Down), 14);
    EXPECT_EQ(int(A::Select_Up), 23);
    EXPECT_EQ(int(A::Select_Down), 24);
    EXPECT_EQ(int(A::Count), 31);
    // Complements the loop below: an action listed twice, or one outside 0 to 30, would pass the
    // loop unnoticed.
    EXPECT_EQ(qui2::multi_line_actions.size(), 5u);
    for (int v = 0; v < int(A::Count); ++v) EXPECT_EQ(qui2::is_multi_line_action(A(v)), multi.count(v) == 1) << v;
}

} // namespace
