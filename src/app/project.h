#pragma once
// The open document: the node graph with its default camera, the project
// time and playing state, the per-project settings and the undo history; and
// the project file operations around the project image.
//
// The settings are stored in the image's project-level metadata by walking
// the settings records' field tables (`PROJECT_SETTINGS_INFO`), one entry per
// field in declaration order, so a new settings field needs no file code:
//   "mirevale_version"                      string "0.7.5.11"
//   "project.<field>"                       value by field type
//   "project.export_quality"                marker of the nested record (no value)
//   "project.export_quality.<field>"        its fields
//   "default-camera.<...>"                  the default camera (see project.cpp)
//
// [SECTION] Settings records
// [SECTION] Settings field tables
// [SECTION] Project
// [SECTION] Time
// [SECTION] Project metadata

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/undo.h"
#include "serialize/entry.h"
#include "serialize/writer.h"

namespace graph {
struct Graph_Context;
struct Node;
} // namespace graph

namespace app {

// [SECTION] Settings records

enum class View_Axis : uint8_t { X, Y, Z, Count };
enum class View_Palette : uint8_t { Greyscale, Rainbow, Fire, Count };
// Values of `Project_Settings::show_field` (stored as i64).
enum class Show_Field_Type : int64_t {
    None = 0, Velocity, Smoke, Temperature, Flames, Fuel, Divergencee, Velocity_Magnitude, Vorticity, Count
};
enum class SDF_Aa_Mode : int64_t { None, FXAA, Count };
enum class SOIT_Quality : int64_t { Low, High, Count };
enum class Render_Quality_Preset_Type : int64_t { Low, Medium, High, Count };

// Raymarching quality of the viewport or of an export.
struct Render_Quality_Settings {
    int64_t lighting_quality = 2;
    bool checkerboard_rendering = false;
    bool disable_checkerboard_part = false;
    bool raymarch_tricubic = true;
    bool raymarch_tricubic_smoke = true;
    bool raymarch_tricubic_shadows = true;
    double raymarch_tricubic_intensity = 1.0;
    bool raymarch_tricubic_ambient = true;
    bool raymarch_HQgradients = true;
    double raymarch_step_len = 0.25;
    bool raymarch_dithering = true;
    double raymarch_dithering_intensity = 0.25;
    SDF_Aa_Mode SDF_aa = SDF_Aa_Mode::FXAA;
    SOIT_Quality SOIT_quality = SOIT_Quality::High;

    bool operator==(const Render_Quality_Settings&) const = default;
};

// The member initialisers above are the export defaults of a new project.
inline constexpr Render_Quality_Settings EXPORT_QUALITY_DEFAULTS{};

// The viewport quality presets, indexed by Render_Quality_Preset_Type.
inline constexpr Render_Quality_Settings RENDER_QUALITY_PRESETS[] = {
    // Low
    {1, true, true, false, false, false, 1.0, false, false, 1.5, true, 1.0, SDF_Aa_Mode::FXAA, SOIT_Quality::Low},
    // Medium
    {1, true, true, true, true, true, 1.0, true, false, 1.0, true, 1.0, SDF_Aa_Mode::FXAA, SOIT_Quality::Low},
    // High
    {2, true, true, true, true, true, 1.0, true, true, 0.5, true, 0.5, SDF_Aa_Mode::FXAA, SOIT_Quality::High},
};
static_assert(std::size(RENDER_QUALITY_PRESETS) == size_t(Render_Quality_Preset_Type::Count));

const Render_Quality_Settings& render_quality_preset(Render_Quality_Preset_Type preset);

// Per-project settings; the member initialisers are a new project's defaults.
struct Project_Settings {
    double loop_region[2] = {0.0, 128.0 / 60.0}; // seconds
    bool loop = false;
    double frames_per_second = 60.0; // how the UI counts frames
    std::string notes_text;
    bool show_notes_on_open = false;
    bool read_only = false; // "Save" must not overwrite the file
    Render_Quality_Settings export_quality = EXPORT_QUALITY_DEFAULTS;
    bool view_upscale = true;
    int64_t multigrid_iterations = 1;
    int64_t solver_iterations = 100;
    int64_t max_depth = 4;
    int64_t pre_smooth_iterations = 1;
    int64_t post_smooth_iterations = 1;
    double view_scale_min = 0.0;
    double view_scale = 1.0;
    double view_temperature_scale = 4000.0;
    View_Axis view_axis = View_Axis::Y;
    View_Palette view_palette = View_Palette::Greyscale;
    double view_slice_position = 50.0;
    bool show_bbox = false;
    int64_t show_field = int64_t(Show_Field_Type::None);
    bool show_shapes = true;
    bool show_backplates = true;
    bool show_simulation = true;
    bool show_masking = false;
    bool show_vertex_color = false;
    bool accelerator = true;
    bool mip_accelerator = true;
    bool display_r = true;
    bool display_g = true;
    bool display_b = true;
    bool display_a = true;

    bool operator==(const Project_Settings&) const = default;
};

// The one constant record of defaults: a new project copies it, and the
// settings window's "Reset To Defaults" copies it again.
const Project_Settings& default_project_settings();

// [SECTION] Settings field tables
// One row per field of a settings record, in declaration order. The row's
// type is derived from the C++ field type, so a row cannot disagree with its
// field; only the name is written by hand (tests compare the key list).

enum class Settings_Field_Type { Bool, I64, F64, F64_2, String, Enum, Record };

struct Settings_Record_Info;

struct Settings_Field_Info {
    const char* name;
    Settings_Field_Type type;
    void* (*field)(void* record); // the field inside a record of the table's type
    std::span<const char* const> enum_names; // Enum: value names, value = index
    uint32_t enum_size = 0;                  // Enum: storage bytes (1 or 8)
    const Settings_Record_Info* record = nullptr; // Record: the nested table
};

struct Settings_Record_Info {
    const char* name;
    std::span<const Settings_Field_Info> fields;
};

extern const Settings_Record_Info RENDER_QUALITY_SETTINGS_INFO;
extern const Settings_Record_Info PROJECT_SETTINGS_INFO;

// An enumeration field's value as i64, and setting it (at its storage width).
int64_t settings_enum_get(const Settings_Field_Info& f, const void* record);
void settings_enum_set(const Settings_Field_Info& f, void* record, int64_t value);

// [SECTION] Project

// A pending animation load of an Import node: the asset handle of the file.
struct Animation_Request {
    uint64_t asset = 0;
    bool clean = false; // a clean reload was asked for
};

struct Camera_Transition {
    bool active = false;
    double start_time = 0; // UI clock
    double pivot[3] = {};
    double start_distance = 0, start_pitch = 0, start_yaw = 0, start_roll = 0;
    double target_distance = 0, target_pitch = 0, target_yaw = 0, target_roll = 0;
};

enum class Viewport_Tab : int64_t { Viewport = 0, Render = 1, Export = 2, Debug = 3 };

struct Project {
    graph::Graph_Context* graph = nullptr; // owned
    graph::Node* default_camera = nullptr;  // a Camera node outside the graph; owned
    uint64_t current_camera_id = 0;         // the camera the viewport looks through
    std::string path;                       // empty: never saved, or from the recovery file
    bool playing = false;
    double time = 0;           // seconds
    double last_step_time = 0; // simulator time seen by the last step that advanced `time`
    Project_Settings settings;
    Undo_Context undo;
    // The serial of the undo entry the project was last loaded or saved at.
    int64_t saved_serial = 0;
    std::string version; // the application version that last wrote the project
    std::map<uint64_t, Animation_Request> animation_requests; // by Import node id
    Camera_Transition camera_transition;
    Viewport_Tab viewport_tab = Viewport_Tab::Viewport;
};

// The project has unsaved changes while the current undo entry is not the
// one it was loaded or saved at.
bool project_has_unsaved_changes(const Project& project);
// Called after the project was written to its file (or loaded).
void project_mark_saved(Project& project);

// "Untitled" without a path; otherwise the file name cut before its first ".".
std::string get_project_short_name(const Project& project);

// [SECTION] Time

// The length of one simulation frame for a simulation rate in Hz: the rate
// counts as at least 1 (and a rate that is no number as 1).
double frame_time_for_rate(double timestep);

// Wraps `time` into the loop region once it reaches the region's end. A region
// whose end is not after its start (or that is not finite) does not wrap, so
// time runs on as with the loop off instead of becoming no number.
double loop_time(double time, const double loop_region[2]);

// The time part of a step: with `sync` the project time follows the
// simulator's clock; otherwise each change of the simulator time advances it
// by `frame_time`. Then the loop region applies. Nothing happens while paused.
void advance_project_time(Project& project, double simulator_time, bool sync, double frame_time);

// [SECTION] Project metadata

// Entries in the file form; strings and enumeration names were written into
// the blob as they were added.
struct Project_Metadata_List {
    std::vector<std::string> keys;
    std::vector<serialize::Parameter_Value> values;
};

// Appends one entry per field of `info` in declaration order under
// prefix + field name; a nested record gets a marker entry with no value and
// then its own fields under the marker's key + ".".
void serialize_project_struct_value(serialize::Writer& w, Project_Metadata_List& entries, const void* value,
                                    const Settings_Record_Info& info, std::string_view prefix);
// Assigns the entries whose key is prefix + a field name and whose value type
// fits that field; everything else is ignored, so fields keep their values.
// A nested record is read when its marker entry is present.
void assign_value(std::span<const serialize::Raw_Entry> entries, void* target, const Settings_Record_Info& info,
                  std::string_view prefix);

// The default camera's stored values, in entry order.
enum class Camera_Value { Position, Yaw, Pitch, Roll, Field_Of_View, Orthographic_Width, Distance, Count };

// The stored default camera, as its entries carry it.
struct Default_Camera_Values {
    double position[3] = {};
    double yaw = 0, pitch = 0, roll = 0; // degrees
    double field_of_view = 0, orthographic_width = 0, distance = 0;
    uint64_t id = 0;
};

// The project-level metadata of a project file: version, settings, then the
// default camera when there is one (`camera` not null) and the camera choice.
// The same calls in both writer passes; the writing pass stores the array in
// the header.
void write_project_metadata(serialize::Writer& w, const Project_Settings& settings,
                            const Default_Camera_Values* camera, uint64_t current_camera_id);

// What a project file's metadata holds; fields without a usable entry keep
// the values they had.
struct Project_Metadata {
    Project_Settings settings;
    std::string version;
    Default_Camera_Values camera;
    bool camera_has[size_t(Camera_Value::Count)] = {}; // which of `camera`'s values were stored
    uint64_t camera_id = 0;         // 0: none stored
    uint64_t current_camera_id = 0; // 0: none stored
};
void read_project_metadata(std::span<const serialize::Raw_Entry> entries, Project_Metadata& out);

} // namespace app
