#pragma once
// The look of the volume: the values of the render and masking passes from
// the nodes upstream of the Render node, the value curves baked into
// 256-entry tables and the colour ramps sampled into the gradient layers.

#include <array>
#include <vector>

#include "color_gradient/color_gradient.h"
#include "graph/enums.h"
#include "graph/graph.h"
#include "graph/node_color_gradient.h"
#include "sim_setup/simulator_setup.h"
#include "simulator/context.h"

namespace sim_setup {

// Layers of the gradient and curve array textures.
inline constexpr int32_t gradient_layer_smoke = 0;
inline constexpr int32_t gradient_layer_fire = 1;
inline constexpr int32_t gradient_layer_smoke_summed = 32;
inline constexpr int32_t gradient_layer_fire_summed = 33;
inline constexpr int32_t gradient_layer_scene = 34;

// Bakes a curve into 256 entries, entry k holding its value at k / 255. An
// empty curve first gets the keys (0, 0) and (1, 1), which the node keeps.
// Positions outside 0..1 are clamped; keys beyond the shorter array are ignored.
void calculate_curve_values(std::vector<double>& positions, std::vector<double>& values,
                            graph::Curve_Interpolation interpolation, std::array<float, 256>& table);

using Ramp_Table = std::array<std::array<float, 4>, 256>;
// Samples the node's gradient into its colour cache (then `ready`) and
// returns the GPU colours (R, G, B raised to 2.2, alpha kept).
Ramp_Table sample_color_ramp(graph::Node_Color_Gradient& gradient);
// Running sums per component, accumulated in f32.
Ramp_Table summed_ramp(const Ramp_Table& ramp);

// The Color Gradient node behind the node's first input pin with this label, or null.
graph::Node_Color_Gradient* linked_gradient(graph::Node* node, std::string_view pin_label);

void render_setup(graph::Graph_Context* graph, simulator::Simulation_Settings_Block& settings,
                  simulator::Simulator_Context& ctx, graph::Draw_Mode draw_mode, const Project_Inputs& project,
                  const View_Inputs& view);

} // namespace sim_setup
