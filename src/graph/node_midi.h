#pragma once
// Node_Midi node record (kind 34, "MIDI").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Node_Midi {
    static constexpr Node_Kind kind = Node_Kind::Midi;
    Node node;

    // Parameters (descriptor index and label)
    Midi_Control_Width node_width{}; // 0 "Component count"
    Midi_Control_Type control_type{}; // 1 "Midi event"
    Vec3 base{}; // 2 "Base"
    Vec3 decay_rate{}; // 3 "Decay rate"
    std::array<Integer, 3> note{}; // 4 "Note"
    std::array<Integer, 3> control_id{}; // 5 "Control ID"
    std::array<Integer, 3> channel{}; // 6 "Channel"
    Vec3 amount{}; // 7 "Amount"
    f64 attenuation{}; // 8 "Attenuation"
    f64 base_solo{}; // 9 "Base"
    f64 decay_rate_solo{}; // 10 "Decay rate"
    Integer note_solo{}; // 11 "Note"
    Integer control_id_solo{}; // 12 "Control ID"
    Integer channel_solo{}; // 13 "Channel"
    f64 amount_solo{}; // 14 "Amount"

    // Run-time, never saved: the value each component follows (0..1), and
    // the component waiting for a learn (0..2), or -1 for none.
    Vec3 current_value{};
    i64 pending_midi_learn_idx = 0;
};
MV_RECORD(Node_Midi, node_width, control_type, base, decay_rate, note, control_id, channel, amount,
          attenuation, base_solo, decay_rate_solo, note_solo, control_id_solo, channel_solo,
          amount_solo)

void node_midi_init(Node* node);
void node_midi_update(Node* node);
void node_midi_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
Vec3 node_midi_modulator_output(Node* node, f64 time);

} // namespace graph
