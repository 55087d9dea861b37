// The shape particles' pass on the GPU: packing of several nodes, the
// collision test against a collider and the read-back into the particles.
#include <gtest/gtest.h>

#include <memory>

#include "graph/node_shape_particles.h"
#include "graph/node_simulation.h"
#include "graph/node_test_support.h"
#include "sim_setup/simulator_setup_particles.h"
#include "simulator/shader_codes.h"
#include "simulator/texture.h"
#include "support/gl_test.h"
#include "support/log_capture.h"

namespace {

using namespace graph;
using namespace sim_setup;
using simulator::Program_Type;

using Shape_Particles_Gl = test_support::Gl_Test;

constexpr int64_t domain = 32;

// A small graph with a working simulator context behind it. The set and the graph list the same
// nodes, the graph by pointer, so nodes are added through the methods here and not to one of the
// two alone.
struct Scene {
    graph_test::Node_Set set;
    Graph_Context graph;
    std::unique_ptr<simulator::Simulator_Context> ctx = std::make_unique<simulator::Simulator_Context>();
    Node_Simulation* sim = nullptr;

    Scene() {
        ctx->shader_base_path = "/nonexistent-shader-root";
        simulator::Context_Options options;
        options.emission_capacity = 4096;
        // Restricts start-up to these programs; a test that runs a pass using another program has
        // to add it here.
        options.only_programs = {Program_Type::Init, Program_Type::Init2D, Program_Type::Vorticles_Init,
                                 Program_Type::Particles_Init, Program_Type::Shapes_Particles_Collisions};
        test_support::Log_Capture quiet;
        simulator::init_context(*ctx, options);
        // The grid size has to be in the settings before the textures are resized, as that call
        // receives nothing but the context.
        ctx->settings.num_voxels = {domain, domain, domain};
        simulator::resize_volume_textures(*ctx);
        ctx->settings.domain.voxel_size = 1;
        ctx->settings.loop.frame = 5;
        sim = add<Node_Simulation>();
        sim->timestep = 64;
        sim->voxel_size = 1;
    }
    // Drops the graph's pointers before the nodes behind them go, and shuts the simulator down
    // while its context object still exists.
    ~Scene() {
        graph.nodes.clear();
        simulator::fini_context(*ctx);
    }
    template <class T> T* add() {
        T* n = set.add<T>();
        graph.nodes.push_back(&n->node);
        return n;
    }
    // A node holding `count` motionless particles at x = 4, 5, ...
    Node_Shape_Particles* particles(size_t count, bool active) {
        auto* n = add<Node_Shape_Particles>();
        n->shape_active = active;
        // No spawning, so the list holds exactly the particles put in below and the packed count
        // can be predicted.
        n->emission = false;
        n->gravity = 0;
        n->chaos_range = {{0, 0}};
        n->dragging_pc_range = {{0, 0}};
        n->advection = n->tightness = 0;
        for (size_t i = 0; i < count; i++) {
            Particle_CPU p{};
            p.init_lifetime = 10;
            p.size = p.init_size = 0.5f;
            p.position = {4.0f + float(i), 8, 8};
            n->simulation_particles.push_back(p);
        }
        return n;
    }
};

// Steps an inactive node with 3 particles ahead of an active one with 4. If the inactive node took
// up space, the second offset would be 3 and 7 records would be packed.
TEST_F(Shape_Particles_Gl, InactiveNodesKeepTheirParticlesButPackNone) {
    Scene s;
    Node_Shape_Particles* first = s.particles(3, false);
    Node_Shape_Particles* second = s.particles(4, true);
    do_update_particles(*s.ctx, &s.graph, base::context());
    EXPECT_EQ(first->particle_offset, 0);
    EXPECT_EQ(second->particle_offset, 0);
    EXPECT_EQ(first->simulation_particles.size(), 3u);
    // A reference into the settings, so it shows the current state of the packed list.
    const auto& packed = s.ctx->settings.shape_particles;
    ASSERT_EQ(packed.size(), 4u);
    for (size_t i = 0; i < 4; i++) EXPECT_FLOAT_EQ(packed[i].position[0], 4.0f + float(i));
    // The fluid is at rest: no collision, no velocity fed back.
    for (const Particle_CPU& p : second->simulation_particles) {
        EXPECT_FALSE(p.feedback_collision);
        EXPECT_EQ(p.feedback_velocity, (std::array<float, 3>{0, 0, 0}));
    }

    // Without a Simulation node nothing moves and nothing is packed anew.
    s.sim->node.disabled = true;
    // Were the list packed again, its first record would now read 20; the old 4 shows that the
    // update stopped early.
    second->simulation_particles[0].position[0] = 20;
    do_update_particles(*s.ctx, &s.graph, base::context());
    EXPECT_FLOAT_EQ(s.ctx->settings.shape_particles[0].position[0], 4.0f);
}

// Needs two updates: the first tests the particle on the GPU and reads the hit back, the second
// lets the CPU step answer it. A collision thus changes the velocity one step after it is found.
TEST_F(Shape_Particles_Gl, ParticleReachingIntoASphereColliderGetsItsOutwardNormal) {
    Scene s;
    simulator::DistanceOp ball{};
    // A quaternion with just its last part set means no rotation. Previous and current pose are
    // equal throughout, so the ball is at rest and the hit comes from the particle's motion.
    ball.rot[3] = ball.previous_rot[3] = 1;
    for (int k = 0; k < 3; k++) ball.pos[k] = ball.previous_pos[k] = 16;
    ball.scale = ball.previous_scale = 1;
    ball.type = int32_t(simulator::Emit_Type::Sphere);
    // The ball's radius; a particle of size 0.5 touches it at a distance of 5.5 from the centre.
    ball.params[0] = 5;
    ball.references[0] = ball.references[1] = -1;
    ball.final_output = 1;
    s.ctx->settings.ops_collide = {ball};
    simulator::Collider_Uniforms& u = s.ctx->settings.collider_uniforms;
    u = {};
    u.collider_count = 1;
    u.collider[0].num_shapes = 1;
    u.collider[0].collider_active = 1;
    u.collider[0].velocity_transfer = 1;
    u.collider[0].flags = simulator::collider_flag_do_collisions;

    Node_Shape_Particles* n = s.particles(2, true);
    // The first grazes the ball's +x side moving inwards; the second is far away.
    n->simulation_particles[0].position = {16 + 5.5f - 0.5f, 16 - 0.5f, 16 - 0.5f};
    // Slowly inwards along x, so that the pushed-out position must have a larger x than the
    // particle's own.
    n->simulation_particles[0].velocity = {-0.5f, 0, 0};
    n->simulation_particles[1].position = {3, 3, 3};
    do_update_particles(*s.ctx, &s.graph, base::context());

    const Particle_CPU& hit = n->simulation_particles[0];
    ASSERT_TRUE(hit.feedback_collision);
    // A unit normal pointing straight out at this spot is (1, 0, 0); the margins allow for the
    // grid's coarseness.
    EXPECT_GT(hit.feedback_normal[0], 0.95f);
    EXPECT_NEAR(hit.feedback_normal[1], 0.0f, 0.1f);
    EXPECT_NEAR(hit.feedback_normal[2], 0.0f, 0.1f);
    EXPECT_GT(hit.feedback_position[0], hit.position[0]) << "pushed back out along its path";
    EXPECT_FALSE(n->simulation_particles[1].feedback_collision);

    // The next step answers it: the inward motion turns around.
    n->collisions_shapes = Particles_Collision_Type::Collide;
    // A full bounce without friction turns the inward motion into an outward one, so the sign of x
    // is enough to check.
    n->collisions_bounce = 100;
    n->collisions_friction = 0;
    do_update_particles(*s.ctx, &s.graph, base::context());
    EXPECT_GT(n->simulation_particles[0].velocity[0], 0.0f);
}

} // namespace
