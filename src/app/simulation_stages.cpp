/*
 * Turns application state into the simulator's input and runs one frame of it. Project settings,
 * the window's sizes and the viewport quality are copied into plain input structs, which the
 * set-up stage passes to sim_setup together with the process-wide set-up state; the run stage then
 * reads that same state, so it has to come second. The camera functions work during the run: they
 * compare two input counters in App_State and pass a taken move on through `camera_move_taken`.
 */
#include "app/simulation_stages.h"

#include "app/core/app_state.h"
#include "app/core/config.h"
#include "app/export/commandline_export.h"
#include "app/export/export_simulation.h"
#include "app/shell.h"
#include "platform/platform.h"
#include "qui2/sdl/main.h"
#include "renderer/render.h"
#include "simulator/simulator_run.h"

namespace app {

// Copies field by field, for the viewport's quality and the export's alike, so a new raymarch
// setting has no effect on the set-up until it is added here. Lighting quality and the
// checkerboard settings are not part of the result; callers copy those themselves.
sim_setup::Raymarch_Quality raymarch_quality(const Render_Quality_Settings& q) {
    sim_setup::Raymarch_Quality r;
    r.raymarch_tricubic = q.raymarch_tricubic;
    r.raymarch_tricubic_smoke = q.raymarch_tricubic_smoke;
    r.raymarch_tricubic_shadows = q.raymarch_tricubic_shadows;
    r.raymarch_tricubic_intensity = q.raymarch_tricubic_intensity;
    r.raymarch_tricubic_ambient = q.raymarch_tricubic_ambient;
    r.raymarch_HQgradients = q.raymarch_HQgradients;
    r.raymarch_step_len = q.raymarch_step_len;
    r.raymarch_dithering = q.raymarch_dithering;
    r.raymarch_dithering_intensity = q.raymarch_dithering_intensity;
    r.SDF_aa = int64_t(q.SDF_aa);
    r.SOIT_quality = int64_t(q.SOIT_quality);
    return r;
}

// Also called by the camera refresh in the middle of a run, so both paths map the project in the
// same way. The viewport's quality is not in here: it travels in View_Inputs, while the export's
// does come from the project.
sim_setup::Project_Inputs simulation_setup_inputs(const Project& project) {
    sim_setup::Project_Inputs in;
    const Project_Settings& s = project.settings;
    in.graph = project.graph;
    in.viewport_camera = get_viewport_camera_node(project);
    in.viewport_camera_is_default = in.viewport_camera == project.default_camera;
    in.preview_camera = get_current_camera_node(project);
    in.playing = project.playing;
    in.loop_region[0] = s.loop_region[0];
    in.loop_region[1] = s.loop_region[1];
    in.show_field = s.show_field;
    in.multigrid_iterations = s.multigrid_iterations;
    in.solver_iterations = s.solver_iterations;
    in.max_depth = s.max_depth;
    in.pre_smooth_iterations = s.pre_smooth_iterations;
    in.post_smooth_iterations = s.post_smooth_iterations;
    in.accelerator = s.accelerator;
    in.mip_accelerator = s.mip_accelerator;
    in.show_masking = s.show_masking;
    in.show_backplates = s.show_backplates;
    in.export_lighting_quality = s.export_quality.lighting_quality;
    in.export_quality = raymarch_quality(s.export_quality);
    in.show_simulation = s.show_simulation;
    in.show_bbox = s.show_bbox;
    in.show_shapes = s.show_shapes;
    in.view_upscale = s.view_upscale;
    in.view_slice_position = s.view_slice_position;
    in.view_temperature_scale = s.view_temperature_scale;
    in.view_scale = s.view_scale;
    in.view_scale_min = s.view_scale_min;
    in.view_axis = int64_t(s.view_axis);
    in.view_palette = int64_t(s.view_palette);
    return in;
}

void set_view_quality(sim_setup::View_Inputs& view, const Render_Quality_Settings& quality) {
    view.lighting_quality = quality.lighting_quality;
    view.checkerboard_rendering = quality.checkerboard_rendering;
    view.disable_checkerboard_part = quality.disable_checkerboard_part;
    view.quality = raymarch_quality(quality);
}

void set_up_project_frame(Project& project, simulator::Simulator_Context& ctx, graph::Draw_Mode draw_mode,
                          const sim_setup::View_Inputs& view, base::Context& thread_context) {
    sim_setup::do_simulation_setup(simulation_setup_inputs(project), view, sim_setup::global_setup_state(), ctx,
                                   draw_mode, thread_context);
}

} // namespace app

namespace app {

graph::Draw_Mode frame_draw_mode(const App_State& app) {
    // The run itself, not last frame's count: the frame after a start already renders for the export.
    if (app.running_exports > 0 || export_running(export_state())) return graph::Draw_Mode::Export;
    // Tested after the export check, so a running export gives Export even with no project open.
    if (!app.project) return graph::Draw_Mode::Raytracer;
    switch (app.project->viewport_tab) {
    case Viewport_Tab::Render: return graph::Draw_Mode::Preview;
    case Viewport_Tab::Export: return graph::Draw_Mode::Export;
    case Viewport_Tab::Debug: return graph::Draw_Mode::Debug;
    default: return graph::Draw_Mode::Raytracer;
    }
}

// The viewport size is settled in steps, each replacing the last. With a 1920x1080 window and a
// 1200x800 panel image the view is 1200x800; an armed command-line export then makes it 16x16.
void simulation_setup_stage(App_State& app, base::Context& thread_context) {
    if (!app.project || !app.simulator) return;
    sim_setup::View_Inputs view;
    if (app.platform) {
        view.viewport_width = app.platform->renderer_window_size.x;
        view.viewport_height = app.platform->renderer_window_size.y;
    }
    // The panel that shows the image asked for its size during the UI frame.
    const renderer::Image_Rect& shown = renderer::viewport_image_rect;
    // Both sides must be positive; a panel rectangle with a zero side leaves the window's size in
    // place.
    if (shown.width > 0 && shown.height > 0) {
        view.viewport_width = shown.width;
        view.viewport_height = shown.height;
    }
    // A command-line export shows no viewport: its frames between the
    // exported ones draw the smallest image rather than window-sized
    // textures (the export sizes its own images).
    if (commandline_export_armed(commandline_export_driver())) view.viewport_width = view.viewport_height = 16;
    // The overlay texture bounds the display size; without a renderer the viewport alone does.
    view.overlay_width = view.viewport_width;
    // Copied after the command-line override, so without a renderer texture the overlay shrinks to
    // 16x16 too.
    view.overlay_height = view.viewport_height;
    if (app.renderer && app.renderer->color_a) {
        view.overlay_width = app.renderer->color_a->width;
        view.overlay_height = app.renderer->color_a->height;
    }
    if (app.config) {
        set_view_quality(view, app.config->viewport_render_quality);
        view.unlit = app.config->unlit;
    }
    // An export start's restart reaches this set-up.
    hand_over_export_requests(export_simulation_frame(), sim_setup::global_setup_state(), app.simulator->settings.loop);
    set_up_project_frame(*app.project, *app.simulator, frame_draw_mode(app), view, thread_context);
    // Has to follow the set-up: done earlier, this frame's transforms would already be stored as
    // the previous ones while the set-up runs.
    sim_setup::keep_previous_transforms(app.project->graph);
    app.camera_reads += 1;
    // The set-up has just read the camera, so input up to here counts as seen; otherwise the first
    // refresh during the run would set up the same camera again.
    app.camera_input_frames_seen = app.input_yield_frames;
}

namespace {

// The camera set up again after UI frames that took input; true when it moved.
bool take_viewport_camera_move(App_State& app) {
    // With both counters at 7 there is nothing new; once a yield frame takes input and makes it 8,
    // the camera is looked at once and the seen count becomes 8.
    if (app.input_yield_frames == app.camera_input_frames_seen) return false;
    // Updated before the checks below, so input that arrives during an export or under a scripted
    // clock is dropped, not kept for a later refresh.
    app.camera_input_frames_seen = app.input_yield_frames;
    // A scripted frame clock keeps every frame's picture as it always was.
    const bool wall_clock = app.platform && app.platform->ctx && !app.platform->ctx->clock;
    if (!wall_clock || !app.project || !app.simulator || app.running_exports > 0 || export_running(export_state()))
        return false;
    return sim_setup::refresh_viewport_camera(simulation_setup_inputs(*app.project), sim_setup::global_setup_state(),
                                              *app.simulator);
}

} // namespace

void take_camera_move_of_yield_frame(App_State& app) {
    // A move already taken blocks another until `viewport_camera_refresh` has reported it.
    if (!app.platform || !app.simulator || !app.simulator->yield_takes_camera || app.camera_move_taken) return;
    if (!take_viewport_camera_move(app)) return;
    app.camera_move_taken = true;
    app.platform->skip_present = true;
}

bool simulator_stop_requested() {
    const App_State& app = app_state();
    return platform::quit_signal_received() != 0 || (app.platform && app.platform->quit);
}

bool viewport_camera_refresh(base::Context&) {
    App_State& app = app_state();
    // A pending move short-circuits the second call, so newer input stays unseen and is picked up
    // by a later refresh or the next set-up.
    const bool moved = app.camera_move_taken || take_viewport_camera_move(app);
    app.camera_move_taken = false;
    // Counted here and not where the move was taken, so a move taken at a yield counts once.
    if (moved) app.camera_reads += 1;
    return moved;
}

void simulator_run_stage(App_State& app, base::Context&) {
    if (!app.project || !app.simulator) return;
    // A grid the set-up refused is never allocated.
    if (!sim_setup::global_setup_state().grid_refusal.empty()) return;
    simulator::do_simulation(*app.simulator, frame_draw_mode(app), app.project->time);
    // The early returns above leave the previous simulated time standing.
    app.simulator_time = app.simulator->settings.loop.time_in_seconds;
}

} // namespace app
