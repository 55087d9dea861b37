#pragma once
// The per-frame simulation set-up: translates the node graph and the
// transport requests into the simulator's settings area, its uniform
// records and the arrays behind its shader-storage buffers. Runs on the
// main thread with the GL context current, before the simulator's frame.

#include <array>
#include <cstdint>
#include <string>

#include "base/context.h"
#include "graph/enums.h"
#include "graph/graph.h"
#include "graph/node_camera.h"
#include "graph/node_collider.h"
#include "graph/node_emitter.h"
#include "graph/node_simulation.h"
#include "simulator/context.h"

namespace sim_setup {

// The raymarching quality the render passes read (viewport or export).
struct Raymarch_Quality {
    bool raymarch_tricubic = true, raymarch_tricubic_smoke = true, raymarch_tricubic_shadows = true;
    double raymarch_tricubic_intensity = 1.0;
    bool raymarch_tricubic_ambient = true, raymarch_HQgradients = true;
    double raymarch_step_len = 0.25;
    bool raymarch_dithering = true;
    double raymarch_dithering_intensity = 0.25;
    int64_t SDF_aa = 1;       // 0 none, 1 FXAA
    int64_t SOIT_quality = 1; // 0 low, 1 high
};

// What the set-up reads of the open project.
struct Project_Inputs {
    graph::Graph_Context* graph = nullptr;
    // The Camera node with the project's current camera id, else the
    // project's default camera (null only without a Camera type).
    graph::Node* viewport_camera = nullptr;
    bool viewport_camera_is_default = true;
    // The camera of the Render node's capture preview (null: none).
    graph::Node* preview_camera = nullptr;
    bool playing = false;
    double loop_region[2] = {0, 128.0 / 60.0}; // seconds
    int64_t show_field = 0;
    int64_t multigrid_iterations = 1, solver_iterations = 100, max_depth = 4, pre_smooth_iterations = 1,
            post_smooth_iterations = 1;
    bool accelerator = true, mip_accelerator = true;
    bool show_masking = false;
    bool show_backplates = true;
    int64_t export_lighting_quality = 2;
    Raymarch_Quality export_quality;
    bool show_simulation = true, show_bbox = false, show_shapes = true, view_upscale = true;
    double view_slice_position = 50, view_temperature_scale = 4000, view_scale = 1, view_scale_min = 0;
    int64_t view_axis = 1, view_palette = 0;
};

// What the set-up reads of the window: the viewport panel, the overlay
// texture and the viewport's quality settings.
struct View_Inputs {
    int32_t viewport_width = 0, viewport_height = 0;
    int32_t overlay_width = 0, overlay_height = 0;
    int64_t lighting_quality = 2;
    bool checkerboard_rendering = false;
    bool disable_checkerboard_part = false;
    Raymarch_Quality quality;
    bool unlit = false; // the viewport's unlit mode
};

// Transport requests and whether a set-up has run since start-up. The
// transport commands set `pending_simulation_command`: 1 soft reset
// ("reset"), 2 hard reset ("hard-reset", and the start of an export),
// 3 one step ("step-once"); the next set-up consumes it.
struct Setup_State {
    int64_t pending_simulation_command = 0;
    bool setup_has_run = false;
    // Why the Simulation node's grid cannot be made here (empty: it can);
    // while set, the set-up leaves the simulator's settings alone and the
    // simulator frame does not run. `checked_grid` is the grid last checked
    // (voxel counts, upscaling, looping and blending modes), so the check
    // and its log line run once per change.
    std::string grid_refusal;
    std::array<double, 6> checked_grid{-1, -1, -1, -1, -1, -1};
    // An export start asks the next set-up to reset the looping sync state
    // (with Loop_Simulation); consumed with the pending command.
    bool sync_state_reset_pending = false;
    // The view and draw mode of the last set-up, and whether it set up a
    // camera from them (for `refresh_viewport_camera`).
    View_Inputs view;
    graph::Draw_Mode draw_mode = graph::Draw_Mode::Raytracer;
    bool camera_set_up = false;
};
inline constexpr int64_t command_soft_reset = 1;
inline constexpr int64_t command_hard_reset = 2;
inline constexpr int64_t command_step_once = 3;

// The application's one state (main thread only).
Setup_State& global_setup_state();

// Why the grid of `sim` (its voxel counts, upscaling and looping modes)
// cannot be simulated: a voxel count that is no whole number from 17 up, a
// texture beyond `max_3d_texture_size` texels per axis (0: not known, not
// checked), or chains of `textures`' formats taking more than half of
// `memory_limit` bytes; the text names the node and the size. Empty when it
// can. Nothing is allocated.
std::string simulation_grid_refusal(const graph::Node_Simulation& sim, const simulator::Texture_Chain_Table& textures,
                                    int32_t max_3d_texture_size, int64_t memory_limit);

// Whether no frame of a run over `graph`, left as it is, can read the
// turbulence coordinates: every Simulation node's three turbulence amounts
// are 0 or less and every Volume node's modulations inactive, none of them
// keyed or fed by a pin. A run whose graph nobody edits may then promise
// the simulator so (advected_coords_unread).
bool graph_never_reads_advected_coords(const graph::Graph_Context& graph);

void do_simulation_setup(const Project_Inputs& project, const View_Inputs& view, Setup_State& state,
                         simulator::Simulator_Context& ctx, graph::Draw_Mode draw_mode, base::Context& thread_context);

// The viewport's camera set up again within the frame, from the camera node
// as it is now (a UI frame run inside the render may have moved it), with
// the view and draw mode of the frame's set-up; nothing else of the frame
// changes (its checkerboard parity, its step, its clock). True when what
// the render reads of the camera changed: the settings block then holds
// the new camera. False, with the block as it was, when nothing changed,
// when the last set-up set up no viewport camera, when the camera's values
// are no finite numbers, or when its backplate, the aspects or the image
// sizes would change too (the frame's textures are made for them): the
// next set-up takes those.
bool refresh_viewport_camera(const Project_Inputs& project, const Setup_State& state,
                             simulator::Simulator_Context& ctx);

// Copies the current position, rotation and quaternion of every Shape:
// Primitive, Shape: Burst, Shape: Particles, Emitter and Collider node into
// its previous ones, so the next set-up sees this frame's transform as the
// previous one.
void keep_previous_transforms(graph::Graph_Context* graph);

// [SECTION] Pieces of the set-up, callable on their own

// Requested size to applied size: each axis truncated, rounded up to a
// multiple of 32, at least 32.
void apply_requested_resolution(graph::Node_Simulation& simulation);
// The world origin's place in the domain, per axis (metres).
void update_zero_position(graph::Node_Simulation& simulation);

// What the request and clock logic reads besides the settings block.
struct Clock_Inputs {
    simulator::Simulation_Looping_Mode looping_mode = simulator::Simulation_Looping_Mode::No_Looping;
    simulator::Blending_Mode blending_mode = simulator::Blending_Mode::First_Interval;
    float timestep = 60;
    bool playing = false;
    bool freeze_simulation = false;
    bool fast_upscaler = false;
};
// Clears the requests that act once (resets, steps and the looping
// copies); the display choices and the owed hard reset stay.
void clear_one_shot_requests(simulator::Step_Requests& requests);
// Decides the frame's requests from the pending command, advances the
// frame counter, the clock and the loop; consumes the command.
void advance_requests_and_clock(const Clock_Inputs& in, Setup_State& state, simulator::Step_Requests& requests,
                                simulator::Loop_State& loop);
// loop_start and loop_end from the loop region (seconds) at `timestep` Hz.
void set_loop_bounds(const double loop_region[2], double timestep, simulator::Loop_State& loop);

// Resizes the vector-field chain to the single enabled Force: Vector Field
// node's grid and uploads its vectors when its file name or contents changed;
// a grid whose vector count differs from its size is not uploaded.
void upload_vector_field(graph::Graph_Context* graph, simulator::Simulator_Context& ctx);

simulator::Light_Data light_data_from_node(graph::Node* light, base::Context& thread_context);

void do_setup_camera(simulator::Simulator_Context& ctx, const graph::Node_Camera& camera, float image_width,
                     float image_height, float offset_x, float offset_y);

// Emitters, their forces and the simulation values; then the renderer's copy.
void do_setup_advection(graph::Graph_Context* graph, simulator::Simulator_Context& ctx,
                        simulator::Simulation_Settings_Block& settings, base::Context& thread_context);
void do_setup_gradient(graph::Graph_Context* graph, simulator::Simulator_Context& ctx,
                       simulator::Simulation_Settings_Block& settings, base::Context& thread_context);

simulator::Emitter emitter_record(const graph::Node_Emitter& emitter);
simulator::Collider collider_record(const graph::Node_Collider& collider);
void fill_simulation_words(const graph::Node_Simulation& simulation, bool collider_upstream, int64_t frame,
                           simulator::Simulation_Uniforms& u);

} // namespace sim_setup
