// A scene file's mesh in the simulation, end to end: the mirevale program
// exports a project whose Import node reads an OBJ box that a Collider
// puts in the smoke's way, and one whose Import node reads an FBX box that
// an Emitter fills with smoke, exported with the imported mesh's transform;
// the exported density is read back with OpenVDB's own Python bindings.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../fbxsdk/fixture_writer.h"
#include "app/core/default_project.h"
#include "app/core/project.h"
#include "graph/graph.h"
#include "graph/node_animation.h"
#include "graph/node_emitter.h"
#include "graph/node_export_vdb.h"
#include "graph/registry.h"
#include "platform/platform.h"
#include "program_folder.h"
#include "tiny_export_project.h"

namespace {

namespace fs = std::filesystem;

// Links the output pin labelled `output` of `from` to the input pin
// labelled `input` of `to`; false when either is missing or the link is refused.
bool link_by_labels(graph::Node* from, std::string_view output, graph::Node* to, std::string_view input) {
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

// Each case runs the program from a folder of its own, kept when the case
// fails.
struct Imported_Mesh_Export : testing::Test {
    std::string folder, exe;
    void SetUp() override {
        if (!graph::global_registry().completed) graph::init_registry();
        const test_support::Program_Folder made = test_support::make_program_folder("/tmp/mv-import-export-XXXXXX");
        folder = made.folder;
        exe = made.exe;
        ASSERT_TRUE(made.error.empty()) << made.error;
    }
    void TearDown() override {
        std::error_code error;
        if (!HasFailure()) fs::remove_all(folder, error);
    }
    // Runs `argv` to its end within `limit_ms`: its exit code (-1 when it
    // did not exit), what it printed in `printed`.
    static int run(const std::vector<std::string>& argv, int64_t limit_ms, std::string& printed) {
        int code = -1;
        printed.clear();
        return platform::run_process(argv, limit_ms, &code, &printed) == platform::Wait_Result::Exited ? code : -1;
    }
    int export_vdb(const std::string& project, const std::string& out, std::string& printed) const {
        return run({exe, "--nosplash", project, "--export-vdb", out}, 300'000, printed);
    }
};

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

// The tiny default project with the box as a collider (switched on or off)
// and a VDB series long enough for the smoke to reach the box.
bool write_project(const std::string& path, const std::string& obj, bool collider_on) {
    app::Project_Load load = app::load_default_project();
    if (!load.project) return false;
    app::Project& project = *load.project;
    test_support::make_export_tiny(project);
    graph::Node* simulation = nullptr;
    for (graph::Node* node : project.graph->nodes) {
        if (auto* vdb = graph::node_try_cast<graph::Node_Export_VDB>(node)) vdb->num_frames.value = 16;
        if (node->info->label == "Simulation") simulation = node;
    }
    auto* import = graph::node_cast<graph::Node_Animation>(
        graph::add_node_without_selecting(project.graph, graph::Node_Kind::Animation));
    import->filename = obj;
    import->mesh_data_to_be_loaded = true;
    import->master_scale = graph::Master_Scale::X_100;
    import->position = {0, 0, box_centre_z};
    graph::Node* collider = graph::add_node_without_selecting(project.graph, graph::Node_Kind::Collider);
    collider->on = collider_on;
    const bool ok = simulation && link_by_labels(&import->node, "Animated Geometry", collider, "Shapes") &&
                    link_by_labels(collider, "Collider", simulation, "Colliders") && app::dump_project(project, path);
    app::delete_project(load.project);
    return ok;
}

// The density of the last exported frame summed over the voxels that the
// box's bottom face passes through, away from its edges: where the rising
// smoke meets the box. The files keep the simulation's voxel indices; voxel
// i's centre lies at the domain's corner + (i + 0.5) x voxel size, the tiny
// domain's corner being (-6.4, -6.4, 0) and its voxels 0.4 m.
const char* density_at_bottom_face_script = R"PY(
import sys
import pyopenvdb as vdb
grids, meta = vdb.readAll(sys.argv[1])
g = [g for g in grids if g.name == 'density'][0]
bottom = float(sys.argv[2])
acc = g.getConstAccessor()
centre = lambda i, corner: corner + (i + 0.5) * 0.4
total = 0.0
for i in range(32):
    for j in range(32):
        for k in range(32):
            if abs(centre(i, -6.4)) < 0.8 and abs(centre(j, -6.4)) < 0.8 and abs(centre(k, 0.0) - bottom) < 0.4:
                total += acc.getValue((i, j, k))
print('%.6f' % total)
)PY";

TEST_F(Imported_Mesh_Export, AColliderMeshKeepsTheSmokeOutOfWhereItStands) {
    const std::string obj = folder + "/box.obj";
    ASSERT_TRUE(fixture::write_text_file(obj, box_obj()));

    double density[2] = {-1, -1};
    for (int on = 0; on < 2; on++) {
        SCOPED_TRACE(on ? "collider on" : "collider off");
        const std::string project = folder + (on ? "/on.mrv" : "/off.mrv");
        const std::string out = folder + (on ? "/out_on" : "/out_off");
        ASSERT_TRUE(write_project(project, obj, on == 1));
        std::string printed;
        ASSERT_EQ(export_vdb(project, out, printed), 0) << printed;
        ASSERT_EQ(run({"/usr/bin/python3", "-c", density_at_bottom_face_script, out + "/ExportVdb_0/output_00015.vdb",
                       std::to_string(box_centre_z - 1)},
                      60'000, printed),
                  0)
            << printed << "(scripts/install-deps.sh installs python3-openvdb)";
        density[on] = std::atof(printed.c_str());
    }
    // Without the collider the smoke rises through where the box's face
    // stands; with it that layer stays empty.
    EXPECT_GT(density[0], 0.1);
    EXPECT_LT(density[1], density[0] * 0.05) << "off " << density[0] << ", on " << density[1];
}

// The FBX box, in a Z-up file of centimetres (so the scene bridge keeps the
// file's axes): 2 m wide, its model turned 30 degrees about z and standing
// with its centre at (150, 80, 200) cm.
constexpr double fbx_box_centre[3] = {150, 80, 200};
constexpr double fbx_box_half = 100;

std::string emitting_box_fbx() {
    fixture::Fbx_Scene scene;
    scene.up_axis = 2, scene.up_sign = 1, scene.front_axis = 1, scene.front_sign = -1;
    scene.coord_axis = 0, scene.coord_sign = 1;
    scene.unit_scale_factor = 1; // centimetres
    fixture::Fbx_Model model{"Box", fixture::Model_Kind::Mesh};
    model.translation = {fbx_box_centre[0], fbx_box_centre[1], fbx_box_centre[2]};
    model.rotation = {0, 0, 30};
    scene.models.push_back(model);
    fixture::Fbx_Mesh mesh;
    mesh.model = 0;
    const double h = fbx_box_half;
    mesh.points = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h}, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}};
    mesh.polygons = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    scene.meshes.push_back(mesh);
    return fixture::fbx_ascii(scene);
}

// The tiny default project whose emitter takes its shape from the FBX box
// alone, placed by the Import node with a position offset of 0.5 m along x,
// and a VDB series that carries the volume back into the file's space.
bool write_emitting_box_project(const std::string& path, const std::string& fbx) {
    app::Project_Load load = app::load_default_project();
    if (!load.project) return false;
    app::Project& project = *load.project;
    test_support::make_export_tiny(project);
    graph::Node_Emitter* emitter = nullptr;
    for (graph::Node* node : project.graph->nodes) {
        if (auto* vdb = graph::node_try_cast<graph::Node_Export_VDB>(node)) {
            vdb->apply_imported_mesh_transform = true;
            vdb->coordinate_system = graph::CoordinateSystem::Z_Up_Right_Handed;
        }
        if (auto* e = graph::node_try_cast<graph::Node_Emitter>(node)) emitter = e;
    }
    if (!emitter) return false;
    graph::Input_Pin* shapes = nullptr;
    for (graph::Input_Pin* p : emitter->node.inputs)
        if (p->info->label == "Shapes") shapes = p;
    if (!shapes) return false;
    graph::unlink_all(shapes); // the shipped sphere emits no more
    auto* import = graph::node_cast<graph::Node_Animation>(
        graph::add_node_without_selecting(project.graph, graph::Node_Kind::Animation));
    import->filename = fbx;
    import->mesh_data_to_be_loaded = true;
    import->master_scale = graph::Master_Scale::X_1;
    import->position = {0.5, 0, 0};
    const bool ok = link_by_labels(&import->node, "Animated Geometry", &emitter->node, "Shapes") &&
                    app::dump_project(project, path);
    app::delete_project(load.project);
    return ok;
}

// The density-weighted centre of the smoke and the extent of the voxels
// holding at least a tenth of its densest, in the grid's world space (its
// transform applied to each voxel).
const char* smoke_place_script = R"PY(
import sys
import pyopenvdb as vdb
grids, meta = vdb.readAll(sys.argv[1])
g = [g for g in grids if g.name == 'density'][0]
densest = max([item.value for item in g.iterOnValues()] + [0.0])
total, centre = 0.0, [0.0, 0.0, 0.0]
low, high = [1e30] * 3, [-1e30] * 3
for item in g.iterOnValues():
    for i in range(item.min[0], item.max[0] + 1):
        for j in range(item.min[1], item.max[1] + 1):
            for k in range(item.min[2], item.max[2] + 1):
                w = g.transform.indexToWorld((i, j, k))
                total += item.value
                for c in range(3):
                    centre[c] += item.value * w[c]
                    if item.value >= 0.1 * densest:
                        low[c] = min(low[c], w[c])
                        high[c] = max(high[c], w[c])
if total <= 0:
    total = 1
print('%.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f' % tuple([total] + [c / total for c in centre] + low + high))
)PY";

TEST_F(Imported_Mesh_Export, AnEmittingMeshsSmokeLandsWhereTheMeshStandsInTheFile) {
    const std::string fbx = folder + "/box.fbx", project = folder + "/emit.mrv", out = folder + "/out";
    ASSERT_TRUE(fixture::write_text_file(fbx, emitting_box_fbx()));
    ASSERT_TRUE(write_emitting_box_project(project, fbx));
    std::string printed;
    ASSERT_EQ(export_vdb(project, out, printed), 0) << printed;
    ASSERT_EQ(run({"/usr/bin/python3", "-c", smoke_place_script, out + "/ExportVdb_0/output_00002.vdb"}, 60'000, printed),
              0)
        << printed << "(scripts/install-deps.sh installs python3-openvdb)";
    double v[10] = {};
    ASSERT_EQ(std::sscanf(printed.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3],
                          &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]),
              10)
        << printed;
    ASSERT_GT(v[0], 0.1) << "the box emitted smoke";
    // In the file's centimetres: across the ground the smoke is centred on
    // the box (to a voxel, 40 cm) and lies over it, and it starts from the
    // box's lower half, a voxel's spread allowed; the simulation's own
    // metres would put it near (2, 0.8, 2).
    EXPECT_NEAR(v[1], fbx_box_centre[0], 40) << printed;
    EXPECT_NEAR(v[2], fbx_box_centre[1], 40) << printed;
    for (int c = 0; c < 2; c++) {
        EXPECT_GT(v[4 + c], fbx_box_centre[c] - 1.5 * fbx_box_half - 40) << "low " << c << ": " << printed;
        EXPECT_LT(v[7 + c], fbx_box_centre[c] + 1.5 * fbx_box_half + 40) << "high " << c << ": " << printed;
    }
    EXPECT_GT(v[6], fbx_box_centre[2] - fbx_box_half - 40) << printed;
    EXPECT_LT(v[6], fbx_box_centre[2]) << printed;
    EXPECT_NEAR(v[3], fbx_box_centre[2], fbx_box_half) << printed;
}

} // namespace
