// The Oscillator node: a periodic waveform per component, scaled and offset;
// the user-drawn curve travels in the node's metadata.

#include <algorithm>
#include <cstring>

#include "graph/modulators.h"
#include "graph/node_oscillator.h"

namespace graph {

namespace {

constexpr std::string_view CUSTOM_POSITIONS_KEY = "custom_waveform_positions";
constexpr std::string_view CUSTOM_VALUES_KEY = "custom_waveform_values";

// Replaces `out` by the little-endian 64-bit floats of a byte-string entry
// (a trailing partial value is ignored); any other variant changes nothing.
void read_f64_entry(const Metadata_Entry_Value& value, std::vector<f64>& out) {
    const auto* bytes = std::get_if<std::span<const uint8_t>>(&value);
    if (!bytes) return;
    out.assign(bytes->size() / sizeof(f64), 0.0);
    if (!out.empty()) std::memcpy(out.data(), bytes->data(), out.size() * sizeof(f64));
}

} // namespace

void node_oscillator_init(Node* node) {
    Node_Oscillator* o = node_cast<Node_Oscillator>(node);
    // A rising line.
    o->custom_waveform_positions = {0.0, 1.0};
    o->custom_waveform_values = {0.0, 1.0};
}

void node_oscillator_delete(Node* node) {
    Node_Oscillator* o = node_cast<Node_Oscillator>(node);
    std::vector<f64>().swap(o->custom_waveform_positions);
    std::vector<f64>().swap(o->custom_waveform_values);
}

void node_oscillator_get_parameters(Node* node, std::string_view, std::vector<std::string>* out) {
    const Node_Oscillator* o = node_cast<Node_Oscillator>(node);
    if (!out) return;
    out->push_back("#modulator_output");
    if (std::find(o->waveforms.begin(), o->waveforms.end(), Waveform::Custom) != o->waveforms.end())
        out->push_back("#custom_waveform");
    out->insert(out->end(), {"waveforms.0", "waveforms.1", "waveforms.2", "#modulator_base base", "frequency",
                             "phase", "amount", "attenuation"});
}

void node_oscillator_write_metadata(Node* node, Metadata_Handler* handler) {
    const Node_Oscillator* o = node_cast<Node_Oscillator>(node);
    if (!handler || !handler->entries) return;
    add_metadata_entry_for_slice(handler, CUSTOM_POSITIONS_KEY, std::span<const f64>(o->custom_waveform_positions));
    add_metadata_entry_for_slice(handler, CUSTOM_VALUES_KEY, std::span<const f64>(o->custom_waveform_values));
}

void node_oscillator_read_metadata(Node* node, Metadata_Handler* handler) {
    Node_Oscillator* o = node_cast<Node_Oscillator>(node);
    if (!handler || !handler->entries) return;
    // In order, so a later duplicate key wins.
    for (const Metadata_Entry& entry : *handler->entries) {
        if (entry.key == CUSTOM_POSITIONS_KEY) read_f64_entry(entry.value, o->custom_waveform_positions);
        else if (entry.key == CUSTOM_VALUES_KEY) read_f64_entry(entry.value, o->custom_waveform_values);
    }
}

f64 get_custom_waveform_value(Node* node, f64 w) {
    const Node_Oscillator* o = node_cast<Node_Oscillator>(node);
    return custom_waveform_value(o->custom_waveform_positions, o->custom_waveform_values, w);
}

Vec3 node_oscillator_modulator_output(Node* node, f64 time) {
    const Node_Oscillator* o = node_cast<Node_Oscillator>(node);
    Vec3 out;
    for (size_t i = 0; i < 3; i++) {
        f64 d = oscillator_shape(o->waveforms[i], o->frequency[i], o->phase[i], time, o->custom_waveform_positions,
                                 o->custom_waveform_values);
        out[i] = shaped_component(o->base[i], o->attenuation, o->amount[i], d);
    }
    return out;
}

} // namespace graph
