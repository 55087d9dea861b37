/*
 * Evaluates modulator signals by pulling them backwards through the graph. An input pin sums the
 * signals of its linked sources, each source is asked through its vtable slot, and a source may in
 * turn ask its own inputs. While a memo is open, the results pass through a per-thread map keyed
 * by node and time. The waveform, combine and name-parsing procedures depend on their arguments
 * alone, apart from temporary storage for long curves. The MIDI table pointer is shared by all
 * threads and unsynchronised, so it must be set before nodes read it.
 */
#include "graph/modulators.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>

#include "base/context.h"

namespace graph {

// [SECTION] Shared

double shaped_component(double base, double attenuation, double amount, double shape) {
    // Nothing is clamped: base 50, attenuation 50, amount 100 and shape -1 give 0.5 - 0.5 = 0,
    // while 100 for all three percentages with shape 1 gives 2.
    return base / 100 + (attenuation / 100) * (amount / 100) * shape;
}

Vec3 modulator_input_signal(const Input_Pin* pin, f64 time) {
    Vec3 sum{0, 0, 0};
    if (!pin) return sum;
    for (const Output_Pin* link : pin->links) {
        Node* source = link ? link->parent : nullptr;
        // modulator_signal calls the slot without checking it, so these tests are its precondition
        // and have to come first.
        if (!source || !node_is_enabled(source) || !source->vtable || !source->vtable->modulator_output) continue;
        Vec3 s = modulator_signal(source, time);
        for (size_t c = 0; c < 3; c++) sum[c] += s[c];
    }
    return sum;
}

namespace {

struct Signal_Key {
    const Node* node;
    uint64_t time_bits; // the time's bit pattern: -0 and 0, NaNs stay apart, as the call would see them
    bool operator==(const Signal_Key&) const = default;
};
struct Signal_Key_Hash {
    size_t operator()(const Signal_Key& k) const {
        // The multiplication spreads the time bits over the word before they are mixed with the
        // pointer hash. Equality still compares both fields, so a collision costs time but never
        // returns a wrong signal.
        return std::hash<const void*>()(k.node) ^ (std::hash<uint64_t>()(k.time_bits) * 0x9e3779b97f4a7c15ull);
    }
};
// Null means that no memo is open on this thread. A memo opened on one thread is invisible to the
// others.
thread_local std::unordered_map<Signal_Key, Vec3, Signal_Key_Hash>* signal_memo = nullptr;

} // namespace

Signal_Memo::Signal_Memo() {
    // A nested memo leaves owner false, so its destructor keeps the map alive for the outer one.
    // This relies on memos being destroyed in reverse order of creation, as local variables are.
    if (signal_memo) return;
    signal_memo = new std::unordered_map<Signal_Key, Vec3, Signal_Key_Hash>();
    owner = true;
}

Signal_Memo::~Signal_Memo() {
    if (!owner) return;
    delete signal_memo;
    // Without this reset, later calls on the thread would look up signals in the deleted map.
    signal_memo = nullptr;
}

Vec3 modulator_signal(Node* node, f64 time) {
    if (!signal_memo) return node->vtable->modulator_output(node, time);
    uint64_t bits;
    std::memcpy(&bits, &time, sizeof(bits));
    const Signal_Key key{node, bits};
    // A stored signal stays until the outermost memo closes, so changing a node's fields in the
    // meantime does not affect times already asked for.
    if (auto it = signal_memo->find(key); it != signal_memo->end()) return it->second;
    // This call can re-enter modulator_signal and grow the map, so no iterator or reference into
    // the map may be held across it.
    Vec3 s = node->vtable->modulator_output(node, time);
    signal_memo->emplace(key, s);
    return s;
}

double fraction_toward_zero(double x) { return x - std::trunc(x); }

int32_t truncate_to_i32(double x) {
    if (std::isnan(x)) return 0;
    double t = std::trunc(x);
    // Both bounds are exact as doubles, and the range test must precede the cast, because
    // converting an out-of-range double to an integer is undefined.
    if (t >= -2147483648.0 && t < 2147483648.0) return int32_t(t);
    // fmod of an infinity is NaN, which could not be cast below.
    if (std::isinf(t)) return 0;
    double wrapped = std::fmod(t, 4294967296.0); // exact, in (-2^32, 2^32)
    // fmod keeps the sign of its dividend. For example, -2147483649 stays as it is, becomes
    // 2147483647 here and fits the unsigned cast.
    if (wrapped < 0) wrapped += 4294967296.0;
    return int32_t(uint32_t(wrapped));
}

// [SECTION] Constant, Combine, Time Shift, Cycle

std::array<double, 3> combine_signals(Combine_Mode mode, double mix, const std::array<double, 3>& a,
                                      const std::array<double, 3>& b) {
    double m = mix / 100;
    // Mix 0 leaves both inputs at full weight. Mix 50 gives A 0.5 and B 1, and mix -100 gives A 1
    // and B 0, which makes Multiply zero.
    double weight_a = std::min(1.0, 1 - m), weight_b = std::min(1.0, 1 + m);
    std::array<double, 3> out{};
    for (int i = 0; i < 3; i++) {
        double x = a[i] * weight_a, y = b[i] * weight_b;
        switch (mode) {
        case Combine_Mode::Add: out[i] = x + y; break;
        case Combine_Mode::Subtract: out[i] = x - y; break;
        case Combine_Mode::Multiply: out[i] = x * y; break;
        default: out[i] = 0; break;
        }
    }
    return out;
}

double cycle_component(Cycle_Mode mode, double frequency, double phase, double t) {
    // Frequency 2, phase 90 and t 0.5 give 1.25, so f is 0.25; Normal then returns -0.5 and
    // Inverted 0.5.
    double f = fraction_toward_zero(frequency * t + phase / 360);
    double c;
    switch (mode) {
    case Cycle_Mode::None: c = phase / 360; break;
    case Cycle_Mode::Inverted: c = 1 - f; break;
    case Cycle_Mode::Normal:
    default: c = f; break;
    }
    return 2 * c - 1;
}

// [SECTION] Oscillator

double integer_noise(int32_t k) {
    // Unsigned arithmetic wraps exactly as the 32-bit signed formula intends.
    uint32_t u = uint32_t(k);
    uint32_t m = (u << 13) ^ u;
    // The mask clears the top bit, so r is below 2^31 and the quotient below 2. For k = 0, m is 0
    // and the result is about -0.28.
    uint32_t r = (m * (m * m * 15731u + 789221u) + 1376312589u) & 0x7fffffffu;
    return 1.0 - double(r) / 1073741824.0;
}

namespace {

struct Curve_Point {
    double position;
    double value;
};

} // namespace

double custom_waveform_value(std::span<const double> positions, std::span<const double> values, double w) {
    if (values.empty()) return 0.5;
    if (values.size() == 1) return values[0];

    // Sorted copy of the points: curves have a handful of points, so the
    // stack holds the common case and the frame's temporary storage the rest.
    size_t n = std::min(positions.size(), values.size());
    Curve_Point local[32];
    Curve_Point* points = local;
    if (n > std::size(local)) {
        points = static_cast<Curve_Point*>(
            base::mem_alloc(base::context().temp_allocator, n * sizeof(Curve_Point), alignof(Curve_Point)));
        if (!points) return 0.5;
    }
    size_t count = 0;
    for (size_t j = 0; j < n; j++) {
        // A NaN position would break the strict ordering that std::sort requires, so such points
        // are dropped before sorting.
        if (!std::isnan(positions[j])) points[count++] = {positions[j], values[j]};
    }
    if (count == 0) return 0.5;
    std::sort(points, points + count,
              [](const Curve_Point& a, const Curve_Point& b) { return a.position < b.position; });

    if (w <= points[0].position) return points[0].value;
    if (w >= points[count - 1].position) return points[count - 1].value;
    for (size_t k = 1; k < count; k++) {
        // The end checks and the strict comparison ensure lo.position <= w < hi.position, so the
        // divisor is never zero, even with duplicate positions. Points (0.5, 1) and (1, 0) at w =
        // 0.75 give s = 0.5 and the value 0.5.
        if (points[k].position > w) {
            const Curve_Point& lo = points[k - 1];
            const Curve_Point& hi = points[k];
            double s = (w - lo.position) / (hi.position - lo.position);
            return (1 - s) * lo.value + s * hi.value;
        }
    }
    return points[count - 1].value; // w is NaN
}

double oscillator_shape(Waveform waveform, double frequency, double phase, double t,
                        std::span<const double> curve_positions, std::span<const double> curve_values) {
    double x = phase / 360 + frequency * t;
    double e = std::trunc(x);
    double f = x - e;
    double d = 0;
    switch (waveform) {
    case Waveform::Sine: d = std::sin(6.283185307179586 * f); break;
    case Waveform::Saw: d = 1 - 2 * (1 - f); break;
    case Waveform::Pulse: d = f < 0.5 ? -1 : 1; break;
    case Waveform::Noise: {
        // The phase picks the noise sequence; it does not shift it in time.
        double y = 2 * frequency * t;
        double e2 = std::trunc(y);
        double h = y - e2;
        // The sum is unsigned so that it and the l + 1 to l + 3 neighbours wrap around instead of
        // overflowing a signed integer.
        uint32_t l = uint32_t(truncate_to_i32(e2)) + uint32_t(truncate_to_i32(phase * 10000));
        double v0 = integer_noise(int32_t(l));
        double v1 = integer_noise(int32_t(l + 1));
        double v2 = integer_noise(int32_t(l + 2));
        double v3 = integer_noise(int32_t(l + 3));
        double p = (v3 - v2) - (v0 - v1);
        double q = (v0 - v1) - p;
        double r = v2 - v0;
        double s = v1;
        // The cubic equals v1 at h = 0 and v2 at h = 1, so it joins the next cell without a jump;
        // v0 and v3 only shape the slopes. It can overshoot its neighbours, which the final clamp
        // cuts off.
        d = p * h * h * h + q * h * h + r * h + s;
        break;
    }
    // The whole-period count e selects the noise cell, so the peak holds for one period while the
    // ramp climbs from -1 towards it. Noise 0.5 at f = 0.5 gives -0.25.
    case Waveform::Random_Saw: d = f * (integer_noise(truncate_to_i32(e + phase * 10000)) + 1) - 1; break;
    case Waveform::Random_Pulse: d = f < 0.5 ? -1 : integer_noise(truncate_to_i32(e + phase * 10000)); break;
    case Waveform::Random_Step: d = integer_noise(truncate_to_i32(e + phase * 10000)); break;
    // Passing 1 - f reads the curve from right to left as time advances. The curve's 0..1 becomes
    // -1..1, so an empty curve gives 0.
    case Waveform::Custom: d = 2 * custom_waveform_value(curve_positions, curve_values, 1 - f) - 1; break;
    case Waveform::None:
    default: d = 0; break;
    }
    return std::clamp(d, -1.0, 1.0);
}

// [SECTION] MIDI

namespace {

// Rounded setting, halves away from zero; false for NaN. Large values are
// kept large (clamped), so they stay out of every table.
bool midi_setting(double v, int64_t& out) {
    if (std::isnan(v)) return false;
    // Clamping before the cast keeps infinities out of the undefined conversion. Minus infinity
    // still counts as a negative channel.
    out = int64_t(std::clamp(std::round(v), -1e9, 1e9));
    return true;
}

// The channel range to read: all sixteen for a negative channel, none for
// a channel above 15 or a number outside 0..127.
bool midi_address(double channel, double number, int32_t& first, int32_t& last, int32_t& index) {
    int64_t c, n;
    if (!midi_setting(channel, c) || !midi_setting(number, n)) return false;
    // The outputs are written only after this check, so callers must not read them when the result
    // is false.
    if (n < 0 || n >= midi::MIDI_NUMBERS || c >= midi::MIDI_CHANNELS) return false;
    index = int32_t(n);
    if (c < 0) {
        first = 0;
        last = midi::MIDI_CHANNELS - 1;
    } else {
        first = last = int32_t(c);
    }
    return true;
}

} // namespace

namespace {
// Not owned: the state must outlive its use by the nodes, or be replaced by null, which selects
// the empty table.
const midi::Midi_Input_State* midi_input_of_nodes = nullptr;
} // namespace

void set_midi_input_for_nodes(const midi::Midi_Input_State* input) { midi_input_of_nodes = input; }

const midi::Midi_Input_State& midi_input_for_nodes() {
    static const midi::Midi_Input_State no_input;
    return midi_input_of_nodes ? *midi_input_of_nodes : no_input;
}

bool midi_note_held(const midi::Midi_Input_State& input, double channel, double note) {
    int32_t first, last, index;
    if (!midi_address(channel, note, first, last, index)) return false;
    for (int32_t c = first; c <= last; c++) {
        if (input.note_velocity[c][index] != 0) return true;
    }
    return false;
}

double midi_control_value(const midi::Midi_Input_State& input, double channel, double controller) {
    int32_t first, last, index;
    if (!midi_address(channel, controller, first, last, index)) return 0;
    int32_t largest = 0;
    for (int32_t c = first; c <= last; c++) largest = std::max<int32_t>(largest, input.controller_value[c][index]);
    return double(largest) / 127;
}

double midi_decay(double value, double decay_rate) {
    // The step is per call, not per elapsed time: at rate 30 a value of 1 reaches 0.5 after one
    // update and 0 after two.
    value -= decay_rate / 60;
    return value < 0 ? 0 : value;
}

double midi_component_value(const midi::Midi_Input_State& input, Midi_Control_Type type, double channel,
                            double number, double decay_rate, double current) {
    switch (type) {
    case Midi_Control_Type::Control_Change: return midi_control_value(input, channel, number);
    case Midi_Control_Type::Note_Trigger:
        return midi_note_held(input, channel, number) ? 1.0 : midi_decay(current, decay_rate);
    default: return current;
    }
}

Midi_Learn midi_learn(const midi::Midi_Input_State& input) {
    Midi_Learn learn;
    if (!input.activity) return learn;
    learn.ends = true;
    int32_t newest = input.recent_index;
    // A position outside the ring still ends the learn, but assigns nothing.
    if (newest < 0 || newest >= midi::MIDI_RECENT_MESSAGES) return learn;
    const uint8_t* message = input.recent_messages[newest];
    // The mask removes the channel nibble, so 0x93 is handled as 0x90 and the learn accepts every
    // channel without reporting which one.
    switch (message[0] & 0xF0) {
    case 0xB0: learn.assigns = true, learn.type = Midi_Control_Type::Control_Change; break;
    case 0x90: learn.assigns = true, learn.type = Midi_Control_Type::Note_Trigger; break;
    default: return learn;
    }
    learn.number = message[1];
    return learn;
}

// [SECTION] Math

Math_Variable math_variable(std::string_view name) {
    using Kind = Math_Variable::Kind;
    if (name == "t" || name == "T") return {Kind::Time, 0, 0};
    if (name.empty()) return {};
    int input;
    switch (name[0]) {
    case 'a': case 'A': input = 0; break;
    case 'b': case 'B': input = 1; break;
    case 'c': case 'C': input = 2; break;
    default: return {};
    }
    std::string_view rest = name.substr(1);
    if (rest.empty()) return {Kind::Current_Component, input, 0};
    static constexpr std::string_view suffixes[3][2] = {{".x", "[0]"}, {".y", "[1]"}, {".z", "[2]"}};
    for (int component = 0; component < 3; component++) {
        // The whole remainder must match: "B[2]" gives input 1, component 2, while "a.xy" and
        // "a[3]" name nothing.
        if (rest == suffixes[component][0] || rest == suffixes[component][1]) return {Kind::Component, input, component};
    }
    return {};
}

namespace {

struct Math_Lookup_Data {
    int component;
    double time;
    Math_Input_Proc input;
    void* data;
};

expr_lang::Value math_variable_lookup(std::string_view name, void* user_data) {
    const Math_Lookup_Data& d = *static_cast<const Math_Lookup_Data*>(user_data);
    Math_Variable v = math_variable(name);
    switch (v.kind) {
    case Math_Variable::Kind::Time: return expr_lang::number_value(d.time);
    case Math_Variable::Kind::Component: return expr_lang::number_value(d.input(d.data, v.input, d.time)[size_t(v.component)]);
    case Math_Variable::Kind::Current_Component:
        // While component 1 is evaluated, "a" reads the second component of input 0, whereas "a.x"
        // reads the first whichever component is evaluated.
        return expr_lang::number_value(d.input(d.data, v.input, d.time)[size_t(d.component)]);
    case Math_Variable::Kind::None: break;
    }
    return {};
}

} // namespace

expr_lang::Expression_Result evaluate_math_expression(std::string_view text, int component, double time,
                                                      Math_Input_Proc input, void* data) {
    // The component indexes a three-element array in the lookup, and the input procedure is called
    // there without a null check.
    MV_ASSERT(component >= 0 && component < 3 && input != nullptr);
    Math_Lookup_Data d{component, time, input, data};
    return expr_lang::evaluate_expression(text, math_variable_lookup, &d);
}

} // namespace graph
