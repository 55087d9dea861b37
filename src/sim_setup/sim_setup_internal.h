#pragma once
// The steps of the frame's set-up that the package's files share and
// nothing outside them relies on: the camera, the lights, the emitters'
// particle settings and the mask shapes. Called by do_simulation_setup in
// this order among the others.

#include "base/context.h"
#include "graph/enums.h"
#include "graph/graph.h"
#include "graph/node_scene.h"
#include "graph/node_shading.h"
#include "graph/node_simulation.h"
#include "graph/node_volume.h"
#include "sim_setup/simulator_setup.h"
#include "simulator/context.h"

namespace sim_setup {

// The records of the enabled light nodes that feed the Shading node, which
// feeds the Scene node, in the graph's order.
void collect_lights(graph::Graph_Context* graph, graph::Node_Shading& shading, graph::Node_Scene& scene,
                    simulator::Shading_Environment_Block& env, base::Context& thread_context);

// The particle settings of the enabled emitters linked to the Simulation
// node's emitter input, with the colour tables of the first five.
void fill_emitter_particle_settings(graph::Node_Simulation& simulation, simulator::Simulation_Settings_Block& settings);

// The camera the frame renders through (the preview's or the viewport's),
// the image and display sizes and the camera's backplate.
void setup_camera(const Project_Inputs& project, const View_Inputs& view, simulator::Simulator_Context& ctx,
                  graph::Draw_Mode draw_mode);
// The camera as the particle passes and the render chains read it.
void publish_camera(simulator::Simulation_Settings_Block& settings);

// The mask shapes of the Volume node, then the shape limit of all the
// shape lists; a change in what full lists refuse is logged.
void do_setup_masks(graph::Node_Volume& volume, const graph::Node_Simulation& simulation,
                    simulator::Simulation_Settings_Block& settings);

} // namespace sim_setup
