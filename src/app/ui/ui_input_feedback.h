#pragma once
// The input overlays of the root window for recordings and demonstrations:
// the input-feedback column at the right edge (held mouse buttons and
// modifiers, the last six key strokes with their commands, fading with
// age) and the hidden input-flash mode (a shake and a coloured bar at the
// mouse on every press). They only read the input and draw.

#include <cstdint>
#include <string>
#include <vector>

#include "qui2/io.h"
#include "qui2/qui.h"

namespace app {

inline constexpr size_t INPUT_FEEDBACK_ENTRIES = 6;

struct Input_Feedback_Entry {
    qui2::Key_Stroke key_stroke;
    double time = 0;     // context time of the frame that recorded it
    std::string command; // copied: it stays readable when the bindings change
};

struct Input_Feedback_State {
    std::vector<Input_Feedback_Entry> entries; // newest first, at most six
};

// Records this frame's stroke (nothing for the empty stroke): the oldest
// entry gives way when six are held; the command is the first binding of
// exactly that stroke, or empty.
void record_key_stroke(Input_Feedback_State& state, qui2::Key_Stroke stroke, double time,
                       const std::vector<qui2::Shortcut_Item>& registered);

// Opacity of an entry `age` seconds old: 1 falling to 0.2 over 1.6 s.
double input_feedback_fade(double age);

void ui_input_feedback(qui2::Context& ctx);

// The input flash's presses and the time of the last one.
struct Input_Flash_State {
    int64_t count = 0;
    double time = 0;
};
Input_Flash_State& input_flash_state();
// 1 in the frame of a press, falling linearly to 0 after 0.2 s.
double input_flash_strength(double now, double flash_time);

void ui_input_flash(qui2::Context& ctx);

} // namespace app
