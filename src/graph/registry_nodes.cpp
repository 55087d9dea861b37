// The built-in node types, laid down in registry order. Each type's record
// lives in graph/node_<kind>.h and its descriptor in a registry_<group>.cpp;
// this list is the one place that registers them.

#include "graph/registry_nodes.h"

#include "graph/node_animation.h"
#include "graph/node_camera.h"
#include "graph/node_camera_look_at.h"
#include "graph/node_capture.h"
#include "graph/node_collider.h"
#include "graph/node_color.h"
#include "graph/node_color_gradient.h"
#include "graph/node_color_selector.h"
#include "graph/node_combine.h"
#include "graph/node_constant.h"
#include "graph/node_cycle.h"
#include "graph/node_emitter.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "graph/node_force_line.h"
#include "graph/node_force_noise.h"
#include "graph/node_force_point.h"
#include "graph/node_force_toroidal.h"
#include "graph/node_force_vector_field.h"
#include "graph/node_force_vorticles.h"
#include "graph/node_ground.h"
#include "graph/node_light_ambient.h"
#include "graph/node_light_directional.h"
#include "graph/node_light_point.h"
#include "graph/node_light_spot.h"
#include "graph/node_math.h"
#include "graph/node_midi.h"
#include "graph/node_oscillator.h"
#include "graph/node_scene.h"
#include "graph/node_shading.h"
#include "graph/node_shape_blend.h"
#include "graph/node_shape_burst.h"
#include "graph/node_shape_modifier.h"
#include "graph/node_shape_noise.h"
#include "graph/node_shape_particles.h"
#include "graph/node_shape_primitive.h"
#include "graph/node_simulation.h"
#include "graph/node_skybox.h"
#include "graph/node_time_shift.h"
#include "graph/node_volume.h"

namespace graph {

// Fills the registry in one straight pass: the pointer type for Node, then forty node types, each
// pairing a record type, given as the template argument, with the descriptor that its own
// procedure returns. The calls run in source order and that order is the registry's, so a type
// inserted in the middle shifts those after it, while one appended at the end leaves the earlier
// sequence alone. A new type needs its record header included above and its descriptor procedure
// declared in registry_nodes.h.
void build_node_types(Registry& registry) {
    // Takes no descriptor, since it registers a pointer to Node rather than a node type, and it
    // comes ahead of the forty calls that do.
    register_pointer_type<Node>(registry);
    // The descriptor procedures share the return type Node_Info, so another type's descriptor
    // would fit this argument just as well; check both halves of a line after copying it.
    register_node_type<Node_Camera>(registry, camera_info());
    register_node_type<Node_Color_Gradient>(registry, color_gradient_info());
    register_node_type<Node_Color_Selector>(registry, color_selector_info());
    // Labelled "Render" for the user, so a search for the visible name does not lead to this
    // record type.
    register_node_type<Node_Capture>(registry, capture_info());
    register_node_type<Node_Light_Point>(registry, light_point_info());
    register_node_type<Node_Light_Directional>(registry, light_directional_info());
    register_node_type<Node_Light_Ambient>(registry, light_ambient_info());
    register_node_type<Node_Light_Spot>(registry, light_spot_info());
    register_node_type<Node_Simulation>(registry, simulation_info());
    register_node_type<Node_Shading>(registry, shading_info());
    register_node_type<Node_Ground>(registry, ground_info());
    register_node_type<Node_Skybox>(registry, skybox_info());
    register_node_type<Node_Volume>(registry, volume_info());
    register_node_type<Node_Scene>(registry, scene_info());
    register_node_type<Node_Emitter>(registry, emitter_info());
    register_node_type<Node_Shape_Primitive>(registry, shape_primitive_info());
    // This descriptor and the one for Node_Shape_Particles come from the same source file, yet two
    // other shapes are registered between them: the grouping of descriptors into files has no
    // bearing on registry order.
    register_node_type<Node_Shape_Burst>(registry, shape_burst_info());
    register_node_type<Node_Shape_Noise>(registry, shape_noise_info());
    register_node_type<Node_Shape_Blend>(registry, shape_blend_info());
    register_node_type<Node_Shape_Particles>(registry, shape_particles_info());
    register_node_type<Node_Shape_Modifier>(registry, shape_modifier_info());
    register_node_type<Node_Collider>(registry, collider_info());
    register_node_type<Node_Oscillator>(registry, oscillator_info());
    register_node_type<Node_Midi>(registry, midi_info());
    register_node_type<Node_Cycle>(registry, cycle_info());
    register_node_type<Node_Constant>(registry, constant_info());
    register_node_type<Node_Combine>(registry, combine_info());
    register_node_type<Node_Math>(registry, math_info());
    register_node_type<Node_Time_Shift>(registry, time_shift_info());
    register_node_type<Node_Color>(registry, color_info());
    register_node_type<Node_Force_Point>(registry, force_point_info());
    register_node_type<Node_Force_Vorticles>(registry, force_vorticles_info());
    register_node_type<Node_Force_Line>(registry, force_line_info());
    register_node_type<Node_Force_Toroidal>(registry, force_toroidal_info());
    register_node_type<Node_Force_Vector_Field>(registry, force_vector_field_info());
    register_node_type<Node_Force_Noise>(registry, force_noise_info());
    // Labelled "Import" for the user, unlike its name in code.
    register_node_type<Node_Animation>(registry, animation_info());
    register_node_type<Node_Export_Image>(registry, export_image_info());
    register_node_type<Node_Export_VDB>(registry, export_vdb_info());
    // The record type carries an extra "Utility" that its header and its descriptor procedure do
    // not have.
    register_node_type<Node_Camera_Utility_Look_At>(registry, camera_look_at_info());
}

} // namespace graph
