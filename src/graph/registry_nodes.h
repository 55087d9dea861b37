#pragma once
// The descriptors of the built-in node types, one procedure per type, each
// defined in a registry_<group>.cpp; `build_node_types` registers them.
// Each returns the descriptor as laid down, before registry completion.

#include "graph/registry.h"

namespace graph {

Node_Info force_vector_field_info(); // "Force: Vector Field"
Node_Info force_line_info(); // "Force: Line"
Node_Info force_toroidal_info(); // "Force: Toroidal"
Node_Info force_point_info(); // "Force: Point"
Node_Info force_vorticles_info(); // "Force: Vorticles"
Node_Info force_noise_info(); // "Force: Noise"
Node_Info shape_primitive_info(); // "Shape: Primitive"
Node_Info shape_burst_info(); // "Shape: Burst"
Node_Info shape_noise_info(); // "Shape: Noise"
Node_Info shape_blend_info(); // "Shape: Blend"
Node_Info shape_particles_info(); // "Shape: Particles"
Node_Info shape_modifier_info(); // "Shape: Modifier"
Node_Info emitter_info(); // "Emitter"
Node_Info collider_info(); // "Collider"
Node_Info simulation_info(); // "Simulation"
Node_Info shading_info(); // "Shading"
Node_Info ground_info(); // "Ground"
Node_Info skybox_info(); // "Skybox"
Node_Info light_point_info(); // "Light: Point"
Node_Info light_directional_info(); // "Light: Directional"
Node_Info light_ambient_info(); // "Light: Ambient"
Node_Info light_spot_info(); // "Light: Spot"
Node_Info volume_info(); // "Volume"
Node_Info scene_info(); // "Scene"
Node_Info camera_info(); // "Camera"
Node_Info capture_info(); // "Render"
Node_Info color_info(); // "Color"
Node_Info color_gradient_info(); // "Color Gradient"
Node_Info color_selector_info(); // "Color Selector"
Node_Info export_image_info(); // "Export: Image"
Node_Info export_vdb_info(); // "Export: VDB"
Node_Info oscillator_info(); // "Oscillator"
Node_Info midi_info(); // "MIDI"
Node_Info cycle_info(); // "Cycle"
Node_Info constant_info(); // "Constant"
Node_Info combine_info(); // "Combine"
Node_Info math_info(); // "Math"
Node_Info time_shift_info(); // "Time Shift"
Node_Info animation_info(); // "Import"
Node_Info camera_look_at_info(); // "Camera: Look At"

} // namespace graph
