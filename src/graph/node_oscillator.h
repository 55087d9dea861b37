#pragma once
// Node_Oscillator node record (kind 33, "Oscillator").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Node_Oscillator {
    static constexpr Node_Kind kind = Node_Kind::Oscillator;
    Node node;

    // Parameters (descriptor index and label)
    std::array<Waveform, 3> waveforms{};
    Vec3 base{}; // 3 "Base"
    Vec3 frequency{}; // 4 "Frequency"
    Vec3 phase{}; // 5 "Phase"
    Vec3 amount{}; // 6 "Amount"
    f64 attenuation{}; // 7 "Attenuation"

    // Run-time: the user-drawn curve, point j = (positions[j], values[j]);
    // kept in the node's metadata, not a parameter.
    std::vector<f64> custom_waveform_values;
    std::vector<f64> custom_waveform_positions;
};
MV_RECORD(Node_Oscillator, waveforms, base, frequency, phase, amount, attenuation)

void node_oscillator_init(Node* node);
void node_oscillator_delete(Node* node);
void node_oscillator_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
void node_oscillator_read_metadata(Node* node, Metadata_Handler* handler);
void node_oscillator_write_metadata(Node* node, Metadata_Handler* handler);
Vec3 node_oscillator_modulator_output(Node* node, f64 time);
// The user-drawn curve at position w (0..1).
f64 get_custom_waveform_value(Node* node, f64 w);

} // namespace graph
