#include "simulator/simulator_run_parts.h"

#include "base/warning_latch.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "simulator/shader.h"
#include "simulator/simulation_uniforms.h"
#include "simulator/step_variants.h"

namespace simulator {

namespace {

Int3 chain_size(const Simulator_Context& ctx, Texture_Name name) {
    const auto& s = ctx.textures[size_t(name)].size;
    return {int32_t(s[0]), int32_t(s[1]), int32_t(s[2])};
}

} // namespace

void do_set_value(Simulator_Context& ctx, Texture_Name name, int64_t slot, float value) {
    Profile_Zone zone(ctx.profiler, base::tprintf("Sim: Set Value Texture %s", texture_name_text(name)), MV_HERE);
    const Int3 size = chain_size(ctx, name);
    // A build in groups along rows of the grid (the CPU driver runs a group
    // on one thread, and long runs of a row cost less than short ones),
    // chosen before its uniform.
    use_step_variant(ctx, Program_Type::Init, work_group_defines(size[0], grid_group_invocations));
    set_uniform_vec4(ctx, Program_Type::Init, "init_value", {value, value, value, value});
    const Texture_Ref images[] = {{name, slot}};
    bind_textures(ctx, {}, images);
    dispatch_compute(ctx, Program_Type::Init, size, Gpu_Writes::Images);
}

void do_copy3D(Simulator_Context& ctx, Texture_Name source, int64_t source_slot, Texture_Name destination,
               int64_t destination_slot) {
    Profile_Zone zone(ctx.profiler,
                      base::tprintf("Sim: Copy3D %s %d ==> %s %d", texture_name_text(source), int(source_slot),
                                    texture_name_text(destination), int(destination_slot)),
                      MV_HERE);
    Int3 size = chain_size(ctx, destination);
    // The build reads the source as an image (the stored values, at about
    // half the cost of a texel fetch on the CPU driver) in groups along rows
    // of the grid; chosen before its uniforms.
    const Image_Read reads[] = {{"X_FORMAT", {source, source_slot}}};
    const std::string image_reads = image_read_defines(ctx, reads);
    use_step_variant(ctx, Program_Type::Copy3D, image_reads + work_group_defines(size[0], grid_group_invocations));
    set_uniform_ivec3(ctx, Program_Type::Copy3D, "input_offset", {0, 0, 0});
    set_uniform_ivec3(ctx, Program_Type::Copy3D, "output_offset", {0, 0, 0});
    set_uniform_ivec3(ctx, Program_Type::Copy3D, "size", size);
    const Texture_Ref sampled[] = {{source, source_slot}};
    const Texture_Ref images[] = {{destination, destination_slot}};
    bind_textures(ctx, sampled, images);
    if (!image_reads.empty()) bind_image_reads(ctx, reads, 1);
    dispatch_compute(ctx, Program_Type::Copy3D, size, Gpu_Writes::Images);
}

void do_swap(Simulator_Context& ctx, Texture_Name a, Texture_Name b) {
    Profile_Zone zone(ctx.profiler,
                      base::tprintf("Sim: Swap Texture %s Slot %d <==> Texture %s Slot %d", texture_name_text(a), 0,
                                    texture_name_text(b), 0),
                      MV_HERE);
    Int3 size = chain_size(ctx, b);
    set_uniform_ivec3(ctx, Program_Type::Swap, "size", size);
    const Texture_Ref refs[] = {{a, 0}, {b, 0}};
    bind_textures(ctx, refs, refs);
    dispatch_compute(ctx, Program_Type::Swap, size, Gpu_Writes::Images);
}

void do_blend(Simulator_Context& ctx, Texture_Name a, Texture_Name b, Texture_Name out, float weight) {
    Profile_Zone zone(ctx.profiler, "Sim: Blend", MV_HERE);
    set_uniform_f32(ctx, Program_Type::Blend, "blend", weight);
    const Texture_Ref sampled[] = {{a, 0}, {b, 0}};
    const Texture_Ref images[] = {{out, 0}};
    bind_textures(ctx, sampled, images);
    dispatch_compute(ctx, Program_Type::Blend, chain_size(ctx, out), Gpu_Writes::Images);
}

void upload_storage_buffer(Simulator_Context& ctx, Sim_Buffer buffer, uint32_t binding, const void* data,
                           int64_t bytes) {
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, GLuint(ctx.settings.buffers[size_t(buffer)]));
    if (bytes <= 0) return;
    int64_t capacity = sim_buffer_capacity(buffer);
    static std::array<base::Warning_Latch, sim_buffer_count> warned; // main thread only
    if (warned[size_t(buffer)].changed(bytes > capacity ? bytes : 0))
        LOG_WARN("%lld bytes for shader-storage binding %u exceed its %lld bytes; the rest is left out",
                 (long long)bytes, binding, (long long)capacity);
    bytes = std::min(bytes, capacity);
    glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(bytes), data);
}

// [SECTION] Advection

Program_Type advect_program(const Simulator_Context& ctx, const Advect_Settings& settings) {
    const bool large = ctx.settings.shape_limit != shape_limit_small;
    if (settings.colored_smoke) return large ? Program_Type::Advect_Colored_Smoke_50 : Program_Type::Advect_Colored_Smoke;
    return large ? Program_Type::Advect_Combustion_50 : Program_Type::Advect_Combustion;
}

bool frame_reads_advected_coords(const Simulation_Settings_Block& settings) {
    // The advection's ADVECT_TURBULENCE_NOISE switch and the masking's
    // MASK_MODULATIONS (see masking_defines).
    return turbulence_noise_on(settings.simulation_uniforms) || settings.render_values.masking.modulation_count > 0;
}

namespace {

bool upscale_pass_on(const Advect_Settings& settings) {
    return settings.upscale_factor > 1 && !settings.fast_upscaler;
}

// Whether the main pass's trace takes its first velocity as the texel
// itself: it samples the velocity at the texel's centre, which gives the
// texel exactly where the centres map back onto themselves, on a pass over
// the velocity grid whose data grid has the same size (no upscale pass).
bool advect_fetches_first(const Simulator_Context& ctx, const Advect_Settings& settings) {
    const int32_t* nv = ctx.settings.simulation_uniforms.sim_num_voxels;
    const Int3 n{nv[0], nv[1], nv[2]}, velocity = chain_size(ctx, Texture_Name::Velocity);
    return !upscale_pass_on(settings) && n == velocity && chain_size(ctx, Texture_Name::Advection) == velocity &&
           texel_centres_map_back(n);
}

// The grids the main advection's builds read as images from unit 5: the
// forward-advected velocity of the BFECC bounds, the data grid the pass
// transports (its own texel and the bounds' eight), `data` (Advection, or
// Advection_Upscaled in the upscale pass), and in builds whose trace
// fetches its first velocity, the velocity (Velocity slot 0).
struct Advect_Image_Reads {
    std::array<Image_Read, 3> reads;
    size_t count;
    std::span<const Image_Read> span() const { return std::span<const Image_Read>(reads).first(count); }
};
Advect_Image_Reads advect_image_reads(Texture_Name data, bool fetch_first) {
    return {{{{"IN_VELOCITY_FORMAT", {Texture_Name::Velocity, 2}},
              {"VOXEL_FORMAT", {data, 0}},
              {"FIRST_VELOCITY_FORMAT", {Texture_Name::Velocity, 0}}}},
            fetch_first ? 3u : 2u};
}
constexpr int64_t advect_first_read_unit = 5;

} // namespace

Program_Type select_advect_variant(Simulator_Context& ctx, const Advect_Settings& settings, bool emitters_code) {
    const Program_Type program = advect_program(ctx, settings);
    const bool fetch_first = advect_fetches_first(ctx, settings);
    // The upscale pass runs the same build on Advection_Upscaled: the build
    // reads images only when both data grids have one storage format.
    std::string reads = image_read_defines(ctx, advect_image_reads(Texture_Name::Advection, fetch_first).span());
    if (upscale_pass_on(settings) &&
        reads != image_read_defines(ctx, advect_image_reads(Texture_Name::Advection_Upscaled, false).span()))
        reads.clear();
    const Int3 grid = chain_size(ctx, Texture_Name::Velocity);
    const bool balanced =
        balanced_dispatch_pays(ctx, {grid[0], grid[1], (grid[2] + advect_z_run - 1) / advect_z_run});
    std::string defines = advect_defines(ctx.settings, settings, grid[0], balanced, emitters_code) + reads;
    if (fetch_first) defines += "#define ADVECT_FETCH_FIRST 1\n";
    use_step_variant(ctx, program, defines);
    return program;
}

namespace {

// The invocations for a grid of `size` texels under the current build.
Int3 advect_dispatch_size(const Simulator_Context& ctx, Program_Type program, Int3 size) {
    const int32_t layers = advect_layers_per_invocation(ctx, program);
    return {size[0], size[1], (size[2] + layers - 1) / layers};
}

} // namespace

void do_advect(Simulator_Context& ctx, const Advect_Settings& settings) {
    Profile_Zone zone(ctx.profiler, "Sim: Advection", MV_HERE);
    const Simulation_Settings_Block& s = ctx.settings;
    const Program_Type program = advect_program(ctx, settings);
    const bool bfecc = settings.advection == Advection_Kind::BFECC;
    const Int3 grid = chain_size(ctx, Texture_Name::Velocity);
    using N = Texture_Name;
    select_advect_variant(ctx, settings);
    if (bfecc) {
        Profile_Zone bfecc_zone(ctx.profiler, "Sim: Advect BFECC", MV_HERE);
        const Program_Type only = Program_Type::AdvectOnly;
        // Each pass runs its own build, so each sets the uniforms.
        Int3 invocations = grid;
        // The builds read as images: the backward pass the original data,
        // Advection slot 0, for its correction; the forward pass the
        // original velocity, Velocity slot 0, for the trace's first
        // velocity where that is fetched (the backward pass measured slower
        // with that read as an image: it keeps the fetch).
        const Image_Read all_reads[] = {{"ORIGINAL_VOXEL_FORMAT", {N::Advection, 0}},
                                        {"ORIGINAL_VELOCITY_FORMAT", {N::Velocity, 0}}};
        auto pass_reads = [&](float direction) {
            return std::span<const Image_Read>(all_reads).first(direction < 0.0f ? 1 : 2);
        };
        auto prepare = [&](bool advect_velocity, float direction) {
            const std::string defines = advect_only_defines(s.simulation_uniforms, advect_velocity, direction, grid) +
                                        image_read_defines(ctx, pass_reads(direction));
            invocations = use_z_run_block_variant(ctx, only, defines, grid, advect_only_columns(direction), 1);
            set_uniform_f32(ctx, only, "time_in_seconds", settings.time_in_seconds);
            set_uniform_i32(ctx, only, "advectionMode", 3);
            set_uniform_bool(ctx, only, "advect_velocity", settings.advect_BFECC_velocity);
            set_simulation_uniforms(ctx, only, s.simulation_uniforms);
            set_uniform_f32(ctx, only, "advectDirection", direction);
        };
        {
            Profile_Zone forward(ctx.profiler, "Sim: Advect BFECC Forward", MV_HERE);
            prepare(settings.advect_BFECC_velocity, 1.0f);
            const Texture_Ref sampled[] = {{N::Velocity, 0}, {N::Advection, 0}, {N::Velocity, 0}, {N::Advection, 0}};
            const Texture_Ref images[] = {{N::Velocity, 2}, {N::Advection, 2}};
            bind_textures(ctx, sampled, images);
            bind_image_reads(ctx, pass_reads(1.0f), 2);
            dispatch_compute(ctx, only, invocations, Gpu_Writes::Images);
        }
        {
            Profile_Zone backward(ctx.profiler, "Sim: Advect BFECC Backwards + Correct", MV_HERE);
            // The corrected velocity would go to Shadow, which the main pass
            // reads only for its size: the backward pass corrects the data
            // alone (the main pass bounds the velocity by the forward pass).
            prepare(false, -1.0f);
            // The correction reads the original field around each voxel, so
            // it is written into slot 1, never over the slot it reads; the
            // two slots then trade places and the corrected field is slot 0.
            const Texture_Ref sampled[] = {{N::Velocity, 2}, {N::Advection, 2}, {N::Velocity, 0}, {N::Advection, 0}};
            const Texture_Ref images[] = {{N::Shadow, 0}, {N::Advection, 1}};
            bind_textures(ctx, sampled, images);
            bind_image_reads(ctx, pass_reads(-1.0f), 2);
            dispatch_compute(ctx, only, invocations, Gpu_Writes::Images);
            swap_first_two_slots(ctx.textures[size_t(N::Advection)]);
        }
    }
    // Each build the pass runs sets its own uniforms.
    auto set_main_uniforms = [&](Int3 runs) {
        set_uniform_f32(ctx, program, "time_in_seconds", settings.time_in_seconds);
        set_uniform_i32(ctx, program, "advectionMode", 3);
        set_uniform_i32(ctx, program, "advectionPass", 1);
        set_uniform_bool(ctx, program, "storePositions", settings.store_positions);
        set_uniform_bool(ctx, program, "advect_BFECC_velocity", bfecc && settings.advect_BFECC_velocity);
        set_uniform_ivec3(ctx, program, "advect_runs", runs);
        set_simulation_uniforms(ctx, program, s.simulation_uniforms);
    };
    {
        Profile_Zone forwards(ctx.profiler, "Sim: Advect Forwards", MV_HERE);
        upload_storage_buffer(ctx, Sim_Buffer::Emitter_Distance_Data, uint32_t(Buffer_Binding::Emitter_Distance_Data),
                              s.ops_emit.data(), int64_t(s.ops_emit.size() * sizeof(DistanceOp)));
        upload_storage_buffer(ctx, Sim_Buffer::Force_Data, uint32_t(Buffer_Binding::Force_Data), s.forces.data(),
                              int64_t(s.forces.size() * sizeof(Force)));
        upload_storage_buffer(ctx, Sim_Buffer::Particle_Data, uint32_t(Buffer_Binding::Particle_Data),
                              s.shape_particles.data(), int64_t(s.shape_particles.size() * sizeof(Particle_GPU)));
        const Texture_Ref sampled[] = {{bfecc ? N::Shadow : N::Velocity, 0},
                                       {N::Advection, 0},
                                       {N::Vector_Field, 0},
                                       {N::Particle_System, 0},
                                       {N::Velocity, 2},
                                       {N::Advection, 2},
                                       {N::Mask_Texture, 0},
                                       {N::Advection_Coords, 0},
                                       {N::Voxel_Mesh, 0},
                                       {N::Animation_SDF_Velocity, 0},
                                       {N::Animation_Mask, 0},
                                       {N::Advection_Activity, 0},
                                       {N::Velocity, 0}};
        const Texture_Ref images[] = {{N::Velocity, 1},
                                      {N::Advection, 1},
                                      {N::Advection_Coords, 1},
                                      {N::Extra_Divergence, 0},
                                      {N::Advection_Activity, 1}};
        bind_textures(ctx, sampled, images);
        bind_image_reads(ctx, advect_image_reads(N::Advection, advect_fetches_first(ctx, settings)).span(),
                         advect_first_read_unit);
        // With particles on, the pass also appends to the emission pool and
        // bumps its counters, which the spawn reads (and maps) afterwards.
        const Gpu_Writes writes =
            settings.store_positions ? Gpu_Writes::Images | Gpu_Writes::Buffers : Gpu_Writes::Images;
        // The runs no emitter reaches run a build without the emitters'
        // loop: there every emitter's weight is exactly 0, so that loop adds
        // exactly 0 (emitter_reach_layers) wherever the data is finite (at a
        // texel holding an infinity or a NaN it would add NaN). That build
        // ran the combustion pass's runs 1.2x cheaper; the runs the emitters
        // reach follow in a second dispatch with the scene's build.
        const Int3 size = advect_dispatch_size(ctx, program, grid);
        const int32_t runs = size[2];
        Int2 emitting{0, runs};
        if (ctx.advect_emitter_reach && advect_layers_per_invocation(ctx, program) == advect_z_run &&
            s.simulation_uniforms.emitter_count > 0)
            if (const std::optional<Layer_Range> reach = emitter_reach_layers(s, grid[2]))
                emitting = advect_emitter_runs(*reach, runs);
        const int32_t emitting_runs = emitting[1] - emitting[0];
        if (emitting_runs < runs) {
            select_advect_variant(ctx, settings, false);
            // A build that failed (the general program in its place, one
            // texel per invocation) leaves the whole grid to the scene's.
            if (advect_layers_per_invocation(ctx, program) == advect_z_run) {
                set_main_uniforms({emitting[0], emitting_runs, runs - emitting_runs});
                dispatch_compute(ctx, program, {size[0], size[1], runs - emitting_runs}, writes, advect_loop_trips(s));
            } else emitting = {0, runs};
            select_advect_variant(ctx, settings);
        }
        if (emitting[1] > emitting[0]) {
            set_main_uniforms({0, emitting[0], emitting[1] - emitting[0]});
            dispatch_compute(ctx, program, {size[0], size[1], emitting[1] - emitting[0]}, writes,
                             advect_loop_trips(s));
        }
    }
    const bool upscale = upscale_pass_on(settings);
    if (upscale) {
        Profile_Zone upscale_zone(ctx.profiler, "Sim: Advect Upscale", MV_HERE);
        const int32_t f = settings.upscale_factor;
        const Int3 upscaled = advect_dispatch_size(ctx, program, {grid[0] * f, grid[1] * f, grid[2] * f});
        set_main_uniforms({0, 0, upscaled[2]});
        set_uniform_i32(ctx, program, "advectionMode", 2);
        set_uniform_bool(ctx, program, "storePositions", false);
        set_uniform_i32(ctx, program, "advectionPass", 2);
        const Texture_Ref sampled[] = {{N::Velocity, 0},
                                       {N::Advection_Upscaled, 0},
                                       {N::Vector_Field, 0},
                                       {N::Particle_System, 0},
                                       {N::Velocity, 2},
                                       {N::Advection, 2},
                                       {N::Mask_Texture, 0},
                                       {N::Advection_Coords, 0},
                                       {N::Voxel_Mesh, 0},
                                       {N::Animation_SDF_Velocity, 0},
                                       {N::Animation_Mask, 0},
                                       {N::Advection_Activity, 1}};
        const Texture_Ref images[] = {{N::Velocity, 1},
                                      {N::Advection_Upscaled, 1},
                                      {N::Advection_Coords, 1},
                                      {N::Extra_Divergence, 0},
                                      {N::Advection_Activity, 0}};
        bind_textures(ctx, sampled, images);
        bind_image_reads(ctx, advect_image_reads(N::Advection_Upscaled, false).span(), advect_first_read_unit);
        dispatch_compute(ctx, program, upscaled, Gpu_Writes::Images, advect_loop_trips(s));
    }
    rotate_texture_chain(ctx.textures[size_t(N::Velocity)]);
    rotate_texture_chain(ctx.textures[size_t(N::Advection)]);
    // Uncarried coordinates keep their last field in slot 0.
    if (settings.carry_coords) rotate_texture_chain(ctx.textures[size_t(N::Advection_Coords)]);
    if (upscale) rotate_texture_chain(ctx.textures[size_t(N::Advection_Upscaled)]);
}

// [SECTION] Diffusion

namespace {

// Passes for one rate: ceil(7 D / 6), 0 for a rate that is not a finite
// positive number.
int64_t diffusion_passes(float rate) {
    double p = std::ceil(7.0 * double(rate) / 6.0);
    return std::isfinite(p) && p > 0 ? int64_t(std::min(p, 1e6)) : 0;
}

} // namespace

Diffusion_Schedule diffusion_schedule(const std::array<float, 4>& rates, float viscosity) {
    Diffusion_Schedule s;
    int64_t most = diffusion_passes(viscosity);
    s.viscosity_per_pass = float(viscosity / double(std::max<int64_t>(1, most)));
    for (size_t i = 0; i < 4; i++) {
        int64_t p = diffusion_passes(rates[i]);
        s.per_pass[i] = float(rates[i] / double(std::max<int64_t>(1, p)));
        most = std::max(most, p);
    }
    s.passes = std::max<int64_t>(1, most);
    return s;
}

void do_diffusion(Simulator_Context& ctx, const Diffusion_Settings& settings) {
    Profile_Zone zone(ctx.profiler, "Sim: Diffusion", MV_HERE);
    const Program_Type program = Program_Type::Diffusion;
    Diffusion_Schedule schedule = diffusion_schedule(settings.rates, settings.viscosity);
    std::array<float, 4> remaining = settings.rates;
    float remaining_viscosity = settings.viscosity;
    for (int64_t pass = 0; pass < schedule.passes; pass++) {
        Profile_Zone pass_zone(ctx.profiler, base::tprintf("Sim: Diffusion Pass %d", int(pass)), MV_HERE);
        Int3 size = chain_size(ctx, Texture_Name::Advection);
        const auto& d = schedule.per_pass;
        // A pass whose amounts are all below the kernel's threshold writes
        // nothing: it is not dispatched.
        if (!diffusion_pass_is_empty(d, schedule.viscosity_per_pass)) {
            const Image_Read reads[] = {{"DATA_FORMAT", {Texture_Name::Advection, 0}},
                                        {"VELOCITY_FORMAT", {Texture_Name::Velocity, 0}}};
            const Int3 invocations = use_z_run_block_variant(
                ctx, program, diffusion_defines(d, schedule.viscosity_per_pass) + image_read_defines(ctx, reads), size, 2, 2);
            set_uniform_vec4(ctx, program, "diffusion", {d[0], d[1], d[2], d[3]});
            set_uniform_ivec3(ctx, program, "lower_bounds", {0, 0, 0});
            set_uniform_ivec3(ctx, program, "upper_bounds", {size[0] - 1, size[1] - 1, size[2] - 1});
            set_uniform_bool(ctx, program, "smoke_diffusion_by_temp", settings.smoke_by_temperature);
            set_uniform_f32(ctx, program, "smoke_diffusion_by_temp_min", settings.smoke_by_temperature_min);
            set_uniform_f32(ctx, program, "smoke_diffusion_by_temp_max", settings.smoke_by_temperature_max);
            set_uniform_f32(ctx, program, "viscosity", schedule.viscosity_per_pass);
            const Texture_Ref sampled[] = {{Texture_Name::Advection, 0}, {Texture_Name::Velocity, 0}};
            const Texture_Ref images[] = {{Texture_Name::Advection, 1}, {Texture_Name::Velocity, 1}};
            bind_textures(ctx, sampled, images);
            bind_image_reads(ctx, reads, 2);
            dispatch_compute(ctx, program, invocations, Gpu_Writes::Images);
        }

        bool data_left = false;
        for (float r : remaining) data_left |= std::abs(r) >= 1e-5f;
        if (data_left) rotate_texture_chain(ctx.textures[size_t(Texture_Name::Advection)]);
        if (std::abs(remaining_viscosity) >= 1e-5f) rotate_texture_chain(ctx.textures[size_t(Texture_Name::Velocity)]);
        for (size_t i = 0; i < 4; i++) {
            float r = std::abs(remaining[i]);
            remaining[i] = std::clamp(remaining[i] - std::abs(d[i]), 0.0f, r);
        }
        remaining_viscosity = std::max(remaining_viscosity - std::abs(schedule.viscosity_per_pass), 0.0f);
    }
}

// [SECTION] Pressure projection

void do_divergence(Simulator_Context& ctx) {
    Profile_Zone zone(ctx.profiler, "Sim: Divergence", MV_HERE);
    const Program_Type program = Program_Type::Divergence;
    Int3 size = chain_size(ctx, Texture_Name::Divergence);
    const Image_Read reads[] = {{"VELOCITY_FORMAT", {Texture_Name::Velocity, 0}},
                                {"EXTRA_FORMAT", {Texture_Name::Extra_Divergence, 0}}};
    const Int3 invocations = use_z_run_variant(ctx, program, image_read_defines(ctx, reads), size);
    set_uniform_ivec3(ctx, program, "size", size);
    const Texture_Ref sampled[] = {{Texture_Name::Velocity, 0}, {Texture_Name::Extra_Divergence, 0}};
    const Texture_Ref images[] = {{Texture_Name::Divergence, 0}};
    bind_textures(ctx, sampled, images);
    bind_image_reads(ctx, reads, 1);
    dispatch_compute(ctx, program, invocations, Gpu_Writes::Images);
}

int64_t multigrid_depth(const std::array<int64_t, 3>& num_voxels, int64_t max_depth) {
    std::array<int64_t, 3> d = num_voxels;
    int64_t levels = 0;
    while (levels < 4) {
        std::array<int64_t, 3> h = {d[0] / 2, d[1] / 2, d[2] / 2};
        bool fine = true;
        for (int64_t c : h) fine &= c % 2 == 0 && c >= 8;
        if (!fine) break;
        d = h;
        levels++;
    }
    return std::clamp<int64_t>(max_depth, 0, levels);
}

namespace {

// Weighted-Jacobi sweeps on level l against its right-hand side, each
// reading slot `from` and writing slot `to`, then rotating the chain.
void smooth_level(Simulator_Context& ctx, size_t l, int64_t iterations, int64_t from, int64_t to) {
    const Program_Type program = Program_Type::Pressure;
    Texture_Name x = multigrid_x[l], b = multigrid_b[l];
    Int3 size = chain_size(ctx, x);
    // Slots, not textures: each sweep binds the chain's slots after the
    // last rotation.
    const Image_Read reads[] = {{"X_FORMAT", {x, from}}, {"B_FORMAT", {b, 0}}};
    const Int3 invocations = use_z_run_runs_or_blocks(ctx, program, image_read_defines(ctx, reads), size);
    set_uniform_ivec3(ctx, program, "size", size);
    for (int64_t k = 0; k < iterations; k++) {
        const Texture_Ref sampled[] = {{x, from}, {b, 0}};
        const Texture_Ref images[] = {{x, to}};
        bind_textures(ctx, sampled, images);
        bind_image_reads(ctx, reads, 1);
        dispatch_compute(ctx, program, invocations, Gpu_Writes::Images);
        rotate_texture_chain(ctx.textures[size_t(x)]);
    }
}

// The compute shared memory a work group may have, in bytes.
int64_t shared_memory_bytes() {
    static const int64_t bytes = [] {
        GLint v = 0;
        glGetIntegerv(GL_MAX_COMPUTE_SHARED_MEMORY_SIZE, &v);
        return int64_t(v);
    }();
    return bytes;
}

// Cells per invocation of the one-group solve, stacked along z: llvmpipe
// runs a group as batches of eight lanes, switched at every barrier, so a
// few cells per invocation switch less (four measured best on the 8 x 8 x 16
// level; one, two and eight were 5-15 % slower). At most the group size GL
// guarantees.
constexpr int64_t one_group_cells_per_invocation = 4, one_group_invocations = 1024;

// How the one-group solve shares the level out: runs of `run` cells along
// z, or (block[0] > 0) blocks of block[0] x block[1] x block[2] cells.
struct One_Group_Layout {
    int64_t invocations = 0, run = 0;
    Int3 block{};
};

// The most cells of a block: its sweep is written out cell by cell.
constexpr int64_t one_group_block_cells = 64;

// A block's cost in a model of llvmpipe's work: the group runs as batches
// of eight invocations, a cell's arithmetic weighs 1 and a shared-memory
// read or write (one lane at a time) 4. A block reads the cells across
// each face that borders another block and writes its cells on such faces.
int64_t one_group_block_cost(Int3 size, Int3 block) {
    int64_t cells = 1, inner = 1, blocks = 1;
    for (size_t a = 0; a < 3; a++) {
        cells *= block[a];
        blocks *= size[a] / block[a];
    }
    int64_t reads = 0;
    for (size_t a = 0; a < 3; a++) {
        const bool shared = size[a] > block[a];
        if (shared) reads += 2 * cells / block[a];
        // Cells off every shared face: a strip of block[a] - 2 along an
        // axis with neighbours, the whole length along one without.
        inner *= shared ? std::max<int64_t>(block[a] - 2, 0) : block[a];
    }
    return (blocks + 7) / 8 * (cells + 4 * (reads + cells - inner));
}

// The cheapest block of at most one_group_block_cells cells whose lengths
// divide the level's, by one_group_block_cost; none (all 0) when no block
// beats runs of four, the layout's cost counted as blocks of 1 x 1 x 4.
Int3 one_group_block(Int3 size) {
    const int64_t run = std::min<int64_t>(one_group_cells_per_invocation, size[2]);
    int64_t best = size[2] % run == 0 ? one_group_block_cost(size, {1, 1, int32_t(run)}) : INT64_MAX;
    Int3 chosen{};
    for (int32_t x = 1; x <= std::min<int32_t>(size[0], one_group_block_cells); x++) {
        if (size[0] % x != 0) continue;
        for (int32_t y = 1; x * y <= one_group_block_cells && y <= size[1]; y++) {
            if (size[1] % y != 0) continue;
            for (int32_t z = 1; x * y * z <= one_group_block_cells && z <= size[2]; z++) {
                if (size[2] % z != 0) continue;
                const int64_t blocks = int64_t(size[0] / x) * (size[1] / y) * (size[2] / z);
                if (blocks > one_group_invocations) continue;
                const int64_t cost = one_group_block_cost(size, {x, y, z});
                if (cost < best) best = cost, chosen = {x, y, z};
            }
        }
    }
    return chosen;
}

One_Group_Layout one_group_layout(const Simulator_Context& ctx, Int3 size) {
    One_Group_Layout layout;
    if (ctx.coarse_solve_in_blocks) layout.block = one_group_block(size);
    if (layout.block[0] > 0) {
        layout.invocations = int64_t(size[0] / layout.block[0]) * (size[1] / layout.block[1]) * (size[2] / layout.block[2]);
        return layout;
    }
    layout.run = std::min<int64_t>(one_group_cells_per_invocation, size[2]);
    layout.invocations = int64_t(size[0]) * size[1] * ((size[2] + layout.run - 1) / layout.run);
    return layout;
}

// The defines of the one-group solve of level l (below), when the level
// fits twice in the group's shared memory, its runs of cells fit one group,
// it is stored as 16- or 32-bit floats and builds are on; empty otherwise.
std::string one_group_solve_defines(Simulator_Context& ctx, size_t l, int64_t iterations) {
    Texture_Name x = multigrid_x[l];
    const Int3 size = chain_size(ctx, x);
    if (!ctx.program_variants || iterations <= 0 || iterations > INT32_MAX) return {};
    int64_t cells = 1;
    for (int32_t c : size) {
        if (c < 1) return {};
        cells *= c;
    }
    if (cells * 2 * int64_t(sizeof(float)) > shared_memory_bytes()) return {};
    const One_Group_Layout layout = one_group_layout(ctx, size);
    if (layout.invocations > one_group_invocations) return {};
    const Texture_Swap_Chain& chain = ctx.textures[size_t(x)];
    if (chain.length != 2) return {};
    if (chain.internal != Internal_Texture_Format::R16F && chain.internal != Internal_Texture_Format::R32F) return {};
    std::string defines =
        base::format("#define PRESSURE_SOLVE_IN_GROUP 1\n#define PRESSURE_LEVEL_X %d\n#define PRESSURE_LEVEL_Y %d\n"
                     "#define PRESSURE_LEVEL_Z %d\n#define PRESSURE_GROUP_INVOCATIONS %d\n#define PRESSURE_ROUND_HALF %d\n",
                     int(size[0]), int(size[1]), int(size[2]), int(layout.invocations),
                     chain.internal == Internal_Texture_Format::R16F ? 1 : 0);
    if (layout.block[0] > 0)
        defines += base::format("#define PRESSURE_BLOCK_X %d\n#define PRESSURE_BLOCK_Y %d\n#define PRESSURE_BLOCK_Z %d\n",
                                int(layout.block[0]), int(layout.block[1]), int(layout.block[2]));
    else
        defines += base::format("#define PRESSURE_RUN %d\n", int(layout.run));
    return defines;
}

// The coarsest level's sweeps in one dispatch of one work group, where
// one_group_solve_defines allows: the chain's two textures and its slot end
// as after one dispatch per sweep. One dispatch in place of a hundred small
// ones (each would wake llvmpipe's threads for a couple of work groups and
// wait for them), and the sweeps trade the level through shared memory
// instead of images. False when the loop has to run.
bool solve_in_one_group(Simulator_Context& ctx, size_t l, int64_t iterations) {
    Texture_Name x = multigrid_x[l], b = multigrid_b[l];
    const std::string defines = one_group_solve_defines(ctx, l, iterations);
    const Program_Type program = Program_Type::Pressure;
    if (defines.empty() || !use_program_variant(ctx, program, defines)) return false;
    set_uniform_i32(ctx, program, "iterations", int32_t(iterations));
    const Texture_Ref sampled[] = {{x, 0}, {b, 0}};
    const Texture_Ref images[] = {{x, 0}, {x, 1}};
    bind_textures(ctx, sampled, images);
    dispatch_compute(ctx, program, {1, 1, 1}, Gpu_Writes::Images); // one work group
    for (int64_t k = 0; k < iterations; k++) rotate_texture_chain(ctx.textures[size_t(x)]);
    return true;
}

// The most cells of the level above the coarsest for the one-group cycle
// below: 15 x 15 x 31, that level of the shipped 64 x 64 x 128 domain (and
// of 128 x 128 x 256), whose passes run 4 to 16 work groups of few
// invocations each; a level of 31 x 31 x 31 keeps its passes, which spread
// over the driver's threads.
constexpr int64_t one_group_cycle_upper_cells = int64_t(1) << 13;

// The loop trips an invocation of the one-group cycle runs, at most: the
// solve's (a turn of two sweeps and each sweep's run of cells, or a trip
// per sweep of a block and the loops that move the level to the blocks and
// back), and on each level around it a trip per cell it takes in every
// step, the restrictions' eight samples counted as their loops' fourteen
// trips. llvmpipe ends an invocation's loops after 65,535 trips in all, so
// the build runs only below a quarter of that.
int64_t one_group_cycle_trips(const Multigrid_Settings& settings, int64_t upper_cells, int64_t level_cells,
                              const One_Group_Layout& layout) {
    const int64_t invocations = layout.invocations, run = layout.run;
    const int64_t upper = (upper_cells + invocations - 1) / invocations;
    const int64_t level = (level_cells + invocations - 1) / invocations;
    const int64_t sweeps = settings.pre_smooth_iterations + settings.post_smooth_iterations;
    const int64_t solve = layout.block[0] > 0 ? settings.solver_iterations + 2 * (level + 1)
                                              : settings.solver_iterations * (run + 1) + 2 * run;
    return solve + sweeps * (upper + 1) + 2 * upper + upper * 14 + level * 14;
}
constexpr int64_t one_group_cycle_trip_limit = int64_t(1) << 14;

// The build of the one-group solve of the coarsest level d that runs the
// V-cycle from the restriction of level d - 2's residual down to the solve
// and back up to level d - 1's post-smoothing in its dispatch (see
// cs_iterate.glsl), when the solve runs in one group, d is at least 2,
// level d - 1 has at most one_group_cycle_upper_cells cells in a chain of
// two, the loops stay below one_group_cycle_trip_limit and every grid it
// writes has an image format; empty otherwise. The
// build is made here, so a failed one leaves the passes to run.
std::string one_group_cycle_defines(Simulator_Context& ctx, const Multigrid_Settings& settings, size_t depth) {
    if (!ctx.coarse_cycle_in_one_group || depth < 2 || depth >= std::size(multigrid_x)) return {};
    const int64_t pre = settings.pre_smooth_iterations, post = settings.post_smooth_iterations;
    if (pre < 0 || post < 0 || pre > one_group_cycle_trip_limit || post > one_group_cycle_trip_limit) return {};
    std::string defines = one_group_solve_defines(ctx, depth, settings.solver_iterations);
    if (defines.empty()) return {};
    const size_t upper = depth - 1;
    const Int3 size = chain_size(ctx, multigrid_x[upper]), level = chain_size(ctx, multigrid_x[depth]);
    const int64_t upper_cells = int64_t(size[0]) * size[1] * size[2];
    if (upper_cells > one_group_cycle_upper_cells) return {};
    // The solve's group, as one_group_solve_defines lays it out.
    const One_Group_Layout layout = one_group_layout(ctx, level);
    if (one_group_cycle_trips(settings, upper_cells, int64_t(level[0]) * level[1] * level[2], layout) >
        one_group_cycle_trip_limit)
        return {};
    if (ctx.textures[size_t(multigrid_x[upper])].length != 2) return {};
    const Image_Read formats[] = {{"PRESSURE_LEVEL_FORMAT", {multigrid_x[depth], 0}},
                                  {"PRESSURE_LEVEL_B_FORMAT", {multigrid_b[depth], 0}},
                                  {"PRESSURE_UPPER_FORMAT", {multigrid_x[upper], 0}},
                                  {"PRESSURE_UPPER_B_FORMAT", {multigrid_b[upper], 0}}};
    const std::string format_defines = image_read_defines(ctx, formats);
    if (format_defines.empty()) return {};
    defines += "#define PRESSURE_CYCLE_ABOVE 1\n" + format_defines;
    if (!use_program_variant(ctx, Program_Type::Pressure, defines)) return {};
    return defines;
}

// The one dispatch of one_group_cycle_defines's build, at the point of the
// solve: level d - 2's residual is in its slot 0, level d - 1 has had the
// pre-smoothing's rotations (the build writes the slots that the passes'
// sweeps would); the coarsest level's chain ends as after the solve's sweeps.
void cycle_in_one_group(Simulator_Context& ctx, const Multigrid_Settings& settings, size_t depth,
                        const std::string& defines) {
    const Program_Type program = Program_Type::Pressure;
    const size_t upper = depth - 1, fine = depth - 2;
    const Texture_Name x = multigrid_x[depth], xu = multigrid_x[upper];
    use_program_variant(ctx, program, defines);
    const Int3 fine_size = chain_size(ctx, multigrid_x[fine]), upper_size = chain_size(ctx, xu);
    const int64_t iterations = settings.solver_iterations;
    set_uniform_i32(ctx, program, "iterations", int32_t(iterations));
    set_uniform_ivec3(ctx, program, "upper_size", upper_size);
    set_uniform_vec3(ctx, program, "fine_mul",
                     {1.0f / float(fine_size[0]), 1.0f / float(fine_size[1]), 1.0f / float(fine_size[2])});
    set_uniform_vec3(ctx, program, "upper_mul",
                     {1.0f / float(upper_size[0]), 1.0f / float(upper_size[1]), 1.0f / float(upper_size[2])});
    set_uniform_f32(ctx, program, "scale", 1.0f / 3.0f);
    set_uniform_i32(ctx, program, "pre_sweeps", int32_t(settings.pre_smooth_iterations));
    set_uniform_i32(ctx, program, "post_sweeps", int32_t(settings.post_smooth_iterations));
    // The prolongation samples the slot that is slot 0 after the solve's
    // rotations.
    const Texture_Ref sampled[] = {{multigrid_x[fine], 0}, {xu, 0}, {x, iterations % 2}};
    bind_textures(ctx, sampled, {});
    const Texture_Ref images[] = {{x, 0}, {x, 1}, {multigrid_b[depth], 0}, {multigrid_b[upper], 0}, {xu, 0}, {xu, 1}};
    for (size_t k = 0; k < std::size(images); k++)
        bind_image_texture_read_write(ctx.textures, images[k].name, int64_t(k), images[k].slot);
    dispatch_compute(ctx, program, {1, 1, 1}, Gpu_Writes::Images); // one work group
    for (int64_t k = 0; k < iterations; k++) rotate_texture_chain(ctx.textures[size_t(x)]);
}

// The first level's one pre-smoothing sweep from a zero solution and the
// residual after it, in one pass of the residual's build that reads b
// alone, when builds are on and the level is stored as 32-bit floats (the
// residual then reads back exactly what the sweep stored): the solution
// chain ends as after the two passes. False when they have to run.
bool sweep_and_residual_from_zero(Simulator_Context& ctx, const Multigrid_Settings& settings) {
    if (!ctx.program_variants || settings.pre_smooth_iterations != 1) return false;
    const Texture_Name x = multigrid_x[0], b = multigrid_b[0];
    Texture_Swap_Chain& chain = ctx.textures[size_t(x)];
    if (chain.length != 2 || chain.internal != Internal_Texture_Format::R32F) return false;
    const Program_Type program = Program_Type::Residual;
    const Image_Read reads[] = {{"B_FORMAT", {b, 0}}};
    const Int3 size = chain_size(ctx, x);
    const Int3 invocations{size[0], size[1], (size[2] + z_run - 1) / z_run};
    if (!use_program_variant(ctx, program,
                             base::format("#define RESIDUAL_AFTER_FIRST_SWEEP 1\n#define Z_RUN %d\n", int(z_run)) +
                                 image_read_defines(ctx, reads) +
                                 dispatch_shape_defines(ctx, invocations, grid_group_invocations)))
        return false;
    {
        // The zones stay those of the two passes; the sweep has no pass.
        Profile_Zone pre(ctx.profiler, "Sim: Multigrid Pre-Smooth", MV_HERE);
        // The sweep's rotation and the extra one after the sweeps: slot 1
        // takes the smoothed solution, slot 0 the residual.
        rotate_texture_chain(chain);
        rotate_texture_chain(chain);
    }
    Profile_Zone zone(ctx.profiler, "Sim: Multigrid Residual", MV_HERE);
    set_uniform_ivec3(ctx, program, "size", size);
    set_uniform_f32(ctx, program, "zero", 0.0f);
    const Texture_Ref sampled[] = {{b, 0}, {b, 0}};
    // The residual into slot 0 and the sweep into slot 1, as the passes leave them.
    const Texture_Ref images[] = {{x, 0}, {x, 1}};
    bind_textures(ctx, sampled, images);
    bind_image_reads(ctx, reads, 2);
    dispatch_compute(ctx, program, invocations, Gpu_Writes::Images);
    return true;
}

} // namespace

void do_multigrid(Simulator_Context& ctx, const Multigrid_Settings& settings, int64_t iteration) {
    Profile_Zone zone(ctx.profiler, base::tprintf("Sim: Multigrid Iteration %d", int(iteration)), MV_HERE);
    const size_t depth = size_t(multigrid_depth(settings.num_voxels, settings.max_depth));
    const bool from_zero = iteration == 0 && settings.pressure_start != Pressure_Start::As_It_Is;
    const bool fused = depth > 0 && from_zero && sweep_and_residual_from_zero(ctx, settings);
    if (iteration == 0 && settings.pressure_start == Pressure_Start::Cleared_By_First_Cycle && !fused)
        do_set_value(ctx, Texture_Name::Pressure, 0, 0.0f);
    // With the cycle around the coarsest level in one dispatch, its passes
    // keep their zones (empty) and their rotations; the dispatch runs in
    // the solve's zone.
    const std::string one_group_cycle = one_group_cycle_defines(ctx, settings, depth);
    const bool in_group = !one_group_cycle.empty();
    // The first level whose passes it runs; the levels restricted by passes.
    const size_t in_group_from = in_group ? depth - 1 : depth, restricted_by_passes = in_group ? depth - 2 : depth;
    for (size_t l = 0; l < depth; l++) {
        Texture_Name x = multigrid_x[l], b = multigrid_b[l];
        Int3 size = chain_size(ctx, x);
        if (l >= in_group_from) {
            {
                Profile_Zone pre(ctx.profiler, "Sim: Multigrid Pre-Smooth", MV_HERE);
                for (int64_t k = 0; k <= settings.pre_smooth_iterations; k++)
                    rotate_texture_chain(ctx.textures[size_t(x)]);
            }
            Profile_Zone residual(ctx.profiler, "Sim: Multigrid Residual", MV_HERE);
        } else if (l != 0 || !fused) {
            {
                Profile_Zone pre(ctx.profiler, "Sim: Multigrid Pre-Smooth", MV_HERE);
                smooth_level(ctx, l, settings.pre_smooth_iterations, 0, 1);
                // The smoothed solution moves to slot 1; slot 0 takes the residual.
                rotate_texture_chain(ctx.textures[size_t(x)]);
            }
            Profile_Zone residual(ctx.profiler, "Sim: Multigrid Residual", MV_HERE);
            const Image_Read reads[] = {{"B_FORMAT", {b, 0}}, {"X_FORMAT", {x, 1}}};
            const Int3 invocations =
                use_z_run_variant(ctx, Program_Type::Residual, image_read_defines(ctx, reads), size);
            set_uniform_ivec3(ctx, Program_Type::Residual, "size", size);
            const Texture_Ref sampled[] = {{x, 1}, {b, 0}};
            const Texture_Ref images[] = {{x, 0}};
            bind_textures(ctx, sampled, images);
            bind_image_reads(ctx, reads, 2);
            dispatch_compute(ctx, Program_Type::Residual, invocations, Gpu_Writes::Images);
        }
        {
            Profile_Zone restriction(ctx.profiler, "Sim: Multigrid Restriction + Set", MV_HERE);
            if (l < restricted_by_passes) {
                const Program_Type program = Program_Type::Restrict_2x2x2;
                const Int3 coarse = chain_size(ctx, multigrid_b[l + 1]);
                use_grid_variant(ctx, program, {}, coarse);
                set_uniform_vec3(ctx, program, "mul",
                                 {1.0f / float(size[0]), 1.0f / float(size[1]), 1.0f / float(size[2])});
                set_uniform_f32(ctx, program, "scale", 1.0f / 3.0f);
                const Texture_Ref sampled[] = {{x, 0}};
                const Texture_Ref images[] = {{multigrid_b[l + 1], 0}, {multigrid_x[l + 1], 0}};
                bind_textures(ctx, sampled, images);
                dispatch_compute(ctx, program, coarse, Gpu_Writes::Images);
            }
        }
    }
    {
        Profile_Zone solve(ctx.profiler, "Sim: Multigrid Solve", MV_HERE);
        if (in_group)
            cycle_in_one_group(ctx, settings, depth, one_group_cycle);
        else if (!solve_in_one_group(ctx, depth, settings.solver_iterations))
            smooth_level(ctx, depth, settings.solver_iterations, 0, 1);
    }
    for (size_t l = depth; l-- > 0;) {
        Texture_Name x = multigrid_x[l];
        Int3 size = chain_size(ctx, x);
        if (l >= in_group_from) {
            { Profile_Zone prolongate(ctx.profiler, "Sim: Multigrid Prolongate + Correction", MV_HERE); }
            Profile_Zone post(ctx.profiler, "Sim: Multigrid Post-Smooth", MV_HERE);
            for (int64_t k = 0; k <= settings.post_smooth_iterations; k++) rotate_texture_chain(ctx.textures[size_t(x)]);
            continue;
        }
        {
            Profile_Zone prolongate(ctx.profiler, "Sim: Multigrid Prolongate + Correction", MV_HERE);
            const Program_Type program = Program_Type::Prolongate_Single;
            // In place: each texel reads its own solution before the store.
            const Image_Read reads[] = {{"X_FORMAT", {x, 1}}};
            use_grid_variant(ctx, program, image_read_defines(ctx, reads), size);
            set_uniform_ivec3(ctx, program, "size", size);
            const Texture_Ref sampled[] = {{multigrid_x[l + 1], 0}, {x, 1}};
            const Texture_Ref images[] = {{x, 1}};
            bind_textures(ctx, sampled, images);
            bind_image_reads(ctx, reads, 1);
            dispatch_compute(ctx, program, size, Gpu_Writes::Images);
        }
        {
            Profile_Zone post(ctx.profiler, "Sim: Multigrid Post-Smooth", MV_HERE);
            smooth_level(ctx, l, settings.post_smooth_iterations, 1, 0);
            rotate_texture_chain(ctx.textures[size_t(x)]);
        }
    }
}

int32_t blocking_ground_bits(bool x_plus, bool x_minus, bool y_plus, bool y_minus, bool z_plus, bool z_minus) {
    return (x_plus ? 1 : 0) | (x_minus ? 2 : 0) | (y_plus ? 4 : 0) | (y_minus ? 8 : 0) | (z_plus ? 16 : 0) |
           (z_minus ? 32 : 0);
}

void do_gradient(Simulator_Context& ctx, const Gradient_Settings& settings) {
    Profile_Zone zone(ctx.profiler, "Sim: Gradient", MV_HERE);
    const Program_Type program =
        ctx.settings.shape_limit == shape_limit_small ? Program_Type::Gradient : Program_Type::Gradient_50;
    const Simulation_Settings_Block& s = ctx.settings;
    Int3 size = chain_size(ctx, Texture_Name::Velocity);
    // The velocity is read and written in place, texel by texel.
    const Image_Read reads[] = {{"VELOCITY_FORMAT", {Texture_Name::Velocity, 0}},
                                {"PRESSURE_FORMAT", {Texture_Name::Pressure, 0}}};
    const Int3 invocations = use_z_run_runs_or_blocks(
        ctx, program, gradient_defines(s, settings.blocking_ground) + image_read_defines(ctx, reads), size);
    set_collider_uniforms(ctx, program, s.collider_uniforms);
    upload_storage_buffer(ctx, Sim_Buffer::Collider_Distance_Data, uint32_t(Buffer_Binding::Collider_Distance_Data),
                          s.ops_collide.data(), int64_t(s.ops_collide.size() * sizeof(DistanceOp)));
    upload_storage_buffer(ctx, Sim_Buffer::Particle_Data, uint32_t(Buffer_Binding::Particle_Data),
                          s.shape_particles.data(), int64_t(s.shape_particles.size() * sizeof(Particle_GPU)));
    set_uniform_i32(ctx, program, "blocking_ground", settings.blocking_ground);
    set_uniform_f32(ctx, program, "time_in_seconds", settings.time_in_seconds);
    set_uniform_ivec3(ctx, program, "size", size);
    const Texture_Ref sampled[] = {{Texture_Name::Velocity, 0},
                                   {Texture_Name::Pressure, 0},
                                   {Texture_Name::Voxel_Mesh, 0},
                                   {Texture_Name::Animation_SDF_Velocity, 0},
                                   {Texture_Name::Animation_Mask, 0}};
    const Texture_Ref images[] = {{Texture_Name::Velocity, 0}};
    bind_textures(ctx, sampled, images);
    bind_image_reads(ctx, reads, 1);
    int64_t texels = 1; // per invocation
    for (size_t i = 0; i < 3; i++) texels *= (size[i] + std::max(invocations[i], 1) - 1) / std::max(invocations[i], 1);
    dispatch_compute(ctx, program, invocations, Gpu_Writes::Images, gradient_loop_trips(s, texels));
}

} // namespace simulator
