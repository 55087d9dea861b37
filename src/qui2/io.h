#pragma once
// The toolkit's own input vocabulary, independent of SDL: keys, mouse
// buttons and modifiers. The SDL event pump translates into these through
// the tables of "qui2/sdl/io_map.h".

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qui2 {

// 98 values in 16 bits. Each key has a lower-case name used by the chord text
// of shortcuts ("ctrl+shift+s"); see `key_name`. This is the keyboard key,
// not an animation keyframe.
enum class Key : uint16_t {
    Invalid, // 0
    Left_Ctrl, // 1
    Left_Shift, // 2
    Left_Alt, // 3
    Left_Super, // 4
    Right_Ctrl, // 5
    Right_Shift, // 6
    Right_Alt, // 7
    Right_Super, // 8
    Escape, // 9
    Return, // 10
    Tab, // 11
    Backspace, // 12
    Space, // 13
    Delete, // 14
    Insert, // 15
    Apostrophe, // 16
    Comma, // 17
    Minus, // 18
    Period, // 19
    Slash, // 20
    Semicolon, // 21
    Equal, // 22
    Backslash, // 23
    Left_Bracket, // 24
    Right_Bracket, // 25
    Grave_Accent, // 26
    Home, // 27
    End, // 28
    Capslock, // 29
    A, // 30
    B, // 31
    C, // 32
    D, // 33
    E, // 34
    F, // 35
    G, // 36
    H, // 37
    I, // 38
    J, // 39
    K, // 40
    L, // 41
    M, // 42
    N, // 43
    O, // 44
    P, // 45
    Q, // 46
    R, // 47
    S, // 48
    T, // 49
    U, // 50
    V, // 51
    W, // 52
    X, // 53
    Y, // 54
    Z, // 55
    Key_1, // 56
    Key_2, // 57
    Key_3, // 58
    Key_4, // 59
    Key_5, // 60
    Key_6, // 61
    Key_7, // 62
    Key_8, // 63
    Key_9, // 64
    Key_0, // 65
    Kp_0, // 66
    Kp_1, // 67
    Kp_2, // 68
    Kp_3, // 69
    Kp_4, // 70
    Kp_5, // 71
    Kp_6, // 72
    Kp_7, // 73
    Kp_8, // 74
    Kp_9, // 75
    Kp_Divide, // 76
    Kp_Multiply, // 77
    Kp_Subtract, // 78
    Kp_Add, // 79
    Kp_Enter, // 80
    Kp_Decimal, // 81
    F1, // 82
    F2, // 83
    F3, // 84
    F4, // 85
    F5, // 86
    F6, // 87
    F7, // 88
    F8, // 89
    F9, // 90
    F10, // 91
    F11, // 92
    F12, // 93
    Right, // 94
    Up, // 95
    Left, // 96
    Down, // 97
    Count
};

inline constexpr size_t key_count = size_t(Key::Count);
static_assert(key_count == 98);

// The key's chord-text name: "lctrl", "a", "keypad_add", "f12", and for the
// punctuation keys their one character ("'", ",", "=", "\\", "`" ...). Names
// are distinct and contain no '+'. Empty outside the enumeration.
std::string_view key_name(Key key);

enum class Mouse_Button : int64_t { Left = 0, Right = 1, Middle = 2 };

// Left and right keys of a kind count as the same modifier.
enum class Modifier_Key : int64_t { Ctrl = 0, Shift = 1, Alt = 2, Super = 3 };

// The modifier a key stands for (the eight keys 1 to 8), or nothing.
std::optional<Modifier_Key> key_modifier(Key key);

enum class Mouse_Cursor : int64_t {
    None, Default, I_Beam, Crosshair, Hand, Horizontal_Resize, Vertical_Resize, Nwse_Resize, Nesw_Resize, Count
};
inline constexpr size_t mouse_cursor_count = size_t(Mouse_Cursor::Count);

// Bit n stands for the button of value n.
using Mouse_Buttons = uint32_t;
inline constexpr Mouse_Buttons bit(Mouse_Button button) { return Mouse_Buttons(1) << uint32_t(button); }
// Bit n stands for the modifier of value n.
using Modifiers = uint32_t;
inline constexpr Modifiers bit(Modifier_Key modifier) { return Modifiers(1) << uint32_t(modifier); }
using Key_Set = std::bitset<key_count>;

// A set of held modifiers and one key; the empty stroke ({}, Invalid)
// stands for no stroke at all.
struct Key_Stroke {
    Modifiers modifiers = 0;
    Key key = Key::Invalid;
    bool operator==(const Key_Stroke&) const = default;
};

struct Vec2i {
    int32_t x = 0, y = 0;
    bool operator==(const Vec2i&) const = default;
};

struct Panel;

struct Shortcut_Item {
    Key_Stroke key_stroke;
    std::string command;
};

// Key bindings and the command map (procedures in "qui2/shortcuts.h").
struct Shortcuts {
    std::vector<Shortcut_Item> registered; // binding order; strokes distinct
    // Command -> the frame it was last posted in; at most one entry each.
    std::unordered_map<std::string, int64_t> performed;
    std::unordered_map<std::string, std::string> labels; // display labels set by the application
    Panel* active_panel = nullptr;
    // The commands whose chords reach them while a text box is being edited
    // (the application names its window-level ones: quit, save, the
    // palettes ...), unless the box edits with the chord itself
    // (`text_box_keeps_stroke`). Every other binding waits while a widget is
    // active.
    std::unordered_set<std::string> window_level_commands;
    // When set, every posting is appended here as well (scripted runs
    // report what was posted, consumed or not).
    std::vector<std::string>* post_log = nullptr;
};

// Hidden key sequences (procedures in "qui2/cheatcode.h").
struct Cheat_Code_Sequence {
    std::vector<Key> keys; // 1 to 32 keys
    void (*fn)() = nullptr;
};

struct Cheat_Code {
    std::vector<Key> key_buffer; // oldest first; empty until the first press, then 32 entries
    std::vector<Cheat_Code_Sequence> sequences; // registration order
};

// The toolkit's input of one frame. The event pump fills it before `begin`;
// `end` clears the per-frame parts.
struct Io {
    void* udata = nullptr; // the platform layer's state, handed to the three procedures
    void (*set_clipboard)(void* udata, std::string_view text) = nullptr;
    std::string (*get_clipboard)(void* udata) = nullptr;
    void (*set_mouse_pos)(void* udata, int32_t x, int32_t y) = nullptr;
    // Starts a program from an argument vector (no shell), left to run on
    // its own; null: the toolkit starts it through the platform layer.
    void (*start_process)(void* udata, const std::vector<std::string>& argv) = nullptr;

    Vec2i window_size;       // client size in pixels
    Vec2i mouse_pos;         // relative to the window's top-left corner
    Vec2i last_mouse_pos;    // of the previous frame
    Vec2i mouse_pressed_pos; // at the last button press
    Vec2i mouse_delta;

    Mouse_Buttons mouse_down = 0;
    Mouse_Buttons mouse_pressed = 0;
    Mouse_Buttons mouse_released = 0;
    Mouse_Cursor mouse_cursor = Mouse_Cursor::Default; // asked for by the UI this frame

    Key_Set key_down;
    Key_Set key_pressed; // key repeats included
    Key_Set key_released;
    Key_Set key_repeat;

    bool is_mouse_pen = false;
    // From a press until the mouse has moved more than 4 pixels from it.
    bool mouse_drag_protection = false;
    Modifiers modifiers = 0;
    Modifiers modifiers_released = 0; // removed from `modifiers` at frame end
    Vec2i scroll_delta;               // pixels
    std::vector<char32_t> text;       // typed this frame
    // The input method's composition (SDL_TEXTEDITING), UTF-8, not yet
    // typed: shown at the caret of the active text box; empty when none.
    std::string composition;
    // A composition was open during this frame: its keys (Backspace,
    // Return, arrows) belong to the input method, not to the text box.
    bool composing = false;
    // Where the active text box's caret is (x, y, w, h in the UI's pixels),
    // for the input method's candidate window; w 0: no box is active.
    std::array<int32_t, 4> text_input_rect{};
    Key_Stroke pressed_key_stroke; // the frame's last stroke
    // Every non-modifier key press of the frame (repeats included), in event
    // order, each with the modifiers held at that press. Bindings match
    // these, never `key_pressed` with the modifiers held at frame end: a
    // frame can hold "q" typed before Ctrl went down.
    std::vector<Key_Stroke> key_strokes;
    int64_t click_count = 0;
    Mouse_Button last_mouse_button = Mouse_Button::Left;
    double last_mouse_press_time = 0;
    double last_input_time = 0;
    bool active_alt_press = false; // the middle press is Alt + left
    Shortcuts shortcuts;
    Panel* pressed_panel = nullptr;
    bool use_middle_click_emulation = false;
    Cheat_Code cheat_code;
};

// True when `stroke` was pressed this frame, with exactly its modifiers.
inline bool stroke_pressed(const Io& io, Key_Stroke stroke) {
    for (const Key_Stroke& s : io.key_strokes)
        if (s == stroke) return true;
    return false;
}

} // namespace qui2
