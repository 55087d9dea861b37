// The Shape: Particles nodes' CPU particles: how many each step spawns,
// where and how fast they start, the walls, the answer to the collision
// read-back, the removal of finished particles and their GPU records.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "graph/node_shape_particles.h"
#include "graph/node_test_support.h"
#include "sim_setup/simulator_setup_particles.h"

namespace {

using namespace graph;
using namespace sim_setup;

using PCT = Particles_Collision_Type;

// A node whose particles only move along their own velocity.
Node_Shape_Particles* quiet_node(graph_test::Node_Set& set) {
    auto* n = set.add<Node_Shape_Particles>();
    n->shape_active = true;
    n->emission = true;
    n->spawn_type = Particles_Spawn_Type::Single_Burst;
    // A burst of 0 spawns nothing although emission is on, so a test that puts its own particle
    // into the list steps that particle alone. Tests that want spawning set their own burst size
    // afterwards.
    n->burst_size = {0};
    n->seed = {3};
    n->position = {0, 0, 0};
    n->rotation = {0, 0, 0};
    n->initial_pos_type = Particles_Initial_Position_Type::Center_Position;
    n->initial_speed_type = Particles_Initial_Speed_Type::Velocity_Range;
    // Equal minimum and maximum leave the random draw a single possible result; the ranges below
    // do the same, so expected values don't depend on the seed.
    n->min_speed = n->max_speed = {0, 0, 0};
    n->speed_scale = 1;
    // Ten seconds outlast the few short steps of these tests, so a spawned particle doesn't leave
    // the list by age and upset a count.
    n->life_range = {{10, 10}};
    n->size_range = {{0.1, 0.1}};
    n->dragging_pc_range = {{0, 0}};
    n->chaos_range = {{0, 0}};
    n->min_init_rotation_speed = n->max_init_rotation_speed = {0, 0, 0};
    n->gravity = 0;
    n->advection = n->tightness = 0;
    n->collisions_friction = 0;
    n->collisions_bounce = 0;
    n->collisions_transfer = 0;
    n->impact_decay = 1;
    n->impact_scale = 100;
    n->impact_life_reduction = 0;
    n->impact_velocity_scale_life_reduction = n->impact_velocity_scale_size = 0;
    // The six walls and the shapes all start ignored; a case then turns on just the one it tests,
    // and a result can't come from a second contact.
    for (PCT* c : {&n->collisions_shapes, &n->collisions_z_minus, &n->collisions_z_plus, &n->collisions_y_minus,
                   &n->collisions_y_plus, &n->collisions_x_minus, &n->collisions_x_plus})
        *c = PCT::Ignore;
    n->size_scale_by_life = n->advection_scale_by_life = n->tightness_scale_by_life = false;
    n->drag_scale_by_life = n->chaos_scale_by_life = false;
    return n;
}

// A domain of 100 units centred on the origin, 60 steps per second.
Particle_Step step_at(int64_t frame) {
    Particle_Step s;
    // At this step length a rate of 30 per second gives half a particle per step.
    s.dt = 1.0f / 60;
    s.frame = frame;
    s.time_in_seconds = double(frame) / 60;
    // Zero sits 50 units from the domain's lower corner, so the walls lie at -50 and +50 in the
    // particles' own coordinates.
    s.zero_position = {50, 50, 50};
    s.domain_size = {100, 100, 100};
    return s;
}

// Each case makes a series of calls on one node and compares the growth of its list after each
// call. What the node remembers between calls, such as a leftover fraction or a burst already
// fired, is therefore part of the test, while a new node per case keeps cases apart.
TEST(Shape_Particles, SpawnCountsPerStep) {
    struct Case {
        const char* what;
        Particles_Spawn_Type type;
        // Written to both the spawn rate and the burst size; the spawn type decides which of them
        // counts.
        double rate_or_size;
        double between;
        size_t existing;
        // The limit on the node's whole list, not on one step's spawns: 1020 existing particles
        // and room for 1024 let 4 of a burst of 10 through.
        size_t room;
        // This list sets the number of calls. The frames are indexed along with it and the spawned
        // counts compared as a whole, so all three need the same length.
        std::vector<bool> emission; // per call
        std::vector<int64_t> frames;
        std::vector<size_t> spawned;
    };
    using T = Particles_Spawn_Type;
    // Continuous spawning carries its fraction: 0.5 gives 0, 1.0 gives 1, then it starts over. A
    // burst size loses its fraction, 5.9 becoming 5, and a negative one must give 0 rather than
    // wrap to a huge unsigned count. A single burst fires again once emission has been off, or
    // when the frame returns to 1. For the multi burst, the steps since the last burst are 1, 2
    // and 1 against a gap of 1.5, so calls one and three fire.
    const Case cases[] = {
        {"continuous, half a particle per step", T::Continuous, 30, 0, 0, 1024, {1, 1, 1, 1}, {2, 3, 4, 5}, {0, 1, 0, 1}},
        {"single burst of 5.9 once, again after emission off and on", T::Single_Burst, 5.9, 0, 0, 1024,
         {1, 1, 0, 1}, {2, 3, 4, 5}, {5, 0, 0, 5}},
        {"single burst again at frame 1", T::Single_Burst, 5, 0, 0, 1024, {1, 1, 1}, {2, 3, 1}, {5, 0, 5}},
        {"multi burst every 1.5 steps", T::Multi_Burst, 3, 1.5 / 60, 0, 1024, {1, 1, 1, 1}, {2, 3, 4, 5}, {3, 0, 3, 0}},
        {"1020 particles and a burst of 10", T::Single_Burst, 10, 0, 1020, 1024, {1}, {2}, {4}},
        {"the other nodes leave room for 2", T::Single_Burst, 10, 0, 0, 2, {1}, {2}, {2}},
        {"a burst of -3", T::Single_Burst, -3, 0, 0, 1024, {1}, {2}, {0}},
        {"an unknown spawn type", T(7), 10, 0, 0, 1024, {1}, {2}, {0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        graph_test::Node_Set set;
        Node_Shape_Particles* n = quiet_node(set);
        n->spawn_type = k.type;
        n->spawn_rate = k.rate_or_size;
        n->burst_size = {k.rate_or_size};
        n->time_between_bursts = k.between;
        // The lifetime must be set: with a lifetime of zero these particles could be removed
        // during the step, and the unsigned difference taken below would no longer be the number
        // spawned.
        n->simulation_particles.resize(k.existing, Particle_CPU{.init_lifetime = 10});
        std::vector<size_t> spawned;
        for (size_t call = 0; call < k.emission.size(); call++) {
            n->emission = k.emission[call];
            Particle_Step s = step_at(k.frames[call]);
            s.room = k.room;
            const size_t before = n->simulation_particles.size();
            step_shape_particles(*n, s);
            spawned.push_back(n->simulation_particles.size() - before);
        }
        EXPECT_EQ(spawned, k.spawned);
    }
}

// Spawns 200 particles per case and checks each one, so a random start that breaks the rule now
// and then is likely to show up.
TEST(Shape_Particles, StartPositionsAndVelocities) {
    graph_test::Node_Set set;
    struct Case {
        const char* what;
        std::function<void(Node_Shape_Particles&)> set_up;
        std::function<void(const Particle_CPU&)> check;
    };
    const Case cases[] = {
        {"a box's surface",
         [](Node_Shape_Particles& n) {
             n.initial_pos_type = Particles_Initial_Position_Type::Range;
             // The range is a half extent: x may run from -2 to 2, y from -3 to 3 and z from -4 to
             // 4.
             n.pos_range = {2, 3, 4};
             n.pos_surface = true;
         },
         [](const Particle_CPU& p) {
             const float range[3] = {2, 3, 4};
             bool on_face = false;
             for (int a = 0; a < 3; a++) {
                 EXPECT_LE(std::abs(p.position[size_t(a)]), range[a] + 1e-5f);
                 // One coordinate at its limit is enough to lie on a face; a point on an edge has
                 // two. The absolute value covers both opposite faces.
                 on_face |= std::abs(std::abs(p.position[size_t(a)]) - range[a]) < 1e-5f;
             }
             EXPECT_TRUE(on_face);
         }},
        {"a sphere's surface, moved and turned",
         [](Node_Shape_Particles& n) {
             n.initial_pos_type = Particles_Initial_Position_Type::Sphere;
             n.pos_radius = 2;
             n.pos_surface = true;
             // The order of turning and moving matters here. Turning first keeps the centre at (1,
             // 0, 0); moving first would swing it to (0, 1, 0), and the distance check would fail.
             n.position = {1, 0, 0};
             n.rotation = {0, 0, 90};
         },
         [](const Particle_CPU& p) {
             EXPECT_NEAR(std::hypot(p.position[0] - 1, p.position[1], p.position[2]), 2.0f, 1e-4f);
         }},
        {"a cone without spread follows its direction, scaled by its length",
         [](Node_Shape_Particles& n) {
             n.initial_speed_type = Particles_Initial_Speed_Type::Velocity_Cone;
             // The direction is deliberately not of unit length: its length 2 times the emission
             // speed 3 gives the expected 6.
             n.cone_direction = {0, 0, 2};
             n.cone_spread = 0;
             n.emit_min = n.emit_max = 3;
         },
         [](const Particle_CPU& p) {
             EXPECT_NEAR(p.velocity[0], 0.0f, 1e-5f);
             EXPECT_NEAR(p.velocity[1], 0.0f, 1e-5f);
             EXPECT_NEAR(p.velocity[2], 6.0f, 1e-5f);
         }},
        {"from the position, at the centre",
         [](Node_Shape_Particles& n) {
             // A particle at the centre has no direction away from it. Dividing by that zero
             // length would give NaN, so the expected velocity is exactly zero.
             n.initial_speed_type = Particles_Initial_Speed_Type::Velocity_From_Position;
             n.emit_min = n.emit_max = 3;
         },
         [](const Particle_CPU& p) { EXPECT_EQ(p.velocity, (std::array<float, 3>{0, 0, 0})); }},
        {"a velocity range, turned by the node and scaled",
         [](Node_Shape_Particles& n) {
             // A quarter turn about z takes (1, 0, 0) to (0, 1, 0), and the speed scale of 2 makes
             // it (0, 2, 0).
             n.min_speed = n.max_speed = {1, 0, 0};
             n.rotation = {0, 0, 90};
             n.speed_scale = 2;
         },
         [](const Particle_CPU& p) {
             EXPECT_NEAR(p.velocity[0], 0.0f, 1e-5f);
             EXPECT_NEAR(p.velocity[1], 2.0f, 1e-5f);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Node_Shape_Particles* n = quiet_node(set);
        n->burst_size = {200};
        // Runs after the quiet defaults and the burst size, so a case can override any of them.
        k.set_up(*n);
        Particle_Step s = step_at(2);
        s.dt = 1e-6f; // the step barely moves them
        step_shape_particles(*n, s);
        // Stops the test when the count is wrong; with an empty list the loop below would check
        // nothing and pass.
        ASSERT_EQ(n->simulation_particles.size(), 200u);
        for (const Particle_CPU& p : n->simulation_particles) k.check(p);
    }
}

// Puts one hand-made particle into a quiet node, takes a single step of 1/64 second and looks at
// what is left. The feedback fields are filled in by hand where the GPU read-back would normally
// have written them.
TEST(Shape_Particles, WallsAndCollisionAnswers) {
    graph_test::Node_Set set;
    struct Case {
        const char* what;
        std::function<void(Node_Shape_Particles&, Particle_CPU&)> set_up;
        std::function<void(const Node_Shape_Particles&)> check;
    };
    const float floor_z = -50 + 0.1f; // the lowest centre of a particle of size 0.1
    const Case cases[] = {
        {"a bounce off the floor",
         [&](Node_Shape_Particles& n, Particle_CPU& p) {
             n.collisions_z_minus = PCT::Collide;
             n.collisions_bounce = 50;
             // At speed 4 the step covers 0.0625, more than the 0.01 left above the floor, so the
             // particle crosses it within this step.
             p.position = {0, 0, floor_z + 0.01f};
             p.velocity = {0, 0, -4};
         },
         [&](const Node_Shape_Particles& n) {
             ASSERT_EQ(n.simulation_particles.size(), 1u);
             const Particle_CPU& p = n.simulation_particles[0];
             // A bounce of 50 is a percentage: -4 comes back as +2. The position is set onto the
             // floor, not mirrored above it.
             EXPECT_FLOAT_EQ(p.velocity[2], 2.0f);
             EXPECT_FLOAT_EQ(p.position[2], floor_z);
         }},
        {"killed by the floor with an impact, kept while the impact lasts",
         [&](Node_Shape_Particles& n, Particle_CPU& p) {
             n.collisions_z_minus = PCT::Kill_and_Generate_Impacts;
             p.position = {0, 0, floor_z + 0.01f};
             p.velocity = {0, 0, -4};
         },
         [&](const Node_Shape_Particles& n) {
             ASSERT_EQ(n.simulation_particles.size(), 1u);
             const Particle_CPU& p = n.simulation_particles[0];
             // A killed particle is marked by a life beyond its lifetime. It stays in the list
             // because its impact, at full intensity 1, still has to reach the GPU.
             EXPECT_GT(p.current_life, p.init_lifetime);
             EXPECT_EQ(p.impact_intensity, 1.0f);
             EXPECT_LT(p.impact_position[2], floor_z) << "the impact sits where the particle crossed";
         }},
        {"exactly at the end of its life: kept, and no wall test",
         [&](Node_Shape_Particles& n, Particle_CPU& p) {
             n.collisions_z_minus = PCT::Collide;
             p.init_lifetime = 1;
             p.current_life = 1 - 1.0f / 64; // the step of 1/64 lands on 1 exactly
             // One unit below the lowest allowed centre: a wall test would lift the particle to
             // the floor, so an unchanged height proves that none ran.
             p.position = {0, 0, floor_z - 1};
         },
         [&](const Node_Shape_Particles& n) {
             ASSERT_EQ(n.simulation_particles.size(), 1u);
             const Particle_CPU& p = n.simulation_particles[0];
             EXPECT_EQ(p.current_life, p.init_lifetime);
             EXPECT_EQ(p.position[2], floor_z - 1);
             // A particle at the end of its life is packed with size -10000 instead of its own
             // size of 0.1.
             EXPECT_EQ(pack_shape_particle(n, p, {50, 50, 50}, 1.0).size, -10000.0f);
         }},
        {"past its life without impact: removed",
         [&](Node_Shape_Particles&, Particle_CPU& p) {
             p.init_lifetime = 1;
             // The step takes the life to 1 + 1/64, past the lifetime; landing exactly on it, as
             // in the case above, still keeps the particle.
             p.current_life = 1;
         },
         [&](const Node_Shape_Particles& n) { EXPECT_TRUE(n.simulation_particles.empty()); }},
        {"a collision answered while moving away: no gravity, no chaos",
         [&](Node_Shape_Particles& n, Particle_CPU& p) {
             n.collisions_shapes = PCT::Collide;
             n.gravity = -9.8;
             n.chaos_range = {{5, 5}};
             p.feedback_collision = true;
             p.feedback_normal = {0, 0, 1};
             // The velocity points along the normal, so the particle is already leaving. Gravity
             // alone would change it by 9.8/64, about 0.15, which the exact comparison would
             // catch.
             p.velocity = {0, 0, 1};
         },
         [&](const Node_Shape_Particles& n) {
             EXPECT_EQ(n.simulation_particles[0].velocity, (std::array<float, 3>{0, 0, 1}));
         }},
        {"a collision answered while moving in: bounce and the pushed-out position",
         [&](Node_Shape_Particles& n, Particle_CPU& p) {
             n.collisions_shapes = PCT::Collide;
             n.collisions_bounce = 50;
             p.feedback_collision = true;
             p.feedback_normal = {0, 0, 1};
             // The step starts from this position, not from the particle's own. The speed -2
             // bounces to +1 at 50 per cent, and moving on for 1/64 second gives z = 3 + 1/64.
             p.feedback_position = {1, 2, 3};
             p.velocity = {0, 0, -2};
         },
         [&](const Node_Shape_Particles& n) {
             const Particle_CPU& p = n.simulation_particles[0];
             EXPECT_FLOAT_EQ(p.velocity[2], 1.0f);
             EXPECT_NEAR(p.position[2], 3 + 1.0f / 64, 1e-6f);
         }},
        {"a collision ignored: no gravity, drag still applies",
         [&](Node_Shape_Particles& n, Particle_CPU& p) {
             n.collisions_shapes = PCT::Ignore;
             n.gravity = -9.8;
             // A drag of 1 takes 0.6/64 off a speed of 1 in this step, leaving 0.990625; gravity
             // would have taken about 0.15 more.
             p.dragging = 1;
             p.feedback_collision = true;
             p.velocity = {0, 0, 1};
         },
         [&](const Node_Shape_Particles& n) {
             EXPECT_FLOAT_EQ(n.simulation_particles[0].velocity[2], 1 - 0.6f / 64);
         }},
        {"free motion: gravity",
         [&](Node_Shape_Particles& n, Particle_CPU&) { n.gravity = -6.4; },
         [&](const Node_Shape_Particles& n) { EXPECT_FLOAT_EQ(n.simulation_particles[0].velocity[2], -0.1f); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Node_Shape_Particles* n = quiet_node(set);
        Particle_CPU p{};
        p.init_lifetime = 10;
        // Both sizes are needed because this particle is put in directly and skips the spawning
        // that would fill them.
        p.size = p.init_size = 0.1f;
        k.set_up(*n, p);
        // Stores a copy, so the case must have finished changing the particle by now.
        n->simulation_particles = {p};
        Particle_Step s = step_at(2);
        // A power of two is exact in binary, which lets a case land precisely on a lifetime of 1
        // and compare without tolerance.
        s.dt = 1.0f / 64;
        step_shape_particles(*n, s);
        k.check(*n);
    }
}

// Positions are shifted by the zero position and divided by the voxel size: (1 + 10) / 0.5 = 22 in
// x, (3 + 10) / 0.5 = 26 in z, and (-1 + 10) / 0.5 = 18 for the impact. Sizes are divided without
// the shift, 0.25 / 0.5 = 0.5.
TEST(Shape_Particles, GpuRecordInGridUnits) {
    graph_test::Node_Set set;
    Node_Shape_Particles* n = quiet_node(set);
    // Taken as a percentage: the stored size 2 becomes 1, and divided by the voxel size 0.5 it is
    // 2 again.
    n->impact_scale = 50;
    Particle_CPU p{};
    p.init_lifetime = 2;
    // Half way through its lifetime, so the record carries the real size and not the -10000 of a
    // finished particle.
    p.current_life = 1;
    p.size = 0.25f;
    p.position = {1, 2, 3};
    p.velocity = {4, 0, 0};
    p.impact_intensity = 1;
    p.impact_stored_size = 2;
    p.impact_position = {-1, 0, 0};
    p.rotational_speed = {0, 0, 3.14159265f};
    const simulator::Particle_GPU g = pack_shape_particle(*n, p, {10, 10, 10}, 0.5);
    EXPECT_FLOAT_EQ(g.position[0], 22);
    EXPECT_FLOAT_EQ(g.position[2], 26);
    EXPECT_FLOAT_EQ(g.size, 0.5f);
    EXPECT_FLOAT_EQ(g.velocity[0], 2) << "multiplied by the voxel size";
    EXPECT_FLOAT_EQ(g.impact_position[0], 18);
    EXPECT_FLOAT_EQ(g.impact_size, 2);
    // The rotation is packed as a quaternion with its scalar part last: an angle of pi gives
    // sin(pi/2) = 1 on z and cos(pi/2) = 0 in the last place.
    EXPECT_NEAR(g.rotational_speed[2], 1.0f, 1e-6f) << "half a turn about z, taken as radians";
    EXPECT_NEAR(g.rotational_speed[3], 0.0f, 1e-6f);
}

} // namespace
