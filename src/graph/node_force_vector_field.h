#pragma once
// Node_Force_Vector_Field node record (kind 2, "Force: Vector Field").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Node_Force_Vector_Field {
    static constexpr Node_Kind kind = Node_Kind::Force_Vector_Field;
    Node node;

    // Parameters (descriptor index and label)
    f64 chaos_scale{}; // 0 "Chaos scale"
    f64 chaos_speed{}; // 1 "Chaos anim speed"
    f64 chaos_intensity{}; // 2 "Chaos intensity"
    f64 chaos_seed{}; // 3 "Chaos seed"
    std::string filename{}; // 4 "Filename"
    bool force_active{}; // 5 "Force activity"
    f64 strength{}; // 6 "Strength"
    Vec3 size{}; // 7 "Size"
    Vec3 position{}; // 8 "Position"
    Vec3 rotation{}; // 9 "Rotation"
    f64 scale{}; // 10 "Scale"
    std::array<Integer, 3> num{}; // 11 "Internal Num"
    Vec3 min_bounds{}; // 12 "Internal min_bounds"
    Vec3 max_bounds{}; // 13 "Internal max_bounds"
    f64 weighting_velocity{}; // 14 "Velocity mask"
    f64 weighting_temperature{}; // 15 "Temperature mask"
    f64 weighting_smoke{}; // 16 "Smoke mask"
    f64 weighting_constant{}; // 17 "Constant mask"

    // Run-time (not parameters, never stored as such; `vectors` travels in the metadata)
    std::vector<std::array<f32, 3>> vectors; // the grid's vectors in file order (x fastest)
    u64 vectors_hash = 0;                    // FNV-1a 64 of the bytes of `vectors`
    f64 max_magnitude = 0;                   // largest vector length
};
MV_RECORD(Node_Force_Vector_Field, chaos_scale, chaos_speed, chaos_intensity, chaos_seed, filename,
          force_active, strength, size, position, rotation, scale, num, min_bounds, max_bounds,
          weighting_velocity, weighting_temperature, weighting_smoke, weighting_constant)

// The node type's procedures (node_force_vector_field.cpp).
void node_force_vector_field_delete(Node* node);
void node_force_vector_field_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);
void node_force_vector_field_read_metadata(Node* node, Metadata_Handler* handler);
void node_force_vector_field_write_metadata(Node* node, Metadata_Handler* handler);

// A parsed vector-field file for `force_vector_field_load`.
struct Vector_Field_Grid {
    std::array<i64, 3> num{};  // cell counts along X, Y, Z
    Vec3 min_bounds{};         // the file's two bounds triples
    Vec3 max_bounds{};
    std::vector<std::array<f32, 3>> vectors;
};

// Puts a parsed file into the node: succeeds when the product of the cell
// counts is non-zero and equals the number of vectors. A refused grid resets
// the node (no vectors, hash 0, no file name, counts 1, bounds 0).
bool force_vector_field_load(Node_Force_Vector_Field* field, std::string_view filename, Vector_Field_Grid grid);
// Recomputes `vectors_hash` and `max_magnitude` from `vectors`.
void force_vector_field_refresh_derived(Node_Force_Vector_Field* field);
// Whether the node holds a usable grid: vectors, and exactly num.x * num.y * num.z of them.
bool force_vector_field_has_field(const Node_Force_Vector_Field* field);

} // namespace graph
