// Force nodes into force records: the kind table, the walk over "Forces"
// inputs and the frame transforms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "graph/node_emitter.h"
#include "graph/node_force_line.h"
#include "graph/node_force_noise.h"
#include "graph/node_force_point.h"
#include "graph/node_force_toroidal.h"
#include "graph/node_force_vector_field.h"
#include "graph/node_force_vorticles.h"
#include "graph/node_simulation.h"
#include "graph/node_test_support.h"
#include "sim_setup/simulator_forces.h"
#include "sim_setup/transforms.h"
#include "support/log_capture.h"

namespace {

using namespace graph;
using namespace graph_test;
using namespace sim_setup;
using simulator::Force;

// Gives the bit pattern of a float. Some parameters carry a packed integer in a float's bits, and
// comparing those as numbers would say little about the bits.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// The top byte of the word holds the octaves and the lower 24 bits a value made from the seed.
// Both inputs lose their fraction first, so 1.9 and 1.7 give the same word as 1 and 1. Octaves
// wrap at 256: 259 leaves 3 in the top byte.
TEST(Forces, noise_seed_and_octaves_pack_into_one_word) {
    struct Case { double seed, octaves; uint32_t want; };
    for (Case c : {Case{1, 1, 0x010060B7u}, Case{0, 8, 0x08000000u}, Case{1.9, 1.7, 0x010060B7u},
                   Case{2, 256 + 3, 0x0300C16Fu}}) {
        EXPECT_EQ(pack_noise_seed(c.seed, c.octaves), c.want) << c.seed << " " << c.octaves;
    }
    Node_Set set;
    auto* noise = set.add<Node_Force_Noise>();
    noise->seed.value = 1;
    noise->octaves.value = 1;
    // The same word must arrive in the first parameter of the record with its bits unchanged, not
    // converted to a number.
    EXPECT_EQ(bits(force_from_node(&noise->node, 0.1).params[0]), 0x010060B7u);
}

// With a voxel size of 0.1 the distance 2 becomes 20 voxels and the start 0.5 becomes 5. The fifth
// parameter is one over the exponent: 1, 1/2 and 1/3 for the fixed types, and 1/4 for the custom
// exponent 4. Inverting swaps the third and fourth. Type None ignores all of these settings and
// gives a constant block.
TEST(Forces, falloff_block_by_type) {
    Node_Set set;
    auto* p = set.add<Node_Force_Point>();
    p->falloff_inverse = true;
    p->falloff_percent = 100;
    p->falloff_distance = 2;
    p->falloff_start = 0.5;
    p->falloff_exponent = 4;
    struct Case { Falloff_Type type; bool inverse; float p3, p4, p5, p6, p7; };
    for (Case c : {Case{Falloff_Type::None, true, 1, 1, 1, 1, 0}, Case{Falloff_Type::Linear, false, 1, 0, 1, 20, 5},
                   Case{Falloff_Type::Linear, true, 0, 1, 1, 20, 5},
                   Case{Falloff_Type::Quadratic, false, 1, 0, 0.5f, 20, 5},
                   Case{Falloff_Type::Cubic, false, 1, 0, float(1.0 / 3), 20, 5},
                   Case{Falloff_Type::Custom, false, 1, 0, 0.25f, 20, 5}}) {
        p->falloff_type = c.type;
        p->falloff_inverse = c.inverse;
        Force f = force_from_node(&p->node, 0.1);
        EXPECT_FLOAT_EQ(f.params[3], c.p3) << int(c.type);
        EXPECT_FLOAT_EQ(f.params[4], c.p4) << int(c.type);
        EXPECT_FLOAT_EQ(f.params[5], c.p5) << int(c.type);
        EXPECT_FLOAT_EQ(f.params[6], c.p6) << int(c.type);
        EXPECT_FLOAT_EQ(f.params[7], c.p7) << int(c.type);
    }
}

// Checks, kind by kind, where each node setting lands in the record and in which unit. Percentages
// turn into fractions, and several lengths are divided by the voxel size of 0.1, but not all of
// them.
TEST(Forces, kind_table) {
    Node_Set set;
    const double h = 0.1;
    auto* line = set.add<Node_Force_Line>();
    line->force_active = true;
    line->push_strength = 1, line->twist_strength = 2, line->repel_strength = 3;
    line->divergence_rate = 50;
    // With the segment switched off the record holds -1 in place of the length. Switched on, it
    // holds 0.4 in world units, while parameter 9 holds the same length in voxels, 0.4 / 0.1 = 4,
    // even when the segment is off.
    line->use_segment = false, line->segment_length = 0.4;
    line->chaos_scale = 0.999, line->chaos_speed = 7, line->chaos_intensity = 30, line->chaos_seed = 9;
    line->weighting_velocity = 10, line->weighting_temperature = 20, line->weighting_smoke = 30,
    line->weighting_constant = 40;
    line->rotation = {0, 0, 90};
    Force f = force_from_node(&line->node, h);
    EXPECT_EQ(f.type, 1);
    EXPECT_FLOAT_EQ(f.scale, 0.5f);
    EXPECT_EQ((std::array{f.params[0], f.params[1], f.params[2]}), (std::array{1.f, 2.f, 3.f}));
    EXPECT_EQ(f.params[8], -1.f);
    EXPECT_FLOAT_EQ(f.params[9], 4.f);
    EXPECT_FLOAT_EQ(f.chaos_params[0], 0.1f);
    EXPECT_EQ((std::array{f.chaos_params[1], f.chaos_params[2], f.chaos_params[3]}), (std::array{7.f, 0.3f, 9.f}));
    EXPECT_EQ((std::array{f.chaos_params[4], f.chaos_params[5], f.chaos_params[6]}), (std::array{0.f, 0.f, 0.f}));
    EXPECT_EQ((std::array{f.weighting_params[0], f.weighting_params[1], f.weighting_params[2], f.weighting_params[3]}),
              (std::array{0.1f, 0.2f, 0.3f, 0.4f}));
    // A turn of 90 degrees about Z as a quaternion with w last: z is sin 45° and w is cos 45°,
    // both the square root of one half.
    EXPECT_NEAR(f.rot[2], std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(f.rot[3], std::sqrt(0.5), 1e-6);
    line->use_segment = true;
    EXPECT_FLOAT_EQ(force_from_node(&line->node, h).params[8], 0.4f);

    auto* torus = set.add<Node_Force_Toroidal>();
    torus->force_active = false;
    torus->push_strength = 1, torus->twist_strength = 2, torus->radius = 0.3;
    f = force_from_node(&torus->node, h);
    // An inactive force changes its type only. The other values are still filled in, as the checks
    // below show.
    EXPECT_EQ(f.type, force_type_inactive);
    EXPECT_EQ(f.params[0], 2.f); // twist before push
    EXPECT_EQ(f.params[1], 1.f);
    EXPECT_FLOAT_EQ(f.params[8], 3.f);

    auto* vf = set.add<Node_Force_Vector_Field>();
    vf->force_active = true, vf->scale = 0.5, vf->strength = 2, vf->size = {1, 2, 3};
    f = force_from_node(&vf->node, h);
    EXPECT_EQ(f.type, 3);
    // The scale is counted in voxels, 0.5 / 0.1 = 5, while the size below stays in world units.
    EXPECT_FLOAT_EQ(f.scale, 5.f);
    EXPECT_EQ((std::array{f.params[0], f.params[1], f.params[2], f.params[3]}), (std::array{2.f, 1.f, 2.f, 3.f}));

    auto* vort = set.add<Node_Force_Vorticles>();
    vort->vorticles_active = true;
    vort->position = {1, 2, 3};
    f = force_from_node(&vort->node, h);
    Force want{};
    want.rot[3] = 1, want.scale = 1, want.type = force_type_vorticles, want.weighting_params[3] = 1;
    // Compares all bytes of the record, so anything written besides the five values above is
    // noticed. The node's position is set to show that it is not copied.
    EXPECT_EQ(std::memcmp(&f, &want, sizeof f), 0);
}

// The walk appends to the list and never clears it, so the expected sizes add up from call to
// call. The point force is linked to both emitters and gets a record for each of them.
TEST(Forces, walk_visits_every_link_and_skips_disabled_nodes) {
    Node_Set set;
    auto* sim = set.add<Node_Simulation>();
    sim->voxel_size = 0.1;
    auto* e1 = set.add<Node_Emitter>();
    auto* e2 = set.add<Node_Emitter>();
    auto* point = set.add<Node_Force_Point>();
    auto* noise = set.add<Node_Force_Noise>();
    point->force_active = false;
    link(point, "Force", e1, "Forces");
    link(point, "Force", e2, "Forces");
    link(noise, "Force", e1, "Forces");
    std::vector<Force> forces;
    scan_force_node_tree(sim, &e1->node, &forces);
    ASSERT_EQ(forces.size(), 2u);
    EXPECT_EQ(forces[0].type, force_type_inactive); // force_active clear still takes a slot
    scan_force_node_tree(sim, &e2->node, &forces);
    EXPECT_EQ(forces.size(), 3u);
    // A disabled start node adds nothing, so the list stays at three. The next walk from the first
    // emitter finds the noise node switched off and adds the point force alone, which makes four.
    e2->node.disabled = true;
    scan_force_node_tree(sim, &e2->node, &forces);
    noise->node.on = false;
    scan_force_node_tree(sim, &e1->node, &forces);
    EXPECT_EQ(forces.size(), 4u);
    scan_force_node_tree(sim, nullptr, &forces);
    scan_force_node_tree(sim, &sim->node, &forces); // nothing linked
    EXPECT_EQ(forces.size(), 4u);
}

TEST(Forces, frame_transforms) {
    Node_Set set;
    auto* sim = set.add<Node_Simulation>();
    sim->voxel_size = 0.5;
    sim->zero_position_in_units = {1, 2, 3};
    auto* e = set.add<Node_Emitter>();
    e->position = {10, 0, 0};
    e->rotation = {0, 0, 90};
    e->use_q_rotation = true; // the emitter's forces ignore the quaternion override
    e->q_rotation = {1, 0, 0, 0};
    std::vector<Force> forces(3);
    // All three records start at x = 1 with no rotation, so it is easy to see which of them a
    // transform has touched.
    for (Force& f : forces) f.rot[3] = 1, f.pos[0] = 1;
    // The last argument is the index of the first record to change. The simulation's transform
    // adds the zero point and divides by the voxel size: (1 + 1) / 0.5 = 4, 2 / 0.5 = 4 and 3 /
    // 0.5 = 6. Record 1 lies before that index and stays as it was.
    transform_simulation_forces(*sim, forces, 2);
    EXPECT_EQ((std::array{forces[2].pos[0], forces[2].pos[1], forces[2].pos[2]}), (std::array{4.f, 4.f, 6.f}));
    EXPECT_EQ(forces[1].pos[0], 1.f);
    transform_emitter_forces(*sim, *e, forces, 1);
    // (1, 0, 0) turned 90 degrees about Z is (0, 1, 0), then the emitter's position and the zero point.
    EXPECT_NEAR(forces[1].pos[0], (10 + 0 + 1) / 0.5, 1e-5);
    EXPECT_NEAR(forces[1].pos[1], (0 + 1 + 2) / 0.5, 1e-5);
    EXPECT_NEAR(forces[1].pos[2], 3 / 0.5, 1e-5);
    EXPECT_NEAR(forces[1].rot[2], std::sqrt(0.5), 1e-6);
    EXPECT_EQ(forces[0].pos[0], 1.f);
}

// The buffer holds 32 records, so 8 of 40 are dropped and every range has to end at 32 or before.
// The first emitter's range, 30 to 35, is cut to two records. The second starts at 35, past the
// end, so its start moves to 32 and its count becomes 0.
TEST(Forces, records_past_the_buffer_are_dropped_and_ranges_cut) {
    std::vector<Force> forces(40);
    simulator::Simulation_Uniforms u{};
    u.sim_start_forces = 0, u.sim_num_forces = 30;
    u.emitter[0].start_forces = 30, u.emitter[0].num_forces = 5;
    u.emitter[1].start_forces = 35, u.emitter[1].num_forces = 5;
    test_support::Log_Capture log;
    EXPECT_EQ(clamp_forces_to_buffer(forces, u), 8u);
    EXPECT_EQ(forces.size(), force_buffer_capacity);
    EXPECT_EQ(u.sim_num_forces, 30);
    EXPECT_EQ(u.emitter[0].num_forces, 2);
    EXPECT_EQ(u.emitter[1].start_forces, 32);
    EXPECT_EQ(u.emitter[1].num_forces, 0);
    EXPECT_EQ(log.entries.size(), 1u);
    // A list that fits gives 0 and no further warning.
    std::vector<Force> few(3);
    EXPECT_EQ(clamp_forces_to_buffer(few, u), 0u);
}

// A frame after frame overflow is reported once per change of what is dropped.
TEST(Forces, the_overflow_warning_comes_once_per_change) {
    simulator::Simulation_Uniforms u{};
    std::vector<Force> fits(3);
    // What was last reported is remembered between calls, even across tests. A list that fits
    // resets it, and it comes before the log capture so that it can't add to the counts.
    clamp_forces_to_buffer(fits, u); // whatever an earlier test left
    test_support::Log_Capture log;
    struct Frame {
        size_t forces;
        size_t warnings; // in the log after the frame
    };
    // The first 40 warns, and the two repeats are silent. With 41 the number dropped goes from 8
    // to 9, which warns again. At 30 nothing is dropped and nothing is logged, but the memory is
    // reset, so the next 41 counts as new.
    for (Frame f : {Frame{40, 1}, Frame{40, 1}, Frame{40, 1}, Frame{41, 2}, Frame{30, 2}, Frame{41, 3}}) {
        std::vector<Force> forces(f.forces);
        clamp_forces_to_buffer(forces, u);
        EXPECT_EQ(log.entries.size(), f.warnings) << f.forces << " forces";
    }
}

} // namespace
