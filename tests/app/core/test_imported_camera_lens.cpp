// An FBX camera's lens, end to end: the file is written, loaded through the
// asset cache, the animation loader thread and the real scene bridge,
// imported by an Import node, and followed by a Camera node whose field of
// view comes from the camera's focal length and film back by its
// "Sensor Fit".

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "fbxsdk/bridge_fixture.h"
#include "graph/node_test_support.h"
#include "app/core/animation_handler.h"
#include "app/core/project.h"
#include "asset_cache/asset_cache.h"
#include "asset_cache/loader_animation.h"
#include "fbxsdk/animloader_lib.h"
#include "graph/node_camera.h"
#include "platform/platform.h"
#include "sim_setup/node_value_copies.h"

namespace {

using namespace app;

struct Imported_Camera_Lens : testing::Test {
    static void SetUpTestSuite() { fixture::Bridge_Loader_Thread::start(); }
    static void TearDownTestSuite() { fixture::Bridge_Loader_Thread::stop(); }
};

// 50 mm on a 36 x 24 mm film back, 1920 x 1080: the horizontal fit takes the
// film's width, the vertical one its height times the aspect.
TEST_F(Imported_Camera_Lens, AFocalLengthGivesTheFieldOfViewOfTheSensorFit) {
    ASSERT_TRUE(fixture::Bridge_Loader_Thread::started);
    fixture::Fbx_Scene scene;
    scene.models = {{"Lens", fixture::Model_Kind::Camera, -1, {0, 0, 10}}};
    fixture::Fbx_Camera camera;
    camera.aperture_mode = 3;
    camera.focal_length = 50;
    camera.film_width = 36 / 25.4;
    camera.film_height = 24 / 25.4;
    camera.aspect_width = 1920;
    camera.aspect_height = 1080;
    scene.cameras = {camera};
    const std::string path = "/tmp/mv_camera_lens_" + std::to_string(getpid()) + ".fbx";
    ASSERT_TRUE(fixture::write_text_file(path, fixture::fbx_ascii(scene)));

    Project_Options options;
    options.registry = &graph_test::real_node_registry();
    Project* project = new_project_with_graph(graph::new_context(), options);
    auto* import = graph::node_cast<graph::Node_Animation>(
        graph::add_node_without_selecting(project->graph, graph::Node_Kind::Animation, *options.registry));
    import->filename = path;
    import->mesh_data_to_be_loaded = true;
    import->selected_camera_nodes["Lens"] = true;
    asset_cache::Animation_Data live;
    Animation_Import_Target target;
    target.animation = &live;
    const Animation_Import_State& entry = project->animation_import_states[import->node.id];
    const int64_t deadline = platform::monotonic_ns() + 20'000'000'000;
    while (!entry.imported && !entry.failed && platform::monotonic_ns() < deadline) {
        update_project(*project, &target);
        platform::sleep_ms(1);
    }
    ASSERT_TRUE(entry.imported) << import->import_error;
    auto* lens = graph::node_cast<graph::Node_Camera>(
        graph::add_node_without_selecting(project->graph, graph::Node_Kind::Camera, *options.registry));
    update_project(*project, &target); // the Import node makes the camera's pin
    graph_test::link(&import->node, "Lens", &lens->node, "Control");
    sim_setup::copy_animation_settings(*import, live); // as the frames' set-up does

    struct Case {
        graph::Camera_Sensor_Fit fit;
        double degrees;
    };
    for (const Case& c : {Case{graph::Camera_Sensor_Fit::Horizontal, 39.60}, Case{graph::Camera_Sensor_Fit::Vertical, 46.21}}) {
        lens->sensor_fit = c.fit;
        // Two frames: the Import node, after the camera in the graph's
        // order, takes the set-up's transform in the first.
        update_project(*project, &target);
        update_project(*project, &target);
        EXPECT_NEAR(lens->exposed.field_of_view, c.degrees, 0.005) << int(c.fit);
    }
    delete_project(project);
    std::remove(path.c_str());
}

} // namespace
