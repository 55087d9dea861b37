#pragma once
// Node_Math node record (kind 38, "Math").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>

#include "graph/graph.h"

namespace graph {

struct Node_Math {
    static constexpr Node_Kind kind = Node_Kind::Math;
    Node node;

    // Parameters (descriptor index and label)
    std::array<Vec3, 3> ins{};
    std::array<std::string, 3> expressions{};
};
MV_RECORD(Node_Math, ins, expressions)

} // namespace graph
