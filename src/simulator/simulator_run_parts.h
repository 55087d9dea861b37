#pragma once
// The passes of the simulation step on the simulator's 3D chains: fill,
// copy, swap and blend; diffusion; and the pressure projection (divergence,
// the multigrid V-cycle, the pressure gradient with walls and colliders).
// Each runs inside a profiler zone and binds its own state.

#include <array>
#include <cstdint>

#include "simulator/context.h"

namespace simulator {

// Fills slot `slot` of `name` with (value, value, value, value).
void do_set_value(Simulator_Context& ctx, Texture_Name name, int64_t slot, float value);
// Copies a source slot into a destination slot over the destination's size.
void do_copy3D(Simulator_Context& ctx, Texture_Name source, int64_t source_slot, Texture_Name destination,
               int64_t destination_slot);
// Exchanges the current textures' contents of two chains of equal size.
void do_swap(Simulator_Context& ctx, Texture_Name a, Texture_Name b);
// out := a * (1 - weight) + b * weight, on slot 0 of all three; out may be a.
void do_blend(Simulator_Context& ctx, Texture_Name a, Texture_Name b, Texture_Name out, float weight);

// Binds the settings-area buffer to `binding` and uploads `bytes` from
// offset 0; nothing is uploaded for 0 bytes. An array larger than the buffer
// is cut to its capacity (logged), never written past it.
void upload_storage_buffer(Simulator_Context& ctx, Sim_Buffer buffer, uint32_t binding, const void* data,
                           int64_t bytes);

// [SECTION] Advection

enum class Advection_Kind : uint8_t { Semi_Lagrangian, BFECC };

struct Advect_Settings {
    bool colored_smoke = false;   // the coloured-smoke program instead of combustion
    Advection_Kind advection = Advection_Kind::Semi_Lagrangian;
    bool advect_BFECC_velocity = false;
    int32_t upscale_factor = 1;   // 2 to 4 runs the upscale pass on Advection_Upscaled
    bool fast_upscaler = false;   // the renderer upscales instead
    bool store_positions = false; // GPU particles on: fill the emission pool
    // Carry the turbulence coordinates (Advection_Coords) along: off only
    // while nothing in the run reads them (advected_coords_unread).
    bool carry_coords = true;
    float time_in_seconds = 0;
};

// Whether this frame's settings read the turbulence coordinates: the
// advection's turbulence noise, or a Volume modulation's noise.
bool frame_reads_advected_coords(const Simulation_Settings_Block& settings);

// The advection phase (zone "Sim: Advection"): with BFECC the forward and
// backward error-correction passes, the main pass with the frame's emitters,
// forces and shape particles (uniforms from the settings block), the upscale
// pass when asked, then Velocity, Advection and Advection_Coords (when
// carried; and Advection_Upscaled after an upscale) rotate.
void do_advect(Simulator_Context& ctx, const Advect_Settings& settings);

// The main advection program of the frame: combustion or coloured smoke,
// with 20 or 50 shapes by the shape limit.
Program_Type advect_program(const Simulator_Context& ctx, const Advect_Settings& settings);
// Makes that program run its build for this frame's features (uniforms set
// afterwards land in that build) and returns it; without `emitters_code`,
// the build for the runs no emitter reaches (advect_defines).
Program_Type select_advect_variant(Simulator_Context& ctx, const Advect_Settings& settings, bool emitters_code = true);

// [SECTION] Diffusion

struct Diffusion_Settings {
    // Per data channel: smoke, temperature, fuel, flames (coloured smoke:
    // smoke and three times the colour diffusion).
    std::array<float, 4> rates{};
    float viscosity = 0;
    bool smoke_by_temperature = false; // hot voxels diffuse their smoke less
    float smoke_by_temperature_min = 0;
    float smoke_by_temperature_max = 0;
};

// Each pass applies at most 6/7 of a rate: a rate D takes ceil(7 D / 6)
// passes of D / passes each; `passes` is the largest count, at least 1.
struct Diffusion_Schedule {
    int64_t passes = 1;
    std::array<float, 4> per_pass{};
    float viscosity_per_pass = 0;
};
Diffusion_Schedule diffusion_schedule(const std::array<float, 4>& rates, float viscosity);

// Diffuses Advection slot 0 and Velocity slot 0 in `passes` passes, rotating
// each chain while some of its rate remains.
void do_diffusion(Simulator_Context& ctx, const Diffusion_Settings& settings);

// [SECTION] Pressure projection

// Divergence slot 0 := -div(Velocity slot 0) + Extra_Divergence slot 0.
void do_divergence(Simulator_Context& ctx);

// What the pressure holds before the first V-cycle of a step.
enum class Pressure_Start : uint8_t {
    As_It_Is, // whatever the chain holds; the cycle reads it
    // 0 everywhere (the caller cleared it): the first cycle may run its
    // first sweep and residual in one pass.
    Cleared,
    // To start from 0, not cleared yet: the first cycle clears Pressure slot
    // 0 itself unless its first pass is that one pass, which writes both
    // slots without reading them.
    Cleared_By_First_Cycle,
};

struct Multigrid_Settings {
    std::array<int64_t, 3> num_voxels{128, 128, 128}; // the domain; the chains are one voxel smaller
    int64_t max_depth = 4;
    int64_t pre_smooth_iterations = 1;
    int64_t post_smooth_iterations = 1;
    int64_t solver_iterations = 100; // the project's default coarse sweeps
    Pressure_Start pressure_start = Pressure_Start::As_It_Is;
};

// Coarse levels below the finest: halve the domain while every axis stays
// even and at least 8, at most 4 times, and at most `max_depth`.
int64_t multigrid_depth(const std::array<int64_t, 3>& num_voxels, int64_t max_depth);

// The solution and right-hand-side chains of level 0 to 4: (Pressure,
// Divergence), (X1, B1) ... (X4, B4).
inline constexpr Texture_Name multigrid_x[] = {Texture_Name::Pressure, Texture_Name::X1, Texture_Name::X2,
                                               Texture_Name::X3, Texture_Name::X4};
inline constexpr Texture_Name multigrid_b[] = {Texture_Name::Divergence, Texture_Name::B1, Texture_Name::B2,
                                               Texture_Name::B3, Texture_Name::B4};

// One V-cycle (zone "Sim: Multigrid Iteration <iteration>") on Pressure
// slot 0 against Divergence slot 0: per level weighted-Jacobi pre-smoothing,
// residual and restriction going down, the coarsest level smoothed
// `solver_iterations` times, prolongation with correction and
// post-smoothing going up. The solution ends in Pressure slot 0.
void do_multigrid(Simulator_Context& ctx, const Multigrid_Settings& settings, int64_t iteration);

struct Gradient_Settings {
    int32_t blocking_ground = 0; // closed faces: bit 0 x+, 1 x-, 2 y+, 3 y-, 4 z+, 5 z-
    float time_in_seconds = 0;
};

// The closed-face bits from the six blocking flags (x+, x-, y+, y-, z+, z-).
int32_t blocking_ground_bits(bool x_plus, bool x_minus, bool y_plus, bool y_minus, bool z_plus, bool z_minus);

// Velocity slot 0 := Velocity slot 0 - grad(Pressure slot 0) / 2, then the
// flow along closed faces and around the settings block's colliders (their
// records and shape operations), in place. The 50-shape program runs when
// the shape limit is 50.
void do_gradient(Simulator_Context& ctx, const Gradient_Settings& settings);

} // namespace simulator
