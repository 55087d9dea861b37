#pragma once
// The signal mathematics of the modulator nodes (Constant, Combine, Time
// Shift, Cycle, Oscillator, MIDI, Math), as free procedures over the node
// fields they read. The node procedures (node_<kind>.cpp) call these; keeping
// the arithmetic here lets it be tested without a graph.
//
// Signals are three 64-bit floats with nominal range -1..+1 per component.
// Percent fields are divided by 100 here, never by the caller.
//
// [SECTION] Shared
// [SECTION] Constant, Combine, Time Shift, Cycle
// [SECTION] Oscillator
// [SECTION] MIDI
// [SECTION] Math

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "expr_lang/expr_lang.h"
#include "graph/graph.h"
#include "graph/node_enums.h"
#include "midi/midi.h"

namespace graph {

// [SECTION] Shared

// A shaped modulator's component: base / 100 + (attenuation / 100) ·
// (amount / 100) · shape, shape in -1..+1 (Oscillator, MIDI).
double shaped_component(double base, double attenuation, double amount, double shape);

// The signal at a modulator's input pin at a time: the component-wise sum
// of `modulator_output` of every linked node that is enabled (not disabled,
// switched on) and has the slot; (0, 0, 0) when no link qualifies or the pin
// is null. The graph refuses cyclic links, so the pull always ends.
Vec3 modulator_input_signal(const Input_Pin* pin, f64 time);

// A node's `modulator_output` at a time. While a `Signal_Memo` is open on
// this thread each (node, time) is evaluated once and its signal reused, so
// a chain in which several consumers pull one source (a diamond) costs one
// call per node instead of one per path.
Vec3 modulator_signal(Node* node, f64 time);

// Opens the memo for one evaluation of the graph; nested memos share the
// outermost one. The memo ends with the record.
struct Signal_Memo {
    Signal_Memo();
    ~Signal_Memo();
    Signal_Memo(const Signal_Memo&) = delete;
    Signal_Memo& operator=(const Signal_Memo&) = delete;
    bool owner = false;
};

// x minus its integer part, toward zero: negative when x is.
double fraction_toward_zero(double x);

// A 64-bit float truncated toward zero to a 32-bit integer, wrapping modulo
// 2^32 beyond the range (NaN gives 0), so huge frequencies or times select
// some noise cell instead of invoking undefined behaviour.
int32_t truncate_to_i32(double x);

// [SECTION] Constant, Combine, Time Shift, Cycle

// value in percent.
inline double constant_component(double value) { return value / 100; }

// A scaled by min(1, 1 - m) and B by min(1, 1 + m), m = mix / 100, then
// added, subtracted or multiplied per component; another mode gives zero.
std::array<double, 3> combine_signals(Combine_Mode mode, double mix, const std::array<double, 3>& a,
                                      const std::array<double, 3>& b);

// The time at which a Time Shift node asks its input: t · scale / 100 + offset.
inline double time_shift_time(double t, double scale, double offset) { return t * scale / 100 + offset; }

// One component of a Cycle node: a ramp 2c - 1 with c the fraction of
// frequency · t + phase / 360 (Normal), one minus it (Inverted) or the
// constant phase / 360 (None). phase in degrees.
double cycle_component(Cycle_Mode mode, double frequency, double phase, double t);

// [SECTION] Oscillator

// Hash noise of a 32-bit integer, in (-1, 1], 32-bit wrap-around arithmetic.
double integer_noise(int32_t k);

// The user-drawn curve at position w. Points are pairs (positions[j],
// values[j]) in any order. No value: 0.5; one value: that value. Arrays of
// different lengths pair up to the shorter one (with no position left, 0.5);
// points whose position is NaN are skipped. Below the first position the
// first value, above the last the last value, linear in between.
double custom_waveform_value(std::span<const double> positions, std::span<const double> values, double w);

// The waveform d of one Oscillator component at time t, clamped to -1..1;
// a value outside the enumeration (a damaged project) gives 0. phase in
// degrees; the curve arrays are read only by Waveform::Custom.
double oscillator_shape(Waveform waveform, double frequency, double phase, double t,
                        std::span<const double> curve_positions, std::span<const double> curve_values);

// [SECTION] MIDI
//
// The node's channel, note and controller settings are Integer parameters
// (64-bit floats) rounded to the nearest integer, halves away from zero. A
// negative channel listens on all sixteen; a channel above 15 or a note or
// controller outside 0..127 addresses no table entry and reads as not held /
// value 0 (as does NaN).

// The input tables MIDI nodes read: the shell's state once it has set one
// (main thread, before the first graph update), else an empty table with
// nothing held and every controller at 0.
void set_midi_input_for_nodes(const midi::Midi_Input_State* input);
const midi::Midi_Input_State& midi_input_for_nodes();

// A held note: velocity non-zero on the channel (or on any channel).
bool midi_note_held(const midi::Midi_Input_State& input, double channel, double note);

// Controller value / 127 on the channel, or the largest over all channels.
double midi_control_value(const midi::Midi_Input_State& input, double channel, double controller);

// One update of a released note's value: down by decay_rate / 60 (updates
// run at 60 per second), stopping at 0.
double midi_decay(double value, double decay_rate);

// The new current value of one component after this frame's poll:
// Control_Change follows the controller, Note_Trigger is 1 while the note is
// held and decays otherwise, any other type keeps `current`. `number` is the
// note or the controller, by type.
double midi_component_value(const midi::Midi_Input_State& input, Midi_Control_Type type, double channel,
                            double number, double decay_rate, double current);

// What a pending learn takes from the latest poll.
struct Midi_Learn {
    bool ends = false;     // a message arrived: the learn is over either way
    bool assigns = false;  // it was a control change or a note on
    Midi_Control_Type type = Midi_Control_Type::Note_Trigger;
    uint8_t number = 0;    // the controller or note number (first data byte)
};

// The newest recorded message when the last poll received any: 0xBn assigns
// its controller (Control_Change), 0x9n its note (Note_Trigger), any other
// message ends the learn with nothing assigned.
Midi_Learn midi_learn(const midi::Midi_Input_State& input);

// [SECTION] Math

// What a name in a Math node expression refers to.
struct Math_Variable {
    enum class Kind : uint8_t { None, Component, Current_Component, Time };
    Kind kind = Kind::None;
    int input = 0;     // 0, 1, 2 for a, b, c
    int component = 0; // for Kind::Component
};

// "a.x" "A.x" "a[0]" ... component of an input; "a" "A" ... the component of
// the expression being evaluated; "t" "T" the time; anything else nothing.
// Component letters are lower case only.
Math_Variable math_variable(std::string_view name);

// The current value of input k (0, 1, 2) at a time: the node's linked
// signals or its slider. Asked anew for every name that refers to it.
using Math_Input_Proc = std::array<double, 3> (*)(void* data, int input, double time);

// Evaluates one of a Math node's expressions for output component
// `component` (0..2) at `time`, resolving names with math_variable.
expr_lang::Expression_Result evaluate_math_expression(std::string_view text, int component, double time,
                                                      Math_Input_Proc input, void* data);

} // namespace graph
