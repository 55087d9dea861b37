#pragma once
// The open document: the node graph with its default camera, the project
// time and playing state, the per-project settings and the undo history; and
// the project file operations around the project image.
//
// The settings are stored in the image's project-level metadata by walking
// the settings records' field tables (MV_RECORD), one entry per field in
// declaration order, so a new settings field needs no file code:
//   "mirevale_version"                      string "0.7.5.11"
//   "project.<field>"                       value by field type
//   "project.export_quality"                marker of the nested record (no value)
//   "project.export_quality.<field>"        its fields
//   "default-camera.<...>"                  the default camera (see project.cpp)
//
// [SECTION] Settings records
// [SECTION] Project
// [SECTION] Project files
// [SECTION] Time, camera and undo
// [SECTION] Project metadata

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/core/undo.h"
#include "graph/graph.h"
#include "graph/registry.h"
#include "serialize/entry.h"
#include "serialize/graph_io.h"
#include "serialize/reader.h"
#include "serialize/writer.h"

namespace app {

// [SECTION] Settings records

using graph::View_Axis;
using graph::View_Palette;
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

// The values the render-quality numbers may take (the project settings'
// rows offer these); a project file or config.ini holding another gets the
// default instead.
struct Quality_Bounds {
    double min, max;
};
inline constexpr Quality_Bounds LIGHTING_QUALITY_BOUNDS{0, 3};
inline constexpr Quality_Bounds TRICUBIC_INTENSITY_BOUNDS{0, 1};
inline constexpr Quality_Bounds STEP_LEN_BOUNDS{0.1, 2.5};
inline constexpr Quality_Bounds DITHERING_INTENSITY_BOUNDS{0, 2.5};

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

} // namespace app

template <> struct graph::Enum_Traits<app::SDF_Aa_Mode> {
    static constexpr std::string_view type_name = "SDF_Aa_Mode";
    static constexpr std::array<std::string_view, 2> names = {"None", "FXAA"};
};
template <> struct graph::Enum_Traits<app::SOIT_Quality> {
    static constexpr std::string_view type_name = "SOIT_Quality";
    static constexpr std::array<std::string_view, 2> names = {"Low", "High"};
};

namespace app {

MV_RECORD(Render_Quality_Settings, lighting_quality, checkerboard_rendering, disable_checkerboard_part,
          raymarch_tricubic, raymarch_tricubic_smoke, raymarch_tricubic_shadows, raymarch_tricubic_intensity,
          raymarch_tricubic_ambient, raymarch_HQgradients, raymarch_step_len, raymarch_dithering,
          raymarch_dithering_intensity, SDF_aa, SOIT_quality)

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

MV_RECORD(Project_Settings, loop_region, loop, frames_per_second, notes_text, show_notes_on_open, read_only,
          export_quality, view_upscale, multigrid_iterations, solver_iterations, max_depth, pre_smooth_iterations,
          post_smooth_iterations, view_scale_min, view_scale, view_temperature_scale, view_axis, view_palette,
          view_slice_position, show_bbox, show_field, show_shapes, show_backplates, show_simulation, show_masking,
          show_vertex_color, accelerator, mip_accelerator, display_r, display_g, display_b, display_a)

// The one constant record of defaults: a new project copies it, and the
// settings window's "Reset To Defaults" copies it again.
const Project_Settings& default_project_settings();

// [SECTION] Project

// Where an Import node's scene file stands: the asset of its file and
// whether that asset has been imported (app/core/animation_handler.h).
struct Animation_Import_State {
    uint64_t asset = 0;        // the asset cache's handle of the file
    int64_t pins_initialised = 0; // 1 once the parameter editor has set up the selected-pin entries
    bool imported = false;
    bool failed = false; // the file did not load: nothing more is tried for this entry
    bool pick_waiting = false; // a file the user picked that could not be loaded yet (no asset)
};

struct Camera_Transition {
    bool active = false;
    double start_time = 0; // UI clock
    double pivot[3] = {};
    double start_distance = 0, start_pitch = 0, start_yaw = 0, start_roll = 0;
    double target_distance = 0, target_pitch = 0, target_yaw = 0, target_roll = 0;
};

enum class Viewport_Tab : int64_t { Viewport = 0, Render = 1, Export = 2, Debug = 3 };

// The default camera's stored values, in entry order.
enum class Camera_Value { Position, Yaw, Pitch, Roll, Field_Of_View, Orthographic_Width, Distance, Count };

// The stored default camera, as its entries carry it.
struct Default_Camera_Values {
    double position[3] = {};
    double yaw = 0, pitch = 0, roll = 0; // degrees
    double field_of_view = 0, orthographic_width = 0, distance = 0;
    uint64_t id = 0;
};

// What the project file keeps beside the graph: the settings, the default
// camera and the camera the viewport looks through. None of it is in the
// undo history (undo and redo replace the graph only), but a change of any
// of it is a change the file does not have yet.
struct Project_Level_State {
    Project_Settings settings;
    Default_Camera_Values camera;
    uint64_t current_camera_id = 0;
};

struct Project {
    graph::Graph_Context* graph = nullptr; // owned
    // A Camera node outside the graph; owned. Null only when the registry
    // holds no Camera type (test registries).
    graph::Node* default_camera = nullptr;
    uint64_t current_camera_id = 0; // the camera the viewport looks through
    std::string path;               // empty: never saved
    // The project's own file as a recovery image names it (absolute); empty
    // for any other image. A project recovered from the image takes it as
    // its path again.
    std::string recorded_path;
    bool playing = false;
    double time = 0;           // seconds
    double last_step_time = 0; // simulator time seen by the last step that advanced `time`
    Project_Settings settings;
    Undo_Context undo;
    // The serial of the undo entry the project was last loaded or saved at,
    // and what it had beside the graph then.
    int64_t saved_serial = 0;
    Project_Level_State saved_level_state;
    std::string version; // the application version that last wrote the project
    // By Import node id; entries are never removed.
    std::unordered_map<uint64_t, Animation_Import_State> animation_import_states;
    Camera_Transition camera_transition;
    Viewport_Tab viewport_tab = Viewport_Tab::Viewport;
    // Set once the graph editor has brought the whole graph into view, the
    // first time it shows this project (project files keep no graph view).
    bool graph_view_framed = false;
    const graph::Registry* registry = nullptr; // the node types the graph is made of
};

// What a new project takes from the configuration.
struct Project_Options {
    bool play_on_load = true;
    int64_t max_undo_history = 1024;
    int64_t max_undo_bytes = DEFAULT_MAX_UNDO_BYTES; // what the undo snapshots may hold together
    const graph::Registry* registry = nullptr; // null: the process-wide registry
};

// The project record around a graph (which it takes over).
Project* new_project_with_graph(graph::Graph_Context* graph, const Project_Options& options = {});
void delete_project(Project* project);
// A number that changes whenever a project's graph is freed or replaced
// (undo, redo, and delete_project, which every open, new and recovery goes
// through): whoever holds pointers into a graph between frames compares it
// to learn that they died.
uint64_t project_graph_generation();

// The project has unsaved changes while the current undo entry is not the
// one it was loaded or saved at, or while its settings, default camera or
// camera choice differ from what it had then (the camera's stored values
// bit for bit, so an angle that is no number still equals itself).
bool project_has_unsaved_changes(const Project& project);
// The project's state beside the graph as the file would store it now.
Project_Level_State project_level_state(const Project& project);
// Called after the project was written to its file (or loaded). An edit
// still waiting for its undo snapshot (input inside the idle window) is
// committed first, so the saved entry is the state that was written; the
// state beside the graph is noted as it was written.
void project_mark_saved(Project& project);
// Commits an edit still waiting for its undo snapshot (the input that made
// it has not rested yet, or there was no input at all): whoever asks whether
// the project has unsaved changes before replacing or closing it calls this
// first. True when a snapshot was added.
bool commit_pending_project_edits(Project& project);
// The project counts as changed until it is next saved (whatever is undone):
// for a project whose only copy is not a project file (the recovery file).
void project_mark_unsaved(Project& project);

// "Untitled" without a path; otherwise the file name cut before its first ".".
std::string get_project_short_name(const Project& project);

// [SECTION] Project files

struct Project_Load {
    Project* project = nullptr; // null on any error
    serialize::Reader_Error error = serialize::Reader_Error::None;
    // What the reader could not use and left out of the project (and the
    // next save will not have): the project commands and the command line
    // tell the user with `project_load_warning`.
    serialize::Read_Report left_out;
};

// The detail of the load error dialog: "The project \"<path>\" was unable
// to load." and, after a blank line, what the error means as a sentence.
std::string project_load_error_detail(std::string_view path, serialize::Reader_Error error);

// "Some items of the project could not be read and were left out: 2 unknown
// parameters, 1 refused link." Empty when nothing was left out.
std::string project_load_warning(const Project_Load& load);

// A complete project from an image whose header passed the test. On an
// error no project is returned and nothing else happens.
Project_Load load_project_internal(const serialize::Reader& reader, const Project_Options& options = {});
// Reads the file and builds the project; `Invalid_Path` when it cannot be read.
Project_Load load_project_from_file(std::string_view path, const Project_Options& options = {});
// The project's part of a writer pass: graph, groups, project metadata
// (with `recorded_path`, the project's own file, in a recovery image).
void serialize_project(serialize::Writer& w, const Project& project, std::string_view recorded_path = {});
// Writes the project file atomically (a temporary file beside it, flushed,
// then renamed over it): on any failure the old file is left as it was and
// the result is false. `version` becomes the running version on success.
bool dump_project(Project& project, std::string_view path);
// The same for the recovery file, which also names the project's own file
// (made absolute), so that the recovered project is that file's again.
bool dump_recovery_project(Project& project, std::string_view path);
// The undo snapshot form of the project's graph: no project metadata, no
// string sharing. Empty when it could not be written.
std::vector<uint8_t> write_graph_snapshot(const Project& project);

// [SECTION] Time, camera and undo

// The length of one simulation frame for a simulation rate in Hz: the rate
// counts as at least 1 (and a rate that is no number as 1).
double frame_time_for_rate(double timestep);
// 1 / max(timestep, 1) of the single enabled Simulation node, else 1/60 s.
double get_frame_time(const Project& project);

// Wraps `time` into the loop region once it reaches the region's end. A region
// whose end is not after its start (or that is not finite) does not wrap, so
// time runs on as with the loop off instead of becoming no number.
double loop_time(double time, const double loop_region[2]);

// The time part of a step: with `sync` the project time follows the
// simulator's clock; otherwise each change of the simulator time advances it
// by `frame_time`. Then the loop region applies. Nothing happens while paused.
void advance_project_time(Project& project, double simulator_time, bool sync, double frame_time);
struct Animation_Import_Target;

// Advances the time when playing (one frame per change of the simulator
// time, or the simulator's own time with `sync`), then `update_project`.
void step_project(Project& project, double simulator_time, bool sync, Animation_Import_Target* imports = nullptr);
// Evaluates the graph at the project time; then, given where imports go,
// every enabled Import node brings in its scene file (update_node_animation).
void update_project(Project& project, Animation_Import_Target* imports = nullptr);

// The camera that renders: the node selected alone when it is a Camera; the
// Camera upstream of the selected Render node; else the Camera upstream of
// the single enabled Render node; else none.
graph::Node* get_current_camera_node(const Project& project);
// The camera the viewport looks through: the graph's Camera with
// `current_camera_id`, else the default camera.
graph::Node* get_viewport_camera_node(const Project& project);

// The undo history's view of the project: snapshots of the graph; restoring
// replaces the graph wholesale and keeps the node selected alone.
Undo_Document project_undo_document(Project& project);
// The per-frame driver (called while no widget is active and no export runs).
bool handle_project_undo_redo(Project& project, const Undo_Frame_Input& input);

// [SECTION] Project metadata

// Entries in the file form; strings and enumeration names were written into
// the blob as they were added.
struct Project_Metadata_List {
    std::vector<std::string> keys;
    std::vector<serialize::Parameter_Value> values;
};

// Appends one entry per field of `type` in declaration order under
// prefix + field name; a nested record gets a marker entry with no value and
// then its own fields under the marker's key + ".". A field type the file
// cannot hold is a programming error.
void serialize_project_struct_value(serialize::Writer& w, Project_Metadata_List& entries, const void* value,
                                    const graph::Type_Info& type, std::string_view prefix);
// Assigns the entries whose key is prefix + a field name and whose value type
// fits that field; everything else is ignored, so fields keep their values.
// A nested record is read when its marker entry is present.
void assign_value(std::span<const serialize::Raw_Entry> entries, void* target, const graph::Type_Info& type,
                  std::string_view prefix);

// The camera node's fields behind each value ("exposed.position", ...,
// "distance"), and moving values between a camera node and the record.
// Fields the camera's record does not have are left out.
Default_Camera_Values camera_values_of(graph::Node* camera, const graph::Registry& registry);
void apply_camera_values(graph::Node* camera, const Default_Camera_Values& values, const bool has[],
                         const graph::Registry& registry);

// The project-level metadata of a project file: version, settings, then the
// default camera when there is one (`camera` not null) and the camera choice,
// and last, when not empty, the project's own file a recovery image names
// (RECORDED_PATH_KEY). The same calls in both writer passes; the writing
// pass stores the array in the header.
void write_project_metadata(serialize::Writer& w, const Project_Settings& settings,
                            const Default_Camera_Values* camera, uint64_t current_camera_id,
                            std::string_view recorded_path = {});
inline constexpr std::string_view RECORDED_PATH_KEY = "recovery.project_path";

// What a project file's metadata holds; fields without a usable entry keep
// the values they had.
struct Project_Metadata {
    Project_Settings settings;
    std::string version;
    Default_Camera_Values camera;
    bool camera_has[size_t(Camera_Value::Count)] = {}; // which of `camera`'s values were stored
    uint64_t camera_id = 0;         // 0: none stored
    uint64_t current_camera_id = 0; // 0: none stored
    std::string recorded_path;      // empty: none stored, or not an absolute path
};
void read_project_metadata(std::span<const serialize::Raw_Entry> entries, Project_Metadata& out);
// Stored settings that would break the program later (a frame rate of 0 or
// no number, a loop region or view value that is no number, a count below
// zero, a field view outside its list) are reset to their defaults, each with
// a log line. True when something was reset.
bool sanitize_project_settings(Project_Settings& settings);

} // namespace app
