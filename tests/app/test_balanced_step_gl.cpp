// The shipped fire's simulation step at 128 x 128 x 256, with the big passes
// taking their work from the shared counter against the plain grids, under
// the driver thread count the binary's entries start with (LP_NUM_THREADS,
// set in CMakeLists.txt; this file makes one binary per count). At that size
// a balanced group of the old layout ran past llvmpipe's loop cap and the
// step lost work. MIREVALE_BALANCED_STEPS replaces the few steps run here
// (30 to check a longer run by hand). The three-thread binary also plays
// the shipped project's frames.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/core/app_state.h"
#include "app/core/default_project.h"
#include "app/core/project.h"
#include "app/export/export_simulation.h"
#include "app/export/export_writer.h"
#include "app/simulation_stages.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "platform/platform.h"
#include "graph/node_simulation.h"
#include "graph/registry.h"
#include "simulator/context.h"
#include "simulator/render_chain.h"
#include "simulator/shader.h"
#include "simulator/simulator_run.h"
#include "simulator/simulator_run_parts.h"
#include "step_context_options.h"
#include "support/gl_test.h"
#include "support/log_capture.h"
#include "tiny_export_project.h"
#include "../vdb/vdb_reader.h"

#if !defined(MV_BALANCED_SUITE) || !defined(MV_BALANCED_THREADS)
#error "MV_BALANCED_SUITE and MV_BALANCED_THREADS name the thread count of the binary"
#endif

namespace {

using namespace simulator;

struct MV_BALANCED_SUITE : test_support::Gl_Test {};

std::vector<uint8_t> read_chain(Simulator_Context& ctx, Texture_Name name) {
    const Texture_Swap_Chain& c = ctx.textures[size_t(name)];
    std::vector<uint8_t> bytes(size_t(c.size[0] * c.size[1] * std::max<uint32_t>(c.size[2], 1)) * 16);
    get_texture_data(ctx.textures, name, bytes, Texture_Format::RGBA, Texture_Type::Float);
    return bytes;
}

app::Project* shipped_project() {
    if (!graph::global_registry().completed) graph::init_registry();
    return app::load_default_project().project;
}

TEST_F(MV_BALANCED_SUITE, TheDefaultFireAt128x128x256StepsAsThePlainGridsDoBitForBit) {
    app::Project* project = shipped_project();
    ASSERT_NE(project, nullptr);
    for (graph::Node* node : project->graph->nodes) {
        if (auto* sim = graph::node_try_cast<graph::Node_Simulation>(node)) {
            const double voxels[3] = {128, 128, 256};
            for (int i = 0; i < 3; ++i) sim->num_voxels[i].value = sim->requested_num_voxels[i].value = voxels[i];
            sim->voxel_size = sim->requested_voxel_size = 0.1; // the shipped domain's 12.8 m
        }
    }
    Simulator_Context ctx;
    ctx.shader_base_path = "/nonexistent-shader-root";
    init_context(ctx, test_support::step_context_options());
    const int32_t threads = ctx.balanced_threads;
    ASSERT_GT(threads, 0) << "llvmpipe with GL_ARB_shader_ballot balances the big passes";
    const char* steps_text = std::getenv("MIREVALE_BALANCED_STEPS");
    const int steps = steps_text && std::atoi(steps_text) > 0 ? std::atoi(steps_text) : 3;

    auto run = [&](bool balanced) {
        ctx.balanced_threads = balanced ? threads : 0;
        sim_setup::View_Inputs view;
        view.viewport_width = view.viewport_height = 256;
        app::set_up_project_frame(*project, ctx, graph::Draw_Mode::Export, view, base::context());
        resize_volume_textures(ctx);
        clear_volume_state(ctx);
        const Step_Settings s = step_settings(ctx);
        for (int i = 0; i < steps; i++) do_step(ctx, s);
        return std::make_pair(read_chain(ctx, Texture_Name::Advection), read_chain(ctx, Texture_Name::Velocity));
    };
    const auto plain = run(false);
    const int64_t cut_before = balanced_cut_groups(ctx);
    const auto balanced = run(true);
    for (Program_Type t : {Program_Type::Advect_Combustion, Program_Type::AdvectOnly, Program_Type::Divergence,
                           Program_Type::Pressure, Program_Type::Prolongate_Single, Program_Type::Gradient}) {
        EXPECT_TRUE(ctx.programs[size_t(t)].uniforms.contains("balanced_invocations"))
            << program_type_name(t) << " ran no balanced build";
    }
    EXPECT_EQ(balanced_cut_groups(ctx), cut_before) << "a balanced group ran out of loop trips";
    EXPECT_GT(ctx.balanced_threads, 0) << "the balanced passes stay on";
    EXPECT_TRUE(plain.first == balanced.first) << "the data differs after " << steps << " steps";
    EXPECT_TRUE(plain.second == balanced.second) << "the velocity differs after " << steps << " steps";
    fini_context(ctx);
    app::delete_project(project);
}

// The shipped fire's steps with the V-cycle around the coarsest level in the
// coarse solve's one dispatch, against the same builds running its passes
// and against the general programs: the shipped 64 x 64 x 128 domain (upper
// level 15 x 15 x 31 over 7 x 7 x 15) and one whose axes all differ (15 x 23
// x 19 over 7 x 11 x 9), and with the coarse solve's cells in runs instead
// of blocks. The pressure, data and velocity must come out bit for bit the
// same, with 4 + pre + post fewer dispatches in every cycle.
TEST_F(MV_BALANCED_SUITE, TheDefaultFireStepsWithItsCoarseCycleInOneGroupAsThroughItsPassesBitForBit) {
    app::Project* project = shipped_project();
    ASSERT_NE(project, nullptr);
    Simulator_Context ctx;
    ctx.shader_base_path = "/nonexistent-shader-root";
    init_context(ctx, test_support::step_context_options());
    const int32_t threads = ctx.balanced_threads;
    constexpr int steps = 3;
    for (const std::array<double, 3>& voxels : {std::array<double, 3>{64, 64, 128}, std::array<double, 3>{64, 96, 80}}) {
        SCOPED_TRACE(testing::Message() << voxels[0] << " x " << voxels[1] << " x " << voxels[2]);
        for (graph::Node* node : project->graph->nodes) {
            if (auto* sim = graph::node_try_cast<graph::Node_Simulation>(node)) {
                for (int i = 0; i < 3; ++i) sim->num_voxels[i].value = sim->requested_num_voxels[i].value = voxels[i];
                sim->voxel_size = sim->requested_voxel_size = 0.1;
            }
        }
        struct Result {
            std::vector<uint8_t> data, velocity, pressure;
            size_t dispatches = 0;
        };
        auto run = [&](bool builds, bool in_group, bool blocks) {
            ctx.program_variants = builds;
            ctx.coarse_cycle_in_one_group = in_group;
            ctx.coarse_solve_in_blocks = blocks;
            ctx.balanced_threads = threads;
            sim_setup::View_Inputs view;
            view.viewport_width = view.viewport_height = 256;
            app::set_up_project_frame(*project, ctx, graph::Draw_Mode::Export, view, base::context());
            resize_volume_textures(ctx);
            clear_volume_state(ctx);
            const Step_Settings s = step_settings(ctx);
            std::vector<Program_Type> trace;
            ctx.dispatch_trace = &trace;
            for (int i = 0; i < steps; i++) do_step(ctx, s);
            ctx.dispatch_trace = nullptr;
            ctx.program_variants = true;
            ctx.coarse_cycle_in_one_group = true;
            ctx.coarse_solve_in_blocks = true;
            return Result{read_chain(ctx, Texture_Name::Advection), read_chain(ctx, Texture_Name::Velocity),
                          read_chain(ctx, Texture_Name::Pressure), trace.size()};
        };
        const Result general = run(false, false, false), passes = run(true, false, true),
                     in_group = run(true, true, true), in_runs = run(true, true, false);
        const Step_Settings s = step_settings(ctx);
        ASSERT_GE(multigrid_depth(s.multigrid.num_voxels, s.multigrid.max_depth), 2);
        const int64_t saved = 4 + s.multigrid.pre_smooth_iterations + s.multigrid.post_smooth_iterations;
        EXPECT_EQ(passes.dispatches - in_group.dispatches, size_t(steps * s.multigrid_iterations * saved));
        EXPECT_TRUE(general.pressure == passes.pressure) << "the builds' passes against the general programs";
        EXPECT_TRUE(passes.pressure == in_group.pressure) << "pressure";
        EXPECT_TRUE(passes.data == in_group.data) << "data";
        EXPECT_TRUE(passes.velocity == in_group.velocity) << "velocity";
        EXPECT_TRUE(general.velocity == in_group.velocity) << "velocity against the general programs";
        // The solve's cells in runs instead of blocks.
        EXPECT_EQ(in_runs.dispatches, in_group.dispatches);
        EXPECT_TRUE(in_runs.pressure == in_group.pressure) << "pressure, runs against blocks";
        EXPECT_TRUE(in_runs.data == in_group.data) << "data, runs against blocks";
        EXPECT_TRUE(in_runs.velocity == in_group.velocity) << "velocity, runs against blocks";
    }
    fini_context(ctx);
    app::delete_project(project);
}

#if MV_BALANCED_THREADS == 3
// A context with every program, for whole frames (a small emission pool).
void init_frames_context(Simulator_Context& ctx) {
    ctx.shader_base_path = "/nonexistent-shader-root";
    Context_Options options;
    options.emission_capacity = 4096;
    init_context(ctx, options);
}

// The shipped project as it plays in a 640 x 360 viewport (its own 64 x 64 x
// 128 domain, its light, the viewport's volume program): a few frames of
// step, light pass and raymarch, whose lighting volume and picture the
// balanced builds must give exactly as the plain grids do, with the group
// count the context starts with.
TEST_F(MV_BALANCED_SUITE, TheDefaultProjectsFramesLightAndDrawAsThePlainGridsDoBitForBit) {
    app::Project* project = shipped_project();
    ASSERT_NE(project, nullptr);
    Simulator_Context ctx;
    init_frames_context(ctx);
    const int32_t threads = ctx.balanced_threads;
    ASSERT_GT(threads, 0);
    constexpr int frames = 6;
    auto run = [&](bool balanced) {
        ctx.balanced_threads = balanced ? threads : 0;
        sim_setup::View_Inputs view;
        view.viewport_width = 640;
        view.viewport_height = 360;
        app::set_up_project_frame(*project, ctx, graph::Draw_Mode::Raytracer, view, base::context());
        resize_volume_textures(ctx);
        resize_render_textures(ctx, graph::Draw_Mode::Raytracer);
        clear_volume_state(ctx);
        const Step_Settings s = step_settings(ctx);
        for (int i = 0; i < frames; i++) {
            do_step(ctx, s);
            render_viewport(ctx, double(i) / 30.0);
        }
        return std::make_pair(read_chain(ctx, Texture_Name::Shadow), read_chain(ctx, Texture_Name::Render));
    };
    const auto plain = run(false);
    const int64_t cut_before = balanced_cut_groups(ctx);
    const auto balanced = run(true);
    const Program_Type volume = viewport_volume_program(ctx.settings.render_chain.unlit,
                                                        ctx.settings.render_chain.simulation_mode, ctx.soit_enabled);
    for (Program_Type t : {Program_Type::Lighting_Simple, volume, Program_Type::Advect_Combustion}) {
        EXPECT_TRUE(ctx.programs[size_t(t)].uniforms.contains("balanced_invocations"))
            << program_type_name(t) << " ran no balanced build";
    }
    EXPECT_EQ(balanced_cut_groups(ctx), cut_before) << "a balanced group ran out of loop trips";
    double light = 0;
    for (size_t i = 0; i + 4 <= plain.first.size(); i += 16) {
        float r;
        std::memcpy(&r, plain.first.data() + i, 4);
        light += r;
    }
    EXPECT_GT(light, 0.0) << "the light reaches the volume";
    EXPECT_TRUE(plain.first == balanced.first) << "the lighting volume differs";
    EXPECT_TRUE(plain.second == balanced.second) << "the picture differs";
    fini_context(ctx);
    app::delete_project(project);
}

// The tiny shipped project's image and VDB exports through the render
// callback's stages, once with plain dispatches and once balanced with
// every group counting itself cut (the spare trips raised to the driver's
// whole cap): the second run sees the cut before it hands over a cut
// frame's files, starts again from frame 0 with plain dispatches, and
// writes what the plain run wrote, the images byte for byte and the grids
// voxel for voxel.
TEST_F(MV_BALANCED_SUITE, AnExportWhoseDispatchesWereCutWritesWhatThePlainRunWrites) {
    app::Project* project = shipped_project();
    ASSERT_NE(project, nullptr);
    project->settings.export_quality = app::render_quality_preset(app::Render_Quality_Preset_Type::Low);
    test_support::make_export_tiny(*project);
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/mv-cut-export-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    std::vector<graph::Node*> nodes;
    for (graph::Node* node : project->graph->nodes)
        if (app::is_export_node(node)) nodes.push_back(node);
    ASSERT_EQ(nodes.size(), 2u);

    Simulator_Context ctx;
    init_frames_context(ctx);
    const int32_t threads = ctx.balanced_threads;
    ASSERT_GT(threads, 0);
    app::Config config;
    config.export_warn_on_overwrite = false;
    app::App_State& app = app::app_state();
    app = app::App_State{};
    app.project = project;
    app.config = &config;
    app.simulator = &ctx;

    auto run = [&](const char* name, bool balanced, int32_t spare_trips) {
        const fs::path out = folder / name;
        for (graph::Node* node : nodes) {
            if (auto* image = graph::node_try_cast<graph::Node_Export_Image>(node))
                image->filepath = (out / "image_#####.png").string();
            else
                graph::node_cast<graph::Node_Export_VDB>(node)->filepath = (out / "volume_#####.vdb").string();
        }
        ctx.balanced_threads = balanced ? threads : 0;
        ctx.balanced_spare_trips = spare_trips;
        ctx.balanced_min_invocations = balanced ? 0 : ctx.balanced_min_invocations; // the tiny grid too
        app::Export_State& state = app::export_state();
        app::Export_Environment environment = app::application_export_environment(app);
        app::export_init(state, environment, nodes, false, true);
        EXPECT_TRUE(app::export_running(state));
        for (int frame = 0; frame < 40 && app::export_running(state); ++frame) {
            app::step_project(*project, app.simulator_time, config.sync_timeline_to_sim);
            state.setup_ran = true;
            app::simulation_setup_stage(app, base::context());
            app::simulator_run_stage(app, base::context());
            app::export_update_stage(app, base::context());
        }
        EXPECT_FALSE(app::export_running(state)) << name << " did not finish";
        app::finish_export_writes(app::export_writer());
        std::map<std::string, std::string> files;
        std::error_code error;
        for (const fs::directory_entry& e : fs::directory_iterator(out, error)) {
            std::string bytes;
            if (e.path().extension() == ".png") platform::read_entire_file(e.path().string(), bytes);
            files[e.path().filename().string()] = bytes;
        }
        return files;
    };
    const auto plain = run("plain", false, 2);
    test_support::Log_Capture log;
    const auto cut = run("cut", true, 65535);
    ctx.balanced_spare_trips = 2;
    bool restarted = false;
    for (const auto& e : log.entries)
        restarted = restarted || e.message.find("the export starts again from frame 0 with plain dispatches") !=
                                     std::string::npos;
    EXPECT_TRUE(restarted) << "the cut was not seen";
    EXPECT_EQ(ctx.balanced_threads, 0) << "plain dispatches once a group was cut";
    ASSERT_EQ(plain.size(), 6u) << "three images and three volumes";
    ASSERT_EQ(cut.size(), plain.size());
    for (auto it = plain.begin(), jt = cut.begin(); it != plain.end(); ++it, ++jt) {
        SCOPED_TRACE(it->first);
        ASSERT_EQ(it->first, jt->first);
        if (fs::path(it->first).extension() == ".png") {
            EXPECT_FALSE(it->second.empty());
            EXPECT_TRUE(it->second == jt->second) << "the image differs";
            continue;
        }
        const vdb_test::Read_File a = vdb_test::read_vdb((folder / "plain" / it->first).string());
        const vdb_test::Read_File b = vdb_test::read_vdb((folder / "cut" / jt->first).string());
        ASSERT_TRUE(a.ok && b.ok) << a.error << b.error;
        ASSERT_EQ(a.grids.size(), b.grids.size());
        for (size_t g = 0; g < a.grids.size(); ++g) {
            EXPECT_EQ(a.grids[g].name, b.grids[g].name);
            EXPECT_TRUE(a.grids[g].active == b.grids[g].active) << a.grids[g].name << " differs";
        }
    }
    app = app::App_State{};
    fini_context(ctx);
    app::delete_project(project);
    std::error_code error;
    if (!HasFailure()) fs::remove_all(folder, error);
}
#endif

} // namespace
