// Export: VDB — the parameter lists of its tabs (the file field only while
// an enabled Simulation node feeds it) and its frame count.

#include "graph/node_export_vdb.h"

#include <algorithm>

#include "graph/node_support.h"

namespace graph {

i64 node_export_vdb_frame_count(const Node_Export_VDB* node) {
    return std::max<i64>(0, whole_number(node->num_frames));
}

// The node allocates nothing of its own.
void node_export_vdb_init(Node* node) { node_cast<Node_Export_VDB>(node); }
void node_export_vdb_delete(Node* node) { node_cast<Node_Export_VDB>(node); }

void node_export_vdb_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    node_cast<Node_Export_VDB>(node);
    if (tab == "Export") {
        // A disabled or switched-off node on the way (this one included)
        // ends the search with nothing.
        if (find_connected_node(node, Node_Kind::Simulation, Node_Traversal_Direction::Upstream))
            append(out, "#export_file");
        append(out, {"use_absolute_frames", "auto_frames", "first_frame", "num_frames", "stride_frames"});
    } else if (tab == "Controls") {
        append(out, {"export_density", "export_temperature", "export_fuel", "export_flames", "export_velocity",
                     "density_name", "temperature_name", "fuel_name", "flames_name", "velocity_x_name",
                     "velocity_y_name", "velocity_z_name", "apply_imported_mesh_transform", "use_compression",
                     "coordinate_system", "velocity_resample", "threshold"});
    }
}

} // namespace graph
