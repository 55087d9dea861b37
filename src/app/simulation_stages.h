#pragma once
// The render callback's simulation stages: the set-up (the open project and
// the window's view values handed to sim_setup) and the simulator's run,
// with the camera refresh the simulator asks for between its passes.

#include "app/core/project.h"
#include "base/context.h"
#include "graph/enums.h"
#include "sim_setup/simulator_setup.h"
#include "simulator/context.h"

namespace app {

// What the set-up reads of the project: graph, cameras, play flag, loop
// region and the project settings it copies.
sim_setup::Project_Inputs simulation_setup_inputs(const Project& project);

// Runs the set-up for this frame with the process-wide request state
// (`sim_setup::global_setup_state()`); `view` holds the viewport panel's
// size, the overlay texture's size and the viewport quality settings.
void set_up_project_frame(Project& project, simulator::Simulator_Context& ctx, graph::Draw_Mode draw_mode,
                          const sim_setup::View_Inputs& view, base::Context& thread_context);

sim_setup::Raymarch_Quality raymarch_quality(const Render_Quality_Settings& quality);
struct App_State;

// What the frame renders: `Export` while an export runs, otherwise the
// viewport section's tab (Viewport, Render, Export, Debug).
graph::Draw_Mode frame_draw_mode(const App_State& app);

// The render callback's first stage: the set-up for this frame with the
// window's drawable size as the viewport, the configuration's viewport
// quality and unlit mode; then this frame's shape, emitter and collider
// transforms become the next frame's previous ones.
void simulation_setup_stage(App_State& app, base::Context& thread_context);

// The render callback's second stage: the simulator frame (resizes, resets,
// steps, looping, render of this frame's draw mode) at the project time;
// the simulated time it reached drives the next step callback's clock.
void simulator_run_stage(App_State& app, base::Context& thread_context);

// The simulator's `camera_refresh`: on the real clock and while no export
// runs, after a UI frame run by a yield that took a key, a button or the
// wheel (not pointer motion alone, whose frames during a camera drag would
// make every render start again), the viewport's camera
// set up again (`sim_setup::refresh_viewport_camera`); true when it moved.
// A move counts as a camera read (`App_State::camera_reads`).
bool viewport_camera_refresh(base::Context& thread_context);
// The simulator's `stop_requested` in the window: a quit signal came, or a
// UI frame (one run at a yield too) decided to quit. The frame in progress
// then leaves its remaining passes out, so the program ends after the pass
// in progress instead of after the whole render.
bool simulator_stop_requested();
// At the end of a UI frame run by a yield of the viewport render that can
// take a moved camera: takes the move now (as `viewport_camera_refresh`
// would after the frame, which then reports it) and leaves the frame
// unshown. The render starts again at once with the new camera, and the
// next regular frame shows its picture with this frame's changes: showing
// the old picture first held the new one back by a frame's drawing and swap.
void take_camera_move_of_yield_frame(App_State& app);

// The viewport's quality settings as the set-up reads them (the unlit mode
// is the caller's to set).
void set_view_quality(sim_setup::View_Inputs& view, const Render_Quality_Settings& quality);

} // namespace app
