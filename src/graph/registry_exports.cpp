// The descriptors of the image and VDB export nodes.
//
// Generated from the node-type tables. Parameter rows are in descriptor order, so
// a row's position is its parameter index (the comment); the columns are name,
// label, default, bounds, bounds mode, unit, power, flags, then the description on
// a line of its own. Texts are exactly what the user sees; reals are written in the
// shortest decimal form of their 64-bit value. Registry completion fills field
// positions, empty labels, zero powers, colour bounds and empty slots.
//
// [SECTION] Export: Image
// [SECTION] Export: VDB

#include "graph/descriptor_rows.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "graph/registry_nodes.h"

namespace graph {

namespace {
using enum Parameter_Bounds_Mode;
using enum Row_Flags;
using enum Pin_Links;
} // namespace

// [SECTION] Export: Image

namespace {

// No column of Parameter_Row names a tab, so these three strings reach the registry only through
// the .tabs field of the descriptor. Adding or renaming a tab here does not by itself move a
// parameter to it.
constexpr const char* export_image_tabs[] = {"Export", "Playback Control", "Info"};

// The flipbook defaults depend on each other: 8 columns of 256 pixel images give 2048, 8 rows give
// 2048, and 8 times 8 cells hold the 64 frames of row 12. Changing one of rows 1 to 4 or row 12
// alone breaks that match. Flag, enumerator and text rows carry {0, 0} because they have no
// numeric range. Bounds differ from those of the VDB node for similar settings: first_frame is
// Unbounded with {0, 256} here, but Bound_Lower with {0, 1000} there. The frame count is also
// named unbounded_num_frames here and num_frames there, so one name cannot look up both.
constexpr Parameter_Row export_image_parameters[] = {
    {"use_absolute_frames", "Use Absolute Frames", flag(false), {0, 0}, Unbounded, "", 0, Static, // 0
     "When active, it uses time step instead of incrementing from 0."},
    {"sizes.flipbook_columns", "Flipbook Columns", integer(8), {1, 16}, Bound_Lower, "", 0, Static, // 1
     "The number of columns in the flipbook."},
    {"sizes.flipbook_rows", "Flipbook Rows", integer(8), {1, 16}, Bound_Lower, "", 0, Static, // 2
     "The number of rows in the flipbook."},
    {"sizes.sprite_size", "Image Size", image_dimensions(256, 256), {0, 4096}, Bound_Lower, "", 0, Static, // 3
     "Individual image size."},
    {"sizes.flipbook_size", "Flipbook Size", image_dimensions(2048, 2048), {0, 16384}, Bound_Lower, "", 0, Static, // 4
     "Global flipbook size."},
    {"fill_color", "Disconnected Pin Color", rgba(0, 0, 0, 1), {0, 1}, Unbounded, "", 0, Static, // 5
     "If an input pin is empty it will fill in this color in the final image."},
    {"scale_to_fit", "Display Scale to Fit", flag(false), {0, 0}, Unbounded, "", 0, Static, // 6
     "Toggling this will scale the displayed image such that it fills the entire window, while keeping the aspect ratio fixed."},
    {"display_scale_multiplier", "Display Scale", real(100), {0.1, 500}, Bound_Lower, "%", 0, Static, // 7
     "This zoom in or out when playing back the flipbook"},
    {"export_mode", "Export Mode", enumerator(Export_Image_Mode::Flipbook), {0, 0}, Unbounded, "", 0, Static, // 8
     "Whether to export as a single flipbook or sequence of image files"},
    {"export_component_mode", "Component Mode", enumerator(Export_Component_Mode::RGBA), {0, 0}, Unbounded, "", 0, Static, // 9
     "Channel layout of the export."},
    {"auto_frames", "Automatic Frames", flag(true), {0, 0}, Unbounded, "", 0, Static, // 10
     ""},
    {"first_frame", "First Frame", integer(0), {0, 256}, Unbounded, "", 0, Static, // 11
     "First frame that will be exported."},
    {"unbounded_num_frames", "Num Frames", integer(64), {0, 256}, Bound_Lower, "", 0, Static, // 12
     "Total number of frames that will be exported."},
    {"stride_frames", "Frame Stride", integer(1), {1, 32}, Bound_Lower, "", 0, Static, // 13
     "Number of frames between exported frames. A value of 1 means that all consecutives frames will be exported, a value of 2 means that every other frame is exported."},
    {"flipbook_playback_rate", "Playback Frame Rate", integer(30), {-144, 144}, Unbounded, "", 0, Static, // 14
     "Flipbook playback rate in expoted frames per second."},
    {"outline_sprites", "Outline Sprites", flag(true), {0, 0}, Unbounded, "", 0, Static, // 15
     "Toggling this will outline each individual sprite in the flipbook."},
    {"filepath", "Filepath", text(""), {0, 0}, Unbounded, "", 0, Static, // 16
     "Filepath for the exported image(s)"},
};

// Of the slots set here, deletion alone goes to a shared function, default_delete; the others
// point at functions of this node. Designated initialisers must follow the order in which the
// fields are declared, so entries may be left out but not rearranged. Both pin lists are empty in
// this row, although the text of fill_color speaks of input pins.
constexpr Descriptor_Row export_image_descriptor{
    .label = "Export: Image",
    // Slots of the node type's own: init, delete, update, get_parameters, read_metadata, write_metadata.
    .vtable = {.init = node_export_image_init,
               .delete_ = default_delete,
               .update = node_export_image_update,
               .get_parameters = node_export_image_get_parameters,
               .read_metadata = node_export_image_read_metadata,
               .write_metadata = node_export_image_write_metadata},
    .description = "This node represents the ability to export an image.",
    .tabs = export_image_tabs,
    .inputs = {},
    .outputs = {},
    .parameters = export_image_parameters,
    .max_instances = 0,
    .toggleable = false,
};

} // namespace

// This function is the section's only name with external linkage, since the tables above sit in an
// unnamed namespace. Each call builds the Node_Info again from the constant descriptor and returns
// it by value; nothing is cached here.
Node_Info export_image_info() {
    return make_node_info(export_image_descriptor);
}

// [SECTION] Export: VDB

namespace {

// The list has one entry but stays an array because the last column of a Pin_Row takes a list of
// node kinds, as the two-kind list of the force outputs shows.
constexpr Node_Kind volume_node_types[] = {Node_Kind::Volume};

// These tabs are kept apart from the image node's, although both start with "Export", so a change
// to one node leaves the other as it is.
constexpr const char* export_vdb_tabs[] = {"Export", "Controls"};

// This is the one pin that the export nodes declare. Its link rule is Singleton, in contrast to
// the Any_Links of the force outputs, and Volume is the single node kind it names.
constexpr Pin_Row export_vdb_inputs[] = {
    {"VDB", "Represents VDB data.", Singleton, volume_node_types},
};

// Rows 0 to 4 switch the grids on and rows 5 to 11 name them. For the first four the name sits
// five rows after its switch, so density is 0 and 5, and flames 3 and 8. Velocity breaks the
// pattern: switch 4 governs three names, 9 to 11, one for each component. Parameters shared with
// the image node have other indices here, for example auto_frames is 17 instead of 10 and filepath
// 22 instead of 16, so an index is valid for one node type only. With the default threshold a cell
// value of 0.001 is dropped, as it is below 0.002.
constexpr Parameter_Row export_vdb_parameters[] = {
    {"export_density", "Export Density", flag(true), {0, 0}, Unbounded, "", 0, Static, // 0
     "If active, the smoke density will be exported."},
    {"export_temperature", "Export Temperature", flag(false), {0, 0}, Unbounded, "", 0, Static, // 1
     "If active, the temperature will be exported."},
    {"export_fuel", "Export Fuel", flag(false), {0, 0}, Unbounded, "", 0, Static, // 2
     "If active, the fuel density will be exported."},
    {"export_flames", "Export Flames", flag(true), {0, 0}, Unbounded, "", 0, Static, // 3
     "If active, the flames density will be exported."},
    {"export_velocity", "Export Velocity", flag(false), {0, 0}, Unbounded, "", 0, Static, // 4
     "If active, the velocities will be exported."},
    {"density_name", "Density Name", text("density"), {0, 0}, Unbounded, "", 0, Static, // 5
     "The name of the density grid in the VDB file."},
    {"temperature_name", "Temperature Name", text("temperature"), {0, 0}, Unbounded, "", 0, Static, // 6
     "The name of the temperature grid in the VDB file."},
    {"fuel_name", "Fuel Name", text("fuel"), {0, 0}, Unbounded, "", 0, Static, // 7
     "The name of the fuel grid in the VDB file."},
    {"flames_name", "Flames Name", text("flames"), {0, 0}, Unbounded, "", 0, Static, // 8
     "The name of the flames grid in the VDB file."},
    {"velocity_x_name", "Velocity X Name", text("velocity_x"), {0, 0}, Unbounded, "", 0, Static, // 9
     "The name of the X component of the velocity grid in the VDB file."},
    {"velocity_y_name", "Velocity Y Name", text("velocity_y"), {0, 0}, Unbounded, "", 0, Static, // 10
     "The name of the Y component of the velocity grid in the VDB file."},
    {"velocity_z_name", "Velocity Z Name", text("velocity_z"), {0, 0}, Unbounded, "", 0, Static, // 11
     "The name of the Z component of the velocity grid in the VDB file."},
    {"apply_imported_mesh_transform", "Apply Imported Mesh Transform", flag(true), {0, 0}, Unbounded, "", 0, Static, // 12
     "If true the VDB will be transformed into the space of the imported mesh. Otherwise, it will be centered at the origin."},
    {"use_compression", "Use Compression", flag(false), {0, 0}, Unbounded, "", 0, Static, // 13
     "If active, the file will be compressed."},
    {"coordinate_system", "Coordinate System", enumerator(CoordinateSystem::Z_Up_Right_Handed), {0, 0}, Unbounded, "", 0, Static, // 14
     "Coordinate system used in the file."},
    {"velocity_resample", "Upscale Velocity", enumerator(Resample_Filter::None), {0, 0}, Unbounded, "", 0, Static, // 15
     "Filter used for upscaling the velocity if upscaling is enabled."},
    {"threshold", "Threshold", real(0.002), {0, 1}, Bound_Lower, "", 0, Static, // 16
     "Minimal value for a cell to be exported, any cell containing less than that threshold will not be exported."},
    {"auto_frames", "Automatic Frames", flag(true), {0, 0}, Unbounded, "", 0, Static, // 17
     "None."},
    {"first_frame", "First Frame", integer(0), {0, 1000}, Bound_Lower, "", 0, Static, // 18
     "First frame that will be exported."},
    {"num_frames", "Num Frames", integer(64), {0, 1000}, Bound_Lower, "", 0, Static, // 19
     "Total number of frames that will be exported."},
    {"stride_frames", "Frame Stride", integer(1), {1, 32}, Bound_Lower, "", 0, Static, // 20
     "Number of frames between exported frames. A value of 1 means that all consecutives frames will be exported, a value of 2 means that every other frame is exported."},
    {"use_absolute_frames", "Use Absolute Frames", flag(false), {0, 0}, Unbounded, "", 0, Static, // 21
     "When active, it uses time step instead of incrementing from 0."},
    {"filepath", "Filepath", text(""), {0, 0}, Unbounded, "", 0, Static, // 22
     "Filepath for the exported VDB(s)"},
};

// Unlike the image node, this one has its own delete function and names no update or metadata
// slots. Slots left out of the initialiser are the empty ones that registry completion fills
// later, so the descriptor should not be used for calls before that step. The row needs the tab,
// pin and parameter arrays to be declared above it.
constexpr Descriptor_Row export_vdb_descriptor{
    .label = "Export: VDB",
    // Slots of the node type's own: init, delete, get_parameters.
    .vtable = {.init = node_export_vdb_init, .delete_ = node_export_vdb_delete,
               .get_parameters = node_export_vdb_get_parameters},
    .description = "This node represents the ability to export a VDB.",
    .tabs = export_vdb_tabs,
    .inputs = export_vdb_inputs,
    .outputs = {},
    .parameters = export_vdb_parameters,
    .max_instances = 0,
    .toggleable = false,
};

} // namespace

// The result comes from the raw row by way of make_node_info, so code elsewhere reaches the VDB
// tables through this function and not by the array names, which are local to this source file.
Node_Info export_vdb_info() {
    return make_node_info(export_vdb_descriptor);
}

} // namespace graph
