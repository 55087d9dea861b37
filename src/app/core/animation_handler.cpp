// The import of a loaded scene into the Import node and the simulator.
//
// [SECTION] Scene elements
// [SECTION] Selections
// [SECTION] Import
// [SECTION] Upload
// [SECTION] Per-frame update
// [SECTION] Problems
// [SECTION] Progress

#include "app/core/animation_handler.h"

#include <cmath>
#include <span>
#include <string_view>
#include <utility>

#include "asset_cache/animation_asset.h"
#include "asset_cache/asset_cache.h"
#include "asset_cache/loader_animation.h"
#include "base/context.h"
#include "base/hash.h"
#include "base/number_text.h"
#include "base/warning_latch.h"
#include "graph/node_simulation.h"
#include "platform/platform.h"
#include "simulator/context.h"
#include "simulator/shader_codes.h"
#include "simulator/simulator_animation.h"

namespace app {

using asset_cache::Animation_Data;
using asset_cache::FBXSceneData;
using asset_cache::Float4;
using asset_cache::Int4;
using graph::Node_Animation;
using graph::Selection_Map;

namespace {

// [SECTION] Scene elements

// The elements of a bridge array; none for a null pointer or a count below 1.
template <typename T>
std::span<const T> elements(const asset_cache::Bridge_Array<T>& a) {
    // A negative count would turn into a huge size_t, so it has to be caught before the cast.
    if (!a.data || a.count <= 0) return {};
    return {a.data, size_t(a.count)};
}

// A string_view must not be built from a null pointer; an unnamed element gets the empty name
// instead.
std::string_view name_of(const char* name) { return name ? std::string_view(name) : std::string_view(); }

// Element `i` of a bridge array, or `fallback` outside it.
template <typename T>
T element_or(const asset_cache::Bridge_Array<T>& a, int64_t i, T fallback) {
    // Covers a null array, a negative index and one past the end, so values from a file can be
    // passed in unchecked.
    return a.data && i >= 0 && i < a.count ? a.data[i] : fallback;
}

// [SECTION] Selections

bool selected_in(const Selection_Map& map, std::string_view name) {
    // A name missing from the map counts as not selected, the same as one stored with false.
    auto it = map.find(name);
    return it != map.end() && it->second;
}

// A newly picked file: cameras, lights and other nodes keep their selection
// by name; bones and meshes start unselected. A selected camera that the new
// file lacks loses its output pin.
void rebuild_selections(const FBXSceneData& scene, Node_Animation& node) {
    // Copies, because the maps themselves are emptied below before the old choices are looked up.
    const Selection_Map cameras = node.selected_camera_nodes;
    const Selection_Map lights = node.selected_light_nodes;
    const Selection_Map others = node.selected_other_transform_nodes;

    Selection_Map* all[] = {&node.selected_camera_nodes, &node.selected_light_nodes,
                            &node.selected_skeleton_mesh_transform_nodes, &node.selected_mesh_transform_nodes,
                            &node.selected_other_transform_nodes};
    // Clearing drops the names that the new file no longer has; the loops below enter only what is
    // in the scene.
    for (Selection_Map* map : all) map->clear();
    for (graph::Node_Animation_Mask& mask : node.masks) {
        mask.skinned_selected_nodes.clear();
        mask.transformed_selected_nodes.clear();
    }

    // With A selected and B not, a new file holding B and C gives B and C unselected, and the loop
    // after this one takes A's pin away.
    for (const auto& c : elements(scene.cameras))
        node.selected_camera_nodes.insert_or_assign(std::string(name_of(c.name)), selected_in(cameras, name_of(c.name)));
    // Walks the old selection: a camera that was not selected had no claim to a pin, and one still
    // selected under the same name keeps its pin and the links on it.
    for (const auto& [name, selected] : cameras) {
        if (!selected || selected_in(node.selected_camera_nodes, name)) continue;
        // Only the pin made for this camera: a fixed output of the same label stays.
        if (graph::Output_Pin* pin = graph::node_animation_camera_pin(&node.node, name))
            graph::try_remove_pin(&node.node, pin);
    }
    for (const auto& l : elements(scene.lights))
        node.selected_light_nodes.insert_or_assign(std::string(name_of(l.name)), selected_in(lights, name_of(l.name)));
    for (const auto& o : elements(scene.others))
        node.selected_other_transform_nodes.insert_or_assign(std::string(name_of(o.name)),
                                                             selected_in(others, name_of(o.name)));
    // Each name is entered in the node's map and in every mask, so all of them offer the same
    // list.
    for (const auto& b : elements(scene.bones)) {
        const std::string name(name_of(b.name));
        node.selected_skeleton_mesh_transform_nodes.insert_or_assign(name, false);
        for (graph::Node_Animation_Mask& mask : node.masks) mask.skinned_selected_nodes.insert_or_assign(name, false);
    }
    for (const auto& m : elements(scene.meshes)) {
        const std::string name(name_of(m.name));
        node.selected_mesh_transform_nodes.insert_or_assign(name, false);
        for (graph::Node_Animation_Mask& mask : node.masks)
            mask.transformed_selected_nodes.insert_or_assign(name, false);
    }
}

// [SECTION] Import

void import_timing(const FBXSceneData& scene, const Node_Animation& node, Animation_Data& data) {
    // The file's own rate stays in the record even when the node overrides it; the override acts
    // through the length alone.
    data.frame_rate = scene.fps;
    const float effective_rate = node.override_original_fps ? float(node.original_fps.value) : scene.fps;
    // The same number of frames played at another rate: 10 s at 30 fps overridden with 60 gives 10
    // * 30 / 60 = 5 s. Without an override the duration stays as it is.
    data.animation_length_in_seconds = scene.duration * data.frame_rate / effective_rate;
    data.scaleFactor = scene.meters_per_unit;
    data.current_frame = 0;
    data.current_subframe = 0;
}

// Zero and NaN both count as not set; one usable component is enough.
bool box_corner_set(const Float4& v) {
    for (float c : {v.x, v.y, v.z, v.w})
        if (c != 0 && !std::isnan(c)) return true;
    return false;
}

void import_bounding_box(const FBXSceneData& scene, const Node_Animation& node, Animation_Data& data) {
    // Both corners have to be unset to refuse the box, since a valid one may well have a corner at
    // the origin.
    if (!box_corner_set(scene.bbox_min) && !box_corner_set(scene.bbox_max)) {
        data.is_bbox_valid = false; // the previous box stays
        return;
    }
    data.is_bbox_valid = true;
    // The record keeps three components; w is dropped.
    auto put = [](float (&out)[3], const Float4& v) {
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
    };
    put(data.bbox_min, scene.bbox_min);
    put(data.bbox_max, scene.bbox_max);
    put(data.bbox_center, scene.bbox_center);
    // The size is taken before the axes are swapped, and the swap then covers all four vectors, so
    // they stay consistent: a size of 2, 3, 5 becomes 2, 5, 3.
    for (int i = 0; i < 3; i++) data.bbox_size[i] = data.bbox_max[i] - data.bbox_min[i];
    if (node.axis_conversion == graph::Axis_Conversion_Type::Y_Up_To_Z_Up)
        for (float* v : {data.bbox_min, data.bbox_max, data.bbox_center, data.bbox_size}) std::swap(v[1], v[2]);
    LOG_DEBUG("Size %s, %s, %s", base::shortest_float_text(data.bbox_size[0]).c_str(),
              base::shortest_float_text(data.bbox_size[1]).c_str(),
              base::shortest_float_text(data.bbox_size[2]).c_str());
}

// Having any skin weights decides the kind. Both passes of import_geometry ask here, so offsets
// and data agree on which arrays a mesh belongs to.
bool is_skinned(const asset_cache::FBXMeshNodeData& mesh) { return mesh.skin_weight.count >= 1; }

// Empty geometry arrays: the import of a file whose geometry is refused.
void clear_geometry(Animation_Data& data) {
    using asset_cache::make_shared_array;
    // The arrays are replaced and not emptied in place, because copies of the record share them
    // and would lose their data.
    data.accumulated_indices_no_skin = data.accumulated_indices_skin = 0;
    data.vertex_data = make_shared_array<Float4>();
    data.color_data = make_shared_array<Float4>();
    data.matrix_index = make_shared_array<int32_t>();
    data.vertex_data_transformed = make_shared_array<Float4>();
    data.skin_vertex_data = make_shared_array<Float4>();
    data.skin_color_data = make_shared_array<Float4>();
    data.skin_weight_data = make_shared_array<Float4>();
    data.skin_index_data = make_shared_array<Int4>();
    data.skin_vertex_data_transformed = make_shared_array<Float4>();
}

// One entry per index of every mesh, rigid and skinned meshes each in their
// own arrays, meshes in scene order. The mesh copies get their offsets.
void import_geometry(const FBXSceneData& scene, Node_Animation& node, Animation_Data& data) {
    // These are the copies that import_animation has just made, so it must create that array
    // before calling this. The scene itself stays unchanged.
    std::vector<asset_cache::FBXMeshNodeData>& copies = *data.serialized_fbx_mesh_nodes;
    // 64 bits wide, so that adding up the counts of many meshes cannot overflow before the limit
    // is tested.
    int64_t rigid = 0, skinned = 0;
    for (asset_cache::FBXMeshNodeData& mesh : copies) {
        const bool skin = is_skinned(mesh);
        // Only a mesh with a vertices cache gets a type here: 2 when skinned, 1 when rigid.
        if (mesh.vertices_cache.count > 0) mesh.cache_type = skin ? 2 : 1;
        int64_t& total = skin ? skinned : rigid;
        // The offset is the number of corners of the same kind before this mesh. A rigid mesh of
        // 36 indices, a skinned one of 60 and a rigid one of 12 get 0, 0 and 36. The value is held
        // to the limit before it is narrowed to 32 bits.
        mesh.vertex_offset = int32_t(std::min<int64_t>(total, max_imported_corners));
        // A negative count adds nothing, matching elements(), which yields no indices for it.
        total += std::max<int64_t>(0, mesh.indices.count);
    }
    // Done before the limit is tested, so a refused file leaves empty arrays behind and not the
    // geometry of the file before it.
    clear_geometry(data);
    if (rigid > max_imported_corners || skinned > max_imported_corners) {
        // Three corners make a triangle, hence the divisions. The limit applies to rigid and
        // skinned corners separately, while the number shown is their sum.
        node.import_error = "The file has too many triangles to import (" + std::to_string((rigid + skinned) / 3) +
                            "; at most " + std::to_string(max_imported_corners / 3) + " of each kind).";
        LOG_WARN("%s: %s", node.filename.c_str(), node.import_error.c_str());
        return;
    }
    data.accumulated_indices_no_skin = int32_t(rigid);
    data.accumulated_indices_skin = int32_t(skinned);
    // reserve only sets room aside for the push_backs below. The two transformed arrays get their
    // full size at once, since nothing here fills them from the scene.
    data.vertex_data->reserve(size_t(rigid));
    data.color_data->reserve(size_t(rigid));
    data.matrix_index->reserve(size_t(rigid));
    data.vertex_data_transformed->resize(size_t(rigid) * 4);
    data.skin_vertex_data->reserve(size_t(skinned));
    data.skin_color_data->reserve(size_t(skinned));
    data.skin_weight_data->reserve(size_t(skinned));
    data.skin_index_data->reserve(size_t(skinned));
    data.skin_vertex_data_transformed->resize(size_t(skinned) * 4);

    // Same meshes in the same order as the offset loop above; otherwise the offsets would point at
    // another mesh's corners.
    const std::span<const asset_cache::FBXMeshNodeData> meshes = elements(scene.meshes);
    for (size_t m = 0; m < meshes.size(); m++) {
        const asset_cache::FBXMeshNodeData& mesh = meshes[m];
        const bool skin = is_skinned(mesh);
        const bool coloured = mesh.colors.count > 1; // a single colour is the bridge's "no colours"
        // Vertices are written out once per index, so shared ones repeat: a quad of 4 vertices and
        // 6 indices gives 6 entries. That keeps all arrays of one kind equally long, and one
        // position serves them all.
        for (int32_t i : elements(mesh.indices)) {
            // An index outside the mesh's lists reads zeros rather than past them.
            const asset_cache::Float3 p = element_or(mesh.vertices, i, asset_cache::Float3{0, 0, 0});
            const Float4 colour = coloured ? element_or(mesh.colors, i, Float4{0, 0, 0, 0}) : Float4{0, 0, 0, 0};
            if (skin) {
                // Skinned corners are turned a quarter about the x axis on the way in, so (1, 2,
                // 3) is stored as (1, -3, 2); rigid corners below keep their axes.
                data.skin_vertex_data->push_back({p.x, -p.z, p.y, 1});
                data.skin_color_data->push_back(colour);
                data.skin_weight_data->push_back(element_or(mesh.skin_weight, i, Float4{0, 0, 0, 0}));
                // The fallback is -1 because 0 is a valid index; together with the zero weights it
                // ties the corner to no bone.
                data.skin_index_data->push_back(element_or(mesh.skin_index, i, Int4{-1, -1, -1, -1}));
            } else {
                data.vertex_data->push_back({p.x, p.y, p.z, 1});
                // The mesh's position in the scene, repeated for each corner, tells which mesh the
                // corner came from once all are in one array.
                data.matrix_index->push_back(int32_t(m));
                data.color_data->push_back(colour);
            }
        }
    }
}

// The address and size in bytes of an array, or null and 0 when there is none. The pointer is
// borrowed and holds only until the array changes.
template <typename T>
std::pair<const void*, size_t> contents(const asset_cache::Shared_Array<T>& a) {
    if (!a) return {nullptr, 0};
    return {a->data(), a->size() * sizeof(T)};
}

// [SECTION] Per-frame update

void record_failure(Project& project, Node_Animation& node, std::string why) {
    // Logged before the move two lines on, which empties `why`.
    LOG_WARN("Import: the scene importer (assimp) could not read \"%s\": %s", node.filename.c_str(), why.c_str());
    node.import_error = std::move(why);
    // This flag stops further loads and imports of the node until a new signal or pick replaces
    // its entry, so the warning does not come back every frame.
    project.animation_import_states[node.node.id].failed = true;
}

// No asset data yet: start the load of the node's file once it exists and
// the loader thread is idle. A file just picked in the editor is the editor's
// to load, unless its pick had to wait: then it is loaded anew from here.
void start_animation_load(Project& project, Node_Animation& node, const Animation_Import_State& entry) {
    // All of these have to be clear for a load to start. `just_imported` alone means that a pick
    // is being handled elsewhere; with `pick_waiting` set, pick_animation_file has left the load
    // to this function.
    if (asset_cache::animation_thread_busy() || !node.mesh_data_to_be_loaded || entry.imported || entry.failed ||
        (node.just_imported && !entry.pick_waiting))
        return;
    LOG_DEBUG("signal load animation");
    if (node.filename.empty() || asset_cache::animation_thread_busy()) return;
    if (!platform::file_exists(node.filename)) return; // tried again next frame
    const asset_cache::Load_Result load = asset_cache::load_asset(node.filename, entry.pick_waiting);
    // The entry stays as it was, so the next frame makes another attempt.
    if (!load.ok) return;
    // Either call replaces the entry, which also drops `pick_waiting`, so the load is started
    // once.
    if (entry.pick_waiting) signal_clean_load_animation(project, node.node.id, load.handle);
    else signal_load_animation(project, node.node.id, load.handle);
}

} // namespace

Animation_Import_Target animation_import_target(simulator::Simulator_Context& ctx) {
    Animation_Import_Target target;
    target.animation = &ctx.animation_data;
    // A zero buffer name means that no GL buffers exist yet. The null pointer then makes
    // update_node_animation import into memory and skip the upload.
    const bool has_buffers = ctx.settings.buffers[size_t(simulator::Sim_Buffer::Animation_Vertex_Data)] != 0;
    target.buffers = has_buffers ? &ctx.settings : nullptr;
    target.limited_triangles_counter = ctx.settings.limited_triangles_readback;
    return target;
}

void signal_load_animation(Project& project, uint64_t node_id, uint64_t handle) {
    // The whole entry is replaced, so flags of the previous file cannot block the import of the
    // new one.
    project.animation_import_states[node_id] = Animation_Import_State{handle, 0, false, false};
}

void signal_clean_load_animation(Project& project, uint64_t node_id, uint64_t handle) {
    signal_load_animation(project, node_id, handle);
}

void pick_animation_file(Project& project, Node_Animation& node) {
    node.mesh_data_to_be_loaded = true;
    // Makes the import that follows rebuild the selections; a plain reload leaves them alone.
    node.just_imported = true;
    if (node.filename.empty()) return;
    if (!asset_cache::animation_thread_busy() && platform::file_exists(node.filename)) {
        const asset_cache::Load_Result loaded = asset_cache::load_asset(node.filename, true);
        // Without a usable handle the pick is treated like one that has to wait, and falls through
        // to the entry below.
        if (loaded.ok && loaded.handle) {
            signal_clean_load_animation(project, node.node.id, loaded.handle);
            return;
        }
    }
    // Not now: the entry of the previous file goes, so nothing of it is
    // imported meanwhile, and the update takes the pick up.
    Animation_Import_State waiting;
    // Lets start_animation_load pass its `just_imported` test once the loader is idle and the file
    // exists.
    waiting.pick_waiting = true;
    project.animation_import_states[node.node.id] = waiting;
}

// True means that the geometry arrays were renewed and have to be uploaded. That includes a file
// refused for its size, whose arrays are now empty.
bool import_animation(const FBXSceneData& scene, Node_Animation& node, Animation_Data& data) {
    LOG_DEBUG("IMPORTING");
    // These two lines log the values of the previous import, since import_timing has not run yet.
    LOG_DEBUG("frame_rate : %s", base::shortest_float_text(data.frame_rate).c_str());
    LOG_DEBUG("animation_length_in_seconds : %s", base::shortest_float_text(data.animation_length_in_seconds).c_str());
    import_timing(scene, node, data);
    import_bounding_box(scene, node, data);
    // Tested before the flag is cleared on the next line, so the selections are rebuilt once for
    // each pick.
    if (node.just_imported) rebuild_selections(scene, node);
    node.just_imported = false;

    // New arrays: copies of the record made earlier keep the previous ones.
    const auto meshes = elements(scene.meshes);
    const auto bones = elements(scene.bones);
    data.serialized_fbx_mesh_nodes = asset_cache::make_shared_array(
        std::vector<asset_cache::FBXMeshNodeData>(meshes.begin(), meshes.end()));
    data.serialized_fbx_skeleton_nodes = asset_cache::make_shared_array(
        std::vector<asset_cache::FBXSkeletonNodeData>(bones.begin(), bones.end()));

    // With geometry switched off the corner arrays are left as they are; only timing, box,
    // selections and node lists were renewed.
    if (!node.import_mesh_geometry) return false;
    import_geometry(scene, node, data);
    return true;
}

// [SECTION] Upload

void upload_imported_geometry(const simulator::Simulation_Settings_Block& settings, const Animation_Data& data) {
    using simulator::Sim_Buffer;
    using B = simulator::Buffer_Binding;
    // The byte pointers reach into the record's arrays, so the table must not outlive this call.
    struct Upload {
        Sim_Buffer buffer;
        B binding;
        std::pair<const void*, size_t> bytes;
    };
    // Empty arrays are handed on too, with size 0, so a file with rigid meshes only still passes
    // its skinned arrays.
    const Upload uploads[] = {
        {Sim_Buffer::Animation_Color_Data, B::Animation_Color_Data, contents(data.color_data)},
        {Sim_Buffer::Animation_Skin_Color_Data, B::Animation_Skin_Color_Data, contents(data.skin_color_data)},
        {Sim_Buffer::Animation_Vertex_Data, B::Animation_Vertex_Data, contents(data.vertex_data)},
        {Sim_Buffer::Animation_Vertex_Data_Transformed, B::Animation_Vertex_Data_Transformed,
         contents(data.vertex_data_transformed)},
        {Sim_Buffer::Animation_Matrix_Index_Data, B::Animation_Matrix_Index_Data, contents(data.matrix_index)},
        {Sim_Buffer::Animation_Skin_Vertex_Data, B::Animation_Skin_Vertex_Data, contents(data.skin_vertex_data)},
        {Sim_Buffer::Animation_Skin_Vertex_Data_Transformed, B::Animation_Skin_Vertex_Data_Transformed,
         contents(data.skin_vertex_data_transformed)},
        {Sim_Buffer::Animation_Skin_Weight_Data, B::Animation_Skin_Weight_Data, contents(data.skin_weight_data)},
        {Sim_Buffer::Animation_Skin_Index_Data, B::Animation_Skin_Index_Data, contents(data.skin_index_data)},
    };
    for (const Upload& u : uploads)
        simulator::upload_animation_buffer(settings, u.buffer, uint32_t(u.binding), u.bytes.first, u.bytes.second);
}

void update_node_animation(Project& project, Node_Animation& node, Animation_Import_Target& target) {
    if (!target.animation) return;
    Animation_Data& live = *target.animation;
    // The node's copy is made before the import below, so what this call imports reaches the node
    // at the next update. The arrays are shared, which keeps the copy cheap.
    node.animation_data = live;

    auto found = project.animation_import_states.find(node.node.id);
    // Copied out of the map, because the functions called below write to that map. A node without
    // an entry gets the defaults.
    const Animation_Import_State entry =
        found != project.animation_import_states.end() ? found->second : Animation_Import_State{};
    const asset_cache::Asset_Data asset = asset_cache::get_asset_data_with_state(entry.asset);
    if (!asset.data) {
        // Reported once: with `failed` set, the next frame takes the other branch, where
        // start_animation_load returns at once.
        if (asset.state == asset_cache::Asset_State::Failed && !entry.failed)
            record_failure(project, node, "the scene file could not be loaded");
        else start_animation_load(project, node, entry);
        return;
    }

    node.limited_triangles_count = target.limited_triangles_counter;
    // Past this point an import takes place, so a node that is finished, failed or not asked to
    // load leaves here in each later frame.
    if (!node.mesh_data_to_be_loaded || entry.imported || entry.failed) return;
    // A reload still shows the previous record until its own is posted.
    if (asset.state != asset_cache::Asset_State::Loaded) return;
    auto* record = static_cast<asset_cache::Animation_Asset*>(asset.data);
    // The flag is set by the loader thread; the acquire load orders the reading of record->error
    // after it.
    if (record->failed.load(std::memory_order_acquire)) {
        record_failure(project, node, record->error);
        return;
    }
    // An idle loader is required as well as the flag, so the scene is not read while the thread is
    // still at work.
    if (!record->loaded.load(std::memory_order_acquire) || asset_cache::animation_thread_busy()) return;

    // Cleared before the import and not after, because import_geometry may put a new message
    // there.
    node.import_error.clear();
    for (const std::string& note : record->notes) LOG_WARN("Import: \"%s\": %s", node.filename.c_str(), note.c_str());
    if (import_animation(record->scene, node, live) && target.buffers) upload_imported_geometry(*target.buffers, live);
    // Set even if the geometry was refused for its size; otherwise the same file would be imported
    // again every frame. The reason stays in import_error.
    project.animation_import_states[node.node.id].imported = true;
}

void update_animation_imports(Project& project, Animation_Import_Target& target) {
    // By index: an update may change pins, never the node array.
    for (size_t i = 0; i < project.graph->nodes.size(); i++) {
        auto* node = graph::node_try_cast<Node_Animation>(project.graph->nodes[i]);
        if (!node || !graph::node_is_enabled(&node->node)) continue;
        update_node_animation(project, *node, target);
        // A graph holds one Import node, so one latch serves.
        static base::Warning_Latch problem_warning; // main thread only
        if (!target.animation) continue;
        // Asked every frame, since links, scaling and voxel size can change long after the import.
        const std::string problem = imported_geometry_problem(project, *node, *target.animation);
        // 0 stands for no problem. Setting the lowest bit keeps the hash of a real message from
        // ever being 0, and the latch lets the same message through only when it changes.
        if (problem_warning.changed(problem.empty() ? 0 : int64_t(base::fnv1a_64(problem) | 1)))
            LOG_WARN("Import: %s", problem.c_str());
    }
}

void set_import_frames(Project& project, double time) {
    const float timestep = float(1.0 / get_frame_time(project));
    for (graph::Node* n : project.graph->nodes) {
        auto* node = graph::node_try_cast<Node_Animation>(n);
        if (!node || !graph::node_is_enabled(n)) continue;
        // This is the node's own copy, which update_node_animation overwrites from the live
        // record, so the frames have to be set again after each update.
        Animation_Data& a = node->animation_data;
        const simulator::Animation_Frame_Times t = simulator::animation_frame_times(a, time, timestep);
        a.current_frame = int32_t(t.current_frame);
        a.current_subframe = t.current_subframe;
    }
}

// [SECTION] Problems

namespace {

bool geometry_outputs_linked(const Node_Animation& node) {
    const std::vector<graph::Output_Pin*>& outputs = node.node.outputs;
    // Only the first five outputs count as geometry; a link on a later one, such as a camera's
    // pin, does not make missing geometry a problem. Nodes with fewer pins are handled by the
    // first test.
    for (size_t pin = 0; pin < outputs.size() && pin < 5; pin++)
        if (!outputs[pin]->links.empty()) return true;
    return false;
}

} // namespace

// Returns an empty text when all is well or nothing can be judged yet. The tests run from cheap to
// specific: is the geometry used, is the import over, is there any geometry, and is it big enough
// to matter.
std::string imported_geometry_problem(const Project& project, const Node_Animation& node, const Animation_Data& data) {
    if (!geometry_outputs_linked(node)) return {};
    auto found = project.animation_import_states.find(node.node.id);
    // While the file is loading or has failed, the lack of geometry is no finding of its own.
    if (found == project.animation_import_states.end() || !found->second.imported) return {};
    if (data.accumulated_indices_no_skin + data.accumulated_indices_skin <= 0) {
        if (!node.import_mesh_geometry) return "The mesh geometry was not imported, so the nodes linked to it get no shape.";
        return "The scene file \"" + node.filename + "\" holds no mesh geometry, so the nodes linked to it get no shape.";
    }
    const auto* sim = graph::get_single_node<graph::Node_Simulation>(project.graph);
    // The size can only be compared with one Simulation node, a valid box and a positive voxel
    // size; the negated test also turns away NaN.
    if (!sim || !data.is_bbox_valid || !(sim->voxel_size > 0)) return {};
    // A node scale of 100 counts as 1. With a master factor of 1 and a scaleFactor of 0.01, a box
    // of 2 by 3 by 1 is 0.03 m across at its longest side, which is reported for voxels of 0.05 m.
    const double scale = node.scale * 0.01 * double(simulator::master_scale_factor(node.master_scale)) *
                         double(data.scaleFactor);
    double across = 0;
    // The longest side decides, so a thin but wide sheet is no problem; fabs keeps a negative
    // scale from hiding the size.
    for (float extent : data.bbox_size) across = std::max(across, std::fabs(double(extent) * scale));
    if (!(across < sim->voxel_size)) return {};
    return "As placed the geometry is " + base::shortest_float_text(float(across)) +
           " m across, smaller than one voxel of the simulation (" + base::shortest_float_text(float(sim->voxel_size)) +
           " m), so the fluid hardly sees it: raise Master scale or Scaling, or press \"Fit scale to simulation\".";
}

// [SECTION] Progress

Animation_Import_Progress animation_import_progress(const Project& project) {
    Animation_Import_Progress progress;
    for (graph::Node* n : project.graph->nodes) {
        auto* node = graph::node_try_cast<Node_Animation>(n);
        // A node without a file name, or not asked to load, is nothing to wait for.
        if (!node || !graph::node_is_enabled(n) || !node->mesh_data_to_be_loaded || node->filename.empty()) continue;
        auto found = project.animation_import_states.find(n->id);
        if (found != project.animation_import_states.end() && found->second.imported) continue;
        // A failed file, or a missing one that no load was started for, becomes a problem and does
        // not set `pending`, so a caller does not wait for it. Everything else may still arrive,
        // including a file that exists but has no entry yet.
        if (found != project.animation_import_states.end() && found->second.failed)
            progress.problems.push_back("Import: the scene file \"" + node->filename +
                                        "\" could not be loaded: " + node->import_error);
        else if (found == project.animation_import_states.end() && !platform::file_exists(node->filename))
            progress.problems.push_back("Import: the scene file \"" + node->filename + "\" does not exist");
        else progress.pending = true;
    }
    return progress;
}

} // namespace app
