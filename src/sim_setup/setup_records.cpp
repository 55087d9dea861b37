// The per-node records the simulator uploads: emitters, colliders and the
// simulation words; the emitters' and colliders' shape lists and forces,
// the emitters' particle settings, and the Volume node's mask shapes.
//
// [SECTION] Emitter and collider records
// [SECTION] Shape lists and forces
// [SECTION] Emitter particle settings

#include "sim_setup/simulator_setup.h"

#include <algorithm>
#include <cmath>

#include "base/warning_latch.h"
#include "color_gradient/color_gradient.h"
#include "graph/node_collider.h"
#include "graph/node_color_gradient.h"
#include "graph/node_emitter.h"
#include "graph/node_simulation.h"
#include "graph/node_volume.h"
#include "sim_setup/node_value_copies.h"
#include "sim_setup/sim_setup_internal.h"
#include "sim_setup/simulator_forces.h"
#include "sim_setup/simulator_shapes.h"
#include "sim_setup/transforms.h"

namespace sim_setup {

using namespace graph;
using simulator::Simulator_Context;

// [SECTION] Emitter and collider records

simulator::Emitter emitter_record(const Node_Emitter& n) {
    using T = Component_Emission_Type;
    // The record starts zeroed, so each field that the emission types leave out stays 0. The shape
    // and force ranges are not known here; do_setup_advection writes them into the returned
    // record.
    simulator::Emitter e{};
    const T te = n.temperature_emission_type, fe = n.fuel_emission_type, se = n.smoke_emission_type;
    // Add_Clamped belongs to both groups: it has a rate like Add and a ceiling like Replace. Fuel
    // set to Add_Clamped with rate 50 and maximum 80 gives fuel_rate 0.5 and fuel_max 0.8, while
    // fuel_strength and fuel_tightness stay 0 because only Replace sets those.
    auto clamped = [](T t) { return t == T::Add_Clamped || t == T::Replace; };
    auto adds = [](T t) { return t == T::Add || t == T::Add_Clamped; };
    e.emit_pulse_cycle = float(n.burst_interval + n.burst_duration);
    e.temperature_strength = te == T::Replace ? float(n.simple_temperature) : 0;
    e.fuel_strength = fe == T::Replace ? float(n.simple_fuel * 0.01) : 0;
    e.smoke_strength = se == T::Replace ? float(n.simple_smoke * 0.01) : 0;
    // A type without a ceiling gets 100000 as its maximum instead of the node's value. Fuel and
    // smoke are percentages and are scaled by 0.01; temperature is passed through unscaled.
    e.fuel_max = clamped(fe) ? float(n.fuel_max * 0.01) : 100000.0f;
    e.smoke_max = clamped(se) ? float(n.smoke_max * 0.01) : 100000.0f;
    e.temperature_max = clamped(te) ? float(n.temperature_max) : 100000.0f;
    e.fuel_rate = adds(fe) ? float(n.simple_fuel_rate * 0.01) : 0;
    e.smoke_rate = adds(se) ? float(n.simple_smoke_rate * 0.01) : 0;
    e.temperature_rate = adds(te) ? float(n.simple_temperature_rate) : 0;
    copy3(e.smoke_primary_color, n.smoke_primary_color);
    e.fuel_tightness = fe == T::Replace ? 1.0f : 0;
    e.emit_active = n.active ? 1.0f : 0;
    e.smoke_tightness = se == T::Replace ? 1.0f : 0;
    // The share of the cycle during which the burst is on: a duration of 2 and an interval of 8
    // give 2 / 10.001, just under 0.2. The 0.001 keeps the division defined when both are 0, and
    // the result is then 0.
    e.emit_pulse_active = float(n.burst_duration / (0.001 + n.burst_duration + n.burst_interval));
    e.temperature_tightness = te == T::Replace ? 1.0f : 0;
    e.divergence_rate = float(n.divergence_rate * 0.01);
    e.velocity_transfer = float(n.velocity_transfer * 0.05);
    e.divergence_rnd_scale = float(n.divergence_rnd_scale);
    e.divergence_rnd_intensity = float(n.divergence_rnd_intensity * 0.01);
    e.divergence_rnd_seed = truncate_i32(n.divergence_rnd_seed.value);
    e.divergence_rnd_speed = float(n.divergence_rnd_speed);
    copy3(e.emitter_albedo, n.emitter_albedo);
    // With the light switched off the emissive colour stays at the zeros of the fresh record,
    // whatever colour and intensity the node holds.
    if (n.emitter_emit_light)
        for (int i = 0; i < 3; ++i) e.emitter_emissive[i] = float(n.emitter_emissive[i] * n.emitter_emissive_intensity);
    // A shown emitter sets both low bits whatever shadow_caster says; a hidden one that still
    // casts shadows sets only the 2.
    e.flags = n.show_emitter ? 3u : n.shadow_caster ? 2u : 0u;
    e.emission_smoothness = float(n.emission_smoothness);
    return e;
}

// Fills all of a collider's record except its shape range, which do_setup_gradient adds once the
// shapes have been scanned.
simulator::Collider collider_record(const Node_Collider& n) {
    simulator::Collider c{};
    c.distance_repulse = float(n.distance_repulse);
    c.collider_friction = float(n.collider_friction * 0.01);
    c.collider_repulsion = float(n.collider_repulsion * 0.01);
    copy3(c.collider_albedo, n.collider_albedo);
    // Unlike the emitter's, this colour is written even when the collider emits no light; the
    // switch travels separately as the 4 in flags.
    for (int i = 0; i < 3; ++i) c.collider_emissive[i] = float(n.collider_emissive[i] * n.collider_emissive_intensity);
    c.velocity_transfer = float(n.velocity_transfer * 0.01);
    c.collider_active = n.collider_active ? 1.0f : 0;
    // The three terms use separate bits, so adding them equals combining them with OR. A hidden
    // collider that collides, emits light and casts shadows gets 8 + 4 + 2 = 14.
    c.flags = (n.do_collisions ? 8u : 0u) + (n.collider_emit_light ? 4u : 0u) +
              (n.show_collider ? 3u : n.shadow_caster ? 2u : 0u);
    return c;
}

// Derives the words of the uniform block that depend on the time step, the voxel size or the mode.
// It leaves the force ranges and the emitter records to do_setup_advection, which calls it first.
void fill_simulation_words(const Node_Simulation& n, bool collider_upstream, int64_t frame,
                           simulator::Simulation_Uniforms& u) {
    // Every dissipation, cooling and flow value below comes from this one block, so a parameter
    // read through n instead would ignore the adv_mode choice.
    const Node_Simulation_adv_parameters& p = n.adv_mode ? n.adv_parameters : n.remap_parameters;
    // A time step of zero or less gives no step: dt is 0 rather than infinite.
    const double dt = n.timestep > 0 ? 1.0 / n.timestep : 0.0;
    // Turns a percentage lost per second into the factor kept per step. At timestep 60, 10 percent
    // gives 0.9^(1/60), about 0.99825, and sixty such steps multiply back to 0.9. A dt of 0 gives
    // a factor of 1. The percentage must not exceed 100, since a negative base with a fractional
    // exponent yields NaN.
    auto per_second = [&](double pct) { return float(std::pow(1 - pct * 0.01, dt)); };
    // This copy comes before the assignments so that the derived values below win for any word
    // that both write.
    copy_simulation_words(n, u);
    // Stores the index of the last voxel on each axis, not the count: 128 voxels give 127.
    for (int i = 0; i < 3; ++i) u.sim_num_voxels[i] = truncate_i32(n.num_voxels[i].value) - 1;
    u.sim_dt = float(dt);
    u.simulation_mode = int32_t(n.simulation_mode);
    // Going through unsigned types keeps the low 32 bits, so a very large frame number wraps
    // instead of being clamped: 2^32 + 5 becomes 5.
    u.frame = int32_t(uint32_t(uint64_t(frame)));
    u.sim_mask_shape = int32_t(n.mask_shape);
    // The plain dissipation words are amounts per second and scale linearly with dt, whereas the
    // words that go through per_second are factors. With a zero step the former become 0 and the
    // latter 1.
    u.sim_smoke_dissipation = float(p.smoke_dissipation * dt);
    u.sim_flames_dissipation = float(p.flames_dissipation * dt);
    u.sim_temperature_cooling = per_second(p.temperature_cooling);
    // The divisor holds a fixed 60, not the node's timestep, so changing the step rate leaves this
    // word alone. An offset of 30 with a voxel size of 0.5 gives 30 / 30 = 1.
    for (int i = 0; i < 3; ++i) u.sim_advection_offset[i] = float(n.advection_offset[i] / (n.voxel_size * 60));
    u.sim_overall_gravity = float(n.overall_gravity * n.voxel_size * 0.1 * 0.01);
    u.sim_force_dissipation_rate = per_second(p.force_dissipation_rate);
    u.sim_fuel_dissipation = float(p.fuel_dissipation * dt);
    u.sim_fuel_dissipation_rate = per_second(p.fuel_dissipation_rate);
    u.sim_smoke_dissipation_rate = per_second(p.smoke_dissipation_rate);
    u.sim_flames_dissipation_rate = per_second(p.flames_dissipation_rate);
    // One bit for each face of the grid, so the faces combine freely: blocking x plus and z minus
    // gives 1 | 32 = 33.
    u.blocking_bits = (n.blocking_x_plus ? 1 : 0) | (n.blocking_x_minus ? 2 : 0) | (n.blocking_y_plus ? 4 : 0) |
                      (n.blocking_y_minus ? 8 : 0) | (n.blocking_z_plus ? 16 : 0) | (n.blocking_z_minus ? 32 : 0);
    u.sim_turbulence_size = finite_reciprocal(n.turbulence_size);
    u.sim_advection_mode = int32_t(n.advection_mode);
    u.sim_advection_accuracy = int32_t(n.advection_accuracy);
    // Word 0 is the smoke flow in both branches. Coloured smoke gives the other three words one
    // shared colour flow, where the other modes use them for temperature, fuel and flames.
    if (n.simulation_mode == Simulation_Mode::Colored_Smoke) {
        const float colour = float(p.color_advection_flow * 0.01);
        u.sim_advection_flow[0] = float(p.smoke_advection_flow * 0.01);
        u.sim_advection_flow[1] = u.sim_advection_flow[2] = u.sim_advection_flow[3] = colour;
    } else {
        u.sim_advection_flow[0] = float(p.smoke_advection_flow * 0.01);
        u.sim_advection_flow[1] = float(p.temperature_advection_flow * 0.01);
        u.sim_advection_flow[2] = p.advect_fuel ? float(p.fuel_advection_flow * 0.01) : 0.0f;
        u.sim_advection_flow[3] = float(p.flames_advection_flow * 0.01);
    }
    // Stored as the complement of the percentage: a weight of 30 gives 0.7, and a weight of 0
    // gives 1.
    u.sim_flames_oxygen_weight = float(1 - p.flames_oxygen_weight * 0.01);
    // The sticky collider flag needs both the node's switch and a collider upstream, so a graph
    // without colliders never sets it.
    u.sim_flags = (n.advect_BFECC_velocity ? simulator::simulation_flag_advect_bfecc_velocity : 0u) |
                  (p.smoke_diffusion_by_temp ? simulator::simulation_flag_smoke_diffusion_by_temp : 0u) |
                  (n.disable_sticky_colliders && collider_upstream ? simulator::simulation_flag_disable_sticky_colliders
                                                                   : 0u);
}

// [SECTION] Shape lists and forces

namespace {

// An Emitter's or Collider's transform for its shapes; the one-frame
// quaternion override is consumed.
template <class T> Shape_Frame container_frame(T& n) {
    Shape_Frame f;
    for (int i = 0; i < 3; ++i) {
        f.position[i] = float(n.position[i]);
        f.previous_position[i] = float(n.previous_position[i]);
    }
    // The override replaces the current and the previous rotation together, so both come from the
    // same source. Clearing the flag means a second call for the same node would fall back to the
    // Euler angles, so a container must be framed only once per set-up; the duplicate checks in
    // find_connected_nodes ensure that.
    if (n.use_q_rotation) {
        f.rotation = quat_from_wxyz(n.q_rotation);
        f.previous_rotation = quat_from_wxyz(n.previous_q_rotation);
        n.use_q_rotation = false;
    } else {
        f.rotation = to_f32(quat_from_euler_degrees(n.rotation));
        f.previous_rotation = to_f32(quat_from_euler_degrees(n.previous_rotation));
    }
    return f;
}

// Emitter, collider and mask scans all take their clock from here, which gives them the same time
// and voxel size. The timestep is passed as the node holds it, not as its reciprocal dt.
Shape_Clock shape_clock(const simulator::Simulation_Settings_Block& s, const Node_Simulation& sim) {
    return {s.loop.time_in_seconds, sim.timestep, float(sim.voxel_size)};
}

std::array<float, 3> zero_point(const Node_Simulation& sim) {
    return {float(sim.zero_position_in_units[0]), float(sim.zero_position_in_units[1]),
            float(sim.zero_position_in_units[2])};
}

// The emitters and colliders upstream of the first enabled Render node, in
// the order the Simulation node's inputs list them.
struct Connected_Nodes {
    // These pointers are borrowed from the graph. A null simulation means that no enabled
    // Simulation node was found, and both lists are then empty, so callers test it before anything
    // else.
    Node_Simulation* simulation = nullptr;
    std::vector<Node_Emitter*> emitters;
    std::vector<Node_Collider*> colliders;
};

Connected_Nodes find_connected_nodes(Graph_Context* graph) {
    Connected_Nodes out;
    std::vector<Node*> renders = get_nodes_of_type(graph, Node_Kind::Capture);
    if (renders.empty()) return out;
    std::vector<Node*> upstream;
    get_all_connected_graph_nodes(renders[0], Node_Traversal_Direction::Upstream, &upstream, false);
    // The loop does not stop at a match: with several enabled Simulation nodes upstream, the last
    // one in traversal order is used.
    for (Node* n : upstream)
        if (n && node_is_enabled(n) && n->variant.tag == Node_Kind::Simulation) out.simulation = node_cast<Node_Simulation>(n);
    if (!out.simulation) return out;
    // Emitters and colliders follow the Simulation node's own link order, so
    // the emitter records and the particle settings index emitters alike.
    auto listed = [&](Node* n) { return std::find(upstream.begin(), upstream.end(), n) != upstream.end(); };
    for (Input_Pin* pin : out.simulation->node.inputs) {
        // Pins are recognised by their label, so renaming one in the node's description would
        // leave its list empty without any error.
        const bool emitters = pin->info->label == "Emitters", colliders = pin->info->label == "Colliders";
        if (!emitters && !colliders) continue;
        for (Output_Pin* link : pin->links) {
            Node* n = link->parent;
            if (!n || !node_is_enabled(n) || !listed(n)) continue;
            if (emitters && n->variant.tag == Node_Kind::Emitter) {
                auto* e = node_cast<Node_Emitter>(n);
                // An emitter linked more than once is kept once, at the position of its first
                // link. Colliders are treated the same way below.
                if (std::find(out.emitters.begin(), out.emitters.end(), e) == out.emitters.end()) out.emitters.push_back(e);
            }
            if (colliders && n->variant.tag == Node_Kind::Collider) {
                auto* c = node_cast<Node_Collider>(n);
                if (std::find(out.colliders.begin(), out.colliders.end(), c) == out.colliders.end())
                    out.colliders.push_back(c);
            }
        }
    }
    return out;
}

} // namespace

void do_setup_advection(Graph_Context* graph, Simulator_Context&, simulator::Simulation_Settings_Block& s,
                        base::Context&) {
    // Without a Simulation node this zeroed block is still stored at the end, so the emitter and
    // force counts read 0 and do not carry over from the previous frame.
    simulator::Simulation_Uniforms u{};
    Connected_Nodes nodes = find_connected_nodes(graph);
    if (nodes.simulation) {
        Node_Simulation& sim = *nodes.simulation;
        s.forces.clear();
        const bool collider_upstream =
            find_connected_node(&sim.node, Node_Kind::Collider, Node_Traversal_Direction::Upstream) != nullptr;
        fill_simulation_words(sim, collider_upstream, s.loop.frame, u);
        // Each scan appends to the shared list and its transform then covers everything from first
        // to the end. The transform therefore has to run before the next scan, or records would be
        // transformed with the wrong frame. Three simulation forces followed by emitters with two
        // and one give the ranges 0 to 2, 3 to 4, and 5.
        size_t first = s.forces.size();
        scan_force_node_tree(&sim, &sim.node, &s.forces);
        transform_simulation_forces(sim, s.forces, first);
        u.sim_start_forces = int32_t(first);
        u.sim_num_forces = int32_t(s.forces.size() - first);
        s.ops_emit.clear();
        // Emitters past the limit are skipped entirely: their shapes and forces are not scanned
        // and take no room in the shared lists.
        const size_t count = std::min<size_t>(nodes.emitters.size(), simulator::max_emitters);
        for (size_t i = 0; i < count; ++i) {
            Node_Emitter& e = *nodes.emitters[i];
            simulator::Emitter rec = emitter_record(e);
            const size_t first_shape = s.ops_emit.size();
            // Shapes follow the same pattern as forces: note the size, append, then transform only
            // the new tail, which becomes this emitter's range.
            distance_op_scan_node_tree(&e.node, true, &s.ops_emit, nullptr, shape_clock(s, sim));
            transform_shapes(s.ops_emit, first_shape, container_frame(e), zero_point(sim), float(sim.voxel_size));
            rec.start_shapes = int32_t(first_shape);
            rec.num_shapes = int32_t(s.ops_emit.size() - first_shape);
            first = s.forces.size();
            scan_force_node_tree(&sim, &e.node, &s.forces);
            transform_emitter_forces(sim, e, s.forces, first);
            rec.start_forces = int32_t(first);
            rec.num_forces = int32_t(s.forces.size() - first);
            u.emitter[i] = rec;
        }
        u.emitter_count = int32_t(count);
        // This has to follow the loop, because it also cuts the ranges held in the emitter
        // records, and to precede the copy into the settings, so that the stored block never
        // points past the kept forces.
        clamp_forces_to_buffer(s.forces, u);
    }
    s.simulation_uniforms = u;
    // A reduced copy for rendering: pulse cycle, shape range, colours and flags. The remaining
    // fields, the force range among them, stay 0, as do the slots past emitter_count.
    simulator::Render_Emitters r{};
    for (int i = 0; i < simulator::max_emitters; ++i) {
        const simulator::Emitter& e = u.emitter[i];
        simulator::Emitter& o = r.emitter[i];
        o.emit_pulse_cycle = e.emit_pulse_cycle;
        o.start_shapes = e.start_shapes;
        o.num_shapes = e.num_shapes;
        std::copy_n(e.emitter_albedo, 3, o.emitter_albedo);
        std::copy_n(e.emitter_emissive, 3, o.emitter_emissive);
        o.flags = e.flags;
    }
    r.emitter_count = u.emitter_count;
    s.render_emitters = r;
}

// The collider counterpart of do_setup_advection, without forces. The shape list is cleared before
// the search result is tested, so a graph without a Simulation node ends up with an empty list and
// a zeroed block.
void do_setup_gradient(Graph_Context* graph, Simulator_Context&, simulator::Simulation_Settings_Block& s,
                       base::Context&) {
    simulator::Collider_Uniforms u{};
    Connected_Nodes nodes = find_connected_nodes(graph);
    s.ops_collide.clear();
    if (nodes.simulation) {
        const size_t count = std::min<size_t>(nodes.colliders.size(), simulator::max_colliders);
        for (size_t i = 0; i < count; ++i) {
            Node_Collider& c = *nodes.colliders[i];
            simulator::Collider rec = collider_record(c);
            const size_t first_shape = s.ops_collide.size();
            Node_Simulation& sim = *nodes.simulation;
            distance_op_scan_node_tree(&c.node, true, &s.ops_collide, nullptr, shape_clock(s, sim));
            transform_shapes(s.ops_collide, first_shape, container_frame(c), zero_point(sim), float(sim.voxel_size));
            rec.start_shapes = int32_t(first_shape);
            rec.num_shapes = int32_t(s.ops_collide.size() - first_shape);
            u.collider[i] = rec;
        }
        u.collider_count = int32_t(count);
    }
    s.collider_uniforms = u;
}

void do_setup_masks(Node_Volume& volume, const Node_Simulation& sim, simulator::Simulation_Settings_Block& s) {
    s.ops_masks.clear();
    distance_op_scan_node_tree(&volume.node, true, &s.ops_masks, nullptr, shape_clock(s, sim));
    // Masks belong to no emitter or collider, so they get a default frame. The range starts at 0
    // because the list was cleared just above.
    transform_shapes(s.ops_masks, 0, Shape_Frame{}, zero_point(sim), float(sim.voxel_size));
    s.mask_start_count = {0, int32_t(s.ops_masks.size())};
    // The limit takes all the shape lists into account, so the emitters' and colliders' lists must
    // already be filled for this frame.
    s.shape_limit = shape_limit_for(s);
    // Full shape lists are reported when what they refuse changes.
    static base::Warning_Latch refused_warning; // main thread only
    const size_t refused = take_refused_shape_records();
    if (refused_warning.changed(int64_t(refused)))
        LOG_WARN("a shape list holds at most %zu operations; %zu operations are left out", max_shape_records, refused);
}

// [SECTION] Emitter particle settings

void fill_emitter_particle_settings(Node_Simulation& sim, simulator::Simulation_Settings_Block& s) {
    s.particles.emitter_particle_settings.clear();
    Input_Pin* emitters = nullptr;
    size_t pins = 0;
    // The emitter input is found by position, as the second pin, and not by label as in
    // find_connected_nodes; reordering the Simulation node's inputs would break this. With fewer
    // than two pins the settings stay empty.
    for (Input_Pin* pin : sim.node.inputs)
        if (pins++ == 1) emitters = pin;
    if (!emitters) return;
    for (size_t k = 0; k < emitters->links.size(); ++k) {
        Node* owner = emitters->links[k]->parent;
        // Disabled emitters get no record here either, so the particle
        // settings and the emitter records index the same emitters.
        if (!owner || owner->variant.tag != Node_Kind::Emitter || !node_is_enabled(owner)) continue;
        auto* e = node_cast<Node_Emitter>(owner);
        simulator::Emitter_Particle_Settings rec{};
        // The size counts the records already stored, so the first five emitters get colour
        // tables. Later ones still get a record with their plain values.
        if (s.particles.emitter_particle_settings.size() < 5) {
            for (Input_Pin* pin : owner->inputs) {
                const bool initial = pin->info->label == "Initial color";
                const bool modulation = pin->info->label == "Modulation color";
                // A colour input counts only with exactly one link, and that link must lead to a
                // gradient node. Otherwise the table stays zeroed and is not marked as present.
                if ((!initial && !modulation) || pin->links.size() != 1) continue;
                auto* g = node_try_cast<Node_Color_Gradient>(pin->links[0]->parent);
                if (!g) continue;
                auto& table = initial ? rec.initial_color_table : rec.modulation_color_table;
                // The 256 samples span the whole gradient with both ends included: entry 0 is
                // taken at 0, entry 51 at 0.2 and entry 255 at 1.
                for (int i = 0; i < 256; ++i) {
                    // The node keeps the colours as sampled, while the table gets red, green and
                    // blue through gamma_22 and alpha unchanged.
                    g->colors[i] = color_gradient::get_color(g->color_gradient, double(i) * (1.0 / 255));
                    table[i] = {gamma_22(g->colors[i][0]), gamma_22(g->colors[i][1]), gamma_22(g->colors[i][2]),
                                float(g->colors[i][3])};
                }
                g->ready = true;
                (initial ? rec.has_initial_color_table : rec.has_modulation_color_table) = true;
            }
        }
        copy_emitter_particle_values(*e, rec);
        s.particles.emitter_particle_settings.push_back(rec);
    }
}

} // namespace sim_setup
