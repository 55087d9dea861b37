#include "simulator/step_variants.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <vector>

#include "simulator/shader_codes.h"

namespace simulator {

namespace {

void define(std::string& out, const char* name, long long value) { out += base::format("#define %s %lld\n", name, value); }

void define_switch(std::string& out, const char* name, bool on) {
    if (!on) define(out, name, 0);
}

// Invocations per work group of the main advection's builds: at 8 wide,
// groups of 8 x 8 x 4 runs, 16 texels deep, ran the pass 1.14x (64 x 64 x
// 128) and 1.06x (128 x 128 x 256) cheaper than groups of 8 x 8 x 8 runs;
// wide rows keep the count (64 x 2 x 4 ran the pass 1.03x dearer than
// 64 x 1 x 4).
constexpr int32_t advect_group_invocations = 256;

// The tableau of a first- or second-order trace alone. A fourth-order trace
// runs every stage of the general tableau anyway, and a build of it alone
// came out a few bits away from the general program: it keeps that one.
void define_accuracy(std::string& out, int32_t accuracy) {
    if (accuracy == int32_t(Advection_Accuracy_Code::First_Order) ||
        accuracy == int32_t(Advection_Accuracy_Code::Second_Order))
        define(out, "ADVECT_FIXED_ACCURACY", accuracy);
}

int32_t bounded(int32_t count, int32_t limit) { return std::clamp(count, 0, limit); }

// The per-invocation shape arrays of the program the frame's limit picks.
int64_t sdf_limit(const Simulation_Settings_Block& s) {
    return s.shape_limit == shape_limit_small ? shape_limit_small : shape_limit_large;
}

} // namespace

namespace {

// No value of the reach's inputs goes beyond this (voxels, factors): the
// shader's float arithmetic on them then stays far from overflow, and its
// rounding far below the reach's padding.
constexpr double reach_value_limit = 1e6;

bool moderate(double v) { return std::isfinite(v) && std::abs(v) < reach_value_limit; }

// A radius R, in the leaf's own frame, with distance >= |q| - R at every
// point q outside the ball of radius R: the leaf lies in that ball and its
// distance there is the distance to its surface. False for the kinds whose
// distance is not one (cones, ellipsoids, noise, meshes, particles, bursts)
// or for sizes that make it none.
bool leaf_radius(const DistanceOp& op, double& radius) {
    const double x = op.params[0], y = op.params[1], z = op.params[2], w = op.params[3];
    switch (Emit_Type(op.type)) {
    case Emit_Type::Sphere: radius = std::max(x, 0.0); return true;
    case Emit_Type::Box:
        if (x < 0 || y < 0 || z < 0) return false;
        radius = 0.5 * std::sqrt(x * x + y * y + z * z);
        return true;
    case Emit_Type::Rounded_Box: {
        const double r = std::sqrt(2.0) * w;
        if (w < 0 || x < r || y < r || z < r) return false;
        radius = 0.5 * std::sqrt((x - r) * (x - r) + (y - r) * (y - r) + (z - r) * (z - r)) + w;
        return true;
    }
    case Emit_Type::Capsule: radius = 0.5 * std::abs(x) + std::max(y, 0.0); return true;
    case Emit_Type::Torus: radius = std::abs(x) + std::max(y, 0.0); return true;
    case Emit_Type::Cylinder:
        if (x < 0 || y < 0) return false;
        radius = std::sqrt(x * x + y * y);
        return true;
    case Emit_Type::Rounded_Cylinder:
        if (w < 0 || x < w || y < w) return false;
        radius = std::sqrt((x - w) * (x - w) + (y - w) * (y - w)) + w;
        return true;
    default: return false;
    }
}

} // namespace

namespace {

// The reach along z, in voxels, outside which each emitter's nearest
// distance is at least its margin: half the smoothing width (its weight is
// then 0) or, for `coverage`, 1.5 (a sample is then no part of its
// coverage, whose emissive colour must be moderate to add exactly 0). None
// when some emitter cannot be bounded; low > high when there is no shape.
struct Z_Reach {
    double low = INFINITY, high = -INFINITY;
};

std::optional<Z_Reach> emitters_z_reach(const Simulation_Settings_Block& settings, bool coverage) {
    const Simulation_Uniforms& u = settings.simulation_uniforms;
    const int32_t emitters = bounded(u.emitter_count, max_emitters);
    const int64_t limit = sdf_limit(settings);
    Z_Reach z;
    for (int32_t e = 0; e < emitters; e++) {
        const Emitter& em = u.emitter[e];
        // Every float the emitter's loop multiplies by its weight: with them
        // moderate, a weight of 0 adds exactly 0 to every sum.
        const float* fields = &em.emit_pulse_cycle;
        for (size_t f = 0; f < offsetof(Emitter, start_shapes) / sizeof(float); f++)
            if (!moderate(fields[f])) return std::nullopt;
        for (float v : {em.divergence_rnd_scale, em.divergence_rnd_intensity, em.divergence_rnd_speed,
                        em.emission_smoothness})
            if (!moderate(v)) return std::nullopt;
        if (coverage)
            for (float v : em.emitter_emissive)
                if (!moderate(v)) return std::nullopt;
        // The weight is 0 where the nearest distance is at least half the
        // smoothing width (sdf_smoothstep(0, -w, d - w / 2)); a width of 0
        // or less has no such place.
        const double width = 1.0 + double(em.emission_smoothness);
        if (!(width > 0.0)) return std::nullopt;
        const double margin = coverage ? 1.5 : 0.5 * width;
        // The shader's walk: from max(start, 0), count records, at most to
        // the limit; records past the list are the buffer's, unknown here.
        const int64_t start = std::max<int64_t>(em.start_shapes, 0);
        const int64_t end = std::min<int64_t>(start + std::max<int64_t>(em.num_shapes, 0), limit);
        if (end > int64_t(settings.ops_emit.size())) return std::nullopt;
        for (int64_t i = start; i < end; i++) {
            const DistanceOp& op = settings.ops_emit[size_t(i)];
            double radius = 0;
            if (!leaf_radius(op, radius)) return std::nullopt;
            const float* values = op.rot;
            for (size_t f = 0; f < offsetof(DistanceOp, type) / sizeof(float); f++)
                if (!moderate(values[f])) return std::nullopt;
            for (float v : op.params)
                if (!moderate(v)) return std::nullopt;
            // qrot with a quaternion of squared length 1 + e gives
            // (1 + e) R v - e v, R the rotation: at least (1 - 2 |e|) |v|
            // long, so |e| <= 0.001 keeps it within 0.2 % of |v|.
            const double norm2 = double(op.rot[0]) * op.rot[0] + double(op.rot[1]) * op.rot[1] +
                                 double(op.rot[2]) * op.rot[2] + double(op.rot[3]) * op.rot[3];
            if (std::abs(norm2 - 1.0) > 1e-3 || !(op.scale > 1e-3f)) return std::nullopt;
            if (!op.final_output) continue; // it takes no part in the nearest distance
            // distance >= scale (0.99 |p - pos| / scale - radius) outside the
            // ball; padded by two voxels for the float arithmetic.
            const double reach = (double(op.scale) * radius + margin + 2.0) / 0.99;
            z.low = std::min(z.low, double(op.pos[2]) - reach);
            z.high = std::max(z.high, double(op.pos[2]) + reach);
        }
    }
    return z;
}

} // namespace

std::optional<Layer_Range> emitter_reach_layers(const Simulation_Settings_Block& settings, int32_t layers) {
    const std::optional<Z_Reach> z = emitters_z_reach(settings, false);
    if (!z) return std::nullopt;
    Layer_Range r;
    if (z->low > z->high) return r; // no shape: no texel gets any weight
    // Texel k's point is k + 0.5.
    r.first = int32_t(std::clamp(std::floor(z->low - 0.5), 0.0, double(layers)));
    r.end = int32_t(std::clamp(std::ceil(z->high - 0.5) + 1.0, 0.0, double(layers)));
    if (r.end <= r.first) r = {};
    return r;
}

Int2 advect_emitter_runs(Layer_Range reach, int32_t runs) {
    const int32_t first = std::clamp(reach.first / advect_z_run, 0, runs);
    const int32_t end = reach.end > reach.first ? std::clamp((reach.end + advect_z_run - 1) / advect_z_run, first, runs)
                                                : first;
    return {first, end};
}

std::optional<Layer_Range> emitter_cover_layers(const Simulation_Settings_Block& settings, int32_t layers) {
    const std::optional<Z_Reach> z = emitters_z_reach(settings, true);
    if (!z) return std::nullopt;
    Layer_Range r;
    if (z->low > z->high) return r;
    // Texel k's samples lie at 2 k + 0.5 and 2 k + 1.5.
    r.first = int32_t(std::clamp(std::ceil((z->low - 1.5) / 2.0), 0.0, double(layers)));
    r.end = int32_t(std::clamp(std::floor((z->high - 0.5) / 2.0) + 1.0, 0.0, double(layers)));
    if (r.end <= r.first) r = {};
    return r;
}

std::string emitter_leaves_defines(std::span<const DistanceOp> ops, Shape_Range range, int64_t limit,
                                   int64_t buffer_records) {
    // The kernel's walk, as in shape_list_defines.
    const int64_t start = std::max<int64_t>(range.start, 0);
    const int64_t end = std::min<int64_t>(int64_t(range.start) + std::max<int64_t>(range.count, 0), limit);
    if (end > int64_t(ops.size()) || end > buffer_records || end - start > emitter_leaves_limit) return {};
    for (int64_t i = start; i < end; i++) {
        const int32_t code = ops[size_t(i)].type;
        if (code >= int32_t(Emit_Type::Last) && code < int32_t(Emit_Type::Blend_Last)) return {}; // reads results
    }
    // An empty walk (end at or before start) runs no record in either form.
    return base::format("#define EMITTER_LEAVES_START %lld\n#define EMITTER_LEAVES_END %lld\n", (long long)start,
                        (long long)std::max(start, end));
}

std::string shape_list_defines(std::span<const DistanceOp> ops, std::span<const Shape_Range> ranges, int64_t limit) {
    uint32_t leaves = 0;
    bool modifiers = false, blends = false;
    for (const Shape_Range& r : ranges) {
        // The kernels' walk: from max(start, 0) to min(start + max(count, 0), limit).
        const int64_t start = std::max<int64_t>(r.start, 0);
        const int64_t end = std::min<int64_t>(int64_t(r.start) + std::max<int64_t>(r.count, 0), limit);
        if (end > int64_t(ops.size())) return {}; // records the upload does not hold
        for (int64_t i = start; i < end; i++) {
            const int32_t code = ops[size_t(i)].type;
            if (code >= 0 && code < 32) leaves |= 1u << uint32_t(code);
            else if (code >= int32_t(Emit_Type::Last) && code < int32_t(Emit_Type::Modifier_Last)) modifiers = true;
            else if (code >= int32_t(Emit_Type::Modifier_Last) && code < int32_t(Emit_Type::Blend_Last)) blends = true;
        }
    }
    std::string out = base::format("#define SDF_LEAF_SET 0x%08Xu\n", leaves);
    define_switch(out, "SDF_MODIFIERS", modifiers);
    define_switch(out, "SDF_BLENDS", blends);
    return out;
}

bool turbulence_noise_on(const Simulation_Uniforms& u) {
    return u.sim_turbulence_advection + u.sim_turbulence_smoke + u.sim_turbulence_temperature > 0.0f;
}

std::string advect_defines(const Simulation_Settings_Block& settings, const Advect_Settings& advect,
                           int32_t velocity_width, bool balanced, bool emitters_code) {
    const Simulation_Uniforms& u = settings.simulation_uniforms;
    std::string out;
    define_switch(out, "ADVECT_WIND", u.sim_wind_speed + u.sim_wind_chaos > 0.0f);
    define_switch(out, "ADVECT_TURBULENCE_NOISE", turbulence_noise_on(u));
    define_switch(out, "ADVECT_TURBULENCE_ADVECTION", u.sim_turbulence_advection > 0.0f);
    // Said only when off, so every other build keeps its text (and the
    // driver's cached code).
    if (!advect.carry_coords) out += "#define ADVECT_COORDS 0\n";
    define_switch(out, "ADVECT_BFECC", u.sim_advection_mode == int32_t(Advection_Mode_Code::Bfecc));
    define_switch(out, "ADVECT_SHREDDING", u.sim_shredding_intensity != 0.0f);
    define_switch(out, "ADVECT_MASK", u.sim_mask_intensity > 0.0f);
    define_accuracy(out, u.sim_advection_accuracy);

    const int32_t emitters = bounded(u.emitter_count, max_emitters);
    define_switch(out, "ADVECT_EMITTERS", emitters > 0 && emitters_code);
    if (emitters > 0) define(out, "ADVECT_EMITTER_COUNT", emitters); // what set_simulation_uniforms uploads
    bool divergence_noise = false;
    std::vector<Shape_Range> shapes;
    // The force loop walks the records up to the furthest range.
    int64_t force_end = int64_t(u.sim_start_forces) + u.sim_num_forces;
    bool forces = u.sim_num_forces > 0;
    for (int32_t e = 0; e < emitters; e++) {
        const Emitter& em = u.emitter[e];
        divergence_noise |= em.divergence_rnd_intensity > 0.0f;
        shapes.push_back({em.start_shapes, em.num_shapes});
        if (em.num_forces > 0) {
            forces = true;
            force_end = std::max(force_end, int64_t(em.start_forces) + em.num_forces);
        }
    }
    define_switch(out, "ADVECT_DIVERGENCE_NOISE", divergence_noise);
    define_switch(out, "ADVECT_EMISSION_POOL", advect.store_positions);
    define_switch(out, "ADVECT_FORCES", forces);
    if (forces && force_end <= int64_t(settings.forces.size())) {
        uint32_t kinds = 0;
        for (int64_t i = 0; i < force_end; i++) {
            const int32_t type = settings.forces[size_t(i)].type;
            if (type >= 0 && type < 32) kinds |= 1u << uint32_t(type);
        }
        out += base::format("#define ADVECT_FORCE_KINDS 0x%08Xu\n", kinds);
    }
    if (emitters > 0) out += shape_list_defines(settings.ops_emit, shapes, sdf_limit(settings));
    if (emitters == 1)
        out += emitter_leaves_defines(settings.ops_emit, shapes[0], sdf_limit(settings),
                                      sim_buffer_capacity(Sim_Buffer::Emitter_Distance_Data) / int64_t(sizeof(DistanceOp)));
    // Every build of the pass takes a run of texels per invocation (the
    // general program one), see advect_layers_per_invocation.
    define(out, "ADVECT_Z_RUN", advect_z_run);
    out += balanced ? balanced_defines() : work_group_defines(velocity_width, advect_group_invocations);
    return out;
}

int32_t advect_layers_per_invocation(const Simulator_Context& ctx, Program_Type program) {
    return ctx.programs[size_t(program)].variant_key != 0 ? advect_z_run : 1;
}

bool texel_centres_map_back(Int3 grid) {
    for (int32_t n : grid) {
        if (n < 1 || n > max_texel_centre_check) return false;
        // The kernel's (i + 0.5) / n, scaled by the sampler's size n.
        for (int32_t i = 0; i < n; i++) {
            const float centre = float(i) + 0.5f;
            const float normalised = centre / float(n);
            if (normalised * float(n) != centre) return false;
        }
    }
    return true;
}

std::string advect_only_defines(const Simulation_Uniforms& u, bool advect_velocity, float direction, Int3 velocity_size) {
    std::string out;
    define_switch(out, "ADVECT_ONLY_VELOCITY", advect_velocity);
    define_switch(out, "ADVECT_ONLY_CORRECTION", direction < 0.0f);
    define_accuracy(out, u.sim_advection_accuracy);
    const Int3 n{u.sim_num_voxels[0], u.sim_num_voxels[1], u.sim_num_voxels[2]};
    if (n == velocity_size && texel_centres_map_back(n)) define(out, "ADVECT_ONLY_FETCH_FIRST", 1);
    if (advect_only_columns(direction) != 1) define(out, "ADVECT_ONLY_COLUMNS", advect_only_columns(direction));
    return out;
}

int32_t advect_only_columns(float direction) { return direction < 0.0f ? 2 : 1; }

namespace {

// The kernel's thresholds: a half runs when some amount reaches 1e-5.
bool data_half_on(const std::array<float, 4>& per_pass) {
    return std::any_of(per_pass.begin(), per_pass.end(), [](float d) { return !(std::abs(d) < 1e-5f); });
}
bool velocity_half_on(float viscosity) { return !(std::abs(viscosity) < 1e-5f); }

} // namespace

std::string diffusion_defines(const std::array<float, 4>& per_pass, float viscosity_per_pass) {
    std::string out;
    define_switch(out, "DIFFUSE_DATA", data_half_on(per_pass));
    define_switch(out, "DIFFUSE_VELOCITY", velocity_half_on(viscosity_per_pass));
    return out;
}

bool diffusion_pass_is_empty(const std::array<float, 4>& per_pass, float viscosity_per_pass) {
    return !data_half_on(per_pass) && !velocity_half_on(viscosity_per_pass);
}

std::string confinement_defines(const Domain_Values& domain) {
    std::string out;
    // The kernel's test on the value the pass uploads.
    define_switch(out, "CONFINEMENT_LARGE", domain.large_vorticity * 0.01f > 0.0f);
    // Zero temperature and smoke masks add a zero to the speed term, which
    // leaves it as it is unless it is -0: a velocity mask with its sign bit
    // set keeps the data terms.
    const bool data_terms = domain.vorticity_temperature * 0.01f != 0.0f || domain.vorticity_smoke * 0.01f != 0.0f ||
                            std::signbit(domain.vorticity_velocity * 0.01f);
    define_switch(out, "CONFINEMENT_MASK_DATA", data_terms);
    return out;
}

std::string gradient_defines(const Simulation_Settings_Block& settings, int32_t blocking_ground) {
    const Collider_Uniforms& c = settings.collider_uniforms;
    const int32_t colliders = bounded(c.collider_count, max_colliders);
    std::string out;
    define_switch(out, "GRADIENT_WALLS", blocking_ground != 0);
    define_switch(out, "GRADIENT_COLLIDERS", colliders > 0);
    if (colliders > 0) {
        std::vector<Shape_Range> shapes;
        for (int32_t k = 0; k < colliders; k++) shapes.push_back({c.collider[k].start_shapes, c.collider[k].num_shapes});
        out += shape_list_defines(settings.ops_collide, shapes, sdf_limit(settings));
    }
    return out;
}

void use_step_variant(Simulator_Context& ctx, Program_Type type, const std::string& defines) {
    if (!use_program_variant(ctx, type, ctx.program_variants ? std::string_view(defines) : std::string_view()))
        use_program_variant(ctx, type, {});
}

Int3 use_z_run_variant(Simulator_Context& ctx, Program_Type type, const std::string& defines, Int3 size) {
    return use_z_run_block_variant(ctx, type, defines, size, 1, 1);
}

Int3 use_z_run_block_variant(Simulator_Context& ctx, Program_Type type, const std::string& defines, Int3 size,
                             int32_t columns, int32_t rows) {
    const Int3 invocations{(size[0] + columns - 1) / columns, (size[1] + rows - 1) / rows, (size[2] + z_run - 1) / z_run};
    use_step_variant(ctx, type,
                     defines + base::format("#define Z_RUN %d\n", int(z_run)) +
                         dispatch_shape_defines(ctx, invocations, grid_group_invocations));
    if (ctx.programs[size_t(type)].variant_key == 0) return size;
    return invocations;
}

void use_grid_variant(Simulator_Context& ctx, Program_Type type, const std::string& defines, Int3 invocations) {
    use_step_variant(ctx, type, defines + dispatch_shape_defines(ctx, invocations, grid_group_invocations));
}

std::string work_group_defines(int32_t width, int32_t invocations) {
    // The widest of 64, 32 and 16 that leaves at most an eighth of a row's
    // invocations idle, else 8.
    int32_t x = 8;
    for (int32_t w : {64, 32, 16}) {
        const int64_t covered = (int64_t(width) + w - 1) / w * w;
        if (w <= width && (covered - width) * 8 <= width) {
            x = w;
            break;
        }
    }
    // Four layers deep once the rows are wider than 8 (deeper groups of
    // wide rows ran no cheaper), at most 8 rows.
    const int32_t y = std::clamp(invocations / (x * 4), 1, 8);
    const int32_t z = std::max(1, invocations / (x * y));
    if (x == 8 && y == 8 && z == 8) return {};
    return base::format("#define WORK_GROUP_X %d\n#define WORK_GROUP_Y %d\n#define WORK_GROUP_Z %d\n", int(x), int(y),
                        int(z));
}

std::string balanced_defines() {
    return "#extension GL_ARB_shader_ballot : require\n#define BALANCED_TILES 1\n"
           "#define WORK_GROUP_X 8\n#define WORK_GROUP_Y 1\n#define WORK_GROUP_Z 1\n";
}

int64_t shape_walk_trips(std::span<const DistanceOp> ops, int64_t particles) {
    int64_t trips = 0;
    for (const DistanceOp& op : ops) {
        trips += 1;
        const Emit_Type type = Emit_Type(op.type);
        if (type == Emit_Type::Noise) trips += std::bit_cast<uint32_t>(op.params[0]) >> 24; // its octaves
        if (type == Emit_Type::Particles || type == Emit_Type::Particles_Capsule || type == Emit_Type::Particles_Impact)
            trips += std::min<int64_t>(op.particles_info & 0xFFFF, particles);
    }
    return trips;
}

namespace {

// A texel's trips outside the walks: the loops the compiler does not
// unroll over a few neighbours or stages.
constexpr int64_t texel_base_trips = 8;

} // namespace

int64_t advect_loop_trips(const Simulation_Settings_Block& settings) {
    const Simulation_Uniforms& u = settings.simulation_uniforms;
    const int64_t emitters = bounded(u.emitter_count, max_emitters);
    const int64_t walk = shape_walk_trips(settings.ops_emit, int64_t(settings.shape_particles.size()));
    // The force loop runs to the furthest range, each record a trip and a
    // trip of its loop over the emitters for each, a noise force's octaves
    // on top.
    int64_t force_end = int64_t(u.sim_start_forces) + std::max(u.sim_num_forces, 0);
    int64_t octaves = 0;
    for (int64_t e = 0; e < emitters; e++)
        if (u.emitter[e].num_forces > 0)
            force_end = std::max(force_end, int64_t(u.emitter[e].start_forces) + u.emitter[e].num_forces);
    for (const Force& f : settings.forces)
        if (Force_Type(f.type) == Force_Type::Noise) octaves = std::max<int64_t>(octaves, std::bit_cast<uint32_t>(f.params[0]) >> 24);
    const int64_t texel =
        texel_base_trips + emitters * (2 + walk) + std::max<int64_t>(force_end, 0) * (2 + emitters + octaves);
    return advect_z_run * texel;
}

int64_t gradient_loop_trips(const Simulation_Settings_Block& settings, int64_t texels) {
    const int64_t colliders = bounded(settings.collider_uniforms.collider_count, max_colliders);
    const int64_t walk = shape_walk_trips(settings.ops_collide, int64_t(settings.shape_particles.size()));
    return std::max<int64_t>(texels, 1) * (texel_base_trips + colliders * (8 + 7 * walk));
}

bool balanced_dispatch_pays(const Simulator_Context& ctx, Int3 invocations) {
    return ctx.balanced_threads > 0 && int64_t(invocations[0]) * invocations[1] * invocations[2] >=
                                         ctx.balanced_min_invocations;
}

std::string dispatch_shape_defines(const Simulator_Context& ctx, Int3 invocations, int32_t per_group) {
    return balanced_dispatch_pays(ctx, invocations) ? balanced_defines() : work_group_defines(invocations[0], per_group);
}

std::string small_grid_group_defines(const Simulator_Context& ctx, Int3 invocations) {
    if (ctx.balanced_threads <= 0) return {};
    const int64_t total =
        int64_t(std::max(invocations[0], 1)) * std::max(invocations[1], 1) * std::max(invocations[2], 1);
    int32_t per_group = grid_group_invocations;
    while (per_group > 32 && total / per_group < 8 * int64_t(ctx.balanced_threads)) per_group /= 2;
    return work_group_defines(std::max(invocations[0], 1), per_group);
}

bool z_run_blocks_pay(Int3 size) {
    const int64_t texels = int64_t(size[0]) * size[1] * size[2];
    return texels >= (int64_t(1) << 18) && texels <= (int64_t(1) << 21);
}

Int3 use_z_run_runs_or_blocks(Simulator_Context& ctx, Program_Type type, const std::string& defines, Int3 size) {
    if (!z_run_blocks_pay(size)) return use_z_run_variant(ctx, type, defines, size);
    return use_z_run_block_variant(ctx, type, defines + "#define Z_RUN_BLOCK 2\n", size, 2, 2);
}

namespace {

const char* image_format_qualifier(Internal_Texture_Format internal) {
    switch (internal) {
    case Internal_Texture_Format::R16F: return "r16f";
    case Internal_Texture_Format::R32F: return "r32f";
    case Internal_Texture_Format::RGBA16F: return "rgba16f";
    case Internal_Texture_Format::RGBA32F: return "rgba32f";
    default: return nullptr;
    }
}

} // namespace

std::string image_read_defines(const Simulator_Context& ctx, std::span<const Image_Read> reads) {
    std::string out = "#define IMAGE_READS 1\n";
    for (const Image_Read& r : reads) {
        const char* format = image_format_qualifier(ctx.textures[size_t(r.texture.name)].internal);
        if (!format) return {};
        out += base::format("#define %s %s\n", r.macro, format);
    }
    return out;
}

void bind_image_reads(Simulator_Context& ctx, std::span<const Image_Read> reads, int64_t first_unit) {
    for (size_t k = 0; k < reads.size(); k++)
        bind_image_texture_read_write(ctx.textures, reads[k].texture.name, first_unit + int64_t(k), reads[k].texture.slot);
}

} // namespace simulator
