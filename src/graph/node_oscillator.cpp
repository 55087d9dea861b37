// The Oscillator node: a periodic waveform per component, scaled and offset;
// the user-drawn curve travels in the node's metadata.

#include <algorithm>
#include <array>

#include "graph/modulators.h"
#include "graph/node_oscillator.h"
#include "graph/node_support.h"

namespace graph {

namespace {

// The user-drawn curve's two arrays, as node metadata.
std::array<F64_Array_Field, 2> custom_waveform_fields(Node_Oscillator* o) {
    // The entries point at the node's own arrays, so one table serves both writing and reading,
    // and a read lands directly in the node.
    return {F64_Array_Field{"custom_waveform_positions", &o->custom_waveform_positions},
            F64_Array_Field{"custom_waveform_values", &o->custom_waveform_values}};
}

} // namespace

void node_oscillator_init(Node* node) {
    Node_Oscillator* o = node_cast<Node_Oscillator>(node);
    // A rising line.
    o->custom_waveform_positions = {0.0, 1.0};
    // Values pair with positions by index, so both arrays need the same length: here 0 maps to 0
    // and 1 to 1.
    o->custom_waveform_values = {0.0, 1.0};
}

void node_oscillator_delete(Node* node) {
    Node_Oscillator* o = node_cast<Node_Oscillator>(node);
    // Both arrays belong to this node and are released together.
    free_f64_array(&o->custom_waveform_positions);
    free_f64_array(&o->custom_waveform_values);
}

void node_oscillator_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    const Node_Oscillator* o = node_cast<Node_Oscillator>(node);
    if (!out) return;
    out->push_back("#modulator_output");
    // The curve entry appears once, even when several components use Custom, because they share
    // one curve.
    if (std::find(o->waveforms.begin(), o->waveforms.end(), Waveform::Custom) != o->waveforms.end())
        out->push_back("#custom_waveform");
    out->insert(out->end(), {"waveforms.0", "waveforms.1", "waveforms.2", "#modulator_base base", "frequency",
                             "phase", "amount", "attenuation"});
}

void node_oscillator_write_metadata(Node* node, Metadata_Handler* handler) {
    Node_Oscillator* o = node_cast<Node_Oscillator>(node);
    if (!handler || !handler->entries) return;
    write_f64_arrays(handler, custom_waveform_fields(o));
}

void node_oscillator_read_metadata(Node* node, Metadata_Handler* handler) {
    Node_Oscillator* o = node_cast<Node_Oscillator>(node);
    // Without a handler or entries the curve stays as it was, for instance the line set by init.
    if (!handler || !handler->entries) return;
    read_f64_arrays(handler, custom_waveform_fields(o)); // a later duplicate key wins
}

// Samples the drawn curve directly at w, leaving out frequency, phase, base and amount.
f64 get_custom_waveform_value(Node* node, f64 w) {
    const Node_Oscillator* o = node_cast<Node_Oscillator>(node);
    return custom_waveform_value(o->custom_waveform_positions, o->custom_waveform_values, w);
}

Vec3 node_oscillator_modulator_output(Node* node, f64 time) {
    const Node_Oscillator* o = node_cast<Node_Oscillator>(node);
    Vec3 out;
    for (size_t i = 0; i < 3; i++) {
        // The curve arrays are passed for every component, whatever its waveform. The result
        // depends on the given time, and nothing is stored in the node between calls.
        f64 d = oscillator_shape(o->waveforms[i], o->frequency[i], o->phase[i], time, o->custom_waveform_positions,
                                 o->custom_waveform_values);
        // Base and amount are per component, while one attenuation applies to all three.
        out[i] = shaped_component(o->base[i], o->attenuation, o->amount[i], d);
    }
    return out;
}

} // namespace graph
