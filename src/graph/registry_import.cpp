// The descriptors of the Import node.
//
// Generated from the node-type tables. Parameter rows are in descriptor order, so
// a row's position is its parameter index (the comment); the columns are name,
// label, default, bounds, bounds mode, unit, power, flags, then the description on
// a line of its own. Texts are exactly what the user sees; reals are written in the
// shortest decimal form of their 64-bit value. Registry completion fills field
// positions, empty labels, zero powers, colour bounds and empty slots.
//
// [SECTION] Import

#include "graph/descriptor_rows.h"
#include "graph/node_animation.h"
#include "graph/registry_nodes.h"

namespace graph {

namespace {
using enum Parameter_Bounds_Mode;
using enum Row_Flags;
using enum Pin_Links;
} // namespace

// [SECTION] Import

namespace {

constexpr const char* animation_tabs[] = {"Asset", "Global Transform", "Mask 1", "Mask 2", "Mask 3", "Mask 4", "Other", "Cameras"};

constexpr Pin_Row animation_outputs[] = {
    {"Animated Geometry", "Animated Geometry", Any_Links, shape_consumer_node_types},
    {"Mask 1", "Mask 1", Any_Links, shape_consumer_node_types},
    {"Mask 2", "Mask 2", Any_Links, shape_consumer_node_types},
    {"Mask 3", "Mask 3", Any_Links, shape_consumer_node_types},
    {"Mask 4", "Mask 4", Any_Links, shape_consumer_node_types},
};

// Mask settings are grouped by setting, not by mask: for mask n from 0 to 3, the mode is row 15 +
// n, the reference value 19 + n and the render switch 29 + n. For n = 2 that is 17, 21 and 31. An
// extra mode row after 18 would push masks.0.ref_value from 19 to 20 and move everything behind
// it. The reference values are the only Bounded rows, limited to -1 to 2. The pivot acts before
// scaling, so at a scale of 50 % a pivot offset of 1 m moves the result by 0.5 m. Only filename,
// convert_units and original_fps are Static.
constexpr Parameter_Row animation_parameters[] = {
    {"filename", "Filename", text(""), {0, 0}, Unbounded, "", 0, Static, // 0
     "File name of the animation"},
    {"master_scale", "Master scale", enumerator(Master_Scale::X_1), {0, 0}, Unbounded, "", 0, Overridable, // 1
     "Large scale multiplier, used to ease the very large of very small scenes."},
    {"scale", "Scaling", real(100), {0.1, 1000}, Unbounded, "%", 0, Overridable, // 2
     "Scaling of the positions in the animation."},
    {"no_voxel_scale_limit", "No triangle size limit (unstable)", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 3
     "Large triangles might not get voxelized due to a triangle size limit. Disabling this limit can make the application unstable."},
    {"position", "Position offset", real3(0, 0, 0), {-50, 50}, Unbounded, "m", 0, Overridable, // 4
     "Offset applied to the positions in the animation."},
    {"pre_position", "Pivot", real3(0, 0, 0), {-50, 50}, Unbounded, "m", 0, Overridable, // 5
     "Offset applied to the positions in the animation before scaling."},
    {"rotation", "Rotation offset", real3(0, 0, 0), {-360, 360}, Unbounded, "°", 0, Overridable, // 6
     "Offset applied to the rotations in the animation."},
    {"axis_conversion", "Axis conversion", enumerator(Axis_Conversion_Type::None), {0, 0}, Unbounded, "", 0, Overridable, // 7
     "Conversion done on the orientation of the whole animation, depending on the original software."},
    {"time_offset", "Time offset", real(0), {-10, 10}, Unbounded, "s", 0, Overridable, // 8
     "Delay before starting the first animation."},
    {"expose_camera", "expose cameras", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 9
     "If on, imports the camera and animate them by exposing their positions and rotation and fov."},
    {"expose_mesh_transform", "expose mesh transforms", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 10
     "If on, imports the mesh tranforms and expose their positions and rotation."},
    {"expose_light_transform", "expose light transforms", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 11
     "If on, imports the light tranforms and expose their positions and rotation."},
    {"expose_other_transform", "expose other transforms", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 12
     "If on, imports other tranforms and expose their positions and rotation."},
    {"expose_skeleton_transform", "expose skeleton transforms", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 13
     "If on, imports other tranforms and expose their positions and rotation."},
    {"import_mesh_geometry", "Import mesh geometry", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 14
     "If on, imports the meshes geometry and animated it."},
    {"masks.0.mode", "Masking Mode", enumerator(Animation_Mask_Mode::Transformed_Meshes), {0, 0}, Unbounded, "", 0, Overridable, // 15
     "Define masking mode used for that mesh."},
    {"masks.1.mode", "Masking Mode", enumerator(Animation_Mask_Mode::Transformed_Meshes), {0, 0}, Unbounded, "", 0, Overridable, // 16
     "Define masking mode used for that mesh."},
    {"masks.2.mode", "Masking Mode", enumerator(Animation_Mask_Mode::Transformed_Meshes), {0, 0}, Unbounded, "", 0, Overridable, // 17
     "Define masking mode used for that mesh."},
    {"masks.3.mode", "Masking Mode", enumerator(Animation_Mask_Mode::Transformed_Meshes), {0, 0}, Unbounded, "", 0, Overridable, // 18
     "Define masking mode used for that mesh."},
    {"masks.0.ref_value", "Reference Value", real(0.5), {-1, 2}, Bounded, "", 0, Overridable, // 19
     "Everything under that value is ignored."},
    {"masks.1.ref_value", "Reference Value", real(0.5), {-1, 2}, Bounded, "", 0, Overridable, // 20
     "Everything under that value is ignored."},
    {"masks.2.ref_value", "Reference Value", real(0.5), {-1, 2}, Bounded, "", 0, Overridable, // 21
     "Everything under that value is ignored."},
    {"masks.3.ref_value", "Reference Value", real(0.5), {-1, 2}, Bounded, "", 0, Overridable, // 22
     "Everything under that value is ignored."},
    {"thickness_emission", "Thickness emission", real(0.2), {0, 1}, Unbounded, "", 0, Overridable, // 23
     "Thickness of the mesh used for emission."},
    {"thickness_collision", "Thickness collision", real(0.2), {0, 1}, Unbounded, "", 0, Overridable, // 24
     "Thickness of the mesh used for collisions."},
    {"thickness_render", "Thickness render", real(0.05), {0, 1}, Unbounded, "", 0, Overridable, // 25
     "Thickness of the mesh used for rendering."},
    {"convert_units", "Convert units", flag(true), {0, 0}, Unbounded, "", 0, Static, // 26
     "Convert units of imported file to Mirevale units."},
    {"render_as_polygons", "Render as polygons", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 27
     ""},
    {"render_all", "Render all", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 28
     ""},
    {"masks.0.render", "Render mask 1", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 29
     ""},
    {"masks.1.render", "Render mask 2", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 30
     ""},
    {"masks.2.render", "Render mask 3", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 31
     ""},
    {"masks.3.render", "Render mask 4", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 32
     ""},
    {"render_albedo", "Albedo", rgb(0.2, 0.2, 0.2), {0, 1}, Unbounded, "", 0, Overridable, // 33
     "Main color of the polygons."},
    {"volumetric_shading", "Volumetric shading", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 34
     "If on, the meshes will be displayed using the volumetric shading used for the smoke, otherwise a more classical shading is used."},
    {"lighting_bias", "Lighting bias (vol.)", real(1.5), {0, 5}, Unbounded, "", 0, Overridable, // 35
     "Lighting bias is the offset used from the surface to access the lighting map, working like the shadow bias you have in realtime engines."},
    {"replay_speed", "Replay speed", real(100), {0.1, 250}, Unbounded, "%", 0, Overridable, // 36
     "The replay speed of the animation."},
    {"loop_animation", "Loop animation", flag(true), {0, 0}, Unbounded, "", 0, Overridable, // 37
     "If on, the animation will replay forever."},
    {"override_original_fps", "Override original fps", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 38
     "If true you can define the fps of the original file (might be useful for some unusual FBX/Alembic files)."},
    {"original_fps", "Original fps", integer(60), {1, 120}, Unbounded, "fps", 0, Static, // 39
     "FPS replacing the one red by the importer."},
    {"mesh_data_to_be_loaded", "Mesh Data To Be Loaded", flag(false), {0, 0}, Unbounded, "", 0, Overridable, // 40
     "States whether the mesh data is to be loaded"},
};

// The symbols say animation, but the user sees the label Import, so search for both when tracing
// this node. It supplies init and delete of its own instead of default_init and default_delete;
// the two should be changed together, so that whatever one sets up the other still matches. The
// same goes for the metadata pair, where what write_metadata stores is what read_metadata has to
// understand. It is also the one descriptor here with a max_instances of 1, where the ground, sky,
// camera and light nodes have 0.
constexpr Descriptor_Row animation_descriptor{
    .label = "Import",
    // Slots of the node type's own: init, delete, update, get_parameters, read_metadata, write_metadata.
    .vtable = {.init = node_animation_init,
               .delete_ = node_animation_delete,
               .update = node_animation_update,
               .get_parameters = node_animation_get_parameters,
               .read_metadata = node_animation_read_metadata,
               .write_metadata = node_animation_write_metadata},
    .description = "Import node",
    .tabs = animation_tabs,
    .inputs = {},
    .outputs = animation_outputs,
    .parameters = animation_parameters,
    .max_instances = 1,
    .toggleable = true,
};

} // namespace

// This is the one function here with external linkage, as the tabs, pins, rows and descriptor are
// all in unnamed namespaces. Renaming a table therefore affects this source file alone, while
// renaming this function affects its callers and its declaration too.
Node_Info animation_info() {
    // The descriptor is the only argument, so a new row, pin or tab reaches the Node_Info through
    // its table with no change to this call. No file is opened here: the filename default is just
    // empty text.
    return make_node_info(animation_descriptor);
}

} // namespace graph
