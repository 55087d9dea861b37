// A scene file's mesh in the simulation, end to end: the mirevale program
// exports a project whose Import node reads an OBJ box that a Collider
// puts in the smoke's way, and the exported density is read back with
// OpenVDB's own Python bindings.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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
    auto linked = [](graph::Node* from, std::string_view output, graph::Node* to, std::string_view input) {
        graph::Output_Pin* out = nullptr;
        graph::Input_Pin* in = nullptr;
        for (graph::Output_Pin* p : from->outputs)
            if (p->info->label == output) out = p;
        for (graph::Input_Pin* p : to->inputs)
            if (p->info->label == input) in = p;
        if (!out || !in || !graph::can_link_pins(out, in, false).allowed) return false;
        graph::link_pin(out, in);
        return true;
    };
    const bool ok = simulation && linked(&import->node, "Animated Geometry", collider, "Shapes") &&
                    linked(collider, "Collider", simulation, "Colliders") && app::dump_project(project, path);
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

TEST(Imported_Mesh_Export, AColliderMeshKeepsTheSmokeOutOfWhereItStands) {
    if (!graph::global_registry().completed) graph::init_registry();
    char pattern[] = "/tmp/mv-import-export-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    // The program's own folder: its config, log and sentinel land there.
    const std::string exe = folder + "/mirevale";
    std::error_code error;
    fs::create_hard_link(MV_MIREVALE_EXE, exe, error);
    if (error) fs::copy_file(MV_MIREVALE_EXE, exe, error);
    ASSERT_FALSE(error) << error.message();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const std::string obj = folder + "/box.obj";
    ASSERT_TRUE(fixture::write_text_file(obj, box_obj()));

    double density[2] = {-1, -1};
    for (int on = 0; on < 2; on++) {
        SCOPED_TRACE(on ? "collider on" : "collider off");
        const std::string project = folder + (on ? "/on.mrv" : "/off.mrv");
        const std::string out = folder + (on ? "/out_on" : "/out_off");
        ASSERT_TRUE(write_project(project, obj, on == 1));
        int code = -1;
        std::string printed;
        const std::vector<std::string> export_run = {exe, "--nosplash", project, "--export-vdb", out};
        ASSERT_EQ(platform::run_process(export_run, 300'000, &code, &printed), platform::Wait_Result::Exited);
        ASSERT_EQ(code, 0) << printed;
        const std::vector<std::string> read = {"/usr/bin/python3", "-c", density_at_bottom_face_script,
                                               out + "/ExportVdb_0/output_00015.vdb", std::to_string(box_centre_z - 1)};
        printed.clear();
        ASSERT_EQ(platform::run_process(read, 60'000, &code, &printed), platform::Wait_Result::Exited);
        ASSERT_EQ(code, 0) << printed << "(scripts/install-deps.sh installs python3-openvdb)";
        density[on] = std::atof(printed.c_str());
    }
    // Without the collider the smoke rises through where the box's face
    // stands; with it that layer stays empty.
    EXPECT_GT(density[0], 0.1);
    EXPECT_LT(density[1], density[0] * 0.05) << "off " << density[0] << ", on " << density[1];
    if (!HasFailure()) fs::remove_all(folder, error);
}

} // namespace
