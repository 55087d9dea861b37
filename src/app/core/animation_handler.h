#pragma once
// Bringing an Import node's scene file into the simulator. Every frame, after
// the graph has been evaluated, each enabled Import node asks the asset cache
// for its file; once the animation loader thread has loaded it, the node
// imports it once: timing, bounding box, object selections, copies of the
// mesh and bone records, and the geometry arrays with their GPU buffers.
// Nothing here waits: a call starts a load, returns at once, or imports.
//
//   entry in the project   asset record           a call
//   none                   -                      starts the load (file exists, thread idle)
//   present                not made / loading     returns
//   present                loaded, thread idle    imports, marks the entry imported
//   present                failed                 records why, marks the entry failed
//   imported or failed     -                      copies the record into the node only
//
// Main thread only; the GL context must be current when geometry is uploaded.

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/project.h"
#include "asset_cache/animation_data.h"
#include "asset_cache/scene_records.h"
#include "graph/node_animation.h"

namespace simulator {
struct Simulation_Settings_Block;
struct Simulator_Context;
} // namespace simulator

namespace app {

// Where imports go: the simulator's live animation record, the buffers its
// geometry is uploaded into, and the voxeliser's count of skipped triangles.
struct Animation_Import_Target {
    asset_cache::Animation_Data* animation = nullptr; // null: nothing is imported
    const simulator::Simulation_Settings_Block* buffers = nullptr; // null: the geometry is not uploaded
    uint32_t limited_triangles_counter = 0;
};

// The simulator context's record and buffers (no buffers while the context
// has not made them).
Animation_Import_Target animation_import_target(simulator::Simulator_Context& ctx);

// The node's entry becomes {handle, 0, not imported}, replacing any other.
void signal_load_animation(Project& project, uint64_t node_id, uint64_t handle);
// The same, after the user picked a new file for the node.
void signal_clean_load_animation(Project& project, uint64_t node_id, uint64_t handle);
// The user picked `node.filename` for the node: it is loaded anew (and its
// selections rebuilt). While the loader thread is busy, or before the file
// exists, the pick waits in the node's entry and the per-frame update starts
// it once the thread is idle and the file is there; a later pick replaces it.
void pick_animation_file(Project& project, graph::Node_Animation& node);

// One frame of one Import node (see the table above). The node's
// `animation_data` is first overwritten with a copy of the live record.
void update_node_animation(Project& project, graph::Node_Animation& node, Animation_Import_Target& target);
// Every enabled Import node of the graph, in graph order.
void update_animation_imports(Project& project, Animation_Import_Target& target);
// Before the graph's update: each enabled Import node's copy of the record
// takes the frame that the simulator shows at project time `time`, so the
// cameras it controls stand where its meshes are drawn in the same frame.
void set_import_frames(Project& project, double time);

// The import proper, into `data`: timing, bounding box, the selections
// (rebuilt only for a newly picked file, `just_imported`), the copies of the
// mesh and bone records and, with `import_mesh_geometry`, the geometry
// arrays. True when it rebuilt the geometry arrays, which then want uploading.
bool import_animation(const asset_cache::FBXSceneData& scene, graph::Node_Animation& node,
                      asset_cache::Animation_Data& data);

// The geometry arrays into their buffers, in the order colours (23, 24),
// vertices (12, 13), matrix indices (16), skinned vertices (19, 20),
// weights (17) and bone indices (18). Each buffer is bound; an empty array
// leaves its buffer's store as it was.
void upload_imported_geometry(const simulator::Simulation_Settings_Block& settings,
                              const asset_cache::Animation_Data& data);

// What keeps the node's imported geometry from the emitters, colliders and
// shapes linked to its geometry outputs, in words for the user (what is
// wrong and what to do); empty when nothing does, when nothing is linked to
// those outputs, and while the file has not been imported. `data` is the
// imported record (the live one, or the node's copy of it).
std::string imported_geometry_problem(const Project& project, const graph::Node_Animation& node,
                                      const asset_cache::Animation_Data& data);

// A total of imported corners (entries) above this is refused: the GPU
// addresses four transformed entries per corner with 32-bit indices.
inline constexpr int64_t max_imported_corners = (int64_t(1) << 29) - 1;

// For runs that must not start before the scene files are in (the
// command-line export): whether an enabled Import node's file is still on its
// way, and a line for each one that will not arrive.
struct Animation_Import_Progress {
    bool pending = false;
    std::vector<std::string> problems;
};
Animation_Import_Progress animation_import_progress(const Project& project);

} // namespace app
