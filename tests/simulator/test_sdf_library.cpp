// The GLSL shape library through a probe kernel: primitive signs and known
// distances, list semantics (final outputs, inactive and unknown codes,
// references the list cannot honour), blends without NaN, the emitter weight
// and its pulse, the collider normal and the walls, and where an imported
// mesh's voxelised surface is read.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/half.h"
#include "simulator/shader.h"
#include "simulator/simulator_run_parts.h"
#include "simulator_gl_fixture.h"

namespace {

using namespace simulator;
using namespace simulator_test;

using Sdf_Library = Simulator_Gl_Test;

// Per point: (emitter distance, emitter weight, closest, speed.x),
// (collider distance, normal.xyz), (mask distance, walls, collider closest, 0).
const char* probe_body = R"(#version 440 core
layout(local_size_x = 8, local_size_y = 1, local_size_z = 1) in;
layout(binding = 0) uniform sampler3D collider_sampler;
layout(binding = 1) uniform sampler3D animation_sdf_velocity;
layout(binding = 2) uniform sampler3D animation_mask;
uniform float time_in_seconds;
#include "shaders/Common/emitter_mask.glinc"
#include "shaders/Common/collider_mask.glinc"
#include "shaders/Common/masks_mask.glinc"
layout(std430, binding = 5) readonly buffer Points { vec4 points[]; };
layout(std430, binding = 6) writeonly buffer Out { vec4 results[]; };
uniform int count;
uniform int mask_start;
uniform int mask_count;
uniform int walls;
void main() {
    int i = int(gl_GlobalInvocationID.x);
    if (i >= count) return;
    vec3 p = points[i].xyz;
    float w;
    int closest;
    vec3 speed;
    float weight = get_emitter_mask(p, 0, closest, speed, w);
    results[3 * i + 0] = vec4(get_emitter_mask_noramp(p, 0, w), weight, float(closest), speed.x);
    results[3 * i + 1] = vec4(get_collider_mask(p, 0, w), get_collider_gradient(p, 0, w));
    int collider_closest;
    get_collider_mask_closest(p, 0, collider_closest, speed, w);
    results[3 * i + 2] = vec4(get_masks_mask_noramp(p, mask_start, mask_count, w),
                              sdWalls(p, 10.0, vec3(64.0), walls), float(collider_closest), 0.0);
}
)";

// Builds one shape record with the identity rotation and scale 1. The previous pose equals the
// current one, so the record describes a shape at rest. Parameters that are not listed stay 0 from
// the value initialisation, and the list must fit the params array.
DistanceOp leaf(int32_t type, std::array<float, 3> pos, std::initializer_list<float> params, bool final_output = true) {
    DistanceOp op{};
    op.rot[3] = 1;
    op.previous_rot[3] = 1;
    for (int k = 0; k < 3; k++) op.pos[k] = op.previous_pos[k] = pos[k];
    op.scale = op.previous_scale = 1;
    op.type = type;
    int k = 0;
    for (float v : params) op.params[k++] = v;
    // -1 stands for no input. The 0 left by the initialisation would not do, since it is the index
    // of a real record.
    op.references[0] = op.references[1] = -1;
    op.final_output = final_output ? 1 : 0;
    return op;
}

// An operation is a leaf whose references name the records it reads, a first and b second;
// modifiers pass -1 for b. The inputs must stand earlier in the list, because a forward reference
// reads as empty space.
DistanceOp combine(int32_t type, int32_t a, int32_t b, std::initializer_list<float> params, bool final_output = true) {
    DistanceOp op = leaf(type, {0, 0, 0}, params, final_output);
    op.references[0] = a;
    op.references[1] = b;
    return op;
}

// Mirrors the three vec4 that the kernel writes per point: 12 floats, 48 bytes, in the same order.
// Moving or adding a field here needs the same change in the results lines of the probe.
struct Sample {
    float emit_distance, emit_weight, closest, speed_x;
    float collide_distance, nx, ny, nz;
    float mask_distance, walls, collider_closest, unused;
};

// Compiles the probe kernel into a context of its own and releases its programs at the end.
// Uniforms go to that context, whereas the textures are bound from the shared one, which must
// therefore outlive the probe.
struct Sdf_Probe {
    Simulator_Context& shared; // its volume chains serve as the samplers
    std::unique_ptr<Simulator_Context> ctx = compile_probe(probe_body, Program_Type::Blend);

    // The same list serves the emitter, the collider and the mask (range
    // 0..n) unless a range is given.
    std::vector<Sample> run(const std::vector<DistanceOp>& ops, const std::vector<std::array<float, 3>>& points,
                            int32_t start = 0, int32_t count = -1, float pulse_cycle = 0, float pulse_active = 0,
                            float time = 0, int32_t walls = 0) {
        // The count comes from the caller's list, before the filler record below is added, so an
        // empty list is still a range of 0 shapes.
        if (count < 0) count = int32_t(ops.size());
        Simulator_Context& c = *ctx;
        Program_Type t = Program_Type::Blend;
        set_uniform_i32(c, t, "emitter[0].start_shapes", start);
        set_uniform_i32(c, t, "emitter[0].num_shapes", count);
        set_uniform_f32(c, t, "emitter[0].emission_smoothness", 0);
        set_uniform_f32(c, t, "emitter[0].emit_active", 1);
        set_uniform_f32(c, t, "emitter[0].emit_pulse_cycle", pulse_cycle);
        set_uniform_f32(c, t, "emitter[0].emit_pulse_active", pulse_active);
        set_uniform_i32(c, t, "collider[0].start_shapes", start);
        set_uniform_i32(c, t, "collider[0].num_shapes", count);
        set_uniform_i32(c, t, "mask_start", start);
        set_uniform_i32(c, t, "mask_count", count);
        set_uniform_i32(c, t, "walls", walls);
        set_uniform_f32(c, t, "time_in_seconds", time);
        set_uniform_i32(c, t, "count", int32_t(points.size()));
        std::vector<DistanceOp> list = ops;
        if (list.empty()) list.push_back(leaf(65536, {0, 0, 0}, {}, false)); // a buffer needs a size
        // Emitter, collider and mask read the same bytes through bindings 0, 1 and 2, which lets
        // one expected distance check three separate walks over the list.
        Probe_Storage emit(0, list.data(), list.size() * sizeof(DistanceOp));
        Probe_Storage collide(1, list.data(), list.size() * sizeof(DistanceOp));
        Probe_Storage masks(2, list.data(), list.size() * sizeof(DistanceOp));
        // Binding 3 gets a single zeroed particle, so that the buffer has a size although no case
        // supplies particles.
        Particle_GPU none{};
        Probe_Storage particles(3, &none, sizeof none);
        std::vector<std::array<float, 4>> p4;
        // A vec4 array in std430 has a stride of 16 bytes. Three packed floats per point would be
        // read shifted from the second point on.
        for (const auto& p : points) p4.push_back({p[0], p[1], p[2], 0});
        Probe_Storage in(5, p4.data(), p4.size() * 16);
        std::vector<Sample> out(points.size());
        // The zeroed samples give the buffer its size; the real values replace them when the
        // results are read back after the dispatch.
        Probe_Storage results(6, out.data(), out.size() * sizeof(Sample));
        // The volume samplers of the shared context: any 3D textures do.
        const Texture_Ref sampled[] = {{Texture_Name::Voxel_Mesh, 0},
                                       {Texture_Name::Animation_SDF_Velocity, 0},
                                       {Texture_Name::Animation_Mask, 0}};
        bind_textures(shared, sampled, {});
        // The kernel runs in groups of 8, so invocations past the last point leave at its count
        // test: 9 points take 2 groups, 7 invocations of which do nothing.
        dispatch_compute(c, t, {int32_t(points.size()), 1, 1}, Gpu_Writes::Buffers);
        results.read(out.data(), out.size() * sizeof(Sample));
        return out;
    }
    ~Sdf_Probe() { fini_programs(*ctx); }
};

// The middle of the 64-voxel box that the kernel passes to sdWalls; at() takes its offsets from
// here.
const std::array<float, 3> centre{32, 32, 32};

std::array<float, 3> at(float dx, float dy, float dz) { return {32 + dx, 32 + dy, 32 + dz}; }

// The distances follow by hand from the parameters. Box parameters are full edge lengths, so a
// depth of 8 puts the face at 4 and a point at 6 is 2 away; the corner case leaves offsets of 3, 4
// and 0, which give 5. A cylinder's second parameter counts from the centre instead: 5 - 3 = 2. A
// tube's fourth is the thickness of its wall, so radius 4 and wall 1 leave a bore of radius 3.
TEST_F(Sdf_Library, PrimitiveSignsAndKnownDistances) {
    Sdf_Probe probe{ctx()};
    struct Case {
        const char* what;
        DistanceOp op;
        std::array<float, 3> point;
        float distance;
    };
    // The scale enlarges the radius while the result stays in voxels: 10 - 2 * 3 = 4.
    DistanceOp scaled = leaf(0, centre, {3});
    scaled.scale = 2;
    DistanceOp turned = leaf(1, centre, {2, 10, 2}); // long along y, turned a quarter about z: long along x
    // A quaternion holds the half angle, so 90 degrees needs the sine and cosine of 45. The long
    // side then reaches 5 along x and the point at 4 is 1 inside; unturned, the box would end at 1
    // there and the distance would be 3.
    turned.rot[2] = std::sin(float(M_PI) / 4);
    turned.rot[3] = std::cos(float(M_PI) / 4);
    const Case cases[] = {
        {"sphere outside", leaf(0, centre, {3}), at(0, 0, 5), 2},
        {"sphere centre", leaf(0, centre, {3}), centre, -3},
        {"box face", leaf(1, centre, {4, 6, 8}), at(0, 0, 6), 2},
        {"box corner", leaf(1, centre, {2, 2, 2}), at(4, 5, 1), 5},
        {"box inside", leaf(1, centre, {4, 6, 8}), at(1, 0, 0), -1},
        {"rounded box face", leaf(2, centre, {4, 4, 4, 0.5f}), at(0, 0, 4), 1.5f + 0.25f * 1.41421356f},
        {"capsule cap", leaf(3, centre, {4, 1}), at(0, 0, 4), 1},
        {"capsule side", leaf(3, centre, {4, 1}), at(3, 0, 1), 2},
        {"capsule of length 0", leaf(3, centre, {0, 1}), at(0, 3, 0), 2},
        {"torus tube", leaf(4, centre, {5, 1}), at(5, 0, 0), -1},
        {"torus hole", leaf(4, centre, {5, 1}), centre, 4},
        {"cylinder top", leaf(5, centre, {2, 3}), at(0, 0, 5), 2},
        {"cylinder side", leaf(5, centre, {2, 3}), at(0, 6, 0), 4},
        {"rounded cylinder", leaf(6, centre, {2, 3, 0, 0.5f}), at(0, 0, 5), 2},
        {"tube wall", leaf(7, centre, {4, 5, 0, 1}), at(3.5f, 0, 0), -0.5f},
        {"tube bore", leaf(7, centre, {4, 5, 0, 1}), centre, 3},
        {"cone base", leaf(8, centre, {3, 1, 2}), at(0, 0, -3), 1},
        {"rounded cone lower sphere", leaf(9, centre, {2, 1, 5}), at(0, 0, -4), 2},
        {"rounded cone upper sphere", leaf(9, centre, {2, 1, 5}), at(0, 0, 8), 2},
        {"rounded cone of height 0", leaf(9, centre, {2, 3, 0}), at(0, 0, 5), 2},
        {"ellipsoid axis", leaf(10, centre, {2, 4, 8}), at(3, 0, 0), 1},
        {"scaled sphere", scaled, at(10, 0, 0), 4},
        {"turned box", turned, at(4, 0, 0), -1},
        {"burst sphere", leaf(18, centre, {3, 0, 0, 0, 2}), at(1, 0, 0), -2},
        {"burst hollow sphere", leaf(21, centre, {4, 0, 1, 0, 2}), centre, 3},
        {"no particles", leaf(11, centre, {30}), centre, 1e9f},
        {"unknown code", leaf(65536, centre, {3}), centre, 10000},
    };
    std::vector<std::array<float, 3>> points;
    for (const Case& c : cases) points.push_back(c.point);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        Sample s = probe.run({c.op}, {c.point})[0];
        // The huge distance that means nothing was found must match exactly. A relative tolerance
        // would grow to 1e5 at 1e9 and let a wrong value pass.
        float tolerance = std::abs(c.distance) >= 1e9f ? 0.0f : 1e-4f * std::max(1.0f, std::abs(c.distance));
        EXPECT_NEAR(s.emit_distance, c.distance, tolerance);
        EXPECT_NEAR(s.collide_distance, c.distance, tolerance);
        EXPECT_NEAR(s.mask_distance, c.distance, tolerance);
        // The point lies on the +x side of the centre, so the radial speed of 2, the fifth
        // parameter, shows up whole in x.
        if (c.op.type == 18) {
            EXPECT_NEAR(s.speed_x, 2.0f, 1e-3f); // radial burst speed inside
        }
    }
}

// A range without a final operation keeps the starting distance 1e9 and the identifier -1, whereas
// an inactive shape that is final counts as a record at 10000 and is named. An input that cannot
// be read also becomes 10000, so it loses to the real shape in a union. Two spheres that are both
// at distance 1, joined with smoothness 2, give 0.5: the smooth blend dips below the plain minimum
// where its inputs are equally near.
TEST_F(Sdf_Library, ListsTakeTheFinalMinimumAndIgnoreWhatTheyCannotRead) {
    Sdf_Probe probe{ctx()};
    struct Case {
        const char* what;
        std::vector<DistanceOp> ops;
        float distance;
        float closest; // emitter identifier
    };
    // Carries the code that the primitive test calls unknown. The radius of 3 must have no effect;
    // read as a sphere, the record would give -3.
    DistanceOp inactive = leaf(65536, centre, {3});
    const Case cases[] = {
        {"empty range", {}, 1e9f, -1},
        {"no final operation", {leaf(0, centre, {3}, false)}, 1e9f, -1},
        {"inactive shape", {inactive}, 10000, 0},
        {"union of two", {leaf(0, at(-10, 0, 0), {3}), leaf(0, at(4, 0, 0), {1})}, 3, 1},
        {"the earlier wins a tie", {leaf(0, at(-2, 0, 0), {1}), leaf(0, at(2, 0, 0), {1})}, 1, 0},
        {"inactive input of a blend is empty space",
         {leaf(0, at(2, 0, 0), {1}, false), leaf(65536, centre, {3}, false), combine(200, 0, 1, {})}, 1, 0},
        {"smooth union with smoothness 0 is the union",
         {leaf(0, at(2, 0, 0), {1}, false), leaf(0, at(-3, 0, 0), {1}, false), combine(201, 0, 1, {0})}, 1, 0},
        {"smooth union",
         {leaf(0, at(2, 0, 0), {1}, false), leaf(0, at(-2, 0, 0), {1}, false), combine(201, 0, 1, {2})}, 1 - 0.5f,
         1},
        {"smooth intersection with smoothness 0",
         {leaf(0, at(1, 0, 0), {2}, false), leaf(0, at(-1, 0, 0), {2}, false), combine(205, 0, 1, {0})}, -1, 0},
        {"subtraction", 
         {leaf(0, centre, {5}, false), leaf(0, centre, {1}, false), combine(202, 0, 1, {})}, -(-1) + 3, 0},
        {"smooth add with range 0 steps",
         {leaf(0, centre, {5}, false), leaf(0, centre, {1}, false), combine(206, 0, 1, {0, 0, 2})}, -5 + 1, 0},
        {"morph halfway",
         {leaf(0, centre, {4}, false), leaf(0, centre, {2}, false), combine(207, 0, 1, {0, 0, 0, 0.5f})}, -3, 0},
        {"rounding modifier", {leaf(0, centre, {2}, false), combine(100, 0, -1, {1})}, -3, 0},
        {"invert modifier", {leaf(0, centre, {2}, false), combine(102, 0, -1, {0, 0, 0, 1})}, 2 - 1, 0},
        {"forward reference reads as empty", {combine(200, 1, 1, {}), leaf(0, centre, {2}, false)}, 10000, -1},
        {"reference past the end", {leaf(0, centre, {2}, false), combine(200, 0, 40, {})}, -2, 0},
        {"negative reference", {leaf(0, centre, {2}, false), combine(100, -7, -1, {1})}, 10000 - 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sample s = probe.run(c.ops, {centre})[0];
        float tolerance = c.distance >= 1e9f ? 0.0f : 1e-4f * std::max(1.0f, std::abs(c.distance));
        EXPECT_NEAR(s.emit_distance, c.distance, tolerance);
        EXPECT_NEAR(s.collide_distance, c.distance, tolerance);
        EXPECT_NEAR(s.mask_distance, c.distance, tolerance);
        // The identifier is a small whole number stored in a float, so an exact comparison holds.
        // It is -1 when no shape was chosen.
        EXPECT_EQ(s.closest, c.closest);
        // The probe sets emission_smoothness to 0, where a plain division by it could turn the
        // weight into NaN.
        EXPECT_FALSE(std::isnan(s.emit_weight));
    }

    // Indices at or beyond the shape limit (20 here) are not evaluated.
    std::vector<DistanceOp> long_list(22, leaf(0, at(30, 0, 0), {1}, false));
    // This record is final and would give -2 at the centre, so a result of 1e9 shows that the
    // limit left it out and not its distance.
    long_list[21] = leaf(0, centre, {2});
    EXPECT_EQ(probe.run(long_list, {centre}, 21, 1)[0].emit_distance, 1e9f);
    // A range starting later reads only its own records.
    long_list[18] = leaf(0, centre, {2}, false);
    // Index 19 is the last one below the limit. References count from the start of the buffer and
    // not of the range: 18 names the sphere set just above, although the range itself begins at
    // 18.
    long_list[19] = combine(200, 18, 17, {});
    Sample s = probe.run(long_list, {centre}, 18, 2)[0];
    EXPECT_NEAR(s.emit_distance, -2, 1e-5);
}

TEST_F(Sdf_Library, EmitterWeightPulseAndBlendIdentifiers) {
    Sdf_Probe probe{ctx()};
    std::vector<DistanceOp> ball = {leaf(0, centre, {4})};
    // With a radius of 4 the three points have the distances -4, 0 and 6.
    std::vector<Sample> s = probe.run(ball, {centre, at(0, 0, 4), at(0, 0, 10)});
    EXPECT_EQ(s[0].emit_weight, 1.0f);           // deep inside
    EXPECT_NEAR(s[1].emit_weight, 0.5f, 1e-5f); // halfway along the one-voxel ramp
    EXPECT_EQ(s[2].emit_weight, 0.0f);

    struct Pulse {
        float cycle, active, time, weight;
    };
    // The active part is a fraction of the cycle, not a time in seconds. At 4.4 the third cycle of
    // 2 seconds has run for 0.4, a phase of 0.2, which is below 0.25 and so on; read as 0.25
    // seconds, the burst would already be over. At 1.5 the phase is 0.75, which is off.
    const Pulse pulses[] = {
        {0, 0, 5, 1},       // no burst times: emits steadily, no NaN
        {2, 0.25f, 0.25f, 1}, // in the active quarter
        {2, 0.25f, 1.5f, 0},  // in the pause
        {2, 0.25f, 4.4f, 1},  // next cycle
    };
    for (const Pulse& p : pulses) {
        SCOPED_TRACE(testing::Message() << "cycle " << p.cycle << " time " << p.time);
        // At the centre of the ball the ramp gives 1, so the weight shows the pulse alone.
        EXPECT_EQ(probe.run(ball, {centre}, 0, -1, p.cycle, p.active, p.time)[0].emit_weight, p.weight);
    }

    // A blend passes on the winning input's shape; a subtraction its first.
    std::vector<DistanceOp> ops = {leaf(0, at(10, 0, 0), {1}, false), leaf(0, at(1, 0, 0), {2}, false),
                                   combine(200, 0, 1, {}), leaf(0, at(-20, 0, 0), {1}, false),
                                   combine(202, 3, 2, {})};
    // One operation is final in each of the two runs, so closest can come from that one alone.
    // Here it is the union at index 2: its inputs are at distances 9 and -1, and record 1 wins.
    ops[4].final_output = 0;
    ops[2].final_output = 1;
    Sample u = probe.run(ops, {centre})[0];
    EXPECT_EQ(u.closest, 1.0f);
    EXPECT_EQ(u.collider_closest, 2.0f); // the collider names the final operation itself
    ops[2].final_output = 0;
    // Now the subtraction is final. It reads records 3 and 2 and reports 3, its first input,
    // although the second is nearer: -1 against 19.
    ops[4].final_output = 1;
    EXPECT_EQ(probe.run(ops, {centre})[0].closest, 3.0f);
}

TEST_F(Sdf_Library, ColliderNormalAndWalls) {
    Sdf_Probe probe{ctx()};
    std::vector<DistanceOp> ball = {leaf(0, centre, {4})};
    // Outside the ball the normal points along the offset from the centre. On the diagonal the
    // three components are equal, each 1 / sqrt(3) or about 0.577.
    std::vector<Sample> s = probe.run(ball, {at(6, 0, 0), at(0, -5, 0), at(3, 3, 3)});
    EXPECT_NEAR(s[0].nx, 1, 1e-4);
    EXPECT_NEAR(s[1].ny, -1, 1e-4);
    EXPECT_NEAR(s[2].nz, 1 / std::sqrt(3.0f), 1e-3);
    // No final operation: the distance is flat, the normal 0 and not NaN.
    ball[0].final_output = 0;
    // The distance is 1e9 all around the point, so its differences are 0 and scaling such a
    // gradient to length 1 would be 0 / 0. EXPECT_EQ also fails on NaN, which equals nothing.
    Sample flat = probe.run(ball, {centre})[0];
    EXPECT_EQ(flat.nx, 0.0f);
    EXPECT_EQ(flat.ny, 0.0f);
    EXPECT_EQ(flat.nz, 0.0f);

    struct Wall_Case {
        int32_t bits;
        std::array<float, 3> point;
        float distance;
    };
    // Walls 10 thick in a box of 64 have their inner faces at 10 and 54. Bit 32 is the low z wall:
    // z = 4 gives 4 - 10 = -6. Bit 1 is the high x wall: 54 - 60 = -6. With several bits the
    // nearest wall counts: at z = 50 bit 16 gives 54 - 50 = 4, which is less than the distance to
    // either x wall. Without bits the distance is a large constant.
    const Wall_Case walls[] = {
        {0, {5, 5, 5}, 100000}, {32, {20, 20, 4}, -6}, {32, {20, 20, 15}, 5}, {1, {60, 30, 30}, -6},
        {2 | 16, {30, 30, 50}, 4}, {4 | 8, {30, 12, 30}, 2},
    };
    for (const Wall_Case& w : walls) {
        SCOPED_TRACE(testing::Message() << "bits " << w.bits);
        // The expected distances are whole numbers that a float holds exactly, hence no tolerance.
        EXPECT_EQ(probe.run(ball, {w.point}, 0, -1, 0, 0, 0, w.bits)[0].walls, w.distance);
    }
}

TEST_F(Sdf_Library, AnAnimatedMeshIsReadInTheCellOfEachPoint) {
    // The voxelised surface of a mesh through the centres of the cells of
    // layer 4 (a sample at grid point P lands in texel floor(P)): texel z
    // holds the weight 1 + 1/64 - |z - 4| / 64 and, to name it, the speed
    // x = z. A primitive plane at the same place, through the grid points
    // z = 4.5, is |z - 4| from the centre of cell z (the grid point z + 0.5,
    // where emission and collisions evaluate shapes).
    struct Cleared_After {
        // The texture belongs to the shared context, so it goes back to 0 when the scope is left,
        // even by the early return of a failed ASSERT. The object is declared before the probe and
        // so destroyed after it, when the probe no longer reads the texture.
        Simulator_Context& c;
        ~Cleared_After() { do_set_value(c, Texture_Name::Animation_SDF_Velocity, 0, 0.0f); }
    } cleared{ctx()};
    const auto& size = ctx().textures[size_t(Texture_Name::Animation_SDF_Velocity)].size;
    // The points reach cell 7, so layers 0 to 7 must exist.
    ASSERT_GE(size[2], 8u);
    // Four half floats per texel, with x running fastest, then y, then z. The two channels that
    // the loop does not write keep the 0 of the vector.
    std::vector<uint16_t> texels(size_t(size[0]) * size[1] * size[2] * 4);
    for (size_t z = 0, t = 0; z < size[2]; z++)
        for (size_t y = 0; y < size[1]; y++)
            for (size_t x = 0; x < size[0]; x++, t += 4) {
                // z is unsigned and becomes an int first, because z - 4 would wrap around for the
                // layers below 4.
                const float k = float(std::abs(int(z) - 4));
                texels[t + 0] = base::f32_to_f16(float(z));
                // Near the surface a half float holds these multiples of 1/64 without rounding,
                // which is what allows the exact comparisons at the end.
                texels[t + 3] = base::f32_to_f16(std::max(0.0f, 1.0f + 1.0f / 64.0f - k / 64.0f));
            }
    ASSERT_TRUE(set_texture_data(ctx().textures, Texture_Name::Animation_SDF_Velocity, 0, int32_t(size[0]),
                                 int32_t(size[1]), int32_t(size[2]), texels.data()));
    Sdf_Probe probe{ctx()};
    std::vector<std::array<float, 3>> centres;
    for (int z = 1; z <= 7; z++) centres.push_back({3.5f, 3.5f, float(z) + 0.5f});
    // A weight corresponds to a distance of (1 - weight) * 64 voxels: cell 4 holds 1 + 1/64 and
    // gives -1, cell 3 holds 1 and gives 0, cell 1 holds 1 - 2/64 and gives 2.
    const std::vector<Sample> mesh = probe.run({leaf(int32_t(Emit_Type::Rt_Voxelized_Mesh), centre, {0})}, centres);
    // The box has thickness 0 and reaches 50 voxels to each side, so the points see a flat plane
    // at z = 4.5.
    const std::vector<Sample> plane = probe.run({leaf(int32_t(Emit_Type::Box), {3.5f, 3.5f, 4.5f}, {100, 100, 0})},
                                                centres);
    for (size_t i = 0; i < centres.size(); i++) {
        const int z = int(i) + 1;
        SCOPED_TRACE(testing::Message() << "cell " << z);
        // The cell's own texel, not a blend with the next layer's: the
        // mesh's distance is the plane's less the surface's full weight
        // (one voxel), on both sides of it alike.
        EXPECT_EQ(mesh[i].speed_x, float(z));
        EXPECT_EQ(plane[i].emit_distance, float(std::abs(z - 4)));
        EXPECT_EQ(mesh[i].emit_distance, plane[i].emit_distance - 1);
        EXPECT_EQ(mesh[i].collide_distance, plane[i].collide_distance - 1);
    }
}

} // namespace
