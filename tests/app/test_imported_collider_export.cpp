// A scene file's mesh in the simulation, end to end: the mirevale program
// exports a project whose Import node reads an OBJ box that a Collider puts
// in the smoke's way, or an FBX box that a vertex cache moves and an Emitter
// emits from, and the exported density is read back with OpenVDB's own
// Python bindings.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../fbxsdk/cache_writer.h"
#include "../fbxsdk/fixture_writer.h"
#include "app/core/default_project.h"
#include "app/core/project.h"
#include "graph/graph.h"
#include "graph/node_animation.h"
#include "graph/node_export_vdb.h"
#include "graph/registry.h"
#include "platform/platform.h"
#include "tiny_export_project.h"

namespace {

namespace fs = std::filesystem;

// The box, 2 x 2 x 2 file units; an OBJ counts as centimetres, so the
// Import node's X 100 makes it 2 m wide. It stands on the tiny project's
// emitting sphere, in the way of the rising smoke.
constexpr double box_centre_z = 3.0;

std::string box_obj() {
    const std::vector<std::array<double, 3>> corners = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                                        {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    const std::vector<std::vector<int>> faces = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                                 {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    return fixture::obj_text({{"Box", corners, {}, faces}});
}

// What the Import node's geometry goes into.
enum class Consumer { Collider_Off, Collider_On, Emitter };

bool link_pins(graph::Node* from, std::string_view output, graph::Node* to, std::string_view input) {
    graph::Output_Pin* out = nullptr;
    graph::Input_Pin* in = nullptr;
    for (graph::Output_Pin* p : from->outputs)
        if (p->info->label == output) out = p;
    for (graph::Input_Pin* p : to->inputs)
        if (p->info->label == input) in = p;
    if (!out || !in || !graph::can_link_pins(out, in, false).allowed) return false;
    graph::link_pin(out, in);
    return true;
}

// The tiny default project with the scene file's meshes placed at
// `position` (metres) as a collider (switched on or off) or as its emitter's
// shape, and a VDB series long enough for the smoke to reach them.
bool write_project(const std::string& path, const std::string& scene_file, graph::Vec3 position, Consumer consumer) {
    app::Project_Load load = app::load_default_project();
    if (!load.project) return false;
    app::Project& project = *load.project;
    test_support::make_export_tiny(project);
    graph::Node* simulation = nullptr;
    graph::Node* emitter = nullptr;
    for (graph::Node* node : project.graph->nodes) {
        if (auto* vdb = graph::node_try_cast<graph::Node_Export_VDB>(node)) vdb->num_frames.value = 16;
        if (node->info->label == "Simulation") simulation = node;
        if (node->info->label == "Emitter") emitter = node;
    }
    auto* import = graph::node_cast<graph::Node_Animation>(
        graph::add_node_without_selecting(project.graph, graph::Node_Kind::Animation));
    import->filename = scene_file;
    import->mesh_data_to_be_loaded = true;
    import->master_scale = graph::Master_Scale::X_100;
    import->position = position;
    bool ok = simulation && emitter;
    if (consumer == Consumer::Emitter) {
        // The scene file's meshes in place of the project's sphere: the
        // emitter's only shape.
        for (graph::Input_Pin* p : ok ? emitter->inputs : std::vector<graph::Input_Pin*>{})
            if (p->info->label == "Shapes") graph::unlink_all(p);
        ok = ok && link_pins(&import->node, "Animated Geometry", emitter, "Shapes");
    } else {
        graph::Node* collider = graph::add_node_without_selecting(project.graph, graph::Node_Kind::Collider);
        collider->on = consumer == Consumer::Collider_On;
        ok = ok && link_pins(&import->node, "Animated Geometry", collider, "Shapes") &&
             link_pins(collider, "Collider", simulation, "Colliders");
    }
    ok = ok && app::dump_project(project, path);
    app::delete_project(load.project);
    return ok;
}

// The density of an exported frame summed over the voxels whose centres lie
// inside a box (x0 x1 y0 y1 z0 z1, metres). The files keep the simulation's
// voxel indices; voxel i's centre lies at the domain's corner + (i + 0.5) x
// voxel size, the tiny domain's corner being (-6.4, -6.4, 0) and its voxels
// 0.4 m.
const char* density_in_box_script = R"PY(
import sys
import pyopenvdb as vdb
grids, meta = vdb.readAll(sys.argv[1])
g = [g for g in grids if g.name == 'density'][0]
lo = [float(v) for v in sys.argv[2:8:2]]
hi = [float(v) for v in sys.argv[3:8:2]]
acc = g.getConstAccessor()
centre = lambda i, corner: corner + (i + 0.5) * 0.4
inside = lambda c, a: lo[a] < c < hi[a]
total = 0.0
for i in range(32):
    for j in range(32):
        for k in range(32):
            if inside(centre(i, -6.4), 0) and inside(centre(j, -6.4), 1) and inside(centre(k, 0.0), 2):
                total += acc.getValue((i, j, k))
print('%.6f' % total)
)PY";

// A folder for one test's runs, with the program linked into it (its config,
// log and sentinel land there).
struct Export_Folder {
    std::string path;
    std::string exe;
};

Export_Folder make_export_folder() {
    char pattern[] = "/tmp/mv-import-export-XXXXXX";
    Export_Folder f;
    if (!mkdtemp(pattern)) return f;
    f.path = pattern;
    f.exe = f.path + "/mirevale";
    std::error_code error;
    fs::create_hard_link(MV_MIREVALE_EXE, f.exe, error);
    if (error) fs::copy_file(MV_MIREVALE_EXE, f.exe, error);
    if (error) f.exe.clear();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    return f;
}

// Exports `project` into `out` and returns the file of VDB frame `frame`
// ("" with a failure when the export fails).
std::string export_vdb_frame(const Export_Folder& folder, const std::string& project, const std::string& out,
                             int frame) {
    int code = -1;
    std::string printed;
    const std::vector<std::string> export_run = {folder.exe, "--nosplash", project, "--export-vdb", out};
    if (platform::run_process(export_run, 300'000, &code, &printed) != platform::Wait_Result::Exited || code != 0) {
        ADD_FAILURE() << "export: " << code << "\n" << printed;
        return {};
    }
    char name[32];
    std::snprintf(name, sizeof name, "/ExportVdb_0/output_%05d.vdb", frame);
    return out + name;
}

// The density of a VDB file in the box, or -1 (with a failure).
double density_in(const std::string& file, const std::array<double, 6>& box) {
    std::vector<std::string> read = {"/usr/bin/python3", "-c", density_in_box_script, file};
    for (double v : box) read.push_back(std::to_string(v));
    int code = -1;
    std::string printed;
    if (platform::run_process(read, 60'000, &code, &printed) != platform::Wait_Result::Exited || code != 0) {
        ADD_FAILURE() << printed << "(scripts/install-deps.sh installs python3-openvdb)";
        return -1;
    }
    return std::atof(printed.c_str());
}

TEST(Imported_Mesh_Export, AColliderMeshKeepsTheSmokeOutOfWhereItStands) {
    if (!graph::global_registry().completed) graph::init_registry();
    const Export_Folder folder = make_export_folder();
    ASSERT_FALSE(folder.exe.empty());
    const std::string obj = folder.path + "/box.obj";
    ASSERT_TRUE(fixture::write_text_file(obj, box_obj()));

    double density[2] = {-1, -1};
    for (int on = 0; on < 2; on++) {
        SCOPED_TRACE(on ? "collider on" : "collider off");
        const std::string project = folder.path + (on ? "/on.mrv" : "/off.mrv");
        ASSERT_TRUE(
            write_project(project, obj, {0, 0, box_centre_z}, on ? Consumer::Collider_On : Consumer::Collider_Off));
        const std::string frame = export_vdb_frame(folder, project, folder.path + (on ? "/out_on" : "/out_off"), 15);
        ASSERT_FALSE(HasFailure());
        const double bottom = box_centre_z - 1;
        density[on] = density_in(frame, {-0.8, 0.8, -0.8, 0.8, bottom - 0.4, bottom + 0.4});
        ASSERT_FALSE(HasFailure());
    }
    // Without the collider the smoke rises through where the box's face
    // stands; with it that layer stays empty.
    EXPECT_GT(density[0], 0.1);
    EXPECT_LT(density[1], density[0] * 0.05) << "off " << density[0] << ", on " << density[1];
    std::error_code error;
    if (!HasFailure()) fs::remove_all(folder.path, error);
}

// A mesh a vertex cache deforms emits where the cache puts it: the FBX box
// stands at x -3.2 m, its PC2 cache (beside the scene file, named relative
// to it) carries it to x +3.2 m; the exported density follows the cached box,
// against the same scene without its cache.
TEST(Imported_Mesh_Export, ACachedMeshEmitsWhereItsCachePutsIt) {
    if (!graph::global_registry().completed) graph::init_registry();
    const Export_Folder folder = make_export_folder();
    ASSERT_FALSE(folder.exe.empty());
    fixture::Fbx_Scene scene;
    scene.models = {{"Box", fixture::Model_Kind::Mesh}};
    fixture::Fbx_Mesh box;
    box.points = {{-0.8, -0.8, -0.8}, {0.8, -0.8, -0.8}, {0.8, 0.8, -0.8}, {-0.8, 0.8, -0.8},
                  {-0.8, -0.8, 0.8},  {0.8, -0.8, 0.8},  {0.8, 0.8, 0.8},  {-0.8, 0.8, 0.8}};
    box.polygons = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    scene.meshes = {box};
    fixture::Cache_Frames moved(2, box.points);
    for (auto& frame : moved)
        for (auto& p : frame) p[0] += 6.4;
    ASSERT_TRUE(fixture::write_text_file(folder.path + "/box.pc2", fixture::pc2_bytes(moved, 0, 30)));
    const std::string still = folder.path + "/still.fbx", cached = folder.path + "/cached.fbx";
    ASSERT_TRUE(fixture::write_text_file(still, fixture::fbx_ascii(scene)));
    fixture::Fbx_Vertex_Cache cache;
    cache.relative_file = "box.pc2";
    cache.absolute_file = "C:\\elsewhere\\box.pc2";
    scene.vertex_caches = {cache};
    ASSERT_TRUE(fixture::write_text_file(cached, fixture::fbx_ascii(scene)));

    // Beside the box at rest and beside the cached box, from its foot up.
    const std::array<double, 6> at_rest{-4.4, -2.0, -1.2, 1.2, 1.6, 8.0}, where_cached{2.0, 4.4, -1.2, 1.2, 1.6, 8.0};
    double rest[2] = {-1, -1}, moved_to[2] = {-1, -1};
    for (int with_cache = 0; with_cache < 2; with_cache++) {
        SCOPED_TRACE(with_cache ? "cached" : "still");
        const std::string project = folder.path + (with_cache ? "/cached.mrv" : "/still.mrv");
        ASSERT_TRUE(write_project(project, with_cache ? cached : still, {-3.2, 0, box_centre_z}, Consumer::Emitter));
        const std::string frame =
            export_vdb_frame(folder, project, folder.path + (with_cache ? "/out_cached" : "/out_still"), 15);
        ASSERT_FALSE(HasFailure());
        rest[with_cache] = density_in(frame, at_rest);
        moved_to[with_cache] = density_in(frame, where_cached);
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_GT(rest[0], 0.1);
    EXPECT_GT(moved_to[1], 0.1);
    EXPECT_LT(rest[1], rest[0] * 0.05) << "at rest: still " << rest[0] << ", cached " << rest[1];
    EXPECT_LT(moved_to[0], moved_to[1] * 0.05) << "where cached: still " << moved_to[0] << ", cached " << moved_to[1];
    std::error_code error;
    if (!HasFailure()) fs::remove_all(folder.path, error);
}

} // namespace
