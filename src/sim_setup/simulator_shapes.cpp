/*
 * Turns a graph of shape nodes into a flat list of DistanceOp records that refer to one another by
 * index. The walk goes depth first, so operands land in the list before the blend or modifier that
 * names them. A burst becomes a chain of records, each later one naming the one before it.
 * transform_shapes then moves the placed records from node units to grid units. The walk also
 * writes to the nodes, clearing one-frame quaternion flags and keeping burst trigger state, so two
 * walks over one graph can differ. Appends refused for a full list are counted until
 * take_refused_shape_records empties the counter.
 */
#include "sim_setup/simulator_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/context.h"
#include "graph/node_animation.h"
#include "graph/node_shape_blend.h"
#include "graph/node_shape_modifier.h"
#include "graph/node_shape_noise.h"
#include "graph/node_shape_primitive.h"
#include "sim_setup/transforms.h"
#include "simulator/program_table.h"
#include "simulator/simulator_run.h"

namespace sim_setup {

using namespace graph;
using simulator::DistanceOp;

namespace {

// The quaternions are x, y, z, w, so a 1 in the last place is no rotation. A reference of -1 names
// no record, since 0 is already a valid index. Parameters a builder does not set stay 0.
DistanceOp blank_op() {
    DistanceOp op{};
    op.rot[3] = op.previous_rot[3] = 1;
    op.scale = op.previous_scale = 1;
    op.references[0] = op.references[1] = -1;
    return op;
}

void set_quat(float* out, const Quatf& q) { std::copy(q.begin(), q.end(), out); }
template <class A> void set3(float* out, const A& v) {
    for (int i = 0; i < 3; ++i) out[i] = float(v[i]);
}

// The current and previous orientation of a node with Euler angles and the
// one-frame quaternion override, which is consumed here.
template <class T> void node_rotations(T& n, DistanceOp& op) {
    // Clearing the flag means a later walk over the same node reads the Euler angles again, unless
    // the flag has been set anew in between.
    if (n.use_q_rotation) {
        set_quat(op.rot, quat_from_wxyz(n.q_rotation));
        set_quat(op.previous_rot, quat_from_wxyz(n.previous_q_rotation));
        n.use_q_rotation = false;
    } else {
        set_quat(op.rot, to_f32(quat_from_euler_degrees(n.rotation)));
        set_quat(op.previous_rot, to_f32(quat_from_euler_degrees(n.previous_rotation)));
    }
}

// Operations refused since the last take_refused_shape_records (main thread only).
size_t refused_shape_records = 0;

// Appends when the list has room; -2 (counted as refused) when it has not.
int32_t append(std::vector<DistanceOp>* ops, const DistanceOp& op) {
    // The test comes before the push, so with a limit of 50 the indices handed out run from 0 to
    // 49.
    if (ops->size() >= max_shape_records) {
        refused_shape_records += 1;
        return shape_not_formed;
    }
    ops->push_back(op);
    return int32_t(ops->size() - 1);
}

// The node is not const because node_rotations clears its quaternion flag.
DistanceOp primitive_op(Node_Shape_Primitive& n) {
    DistanceOp op = blank_op();
    // The enum value is itself the operation code. It has to stay below 100 for transform_shapes
    // to treat the record as placed.
    op.type = int32_t(n.type);
    float* p = op.params;
    switch (n.type) {
    case Primitive_Emit_Type::Sphere: p[0] = float(n.sphere_radius); break;
    case Primitive_Emit_Type::Box: set3(p, n.box_size); break;
    case Primitive_Emit_Type::Rounded_Box:
        set3(p, n.rounded_box_size);
        p[3] = float(n.rounded_box_bevel);
        break;
    case Primitive_Emit_Type::Capsule:
        p[0] = float(n.capsule_radius);
        p[1] = float(n.capsule_length);
        break;
    case Primitive_Emit_Type::Torus:
        p[0] = float(n.torus_outer_radius);
        p[1] = float(n.torus_inner_radius);
        break;
    case Primitive_Emit_Type::Cylinder:
        p[0] = float(n.cylinder_radius);
        p[1] = float(n.cylinder_height);
        break;
    case Primitive_Emit_Type::Rounded_Cylinder:
        p[0] = float(n.rounded_cylinder_radius);
        p[1] = float(n.rounded_cylinder_height);
        // The bevel goes to slot 3, as for the rounded box, and slot 2 stays 0.
        p[3] = float(n.rounded_cylinder_bevel);
        break;
    case Primitive_Emit_Type::Tube:
        p[0] = float(n.tube_radius);
        p[1] = float(n.tube_height);
        // The caps are two bits stored as a number: 1 for the first, 2 for the second, 3 for both.
        // This is no length, so dividing it by the voxel size would change its meaning.
        p[2] = float((n.tube_cap_one ? 1 : 0) + (n.tube_cap_two ? 2 : 0));
        p[3] = float(n.tube_thickness);
        break;
    case Primitive_Emit_Type::Cone:
        p[0] = float(n.cone_radius_one);
        p[1] = float(n.cone_radius_two);
        p[2] = float(n.cone_height);
        break;
    case Primitive_Emit_Type::Rounded_Cone:
        p[0] = float(n.rounded_cone_radius_one);
        p[1] = float(n.rounded_cone_radius_two);
        p[2] = float(n.rounded_cone_height);
        break;
    case Primitive_Emit_Type::Ellipsoid: set3(p, n.ellipsoid_radius); break;
    }
    set3(op.pos, n.position);
    set3(op.previous_pos, n.previous_position);
    node_rotations(n, op);
    return op;
}

DistanceOp noise_op(const Node_Shape_Noise& n) {
    DistanceOp op = blank_op();
    op.type = int32_t(simulator::Emit_Type::Noise);
    // Going through 64-bit integers keeps the conversion defined for negative values, which wrap:
    // -1 becomes 0xFFFFFFFF.
    const uint32_t seed = uint32_t(uint64_t(truncate(n.seed.value)));
    // The upper half of the multiplied seed fills the low 16 bits and the octaves fill the top
    // byte. Seed 1 with 4 octaves gives 0x60B7 and 0x04000000, together 0x040060B7. Only the low
    // eight bits of the octave count survive the shift.
    const uint32_t packed = ((seed * 1622647863u) >> 16) | (uint32_t(uint64_t(truncate(n.octaves.value))) << 24);
    // The slot carries the integer's bit pattern, not its value, so arithmetic on it as a float
    // would destroy both packed fields.
    std::memcpy(&op.params[0], &packed, 4);
    op.params[1] = float(n.lacunarity);
    op.params[2] = float(n.gain);
    op.params[3] = float(n.amplitude);
    op.params[4] = float(n.bias);
    op.params[5] = float(n.animation_speed);
    set3(op.pos, n.position);
    op.scale = float(n.scale);
    set_quat(op.rot, to_f32(quat_from_euler_degrees(n.rotation)));
    // The previous pose equals the current one, so the noise has no motion of its own; only
    // differing frame transforms in transform_shapes can add some.
    std::copy_n(op.rot, 4, op.previous_rot);
    std::copy_n(op.pos, 3, op.previous_pos);
    op.previous_scale = op.scale;
    return op;
}

// Mask 0 stands for the whole mesh and 1 to 4 pick one mask. The caller passes the output pin's
// index as the mask.
DistanceOp import_op(const Node_Animation& n, int mask) {
    DistanceOp op = blank_op();
    op.type = int32_t(mask == 0 ? simulator::Emit_Type::Rt_Voxelized_Mesh : simulator::Emit_Type::Rt_Voxelized_Mesh_Masked);
    op.params[0] = float(n.thickness_collision);
    op.params[1] = float(n.thickness_render);
    if (mask == 0) op.params[2] = float(n.thickness_emission);
    else if (mask >= 1 && mask <= 4) op.params[1 + mask] = 1;
    else MV_PANIC("Invalid mask type!");
    set3(op.pos, n.position);
    op.scale = float(n.scale);
    op.previous_scale = 0;
    op.references[1] = 0;
    return op;
}

// The first pin with the label wins, and null means there is none, which callers have to test.
Input_Pin* input_labelled(Node* node, std::string_view label) {
    for (Input_Pin* pin : node->inputs)
        if (pin->info->label == label) return pin;
    return nullptr;
}

// The result of an input scan: an operand a blend or modifier may refer to.
bool formed(int32_t result, const std::vector<DistanceOp>& ops) { return result >= 0 && size_t(result) < ops.size(); }

} // namespace

DistanceOp particles_to_distance_op(Node_Shape_Particles& n, bool final_output, bool impact) {
    DistanceOp op = blank_op();
    // Impact takes precedence over capsules, so the impact output gives the same type whichever
    // way the capsule switch is set.
    op.type = int32_t(impact ? simulator::Emit_Type::Particles_Impact
                      : n.capsules ? simulator::Emit_Type::Particles_Capsule
                                   : simulator::Emit_Type::Particles);
    op.params[0] = 30.0f;
    // Percentages become fractions here: 50 is stored as 0.5.
    op.params[5] = float(n.force_pc * 0.01);
    op.params[6] = float(n.capsules_stretching * 0.01);
    set3(op.pos, n.position);
    set3(op.previous_pos, n.previous_position);
    node_rotations(n, op);
    // The offset sits in the high 16 bits and the count in the low 16: offset 3 with 500 particles
    // gives 196608 + 500 = 197108. The count has to stay below 65536, or it carries into the
    // offset.
    op.particles_info = int32_t((uint32_t(n.particle_offset) << 16) + uint32_t(n.simulation_particles.size()));
    op.references[0] = -1;
    op.references[1] = 0;
    op.final_output = final_output ? 1 : 0;
    // This comes last so that it replaces whichever type was chosen above, while the record keeps
    // its place in the list.
    if (!n.shape_active) op.type = emit_type_inactive;
    return op;
}

// A multiplicative generator whose state s is moved on by each draw, so a number depends on all
// those before it and the index of a draw is part of its meaning. The same seed gives the same
// eighteen numbers. Seed 0 starts with 1 / 4294967296 and goes on with about 0.86.
std::array<float, 18> burst_random_numbers(int64_t s) {
    std::array<float, 18> r{};
    for (int k = 0; k < 18; ++k) {
        // The products are unsigned so that overflow wraps, where signed overflow would be
        // undefined.
        const uint64_t x = (uint64_t(s) + uint64_t(123 * k)) * 134775813ull + 1ull;
        const int64_t xs = int64_t(x);
        // The remainder is taken on the signed value and can be negative; the fabs below folds it
        // into the range from 0 to 1.
        const int64_t rem = xs % (int64_t(1) << 32);
        r[k] = float(std::fabs(double(rem) / 4294967296.0));
        // Narrowing to float can round a value such as 4294967295 / 4294967296 up to 1, which
        // would break the half-open range.
        if (r[k] >= 1.0f) r[k] = std::nextafter(1.0f, 0.0f);
        const int64_t nine_s = int64_t(uint64_t(s) * 9ull);
        // The state grows by its own product with the draw, plus 1 where nine times the state,
        // wrapped to 64 bits, exceeds 1. From s = 10 and a draw of 0.5 it becomes 10 + 5 + 1 = 16.
        s = int64_t(uint64_t(s) + uint64_t(truncate(double(r[k]) * double(s))) + (nine_s > 1 ? 1ull : 0ull));
    }
    return r;
}

// Each element gets a start phase and an end phase within the burst, a place in the volume and a
// radius that follows a curve between the two phases. Elements outside their phases still take a
// record, so the number of records does not change while the burst runs. If the list fills up
// midway, the elements already appended stay and the result is shape_not_formed.
int32_t append_burst_elements(Node_Shape_Burst& b, bool final_output, std::vector<DistanceOp>* ops,
                              const Shape_Clock& clock) {
    // A count that rounds to zero or below skips the loop, and then the trigger state is not
    // updated either.
    const int64_t N = round_half_away(b.element_count.value);
    const double t = clock.time;
    const double dt = clock.rate > 0 ? 1.0 / clock.rate : 0.0;
    int32_t p = -1;
    const bool repeated = b.burst_emission_type == Burst_Emission_Type::Repeated_Bursts;
    const Quatf qb = to_f32(quat_from_euler_degrees(b.rotation));
    for (int64_t i = 0; i < N; ++i) {
        // Time running backwards means the simulation was restarted, so the trigger is forgotten.
        // These state updates sit in the loop but take effect on the first element only, because
        // after it previous_time equals t and previous_trigger equals the trigger.
        if (b.previous_time > t) {
            b.previous_trigger = false;
            b.last_trigger_time = 0;
        }
        b.previous_time = t;
        // Only the rising edge of the trigger is recorded. The added 10000 is taken off again in
        // T0, so a stored 0, which means no trigger yet, reads as a burst that began at -10000
        // seconds and is normally long over.
        if (!b.previous_trigger && b.trigger) b.last_trigger_time = t + 10000;
        b.previous_trigger = b.trigger;
        const double T0 = b.last_trigger_time - 10000;
        const double D = b.complete_burst_duration, I = b.complete_burst_interval;
        double cycle = 0, ph = 0, ph_next = 0;
        if (repeated) {
            // With a duration of 2 and an interval of 1, time 7 is in cycle 2 at phase (7 mod 3) /
            // 2 = 0.5. Phases above 1 fall in the pause between bursts.
            cycle = D + I > 0 ? std::floor(t / (D + I)) : 0;
            ph = D + I > 0 && D > 0 ? std::fmod(t, D + I) / D : 0;
            ph_next = ph + dt;
        } else {
            // Phase 0 is the moment of the trigger and 1 the end of the duration: triggered at 2
            // with a duration of 2, time 2.5 has phase 0.25.
            ph = D > 0 ? (t - T0) / D : 0;
            ph_next = D > 0 ? (t + dt - T0) / D : 0;
        }
        // Nothing here changes while one burst runs, so an element keeps its random numbers from
        // frame to frame. A new cycle or trigger time changes the sum and gives new ones. Cycle 2,
        // element 3, seed 1 and T0 = 2 add up to 10000 + 3702 + 91273 + 120 = 105095.
        const int64_t seed = int64_t(cycle) * 5000 + i * 1234 + truncate(b.seed.value) * 91273 + truncate(T0 * 60);
        const std::array<float, 18> r = burst_random_numbers(seed);
        const double E = b.sphere_expansion_duration[0] + (b.sphere_expansion_duration[1] - b.sphere_expansion_duration[0]) * r[4];
        // The even position runs from 0 to just below 1: four elements get 0, 0.25, 0.5 and 0.75.
        const double u = double(i) / double(N);
        const double d[3] = {2.0 * r[6] - 1, 2.0 * r[7] - 1, 2.0 * r[8] - 1};
        const double dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The direction from the centre, or a zero vector where the random point is the centre
        // itself and has no direction.
        const double n[3] = {dl > 0 ? d[0] / dl : 0, dl > 0 ? d[1] / dl : 0, dl > 0 ? d[2] / dl : 0};
        const double X = b.extend_x_axis, Y = b.extend_y_axis, Z = b.extend_z_axis, M = std::max({X, Y, Z});
        // The box offset is the default, and the evenly distributed cases replace one axis of it.
        // With an extent of 4, a draw of 0.75 gives d = 0.5 and an offset of 1.
        double o[3] = {0.5 * d[0] * X, 0.5 * d[1] * Y, 0.5 * d[2] * Z};
        switch (b.distribution_shape) {
        case Burst_Distribution_Shape::Box_Random: break;
        case Burst_Distribution_Shape::Box_Evenly_distributed_on_X: o[0] = (u - 0.5) * X; break;
        case Burst_Distribution_Shape::Box_Evenly_distributed_on_Y: o[1] = (u - 0.5) * Y; break;
        case Burst_Distribution_Shape::Box_Evenly_distributed_on_Z: o[2] = (u - 0.5) * Z; break;
        case Burst_Distribution_Shape::Ellipsoid_Random:
        case Burst_Distribution_Shape::Ellipsoid_Evenly_Distributed: {
            // Both exponents keep the factor between 0 and 1, so the offset stays inside the
            // ellipsoid whose diameters are the three extents.
            const double f = b.distribution_shape == Burst_Distribution_Shape::Ellipsoid_Random ? std::pow(u, double(r[3]))
                                                                                                : std::sqrt(u);
            o[0] = 0.5 * n[0] * X * f, o[1] = 0.5 * n[1] * Y * f, o[2] = 0.5 * n[2] * Z * f;
            break;
        }
        }
        const double rho = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
        const double half_m = 0.5 * M;
        // Maps an offset from -ext / 2 to ext / 2 onto 0 to 1; a flat axis gives 0 instead of a
        // division by zero.
        auto axis_up = [&](int a, double ext) { return ext != 0 ? (0.5 * ext + o[a]) / ext : 0.0; };
        auto by_order = [&](int kind, bool trigger) -> double {
            // Shared by the size distribution and the trigger order; the centre and outside values swap.
            switch (kind) {
            case 0: return u;
            case 1: return trigger ? r[4] : r[3];
            case 2: return half_m != 0 ? (trigger ? 1 - rho / half_m : rho / half_m) : 0;
            case 3: return half_m != 0 ? (trigger ? rho / half_m : 1 - rho / half_m) : 0;
            case 4: return axis_up(0, X);
            case 5: return 1 - axis_up(0, X);
            case 6: return axis_up(1, Y);
            case 7: return 1 - axis_up(1, Y);
            case 8: return axis_up(2, Z);
            case 9: return 1 - axis_up(2, Z);
            case 10: return trigger ? 0 : 1;
            default: return 1;
            }
        };
        // The clamp is needed because the distance-based orders leave the range: a box corner lies
        // further out than half the longest side, so rho / half_m exceeds 1.
        const double s1 = std::clamp(by_order(int(b.radius_distribution), false), 0.0, 1.0);
        // The upper bound below 1 lets even the last element start before the burst's duration
        // ends.
        const double s2 = std::clamp(by_order(int(b.trigger_order), true), 0.0, 0.9999);
        // The end phase is the start plus the element's own duration as a share of the burst's.
        // With E = 0.5, D = 2 and s2 = 0.4 the element is active from 0.4 to 0.65.
        const double e = (D > 0 ? E / D : 0) + s2;
        const float phf = float(ph);
        const bool inactive = s2 > phf || phf > e;
        double scale = -100, scale_next = -100;
        if (!inactive) {
            double a, bb;
            if (repeated) {
                // Adding 1 and dropping the whole part keeps the phase since the start between 0
                // and 1 across cycle ends: phase 0.7 with start 0.2 gives 1.5, then 0.5.
                a = double(phf) - s2 + 1, a -= std::floor(a);
                bb = ph_next - s2 + 1, bb -= std::floor(bb);
            } else {
                a = double(phf) - s2;
                bb = ph_next - s2;
            }
            const double span = e - s2;
            const double progress = span > 0 ? a / span : 0, progress_next = span > 0 ? bb / span : 0;
            auto curve = [&](double pr) {
                // The clamp keeps the index within 0 to 255, so the table needs 256 entries.
                // Progress 0.5 reads entry 127; a value of 0.5 there with a range of 0 to 200
                // percent gives a scale of 1.
                const int64_t k = truncate(std::clamp(pr, 0.0, 1.0) * 255);
                return (b.sphere_expansion_range[0] +
                        (b.sphere_expansion_range[1] - b.sphere_expansion_range[0]) * b.sphere_scale_values[size_t(k)]) *
                       0.01;
            };
            scale = curve(progress);
            scale_next = curve(progress_next);
        }
        const double r0 = b.sphere_initial_radius[0] + (b.sphere_initial_radius[1] - b.sphere_initial_radius[0]) * s1;
        const double radius = r0 * scale, radius_next = r0 * scale_next;
        DistanceOp op = blank_op();
        // An inactive element keeps a scale of -100 and so a radius that is not positive. Absolute
        // thickness and width get the same factor below, while relative ones follow from the
        // radius.
        op.params[0] = float(radius);
        op.params[1] = float(b.shape_relative_thickness_on ? b.shape_relative_thickness * 0.01 * radius
                                                           : b.shape_thickness * (inactive ? -100 : 1));
        op.params[2] = float(b.shape_relative_width_on ? b.shape_relative_width * 0.01 * radius
                                                       : b.shape_width * (inactive ? -100 : 1));
        // The radius change up to the next step drives the injected velocity. It is 0 for an
        // inactive element, since both its scales are -100.
        op.params[4] = float(b.velocity_injection * (radius_next - radius) * clock.voxel_size);
        // The offset was made in the burst's own axes, so it is turned before the position is
        // added.
        const std::array<float, 3> turned = quat_rotate(qb, {float(o[0]), float(o[1]), float(o[2])});
        for (int k = 0; k < 3; ++k) op.pos[k] = float(b.position[k]) + turned[k];
        Quatf qe;
        if (b.use_q_rotation) {
            qe = quat_from_wxyz(b.q_rotation);
            b.use_q_rotation = false;
        } else {
            std::array<double, 3> angles;
            for (int k = 0; k < 3; ++k) angles[k] = b.shape_rotation[k] + (2.0 * r[15 + k] - 1) * b.rotation_randomness[k];
            qe = to_f32(quat_from_euler_degrees(angles));
        }
        // The element's own rotation applies first and the burst's second; swapping the factors
        // would turn the random angles about the wrong axes.
        set_quat(op.rot, quat_mul(qb, qe));
        std::copy_n(op.rot, 4, op.previous_rot);
        std::copy_n(op.pos, 3, op.previous_pos);
        const int32_t shape = int32_t(b.burst_shape_type);
        // The first element has nothing to refer to and takes a code from 18 up, while later ones
        // take codes from 110 up and name their predecessor. Both bands have to stay within the
        // types transform_shapes accepts.
        op.type = b.shape_active ? (i == 0 ? 18 + shape : 110 + shape) : emit_type_inactive;
        op.references[0] = p;
        // Only the last element can be the output, because the chain leads back from it to all the
        // others.
        op.final_output = final_output && i == N - 1 ? 1 : 0;
        const int32_t at = append(ops, op);
        if (at < 0) return shape_not_formed;
        p = at;
    }
    return p < 0 ? int32_t(ops->size()) : p;
}

// Operands are scanned with final_output false, so only a shape linked straight to a root is
// marked as output. The node's result is the index by which its blend or modifier refers to it.
int32_t distance_op_scan_node_tree(Node* node, bool final_output, std::vector<DistanceOp>* ops, Node* parent,
                                   const Shape_Clock& clock) {
    // A missing or switched-off input forms no operand.
    if (!node || !node_is_enabled(node)) return shape_not_formed;
    const int32_t fo = final_output ? 1 : 0;
    switch (node->variant.tag) {
    case Node_Kind::Emitter:
    case Node_Kind::Collider:
    case Node_Kind::Volume: {
        Input_Pin* pin = input_labelled(node, node->variant.tag == Node_Kind::Volume ? "Mask Shapes" : "Shapes");
        if (pin)
            for (Output_Pin* out : std::vector<Output_Pin*>(pin->links))
                distance_op_scan_node_tree(out->parent, true, ops, node, clock);
        // A root appends no record of its own, so this is the list length and not an index.
        return int32_t(ops->size());
    }
    case Node_Kind::Shape_Primitive: {
        auto& n = *node_cast<Node_Shape_Primitive>(node);
        DistanceOp op = primitive_op(n);
        op.final_output = fo;
        if (!n.shape_active) op.type = emit_type_inactive;
        return append(ops, op);
    }
    case Node_Kind::Shape_Noise: {
        auto& n = *node_cast<Node_Shape_Noise>(node);
        DistanceOp op = noise_op(n);
        op.final_output = fo;
        if (!n.shape_active) op.type = emit_type_inactive;
        return append(ops, op);
    }
    case Node_Kind::Shape_Particles: {
        auto& n = *node_cast<Node_Shape_Particles>(node);
        // Each link from this node to the parent makes one record, and pins after the first give
        // the impact variant. The index of the first record stands for the node.
        const int32_t first = int32_t(ops->size());
        for (size_t pin = 0; pin < node->outputs.size(); ++pin)
            for (Input_Pin* in : node->outputs[pin]->links)
                if (in->parent == parent && append(ops, particles_to_distance_op(n, final_output, pin != 0)) < 0)
                    return shape_not_formed;
        return first;
    }
    case Node_Kind::Animation: {
        auto& n = *node_cast<Node_Animation>(node);
        const int32_t first = int32_t(ops->size());
        // The bound of five keeps the pin within the mask values import_op accepts; a larger one
        // would reach its panic.
        for (size_t pin = 0; pin < node->outputs.size() && pin < 5; ++pin)
            for (Input_Pin* in : node->outputs[pin]->links)
                if (in->parent == parent) {
                    DistanceOp op = import_op(n, int(pin));
                    op.final_output = fo;
                    if (append(ops, op) < 0) return shape_not_formed;
                }
        return first;
    }
    case Node_Kind::Shape_Blend: {
        auto& n = *node_cast<Node_Shape_Blend>(node);
        if (node->inputs.size() < 2 || node->inputs[0]->links.empty() || node->inputs[1]->links.empty())
            return shape_not_formed;
        const int32_t a = distance_op_scan_node_tree(node->inputs[0]->links[0]->parent, false, ops, node, clock);
        const int32_t b = distance_op_scan_node_tree(node->inputs[1]->links[0]->parent, false, ops, node, clock);
        // An input that formed no operation drops the blend: a reference always names a record of its input.
        if (!formed(a, *ops) || !formed(b, *ops)) return shape_not_formed;
        DistanceOp op = blank_op();
        op.type = n.shape_active ? 200 + int32_t(n.type) : emit_type_inactive;
        // Two slots change meaning with the type: slot 0 holds the range for Add and the
        // smoothness otherwise, slot 3 the weight for Morph and the bias otherwise.
        op.params[0] = float(n.type == Blend_Type::Add ? n.range : n.smoothness);
        op.params[2] = float(n.amplitude);
        op.params[3] = float(n.type == Blend_Type::Morph ? n.weight : n.bias);
        op.references[0] = a;
        op.references[1] = b;
        op.final_output = fo;
        return append(ops, op);
    }
    case Node_Kind::Shape_Modifier: {
        auto& n = *node_cast<Node_Shape_Modifier>(node);
        Input_Pin* pin = input_labelled(node, "Shape");
        if (!pin || pin->links.empty()) return shape_not_formed;
        const int32_t a = distance_op_scan_node_tree(pin->links[0]->parent, false, ops, node, clock);
        if (!formed(a, *ops)) return shape_not_formed;
        DistanceOp op = blank_op();
        // Modifier codes start at 100 and have to stay below 110, or transform_shapes would take
        // them for burst elements and scale their parameters.
        op.type = n.shape_active ? 100 + int32_t(n.type) : emit_type_inactive;
        op.params[0] = float(n.thickness);
        op.params[1] = float(n.frequency);
        op.params[2] = float(n.amplitude);
        op.params[3] = float(n.offset);
        op.references[0] = a;
        op.final_output = fo;
        return append(ops, op);
    }
    case Node_Kind::Shape_Burst:
        return append_burst_elements(*node_cast<Node_Shape_Burst>(node), final_output, ops, clock);
    default: return shape_not_handled;
    }
}

// Runs once per record, since a second pass would turn, shift and divide it again; first lets a
// caller leave earlier records alone. The voxel size h must not be 0.
void transform_shapes(std::vector<DistanceOp>& ops, size_t first, const Shape_Frame& f,
                      const std::array<float, 3>& z, float h) {
    for (size_t i = first; i < ops.size(); ++i) {
        DistanceOp& op = ops[i];
        const int32_t t = op.type;
        // Modifiers, blends and switched-off shapes have no place in space of their own and are
        // passed over.
        if (!(t < 100 || (t >= 110 && t <= 114))) continue;
        const Quatf r = quat_mul(f.rotation, Quatf{op.rot[0], op.rot[1], op.rot[2], op.rot[3]});
        const Quatf pr = quat_mul(f.previous_rotation,
                                  Quatf{op.previous_rot[0], op.previous_rot[1], op.previous_rot[2], op.previous_rot[3]});
        const auto p = quat_rotate(f.rotation, {op.pos[0], op.pos[1], op.pos[2]});
        const auto pp = quat_rotate(f.previous_rotation, {op.previous_pos[0], op.previous_pos[1], op.previous_pos[2]});
        set_quat(op.rot, r);
        set_quat(op.previous_rot, pr);
        for (int k = 0; k < 3; ++k) {
            // Turn, then shift, then scale, in that order. An unrotated position of 1 with a frame
            // at 2, a zero point of 5 and h = 0.5 lands at 8 / 0.5 = 16.
            op.pos[k] = (p[k] + f.position[k] + z[k]) / h;
            op.previous_pos[k] = (pp[k] + f.previous_position[k] + z[k]) / h;
        }
        // Types 13 and 14 get the new pose but keep their parameters in the units they came in.
        if (t == 13 || t == 14) continue;
        op.params[0] /= h;
        op.params[1] /= h;
        op.params[3] /= h;
        // Slot 2 of type 7 is left as it is; slots from 4 on are not scaled for any type.
        if (t != 7) op.params[2] /= h;
    }
}

size_t take_refused_shape_records() {
    const size_t n = refused_shape_records;
    refused_shape_records = 0;
    return n;
}

// The limit follows from the current list sizes, so the three lists have to be filled first.
int64_t shape_limit_for(const simulator::Simulation_Settings_Block& s) {
    return simulator::frame_shape_limit(s.ops_emit.size(), s.ops_collide.size(), s.ops_masks.size());
}

} // namespace sim_setup
