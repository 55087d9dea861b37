// The frame's simulator set-up: resolution, zero point and clock, then the
// steps that fill the settings block, in the order do_simulation_setup runs
// them. The lights and the camera are set up in setup_lights_camera.cpp;
// the emitter, collider and simulation records, the shape lists and the
// emitters' particle settings in setup_records.cpp; the look in
// simulator_render_setup.cpp.
//
// [SECTION] Resolution, zero point, clock
// [SECTION] The frame's steps
// [SECTION] The frame's set-up

#include "sim_setup/simulator_setup.h"

#include "base/hash.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graph/node_animation.h"
#include "graph/node_capture.h"
#include "graph/node_force_vector_field.h"
#include "graph/node_force_vorticles.h"
#include "graph/node_ground.h"
#include "graph/node_light_directional.h"
#include "graph/node_scene.h"
#include "graph/node_shading.h"
#include "graph/node_shape_burst.h"
#include "graph/node_shape_particles.h"
#include "graph/node_shape_primitive.h"
#include "graph/node_skybox.h"
#include "graph/node_volume.h"
#include "sim_setup/node_value_copies.h"
#include "sim_setup/sim_setup_internal.h"
#include "sim_setup/simulator_render_setup.h"
#include "sim_setup/simulator_setup_particles.h"
#include "sim_setup/transforms.h"
#include "platform/platform.h"
#include "simulator/render_chain.h"
#include "simulator/texture.h"

namespace sim_setup {

using namespace graph;
using simulator::Simulation_Looping_Mode;
using simulator::Simulator_Context;

Setup_State& global_setup_state() {
    static Setup_State state;
    return state;
}

// [SECTION] Resolution, zero point, clock

bool graph_never_reads_advected_coords(const graph::Graph_Context& graph) {
    // A parameter that keeps its stored value all through a run.
    auto fixed = [](const Node* node, std::string_view name) {
        auto it = node->info->parameter_name_map.find(name);
        return it != node->info->parameter_name_map.end() &&
               graph::get_parameter_override(node, it->second) == graph::Parameter_Override::None;
    };
    for (const Node* node : graph.nodes) {
        if (node->variant.tag == Node_Kind::Simulation) {
            const auto* sim = graph::node_cast<Node_Simulation>(node);
            for (std::string_view name : {"turbulence_advection", "turbulence_smoke", "turbulence_temperature"})
                if (!fixed(node, name)) return false;
            // Each at most 0 (not only their sum), so no rounding of the
            // copies can make the frame's sum positive; NaN reads.
            if (!(sim->turbulence_advection <= 0 && sim->turbulence_smoke <= 0 && sim->turbulence_temperature <= 0))
                return false;
        } else if (node->variant.tag == Node_Kind::Volume) {
            const auto* volume = graph::node_cast<graph::Node_Volume>(node);
            for (size_t i = 0; i < volume->modulations.size(); ++i)
                if (volume->modulations[i].active || !fixed(node, base::format("modulations.%zu.active", i)))
                    return false;
        }
    }
    return true;
}

std::string simulation_grid_refusal(const Node_Simulation& sim, const simulator::Texture_Chain_Table& textures,
                                    int32_t max_3d_texture_size, int64_t memory_limit) {
    const std::string name = sim.node.label.empty() ? sim.node.info->label : sim.node.label;
    const double* n = &sim.num_voxels[0].value;
    const std::string size = base::format("%.17g x %.17g x %.17g", n[0], n[1], n[2]);
    // The coarsest multigrid level is a sixteenth of the grid: 17 voxels
    // give it one texel. A count past 2^24 is refused before any product.
    for (int i = 0; i < 3; ++i)
        if (!(n[i] >= 17 && n[i] <= double(1 << 24)) || n[i] != std::trunc(n[i]))
            return base::format("%s node: a grid of %s voxels cannot be simulated; each axis needs a whole number of "
                                "17 to %d voxels",
                                name.c_str(), size.c_str(), 1 << 24);
    simulator::Simulation_Settings_Block trial;
    for (int i = 0; i < 3; ++i) trial.num_voxels[i] = int64_t(n[i]);
    trial.upscaling = simulator::Upscaler_Setting(sim.upscaling);
    trial.looping_mode = simulator::Simulation_Looping_Mode(sim.looping_mode);
    trial.blending_mode = simulator::Blending_Mode(sim.blending_mode);
    const simulator::Volume_Sizes sizes = simulator::volume_texture_sizes(trial);
    for (size_t i = 0; i < sizes.count; i++) {
        const auto& t = sizes.items[i].size;
        if (max_3d_texture_size > 0 && (std::max({t[0], t[1], t[2]}) > max_3d_texture_size))
            return base::format("%s node: a grid of %s voxels cannot be simulated; it needs a texture of %d x %d x %d "
                                "and this GPU makes them up to %d per axis",
                                name.c_str(), size.c_str(), t[0], t[1], t[2], max_3d_texture_size);
    }
    const int64_t bytes = simulator::volume_texture_bytes(textures, sizes);
    if (bytes > memory_limit / 2)
        return base::format("%s node: a grid of %s voxels cannot be simulated; it needs %.1f GiB of textures and "
                            "this machine has %.1f GiB to give",
                            name.c_str(), size.c_str(), double(bytes) / double(1ll << 30),
                            double(memory_limit) / double(1ll << 30));
    return {};
}

namespace {

// Checks the grid the node asks for when it changed; logs a refusal once.
bool simulation_grid_ok(const Node_Simulation& sim, Setup_State& state, const Simulator_Context& ctx) {
    const std::array<double, 6> grid{sim.num_voxels[0].value, sim.num_voxels[1].value, sim.num_voxels[2].value,
                                     double(sim.upscaling), double(sim.looping_mode), double(sim.blending_mode)};
    if (std::memcmp(grid.data(), state.checked_grid.data(), sizeof grid) != 0) {
        state.checked_grid = grid;
        state.grid_refusal =
            simulation_grid_refusal(sim, ctx.textures, ctx.max_3d_texture_size, platform::memory_limit_bytes());
        if (!state.grid_refusal.empty()) LOG_ERROR("%s", state.grid_refusal.c_str());
    }
    return state.grid_refusal.empty();
}

} // namespace

void apply_requested_resolution(Node_Simulation& sim) {
    if (!sim.should_apply_new_resolution) return;
    for (int i = 0; i < 3; ++i) {
        // Past 2^24 the grid is refused anyway; the bound keeps the rounding in range.
        int64_t n = std::min<int64_t>(truncate(sim.requested_num_voxels[i].value), int64_t(1) << 30);
        int64_t up = n <= 0 ? 0 : (n + 31) / 32 * 32;
        sim.num_voxels[i].value = double(std::max<int64_t>(32, up));
    }
    sim.minimum_bounds = sim.requested_minimum_bounds;
    sim.maximum_bounds = sim.requested_maximum_bounds;
    sim.voxel_size = sim.requested_voxel_size;
    sim.upscaling = sim.requested_upscaling;
    sim.should_apply_new_resolution = false;
}

void update_zero_position(Node_Simulation& sim) {
    const Zero_Positioning z[3] = {sim.zero_position_x, sim.zero_position_y, sim.zero_position_z};
    for (int i = 0; i < 3; ++i) {
        const double size = sim.num_voxels[i].value * sim.voxel_size;
        const double f = z[i] == Zero_Positioning::Center ? 0.5 : z[i] == Zero_Positioning::Max ? 1.0 : 0.0;
        sim.zero_position_in_units[i] = size * f;
    }
}

void set_loop_bounds(const double loop_region[2], double timestep, simulator::Loop_State& loop) {
    loop.loop_start = round_half_away(loop_region[0] * timestep);
    loop.loop_end = round_half_away(loop_region[1] * timestep);
    // An empty or inverted region loops over its first frame alone.
    if (loop.loop_end < loop.loop_start) loop.loop_end = loop.loop_start;
}

void clear_one_shot_requests(simulator::Step_Requests& r) {
    r.hard_reset = r.soft_reset = r.step = false;
    r.looping_step = r.capture_sync_state = r.reset_sync_state = r.blend_loop = false;
}

void advance_requests_and_clock(const Clock_Inputs& in, Setup_State& state, simulator::Step_Requests& r,
                                simulator::Loop_State& l) {
    const int64_t c = state.pending_simulation_command;
    const bool looping = in.looping_mode == Simulation_Looping_Mode::Loop_Simulation;
    r.hard_reset = (r.hard_reset_pending || !state.setup_has_run) ? true : c == command_hard_reset;
    r.soft_reset = c == command_soft_reset;
    r.hard_reset_pending = false;
    if (r.soft_reset && !(looping && l.frame > l.loop_end)) r.hard_reset = true;
    if (in.looping_mode == Simulation_Looping_Mode::Repeat_Simulation && l.frame >= l.repeat_frames) r.hard_reset = true;
    if (r.hard_reset) r.soft_reset = false;
    // A time step of zero or less (or not a number) advances nothing.
    const bool can_step = in.timestep > 0 && std::isfinite(in.timestep);
    r.step = (c == command_step_once || in.playing) && !r.hard_reset && !r.soft_reset && can_step;
    state.pending_simulation_command = 0;
    const bool sync_reset_asked = state.sync_state_reset_pending;
    state.sync_state_reset_pending = false;
    // A frozen simulation keeps its frame and clock (so a repeat never
    // comes due either); only a loop runs on through a freeze.
    if (in.freeze_simulation && !looping) r.step = false;
    if (r.hard_reset) {
        l.frame = 0;
        l.time_in_seconds = 0;
    } else if (r.soft_reset) {
        l.frame = l.loop_end + 1;
        l.time_in_seconds = l.previous_loop_start_time;
        l.loop_start_time = l.cached_loop_start_time;
    } else if (r.step) {
        l.frame += 1;
        l.time_in_seconds += double(1.0f / in.timestep);
    }
    r.freeze_simulation = in.freeze_simulation;
    r.fast_upscaler = in.fast_upscaler;
    const bool any = r.soft_reset || r.hard_reset || r.step;
    if (looping) {
        const int64_t d = std::max<int64_t>(l.frame - l.loop_start, 0);
        const int64_t length = std::max<int64_t>(l.loop_end - l.loop_start + 1, 1);
        l.loop_iteration = d / length;
        l.loop_position = d % length;
        l.loop_display_frame = std::min(l.frame, l.loop_start) + l.loop_position;
        const int64_t span = l.loop_end - l.loop_start;
        l.loop_blend = span > 0 ? float(l.loop_position) / float(span) : 0.0f;
        if (l.frame >= l.loop_start && l.loop_position == 0) {
            if (l.loop_iteration != 0) {
                l.previous_loop_start_time = l.loop_start_time;
                l.loop_start_time = l.cached_loop_start_time;
                l.time_in_seconds = l.cached_loop_start_time;
                LOG_INFO("%lld Reverted time intervals %g %g", (long long)l.frame, l.cached_loop_start_time,
                         l.previous_loop_start_time);
            } else {
                l.cached_loop_start_time = l.loop_start_time = l.time_in_seconds;
                LOG_INFO("%lld Cached first time interval time: %g", (long long)l.frame, l.cached_loop_start_time);
            }
        }
    } else {
        l.loop_iteration = 0;
        l.loop_position = 0;
        l.loop_display_frame = l.frame;
        l.loop_blend = 0;
    }
    const bool at_start = l.frame >= l.loop_start && l.loop_position == 0;
    const bool first = l.loop_iteration == 0;
    if (looping) {
        r.looping_step = r.step && l.frame >= l.loop_start;
        r.reset_sync_state = (r.looping_step && at_start) || sync_reset_asked;
        r.capture_sync_state = (r.hard_reset || r.step) && at_start && first;
        r.blend_loop = any && !first;
    } else {
        r.looping_step = r.reset_sync_state = r.capture_sync_state = r.blend_loop = false;
    }
    r.show_sync_state =
        looping && in.blending_mode == simulator::Blending_Mode::First_Interval && l.frame >= l.loop_start;
    r.show_blend_state = looping && in.blending_mode == simulator::Blending_Mode::Static_Blend && l.frame > l.loop_end;
    state.setup_has_run = true;
}

// [SECTION] The frame's steps

namespace {

template <class T> void keep_transform(Node* n) {
    if (auto* r = node_try_cast<T>(n)) {
        r->previous_position = r->position;
        r->previous_rotation = r->rotation;
        r->previous_q_rotation = r->q_rotation;
    }
}

// The nodes every frame needs, and the single Vorticles force.
struct Frame_Nodes {
    Node_Simulation* sim = nullptr;
    Node_Volume* volume = nullptr;
    Node_Scene* scene = nullptr;
    Node_Shading* shading = nullptr;
    Node_Capture* render = nullptr;
    Node_Force_Vorticles* vorticles = nullptr;
};

// False when one of the Simulation, Volume, Scene, Shading and Render nodes
// is missing.
bool find_frame_nodes(Graph_Context* graph, Frame_Nodes& n) {
    n.sim = get_single_node<Node_Simulation>(graph);
    n.volume = get_single_node<Node_Volume>(graph);
    n.scene = get_single_node<Node_Scene>(graph);
    n.shading = get_single_node<Node_Shading>(graph);
    n.render = get_single_node<Node_Capture>(graph);
    n.vorticles = get_single_node<Node_Force_Vorticles>(graph);
    return n.sim && n.volume && n.scene && n.shading && n.render;
}

// The sky upstream of the Scene node with its sun, and the ground.
void set_up_sky_and_ground(Node_Scene& scene, simulator::Shading_Environment_Block& env,
                           base::Context& thread_context) {
    auto* sky = find_connected<Node_Skybox>(&scene.node, Node_Traversal_Direction::Upstream);
    env.skybox_present = sky != nullptr;
    if (sky) {
        copy_skybox(*sky, env);
        auto* sun = find_connected<Node_Light_Directional>(&sky->node, Node_Traversal_Direction::Upstream);
        env.sun_present = sun != nullptr;
        if (sun) env.sun = light_data_from_node(&sun->node, thread_context).directional;
        else env.sun.intensity = 0;
    } else {
        env.sun_present = false;
        env.background_style = 0;
    }
    auto* ground = find_connected<Node_Ground>(&scene.node, Node_Traversal_Direction::Upstream);
    env.ground_present = ground != nullptr;
    if (ground) copy_ground(*ground, env);
    else env.ground_style = 0;
}

// The shading environment: the Shading node's values, the lights, the sky
// and the ground.
void set_up_environment(Graph_Context* graph, const Frame_Nodes& n, simulator::Shading_Environment_Block& env,
                        base::Context& thread_context) {
    env.shading_present = true;
    copy_shading_environment(*n.shading, env);
    collect_lights(graph, *n.shading, *n.scene, env, thread_context);
    set_up_sky_and_ground(*n.scene, env, thread_context);
}

// What the viewport shows besides the volume: the vorticles of the selected
// Vorticles node, the masking, the rendering style.
void set_up_views(Graph_Context* graph, const Project_Inputs& project, const Node_Scene& scene,
                  simulator::Simulation_Settings_Block& s) {
    Node* current = nullptr;
    for (Node* n : graph->nodes)
        if (n && n->id == graph->selected_node_id) current = n;
    auto* current_vorticles = node_try_cast<Node_Force_Vorticles>(current);
    s.backplate.show_vorticles = current_vorticles && current_vorticles->vorticles_active &&
                                 current_vorticles->vorticles_view && s.vorticles.vorticles_active;
    s.backplate.show_masking = project.show_masking;
    s.backplate.rendering_style = uint8_t(scene.rendering_style);
}

// The simulation's domain, grid and solver, the checkerboard and the
// lighting quality. A grid of another size or upscaling gets new storage
// for the whole state (cleared to 0): the frame restarts from a hard reset,
// its clock and particles with it, rather than stepping on from an empty
// grid at the old time.
void set_up_domain(const Project_Inputs& project, const View_Inputs& view, Draw_Mode draw_mode,
                   const Setup_State& state, const Node_Simulation& sim, const Node_Scene& scene,
                   simulator::Simulation_Settings_Block& s) {
    copy_domain(sim, s.domain);
    const std::array<int64_t, 3> grid{truncate(sim.num_voxels[0].value), truncate(sim.num_voxels[1].value),
                                      truncate(sim.num_voxels[2].value)};
    const auto upscaling = simulator::Upscaler_Setting(sim.upscaling);
    if (state.setup_has_run && (grid != s.num_voxels || upscaling != s.upscaling)) s.requests.hard_reset_pending = true;
    s.num_voxels = grid;
    s.upscaling = upscaling;
    s.show_field = project.show_field;
    s.domain.multigrid_iterations = project.multigrid_iterations;
    s.domain.solver_iterations = project.solver_iterations;
    s.domain.max_depth = project.max_depth;
    s.domain.pre_smooth_iterations = project.pre_smooth_iterations;
    s.domain.post_smooth_iterations = project.post_smooth_iterations;
    s.domain.checkerboard = view.checkerboard_rendering &&
                            !(view.disable_checkerboard_part && s.volume.main_rendering_mode != 0);
    s.domain.disable_checkerboard_part = view.disable_checkerboard_part;
    s.accelerator = project.accelerator;
    s.mip_accelerator = project.mip_accelerator;
    s.viewport_lighting_quality = view.lighting_quality;
    s.export_lighting_quality = project.export_lighting_quality;
    const int64_t q = draw_mode == Draw_Mode::Raytracer ? s.viewport_lighting_quality : s.export_lighting_quality;
    s.lighting_divider = int32_t(4 >> std::clamp<int64_t>(q, 0, 2));
    s.domain.bloom_intensity = float(scene.bloom_intensity);
}

// The Vorticles node's values when it is linked to the Simulation node
// (either way round); otherwise the vorticles are off.
void set_up_vorticles(Node_Force_Vorticles* vorticles, Node_Simulation& sim, simulator::Vorticles_Values& out) {
    bool vorticles_linked = false;
    if (vorticles) {
        for (Output_Pin* o : vorticles->node.outputs)
            for (Input_Pin* in : o->links)
                if (in->parent == &sim.node) vorticles_linked = true;
        for (Input_Pin* in : vorticles->node.inputs)
            for (Output_Pin* o : in->links)
                if (o->parent == &sim.node) vorticles_linked = true;
    }
    if (vorticles_linked) copy_vorticles(*vorticles, sim, out);
    else out.vorticles_active = false;
}

// The simulation mode (a new one owes a hard reset), the Render node, the
// looping and advection modes, the loop bounds and the particle physics.
void set_up_mode_and_loop(const Project_Inputs& project, const Node_Simulation& sim, const Node_Capture& render,
                          simulator::Simulation_Settings_Block& s) {
    s.mode_shading.timestep = float(sim.timestep);
    if (s.mode_shading.simulation_mode != uint8_t(sim.simulation_mode)) s.requests.hard_reset_pending = true;
    s.mode_shading.simulation_mode = uint8_t(sim.simulation_mode);
    copy_render_node(render, s.render);
    s.looping_mode = simulator::Simulation_Looping_Mode(sim.looping_mode);
    s.blending_mode = simulator::Blending_Mode(sim.blending_mode);
    s.loop.blending_curve = uint8_t(sim.blending_curve);
    s.loop.advection_mode = uint8_t(sim.advection_mode);
    s.loop.advection_accuracy = uint8_t(sim.advection_accuracy);
    s.loop.advect_BFECC_velocity = sim.advect_BFECC_velocity;
    set_loop_bounds(project.loop_region, sim.timestep, s.loop);
    s.loop.repeat_frames = truncate(sim.repeat_frames.value);
    copy_particle_physics(sim, s.particle_physics);
}

// The frame's requests, frame counter and clock.
void advance_clock(const Project_Inputs& project, const Node_Simulation& sim, Setup_State& state,
                   simulator::Simulation_Settings_Block& s) {
    Clock_Inputs clock;
    clock.looping_mode = s.looping_mode;
    clock.blending_mode = s.blending_mode;
    clock.timestep = s.mode_shading.timestep;
    clock.playing = project.playing;
    clock.freeze_simulation = sim.freeze_simulation;
    clock.fast_upscaler = sim.fast_upscaler;
    advance_requests_and_clock(clock, state, s.requests, s.loop);
}

// The imported animation: the simulator's record, with the settings of the
// single enabled Import node; without one only its flag goes.
void set_up_animation(Graph_Context* graph, Simulator_Context& ctx) {
    simulator::Simulation_Settings_Block& s = ctx.settings;
    auto* import = get_single_node<Node_Animation>(graph);
    s.has_animation = import != nullptr;
    s.animation = import ? &ctx.animation_data : nullptr;
    if (import) copy_animation_settings(*import, ctx.animation_data);
    else ctx.animation_data.has_animation = false;
}

// The camera, and the view and draw mode it was set up with (for
// refresh_viewport_camera).
void set_up_frame_camera(const Project_Inputs& project, const View_Inputs& view, Draw_Mode draw_mode,
                         Simulator_Context& ctx, Setup_State& state) {
    setup_camera(project, view, ctx, draw_mode);
    state.view = view;
    state.draw_mode = draw_mode;
    state.camera_set_up = true;
}

// A hard reset starts the Shape: Particles nodes' particle systems and the
// burst triggers afresh.
void reset_shape_particles(Graph_Context* graph, Simulator_Context& ctx) {
    ctx.particles.burst_triggers = {};
    for (Node* n : get_nodes_of_type(graph, Node_Kind::Shape_Particles)) {
        auto* p = node_cast<Node_Shape_Particles>(n);
        p->has_bursted = true;
        p->particles_emission_accumulation = 0;
        p->time_before_next_burst = 0;
        p->simulation_particles.clear();
    }
    ctx.settings.shape_particles.clear();
}

// What the particle passes read, from this frame's values, with the camera.
void publish_particle_settings(simulator::Simulation_Settings_Block& s) {
    simulator::Particle_Settings& p = s.particles;
    p.particle_pool_size = s.volume.particle_pool_size;
    p.part_display_scale = s.volume.part_display_scale;
    p.part_lighting_scale = s.volume.part_lighting_scale;
    p.part_advection_chaos = s.particle_physics.part_advection_chaos;
    p.part_substepping = s.particle_physics.part_substepping;
    p.part_tricubic_advection = s.particle_physics.part_tricubic_advection;
    p.part_gravity_intensity = s.particle_physics.part_gravity_intensity;
    p.part_velocity_damping = s.particle_physics.part_velocity_damping;
    p.part_bound_type = s.particle_physics.part_bound_type;
    p.part_ground_type = s.particle_physics.part_ground_type;
    p.timestep = s.mode_shading.timestep;
    p.voxel_size = s.domain.voxel_size;
    std::copy_n(s.domain.zero_position_in_units, 3, p.zero_position_in_units.data());
    p.lighting_divider = s.lighting_divider;
    p.gradient_flags = (p.gradient_flags & ~3u) | (s.render_values.gradient_flags & 3u);
    publish_camera(s);
}

// What the lighting passes read, from this frame's values.
void publish_lighting_settings(simulator::Simulation_Settings_Block& s,
                               const simulator::Shading_Environment_Block& env) {
    simulator::Lighting_Settings& l = s.lighting;
    l.lighting_quality_multiplier = s.lighting_divider;
    l.voxel_size = s.domain.voxel_size;
    l.shadowing_scattering = env.shadowing_scattering;
    l.scattering_radius = env.scattering_radius;
    l.scattering_attenuation = env.scattering_attenuation;
    std::copy_n(env.scattering_tinting, 3, l.scattering_tinting.data());
    l.scattering_occlusion = env.scattering_occlusion;
    l.shading_present = env.shading_present;
    l.direct_contribution_scattering = s.render_values.direct_contribution_scattering;
    l.shadowing_intensity = env.shadowing_intensity;
    l.shapes_shadowing_intensity = env.shapes_shadowing_intensity;
    l.shadow_softness = env.shadow_softness;
    l.max_shadow_density = env.max_shadow_density;
    std::copy_n(env.extinction_color, 3, l.extinction_color.data());
    l.powder_intensity = env.powder_intensity;
    l.mopf_attenuation = env.mopf_attenuation;
    l.mopf_contribution = env.mopf_contribution;
    l.mopf_phase_attenuation = env.mopf_phase_attenuation;
    l.mopf_phase_excentricity = env.mopf_phase_excentricity;
    // A shader loop count: held to the parameter's range at the top.
    l.mopf_octaves = int32_t(std::clamp<int64_t>(env.mopf_octaves, 0, 50));
    l.masking_low_freq = env.masking_low_freq;
    l.masking_med_freq = env.masking_med_freq;
    l.masking_hi_freq = env.masking_hi_freq;
    std::copy_n(s.domain.zero_position_in_units, 3, l.zero_position_in_units.data());
    l.lights = env.lights;
    l.sky_has_sun = env.skybox_present && env.sun_present;
    l.sun_light = env.sun;
    l.background_style = env.background_style;
}

// What the render chains read, from this frame's values.
void publish_render_chain_settings(simulator::Simulation_Settings_Block& s,
                                   const simulator::Shading_Environment_Block& env, const Node_Simulation& sim) {
    simulator::Render_Chain_Settings& rc = s.render_chain;
    rc.time_in_seconds = s.loop.time_in_seconds;
    rc.simulation_mode = sim.simulation_mode;
    rc.unlit = s.render_values.unlit;
    rc.checkerboard = s.domain.checkerboard;
    rc.show_masking = s.backplate.show_masking;
    rc.main_rendering_mode = Main_Rendering_Mode(s.volume.main_rendering_mode);
    rc.part_blend_type = Particle_Blend_Type(s.volume.part_blend_type);
    rc.soit_high_quality = s.render_values.soit_high_quality;
    rc.show_backplate = s.backplate.show_backplate;
    rc.backplate_file_count = s.backplate.backplate_file_count;
    rc.show_vorticles = s.backplate.show_vorticles;
    rc.has_mesh = s.has_animation && s.animation != nullptr;
    // The meshes are drawn as polygons where the project shows its shapes.
    rc.render_as_polygons = rc.has_mesh && s.animation->render_as_polygons && s.shading.show_shapes;
    if (rc.has_mesh) std::copy_n(s.animation->render_albedo, 3, rc.render_albedo.data());
    rc.sky_enabled = env.skybox_present;
    rc.ground_enabled = env.ground_present;
    rc.flames_contribution_scattering = s.render_values.flames_contribution_scattering;
    rc.gradient_flags = s.render_values.gradient_flags;
    const simulator::Render_Node_Values& r = s.render;
    rc.capture_type = Capture_Type(r.capture_type);
    rc.blend_mode = Export_Blending_Mode(r.blend_mode);
    rc.final_components = Export_Channels_active(r.final_components);
    rc.final_shapes_combined_components = Export_Channels_active(r.final_shapes_combined_components);
    rc.final_shapes_shadow_components = Export_Channels_active(r.final_shapes_shadow_components);
    rc.alpha_components = Export_Channels_active(r.alpha_components);
    rc.motion_vector_components = Export_Channels_active(r.motion_vector_components);
    rc.albedo_components = Export_Channels_active(r.albedo_components);
    rc.depth_components = Export_Channels_active(r.depth_components);
    rc.normal_components = Export_Channels_active(r.normal_components);
    rc.derivative_normal_components = Export_Channels_active(r.derivative_normal_components);
    rc.sixpoints_components = Export_Channels_active(r.sixpoints_components);
    // What the volume raymarch reads: the connected colour gradients, the
    // lighting volume's voxel stride and the shape anti-aliasing of the
    // quality in use (the viewport's live, the export quality otherwise).
    rc.gradient_flags = s.render_values.gradient_flags;
    rc.lighting_quality_multiplier = s.lighting_divider;
    rc.shape_fxaa = s.render_values.enable_fxaa_export;
    rc.six_points_black_background = r.six_points_black_background;
}

} // namespace

void keep_previous_transforms(Graph_Context* graph) {
    if (!graph) return;
    for (Node* n : graph->nodes) {
        keep_transform<Node_Shape_Primitive>(n);
        keep_transform<Node_Shape_Burst>(n);
        keep_transform<Node_Shape_Particles>(n);
        keep_transform<Node_Emitter>(n);
        keep_transform<Node_Collider>(n);
    }
}

void upload_vector_field(Graph_Context* graph, Simulator_Context& ctx) {
    auto* vf = get_single_node<Node_Force_Vector_Field>(graph);
    if (!vf) return;
    uint64_t name_hash = 0xcbf29ce484222325ull;
    for (unsigned char ch : vf->filename) name_hash = (name_hash * 0x100000001b3ull) ^ ch;
    simulator::Simulation_Settings_Block& s = ctx.settings;
    if (name_hash == s.vector_field_name_hash && int64_t(vf->vectors_hash) == s.vector_field_hash) return;
    LOG_DEBUG("VF Content changed, swapping content.");
    s.vector_field_name_hash = name_hash;
    s.vector_field_hash = int64_t(vf->vectors_hash);
    const int32_t n[3] = {truncate_i32(vf->num[0].value), truncate_i32(vf->num[1].value),
                          truncate_i32(vf->num[2].value)};
    if (n[0] <= 0 || n[1] <= 0 || n[2] <= 0) {
        LOG_WARN("vector field %s has no voxels (%d x %d x %d); not uploaded", vf->filename.c_str(), n[0], n[1], n[2]);
        return;
    }
    if (!vf->vectors.empty() && vf->vectors.size() != size_t(n[0]) * size_t(n[1]) * size_t(n[2])) {
        LOG_WARN("vector field %s holds %zu vectors for %d x %d x %d voxels; not uploaded", vf->filename.c_str(),
                 vf->vectors.size(), n[0], n[1], n[2]);
        return;
    }
    if (!simulator::texture_change_size(ctx.textures, simulator::Texture_Name::Vector_Field, n[0], n[1], n[2], MV_HERE)) {
        // Beyond what the GPU's 3D textures hold: the field is refused and
        // acts as no field (one zero vector), not as the previous one.
        LOG_WARN("vector field %s is %d x %d x %d, larger than this GPU's 3D textures (at most %d per side): not used",
                 vf->filename.c_str(), n[0], n[1], n[2], ctx.max_3d_texture_size);
        const std::array<float, 3> none{};
        if (simulator::texture_change_size(ctx.textures, simulator::Texture_Name::Vector_Field, 1, 1, 1, MV_HERE))
            simulator::set_texture_data(ctx.textures, simulator::Texture_Name::Vector_Field, 0, 1, 1, 1, none.data());
        return;
    }
    if (!vf->vectors.empty())
        simulator::set_texture_data(ctx.textures, simulator::Texture_Name::Vector_Field, 0, n[0], n[1], n[2],
                                    vf->vectors.data());
}

// [SECTION] The frame's set-up

void do_simulation_setup(const Project_Inputs& project, const View_Inputs& view, Setup_State& state,
                         Simulator_Context& ctx, Draw_Mode draw_mode, base::Context& thread_context) {
    state.camera_set_up = false;
    Graph_Context* graph = project.graph;
    simulator::Simulation_Settings_Block& s = ctx.settings;
    simulator::Shading_Environment_Block& env = ctx.shading_environment;
    s.uploaded_tables_hash = base::FNV64_OFFSET_BASIS;
    Frame_Nodes n;
    if (!find_frame_nodes(graph, n)) {
        // Last frame's values stay, but not its actions: a reset or a step
        // requested then must not be carried out again every frame.
        clear_one_shot_requests(s.requests);
        return;
    }
    Node_Simulation& sim = *n.sim;
    apply_requested_resolution(sim);
    // A grid that cannot be made changes nothing either.
    if (!simulation_grid_ok(sim, state, ctx)) return;
    update_zero_position(sim);

    set_up_environment(graph, n, env, thread_context);
    copy_mode_shading(*n.shading, s.mode_shading);
    copy_volume(*n.volume, s);
    fill_emitter_particle_settings(sim, s);
    set_up_views(graph, project, *n.scene, s);
    set_up_domain(project, view, draw_mode, state, sim, *n.scene, s);
    set_up_vorticles(n.vorticles, sim, s.vorticles);
    set_up_mode_and_loop(project, sim, *n.render, s);
    advance_clock(project, sim, state, s);
    set_up_animation(graph, ctx);
    upload_vector_field(graph, ctx);
    set_up_frame_camera(project, view, draw_mode, ctx, state);

    // The shape particles step with the simulation; emitters, forces,
    // colliders and masks take this frame's shapes.
    if (s.requests.hard_reset) reset_shape_particles(graph, ctx);
    if (s.requests.step) do_update_particles(ctx, graph, thread_context);
    do_setup_advection(graph, ctx, s, thread_context);
    do_setup_gradient(graph, ctx, s, thread_context);
    do_setup_masks(*n.volume, sim, s);

    // The look, then what the particle, lighting and render passes read.
    render_setup(graph, s, ctx, draw_mode, project, view);
    publish_particle_settings(s);
    publish_lighting_settings(s, env);
    publish_render_chain_settings(s, env, sim);
}

} // namespace sim_setup
