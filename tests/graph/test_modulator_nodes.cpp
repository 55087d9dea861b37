/*
 * Drives the modulator nodes one kind at a time by calling their output, parameter-list, init,
 * update and metadata functions on hand-built records. Bare supplies the record, its procedure
 * table and an output pin, and the tests join nodes by putting that output into an Input_Pin's
 * links, so a signal is pulled from the last node back to its sources. Percent fields such as a
 * Constant's value come out divided by 100. The MIDI tests share one input state that the node
 * code reaches through a global pointer, which the Midi helper sets and clears. The last tests
 * build the same kinds through a registry, and check that a record of the wrong kind ends the
 * process.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "base/context.h"
#include "graph/modulators.h"
#include "graph/node_combine.h"
#include "graph/node_constant.h"
#include "graph/node_cycle.h"
#include "graph/node_math.h"
#include "graph/node_midi.h"
#include "graph/node_oscillator.h"
#include "graph/node_time_shift.h"
#include "graph/registry.h"
#include "graph/registry_nodes.h"

namespace {

using namespace graph;

// A record with its head pointing back at it, switched on, with a procedure
// table holding the kind's modulator_output: enough for the slots, no registry.
template <class T> struct Bare {
    T record{};
    Node_Vtable vtable{};
    Output_Pin output;
    // The node points at the record, the vtable and itself inside this same object, so a copied or
    // moved Bare would still point into the old one. Keep instances where they were built.
    Bare(Vec3 (*signal)(Node*, f64)) {
        record.node.variant.record = &record;
        record.node.variant.tag = T::kind;
        vtable.modulator_output = signal;
        record.node.vtable = &vtable;
        record.node.on = true;
        // A linked Input_Pin holds only the output, so the parent pointer is the way from a link
        // back to the node that makes the signal.
        output.parent = &record.node;
    }
    Node* node() { return &record.node; }
    T* operator->() { return &record; }
};

struct Constant : Bare<Node_Constant> {
    Constant(Vec3 value) : Bare(node_constant_modulator_output) { record.value = value; }
};

// Returns what the first call collected. The second call passes a null list, so it adds nothing to
// the result and only has to come back.
std::vector<std::string> parameters(void (*get)(Node*, std::string_view, std::vector<std::string>*), Node* node) {
    std::vector<std::string> out;
    get(node, "any tab", &out);
    get(node, "", nullptr); // a null list takes nothing and does not crash
    return out;
}

TEST(ModulatorNodes, Constant) {
    // The components are percentages: 50 becomes 0.5 and -100 becomes -1. The time of 3 in the
    // next line has no influence on the result.
    Constant c({50, -100, 0});
    EXPECT_EQ(node_constant_modulator_output(c.node(), 3), (Vec3{0.5, -1, 0}));
    EXPECT_EQ(parameters(node_constant_get_parameters, c.node()),
              (std::vector<std::string>{"#modulator_output", "#modulator_base value"}));
}

// Mix 0 leaves both inputs whole. A positive mix scales A by 1 - mix / 100, and a negative one
// scales B by 1 + mix / 100. In Subtract with A = 0.5 and B = 0.2, mix 50 gives 0.5 * 0.5 - 0.2 =
// 0.05, and mix -100 silences B and leaves 0.5.
TEST(ModulatorNodes, CombineWeighsItsTwoInputs) {
    Bare<Node_Combine> combine(node_combine_modulator_output);
    Input_Pin a, b;
    // Position decides the role: the first pin is A and the second is B, which matters for
    // Subtract and for the sign of mix.
    combine.record.node.inputs = {&a, &b};
    Constant half({50, 50, 50}), fifth({20, 20, 20});
    a.links = {&half.output};
    b.links = {&fifth.output};
    combine->mode = Combine_Mode::Subtract;

    // Evaluates again on each call, so every change to mix, mode or a source's flags below shows
    // up at once. Component 0 is enough because both constants have equal components.
    auto first = [&] { return node_combine_modulator_output(combine.node(), 0)[0]; };
    EXPECT_DOUBLE_EQ(first(), 0.3);
    combine->mix = 50;
    EXPECT_DOUBLE_EQ(first(), 0.05);
    combine->mix = -100;
    EXPECT_DOUBLE_EQ(first(), 0.5);
    combine->mix = 0;
    fifth.record.node.on = false; // a switched-off source contributes nothing
    EXPECT_DOUBLE_EQ(first(), 0.5);
    // The disabled flag silences a source just as clearing its on flag does. With B already off
    // this leaves 0 - 0.
    half.record.node.disabled = true;
    EXPECT_EQ(first(), 0);

    a.links.clear();
    b.links.clear();
    // Multiply belongs in this list because an unlinked input counts as 0 and not as a neutral 1,
    // so no mode can produce a signal from nothing.
    for (Combine_Mode mode : {Combine_Mode::Add, Combine_Mode::Subtract, Combine_Mode::Multiply}) {
        combine->mode = mode;
        EXPECT_EQ(node_combine_modulator_output(combine.node(), 1), (Vec3{0, 0, 0}));
    }
    combine.record.node.inputs.clear(); // no pins at all: still nothing
    EXPECT_EQ(node_combine_modulator_output(combine.node(), 1), (Vec3{0, 0, 0}));
    EXPECT_EQ(parameters(node_combine_get_parameters, combine.node()),
              (std::vector<std::string>{"#modulator_output", "mode", "mix"}));
}

// The source is asked at time * scale / 100 + offset. For time 0.1, scale 200 and offset 1 that is
// 0.1 * 2 + 1 = 1.2, where the ramp has the fraction 0.2 and gives 2 * 0.2 - 1 = -0.6.
TEST(ModulatorNodes, TimeShiftAsksItsInputAtTheShiftedTime) {
    Bare<Node_Cycle> ramp(node_cycle_modulator_output); // 2 frac(t) - 1 on every component
    ramp->modes = {Cycle_Mode::Normal, Cycle_Mode::Normal, Cycle_Mode::Normal};
    ramp->frequency = {1, 1, 1};
    ramp->phase = {0, 0, 0};
    Bare<Node_Time_Shift> shift(node_time_shift_modulator_output);
    Input_Pin in;
    in.links = {&ramp.output};
    shift.record.node.inputs = {&in};

    shift->scale = 200;
    shift->offset = 1;
    EXPECT_DOUBLE_EQ(node_time_shift_modulator_output(shift.node(), 0.1)[0], 2 * 0.2 - 1); // at 1.2
    // Scale 0 removes the incoming time altogether, so 123 asks the ramp at 0.25 and gets 2 * 0.25
    // - 1 = -0.5.
    shift->scale = 0;
    shift->offset = 0.25;
    EXPECT_DOUBLE_EQ(node_time_shift_modulator_output(shift.node(), 123.0)[1], -0.5); // always at 0.25
    // The ramp would be -1 or higher at any positive time, so an exact zero shows that the
    // disabled source was left out and not merely sampled elsewhere.
    ramp.record.node.disabled = true;
    EXPECT_EQ(node_time_shift_modulator_output(shift.node(), 0.1), (Vec3{0, 0, 0}));
    EXPECT_EQ(parameters(node_time_shift_get_parameters, shift.node()),
              (std::vector<std::string>{"#modulator_output", "offset", "scale"}));
}

// Phase is in degrees, 360 to one cycle. None ignores time and holds 2 * 90 / 360 - 1 = -0.5.
// Inverted falls from 1 and reaches 1 - 2 * 0.75 = -0.5 at 0.75. Normal with phase 180 starts half
// way up its ramp, at 0.
TEST(ModulatorNodes, Cycle) {
    Bare<Node_Cycle> cycle(node_cycle_modulator_output);
    cycle->modes = {Cycle_Mode::None, Cycle_Mode::Inverted, Cycle_Mode::Normal};
    cycle->frequency = {1, 1, 1};
    cycle->phase = {90, 0, 180};
    Vec3 at0 = node_cycle_modulator_output(cycle.node(), 0);
    Vec3 at75 = node_cycle_modulator_output(cycle.node(), 0.75);
    EXPECT_EQ(at0[0], -0.5);
    EXPECT_EQ(at75[0], -0.5);
    EXPECT_EQ(at0[1], 1);
    EXPECT_EQ(at75[1], -0.5);
    EXPECT_EQ(at0[2], 0);
    EXPECT_EQ(parameters(node_cycle_get_parameters, cycle.node()),
              (std::vector<std::string>{"#modulator_output", "modes.0", "modes.1", "modes.2", "frequency", "phase"}));
}

// Pairs node_oscillator_init with node_oscillator_delete, so the curve arrays are given up even
// when a test leaves early on a failed assertion.
struct Oscillator : Bare<Node_Oscillator> {
    Oscillator() : Bare(node_oscillator_modulator_output) {
        // The descriptor's defaults.
        record.waveforms = {Waveform::Sine, Waveform::Sine, Waveform::Sine};
        record.frequency = {1, 1, 1};
        record.amount = {25, 25, 25};
        record.attenuation = 100;
        node_oscillator_init(node());
    }
    // A test may already have called node_oscillator_delete on the same record, as
    // OscillatorOutputAndParameters does, so the delete has to accept arrays that are empty.
    ~Oscillator() { node_oscillator_delete(node()); }
};

TEST(ModulatorNodes, OscillatorOutputAndParameters) {
    Oscillator o;
    // Init leaves two points, (0, 0) and (1, 1), so a Custom waveform has a straight rising curve
    // before anybody edits it.
    EXPECT_EQ(o->custom_waveform_positions, (std::vector<f64>{0, 1}));
    EXPECT_EQ(o->custom_waveform_values, (std::vector<f64>{0, 1}));
    EXPECT_EQ(node_oscillator_modulator_output(o.node(), 0), (Vec3{0, 0, 0}));
    // A quarter cycle is the crest of the sine: 1 * amount 25 / 100 * attenuation 100 / 100 =
    // 0.25. Three quarters of the way it is the trough, -0.25.
    EXPECT_DOUBLE_EQ(node_oscillator_modulator_output(o.node(), 0.25)[0], 0.25);
    EXPECT_DOUBLE_EQ(node_oscillator_modulator_output(o.node(), 0.75)[2], -0.25);

    const std::vector<std::string> plain{"#modulator_output", "waveforms.0", "waveforms.1", "waveforms.2",
                                         "#modulator_base base", "frequency", "phase", "amount", "attenuation"};
    EXPECT_EQ(parameters(node_oscillator_get_parameters, o.node()), plain);
    // One Custom component out of three is enough to bring in the curve editor entry, and it
    // appears once, directly after #modulator_output.
    o->waveforms[1] = Waveform::Custom;
    std::vector<std::string> with_curve = plain;
    with_curve.insert(with_curve.begin() + 1, "#custom_waveform");
    EXPECT_EQ(parameters(node_oscillator_get_parameters, o.node()), with_curve);

    // Custom with the initial rising line, amount 100: 2(1 - f) - 1.
    o->amount = {100, 100, 100};
    EXPECT_EQ(node_oscillator_modulator_output(o.node(), 0)[1], 1);
    EXPECT_EQ(node_oscillator_modulator_output(o.node(), 0.5)[1], 0);
    // This reads the drawn curve itself, unmirrored and unscaled: position 0.25 on the rising line
    // is 0.25. The oscillator output reads the curve at 1 - f, which is why it begins at 1 and
    // falls.
    EXPECT_EQ(get_custom_waveform_value(o.node(), 0.25), 0.25);
    // With no points the curve counts as 0.5, the middle of its range, which maps to 2 * 0.5 - 1 =
    // 0. Only base 30 / 100 = 0.3 is left.
    o->custom_waveform_positions.clear();
    o->custom_waveform_values.clear();
    o->base = {30, 30, 30};
    EXPECT_DOUBLE_EQ(node_oscillator_modulator_output(o.node(), 0.3)[1], 0.3); // no points: base only

    // A value outside the enumeration adds a shape of 0, so the component still yields its base of
    // 0.3.
    o->waveforms[2] = Waveform(42); // a damaged project
    EXPECT_DOUBLE_EQ(node_oscillator_modulator_output(o.node(), 0.3)[2], 0.3);

    node_oscillator_delete(o.node());
    // Capacity is compared because the arrays were already cleared above: their size would be 0
    // whether or not the delete released the storage.
    EXPECT_EQ(o->custom_waveform_positions.capacity(), 0u); // both arrays freed
    EXPECT_EQ(o->custom_waveform_values.capacity(), 0u);
}

TEST(ModulatorNodes, OscillatorMetadataRoundTrip) {
    Oscillator saved;
    // The points are deliberately out of order. They must come back in the same order, since
    // sorting one array without the other would break the pairs.
    saved->custom_waveform_positions = {0.75, 0, 1, 0.125};
    saved->custom_waveform_values = {0.5, 1, 0, -0.25};
    std::vector<Metadata_Entry> entries;
    Metadata_Handler writer{nullptr, &entries, nullptr};
    node_oscillator_write_metadata(saved.node(), &writer);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "custom_waveform_positions");
    EXPECT_EQ(entries[1].key, "custom_waveform_values");

    // The writer views the arrays; a project keeps its own copy of the bytes.
    std::vector<std::vector<uint8_t>> stored;
    for (Metadata_Entry& e : entries) {
        // The entry's value is a variant, and std::get throws if it holds something other than a
        // byte span, so this line also checks the type that was written.
        auto bytes = std::get<std::span<const uint8_t>>(e.value);
        stored.emplace_back(bytes.begin(), bytes.end());
        // Repoints the entry at the stored copy, so loading no longer depends on the saved node's
        // arrays. When stored grows, its inner vectors are moved and keep their buffers, so the
        // spans taken earlier stay valid.
        e.value = std::span<const uint8_t>(stored.back());
    }
    Oscillator loaded;
    Metadata_Handler reader{nullptr, &entries, nullptr};
    node_oscillator_read_metadata(loaded.node(), &reader);
    EXPECT_EQ(loaded->custom_waveform_positions, saved->custom_waveform_positions);
    EXPECT_EQ(loaded->custom_waveform_values, saved->custom_waveform_values);

    // Only the values key (with a trailing partial value), a wrong variant and
    // an unknown key: the positions keep their initial (0, 1).
    const f64 values[] = {0.25, 0.75};
    std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(values), reinterpret_cast<const uint8_t*>(values) + 16);
    // Makes 17 bytes: two whole f64 values of 8 bytes and one left over, which the reader drops.
    // It must come before partial is built, because push_back may move the buffer that the spans
    // view.
    bytes.push_back(0xAB);
    std::vector<Metadata_Entry> partial{
        {"custom_waveform_positions", f64(3)},
        {"something_else", std::span<const uint8_t>(bytes)},
        {"custom_waveform_values", std::span<const uint8_t>(bytes)},
    };
    Oscillator fresh;
    Metadata_Handler partial_reader{nullptr, &partial, nullptr};
    node_oscillator_read_metadata(fresh.node(), &partial_reader);
    // The positions entry holds a number where bytes are expected, so it is passed over without
    // disturbing the values key, which is read on its own.
    EXPECT_EQ(fresh->custom_waveform_positions, (std::vector<f64>{0, 1}));
    EXPECT_EQ(fresh->custom_waveform_values, (std::vector<f64>{0.25, 0.75}));
}

TEST(ModulatorNodes, MathExpressionsOverSlidersAndLinkedPins) {
    Bare<Node_Math> math(node_math_modulator_output);
    // Expression i produces output component i. Slider values go in as they are, without the
    // division by 100 that a Constant applies.
    math->expressions = {"a.x", "a.y", "a.z"};
    math->ins[0] = {0.1, 0.2, 0.3};
    EXPECT_EQ(node_math_modulator_output(math.node(), 0), (Vec3{0.1, 0.2, 0.3}));
    EXPECT_EQ(parameters(node_math_get_parameters, math.node()),
              (std::vector<std::string>{"#modulator_output", "ins.0", "ins.1", "ins.2", "expressions.0", "expressions.1",
                                        "expressions.2"}));

    // Input a linked to a Constant at 50 %: the pin replaces the slider.
    Constant half({50, 50, 50}), quarter({25, 25, 25});
    Input_Pin pin;
    pin.links = {&half.output};
    // Key 0 stands for input a. Inputs b and c have no entry here and go on using their sliders.
    math.record.node.parameter_pins[0] = &pin;
    // A bare a means the component being computed, so the second expression reads a.y, and t is
    // the time passed in: 2.5.
    math->expressions = {"a.x", "a", "t"};
    EXPECT_EQ(node_math_modulator_output(math.node(), 2.5), (Vec3{0.5, 0.5, 2.5}));
    pin.links.push_back(&quarter.output); // several links add
    EXPECT_EQ(node_math_modulator_output(math.node(), 0)[0], 0.75);
    // What decides between pin and slider is whether links exist, not whether a source is active.
    // With both sources off the pin still wins and gives 0.
    half.record.node.on = false;
    quarter.record.node.on = false;
    EXPECT_EQ(node_math_modulator_output(math.node(), 0)[0], 0); // not the slider
    pin.links.clear();
    EXPECT_EQ(node_math_modulator_output(math.node(), 0)[0], 0.1); // unlinked pin: the slider

    // The first expression gives 4 * 2 = 8 from b's slider. The other two fail and yield 0, each
    // without affecting its neighbours. In the parameter list a failing expression's entry is
    // replaced by an #attention line with its error.
    math->expressions = {"b.y * 2", "a.w", "1 :"};
    math->ins[1] = {0, 4, 0};
    EXPECT_EQ(node_math_modulator_output(math.node(), 0), (Vec3{8, 0, 0}));
    EXPECT_EQ(parameters(node_math_get_parameters, math.node()),
              (std::vector<std::string>{"#modulator_output", "ins.0", "ins.1", "ins.2", "expressions.0",
                                        "#attention expressions.1 invalid expression",
                                        "#attention expressions.2 invalid token found :"}));
    base::free_temp();
}

struct Midi : Bare<Node_Midi> {
    midi::Midi_Input_State input;
    Midi() : Bare(node_midi_modulator_output) {
        // The descriptor's defaults.
        record.base = {0, 0, 0};
        record.amount = {25, 25, 25};
        record.attenuation = 100;
        record.decay_rate = {0.5, 0.5, 0.5};
        record.note = {Integer{60}, Integer{62}, Integer{64}};
        record.control_id = {Integer{60}, Integer{62}, Integer{64}};
        record.channel = {Integer{-1}, Integer{-1}, Integer{-1}};
        record.amount_solo = 25;
        record.decay_rate_solo = 0.5;
        record.note_solo = Integer{60};
        record.control_id_solo = Integer{60};
        record.channel_solo = Integer{-1};
        node_midi_init(node());
        // The node code finds its MIDI input through this global pointer, so only the Midi
        // constructed last is being read.
        set_midi_input_for_nodes(&input);
    }
    // Clears the pointer before input is destroyed, otherwise later tests would reach into a dead
    // object.
    ~Midi() { set_midi_input_for_nodes(nullptr); }
    // Writes only the newest slot of the recent messages, which is what learning looks at. The
    // note and controller tables stay untouched, so tests of held notes and controls set those
    // directly.
    void message(uint8_t status, uint8_t data1, uint8_t data2) {
        input.activity = true;
        uint8_t* slot = input.recent_messages[input.recent_index];
        slot[0] = status, slot[1] = data1, slot[2] = data2;
    }
    void update() {
        node_midi_update(node());
        // Clearing activity makes a message count for one update only, so a later learn in the
        // same test does not pick up an old message.
        input.activity = false;
    }
};

TEST(ModulatorNodes, MidiNoteHoldAndDecay) {
    Midi m;
    EXPECT_EQ(m->pending_midi_learn_idx, -1);
    // The note sits on channel 3 while channel_solo is -1, which accepts it on any channel. The
    // value is 1 however hard the note was struck, and it drives all three components.
    m.input.note_velocity[3][60] = 100;
    m.update();
    EXPECT_EQ(m->current_value, (Vec3{1, 1, 1}));
    EXPECT_EQ(node_midi_modulator_output(m.node(), 0), (Vec3{0.25, 0.25, 0.25}));

    m.input.note_velocity[3][60] = 0;
    // Each update takes off decay_rate / 60. From 1 with rate 0.5, 119 updates leave 1 - 119 / 120
    // = 0.5 / 60. The next one reaches 0 but for a rounding remainder, and the one after must land
    // on exactly 0.
    for (int i = 0; i < 119; i++) m.update();
    EXPECT_NEAR(m->current_value[0], 0.5 / 60, 1e-12);
    m.update();
    EXPECT_LE(m->current_value[0], 1e-14);
    m.update();
    EXPECT_EQ(m->current_value, (Vec3{0, 0, 0}));

    // Triple-channel mode: each component its own note and rate.
    m->node_width = Midi_Control_Width::Triple_Channel;
    // Rate 6 takes 6 / 60 = 0.1 off at each update, so one update after its release the third
    // component is at 0.9.
    m->decay_rate = {6, 6, 6};
    m->amount = {100, 50, 10};
    m.input.note_velocity[0][62] = 1;
    m.input.note_velocity[0][64] = 1;
    m.update();
    EXPECT_EQ(m->current_value, (Vec3{0, 1, 1}));
    m.input.note_velocity[0][64] = 0;
    m.update();
    EXPECT_EQ(m->current_value, (Vec3{0, 1, 0.9}));
    EXPECT_EQ(node_midi_modulator_output(m.node(), 0), (Vec3{0, 0.5, 0.1 * 0.9}));
    // Note 62 is still held on channel 0, but the component no longer looks there, so it decays
    // like a released note from 1 to 0.9.
    m->channel[1] = Integer{15.6}; // rounds to 16: no such channel, nothing held
    m.update();
    EXPECT_EQ(m->current_value[1], 0.9);
}

TEST(ModulatorNodes, MidiControlChange) {
    Midi m;
    m->control_type = Midi_Control_Type::Control_Change;
    m->control_id_solo = Integer{7};
    m->channel_solo = Integer{0};
    m.input.controller_value[0][7] = 64;
    m.input.controller_value[9][7] = 127;
    m.update();
    EXPECT_EQ(m->current_value, (Vec3{64.0 / 127, 64.0 / 127, 64.0 / 127}));
    // A half rounds away from zero. Channel 9 holds 127 and beats the 64 on channel 0, giving 127
    // / 127 = 1.
    m->channel_solo = Integer{-0.5}; // rounds to -1: the largest on any channel
    m.update();
    EXPECT_EQ(m->current_value[2], 1);
    Vec3 out = node_midi_modulator_output(m.node(), 0);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[1], out[2]);
    // The value drops from 1 to 0 in one update: a control change follows its controller directly
    // and has no decay.
    m->control_id_solo = Integer{200}; // outside the table: value 0
    m.update();
    EXPECT_EQ(m->current_value[0], 0);
}

TEST(ModulatorNodes, MidiLearn) {
    Midi m;
    m->node_width = Midi_Control_Width::Triple_Channel;
    m->channel[2] = Integer{4};
    m->pending_midi_learn_idx = 2;
    m.update(); // no message: still pending
    EXPECT_EQ(m->pending_midi_learn_idx, 2);

    // 0xB5 is a control change on channel 5, counted from 0, for controller 21. Its number goes to
    // component 2, the pending one, and the control type switches to match the message.
    m.message(0xB5, 21, 100);
    m.update();
    EXPECT_EQ(m->pending_midi_learn_idx, -1);
    EXPECT_EQ(m->control_type, Midi_Control_Type::Control_Change);
    EXPECT_EQ(m->control_id[2].value, 21);
    EXPECT_EQ(m->channel[2].value, 4); // the channel is not learned

    m->pending_midi_learn_idx = 0;
    m.message(0x90, 70, 99);
    m.update();
    EXPECT_EQ(m->control_type, Midi_Control_Type::Note_Trigger);
    EXPECT_EQ(m->note[0].value, 70);

    m->pending_midi_learn_idx = 1;
    m.message(0xE0, 0, 64); // pitch bend: ends the learn, assigns nothing
    m.update();
    EXPECT_EQ(m->pending_midi_learn_idx, -1);
    EXPECT_EQ(m->control_type, Midi_Control_Type::Note_Trigger);
    EXPECT_EQ(m->note[1].value, 62);

    m->pending_midi_learn_idx = 7; // names no component: ignored, the learn ends
    // A control change would otherwise set the type to Control_Change, so the unchanged
    // Note_Trigger below shows that the bad index stopped the whole assignment.
    m.message(0xB0, 33, 1);
    m.update();
    EXPECT_EQ(m->pending_midi_learn_idx, -1);
    EXPECT_EQ(m->control_type, Midi_Control_Type::Note_Trigger);

    // With a single channel, index 0 addresses the solo fields, not element 0 of the arrays.
    m->node_width = Midi_Control_Width::Single_Channel;
    m->pending_midi_learn_idx = 0;
    m.message(0xB3, 11, 5);
    m.update();
    EXPECT_EQ(m->control_id_solo.value, 11);
    EXPECT_EQ(m->control_type, Midi_Control_Type::Control_Change);
}

TEST(ModulatorNodes, MidiParameterLists) {
    Midi m;
    const std::vector<std::string> head{"#no_midi_warning", "#modulator_output", "node_width", "#midi_learn_buttons",
                                        "control_type"};
    // Puts the varying middle between the fixed head and tail. The width chooses between the solo
    // and the three-component fields, and the control type between the note and the control
    // number.
    auto expect = [&](std::vector<std::string> middle) {
        std::vector<std::string> all = head;
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), {"attenuation", "#last_message"});
        EXPECT_EQ(parameters(node_midi_get_parameters, m.node()), all);
    };
    expect({"#modulator_base base_solo", "amount_solo", "decay_rate_solo", "note_solo", "channel_solo"});
    m->control_type = Midi_Control_Type::Control_Change;
    expect({"#modulator_base base_solo", "amount_solo", "decay_rate_solo", "control_id_solo", "channel_solo"});
    m->node_width = Midi_Control_Width::Triple_Channel;
    expect({"#modulator_base base", "amount", "decay_rate", "control_id", "channel"});
    m->control_type = Midi_Control_Type::Note_Trigger;
    expect({"#modulator_base base", "amount", "decay_rate", "note", "channel"});
}

TEST(ModulatorNodes, RegisteredSlotsRunThroughNewNode) {
    Registry registry;
    build_node_types(registry);
    // An empty string means success. The nodes below depend on a completed registry, so a failure
    // here ends the test.
    ASSERT_EQ(complete_registry(registry), "");

    Node* oscillator = new_node(Node_Kind::Oscillator, registry);
    EXPECT_EQ(node_cast<Node_Oscillator>(oscillator)->custom_waveform_positions, (std::vector<f64>{0, 1}));
    EXPECT_EQ(oscillator->vtable->modulator_output(oscillator, 0.25)[0], 0.25); // Sine, amount 25
    EXPECT_EQ(get_node_parameters(oscillator, "")[0], "#modulator_output");

    Node* midi = new_node(Node_Kind::Midi, registry);
    EXPECT_EQ(node_cast<Node_Midi>(midi)->pending_midi_learn_idx, -1);
    EXPECT_EQ(midi->vtable->modulator_output(midi, 0), (Vec3{0, 0, 0}));

    // A new Math node passes input a through: its slider, then a linked Constant.
    Node* math = new_node(Node_Kind::Math, registry);
    node_cast<Node_Math>(math)->ins[0] = {0.25, -0.5, 1};
    EXPECT_EQ(math->vtable->modulator_output(math, 0), (Vec3{0.25, -0.5, 1}));
    Node* constant = new_node(Node_Kind::Constant, registry);
    // Needed because the Constant is read through a pin, which skips sources that are not on. The
    // oscillator and Midi nodes above are called directly through their slot, where no pin checks
    // the flag.
    constant->on = true;
    node_cast<Node_Constant>(constant)->value = {50, 50, 50};
    // Must come before link_pin: exposing ins.0 creates the parameter pin that at(0) looks up in
    // the next line.
    expose_parameter_pin(math, "ins.0");
    link_pin(constant->outputs[0], math->parameter_pins.at(0));
    EXPECT_EQ(math->vtable->modulator_output(math, 0), (Vec3{0.5, 0.5, 0.5}));

    for (Node_Kind kind : {Node_Kind::Cycle, Node_Kind::Combine, Node_Kind::Time_Shift}) {
        Node* n = new_node(kind, registry);
        EXPECT_NE(n->vtable->modulator_output, nullptr);
        EXPECT_EQ(get_node_parameters(n, "")[0], "#modulator_output");
        delete_node(n);
    }
    for (Node* n : {oscillator, midi, math, constant}) delete_node(n);
    base::free_temp();
}

TEST(ModulatorNodesDeathTest, AnotherKindIsFatal) {
    // The threadsafe style starts the test binary afresh for the child process instead of only
    // forking it, so threads from earlier tests cannot upset it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Constant c({0, 0, 0});
    // The Constant's tag is compared with the kind the function expects. The second argument is a
    // pattern that must match the child's error output.
    EXPECT_DEATH(node_cycle_modulator_output(c.node(), 0), "Expected a 'Node_Cycle' node, got 'Node_Constant'");
}

} // namespace
