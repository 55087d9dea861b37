/*
 * Holds the fixed data of each node kind and the lookup from a record name back to its kind.
 * `kind_info` reaches a row by plain indexing, while `kind_from_record_name` scans the same rows
 * in the other direction. The table is constant, so neither direction needs any setup call, and a
 * name read from a row leads back to that row's kind.
 */
#include "graph/kinds.h"

namespace graph {

// A row's position must equal the number of its `kind`, which the compiler does not check: with
// rows 16 and 17 swapped, `kind_info(Node_Kind::Simulation)` would return the Shading row. One row
// too many fails to compile, but one too few leaves a zero-filled last row of kind None.
const Kind_Info kind_table[node_kind_count] = {
    {Node_Kind::None, "", "", 0, false},
    {Node_Kind::Node, "Node", "", 0, false},
    {Node_Kind::Force_Vector_Field, "Node_Force_Vector_Field", "Force: Vector Field", 1, true},
    {Node_Kind::Force_Line, "Node_Force_Line", "Force: Line", 0, true},
    {Node_Kind::Force_Toroidal, "Node_Force_Toroidal", "Force: Toroidal", 0, true},
    {Node_Kind::Force_Point, "Node_Force_Point", "Force: Point", 0, true},
    {Node_Kind::Force_Vorticles, "Node_Force_Vorticles", "Force: Vorticles", 1, true},
    {Node_Kind::Force_Noise, "Node_Force_Noise", "Force: Noise", 0, true},
    {Node_Kind::Shape_Primitive, "Node_Shape_Primitive", "Shape: Primitive", 0, true},
    {Node_Kind::Shape_Burst, "Node_Shape_Burst", "Shape: Burst", 0, true},
    {Node_Kind::Shape_Noise, "Node_Shape_Noise", "Shape: Noise", 0, true},
    {Node_Kind::Shape_Blend, "Node_Shape_Blend", "Shape: Blend", 0, true},
    {Node_Kind::Shape_Particles, "Node_Shape_Particles", "Shape: Particles", 0, true},
    {Node_Kind::Shape_Modifier, "Node_Shape_Modifier", "Shape: Modifier", 0, true},
    {Node_Kind::Emitter, "Node_Emitter", "Emitter", 8, true},
    {Node_Kind::Collider, "Node_Collider", "Collider", 8, true},
    {Node_Kind::Simulation, "Node_Simulation", "Simulation", 1, false},
    {Node_Kind::Shading, "Node_Shading", "Shading", 1, false},
    {Node_Kind::Ground, "Node_Ground", "Ground", 0, true},
    {Node_Kind::Skybox, "Node_Skybox", "Skybox", 0, true},
    {Node_Kind::Light_Point, "Node_Light_Point", "Light: Point", 0, true},
    {Node_Kind::Light_Directional, "Node_Light_Directional", "Light: Directional", 0, true},
    {Node_Kind::Light_Ambient, "Node_Light_Ambient", "Light: Ambient", 0, true},
    {Node_Kind::Light_Spot, "Node_Light_Spot", "Light: Spot", 0, true},
    {Node_Kind::Volume, "Node_Volume", "Volume", 1, false},
    {Node_Kind::Scene, "Node_Scene", "Scene", 1, false},
    {Node_Kind::Camera, "Node_Camera", "Camera", 0, false},
    {Node_Kind::Capture, "Node_Capture", "Render", 1, false},
    {Node_Kind::Color, "Node_Color", "Color", 0, false},
    {Node_Kind::Color_Gradient, "Node_Color_Gradient", "Color Gradient", 0, false},
    {Node_Kind::Color_Selector, "Node_Color_Selector", "Color Selector", 0, false},
    {Node_Kind::Export_Image, "Node_Export_Image", "Export: Image", 0, false},
    {Node_Kind::Export_VDB, "Node_Export_VDB", "Export: VDB", 0, false},
    {Node_Kind::Oscillator, "Node_Oscillator", "Oscillator", 0, true},
    {Node_Kind::Midi, "Node_Midi", "MIDI", 0, true},
    {Node_Kind::Cycle, "Node_Cycle", "Cycle", 0, true},
    {Node_Kind::Constant, "Node_Constant", "Constant", 0, true},
    {Node_Kind::Combine, "Node_Combine", "Combine", 0, true},
    {Node_Kind::Math, "Node_Math", "Math", 0, true},
    {Node_Kind::Time_Shift, "Node_Time_Shift", "Time Shift", 0, true},
    {Node_Kind::Animation, "Node_Animation", "Import", 1, true},
    {Node_Kind::Camera_Utility_Look_At, "Node_Camera_Utility_Look_At", "Camera: Look At", 0, false},
};

// Names must match whole and in case, and labels play no part: "Node_Capture" gives Capture, while
// its label "Render" gives None. "Node" gives the bare head's kind, so a result other than None is
// not always a registered type.
Node_Kind kind_from_record_name(std::string_view record_name) {
    // The None test passes over row 0 and would also pass over a zero-filled row.
    for (const Kind_Info& k : kind_table)
        if (k.kind != Node_Kind::None && k.record_name == record_name) return k.kind;
    // An unknown name is not an error here; the caller has to test for None.
    return Node_Kind::None;
}

} // namespace graph
