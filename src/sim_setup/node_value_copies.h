#pragma once
// The node values copied every frame into the simulator's value records,
// as tables of copy rules (copy_rules.h) plus the few values with logic of
// their own.

#include <span>

#include "asset_cache/animation_data.h"
#include "graph/node_animation.h"
#include "graph/node_capture.h"
#include "graph/node_emitter.h"
#include "graph/node_force_vorticles.h"
#include "graph/node_ground.h"
#include "graph/node_shading.h"
#include "graph/node_simulation.h"
#include "graph/node_skybox.h"
#include "graph/node_volume.h"
#include "sim_setup/copy_rules.h"
#include "simulator/context.h"

namespace sim_setup {

// The rule tables: source record, then target record.
std::span<const Copy_Rule> shading_chosen_rules(); // Node_Shading_adv_parameters -> Shading_Environment_Block
std::span<const Copy_Rule> shading_environment_rules(); // Node_Shading -> Shading_Environment_Block
std::span<const Copy_Rule> skybox_rules();              // Node_Skybox -> Shading_Environment_Block
std::span<const Copy_Rule> ground_rules();              // Node_Ground -> Shading_Environment_Block
std::span<const Copy_Rule> mode_shading_rules();        // Node_Shading -> Mode_Shading_Values
std::span<const Copy_Rule> volume_rules();              // Node_Volume -> Volume_Values
std::span<const Copy_Rule> domain_rules();              // Node_Simulation -> Domain_Values
std::span<const Copy_Rule> particle_physics_rules();    // Node_Simulation -> Particle_Physics_Values
std::span<const Copy_Rule> vorticles_rules();           // Node_Force_Vorticles -> Vorticles_Values
std::span<const Copy_Rule> render_node_rules();         // Node_Capture -> Render_Node_Values
std::span<const Copy_Rule> emitter_particle_rules();    // Node_Emitter -> Emitter_Particle_Settings
std::span<const Copy_Rule> simulation_chosen_rules(); // Node_Simulation_adv_parameters -> Simulation_Uniforms
std::span<const Copy_Rule> simulation_rules();        // Node_Simulation -> Simulation_Uniforms

void copy_shading_environment(const graph::Node_Shading& shading, simulator::Shading_Environment_Block& env);
// The simulation words copied as they are or in percent; the ones that
// depend on the time step or on other values are set by fill_simulation_words.
void copy_simulation_words(const graph::Node_Simulation& simulation, simulator::Simulation_Uniforms& u);
void copy_skybox(const graph::Node_Skybox& sky, simulator::Shading_Environment_Block& env);
void copy_ground(const graph::Node_Ground& ground, simulator::Shading_Environment_Block& env);
void copy_mode_shading(const graph::Node_Shading& shading, simulator::Mode_Shading_Values& out);
// The Volume values, with the particle pool and the supersampling factor.
void copy_volume(const graph::Node_Volume& volume, simulator::Simulation_Settings_Block& settings);
void copy_domain(const graph::Node_Simulation& simulation, simulator::Domain_Values& out);
void copy_particle_physics(const graph::Node_Simulation& simulation, simulator::Particle_Physics_Values& out);
void copy_vorticles(const graph::Node_Force_Vorticles& vorticles, const graph::Node_Simulation& simulation,
                    simulator::Vorticles_Values& out);
void copy_render_node(const graph::Node_Capture& render, simulator::Render_Node_Values& out);
// The Import node's settings into its animation record.
void copy_animation_settings(graph::Node_Animation& node, asset_cache::Animation_Data& out);
void copy_emitter_particle_values(const graph::Node_Emitter& emitter, simulator::Emitter_Particle_Settings& out);

} // namespace sim_setup
