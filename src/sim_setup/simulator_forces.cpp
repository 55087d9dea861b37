/*
 * Turns force nodes into records, moves those into grid coordinates and trims the list to what the
 * buffer holds. A scan appends records whose positions are still in the node's units, although
 * falloff lengths are already in voxels. The matching transform must then run exactly once over
 * the new records, before another scan appends more. Trimming comes last, when the uniform block
 * holds all the ranges it has to cut. The voxel size divides throughout, so it must not be 0.
 */
#include "sim_setup/simulator_forces.h"

#include <algorithm>
#include <cstring>

#include "base/context.h"
#include "graph/node_force_line.h"
#include "graph/node_force_noise.h"
#include "graph/node_force_point.h"
#include "graph/node_force_toroidal.h"
#include "graph/node_force_vector_field.h"
#include "graph/node_force_vorticles.h"
#include "base/warning_latch.h"
#include "sim_setup/transforms.h"

namespace sim_setup {

using namespace graph;
using simulator::Force;

namespace {

void set_rot(Force& f, const Vec3& degrees) {
    Quatf q = to_f32(quat_from_euler_degrees(degrees));
    std::copy(q.begin(), q.end(), f.rot);
}

// The position is stored undivided; the frame transforms add the offsets and divide by the voxel
// size later.
void set_pos(Force& f, const Vec3& p) {
    for (int i = 0; i < 3; ++i) f.pos[i] = float(p[i]);
}

template <class T> void set_chaos(Force& f, const T& n, double h) {
    // A larger chaos_scale gives a smaller word. The 0.001 keeps a scale of 0 finite: with h at
    // 0.5 it gives 500.
    f.chaos_params[0] = float(h / (n.chaos_scale + 0.001));
    f.chaos_params[1] = float(n.chaos_speed);
    f.chaos_params[2] = float(n.chaos_intensity * 0.01);
    f.chaos_params[3] = float(n.chaos_seed);
}

template <class T> void set_weights(Force& f, const T& n) {
    f.weighting_params[0] = float(n.weighting_velocity * 0.01);
    f.weighting_params[1] = float(n.weighting_temperature * 0.01);
    f.weighting_params[2] = float(n.weighting_smoke * 0.01);
    f.weighting_params[3] = float(n.weighting_constant * 0.01);
}

template <class T> void set_falloff(Force& f, const T& n, double h) {
    // Without falloff the words get fixed neutral values, and the node's distance, start and
    // exponent are ignored.
    if (n.falloff_type == Falloff_Type::None) {
        f.params[3] = f.params[4] = f.params[5] = f.params[6] = 1;
        f.params[7] = 0;
        return;
    }
    const double p = 1 - n.falloff_percent * 0.01;
    double e = n.falloff_exponent;
    // The named curves fix the exponent at 1, 2 or 3; any other type keeps the node's own
    // falloff_exponent.
    switch (n.falloff_type) {
    case Falloff_Type::Linear: e = 1; break;
    case Falloff_Type::Quadratic: e = 2; break;
    case Falloff_Type::Cubic: e = 3; break;
    default: break;
    }
    // Inverse falloff swaps the two end values. A falloff_percent of 80 gives p = 0.2, stored as 1
    // then 0.2, or as 0.2 then 1 when inverted.
    f.params[3] = float(n.falloff_inverse ? p : 1.0);
    f.params[4] = float(n.falloff_inverse ? 1.0 : p);
    f.params[5] = finite_reciprocal(e);
    // Distances are stored in voxels: 4 units at a voxel size of 0.5 become 8.
    f.params[6] = float(n.falloff_distance / h);
    f.params[7] = float(n.falloff_start / h);
}

// An inactive force still yields a record with its own code, so switching it off does not shift
// the indices of the records after it.
int32_t code(bool active, int32_t kind) { return active ? kind : force_type_inactive; }

// This list must match the cases of force_from_node: a kind missing here is silently ignored by
// the scan, and one missing there panics.
bool is_force_kind(Node_Kind k) {
    switch (k) {
    case Node_Kind::Force_Point:
    case Node_Kind::Force_Line:
    case Node_Kind::Force_Toroidal:
    case Node_Kind::Force_Noise:
    case Node_Kind::Force_Vector_Field:
    case Node_Kind::Force_Vorticles: return true;
    default: return false;
    }
}

} // namespace

uint32_t pack_noise_seed(double seed, double octaves) {
    // The hashed seed fills the low 16 bits and the low byte of the octaves fills the top 8; the
    // bits between stay 0. Seed 1 with 4 octaves gives 0x040060B7, and 256 octaves would wrap to
    // 0.
    const uint32_t s = uint32_t(uint64_t(truncate(seed)));
    const uint32_t o = uint32_t(uint64_t(truncate(octaves)));
    return ((s * 0x60B7A437u) >> 16) | ((o & 0xFFu) << 24);
}

Force force_from_node(Node* node, double h) {
    Force f{};
    // This is the identity rotation for the kinds that set none, the point and vorticle forces. An
    // all-zero quaternion would not survive the emitter's rotation as a valid one.
    f.rot[3] = 1;
    switch (node->variant.tag) {
    case Node_Kind::Force_Point: {
        const auto& n = *node_cast<Node_Force_Point>(node);
        f.type = code(n.force_active, 0);
        set_pos(f, n.position);
        f.scale = 1;
        f.params[0] = float(n.repel_strength);
        f.params[1] = float(n.divergence_rate * 0.01);
        set_falloff(f, n, h);
        set_chaos(f, n, h);
        set_weights(f, n);
        break;
    }
    case Node_Kind::Force_Line: {
        const auto& n = *node_cast<Node_Force_Line>(node);
        f.type = code(n.force_active, 1);
        set_rot(f, n.rotation);
        set_pos(f, n.position);
        f.scale = float(n.divergence_rate * 0.01);
        f.params[0] = float(n.push_strength);
        f.params[1] = float(n.twist_strength);
        f.params[2] = float(n.repel_strength);
        set_falloff(f, n, h);
        // Without a segment the word is -1 instead of a length. The next word holds the length in
        // voxels either way.
        f.params[8] = float(n.use_segment ? n.segment_length : -1.0);
        f.params[9] = float(n.segment_length / h);
        set_chaos(f, n, h);
        set_weights(f, n);
        break;
    }
    case Node_Kind::Force_Toroidal: {
        const auto& n = *node_cast<Node_Force_Toroidal>(node);
        f.type = code(n.force_active, 4);
        set_rot(f, n.rotation);
        set_pos(f, n.position);
        f.scale = float(n.divergence_rate * 0.01);
        // The meaning of the words depends on the kind: here twist comes before push, the reverse
        // of Force_Line.
        f.params[0] = float(n.twist_strength);
        f.params[1] = float(n.push_strength);
        f.params[2] = float(n.repel_strength);
        set_falloff(f, n, h);
        f.params[8] = float(n.radius / h);
        set_chaos(f, n, h);
        set_weights(f, n);
        break;
    }
    case Node_Kind::Force_Noise: {
        const auto& n = *node_cast<Node_Force_Noise>(node);
        f.type = code(n.force_active, 2);
        set_rot(f, n.rotation);
        set_pos(f, n.position);
        f.scale = float(n.scale);
        const uint32_t packed = pack_noise_seed(n.seed.value, n.octaves.value);
        // The bits are copied, not converted: turning the integer into a float would round it and
        // lose the packing.
        std::memcpy(&f.params[0], &packed, 4);
        f.params[1] = float(n.lacunarity);
        f.params[2] = float(n.gain);
        f.params[3] = float(n.amplitude);
        // Noise uses words 3 to 7 for its own values, where other kinds keep their falloff, so
        // set_falloff must not be called here.
        for (int i = 0; i < 3; ++i) f.params[4 + i] = float(n.bias[i]);
        f.params[7] = float(n.animation_speed);
        set_weights(f, n);
        break;
    }
    case Node_Kind::Force_Vector_Field: {
        const auto& n = *node_cast<Node_Force_Vector_Field>(node);
        f.type = code(n.force_active, 3);
        set_rot(f, n.rotation);
        set_pos(f, n.position);
        f.scale = float(n.scale / h);
        f.params[0] = float(n.strength);
        for (int i = 0; i < 3; ++i) f.params[1 + i] = float(n.size[i]);
        set_chaos(f, n, h);
        set_weights(f, n);
        break;
    }
    case Node_Kind::Force_Vorticles: {
        const auto& n = *node_cast<Node_Force_Vorticles>(node);
        f.type = code(n.vorticles_active, force_type_vorticles);
        f.scale = 1;
        // The same value as a weighting_constant of 100 percent; the other three weights stay 0.
        f.weighting_params[3] = 1;
        break;
    }
    default: MV_PANIC("not a force node: %s", node->info ? node->info->label.c_str() : "?");
    }
    return f;
}

void scan_force_node_tree(const Node_Simulation* simulation, Node* node, std::vector<Force>* forces) {
    if (!node || !node_is_enabled(node)) return;
    const Node_Kind kind = node->variant.tag;
    if (kind == Node_Kind::Emitter || kind == Node_Kind::Simulation) {
        for (Input_Pin* pin : node->inputs) {
            // Only the first pin labelled "Forces" is followed. Links are not checked for
            // duplicates, so a force linked to both the Simulation node and an emitter gets a
            // record for each.
            if (pin->info->label != "Forces") continue;
            for (Output_Pin* out : pin->links) scan_force_node_tree(simulation, out->parent, forces);
            return;
        }
        return;
    }
    if (is_force_kind(kind)) forces->push_back(force_from_node(node, simulation->voxel_size));
}

void transform_simulation_forces(const Node_Simulation& sim, std::vector<Force>& forces, size_t first) {
    const float h = float(sim.voxel_size);
    // With position 3, zero position 1 and voxel size 0.5 the result is (3 + 1) / 0.5 = 8. A
    // second pass would shift and divide again.
    for (size_t i = first; i < forces.size(); ++i)
        for (int k = 0; k < 3; ++k) forces[i].pos[k] = (forces[i].pos[k] + float(sim.zero_position_in_units[k])) / h;
}

void transform_emitter_forces(const Node_Simulation& sim, const Node_Emitter& emitter, std::vector<Force>& forces,
                              size_t first) {
    const float h = float(sim.voxel_size);
    const Quatf qe = to_f32(quat_from_euler_degrees(emitter.rotation));
    for (size_t i = first; i < forces.size(); ++i) {
        Force& f = forces[i];
        Quatf r = quat_mul(qe, Quatf{f.rot[0], f.rot[1], f.rot[2], f.rot[3]});
        std::copy(r.begin(), r.end(), f.rot);
        // The force's position is relative to the emitter, so it is rotated before the emitter's
        // position is added; the other order would swing the emitter's own position as well.
        std::array<float, 3> p = quat_rotate(qe, {f.pos[0], f.pos[1], f.pos[2]});
        for (int k = 0; k < 3; ++k)
            f.pos[k] = (float(emitter.position[k]) + p[k] + float(sim.zero_position_in_units[k])) / h;
    }
}

size_t clamp_forces_to_buffer(std::vector<Force>& forces, simulator::Simulation_Uniforms& u) {
    static base::Warning_Latch warned; // main thread only
    const size_t dropped = forces.size() > force_buffer_capacity ? forces.size() - force_buffer_capacity : 0;
    // The latch also gets a count of 0, ahead of the early return, so it notices when the forces
    // fit again.
    if (warned.changed(int64_t(dropped)))
        LOG_WARN("%zu force records do not fit the force buffer of %zu; the last ones are left out", dropped,
                 force_buffer_capacity);
    if (dropped == 0) return 0;
    // Simulation forces were appended first, so the forces of the last emitters are the first to
    // go.
    forces.resize(force_buffer_capacity);
    // With a capacity of 32, a range starting at 30 with 5 records keeps 2, and one starting at 34
    // becomes an empty range at 32. Ranges that fit are left as they are.
    auto cut = [](int32_t& start, int32_t& count) {
        const int32_t cap = int32_t(force_buffer_capacity);
        if (start >= cap) start = cap, count = 0;
        else if (start + count > cap) count = cap - start;
    };
    cut(u.sim_start_forces, u.sim_num_forces);
    for (auto& e : u.emitter) cut(e.start_forces, e.num_forces);
    return dropped;
}

} // namespace sim_setup
