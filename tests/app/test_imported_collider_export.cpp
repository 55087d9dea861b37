// A scene file's mesh in the simulation, end to end: the mirevale program
// exports a project whose Import node reads an OBJ box that a Collider
// puts in the smoke's way, and one whose Import node reads an FBX box that
// an Emitter fills with smoke, exported with the imported mesh's transform,
// beside a primitive box of its size and place, and moved by a vertex cache;
// the exported density is read back with OpenVDB's own Python bindings.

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
#include "graph/node_emitter.h"
#include "graph/node_export_vdb.h"
#include "graph/node_shape_primitive.h"
#include "graph/registry.h"
#include "logging/logging.h"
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

// The density of the last exported frame in the two layers of voxels that
// meet at the box's bottom face (it lies between voxels: the one below it,
// then the one above), summed away from the box's edges: where the rising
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
totals = [0.0, 0.0]
for i in range(32):
    for j in range(32):
        for k in range(32):
            if abs(centre(i, -6.4)) < 0.8 and abs(centre(j, -6.4)) < 0.8:
                for side, z in enumerate((bottom - 0.2, bottom + 0.2)):
                    if abs(centre(k, 0.0) - z) < 0.1:
                        totals[side] += acc.getValue((i, j, k))
print('%.6f %.6f' % tuple(totals))
)PY";

TEST_F(Imported_Mesh_Export, AColliderMeshKeepsTheSmokeOutOfWhereItStands) {
    const std::string obj = folder + "/box.obj";
    ASSERT_TRUE(fixture::write_text_file(obj, box_obj()));

    double below[2] = {-1, -1}, inside[2] = {-1, -1};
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
        ASSERT_EQ(std::sscanf(printed.c_str(), "%lf %lf", &below[on], &inside[on]), 2) << printed;
    }
    // Without the collider the smoke rises through where the box's face
    // stands; with it the layer inside the face stays empty, while the
    // smoke still reaches the face from below.
    EXPECT_GT(inside[0], 0.1);
    EXPECT_LT(inside[1], inside[0] * 0.05) << "off " << inside[0] << ", on " << inside[1];
    EXPECT_GT(below[1], below[0] * 0.5) << "off " << below[0] << ", on " << below[1];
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

// Where the Import node's offset of 0.5 m along x puts the FBX box in the
// simulation (its file's centimetres become metres): on the faces between
// cells of the tiny domain (corner (-6.4, -6.4, 0), voxels 0.4 m), so the
// cells a shape centred there covers lie symmetric about its centre.
constexpr double placed_box_centre[3] = {2.0, 0.8, 2.0};

// Where the Import node puts the scene file's meshes: by default the FBX
// box's offset of 0.5 m along x, the file's units kept.
struct Import_Placement {
    graph::Vec3 position{0.5, 0, 0};
    graph::Master_Scale scale = graph::Master_Scale::X_1;
};

// The tiny default project whose emitter takes its shape from the scene
// file's meshes alone, placed by the Import node, and a VDB series that
// carries the volume back into the file's space (`carry_back`) or keeps the
// simulation's.
bool write_emitting_box_project(const std::string& path, const std::string& fbx, bool carry_back = true,
                                const Import_Placement& placement = {}) {
    app::Project_Load load = app::load_default_project();
    if (!load.project) return false;
    app::Project& project = *load.project;
    test_support::make_export_tiny(project);
    graph::Node_Emitter* emitter = nullptr;
    for (graph::Node* node : project.graph->nodes) {
        if (auto* vdb = graph::node_try_cast<graph::Node_Export_VDB>(node)) {
            vdb->apply_imported_mesh_transform = carry_back;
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
    import->master_scale = placement.scale;
    import->position = placement.position;
    const bool ok = link_by_labels(&import->node, "Animated Geometry", &emitter->node, "Shapes") &&
                    app::dump_project(project, path);
    app::delete_project(load.project);
    return ok;
}

// The tiny default project whose emitting sphere is made a primitive box of
// the FBX box's size and turn, where the Import node places that box.
bool write_primitive_box_project(const std::string& path) {
    app::Project_Load load = app::load_default_project();
    if (!load.project) return false;
    app::Project& project = *load.project;
    test_support::make_export_tiny(project);
    bool found = false;
    for (graph::Node* node : project.graph->nodes)
        if (auto* shape = graph::node_try_cast<graph::Node_Shape_Primitive>(node)) {
            shape->type = graph::Primitive_Emit_Type::Box;
            shape->box_size = {2 * fbx_box_half / 100, 2 * fbx_box_half / 100, 2 * fbx_box_half / 100};
            shape->rotation = {0, 0, 30};
            shape->position = {placed_box_centre[0], placed_box_centre[1], placed_box_centre[2]};
            found = true;
        }
    const bool ok = found && app::dump_project(project, path);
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

// What the smoke script says of frame 2 of the project's VDB series, in the
// order it prints: total density, centre, low and high corners.
struct Smoke_Place {
    double total = 0;
    std::array<double, 3> centre{}, low{}, high{};
};

// Exports `project` into `out` and reads where its smoke lies; empty
// `error` when it could.
Smoke_Place smoke_place(const Imported_Mesh_Export& test, const std::string& project, const std::string& out,
                        std::string& error) {
    Smoke_Place place;
    std::string printed;
    if (test.export_vdb(project, out, printed) != 0) {
        error = "export: " + printed;
        return place;
    }
    if (Imported_Mesh_Export::run({"/usr/bin/python3", "-c", smoke_place_script, out + "/ExportVdb_0/output_00002.vdb"},
                                  60'000, printed) != 0) {
        error = printed + "(scripts/install-deps.sh installs python3-openvdb)";
        return place;
    }
    double v[10] = {};
    if (std::sscanf(printed.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &v[6], &v[7], &v[8], &v[9]) != 10)
        error = "unread: " + printed;
    place.total = v[0];
    for (size_t k = 0; k < 3; k++) {
        place.centre[k] = v[1 + k];
        place.low[k] = v[4 + k];
        place.high[k] = v[7 + k];
    }
    return place;
}

TEST_F(Imported_Mesh_Export, AnEmittingMeshsSmokeLandsWhereTheMeshStandsInTheFile) {
    const std::string fbx = folder + "/box.fbx", project = folder + "/emit.mrv";
    ASSERT_TRUE(fixture::write_text_file(fbx, emitting_box_fbx()));
    ASSERT_TRUE(write_emitting_box_project(project, fbx));
    std::string error;
    const Smoke_Place p = smoke_place(*this, project, folder + "/out", error);
    ASSERT_EQ(error, "");
    ASSERT_GT(p.total, 0.1) << "the box emitted smoke";
    // In the file's centimetres: across the ground the smoke is centred on
    // the box (to a fifth of a voxel, 8 cm) and lies over it, and it starts
    // from the box's lower half, a voxel's spread allowed; the simulation's
    // own metres would put it near (2, 0.8, 2).
    for (int c = 0; c < 2; c++) {
        EXPECT_NEAR(p.centre[size_t(c)], fbx_box_centre[c], 8) << "centre " << c;
        EXPECT_GT(p.low[size_t(c)], fbx_box_centre[c] - 1.5 * fbx_box_half - 40) << "low " << c;
        EXPECT_LT(p.high[size_t(c)], fbx_box_centre[c] + 1.5 * fbx_box_half + 40) << "high " << c;
    }
    EXPECT_GT(p.low[2], fbx_box_centre[2] - fbx_box_half - 40);
    EXPECT_LT(p.low[2], fbx_box_centre[2]);
    EXPECT_NEAR(p.centre[2], fbx_box_centre[2], fbx_box_half);
}

// The FBX box and a primitive box of its size and turn where the Import
// node places it, both in the simulation's metres: a shape's smoke is
// centred on it across the ground, and spreads as far to each side of it,
// whichever kind of shape gives the emitter its form.
TEST_F(Imported_Mesh_Export, AMeshEmitsAroundItsCentreAsAPrimitiveOfItsShapeDoes) {
    const std::string fbx = folder + "/box.fbx";
    ASSERT_TRUE(fixture::write_text_file(fbx, emitting_box_fbx()));
    struct Case {
        const char* what;
        bool mesh;
    };
    const Case cases[] = {{"imported mesh", true}, {"primitive", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string project = folder + "/" + c.what + ".mrv";
        ASSERT_TRUE(c.mesh ? write_emitting_box_project(project, fbx, false) : write_primitive_box_project(project));
        std::string error;
        const Smoke_Place p = smoke_place(*this, project, folder + "/out " + c.what, error);
        ASSERT_EQ(error, "");
        ASSERT_GT(p.total, 0.1) << "the box emitted smoke";
        for (int k = 0; k < 2; k++) {
            EXPECT_NEAR(p.centre[size_t(k)], placed_box_centre[k], 0.08) << "centre " << k;
            EXPECT_NEAR((p.low[size_t(k)] + p.high[size_t(k)]) / 2, placed_box_centre[k], 0.08)
                << "extent " << k << ": " << p.low[size_t(k)] << " to " << p.high[size_t(k)];
        }
    }
}

// Where the density grid of frame 2 of an export puts its voxels (0, 0, 0)
// and (1, 1, 1), in the grid's world space.
const char* grid_placement_script = R"PY(
import sys
import pyopenvdb as vdb
grids, meta = vdb.readAll(sys.argv[1])
g = [g for g in grids if g.name == 'density'][0]
print('%.6f %.6f %.6f %.6f %.6f %.6f' % (tuple(g.transform.indexToWorld((0, 0, 0))) +
                                         tuple(g.transform.indexToWorld((1, 1, 1)))))
)PY";

// The decoded lines of the program's log files in `folder`.
std::vector<std::string> log_lines(const std::string& folder) {
    std::vector<std::string> lines;
    std::error_code error;
    for (const fs::directory_entry& e : fs::directory_iterator(folder + "/log", error)) {
        std::string bytes;
        if (!platform::read_entire_file(e.path().string(), bytes)) continue;
        logging::decode_log_file({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, lines);
    }
    return lines;
}

// An Import node whose file the scene bridge refuses gives no scene, so no
// placement to carry the volume back by: the export runs as without an
// imported mesh (its grids placed as a project without an Import node
// places them), warns of no transform it could not invert, and its standard
// output ends with the summary.
TEST_F(Imported_Mesh_Export, ARefusedImportExportsAsWithoutAnImportedMesh) {
    const std::string refused = folder + "/refused.fbx";
    ASSERT_TRUE(fixture::write_text_file(refused, "not a scene file\n"));
    struct Case {
        const char* what;
        bool import;
    };
    const Case cases[] = {{"refused import", true}, {"no Import node", false}};
    std::string placed[2];
    for (size_t k = 0; k < 2; k++) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        const std::string project = folder + "/" + std::to_string(k) + ".mrv";
        const std::string out = folder + "/out" + std::to_string(k);
        ASSERT_TRUE(c.import ? write_emitting_box_project(project, refused) : write_primitive_box_project(project));
        std::string printed;
        ASSERT_EQ(export_vdb(project, out, printed), 0) << printed;
        const size_t last_line = printed.rfind('\n', printed.size() - 2);
        EXPECT_EQ(printed.compare(last_line == std::string::npos ? 0 : last_line + 1, 30,
                                  "Command-line export finished: "),
                  0)
            << printed;
        ASSERT_EQ(run({"/usr/bin/python3", "-c", grid_placement_script, out + "/ExportVdb_0/output_00002.vdb"}, 60'000,
                      placed[k]),
                  0)
            << placed[k] << "(scripts/install-deps.sh installs python3-openvdb)";
    }
    EXPECT_EQ(placed[0], placed[1]);
    bool refusal_logged = false;
    for (const std::string& line : log_lines(folder)) {
        EXPECT_EQ(line.find("cannot be inverted"), std::string::npos) << line;
        refusal_logged = refusal_logged || line.find("could not read \"" + refused + "\"") != std::string::npos;
    }
    EXPECT_TRUE(refusal_logged) << "the import was refused";
}

// A mesh a vertex cache deforms emits where the cache puts it: the FBX box
// stands at x -3.2 m, its PC2 cache (beside the scene file, named relative
// to it; the absolute name is another machine's) carries it to x +3.2 m.
// The same scene without its cache emits where the box stands.
TEST_F(Imported_Mesh_Export, ACachedMeshEmitsWhereItsCachePutsIt) {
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
    ASSERT_TRUE(fixture::write_text_file(folder + "/box.pc2", fixture::pc2_bytes(moved, 0, 30)));
    const std::string still = folder + "/still.fbx", cached = folder + "/cached.fbx";
    ASSERT_TRUE(fixture::write_text_file(still, fixture::fbx_ascii(scene)));
    fixture::Fbx_Vertex_Cache cache;
    cache.relative_file = "box.pc2";
    cache.absolute_file = "C:\\elsewhere\\box.pc2";
    scene.vertex_caches = {cache};
    ASSERT_TRUE(fixture::write_text_file(cached, fixture::fbx_ascii(scene)));

    // The file's centimetres made metres, the box's centre at x -3.2 m.
    const Import_Placement placement{{-3.2, 0, box_centre_z}, graph::Master_Scale::X_100};
    struct Case {
        const char* what;
        std::string file;
        double centre_x;
    };
    const Case cases[] = {{"still", still, -3.2}, {"cached", cached, 3.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string project = folder + "/" + c.what + ".mrv";
        ASSERT_TRUE(write_emitting_box_project(project, c.file, false, placement));
        std::string error;
        const Smoke_Place p = smoke_place(*this, project, folder + "/out_" + c.what, error);
        ASSERT_EQ(error, "");
        ASSERT_GT(p.total, 0.1) << "the box emitted smoke";
        // The smoke stands on one side of the domain's centre or the other,
        // wholly: centred on the box (to a voxel) and never reaching x 0.
        EXPECT_NEAR(p.centre[0], c.centre_x, 0.4);
        if (c.centre_x < 0) {
            EXPECT_LT(p.high[0], 0.0);
        } else {
            EXPECT_GT(p.low[0], 0.0);
        }
    }
}

} // namespace
