#pragma once
// Node_Oscillator node record (kind 33, "Oscillator").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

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
};
MV_RECORD(Node_Oscillator, waveforms, base, frequency, phase, amount, attenuation)

} // namespace graph
