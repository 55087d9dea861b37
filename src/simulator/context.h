#pragma once
// The simulator's one state record: texture chains, shader cache, program
// table, the settings area written by the per-frame set-up, the shader-
// storage buffers and the framebuffers of the raster passes. The application
// allocates one, calls init_context once with a GL 4.5 context current, and
// fini_context at shutdown. Every pass takes it as its first argument.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asset_cache/animation_data.h"
#include "base/context.h"
#include "simulator/particle_settings.h"
#include "simulator/profiler.h"
#include "simulator/setup_values.h"
#include "simulator/render_settings.h"
#include "simulator/shader_programs.h"
#include "simulator/shading_uniforms.h"
#include "simulator/texture.h"
#include "simulator/uniform_types.h"

namespace simulator {

// The Simulation node's modes that size the volume chains (same values as
// the node's parameters).
enum class Upscaler_Setting : uint8_t { None, X2, X3, X4 };
enum class Simulation_Looping_Mode : uint8_t { No_Looping, Loop_Simulation, Repeat_Simulation };
enum class Blending_Mode : uint8_t { First_Interval, Second_Interval, Static_Blend, Dynamic_Blend };

// The shader-storage buffers of the settings area (creation order).
enum class Sim_Buffer : uint8_t {
    Particle_Data,            // binding 3, shape particles
    Particle_Feedback_Data,   // binding 30
    Emitter_Distance_Data,    // binding 0
    Collider_Distance_Data,   // binding 1
    Mask_Distance_Data,       // binding 2
    Force_Data,               // binding 4
    Animation_Vertex_Data,    // 12; the 17 animation buffers are sized when an animation loads
    Animation_Color_Data,     // 23
    Animation_Vertex_Data_Transformed,     // 13
    Animation_Matrix_Index_Data,           // 16
    Animation_Matrix_Data,                 // 14
    Animation_Previous_Matrix_Data,        // 15
    Animation_Skin_Vertex_Data,            // 19
    Animation_Blend_Vertex_Data,           // 27
    Animation_Index_Data,                  // 28
    Animation_Skin_Color_Data,             // 24
    Animation_Skin_Vertex_Data_Transformed, // 20
    Animation_Skin_Weight_Data,            // 17
    Animation_Skin_Index_Data,             // 18
    Animation_Skin_Matrix_Data,            // 21
    Animation_Skin_Previous_Matrix_Data,   // 22
    Animation_Mask_Data,                   // 25
    Animation_Skin_Mask_Data,              // 26
    Vorticles,                // binding 29
    Count
};
inline constexpr size_t sim_buffer_count = size_t(Sim_Buffer::Count);
static_assert(sim_buffer_count == 24);

// The bytes init_context gives a settings-area buffer (0 for the animation
// buffers, which are sized when an animation loads).
int64_t sim_buffer_capacity(Sim_Buffer buffer);

// The GPU particle buffers (creation order).
enum class Particle_Buffer : uint8_t {
    Particles,        // binding 5, N x 80
    Limited,          // binding 11, N x 8
    Display,          // binding 6, N x 48
    Sorted_Indices,   // binding 7, N x 4 + 1024
    Histogram,        // binding 7 for the sort's first pass, 1024
    Emission_Pool,    // binding 8, capacity x 16
    Emitters,         // binding 10, 800
    Emission_Counters, // binding 9, 32
    Count
};
inline constexpr size_t particle_buffer_count = size_t(Particle_Buffer::Count);

// What the per-frame set-up writes and the simulator frame obeys. Only the
// fields the GPU foundation reads are here; the set-up adds its own.
struct Simulation_Settings_Block {
    std::array<int64_t, 3> num_voxels{128, 128, 128};
    std::array<int64_t, 2> image_size{4, 4};
    bool accelerator = true;
    bool mip_accelerator = true;
    int64_t shape_limit = shape_limit_small;
    Upscaler_Setting upscaling = Upscaler_Setting::None;
    Simulation_Looping_Mode looping_mode = Simulation_Looping_Mode::No_Looping;
    Blending_Mode blending_mode = Blending_Mode::First_Interval;
    double opaque_upscale = 1.0;

    // The arrays behind buffers at bindings 4, 0, 1, 2 and 3.
    std::vector<Force> forces;
    std::vector<DistanceOp> ops_emit;
    std::vector<DistanceOp> ops_collide;
    std::vector<DistanceOp> ops_masks;
    std::vector<Particle_GPU> shape_particles;

    // This frame's uniform records, rebuilt whole by the set-up; the passes
    // upload them by name before their dispatches.
    std::array<int32_t, 2> mask_start_count{}; // first mask record and count
    Collider_Uniforms collider_uniforms{};
    Simulation_Uniforms simulation_uniforms{};
    Render_Emitters render_emitters{};

    std::array<Handle, sim_buffer_count> buffers{};

    // Written by the per-frame set-up from the graph and the project.
    int64_t show_field = 0;
    std::array<int64_t, 2> display_size{4, 4};
    float camera_aspect = 1.0f;
    float viewport_aspect = 1.0f;
    Step_Requests requests;
    Loop_State loop;
    Domain_Values domain;
    Vorticles_Values vorticles;
    Mode_Shading_Values mode_shading;
    Volume_Values volume;
    Particle_Physics_Values particle_physics;
    Render_Node_Values render;
    Camera_Values camera;
    Backplate_Values backplate;
    int32_t lighting_divider = 1;
    int64_t viewport_lighting_quality = 2;
    int64_t export_lighting_quality = 2;
    int64_t vector_field_hash = 0;
    uint64_t vector_field_name_hash = 0;
    // What this frame's set-up uploaded into the colour-ramp and curve
    // layers (FNV-1a 64 over layer numbers and samples): the render reads
    // those textures, and their source is in no other field here.
    uint64_t uploaded_tables_hash = 0;
    Render_Values render_values;
    // The imported animation of the single enabled Import node (the record
    // that node owns; null without one), its settings refreshed each frame.
    bool has_animation = false;
    asset_cache::Animation_Data* animation = nullptr;
    uint32_t limited_triangles_readback = 0; // triangles the voxeliser skipped last frame
    bool limited_triangles_counted = false;  // a triangle pass with the size limit ran since the last read
    // What the GPU particle passes read.
    Particle_Settings particles;
    Shading_Uniforms shading;
    Render_Chain_Settings render_chain;
    Lighting_Settings lighting;
};

// What init_context builds. The defaults are the application's; tests pass a
// small particle pool and, when they need only a few kernels, the programs to
// compile (empty: the whole table; the others stay empty entries). The GPU
// particle pool and the emission pool are not made here: the first frame
// with particles on makes them at the size the project asks for.
struct Context_Options {
    int64_t bucket_count = 256;
    // The most entries the emission pool grows to.
    int64_t emission_capacity = 20 * 1024 * 1024;
    // Particles per unit of the Volume node's pool size (tests lower it).
    int64_t pool_granularity = 1 << 20;
    std::vector<Program_Type> only_programs;
    // Whether the big passes (the step's, the light pass, the volume
    // raymarch) take their work from a shared counter on the CPU driver (see
    // Simulator_Context::balanced_threads).
    bool balanced_dispatches = true;
    // Whether the programs are compiled at their first use rather than all
    // at start-up (the application's choice: its first window does not wait
    // for programs its scene may never use).
    bool build_programs_on_first_use = false;
};

struct Render_Passes;
struct Warm_Recording;
struct Warm_Up;

struct GPU_Particle_State {
    int64_t pool_size = 0; // particles in the pool; 0 until particles are first on
    int64_t bucket_count = 0;
    // Entries of the emission pool (0 before it is made); the pool keeps
    // its capacity in two fields. It grows up to the limit.
    int64_t emission_capacity = 0;
    int64_t emission_pool_capacity = 0;
    int64_t emission_capacity_limit = 0;
    int64_t pool_granularity = 1 << 20;
    int64_t first_spawned = 0;
    int64_t sorted_count = 0;
    bool particles_stepped = false;
    std::array<bool, 5> burst_triggers{};
    std::vector<GPU_particle_emitter> emitter_parameters;
    std::array<Handle, particle_buffer_count> buffers{};
    uint32_t vertex_array = 0; // the particle draw's (empty) vertex array
};

using Yield_Proc = void (*)(base::Context& thread_context);
void noop_yield(base::Context& thread_context);

struct Simulator_Context;
// Whether the frame's remaining passes are to be left out (see
// `stop_requested`); logs once a frame when it first says so.
bool frame_stopping(Simulator_Context& ctx);
// After a UI frame run by a yield: true when it moved the camera and the
// settings block now holds the new one.
using Camera_Refresh_Proc = bool (*)(base::Context& thread_context);

// Splash progress, 0 to 1; pumping window events is the callee's business.
using Progress_Proc = void (*)(void* data, double progress);

// The anisotropic Kuwahara kernel table: uploaded once, re-smoothed when the
// sharpness differs from the last one (none yet: -1).
struct Kuwahara_Table_State {
    bool built = false;
    float last_sharpness = -1.0f;
};

struct Simulator_Context {
    Texture_Chain_Table textures{};
    // GL_MAX_3D_TEXTURE_SIZE, read when the textures are made (0 before).
    int32_t max_3d_texture_size = 0;
    bool exporting = false;
    // The caller's promise that no frame of this run can read the
    // turbulence coordinates (Advection_Coords: turbulence noise and the
    // Volume modulations' noise are off, and nothing can turn them on).
    // The advection then stops carrying them, which changes nothing
    // anybody sees; a frame that reads them after all carries them again.
    bool advected_coords_unread = false;
    Yield_Proc yield = nullptr;
    // Polled between the cycles of a long loop (the pressure solve's
    // multigrid cycles); cheap, never waits on the GPU. A command-line
    // export ends there on a quit signal. Null: nothing is polled.
    Yield_Proc interrupt_check = nullptr;
    // Asked between the passes of a frame, the step's and the render's
    // (`frame_stopping`): true once the program is ending (a quit signal,
    // a quit a UI frame at a yield decided). The frame's passes still to
    // come are then left out, so it ends with the pass in progress: on a
    // CPU driver with an empty shader cache the passes of a first render
    // wait many seconds for the compiler. Cheap; never waits. Null: never.
    bool (*stop_requested)() = nullptr;
    // This frame leaves its remaining passes out (cleared as a frame begins).
    bool frame_stopped = false;
    // Asked after the step and after the yields of the viewport render
    // whether a UI frame run by a yield moved the camera; the render then
    // takes the new camera: one not begun yet starts with it, one in
    // progress starts again (once a frame, and only while none of its
    // passes moved the particles). Asked only when the render can still
    // take it. Null: never.
    Camera_Refresh_Proc camera_refresh = nullptr;
    // This frame's render was begun with a camera moved after the step:
    // the picture a key waits for, so it runs no UI frame but after a
    // compile (as a render started again).
    bool camera_moved_before_render = false;
    // While a yield of the viewport render runs: `camera_refresh` is asked
    // after it, and a move it takes starts the render again.
    bool yield_takes_camera = false;
    // While a yield inside a pass runs: which pass ("raymarch", between the
    // bands of the volume raymarch); empty at the yields between passes.
    std::string_view yield_place;
    std::string shader_base_path; // folder whose shaders/ tree overrides the built-in texts
    std::vector<Cached_Shader> cached_shaders;
    Handle current_program = 0;
    Program_Table programs{};
    // Whether the raymarch runs builds of its programs specialised for the
    // frame's settings (src/simulator/raymarch_volume.cpp); off, the plain
    // build.
    bool specialise_raymarch = true;
    Shading_Environment_Block shading_environment;
    Simulation_Settings_Block settings;
    // The imported animation: geometry, timing and box from the import of an
    // Import node's file, its settings refreshed by the set-up every frame.
    // This record owns the arrays; the Import node keeps a copy of it.
    asset_cache::Animation_Data animation_data;
    int64_t vorticle_count = 0;
    GPU_Particle_State particles;
    int64_t lowres_soit_cooldown = 0;
    // The voxeliser's skipped-triangle count on its way back: the pack
    // buffer the counter is copied into after the triangle passes, and the
    // fence (a GLsync) of that copy; a later frame takes the count once the
    // fence has passed, never waiting for it.
    uint32_t limited_triangles_buffer = 0;
    void* limited_triangles_fence = nullptr;
    uint32_t opaque_framebuffer = 0;
    uint32_t translucent_framebuffer = 0;
    uint32_t depth_renderbuffer = 0;
    float opaque_scale = 0.0f;
    // The opaque layer's size at the current image size and upscale. The
    // viewport makes the Render_Opaque chain at it only in frames that draw
    // opaque content (`opaque_layer_deferred` until then); the camera's
    // opaque projection is built for it either way.
    int32_t opaque_layer_size[2] = {4, 4};
    bool opaque_layer_deferred = false;

    // Order-independent particle transparency.
    bool soit_enabled = false;
    std::array<int64_t, 2> soit_size{};
    Handle soit_buffer = 0;
    int64_t soit_buffer_size = 0; // bytes of soit_buffer

    // The PVM of the last viewport frame with SOIT, compared byte for byte;
    // a change restarts the cooldown (lowres_soit_cooldown) at 10 frames.
    std::array<float, 16> soit_view_projection{};
    // The passes of the render chains; null: default_render_passes().
    const Render_Passes* render_passes = nullptr;

    Profiler_Interface profiler;
    // The step's passes run builds of their programs without the code of
    // the features this frame leaves off (step_variants.h); false runs the
    // table's builds.
    bool program_variants = true;
    // With builds on, the V-cycle's levels around the coarsest run in the
    // coarse solve's one dispatch where they fit (simulator_run_parts.cpp);
    // false runs their passes (to compare the two).
    bool coarse_cycle_in_one_group = true;
    // With builds on, the one-group coarse solve gives each invocation a
    // block of cells where one is cheaper than runs along z
    // (simulator_run_parts.cpp); false keeps the runs (to compare the two).
    bool coarse_solve_in_blocks = true;
    // With builds on, the main advection runs the runs of layers its
    // emitters cannot reach with a build without the emitters' loop
    // (simulator_run_parts.cpp); false runs the scene's build everywhere (to
    // compare the two).
    bool advect_emitter_reach = true;
    // The big passes (the step's, the light pass, the volume raymarch) run
    // builds that take their work from a shared counter
    // (shaders/Common/balanced.glinc), sized for this many driver threads,
    // set at start-up on llvmpipe: one per thread of its pool (or per CPU).
    // 0 dispatches them as plain grids: another driver, one without
    // GL_ARB_shader_ballot or whose subgroups do not hold a group of eight,
    // or after a balanced group ran out of loop trips
    // (check_balanced_dispatches).
    int32_t balanced_threads = 0;
    // Whether glDispatchCompute returns only once the dispatch has finished
    // its writes: llvmpipe runs each dispatch on its pool and waits for it
    // (set at start-up). There a memory barrier does nothing for compute
    // passes but finish the rasteriser's queue, which costs a wake-up of
    // every raster thread and a fence wait.
    bool dispatches_finish_on_return = false;
    // Set while Compute_Only_Passes (shader.h) lives and no Passes_That_Draw
    // inside it: compute passes, whose barriers wait in
    // deferred_barrier_bits, issued at the next draw, UI frame or the
    // block's end, where dispatches finish on return.
    bool compute_only_passes = false;
    uint32_t deferred_barrier_bits = 0;
    // The balanced dispatches' two counters: the next take, and the groups
    // whose loops the driver ended since start-up (mapped for reading, at
    // balanced_counters); made with the first balanced dispatch.
    uint32_t balanced_counter_buffer = 0;
    const volatile uint32_t* balanced_counters = nullptr;
    // The anti-aliasing's edge list (its indirect dispatch's group counts,
    // the count and the pixels), bytes; grown to the render's pixels.
    uint32_t fxaa_edge_buffer = 0;
    int64_t fxaa_edge_buffer_bytes = 0;
    // The loop trips a balanced group must have left at its end, or count
    // itself as cut: at least 2 (a group the driver stopped has none);
    // tests raise it to check the margin below the driver's cap.
    int32_t balanced_spare_trips = 2;
    // The smallest dispatch that runs balanced: the full grids from
    // 64 x 64 x 128 up and their finest multigrid level (a coarser level's
    // dispatch is over before a thread falls far behind).
    int64_t balanced_min_invocations = int64_t(1) << 15;
    // The most ground passes one dispatch runs (do_raymarch_ground, at most
    // the shader's 8); tests set 1, a dispatch per pass.
    int32_t ground_passes_per_dispatch = 8;
    // Tests set it: the ground pass then dispatches over the whole render,
    // not only over the pixels whose rays may meet the ground.
    bool ground_whole_image = false;
    // Tests set it: the anti-aliasing then runs as one dispatch over every
    // pixel, not as the edges' list and a dispatch over it.
    bool fxaa_one_dispatch = false;
    // Tests set it: the shape injection of the lighting's first mip level then
    // runs its whole build over every layer, also where no emitter reaches.
    bool inject_whole_grid = false;
    Kuwahara_Table_State kuwahara_table;
    // When set, every compute dispatch appends its program (a trace of the
    // passes a frame ran, for tests and debugging).
    std::vector<Program_Type>* dispatch_trace = nullptr;
    // When set, every compute dispatch adds its program and the kinds of
    // textures and images bound (warm_programs.h).
    Warm_Recording* warm_recording = nullptr;
    // The program warm-up while it runs: a first dispatch waits for the
    // worker warming its build (warm_programs.h).
    Warm_Up* warm_up = nullptr;
    Progress_Proc progress = nullptr;
    void* progress_data = nullptr;
    // Programs and program variants compiled since start-up (failed tries
    // included): a frame in which it grows waited for the compiler.
    int64_t program_builds = 0;
};

// Everything in order: buffers, shader cache (overrides from
// `shader_base_path`: the executable's folder unless the caller set it),
// programs, texture chains, framebuffers, particles and vorticles.
void init_context(Simulator_Context& ctx, const Context_Options& options = {});
void fini_context(Simulator_Context& ctx);

// Prints "There are uninitialized textures:" with the chains that have no
// texture (one per line, indented by four blanks) to stdout; returns the text
// (empty when every chain exists).
std::string check_and_fix_textures(Simulator_Context& ctx);

void init_vorticles(Simulator_Context& ctx);

} // namespace simulator
