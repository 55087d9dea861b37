/*
 * Runs particle systems on the CPU in world units and lets the GPU answer which particles touch a
 * collider. Within a step, a node first ages its burst timer, then spawns, then moves its whole
 * list, then drops finished entries. The lists are flattened into one array in grid units,
 * dispatched, and the feedback is copied back by position in that array. That feedback is read by
 * the next step's update, so collider answers lag one step behind, while the domain walls are
 * handled at once. Packing and read-back therefore have to walk the same nodes and lists in the
 * same order.
 */
#include "sim_setup/simulator_setup_particles.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "graph/node_simulation.h"
#include "sim_setup/transforms.h"
#include "simulator/shader.h"
#include "simulator/simulation_uniforms.h"
#include "simulator/simulator_run_parts.h"

namespace sim_setup {

using graph::Node_Shape_Particles;
using graph::Particle_CPU;
using graph::Particles_Collision_Type;
using V3 = std::array<float, 3>;

// The products go through uint64_t so that overflow wraps instead of being undefined for signed
// values. The sequence depends on the incoming state alone: from state 1 the draw is about 0.0314,
// the step truncates to 0 and the state becomes 2.
float particle_random(int64_t& state) {
    const int64_t s = state;
    const int64_t x = int64_t(uint64_t(s) * 134775813ull + 1ull);
    const int64_t remainder = x % 4294967296ll; // keeps the sign of x
    const float r = float(std::abs(std::fmod(double(remainder) / 4294967296.0, 1.0)));
    const int64_t step = int64_t(double(r) * double(s));
    const int64_t nine = int64_t(uint64_t(s) * 9ull);
    state = int64_t(uint64_t(s) + uint64_t(step) + (nine > 1 ? 1ull : 0ull));
    return r;
}

namespace {

// Subtracts in double and narrows to float afterwards. A range of 2 to 6 at t = 0.25 gives 3.
float lerp(const graph::Min_Max_Float& range, float t) {
    return float(range[1] - range[0]) * t + float(range[0]);
}
float lerp(double lo, double hi, float t) { return float(hi - lo) * t + float(lo); }

V3 add(V3 a, V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 scaled(V3 a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(V3 a) { return std::sqrt(dot(a, a)); }
V3 cross(V3 a, V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
// A zero vector comes back unchanged, which avoids a division by zero; callers can't assume unit
// length in that case.
V3 normalized(V3 a) {
    const float l = length(a);
    return l > 0 ? scaled(a, 1.0f / l) : a;
}

int64_t seed_of(const Node_Shape_Particles& n) { return truncate(n.seed.value); }

// The life-curve factor of a particle at life ratio L.
float curve(bool on, const std::array<float, 256>& values, float L) {
    // The factor 1 leaves the caller's product as it is when the curve is switched off. Otherwise
    // the table is read without interpolation, and the clamp keeps a life ratio past 1 inside it:
    // 0.5 reads entry 127.
    if (!on) return 1.0f;
    return values[size_t(std::trunc(std::clamp(L, 0.0f, 1.0f) * 255.0f))];
}

// The comparison is strict, so a particle exactly at its lifetime already counts as dead here,
// although the removal loop keeps it for that step.
bool alive(const Particle_CPU& p) { return p.current_life < p.init_lifetime; }

// Appends count particles without checking limits; shape_particles_to_spawn has already cut the
// number. The generator is seeded from the node's seed and the simulated time, so a replay with
// the same settings spawns the same particles.
void spawn(Node_Shape_Particles& n, size_t count, const Particle_Step& step) {
    int64_t s = seed_of(n) * 91273 + truncate(step.time_in_seconds * 60);
    const Quatf R = to_f32(quat_from_euler_degrees({n.rotation[0], n.rotation[1], n.rotation[2]}));
    for (size_t k = 0; k < count; k++) {
        float r[15];
        // All fifteen draws are taken up front, even those a mode does not read. Each property
        // keeps its own index, so switching the position or speed mode does not shift the draws of
        // the other properties or of later particles.
        for (float& x : r) x = particle_random(s);
        Particle_CPU p{};
        p.init_lifetime = lerp(n.life_range, r[4]);
        p.init_size = p.size = lerp(n.size_range, r[5]);
        p.dragging = lerp(n.dragging_pc_range, r[10]);
        // Turns degrees per second into radians per step: 180 degrees per second at dt = 1/60
        // becomes about 0.052.
        for (int a = 0; a < 3; a++)
            p.rotational_speed[size_t(a)] = lerp(n.min_init_rotation_speed[size_t(a)],
                                                 n.max_init_rotation_speed[size_t(a)], r[12 + a]) *
                                            step.dt * 3.1415927f / 180.0f;
        V3 pos{};
        switch (n.initial_pos_type) {
        case graph::Particles_Initial_Position_Type::Range: {
            if (n.pos_surface) {
                // The draw that is strictly the largest or the smallest of the three goes to a face.
                for (int a = 0; a < 3; a++) {
                    const float o1 = r[(a + 1) % 3], o2 = r[(a + 2) % 3];
                    // With draws 0.2, 0.7, 0.5 the first axis is the strict minimum and snaps to
                    // 0, which the mapping below turns into the minus face. The other two axes
                    // keep their draws, and the break makes sure only one axis is snapped.
                    if ((r[a] > o1 && r[a] > o2) || (r[a] < o1 && r[a] < o2)) {
                        r[a] = r[a] < 0.5f ? 0.0f : 1.0f;
                        break;
                    }
                }
            }
            for (int a = 0; a < 3; a++) pos[size_t(a)] = float(n.pos_range[size_t(a)]) * (2 * r[a] - 1);
            break;
        }
        case graph::Particles_Initial_Position_Type::Sphere: {
            const V3 d = normalized({2 * r[0] - 1, 2 * r[1] - 1, 2 * r[2] - 1});
            float radius = float(n.pos_radius);
            // The distance is uniform in radius, not in volume, so filled spheres come out denser
            // near the centre.
            if (!n.pos_surface) radius *= r[3];
            pos = scaled(d, radius);
            break;
        }
        default: break;
        }
        V3 vel{};
        switch (n.initial_speed_type) {
        case graph::Particles_Initial_Speed_Type::Velocity_Range:
            if (!n.extreme_speed) {
                for (int a = 0; a < 3; a++) vel[size_t(a)] = lerp(n.min_speed[size_t(a)], n.max_speed[size_t(a)], r[7 + a]);
            } else {
                // The three draws form a direction, whose components are then mapped from -1..1 to
                // 0..1 as positions within the speed range.
                const V3 e = normalized({r[7] - 0.5f, r[8] - 0.5f, r[9] - 0.5f});
                for (int a = 0; a < 3; a++)
                    vel[size_t(a)] = lerp(n.min_speed[size_t(a)], n.max_speed[size_t(a)], (e[size_t(a)] + 1) * 0.5f);
            }
            break;
        case graph::Particles_Initial_Speed_Type::Velocity_Cone: {
            const double c0 = std::cos(n.cone_spread * std::numbers::pi / 180.0);
            // Picks the cosine of the angle to the axis evenly between cos(cone_spread) and 1,
            // which spreads directions evenly over the cap. A spread of 60 degrees with r[7] = 0.5
            // gives c = 0.75 and sn of about 0.66.
            const float c = float(c0 + (1 - c0) * r[7]);
            const float sn = std::sqrt(std::max(0.0f, 1 - c * c));
            const float phi = 2 * r[8] * 3.1415927f;
            // Reuses r[7], so speed and angle are tied: a draw of 0 gives emit_min at the rim of
            // the cone, and draws near 1 approach emit_max along the axis.
            const float speed = lerp(n.emit_min, n.emit_max, r[7]);
            // The direction is used as stored, without normalizing, so its length carries into the
            // resulting speed. T2 and T3 span the plane across it.
            const V3 D{float(n.cone_direction[0]), float(n.cone_direction[1]), float(n.cone_direction[2])};
            const V3 A{-D[2], D[0], D[1]};
            const V3 T1 = cross(D, A);
            const V3 T2 = normalized(cross(D, T1));
            const V3 T3 = cross(D, T2);
            vel = scaled(add(add(scaled(D, c), scaled(T2, sn * std::sin(phi))), scaled(T3, sn * std::cos(phi))), speed);
            break;
        }
        case graph::Particles_Initial_Speed_Type::Velocity_From_Position: {
            const float l = length(pos);
            // A particle spawned exactly at the local origin has no outward direction and keeps
            // zero velocity.
            if (l > 0) vel = scaled(pos, lerp(n.emit_min, n.emit_max, r[7]) / l);
            break;
        }
        default: break;
        }
        // Positions and velocities were built in the node's own frame; here they are rotated into
        // the world, and only the position gets the node's offset.
        const V3 rp = quat_rotate(R, pos);
        p.position = {rp[0] + float(n.position[0]), rp[1] + float(n.position[1]), rp[2] + float(n.position[2])};
        p.velocity = scaled(quat_rotate(R, vel), float(n.speed_scale));
        n.simulation_particles.push_back(p);
    }
}

// Ages the particle by a percentage of its remaining life, less a term that grows with impact
// speed u. With 2 left, a reduction of 50, a velocity scale of 10 and u = 5 it adds (2 - 0.5) *
// 0.5 = 0.75. The max keeps a fast hit from giving life back.
void life_cut(const Node_Shape_Particles& n, Particle_CPU& p, float u) {
    p.current_life += std::max(0.0f, float(n.impact_life_reduction) *
                                         ((p.init_lifetime - p.current_life) -
                                          float(n.impact_velocity_scale_life_reduction) * 0.01f * u) *
                                         0.01f);
}

// Freezes size and place at the moment of the hit. Only the intensity changes afterwards, fading
// in update, and a later hit overwrites all three.
void impact(Particle_CPU& p, float m, V3 at) {
    p.impact_intensity = 1;
    p.impact_stored_size = m;
    p.impact_position = at;
}

bool collides(Particles_Collision_Type t) {
    return t == Particles_Collision_Type::Collide || t == Particles_Collision_Type::Collide_and_Generate_Impacts;
}

// Moves one particle by one step: answer the stored collider feedback, age, apply chaos and drag,
// integrate, then test the walls. It also runs for dead particles that stay listed while their
// impact fades.
void update(const Node_Shape_Particles& n, Particle_CPU& p, size_t i, const Particle_Step& step) {
    const float dt = step.dt;
    // Fades the old impact before this step can set a new one, so a fresh hit is packed at full
    // intensity. The small addend prevents a division by zero when impact_decay is 0.
    p.impact_intensity = std::max(0.0f, p.impact_intensity - dt / (float(n.impact_decay) + 0.0001f));
    const float F = 1 - float(n.collisions_friction) * 0.01f;
    const float B = float(n.collisions_bounce) * 0.01f;
    float a = (float(n.chaos_range[1] - n.chaos_range[0]) + float(n.chaos_range[0])) * dt;
    // Speed and impact size are taken before any force or bounce, so collider and wall hits in
    // this step use the same values.
    const float u = length(p.velocity);
    const float m = (float(n.impact_velocity_scale_size) * 0.01f * u + 1) * p.size;

    const Particles_Collision_Type shapes = n.collisions_shapes;
    if (!p.feedback_collision || !alive(p)) {
        p.velocity[2] += float(n.gravity) * dt;
        const float L = p.current_life / (p.init_lifetime + 0.0001f);
        p.velocity = add(p.velocity, scaled(p.feedback_velocity, float(n.advection) * 0.01f *
                                                                      curve(n.advection_scale_by_life, n.advection_scale_life_values, L)));
        const float T = float(n.tightness) * 0.01f * curve(n.tightness_scale_by_life, n.tightness_scale_life_values, L);
        // Blends toward the fluid's motion, with division by dt turning a per-step distance into a
        // speed. At T = 0.25 and dt = 1/60 the particle keeps 75% of its velocity and gains 15
        // times feedback_velocity.
        p.velocity = add(scaled(p.velocity, 1 - T), scaled(p.feedback_velocity, T / dt));
    } else if (collides(shapes)) {
        V3 v = p.velocity;
        v[2] += float(n.gravity) * dt;
        const V3 nrm = p.feedback_normal;
        const float d = dot(nrm, v);
        // Only a particle moving into the surface is answered; one already leaving keeps its
        // velocity and position, so it is not bounced twice.
        if (d < 0) {
            // Splits the velocity at the surface: friction scales the sliding part, bounce
            // reverses the normal part. For v = (3, 0, -2), normal (0, 0, 1), friction 10 and
            // bounce 50 the result is (2.7, 0, 1).
            p.velocity = add(scaled(add(v, scaled(nrm, -d)), F), scaled(nrm, -d * B));
            p.position = p.feedback_position;
            life_cut(n, p, u);
            if (shapes == Particles_Collision_Type::Collide_and_Generate_Impacts) impact(p, m, p.feedback_position);
            p.velocity = add(p.velocity, scaled(p.feedback_velocity, float(n.collisions_transfer) * 0.01f / dt));
        }
        // Switches off the chaos push further down for this step, so it cannot disturb the
        // collision response.
        a = 0;
    } else if (shapes == Particles_Collision_Type::Kill || shapes == Particles_Collision_Type::Kill_and_Generate_Impacts) {
        // Puts the age just beyond the lifetime so that alive() fails and the wall tests are
        // skipped; removal waits until the impact has faded.
        p.current_life = p.init_lifetime + 0.0001f;
        if (shapes == Particles_Collision_Type::Kill_and_Generate_Impacts) impact(p, m, p.feedback_position);
    }

    // Computed again because a collision above may have aged or killed the particle. It is taken
    // before dt is added, so the curves are read at the age the step began with.
    const float L = p.current_life / (p.init_lifetime + 0.0001f);
    p.current_life += dt;
    p.size = p.init_size * curve(n.size_scale_by_life, n.size_scale_life_values, L);
    // The list index separates the random streams of particles within a step. Since removal moves
    // the last particle into a freed place, a particle's stream can change during its life.
    int64_t s = truncate(step.time_in_seconds * 60) + seed_of(n) * 91273 + int64_t(i) * 10;
    V3 q;
    for (float& c : q) c = 2 * (particle_random(s) - 0.5f);
    p.velocity = add(p.velocity, scaled(q, a * curve(n.chaos_scale_by_life, n.chaos_scale_life_values, L)));
    // With dragging 1, dt = 1/60 and no curve the factor is 0.99 per step.
    p.velocity = scaled(p.velocity, 1 - 0.6f * p.dragging * dt * curve(n.drag_scale_by_life, n.drag_scale_life_values, L));
    // Uses the velocity just updated, so this step's forces already act on this step's movement.
    p.position = add(p.position, scaled(p.velocity, dt));

    // The walls: z-, z+, y-, y+, x-, x+.
    const struct {
        int axis;
        bool plus;
        Particles_Collision_Type type;
    } walls[] = {{2, false, n.collisions_z_minus}, {2, true, n.collisions_z_plus},  {1, false, n.collisions_y_minus},
                 {1, true, n.collisions_y_plus},   {0, false, n.collisions_x_minus}, {0, true, n.collisions_x_plus}};
    // The walls are tested in turn on the corrected state, so a particle in a corner can answer up
    // to three of them in one step, while a kill at one wall ends the loop.
    for (const auto& w : walls) {
        if (!alive(p)) break;
        const size_t k = size_t(w.axis);
        // In world units the domain runs from -zero_position to domain_size - zero_position, drawn
        // in by the particle's size. A zero position of 2, a size of 4 and a particle of 0.1 give
        // limits of -1.9 and 1.9.
        const float low = -step.zero_position[k] + p.size;
        const float high = step.domain_size[k] - step.zero_position[k] - p.size;
        const bool hit = w.plus ? p.position[k] >= high : p.position[k] <= low;
        if (!hit) continue;
        if (collides(w.type)) {
            life_cut(n, p, u);
            // The absolute value makes the result point into the domain whatever the sign before,
            // so a particle already heading inward is not sent back out.
            const float out = std::abs(p.velocity[k]) * B;
            p.velocity[k] = w.plus ? -out : out;
            p.position[k] = w.plus ? high : low;
            for (size_t o = 0; o < 3; o++)
                if (o != k) p.velocity[o] *= F;
            if (w.type == Particles_Collision_Type::Collide_and_Generate_Impacts) impact(p, m, p.position);
        } else if (w.type == Particles_Collision_Type::Kill || w.type == Particles_Collision_Type::Kill_and_Generate_Impacts) {
            p.current_life = p.init_lifetime + 0.0001f;
            if (w.type == Particles_Collision_Type::Kill_and_Generate_Impacts) impact(p, m, p.position);
        }
    }
}

// Collects nodes in graph order, inactive ones included; the pointers are only borrowed from the
// graph. This order decides who gets spawn room first and where records land.
std::vector<Node_Shape_Particles*> particle_nodes(graph::Graph_Context* graph) {
    std::vector<Node_Shape_Particles*> out;
    for (graph::Node* node : graph->nodes)
        if (node && node->variant.tag == graph::Node_Kind::Shape_Particles)
            out.push_back(graph::node_cast<Node_Shape_Particles>(node));
    return out;
}

} // namespace

// Call once per step, since it changes the emission state as well as returning a number. Particles
// cut by the limits are not owed to later steps, because the state is updated before the cut.
size_t shape_particles_to_spawn(Node_Shape_Particles& n, const Particle_Step& step) {
    size_t count = 0;
    switch (n.spawn_type) {
    case graph::Particles_Spawn_Type::Continuous: {
        n.particles_emission_accumulation += float(n.spawn_rate) * step.dt;
        const float whole = std::floor(n.particles_emission_accumulation);
        // Keeps the fraction for the next step: a rate of 90 at dt = 1/60 accumulates 1.5, spawns
        // 1 and carries 0.5, so the next step spawns 2.
        n.particles_emission_accumulation -= whole;
        count = whole > 0 ? size_t(whole) : 0;
        break;
    }
    case graph::Particles_Spawn_Type::Multi_Burst:
        if (n.time_before_next_burst <= 0) {
            // The clamp to 0 comes before the cast because a negative size would wrap to a huge
            // unsigned count.
            count = size_t(std::max<int64_t>(0, truncate(n.burst_size.value)));
            n.time_before_next_burst = float(n.time_between_bursts);
        }
        break;
    case graph::Particles_Spawn_Type::Single_Burst:
        if (!n.has_bursted) count = size_t(std::max<int64_t>(0, truncate(n.burst_size.value)));
        n.has_bursted = true;
        break;
    default: break;
    }
    const size_t live = n.simulation_particles.size();
    // Compares first, since subtracting unsigned sizes would wrap if the list were ever above the
    // limit.
    const size_t room = live >= graph::max_shape_particles ? 0 : graph::max_shape_particles - live;
    return std::min({count, room, step.room});
}

void step_shape_particles(Node_Shape_Particles& n, const Particle_Step& step) {
    // Holding the state at its start while emission is off rearms the single burst, and the zeroed
    // timer lets a multi-burst fire on the first emitting step.
    if (!n.emission || step.frame == 1) {
        n.has_bursted = false;
        n.particles_emission_accumulation = 0;
        n.time_before_next_burst = 0;
    }
    n.time_before_next_burst -= step.dt;
    // Returning here freezes an inactive node's particles: they neither age nor move nor get
    // removed, and still count toward the shared capacity.
    if (!n.shape_active) return;
    if (n.emission) {
        const size_t count = shape_particles_to_spawn(n, step);
        if (count > 0) spawn(n, count, step);
    }
    std::vector<Particle_CPU>& list = n.simulation_particles;
    // Particles spawned just above are updated too, so they have moved and aged by one dt before
    // they are first packed.
    for (size_t i = 0; i < list.size(); i++) update(n, list[i], i, step);
    for (size_t i = 0; i < list.size();) {
        const Particle_CPU& p = list[i];
        // A dead particle stays while its impact is still fading, because the impact is packed
        // from the particle's own record.
        if (p.current_life <= p.init_lifetime || p.impact_intensity > 0) {
            i++;
            continue;
        }
        // Fills the gap with the last element, which is cheap but does not keep the order. The
        // index stays put so the moved particle is tested as well.
        list[i] = list.back();
        list.pop_back();
    }
}

// Positions are shifted by the zero position and divided by the voxel size: world 1 with zero 2
// and voxel 0.5 becomes grid 6.
simulator::Particle_GPU pack_shape_particle(const Node_Shape_Particles& n, const Particle_CPU& p,
                                            const std::array<float, 3>& zero, double voxel_size) {
    simulator::Particle_GPU g{};
    const float h = float(voxel_size);
    for (size_t k = 0; k < 3; k++) {
        g.position[k] = (p.position[k] + zero[k]) / h;
        g.velocity[k] = p.velocity[k] * h;
        g.impact_position[k] = (p.impact_position[k] + zero[k]) / h;
    }
    // A dead particle kept for its impact gets a large negative size, which sets it apart from
    // live ones while its impact fields stay valid.
    g.size = alive(p) ? p.size / h : -10000.0f;
    g.current_life = p.current_life;
    constexpr double to_degrees = 180.0 / std::numbers::pi;
    // The stored radians per step go back to degrees for the helper, giving the rotation of a
    // single step as a quaternion.
    const Quatf q = to_f32(quat_from_euler_degrees(
        {p.rotational_speed[0] * to_degrees, p.rotational_speed[1] * to_degrees, p.rotational_speed[2] * to_degrees}));
    for (size_t k = 0; k < 4; k++) g.rotational_speed[k] = q[k];
    g.impact_size = std::max(0.0f, float(n.impact_scale) * 0.01f * p.impact_intensity * p.impact_stored_size) / h;
    return g;
}

void do_update_particles(simulator::Simulator_Context& ctx, graph::Graph_Context* graph, base::Context&) {
    using namespace simulator;
    Profile_Zone zone(ctx.profiler, "Sim: Update Particles", MV_HERE);
    auto* sim = graph::get_single_node<graph::Node_Simulation>(graph);
    if (!sim) return;
    Simulation_Settings_Block& s = ctx.settings;
    Particle_Step step;
    step.dt = sim->timestep > 0 ? finite_reciprocal(sim->timestep) : 0.0f;
    step.time_in_seconds = s.loop.time_in_seconds;
    step.frame = s.loop.frame;
    const float block_voxel = s.domain.voxel_size;
    for (size_t k = 0; k < 3; k++) {
        step.zero_position[k] = s.domain.zero_position_in_units[k];
        step.domain_size[k] = float(s.num_voxels[k]) * block_voxel;
    }

    const std::vector<Node_Shape_Particles*> nodes = particle_nodes(graph);
    size_t total = 0;
    // Counts all existing particles before anyone spawns, so early nodes cannot take places held
    // by later ones. With 1000 in total the first node may add at most 24, and places freed by its
    // removals go to the next.
    for (const Node_Shape_Particles* n : nodes) total += n->simulation_particles.size();
    for (Node_Shape_Particles* n : nodes) {
        const size_t before = n->simulation_particles.size();
        step.room = total >= shape_particle_capacity ? 0 : shape_particle_capacity - total;
        step_shape_particles(*n, step);
        total = total - before + n->simulation_particles.size();
    }
    if (nodes.empty()) return;

    // Packing.
    s.shape_particles.clear();
    int32_t c = 0;
    for (Node_Shape_Particles* n : nodes) {
        // The offset is the index of the node's first record; an inactive node gets one too but
        // adds no records.
        n->particle_offset = c;
        if (!n->shape_active) continue;
        for (const Particle_CPU& p : n->simulation_particles) {
            if (s.shape_particles.size() >= shape_particle_capacity) break;
            s.shape_particles.push_back(pack_shape_particle(*n, p, step.zero_position, sim->voxel_size));
        }
        c = int32_t(s.shape_particles.size());
    }

    // The collision pass.
    const Program_Type program =
        s.shape_limit == shape_limit_small ? Program_Type::Shapes_Particles_Collisions : Program_Type::Shapes_Particles_Collisions_50;
    set_uniform_i32(ctx, program, "particles_count", c);
    set_collider_uniforms(ctx, program, s.collider_uniforms);
    upload_storage_buffer(ctx, Sim_Buffer::Collider_Distance_Data, uint32_t(Buffer_Binding::Collider_Distance_Data),
                          s.ops_collide.data(), int64_t(s.ops_collide.size() * sizeof(DistanceOp)));
    upload_storage_buffer(ctx, Sim_Buffer::Particle_Data, uint32_t(Buffer_Binding::Particle_Data), s.shape_particles.data(),
                          int64_t(size_t(c) * sizeof(Particle_GPU)));
    const GLuint feedback = GLuint(s.buffers[size_t(Sim_Buffer::Particle_Feedback_Data)]);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(Buffer_Binding::Particle_Feedback_Data), feedback);
    const Domain_Values& d = s.domain;
    set_uniform_i32(ctx, program, "blocking_ground",
                    blocking_ground_bits(d.blocking_x_plus, d.blocking_x_minus, d.blocking_y_plus, d.blocking_y_minus,
                                         d.blocking_z_plus, d.blocking_z_minus));
    const Texture_Ref sampled[] = {{Texture_Name::Velocity, 0},
                                   {Texture_Name::Pressure, 0},
                                   {Texture_Name::Voxel_Mesh, 0},
                                   {Texture_Name::Animation_SDF_Velocity, 0},
                                   {Texture_Name::Animation_Mask, 0}};
    bind_textures(ctx, sampled, {});
    dispatch_compute(ctx, program, {c, 1, 1}, Gpu_Writes::Buffers);

    // The synchronous read-back of the whole feedback buffer.
    std::vector<Particle_GPU_feedback> back(shape_particle_capacity, Particle_GPU_feedback{});
    // Bound again because glGetBufferSubData reads through the general binding point, which the
    // dispatch helpers may have changed.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(Buffer_Binding::Particle_Feedback_Data), feedback);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(back.size() * sizeof(Particle_GPU_feedback)), back.data());

    const float h = float(sim->voxel_size);
    // Walks the lists just as packing did, so record j belongs to the particle packed at j. With
    // nodes of 3, an inactive 5 and 2 particles the offsets are 0, 3 and 3. Adding, removing or
    // reordering particles between the two loops would hand feedback to the wrong ones.
    size_t j = 0;
    for (Node_Shape_Particles* n : nodes) {
        n->particle_offset = int32_t(j);
        if (!n->shape_active || n->simulation_particles.empty()) continue;
        for (Particle_CPU& p : n->simulation_particles) {
            if (j >= back.size()) break;
            const Particle_GPU_feedback& f = back[j++];
            p.feedback_collision = f.collision > 0;
            for (size_t k = 0; k < 3; k++) {
                p.feedback_velocity[k] = f.local_velocity[k] * h;
                p.feedback_normal[k] = f.normal_at_collision[k];
                // Reverses the packing transform, so the contact point is in world units and can
                // be assigned straight to the particle's position.
                p.feedback_position[k] = f.position[k] * h - step.zero_position[k];
            }
        }
    }
}

} // namespace sim_setup
