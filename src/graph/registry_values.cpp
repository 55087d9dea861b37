// The descriptors of the value and colour nodes.
//
// Generated from the node-type tables. Parameter rows are in descriptor order, so
// a row's position is its parameter index (the comment); the columns are name,
// label, default, bounds, bounds mode, unit, power, flags, then the description on
// a line of its own. Texts are exactly what the user sees; reals are written in the
// shortest decimal form of their 64-bit value. Registry completion fills field
// positions, empty labels, zero powers, colour bounds and empty slots.
//
// [SECTION] Oscillator
// [SECTION] MIDI
// [SECTION] Cycle
// [SECTION] Constant
// [SECTION] Combine
// [SECTION] Math
// [SECTION] Time Shift
// [SECTION] Color
// [SECTION] Color Gradient
// [SECTION] Color Selector

#include "graph/descriptor_rows.h"
#include "graph/node_color_selector.h"
#include "graph/node_color_gradient.h"
#include "graph/node_color.h"
#include "graph/registry_nodes.h"
#include "graph/node_combine.h"
#include "graph/node_constant.h"
#include "graph/node_cycle.h"
#include "graph/node_math.h"
#include "graph/node_midi.h"
#include "graph/node_oscillator.h"
#include "graph/node_time_shift.h"

namespace graph {

namespace {
using enum Parameter_Bounds_Mode;
using enum Row_Flags;
using enum Pin_Links;
} // namespace

// [SECTION] Oscillator

namespace {

// The peer list is empty, in contrast to the shape outputs: the signal is meant for exposed
// parameters, which can sit on many kinds of node, and no fixed set of kinds is named.
constexpr Pin_Row oscillator_outputs[] = {
    {"Signal", "Signal to send to exposed parameter(s)", Any_Links, {}},
};

// Three oscillators share this table. The waveform is a row of its own for each, with the element
// number in the name (waveforms.0 to waveforms.2), while base, frequency, phase and amount hold
// one component for each oscillator. Attenuation is a single value that multiplies all amounts:
// 25% at the default of 100% stays 25%, and at 50% it becomes 12.5%. Frequency sets a power of 2;
// the rows with 0 leave the power to be filled in by registry completion. The degree sign is not
// ASCII, so the file's encoding has to survive edits.
constexpr Parameter_Row oscillator_parameters[] = {
    {"waveforms.0", "Waveform 1", enumerator(Waveform::Sine), {0, 0}, Unbounded, "", 0, Overridable, // 0
     "Waveform for the first oscillator"},
    {"waveforms.1", "Waveform 2", enumerator(Waveform::Sine), {0, 0}, Unbounded, "", 0, Overridable, // 1
     "Waveform for the second oscillator"},
    {"waveforms.2", "Waveform 3", enumerator(Waveform::Sine), {0, 0}, Unbounded, "", 0, Overridable, // 2
     "Waveform for the third oscillator"},
    {"base", "Base", real3(0, 0, 0), {-100, 100}, Unbounded, "%", 0, Overridable, // 3
     "Center value for the parameter"},
    {"frequency", "Frequency", real3(1, 1, 1), {0.001, 10}, Unbounded, "Hz", 2, Overridable, // 4
     "Frequency of the oscillators"},
    {"phase", "Phase", real3(0, 0, 0), {0, 360}, Unbounded, "°", 0, Overridable, // 5
     "Phase of the oscillators"},
    {"amount", "Amount", real3(25, 25, 25), {-100, 100}, Unbounded, "%", 0, Overridable, // 6
     "Oscillator modifier amount for the value"},
    {"attenuation", "Attenuation", real(100), {0, 100}, Unbounded, "%", 0, Overridable, // 7
     "Amount multiplier for all oscillators"},
};

// Has its own init and delete, which belong together: a change to what one sets up needs the
// matching change in the other. The same goes for read_metadata and write_metadata, since whatever
// is written must be readable again. The modulator_output slot is what lets the node act as a
// signal source.
constexpr Descriptor_Row oscillator_descriptor{
    .label = "Oscillator",
    // Slots of the node type's own: init, get_parameters, read_metadata, write_metadata, modulator_output.
    .vtable = {.init = node_oscillator_init, .delete_ = node_oscillator_delete, .get_parameters = node_oscillator_get_parameters, .read_metadata = node_oscillator_read_metadata, .write_metadata = node_oscillator_write_metadata, .modulator_output = node_oscillator_modulator_output},
    .description = "Uses an oscillator to generate a waveform the signal of which can be sent to pin-exposed parameters of other nodes",
    .tabs = {},
    .inputs = {},
    .outputs = oscillator_outputs,
    .parameters = oscillator_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

// Constructs the Node_Info anew from the constant descriptor, so a caller that needs it often
// should keep the result.
Node_Info oscillator_info() {
    return make_node_info(oscillator_descriptor);
}

// [SECTION] MIDI

namespace {

constexpr Pin_Row midi_outputs[] = {
    {"Signal", "Signal to send to exposed parameter(s)", Any_Links, {}},
};

// Holds two sets of controls. Rows 2 to 7 have three components, rows 9 to 14 are their
// single-value twins, and node_width, which defaults to Single_Channel, selects between them;
// attenuation at 8 has no twin and serves both. Each twin starts at the first component of its
// counterpart, for example note 60 from (60, 62, 64), so keep the defaults in step when editing
// either set. Notes and control IDs span 0 to 127, the range of a 7-bit MIDI data byte. Channels
// count from 0 to 15, with -1 for all channels.
constexpr Parameter_Row midi_parameters[] = {
    {"node_width", "Component count", enumerator(Midi_Control_Width::Single_Channel), {0, 0}, Unbounded, "", 0, Overridable, // 0
     "Toggle between 3 outputs or a single output"},
    {"control_type", "Midi event", enumerator(Midi_Control_Type::Note_Trigger), {0, 0}, Unbounded, "", 0, Overridable, // 1
     "Select the type of events that will modify the values"},
    {"base", "Base", real3(0, 0, 0), {-100, 100}, Unbounded, "%", 0, Overridable, // 2
     "Center value for the parameter"},
    {"decay_rate", "Decay rate", real3(0.5, 0.5, 0.5), {0.001, 10}, Unbounded, "Unit per second", 5, Overridable, // 3
     "Decay rate of the value"},
    {"note", "Note", integer3(60, 62, 64), {0, 127}, Unbounded, "", 0, Overridable, // 4
     "Trigger note"},
    {"control_id", "Control ID", integer3(60, 62, 64), {0, 127}, Unbounded, "", 0, Overridable, // 5
     "Control ID to track"},
    {"channel", "Channel", integer3(-1, -1, -1), {-1, 15}, Unbounded, "", 0, Overridable, // 6
     "Trigger channel"},
    {"amount", "Amount", real3(25, 25, 25), {-100, 100}, Unbounded, "%", 0, Overridable, // 7
     "Oscillator modifier amount for the value"},
    {"attenuation", "Attenuation", real(100), {0, 100}, Unbounded, "%", 0, Overridable, // 8
     "Amount multiplier for all oscillators"},
    {"base_solo", "Base", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 9
     "Center value for the parameter"},
    {"decay_rate_solo", "Decay rate", real(0.5), {0.001, 10}, Unbounded, "Unit per second", 5, Overridable, // 10
     "Decay rate of the value"},
    {"note_solo", "Note", integer(60), {0, 127}, Unbounded, "", 0, Overridable, // 11
     "Trigger note"},
    {"control_id_solo", "Control ID", integer(60), {0, 127}, Unbounded, "", 0, Overridable, // 12
     "Control ID to track"},
    {"channel_solo", "Channel", integer(-1), {-1, 15}, Unbounded, "", 0, Overridable, // 13
     "Trigger channel (a value of -1 means all channels)"},
    {"amount_solo", "Amount", real(25), {-100, 100}, Unbounded, "%", 0, Overridable, // 14
     "Oscillator modifier amount for the value"},
};

// Among the modulators here, this is the one with an update slot: incoming events and the decay of
// the value have to be followed over time, whereas a constant can be answered straight from its
// parameters.
constexpr Descriptor_Row midi_descriptor{
    .label = "MIDI",
    // Slots of the node type's own: init, update, get_parameters, modulator_output.
    .vtable = {.init = node_midi_init, .update = node_midi_update, .get_parameters = node_midi_get_parameters, .modulator_output = node_midi_modulator_output},
    .description = "Uses a midi channel to modulate parameters of other nodes",
    .tabs = {},
    .inputs = {},
    .outputs = midi_outputs,
    .parameters = midi_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

Node_Info midi_info() {
    return make_node_info(midi_descriptor);
}

// [SECTION] Cycle

namespace {

constexpr Pin_Row cycle_outputs[] = {
    {"Signal", "Signal to send to exposed parameter(s)", Any_Links, {}},
};

// Laid out like the oscillator's table, with one mode row for each output and three-component
// frequency and phase, but without base or amount, because a cycle always covers the full range of
// its target. The default phase of 180° is half of a 360° turn, so the three outputs start in the
// middle of their cycle and not at its beginning. The indices do not match the oscillator's:
// frequency is 3 here and 4 there.
constexpr Parameter_Row cycle_parameters[] = {
    {"modes.0", "Mode 1", enumerator(Cycle_Mode::Normal), {0, 0}, Unbounded, "", 0, Overridable, // 0
     "Mode for the first parameter output"},
    {"modes.1", "Mode 2", enumerator(Cycle_Mode::Normal), {0, 0}, Unbounded, "", 0, Overridable, // 1
     "Mode for the second parameter output"},
    {"modes.2", "Mode 3", enumerator(Cycle_Mode::Normal), {0, 0}, Unbounded, "", 0, Overridable, // 2
     "Mode for the third parameter output"},
    {"frequency", "Frequency", real3(1, 1, 1), {0.001, 10}, Unbounded, "Hz", 2, Overridable, // 3
     "Frequency of the cycles"},
    {"phase", "Phase", real3(180, 180, 180), {0, 360}, Unbounded, "°", 0, Overridable, // 4
     "Phase of the cycles"},
};

// Has no update slot of its own, so the rising or falling value has to come out of
// modulator_output when it is asked for.
constexpr Descriptor_Row cycle_descriptor{
    .label = "Cycle",
    // Slots of the node type's own: get_parameters, modulator_output.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_cycle_get_parameters, .modulator_output = node_cycle_modulator_output},
    .description = "Outputs a constantly linearly increasing (or decreasing) value for the full range of the output parameter. This node can be used to quickly set up automatic rotations.",
    .tabs = {},
    .inputs = {},
    .outputs = cycle_outputs,
    .parameters = cycle_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

Node_Info cycle_info() {
    return make_node_info(cycle_descriptor);
}

// [SECTION] Constant

namespace {

constexpr Pin_Row constant_outputs[] = {
    {"Signal", "Signal to send to exposed parameter(s)", Any_Links, {}},
};

// One component for each axis of the target, in percent. Negative values are in the span, so the
// signal can pull a parameter down as well as push it up; the default of zero adds no offset.
constexpr Parameter_Row constant_parameters[] = {
    {"value", "Value", real3(0, 0, 0), {-100, 100}, Unbounded, "%", 0, Overridable, // 0
     "Outputted modulation value"},
};

// The text shown to the user contains a blank line, made by the double \n, which splits it into
// two paragraphs.
constexpr Descriptor_Row constant_descriptor{
    .label = "Constant",
    // Slots of the node type's own: get_parameters, modulator_output.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_constant_get_parameters, .modulator_output = node_constant_modulator_output},
    .description = "Generates a signal of a constant value which can be sent to pin-exposed parameters of other nodes.\n\nAllows synced parameters between nodes or acts a 'base' when used on the same input as other modulator nodes",
    .tabs = {},
    .inputs = {},
    .outputs = constant_outputs,
    .parameters = constant_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

Node_Info constant_info() {
    return make_node_info(constant_descriptor);
}

// [SECTION] Combine

namespace {

// Both pins take Any_Links, unlike the Singleton pins of a shape blend, so several modulators may
// arrive at the same input. Their order matters, because the mix runs from Signal A to Signal B.
constexpr Pin_Row combine_inputs[] = {
    {"Signal A", "First modulator input signal", Any_Links, modulator_node_types},
    {"Signal B", "Second modulator input signal", Any_Links, modulator_node_types},
};

constexpr Pin_Row combine_outputs[] = {
    {"Signal", "Signal to send to exposed parameter(s)", Any_Links, {}},
};

// Mix is centred on zero: -100% is Signal A alone, 100% is Signal B alone, and the default of 0%
// weighs both equally. This differs from the weight of a shape blend, which runs from 0 to 1 and
// starts at the first input, so values cannot be carried over between the two.
constexpr Parameter_Row combine_parameters[] = {
    {"mode", "Mode", enumerator(Combine_Mode::Add), {0, 0}, Unbounded, "", 0, Overridable, // 0
     "Means of which to combine the two modulators"},
    {"mix", "Mix", real(0), {-100, 100}, Unbounded, "%", 0, Overridable, // 1
     "Mix of the two inputs: -100% is the first input only, 100% is the second input only; 0% is an equal mix of the two"},
};

// Being a modulator with modulator inputs, the node must obtain the signals of its sources before
// it can give its own through modulator_output.
constexpr Descriptor_Row combine_descriptor{
    .label = "Combine",
    // Slots of the node type's own: get_parameters, modulator_output.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_combine_get_parameters, .modulator_output = node_combine_modulator_output},
    .description = "Combines the signal from two modulator nodes",
    .tabs = {},
    .inputs = combine_inputs,
    .outputs = combine_outputs,
    .parameters = combine_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

Node_Info combine_info() {
    return make_node_info(combine_descriptor);
}

// [SECTION] Math

namespace {

// There are no signal inputs to match this output; the expressions work on the sliders below.
constexpr Pin_Row math_outputs[] = {
    {"Signal", "Signal to send to exposed parameter(s)", Any_Links, {}},
};

// The default expressions hand Input A straight through: with A at (0.5, -1, 0.25) the signal is
// 0.5, -1, 0.25, and with the default sliders it is zero. B and C have no effect until an
// expression mentions them. The sliders carry no unit and span -1 to 1, whereas the constant node
// states its value in percent. The expression rows hold text, so their {0, 0} bounds say nothing
// about the values they may yield. The variable names a, b and c are part of the user's
// expressions, so renaming them would break stored ones.
constexpr Parameter_Row math_parameters[] = {
    {"ins.0", "Input A", real3(0, 0, 0), {-1, 1}, Unbounded, "", 0, Overridable, // 0
     "Sliders which can be referenced in the expressions by using the variable a. Specific components can be accessed by using a.x, a.y, and a.z"},
    {"ins.1", "Input B", real3(0, 0, 0), {-1, 1}, Unbounded, "", 0, Overridable, // 1
     "Sliders which can be referenced in the expressions by using the variable b. Specific components can be accessed by using b.x, b.y, and b.z"},
    {"ins.2", "Input C", real3(0, 0, 0), {-1, 1}, Unbounded, "", 0, Overridable, // 2
     "Sliders which can be referenced in the expressions by using the variable c. Specific components can be accessed by using c.x, c.y, and c.z"},
    {"expressions.0", "Expression 1", text("a.x"), {0, 0}, Unbounded, "", 0, Overridable, // 3
     "Expression for the first component"},
    {"expressions.1", "Expression 2", text("a.y"), {0, 0}, Unbounded, "", 0, Overridable, // 4
     "Expression for the second component"},
    {"expressions.2", "Expression 3", text("a.z"), {0, 0}, Unbounded, "", 0, Overridable, // 5
     "Expression for the third component"},
};

constexpr Descriptor_Row math_descriptor{
    .label = "Math",
    // Slots of the node type's own: get_parameters, modulator_output.
    .vtable = {.delete_ = default_delete, .get_parameters = node_math_get_parameters, .modulator_output = node_math_modulator_output},
    .description = "Outputs a signal the result of mathematical expressions",
    .tabs = {},
    .inputs = {},
    .outputs = math_outputs,
    .parameters = math_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

Node_Info math_info() {
    return make_node_info(math_descriptor);
}

// [SECTION] Time Shift

namespace {

// The source is another modulator, and this node changes the time at which it is read, not the
// value it returns.
constexpr Pin_Row time_shift_inputs[] = {
    {"Signal", "Modulator input signal", Any_Links, modulator_node_types},
};

constexpr Pin_Row time_shift_outputs[] = {
    {"Signal", "Signal to send to exposed parameter(s)", Any_Links, {}},
};

// The defaults, an offset of 0 s and a scale of 100%, leave the signal as it was. Scale is a
// percentage and not a factor: 200 stands for double speed and 50 for half, so it has to be
// divided by 100 before it multiplies a time. Its lower bound of 0 is binding, which rules out
// running time backwards; at 0 time stands still. The offset may take either sign.
constexpr Parameter_Row time_shift_parameters[] = {
    {"offset", "Temporal Offset", real(0), {-2, 2}, Unbounded, "s", 3, Overridable, // 0
     "The amount of time the input signal is offset by"},
    {"scale", "Temporal Scale", real(100), {0, 300}, Bound_Lower, "%", 2, Overridable, // 1
     "The speed of which time moves"},
};

// The time shift goes through modulator_output alone, so the source has to be able to answer for a
// time other than the current one.
constexpr Descriptor_Row time_shift_descriptor{
    .label = "Time Shift",
    // Slots of the node type's own: get_parameters, modulator_output.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_time_shift_get_parameters, .modulator_output = node_time_shift_modulator_output},
    .description = "Shifts the signal of an modulator backwards or forwards in time",
    .tabs = {},
    .inputs = time_shift_inputs,
    .outputs = time_shift_outputs,
    .parameters = time_shift_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

Node_Info time_shift_info() {
    return make_node_info(time_shift_descriptor);
}

// [SECTION] Color

namespace {

constexpr Pin_Row color_outputs[] = {
    {"Color", "Represents a color. Can connect to any color parameter pins.", Any_Links, {}},
};

// The space row says how the four components of the colour are to be read, so changing only the
// space changes the resulting colour even though RGBA stays the same. Both descriptions are left
// empty.
constexpr Parameter_Row color_parameters[] = {
    {"RGBA", "Color", rgba(1, 1, 1, 1), {0, 1}, Unbounded, "", 0, Overridable, // 0
     ""},
    {"space", "Space", enumerator(Color_Space::sRGB), {0, 0}, Unbounded, "", 0, Overridable, // 1
     ""},
};

// Colours travel through update and not through modulator_output, which stays unset, so this node
// is no signal source for Combine or Time Shift. It also differs from the modulators in that
// toggleable is false.
constexpr Descriptor_Row color_descriptor{
    .label = "Color",
    // Slots of the node type's own: update, get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .update = node_color_update, .get_parameters = node_color_get_parameters},
    .description = "This node represents a color.",
    .tabs = {},
    .inputs = {},
    .outputs = color_outputs,
    .parameters = color_parameters,
    .max_instances = 0,
    .toggleable = false,
};

} // namespace

Node_Info color_info() {
    return make_node_info(color_descriptor);
}

// [SECTION] Color Gradient

namespace {

// The pin itself does not restrict its peers; the limit is set at the other end, where the
// selector's input accepts gradient nodes only.
constexpr Pin_Row color_gradient_outputs[] = {
    {"Color", "", Any_Links, {}},
};

// The interpolation space is the only part of the gradient listed as a parameter. The dotted name
// reaches into a nested member, so renaming either part of the path means changing this text too.
// The default is RGB here, but sRGB in the colour node.
constexpr Parameter_Row color_gradient_parameters[] = {
    {"color_gradient.color_space", "Interpolation Color Space", enumerator(Color_Space::RGB), {0, 0}, Unbounded, "", 0, Overridable, // 0
     ""},
};

// Pairs the default init with a delete of its own, so the node has something to release that
// default_delete does not cover. Gradient data that is not in the parameter table has to pass
// through read_metadata and write_metadata; a change to the stored form must be made in both.
constexpr Descriptor_Row color_gradient_descriptor{
    .label = "Color Gradient",
    // Slots of the node type's own: delete, get_parameters, read_metadata, write_metadata.
    .vtable = {.init = default_init,
               .delete_ = node_color_gradient_delete,
               .get_parameters = node_color_gradient_get_parameters,
               .read_metadata = node_color_gradient_read_metadata,
               .write_metadata = node_color_gradient_write_metadata},
    .description = "",
    .tabs = {},
    .inputs = {},
    .outputs = color_gradient_outputs,
    .parameters = color_gradient_parameters,
    .max_instances = 0,
    .toggleable = false,
};

} // namespace

Node_Info color_gradient_info() {
    return make_node_info(color_gradient_descriptor);
}

// [SECTION] Color Selector

namespace {

// A list with one entry, since the pin table expects a set of kinds even where a single kind is
// allowed. It is defined before the inputs because their initialiser refers to it.
constexpr Node_Kind color_gradient_node_types[] = {Node_Kind::Color_Gradient};

// Singleton, because a position can be looked up in one gradient at a time. A plain colour node is
// refused, as its kind is not in the list.
constexpr Pin_Row color_selector_inputs[] = {
    {"Color Gradient", "Input color gradient", Singleton, color_gradient_node_types},
};

constexpr Pin_Row color_selector_outputs[] = {
    {"Color", "Resultant color", Any_Links, {}},
};

// Position is a percentage, so 25 means a quarter of the way along and has to be scaled by 1/100
// if the gradient is addressed from 0 to 1. The mode is Unbounded, so the lookup must cope with
// values below 0 or above 100.
constexpr Parameter_Row color_selector_parameters[] = {
    {"position", "Position", real(0), {0, 100}, Unbounded, "%", 0, Overridable, // 0
     "The position on the gradient of where to select the color from"},
};

// Takes its result from update, like the colour node, so the connected gradient has to be current
// by the time this node is updated.
constexpr Descriptor_Row color_selector_descriptor{
    .label = "Color Selector",
    // Slots of the node type's own: update, get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .update = node_color_selector_update,
               .get_parameters = node_color_selector_get_parameters},
    .description = "Using a gradient as input, outputs a color from the gradient at the given position",
    .tabs = {},
    .inputs = color_selector_inputs,
    .outputs = color_selector_outputs,
    .parameters = color_selector_parameters,
    .max_instances = 0,
    .toggleable = false,
};

} // namespace

Node_Info color_selector_info() {
    return make_node_info(color_selector_descriptor);
}

} // namespace graph
