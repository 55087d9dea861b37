// The per-node records the simulator uploads: emitters, colliders and the
// simulation words.

#include "sim_setup/simulator_setup.h"

#include <cmath>

#include "graph/node_collider.h"
#include "graph/node_emitter.h"
#include "graph/node_simulation.h"
#include "sim_setup/node_value_copies.h"
#include "sim_setup/transforms.h"

namespace sim_setup {

using namespace graph;
using simulator::Simulator_Context;

// [SECTION] Emitter and collider records

simulator::Emitter emitter_record(const Node_Emitter& n) {
    using T = Component_Emission_Type;
    simulator::Emitter e{};
    const T te = n.temperature_emission_type, fe = n.fuel_emission_type, se = n.smoke_emission_type;
    auto clamped = [](T t) { return t == T::Add_Clamped || t == T::Replace; };
    auto adds = [](T t) { return t == T::Add || t == T::Add_Clamped; };
    e.emit_pulse_cycle = float(n.burst_interval + n.burst_duration);
    e.temperature_strength = te == T::Replace ? float(n.simple_temperature) : 0;
    e.fuel_strength = fe == T::Replace ? float(n.simple_fuel * 0.01) : 0;
    e.smoke_strength = se == T::Replace ? float(n.simple_smoke * 0.01) : 0;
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
    e.emit_pulse_active = float(n.burst_duration / (0.001 + n.burst_duration + n.burst_interval));
    e.temperature_tightness = te == T::Replace ? 1.0f : 0;
    e.divergence_rate = float(n.divergence_rate * 0.01);
    e.velocity_transfer = float(n.velocity_transfer * 0.05);
    e.divergence_rnd_scale = float(n.divergence_rnd_scale);
    e.divergence_rnd_intensity = float(n.divergence_rnd_intensity * 0.01);
    e.divergence_rnd_seed = truncate_i32(n.divergence_rnd_seed.value);
    e.divergence_rnd_speed = float(n.divergence_rnd_speed);
    copy3(e.emitter_albedo, n.emitter_albedo);
    if (n.emitter_emit_light)
        for (int i = 0; i < 3; ++i) e.emitter_emissive[i] = float(n.emitter_emissive[i] * n.emitter_emissive_intensity);
    e.flags = n.show_emitter ? 3u : n.shadow_caster ? 2u : 0u;
    e.emission_smoothness = float(n.emission_smoothness);
    return e;
}

simulator::Collider collider_record(const Node_Collider& n) {
    simulator::Collider c{};
    c.distance_repulse = float(n.distance_repulse);
    c.collider_friction = float(n.collider_friction * 0.01);
    c.collider_repulsion = float(n.collider_repulsion * 0.01);
    copy3(c.collider_albedo, n.collider_albedo);
    for (int i = 0; i < 3; ++i) c.collider_emissive[i] = float(n.collider_emissive[i] * n.collider_emissive_intensity);
    c.velocity_transfer = float(n.velocity_transfer * 0.01);
    c.collider_active = n.collider_active ? 1.0f : 0;
    c.flags = (n.do_collisions ? 8u : 0u) + (n.collider_emit_light ? 4u : 0u) +
              (n.show_collider ? 3u : n.shadow_caster ? 2u : 0u);
    return c;
}

void fill_simulation_words(const Node_Simulation& n, bool collider_upstream, int64_t frame,
                           simulator::Simulation_Uniforms& u) {
    const Node_Simulation_adv_parameters& p = n.adv_mode ? n.adv_parameters : n.remap_parameters;
    // A time step of zero or less gives no step: dt is 0 rather than infinite.
    const double dt = n.timestep > 0 ? 1.0 / n.timestep : 0.0;
    auto per_second = [&](double pct) { return float(std::pow(1 - pct * 0.01, dt)); };
    copy_simulation_words(n, u);
    for (int i = 0; i < 3; ++i) u.sim_num_voxels[i] = truncate_i32(n.num_voxels[i].value) - 1;
    u.sim_dt = float(dt);
    u.simulation_mode = int32_t(n.simulation_mode);
    u.frame = int32_t(uint32_t(uint64_t(frame)));
    u.sim_mask_shape = int32_t(n.mask_shape);
    u.sim_smoke_dissipation = float(p.smoke_dissipation * dt);
    u.sim_flames_dissipation = float(p.flames_dissipation * dt);
    u.sim_temperature_cooling = per_second(p.temperature_cooling);
    for (int i = 0; i < 3; ++i) u.sim_advection_offset[i] = float(n.advection_offset[i] / (n.voxel_size * 60));
    u.sim_overall_gravity = float(n.overall_gravity * n.voxel_size * 0.1 * 0.01);
    u.sim_force_dissipation_rate = per_second(p.force_dissipation_rate);
    u.sim_fuel_dissipation = float(p.fuel_dissipation * dt);
    u.sim_fuel_dissipation_rate = per_second(p.fuel_dissipation_rate);
    u.sim_smoke_dissipation_rate = per_second(p.smoke_dissipation_rate);
    u.sim_flames_dissipation_rate = per_second(p.flames_dissipation_rate);
    u.blocking_bits = (n.blocking_x_plus ? 1 : 0) | (n.blocking_x_minus ? 2 : 0) | (n.blocking_y_plus ? 4 : 0) |
                      (n.blocking_y_minus ? 8 : 0) | (n.blocking_z_plus ? 16 : 0) | (n.blocking_z_minus ? 32 : 0);
    u.sim_turbulence_size = finite_reciprocal(n.turbulence_size);
    u.sim_advection_mode = int32_t(n.advection_mode);
    u.sim_advection_accuracy = int32_t(n.advection_accuracy);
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
    u.sim_flames_oxygen_weight = float(1 - p.flames_oxygen_weight * 0.01);
    u.sim_flags = (n.advect_BFECC_velocity ? simulator::simulation_flag_advect_bfecc_velocity : 0u) |
                  (p.smoke_diffusion_by_temp ? simulator::simulation_flag_smoke_diffusion_by_temp : 0u) |
                  (n.disable_sticky_colliders && collider_upstream ? simulator::simulation_flag_disable_sticky_colliders
                                                                   : 0u);
}

} // namespace sim_setup
