// Hostile copies of the shipped default project (every number of every node
// parameter one value: NaN, infinities, 0, negative, huge, 100,000, 2^40),
// written with the project writer: loading repairs the values, the set-up
// refuses a grid the machine cannot make before anything is allocated, and
// the export's checks refuse or start a bounded run.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "app/core/dialog.h"
#include "app/export/export_simulation.h"
#include "app/simulation_stages.h"
#include "graph/node_simulation.h"
#include "graph/registry.h"
#include "hostile_project.h"
#include "support/log_capture.h"

namespace {

using namespace app;
using graph::Node;
using graph::Node_Kind;
namespace fs = std::filesystem;

struct Hostile_Projects : testing::Test {
    fs::path folder;
    static void SetUpTestSuite() {
        if (!graph::global_registry().completed) graph::init_registry();
    }
    void SetUp() override {
        char pattern[] = "/tmp/mv-hostile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        pending_dialog() = {};
    }
    void TearDown() override {
        fs::remove_all(folder);
        pending_dialog() = {};
    }
    // The default project with every number `value`; with `tiny_grid` the
    // Simulation node's grid is set back to 32^3, so the rest of the values
    // reach the set-up.
    std::string write_variant(const test_support::Hostile_Value& h, bool tiny_grid) {
        Project_Load load = load_default_project();
        EXPECT_NE(load.project, nullptr);
        if (!load.project) return {};
        test_support::set_every_number(*load.project, h.value);
        if (tiny_grid)
            for (Node* node : load.project->graph->nodes)
                if (auto* sim = graph::node_try_cast<graph::Node_Simulation>(node)) {
                    for (int i = 0; i < 3; ++i) sim->num_voxels[i].value = sim->requested_num_voxels[i].value = 32;
                    sim->voxel_size = sim->requested_voxel_size = 0.4;
                }
        const std::string path = (folder / (std::string(h.name) + ".mrv")).string();
        EXPECT_TRUE(dump_project(*load.project, path));
        delete_project(load.project);
        return path;
    }
};

// Every number of every parameter is finite after loading, and every one
// inside the ends its bounds mode holds entered values to.
void expect_repaired(Project& project) {
    for (Node* node : project.graph->nodes)
        for (int64_t i = 0; i < int64_t(node->info->parameters.size()); i++) {
            const graph::Parameter_Info& info = node->info->parameters[size_t(i)];
            std::array<double*, 4> c{};
            const int n = graph::parameter_number_fields(node, i, c);
            const bool lower = info.bounds_mode == graph::Parameter_Bounds_Mode::Bounded ||
                               info.bounds_mode == graph::Parameter_Bounds_Mode::Bound_Lower;
            const bool upper = info.bounds_mode == graph::Parameter_Bounds_Mode::Bounded ||
                               info.bounds_mode == graph::Parameter_Bounds_Mode::Bound_Upper;
            for (int k = 0; k < n; k++) {
                const double v = *c[size_t(k)];
                EXPECT_TRUE(std::isfinite(v)) << node->info->label << " " << info.name;
                if (lower) {
                    EXPECT_GE(v, info.bounds[0]) << node->info->label << " " << info.name;
                }
                if (upper) {
                    EXPECT_LE(v, info.bounds[1]) << node->info->label << " " << info.name;
                }
            }
        }
}

size_t lines_with(const test_support::Log_Capture& log, std::string_view text) {
    size_t n = 0;
    for (const test_support::Log_Entry& e : log.entries) n += e.message.find(text) != std::string::npos;
    return n;
}

// Runs `frames` set-ups on a context without GL (nothing is allocated on
// the GPU; the GL size limit is given as llvmpipe's) and the export start.
struct Run_Result {
    std::string grid_refusal;
    std::string export_refusal; // the export start's popup, empty when it started
    int64_t total_frames = 0;
};
Run_Result run_setup_and_export(Project& project, int frames) {
    Run_Result out;
    auto ctx = std::make_unique<simulator::Simulator_Context>();
    ctx->max_3d_texture_size = 2048;
    sim_setup::global_setup_state() = {};
    sim_setup::View_Inputs view;
    view.viewport_width = 64, view.viewport_height = 36;
    set_view_quality(view, render_quality_preset(Render_Quality_Preset_Type::Low));
    for (int f = 0; f < frames; f++) {
        project.playing = true;
        update_project(project);
        set_up_project_frame(project, *ctx, graph::Draw_Mode::Export, view, base::context());
    }
    out.grid_refusal = sim_setup::global_setup_state().grid_refusal;

    Config config;
    config.export_warn_on_overwrite = false;
    Export_Simulation_Frame simulation;
    Export_State state;
    Export_Environment environment{&project, &config, &simulation, {}};
    std::vector<Node*> nodes;
    for (Node* node : project.graph->nodes)
        if (node->variant.tag == Node_Kind::Export_Image || node->variant.tag == Node_Kind::Export_VDB) {
            std::string& path = node->variant.tag == Node_Kind::Export_VDB
                                    ? graph::node_cast<graph::Node_Export_VDB>(node)->filepath
                                    : graph::node_cast<graph::Node_Export_Image>(node)->filepath;
            path = "/tmp/mv-hostile-never-written/out_####" + fs::path(path).extension().string();
            nodes.push_back(node);
        }
    export_init(state, environment, nodes, false, false);
    if (pending_dialog().pending) out.export_refusal = pending_dialog().detail;
    out.total_frames = state.total_frames;
    for (auto& [id, image] : state.output_images) {
        delete image->chain;
        delete image;
    }
    pending_dialog() = {};
    sim_setup::global_setup_state() = {};
    return out;
}

TEST_F(Hostile_Projects, every_number_hostile_is_repaired_or_refused) {
    for (const test_support::Hostile_Value& h : test_support::hostile_values) {
        SCOPED_TRACE(h.name);
        const std::string path = write_variant(h, false);
        test_support::Log_Capture log;
        Project_Load load = load_project_from_file(path);
        ASSERT_NE(load.project, nullptr);
        expect_repaired(*load.project);
        const bool no_number = !std::isfinite(h.value);
        // Values that are no numbers are reset, one line for each node and parameter.
        const size_t resets = lines_with(log, "is no number; it is reset to its default");
        if (no_number) {
            EXPECT_GT(resets, 100u);
        } else {
            EXPECT_EQ(resets, 0u);
        }
        const Run_Result r = run_setup_and_export(*load.project, 3);
        if (no_number) {
            // The defaults: a grid that can be made and an export that starts.
            EXPECT_EQ(r.grid_refusal, "");
            EXPECT_EQ(r.export_refusal, "");
            EXPECT_GT(r.total_frames, 0);
        } else {
            // 0 and below (held to 0), or far more voxels than a GPU makes.
            EXPECT_NE(r.grid_refusal.find("Simulation node: a grid of "), std::string::npos) << r.grid_refusal;
            EXPECT_NE(r.export_refusal, "");
        }
        EXPECT_EQ(lines_with(log, "Simulation node: a grid of "), no_number ? 0u : 1u) << "logged once";
        delete_project(load.project);
    }
}

TEST_F(Hostile_Projects, hostile_values_on_a_tiny_grid_reach_a_bounded_set_up) {
    for (const test_support::Hostile_Value& h : test_support::hostile_values) {
        SCOPED_TRACE(h.name);
        const std::string path = write_variant(h, true);
        test_support::Log_Capture log;
        Project_Load load = load_project_from_file(path);
        ASSERT_NE(load.project, nullptr);
        expect_repaired(*load.project);
        const Run_Result r = run_setup_and_export(*load.project, 3);
        EXPECT_EQ(r.grid_refusal, "");
        const graph::Node_Simulation* sim = nullptr;
        for (Node* node : load.project->graph->nodes)
            if (auto* s = graph::node_try_cast<graph::Node_Simulation>(node)) sim = s;
        ASSERT_NE(sim, nullptr);
        // A time step of 0 (or below, held to 0) never starts an export.
        if (!(sim->timestep > 0)) {
            EXPECT_NE(r.export_refusal, "");
        }
        if (r.export_refusal.empty()) {
            EXPECT_GT(r.total_frames, 0);
        }
        delete_project(load.project);
    }
}

TEST_F(Hostile_Projects, an_image_larger_than_gl_makes_is_refused_at_the_export_start) {
    Project_Load load = load_default_project();
    ASSERT_NE(load.project, nullptr);
    for (Node* node : load.project->graph->nodes)
        if (auto* image = graph::node_try_cast<graph::Node_Export_Image>(node)) {
            image->export_mode = graph::Export_Image_Mode::Sequence;
            image->sizes.sprite_size.v[0].value = 100000;
            image->sizes.sprite_size.v[1].value = 256;
        }
    const Run_Result r = run_setup_and_export(*load.project, 1);
    EXPECT_EQ(r.export_refusal, "The export image size is 65536 x 256; images up to 16384 x 16384 can be exported.");
    delete_project(load.project);
}

TEST_F(Hostile_Projects, a_time_step_the_simulation_cannot_take_is_named_at_the_export_start) {
    struct Case {
        double timestep;
        const char* refusal; // empty: the export starts
    } cases[] = {
        {0, "Simulation node: the time step is 0 Hz; the simulation cannot advance. Set a time step above 0."},
        // In single precision 1e300 is infinite and the simulation stood still.
        {1e300, "Simulation node: the time step is 1.0000000000000001e+300 Hz; the simulation cannot advance. "
                "Set a time step up to 1e+37 Hz."},
        {1e38, "Simulation node: the time step is 9.9999999999999998e+37 Hz; the simulation cannot advance. "
               "Set a time step up to 1e+37 Hz."},
        {1e37, ""},
        {1000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timestep);
        Project_Load load = load_default_project();
        ASSERT_NE(load.project, nullptr);
        graph::Node_Simulation* sim = nullptr;
        for (Node* node : load.project->graph->nodes)
            if (auto* s = graph::node_try_cast<graph::Node_Simulation>(node)) sim = s;
        ASSERT_NE(sim, nullptr);
        sim->timestep = c.timestep;
        const Run_Result r = run_setup_and_export(*load.project, 1);
        EXPECT_EQ(r.export_refusal, c.refusal);
        delete_project(load.project);
    }
}

} // namespace
