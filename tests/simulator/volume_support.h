#pragma once
// Shared by the advection and step tests: a domain of 32 voxels (31³
// textures), RGBA half-float volumes in and out of slot 0, and simulation
// values that move the fluid without adding or losing anything.

#include <cstdint>
#include <vector>

#include "base/half.h"
#include "simulator/context.h"

namespace simulator_test {

inline constexpr int32_t volume_n = 31;

// The first of the four floats of texel (x, y, z).
inline size_t texel(int32_t x, int32_t y, int32_t z) {
    return ((size_t(z) * volume_n + y) * volume_n + x) * 4;
}

inline void upload_volume(simulator::Simulator_Context& c, simulator::Texture_Name name, const std::vector<float>& v) {
    std::vector<uint16_t> h(v.size());
    for (size_t i = 0; i < h.size(); i++) h[i] = base::f32_to_f16(v[i]);
    simulator::set_texture_data(c.textures, name, 0, volume_n, volume_n, volume_n, h.data());
}

inline std::vector<float> read_volume(simulator::Simulator_Context& c, simulator::Texture_Name name) {
    std::vector<float> v(size_t(volume_n) * volume_n * volume_n * 4);
    simulator::get_texture_data(c.textures, name, {reinterpret_cast<uint8_t*>(v.data()), v.size() * 4},
                                simulator::Texture_Format::RGBA, simulator::Texture_Type::Float);
    return v;
}

// Every rate 1, every amount 0, nothing ignites: transport alone.
inline simulator::Simulation_Uniforms transport_only() {
    simulator::Simulation_Uniforms u{};
    u.sim_num_voxels[0] = u.sim_num_voxels[1] = u.sim_num_voxels[2] = volume_n;
    u.sim_dt = 1.0f / 50.0f;
    u.sim_force_dissipation_rate = 1;
    u.sim_fuel_dissipation_rate = 1;
    u.sim_smoke_dissipation_rate = 1;
    u.sim_flames_dissipation_rate = 1;
    u.sim_temperature_cooling = 1;
    u.sim_combustion_ignition_temperature = 1e9f;
    for (float& f : u.sim_advection_flow) f = 1;
    return u;
}

} // namespace simulator_test
