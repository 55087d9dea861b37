// The descriptors of the Ground, Skybox, Camera and Camera: Look At nodes.
//
// Generated from the node-type tables. Parameter rows are in descriptor order, so
// a row's position is its parameter index (the comment); the columns are name,
// label, default, bounds, bounds mode, unit, power, flags, then the description on
// a line of its own. Texts are exactly what the user sees; reals are written in the
// shortest decimal form of their 64-bit value. Registry completion fills field
// positions, empty labels, zero powers, colour bounds and empty slots.
//
// [SECTION] Ground
// [SECTION] Skybox
// [SECTION] Camera
// [SECTION] Camera: Look At

#include "graph/descriptor_rows.h"
#include "graph/node_skybox.h"
#include "graph/node_ground.h"
#include "graph/node_camera.h"
#include "graph/node_camera_look_at.h"
#include "graph/registry_nodes.h"

namespace graph {

namespace {
using enum Parameter_Bounds_Mode;
using enum Row_Flags;
using enum Pin_Links;
} // namespace

// [SECTION] Ground

namespace {

// A pin row holds the name, the text, the link mode and a list of node kinds. The list is empty
// here, so this row names no kind of its own. The array has static storage, so anything that
// points into it after registration stays valid.
constexpr Pin_Row ground_outputs[] = {
    {"Ground", "Represents ground data.", Singleton, {}},
};

// Inserting or moving a row shifts the index of every row after it, so new rows disturb least at
// the end. Enumerator rows carry {0, 0} because they have no numeric range. Ground scale counts
// tiles per metre, so a larger number means smaller tiles: the default 0.5 gives tiles 2 m wide,
// and the lower bound 0.05 gives 20 m. It and the lit radius are the rows with Bound_Lower. The
// lit radius starts at its upper bound, 15000 m, and is the one row with a power of its own, 4,
// which registry completion therefore leaves alone.
constexpr Parameter_Row ground_parameters[] = {
    {"ground_style", "Ground", enumerator(Ground_Style::Checkerboard), {0, 0}, Unbounded, "", 0, Overridable, // 0
     "Type of ground used in the scene."},
    {"ground_distance", "Ground distance", real(0), {-20, 50}, Unbounded, "m", 0, Overridable, // 1
     "Distance between the simulation volume and the ground, in meters."},
    {"ground_scale", "Ground scale", real(0.5), {0.05, 2}, Bound_Lower, "tile/m", 0, Overridable, // 2
     "Scale of the ground pattern in tile per meter."},
    {"ground_lit_radius", "Ground lit radius", real(15000), {0, 15000}, Bound_Lower, "m", 4, Overridable, // 3
     "Radius of the lit area on the ground."},
    {"ground_shadow", "Ground shadow", real(100), {0, 250}, Unbounded, "%", 0, Overridable, // 4
     "Intensity of the shadow on the ground."},
    {"ground_primary", "Ground primary color", rgb(0.2, 0.2, 0.2), {0, 1}, Unbounded, "", 0, Overridable, // 5
     "Primary ground color."},
    {"ground_secondary", "Ground secondary color", rgb(0.4, 0.4, 0.4), {0, 1}, Unbounded, "", 0, Overridable, // 6
     "Secondary ground color."},
};

// The tables it names must come first, since a constexpr object can only refer to names already
// declared. Designated initialisers must also follow the member order of Descriptor_Row. Writing
// out .vtable replaces the whole set of slots, so default_init and default_delete have to be named
// again beside the node's own function.
constexpr Descriptor_Row ground_descriptor{
    .label = "Ground",
    // Slots of the node type's own: get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_ground_get_parameters},
    .description = "This node contains ground data.",
    .tabs = {},
    .inputs = {},
    .outputs = ground_outputs,
    .parameters = ground_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

// The tables have internal linkage, so this function is how code outside this source file reaches
// them.
Node_Info ground_info() {
    // The result is built from the descriptor on each call and returned by value, so a caller that
    // changes its Node_Info leaves the constexpr tables as they were.
    return make_node_info(ground_descriptor);
}

// [SECTION] Skybox

namespace {

// A named array is needed because the pin row below takes its kinds from an existing list.
constexpr Node_Kind light_directional_node_types[] = {Node_Kind::Light_Directional};

// The Sun pin names directional lights as its one kind and, with Any_Links, is not declared for a
// single link as the Skybox output is. Its description is deliberately empty text, not a missing
// column.
constexpr Pin_Row skybox_inputs[] = {
    {"Sun", "", Any_Links, light_directional_node_types},
};

constexpr Pin_Row skybox_outputs[] = {
    {"Skybox", "Represents skybox data.", Singleton, {}},
};

// The defaults select the Atmosphere style, yet the plain background colours have values too, so
// switching style starts from usable colours. Mie starts at 0.1 and Rayleigh at 10, a ratio of 1
// to 100, and both ranges stop at 0.01 instead of zero. The shade runs from 50 to 100, which on
// the scale in its texts is from the horizon to the zenith. Name and label are separate columns,
// so a label can be reworded while a name such as background_atm_MIE keeps its exact spelling.
constexpr Parameter_Row skybox_parameters[] = {
    {"background_style", "Sky", enumerator(Background_Style::Atmosphere), {0, 0}, Unbounded, "", 0, Overridable, // 0
     "Type of sky/background used in the scene."},
    {"background_color", "Background color", rgb(0.5, 0.5, 0.5), {0, 1}, Unbounded, "", 0, Overridable, // 1
     "Primary background color."},
    {"background_secondary_color", "Background secondary color", rgb(0.2, 0.1, 0.8), {0, 1}, Unbounded, "", 0, Overridable, // 2
     "Secondary background color."},
    {"background_intensity", "Sky intensity", real(100), {0, 500}, Unbounded, "", 0, Overridable, // 3
     "Intensity of the atmosphere."},
    {"background_atm_MIE", "Atmosphere Mie", real(0.1), {0.01, 100}, Unbounded, "%", 0, Overridable, // 4
     "Percentage of Mie scattering in the atmosphere (large particles scattering)."},
    {"background_atm_RAYLEIGH", "Atmosphere Rayleigh", real(10), {0.01, 100}, Unbounded, "%", 0, Overridable, // 5
     "Percentage of Rayleigh scattering in the atmosphere (small particles scattering)."},
    {"background_atm_color", "Atmosphere color", rgb(0.19, 0.39, 1), {0, 1}, Unbounded, "", 0, Overridable, // 6
     "Base color of the atmosphere."},
    {"background_shade_min", "Shade start pos", real(50), {0, 100}, Unbounded, "%", 0, Overridable, // 7
     "Start position of the shade, 0% is bottom, 50% horizon, 100% zenith."},
    {"background_shade_max", "Shade end pos", real(100), {0, 100}, Unbounded, "%", 0, Overridable, // 8
     "End position of the shade, 0% is bottom, 50% horizon, 100% zenith."},
};

// Of the node types in this source file, this one and Camera are the two that take inputs. The
// update slot is left out, so it falls to registry completion.
constexpr Descriptor_Row skybox_descriptor{
    .label = "Skybox",
    // Slots of the node type's own: get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_skybox_get_parameters},
    .description = "This node contains skybox data.",
    .tabs = {},
    .inputs = skybox_inputs,
    .outputs = skybox_outputs,
    .parameters = skybox_parameters,
    .max_instances = 0,
    .toggleable = true,
};

} // namespace

Node_Info skybox_info() {
    return make_node_info(skybox_descriptor);
}

// [SECTION] Camera

namespace {

// Two kinds share the one Control pin: the look-at helper and the animation node. As the pin is a
// Singleton, they are alternatives and not meant to drive the camera together.
constexpr Node_Kind camera_utility_look_at_animation_node_types[] = {Node_Kind::Camera_Utility_Look_At, Node_Kind::Animation};

// Parameter rows have no tab column, so a new row does not say here which of these tabs it belongs
// to.
constexpr const char* camera_tabs[] = {"Transform", "Display", "Backplate"};

constexpr Pin_Row camera_inputs[] = {
    {"Control", "External control for camera, such as animation or look at.", Singleton, camera_utility_look_at_animation_node_types},
};

// The link mode is Any_Links, so one camera can feed several consumers, while its Control input is
// a Singleton.
constexpr Pin_Row camera_outputs[] = {
    {"Camera", "Represents camera data.", Any_Links, {}},
};

// The default pivot distance is the length of the default position: the square root of 14.3386² +
// 24.0967² + 6.7067² is about 28.831. Change one and the other should follow. Long decimals such
// as 6.7067000000000005 are exact 64-bit values, and shortening them to 6.7067 gives a different
// double. Most ranges are marked Unbounded, so code that reads a value should not take its range
// as a guarantee. Rows from display_resolution on are Static, except use_back_plate, which stays
// Overridable among them.
constexpr Parameter_Row camera_parameters[] = {
    {"locked", "Lock", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 0
     "Makes the camera immutable in the viewport"},
    {"exposed.projection", "Projection", enumerator(Camera_Projection::Perspective), {0, 0}, Unbounded, "", 0, Overridable, // 1
     "Projection mode of the camera"},
    {"exposed.position", "Position", real3(14.3386, -24.0967, 6.7067000000000005), {-50, 50}, Unbounded, "m", 0, Overridable, // 2
     "Position of the camera"},
    {"distance", "Pivot Distance", real(28.831000000000003), {0.001, 100}, Unbounded, "m", 0, Overridable, // 3
     "Distance between the pivot and the camera."},
    {"exposed.yaw", "Yaw Angle", real(30.5), {-360, 360}, Unbounded, "°", 0, Overridable, // 4
     "Yaw angle, in degrees."},
    {"exposed.pitch", "Pitch Angle", real(-3.5), {-180, 180}, Unbounded, "°", 0, Overridable, // 5
     "Pitch angle, in degrees."},
    {"exposed.roll", "Roll Angle", real(0), {-360, 360}, Unbounded, "°", 0, Overridable, // 6
     "Roll angle, in degrees."},
    {"exposed.field_of_view", "Field Of View", real(60), {0.0001, 120}, Unbounded, "°", 0, Overridable, // 7
     "Field of View in degrees."},
    {"exposed.orthographic_width", "Orthographic Width", real(100), {0, 100}, Unbounded, "m", 0, Overridable, // 8
     "Orthographics width/size."},
    {"display_resolution", "Display Resolution", image_dimensions(256, 256), {8, 4096}, Bound_Lower, "", 0, Static, // 9
     "Aspect ratio of the camera."},
    {"sensor_fit", "Sensor Fit", enumerator(Camera_Sensor_Fit::Horizontal), {0, 0}, Unbounded, "", 0, Static, // 10
     "Whether to use the imported camera's film width or height to determine the field of view."},
    {"scale_to_fit", "Preview Scale to Fit", flag(true), {0, 0}, Unbounded, "", 0, Static, // 11
     "Toggling this will scale the displayed image such that it fills the entire viewport window while keeping the aspect ratio fixed"},
    {"display_scale_multiplier", "Display Scale", real(100), {0, 500}, Bound_Lower, "%", 0, Static, // 12
     "This will zoom in or out when displaying in the Preview window. (Only when Preview Scale to Fit is unchecked)"},
    {"render_pre_tonemap", "Render before tonemapping", flag(false), {0, 0}, Unbounded, "", 0, Static, // 13
     "Render the backplate before the tonemap pass"},
    {"use_back_plate", "Use backplate", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 14
     "Use a backplate as camera background"},
    {"animated_backplate", "Animated Backplate", flag(false), {0, 0}, Unbounded, "", 0, Static, // 15
     "Enable if the backplate consists of a sequence of images rather than a single image"},
    {"backplate_frame_rate", "Backplate frame rate", integer(24), {1, 120}, Unbounded, "", 0, Static, // 16
     "Backplate replay framerate"},
    {"backplate_first_frame", "First frame", integer(0), {0, 500}, Unbounded, "", 0, Static, // 17
     "Backplate starting frame"},
    {"backplate_filename", "Filename", text(""), {0, 0}, Unbounded, "", 0, Static, // 18
     ""},
};

// Unlike the other node types in this source file, Camera has its own update slot. It is also one
// of the two, with Camera: Look At, that cannot be toggled.
constexpr Descriptor_Row camera_descriptor{
    .label = "Camera",
    // Slots of the node type's own: update, get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .update = node_camera_update,
               .get_parameters = node_camera_get_parameters},
    .description = "This node represents a camera",
    .tabs = camera_tabs,
    .inputs = camera_inputs,
    .outputs = camera_outputs,
    .parameters = camera_parameters,
    .max_instances = 0,
    .toggleable = false,
};

} // namespace

Node_Info camera_info() {
    return make_node_info(camera_descriptor);
}

// [SECTION] Camera: Look At

namespace {

// This is the other end of the camera's Control pin. The kinds come from the shared list
// camera_node_types, and Any_Links lets one look-at node steer several cameras.
constexpr Pin_Row camera_look_at_outputs[] = {
    {"Camera Control", "Connects to camera data.", Any_Links, camera_node_types},
};

// Rows 2 to 5 repeat the defaults of the camera's position, pivot distance, yaw and pitch, so both
// nodes start from the same numbers; keep the two tables in step. With the focus at the origin,
// the radius 28.831 is again the length of the default position. The pitch range stops just short
// of 90 degrees either way, because looking straight up or down leaves the yaw without a distinct
// meaning. The camera's own pitch row goes to 180.
constexpr Parameter_Row camera_look_at_parameters[] = {
    {"focus_position", "Focus Position", real3(0, 0, 0), {-50, 50}, Unbounded, "m", 0, Overridable, // 0
     "Position of focus for the camera."},
    {"coordinate_space", "Coordinate Space", enumerator(Camera_Coordinate_Space::Fixed_Position), {0, 0}, Unbounded, "", 0, Overridable, // 1
     "Coordinate space for the look at"},
    {"camera_position", "Camera Position", real3(14.3386, -24.0967, 6.7067000000000005), {-50, 50}, Unbounded, "m", 0, Overridable, // 2
     "Position of the camera."},
    {"camera_radius", "Camera Radius", real(28.831000000000003), {0.001, 100}, Unbounded, "m", 0, Overridable, // 3
     "Distance from focus point for the camera."},
    {"yaw", "Yaw Angle", real(30.5), {-360, 360}, Unbounded, "°", 0, Overridable, // 4
     "Yaw angle, in degrees."},
    {"pitch", "Pitch Angle", real(-3.5), {-89.99000000000001, 89.99000000000001}, Unbounded, "°", 0, Overridable, // 5
     "Polar angle, in degrees."},
};

// Inputs are empty, so the node works from its parameters alone and passes its result on through
// the Camera Control pin.
constexpr Descriptor_Row camera_look_at_descriptor{
    .label = "Camera: Look At",
    // Slots of the node type's own: get_parameters.
    .vtable = {.init = default_init, .delete_ = default_delete, .get_parameters = node_camera_look_at_get_parameters},
    .description = "This node a look at position for a camera.",
    .tabs = {},
    .inputs = {},
    .outputs = camera_look_at_outputs,
    .parameters = camera_look_at_parameters,
    .max_instances = 0,
    .toggleable = false,
};

} // namespace

Node_Info camera_look_at_info() {
    return make_node_info(camera_look_at_descriptor);
}

} // namespace graph
