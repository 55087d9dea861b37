/*
 * Checks the arithmetic beneath the modulator nodes on plain numbers: combining, time shift,
 * ramps, integer noise, custom curves, oscillator shapes, MIDI values and math expressions.
 * Oscillator cases go through two stages, a raw shape first and then shaped_component, which
 * applies base, attenuation and amount as percentages. The MIDI cases send bytes to a scripted
 * port and poll them into the input state, so the tables are filled the way a real port would fill
 * them. The last test needs real nodes, because it checks how an input pin sums the sources linked
 * to it.
 */
#include <cmath>
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "base/context.h"
#include "graph/modulators.h"
#include "test_records.h"
#include "midi/midi.h"

namespace {

using graph::Cycle_Mode;
using graph::Waveform;

constexpr double NO_CURVE[] = {0};

TEST(Modulators, ConstantCombineAndTimeShift) {
    EXPECT_EQ(graph::constant_component(50), 0.5);
    EXPECT_EQ(graph::constant_component(-100), -1.0);

    const std::array<double, 3> a{0.5, 0.5, 0.5}, b{0.2, 0.2, 0.2};
    struct Combine_Case {
        graph::Combine_Mode mode;
        double mix;
        double expected;
    } cases[] = {
        {graph::Combine_Mode::Subtract, 0, 0.5 - 0.2},
        {graph::Combine_Mode::Subtract, 50, 0.5 * 0.5 - 0.2},
        {graph::Combine_Mode::Subtract, -100, 0.5},  // B silenced
        {graph::Combine_Mode::Add, 100, 0.2},        // A silenced
        {graph::Combine_Mode::Add, 200, -0.5 + 0.2}, // beyond +100 A's factor turns negative
        {graph::Combine_Mode::Multiply, 0, 0.5 * 0.2},
        {graph::Combine_Mode(7), 0, 0},
    };
    for (const Combine_Case& c : cases) {
        // A and B have equal components, so the loop can hold all three results against one
        // number.
        std::array<double, 3> s = graph::combine_signals(c.mode, c.mix, a, b);
        for (double v : s) EXPECT_DOUBLE_EQ(v, c.expected) << int(c.mode) << " mix " << c.mix;
    }
    for (auto mode : {graph::Combine_Mode::Add, graph::Combine_Mode::Subtract, graph::Combine_Mode::Multiply})
        EXPECT_EQ(graph::combine_signals(mode, 0, {}, {}), (std::array<double, 3>{}));

    // The arguments are time, scale in percent and offset. In the second case 3 * 200 / 100 + 1 =
    // 7.
    EXPECT_EQ(graph::time_shift_time(5, 0, 1.5), 1.5); // scale 0: a fixed time
    EXPECT_EQ(graph::time_shift_time(3, 200, 1), 7);   // 2t + 1
}

TEST(Modulators, CycleRamps) {
    // At frequency 1, Normal is 2 * frac(t + phase / 360) - 1, and Inverted is its mirror. With
    // phase 180 and t = 0.5 the sum is a whole cycle, so the fraction is 0 and the ramp restarts
    // at -1. For t = -0.25 the fraction is -0.25, and the result -1.5 lies below the usual range.
    struct Cycle_Case {
        Cycle_Mode mode;
        double frequency, phase, t, expected;
    } cases[] = {
        {Cycle_Mode::None, 1, 90, 0, -0.5},
        {Cycle_Mode::None, 3, 90, 12.34, -0.5},
        {Cycle_Mode::Inverted, 1, 0, 0, 1},
        {Cycle_Mode::Inverted, 1, 0, 0.75, -0.5},
        {Cycle_Mode::Normal, 1, 180, 0, 0},     // the default starts at 0
        {Cycle_Mode::Normal, 1, 180, 0.25, 0.5},
        {Cycle_Mode::Normal, 1, 180, 0.5, -1},  // jumps to -1 at t = 0.5
        {Cycle_Mode::Normal, 1, 0, -0.25, -1.5}, // fraction toward zero is negative
        {Cycle_Mode(9), 1, 180, 0.25, 0.5},     // unknown mode: as Normal
    };
    for (const Cycle_Case& c : cases)
        EXPECT_DOUBLE_EQ(graph::cycle_component(c.mode, c.frequency, c.phase, c.t), c.expected)
            << int(c.mode) << " t " << c.t;
}

TEST(Modulators, IntegerNoise) {
    // These are exact comparisons: a change in the hash that moves even the last digit would alter
    // the look of existing random waveforms.
    EXPECT_EQ(graph::integer_noise(0), -0.2817909838631749);
    EXPECT_EQ(graph::integer_noise(-1), 0.9001262886449695);
    // Extremes wrap instead of overflowing (checked by UBSan); values in (-1, 1].
    for (int32_t k : {INT32_MIN, INT32_MAX, 1, 12345, -777}) {
        double v = graph::integer_noise(k);
        EXPECT_GT(v, -1.0);
        EXPECT_LE(v, 1.0);
    }
    // Cuts toward zero and then wraps modulo 2^32: 4294967301 becomes 5 and 2^31 becomes
    // INT32_MIN. NaN and infinity have no remainder to keep and give 0.
    EXPECT_EQ(graph::truncate_to_i32(-2.7), -2);
    EXPECT_EQ(graph::truncate_to_i32(4294967296.0 + 5), 5);
    EXPECT_EQ(graph::truncate_to_i32(2147483648.0), INT32_MIN);
    EXPECT_EQ(graph::truncate_to_i32(std::nan("")), 0);
    // Beyond the range the value wraps modulo 2^32: 1e300 is a multiple of it.
    EXPECT_EQ(graph::truncate_to_i32(1e300), 0);
    EXPECT_EQ(graph::truncate_to_i32(-4294967301.0), -5);
    EXPECT_EQ(graph::truncate_to_i32(-std::numeric_limits<double>::infinity()), 0);
}

TEST(Modulators, CustomCurve) {
    const std::vector<double> rising_pos{0, 1}, rising_val{0, 1};
    // No points gives 0.5, the middle of the range, which the oscillator turns into a shape of 0.
    // A single point holds its value everywhere, so its own position does not matter.
    EXPECT_EQ(graph::custom_waveform_value({}, {}, 0.3), 0.5);
    EXPECT_EQ(graph::custom_waveform_value(std::vector<double>{0.2}, std::vector<double>{0.9}, 0.7), 0.9);
    EXPECT_EQ(graph::custom_waveform_value(rising_pos, rising_val, 0.25), 0.25);
    // Outside the outermost points the curve stays at the end values and is not extended: -1 reads
    // the first point and 2 reads the last.
    EXPECT_EQ(graph::custom_waveform_value(rising_pos, rising_val, -1), 0);
    EXPECT_EQ(graph::custom_waveform_value(rising_pos, rising_val, 2), 1);

    // Unsorted points give the curve of the sorted ones.
    const std::vector<double> sorted_pos{0, 0.25, 0.5, 1}, sorted_val{0.1, 0.8, 0.4, 1};
    const std::vector<double> shuffled_pos{0.5, 1, 0, 0.25}, shuffled_val{0.4, 1, 0.1, 0.8};
    // The probes cover both sides outside the curve, positions exactly on a point and positions
    // between two points, where picking the wrong neighbour after sorting would show.
    for (double w : {-0.5, 0.0, 0.1, 0.25, 0.3, 0.75, 1.0, 1.5})
        EXPECT_EQ(graph::custom_waveform_value(shuffled_pos, shuffled_val, w),
                  graph::custom_waveform_value(sorted_pos, sorted_val, w)) << w;
    // Half way between (0, 0.1) and (0.25, 0.8) the line is at (0.1 + 0.8) / 2 = 0.45.
    EXPECT_DOUBLE_EQ(graph::custom_waveform_value(sorted_pos, sorted_val, 0.125), 0.45);

    // Damaged arrays: lengths pair up to the shorter, NaN positions are skipped.
    EXPECT_EQ(graph::custom_waveform_value(std::vector<double>{0, 1, 2}, std::vector<double>{0, 1}, 1.5), 1);
    EXPECT_EQ(graph::custom_waveform_value(std::vector<double>{}, std::vector<double>{0, 1}, 0.5), 0.5);
    // The NaN position takes its value 7 with it. What is left is the line from (0, 0) to (1, 1),
    // which is 0.5 in the middle.
    EXPECT_EQ(graph::custom_waveform_value(std::vector<double>{0, std::nan(""), 1}, std::vector<double>{0, 7, 1},
                                           0.5),
              0.5);
    // Many points go through the temporary storage.
    std::vector<double> many_pos, many_val;
    // One hundred points on a straight line, added from the highest position down, so the result
    // is right only if the larger set is sorted as well.
    for (int j = 99; j >= 0; j--) many_pos.push_back(j / 99.0), many_val.push_back(j / 99.0);
    EXPECT_NEAR(graph::custom_waveform_value(many_pos, many_val, 0.3), 0.3, 1e-15);
}

TEST(Modulators, OscillatorWaveforms) {
    const std::vector<double> pos{0, 1}, val{0, 1};
    // Base 0 and attenuation 100 are fixed, so with the default amount of 100 the result is the
    // raw shape itself. The frequency is 1, which makes t the count of cycles.
    auto component = [&](Waveform w, double t, double amount = 100, double phase = 0) {
        return graph::shaped_component(0, 100, amount, graph::oscillator_shape(w, 1, phase, t, pos, val));
    };
    // The default node: Sine, amount 25.
    EXPECT_EQ(component(Waveform::Sine, 0, 25), 0);
    EXPECT_DOUBLE_EQ(component(Waveform::Sine, 0.25, 25), 0.25);
    EXPECT_DOUBLE_EQ(component(Waveform::Sine, 0.75, 25), -0.25);
    EXPECT_EQ(component(Waveform::Saw, 0), -1);
    EXPECT_EQ(component(Waveform::Saw, 0.5), 0);
    // Pulse is low for the first half of the cycle and high from exactly 0.5 on.
    EXPECT_EQ(component(Waveform::Pulse, 0.25), -1);
    EXPECT_EQ(component(Waveform::Pulse, 0.5), 1);
    // The custom curve is read backwards, at 1 - f. At t = 0 that is the end of the rising line,
    // value 1, giving 2 * 1 - 1 = 1. At 0.5 the curve is 0.5 and the shape 0.
    EXPECT_EQ(component(Waveform::Custom, 0), 1);
    EXPECT_EQ(component(Waveform::Custom, 0.5), 0);
    EXPECT_EQ(component(Waveform(200), 0.3), 0);
    EXPECT_EQ(component(Waveform::None, 0.3), 0);

    // Custom without points: base / 100; one point of value 1: base + att · amount.
    EXPECT_EQ(graph::shaped_component(30, 100, 100, graph::oscillator_shape(Waveform::Custom, 1, 0, 0.3, {}, {})),
              0.3);
    // The point's value 1 gives a shape of 1, and the rest is scaling: base 30 is 0.3, plus
    // attenuation 50 times amount 40, 0.5 * 0.4 = 0.2, makes 0.5.
    const std::vector<double> one_pos{0.5}, one_val{1};
    EXPECT_DOUBLE_EQ(graph::shaped_component(30, 50, 40, graph::oscillator_shape(Waveform::Custom, 1, 0, 0.3,
                                                                                  one_pos, one_val)),
                     0.3 + 0.5 * 0.4);

    // Random shapes at phase 10 degrees (noise sequence 100000 plus the cycle),
    // worked out by hand from the integer-noise hash.
    const struct {
        Waveform w;
        double t, want;
    } random_cases[] = {
        {Waveform::Random_Step, 0.6, -0.14795164484530687},  {Waveform::Random_Step, 1.7, 0.8463658941909671},
        {Waveform::Random_Step, 5.9, 0.4873403487727046},    {Waveform::Random_Pulse, 0.6, -0.14795164484530687},
        {Waveform::Random_Saw, 0.6, -0.46510297704177594},   {Waveform::Random_Saw, 5.9, 0.37992132358356523},
        {Waveform::Noise, 0.6, -1},                          {Waveform::Noise, 1.7, 0.6359316228255629},
        {Waveform::Noise, 5.9, 0.26294253941625256},
    };
    for (auto c : random_cases) EXPECT_NEAR(component(c.w, c.t, 100, 10), c.want, 1e-12) << int(c.w) << " " << c.t;
    // A shift of 0.0001 degrees cannot move t = 1.7 into another cycle, so the differing levels
    // show that phase also selects the noise sequence.
    EXPECT_NE(component(Waveform::Random_Step, 1.7, 100, 10), component(Waveform::Random_Step, 1.7, 100, 10.0001));
    // With phase 0 the sequence starts at 0, so 2.5 lies in cycle 2 and takes integer_noise(2)
    // unchanged.
    EXPECT_EQ(graph::oscillator_shape(Waveform::Random_Step, 1, 0, 2.5, {}, {}), graph::integer_noise(2));
    // Noise passes through its levels at the cell edges: v1 at h = 0.
    EXPECT_EQ(graph::oscillator_shape(Waveform::Noise, 1, 0, 1.5, {}, {}), graph::integer_noise(3 + 1));
    // Huge times and phases stay defined.
    for (Waveform w : {Waveform::Noise, Waveform::Random_Saw})
        EXPECT_FALSE(std::isnan(graph::oscillator_shape(w, 1, 1e30, 1e300, {}, {})));
}

// Feeds messages through the real poll, as the shell does each frame.
struct Midi_Modulator : testing::Test {
    // The scripted backend is made from this object, so it has to exist for as long as input is in
    // use.
    midi::Scripted_Midi script;
    midi::Midi_Input_State input;
    // The port name must be in the script before the port is opened by its index 0. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        script.port_names = {"Test Port"};
        midi::midi_input_init_with_backend(input, midi::scripted_midi_backend(script));
        ASSERT_TRUE(midi::midi_in_open_port(input.input, 0));
    }
    void TearDown() override { midi::midi_input_fini(input); }
    // Sends the whole list first and then polls once, so the messages arrive together in one
    // frame. A failed ASSERT leaves only this helper, and the calling test goes on.
    void poll(std::vector<std::vector<uint8_t>> messages) {
        for (auto& m : messages) ASSERT_TRUE(midi::scripted_midi_send(script, m));
        midi::midi_input_poll(input);
    }
};

TEST_F(Midi_Modulator, NoteHeldThenDecays) {
    const auto note = graph::Midi_Control_Type::Note_Trigger;
    poll({{0x93, 60, 100}}); // note on, channel 3
    // The arguments after the type are channel, number, decay rate and current value. Channel -1
    // accepts the note from channel 3, and a held note gives 1 whatever its velocity and current
    // value.
    double v = graph::midi_component_value(input, note, -1, 60, 0.5, 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(graph::shaped_component(0, 100, 25, v), 0.25);
    EXPECT_TRUE(graph::midi_note_held(input, 3, 60));
    EXPECT_FALSE(graph::midi_note_held(input, 2, 60));
    EXPECT_TRUE(graph::midi_note_held(input, -0.5, 59.5)); // rounds to all channels, note 60

    poll({{0x83, 60, 0}}); // note off reaches the table at the next poll
    // The empty poll is needed: after the first one the note still counts as held, so a tap
    // shorter than a frame is not lost.
    poll({});
    EXPECT_FALSE(graph::midi_note_held(input, -1, 60));
    // Each result goes back in as the current value, because the function keeps no state of its
    // own. A step takes off 0.5 / 60, so 119 steps from 1 leave 1 / 120, and the value stops at
    // exactly 0.
    for (int i = 0; i < 119; i++) v = graph::midi_component_value(input, note, -1, 60, 0.5, v);
    EXPECT_NEAR(v, 0.5 / 60, 1e-12);
    v = graph::midi_component_value(input, note, -1, 60, 0.5, v);
    EXPECT_LE(v, 1e-14);
    v = graph::midi_component_value(input, note, -1, 60, 0.5, v);
    EXPECT_EQ(v, 0);

    // A note on with velocity 0 is a release.
    poll({{0x90, 64, 90}});
    EXPECT_TRUE(graph::midi_note_held(input, 0, 64));
    // One poll is enough here, since the note was already on from an earlier poll.
    poll({{0x90, 64, 0}});
    EXPECT_FALSE(graph::midi_note_held(input, 0, 64));
    // Released with rate 6, the value falls from 1 by 6 / 60 to 0.9.
    EXPECT_EQ(graph::midi_component_value(input, note, 0, 64, 6, 1), 0.9);
}

TEST_F(Midi_Modulator, ControlValuesAndAddressesOutsideTheTables) {
    const auto cc = graph::Midi_Control_Type::Control_Change;
    poll({{0xB0, 7, 127}, {0xB4, 7, 64}});
    // The current value of 0.3 plays no part: a control change gives the controller's position,
    // 127 / 127.
    EXPECT_EQ(graph::midi_component_value(input, cc, 0, 7, 0.5, 0.3), 1);
    EXPECT_EQ(graph::midi_control_value(input, 4, 7), 64.0 / 127);
    // Swaps which channel is louder, so the largest value now comes from channel 4 and not from
    // the first channel looked at.
    poll({{0xB0, 7, 64}, {0xB4, 7, 100}});
    EXPECT_EQ(graph::midi_control_value(input, 0, 7), 64.0 / 127);
    EXPECT_EQ(graph::midi_control_value(input, -1, 7), 100.0 / 127); // the largest on any channel
    EXPECT_EQ(graph::midi_control_value(input, 5, 7), 0);

    // Channels above 15, numbers outside 0..127 and NaN read nothing.
    poll({{0x9F, 127, 1}, {0xBF, 127, 127}});
    for (double channel : {16.0, 15.5, 1e300, std::nan("")}) {
        EXPECT_FALSE(graph::midi_note_held(input, channel, 127)) << channel;
        EXPECT_EQ(graph::midi_control_value(input, channel, 127), 0) << channel;
    }
    // 127.5 rounds up to 128 and is refused. The value -1 stands for every channel only as a
    // channel; as a note or control number it is out of range.
    for (double number : {128.0, 127.5, -1.0, -1e300, std::nan("")}) {
        EXPECT_FALSE(graph::midi_note_held(input, 15, number)) << number;
        EXPECT_EQ(graph::midi_control_value(input, 15, number), 0) << number;
    }
    EXPECT_TRUE(graph::midi_note_held(input, 15, 127));
    // An unknown control type keeps the current value.
    EXPECT_EQ(graph::midi_component_value(input, graph::Midi_Control_Type(5), 0, 7, 0.5, 0.42), 0.42);
}

TEST_F(Midi_Modulator, Learn) {
    poll({});
    EXPECT_FALSE(graph::midi_learn(input).ends); // no message: the learn stays pending

    // The status byte 0xB5 carries the message kind in its high half and channel 5 in its low
    // half. The learn result reports the type and the number, here controller 21.
    poll({{0xB5, 21, 100}});
    graph::Midi_Learn learn = graph::midi_learn(input);
    EXPECT_TRUE(learn.ends);
    EXPECT_TRUE(learn.assigns);
    EXPECT_EQ(learn.type, graph::Midi_Control_Type::Control_Change);
    EXPECT_EQ(learn.number, 21);

    // Both messages come in one poll. The note off for note 1 is older, so the learn takes note
    // 61.
    poll({{0x80, 1, 0}, {0x92, 61, 80}}); // the newest message counts
    learn = graph::midi_learn(input);
    EXPECT_TRUE(learn.assigns);
    EXPECT_EQ(learn.type, graph::Midi_Control_Type::Note_Trigger);
    EXPECT_EQ(learn.number, 61);

    poll({{0xE0, 0, 64}}); // pitch bend: ends the learn, assigns nothing
    // The two flags differ here: ends tells the caller to stop waiting, while assigns says whether
    // type and number may be used.
    learn = graph::midi_learn(input);
    EXPECT_TRUE(learn.ends);
    EXPECT_FALSE(learn.assigns);
}

TEST(Modulators, MathVariableNames) {
    using Kind = graph::Math_Variable::Kind;
    // Input letters may be upper or lower case, but the component letter only lower case, so A.y
    // is valid and A.X is not. An index must be 0 to 2. A lone letter means the component being
    // evaluated, and the whole name must match, so ab and time are unknown.
    struct Name_Case {
        std::string_view name;
        Kind kind;
        int input, component;
    } cases[] = {
        {"a.x", Kind::Component, 0, 0},  {"A.y", Kind::Component, 0, 1}, {"a[2]", Kind::Component, 0, 2},
        {"B[0]", Kind::Component, 1, 0}, {"c.z", Kind::Component, 2, 2}, {"C[1]", Kind::Component, 2, 1},
        {"b", Kind::Current_Component, 1, 0}, {"A", Kind::Current_Component, 0, 0},
        {"t", Kind::Time, 0, 0},         {"T", Kind::Time, 0, 0},
        {"A.X", Kind::None, 0, 0},       {"a.w", Kind::None, 0, 0},      {"a[3]", Kind::None, 0, 0},
        {"d", Kind::None, 0, 0},         {"ab", Kind::None, 0, 0},       {"", Kind::None, 0, 0},
        {"time", Kind::None, 0, 0},
    };
    for (const Name_Case& c : cases) {
        graph::Math_Variable v = graph::math_variable(c.name);
        EXPECT_EQ(v.kind, c.kind) << c.name;
        // The table holds 0 where a field has no meaning, so input and component are compared only
        // for the kinds that use them.
        if (c.kind == Kind::Component || c.kind == Kind::Current_Component) {
            EXPECT_EQ(v.input, c.input) << c.name;
        }
        if (c.kind == Kind::Component) {
            EXPECT_EQ(v.component, c.component) << c.name;
        }
    }
}

} // namespace

namespace {

struct Math_Inputs {
    std::array<std::array<double, 3>, 3> values{};
    // Counts the callback's calls, which shows whether results are remembered between references.
    int pulls = 0;
};

// The evaluator passes data through untouched, so it must point to a Math_Inputs. The index k is
// 0, 1 or 2 for a, b and c, and the time is ignored here.
std::array<double, 3> math_input(void* data, int k, double) {
    auto* inputs = static_cast<Math_Inputs*>(data);
    inputs->pulls++;
    return inputs->values[size_t(k)];
}

TEST(Modulators, MathExpressions) {
    Math_Inputs in;
    // One row per input a, b, c and one column per component. B[1] + c.z therefore reads -2 + 30 =
    // 28.
    in.values = {{{0.1, 0.2, 0.3}, {-1, -2, -3}, {10, 20, 30}}};
    struct Math_Case {
        std::string_view text;
        int component;
        double time;
        double value;
        const char* error;
    } cases[] = {
        {"a.x", 0, 0, 0.1, nullptr},
        {"a", 2, 0, 0.3, nullptr}, // the component being evaluated
        {"B[1] + c.z", 0, 0, 28, nullptr},
        {"t", 0, 2.5, 2.5, nullptr},
        {"T * 2", 1, 1.5, 3, nullptr},
        {"a.w", 0, 0, 0, "invalid expression"},
        {"A.X", 0, 0, 0, "invalid expression"},
        {"a.x :", 0, 0, 0, "invalid token found :"}, // a number came out, but with an error
    };
    for (const Math_Case& c : cases) {
        expr_lang::Expression_Result r = graph::evaluate_math_expression(c.text, c.component, c.time, math_input, &in);
        // The result is ok only when no error is expected. For a failing expression the value is
        // not compared, since a number may have been computed before the error was met.
        EXPECT_EQ(r.ok, c.error == nullptr) << c.text;
        if (c.error) {
            EXPECT_EQ(r.error, c.error) << c.text;
        } else {
            EXPECT_DOUBLE_EQ(r.value, c.value) << c.text;
        }
    }
    in.pulls = 0;
    EXPECT_TRUE(graph::evaluate_math_expression("a.x + a.y", 0, 0, math_input, &in).ok);
    EXPECT_EQ(in.pulls, 2); // every reference pulls its input again
    base::free_temp();
}

} // namespace

namespace {

using namespace graph;

// Stands in for a modulator: (value, 2 value, 3 value), and remembers the time asked.
f64 last_time_asked = 0;
// The cast holds only for records of the test registry's Constant kind. The value is used as it
// stands, without division by 100, and the three different components would reveal any mix-up
// between them.
Vec3 plain_signal(Node* node, f64 time) {
    last_time_asked = time;
    f64 v = static_cast<graph_test::Node_Plain<Node_Kind::Constant>*>(node->variant.record)->value;
    return {v, 2 * v, 3 * v};
}

TEST(Modulators, InputPinSumsTheEnabledLinkedSignals) {
    Registry registry = graph_test::make_test_registry();
    // The slot is filled before any node is made, so the Constants below are created from an entry
    // that already has a signal.
    for (Registry_Entry& e : registry.node_registry)
        if (e.type == Node_Kind::Constant) e.info->vtable.modulator_output = plain_signal;

    Node* combine = new_node(Node_Kind::Combine, registry);
    Node* first = new_node(Node_Kind::Constant, registry);
    Node* second = new_node(Node_Kind::Constant, registry);
    Node* silent = new_node(Node_Kind::Oscillator, registry); // no modulator_output slot
    // All are switched on, so the oscillator adds nothing because it has no slot and not because
    // of its flag.
    for (Node* n : {combine, first, second, silent}) n->on = true;
    node_cast<graph_test::Node_Plain<Node_Kind::Constant>>(first)->value = 0.5;
    node_cast<graph_test::Node_Plain<Node_Kind::Constant>>(second)->value = 0.25;

    Input_Pin* a = combine->inputs[0];
    // An unlinked pin and a null pin both count as a zero signal, so callers need no check of
    // their own.
    EXPECT_EQ(modulator_input_signal(a, 0), (Vec3{0, 0, 0}));
    EXPECT_EQ(modulator_input_signal(nullptr, 0), (Vec3{0, 0, 0}));
    link_pin(first->outputs[0], a);
    link_pin(second->outputs[0], a);
    link_pin(silent->outputs[0], a);
    // The sum is taken component by component: 0.5 + 0.25 = 0.75, then twice and three times that.
    // The time reaches the sources unchanged.
    EXPECT_EQ(modulator_input_signal(a, 1.5), (Vec3{0.75, 1.5, 2.25}));
    EXPECT_EQ(last_time_asked, 1.5);

    second->on = false;
    EXPECT_EQ(modulator_input_signal(a, 0), (Vec3{0.5, 1, 1.5}));
    first->disabled = true;
    EXPECT_EQ(modulator_input_signal(a, 0), (Vec3{0, 0, 0})); // links remain, none qualifies

    for (Node* n : {combine, first, second, silent}) delete_node(n);
}

} // namespace
