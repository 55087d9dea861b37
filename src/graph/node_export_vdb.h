#pragma once
// Node_Export_VDB node record (kind 32, "Export: VDB").
//
// The parameter fields, their field table and the descriptor data are generated
// from the node-type tables; run-time fields and procedures are written by hand.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace graph {

struct Node_Export_VDB {
    static constexpr Node_Kind kind = Node_Kind::Export_VDB;
    Node node;

    // Parameters (descriptor index and label)
    bool export_density{}; // 0 "Export Density"
    bool export_temperature{}; // 1 "Export Temperature"
    bool export_fuel{}; // 2 "Export Fuel"
    bool export_flames{}; // 3 "Export Flames"
    bool export_velocity{}; // 4 "Export Velocity"
    std::string density_name{}; // 5 "Density Name"
    std::string temperature_name{}; // 6 "Temperature Name"
    std::string fuel_name{}; // 7 "Fuel Name"
    std::string flames_name{}; // 8 "Flames Name"
    std::string velocity_x_name{}; // 9 "Velocity X Name"
    std::string velocity_y_name{}; // 10 "Velocity Y Name"
    std::string velocity_z_name{}; // 11 "Velocity Z Name"
    bool apply_imported_mesh_transform{}; // 12 "Apply Imported Mesh Transform"
    bool use_compression{}; // 13 "Use Compression"
    CoordinateSystem coordinate_system{}; // 14 "Coordinate System"
    Resample_Filter velocity_resample{}; // 15 "Upscale Velocity"
    f64 threshold{}; // 16 "Threshold"
    bool auto_frames{}; // 17 "Automatic Frames"
    Integer first_frame{}; // 18 "First Frame"
    Integer num_frames{}; // 19 "Num Frames"
    Integer stride_frames{}; // 20 "Frame Stride"
    bool use_absolute_frames{}; // 21 "Use Absolute Frames"
    std::string filepath{}; // 22 "Filepath"

    // Run-time fields of an export run (the exporter keeps them; never saved).
    i64 num_exported_frames = 0;   // files written in the current run
    bool ready_for_export = false; // the simulation has reached the start frame
};
MV_RECORD(Node_Export_VDB, export_density, export_temperature, export_fuel, export_flames,
          export_velocity, density_name, temperature_name, fuel_name, flames_name, velocity_x_name,
          velocity_y_name, velocity_z_name, apply_imported_mesh_transform, use_compression,
          coordinate_system, velocity_resample, threshold, auto_frames, first_frame, num_frames,
          stride_frames, use_absolute_frames, filepath)

// The frames the node exports: the whole number of `num_frames`, never
// negative. The exporter ends the node's run with this count.
i64 node_export_vdb_frame_count(const Node_Export_VDB* node);

// The node type's procedures (node_export_vdb.cpp).
void node_export_vdb_init(Node* node);
void node_export_vdb_delete(Node* node);
void node_export_vdb_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out);

} // namespace graph
