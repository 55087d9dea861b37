#pragma once
// The configuration record and config.ini: every preference of the program,
// read once at start-up (`load_config`) and written at a normal exit
// (`save_config`), and also during the session: when Preferences closes or a
// layout, a key binding or the recent list changes, and shortly after any
// other change (`step_config_save`, app/shell.h), so a crash or a kill
// loses none of them. In between the
// program reads and changes the fields of `Config` directly.
//
// [SECTION] Records
// [SECTION] Values owned elsewhere
// [SECTION] Loading and saving
// [SECTION] Helpers

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/camera_settings.h"
#include "app/core/project.h"
#include "color_gradient/color_gradient.h"
#include "ini/ini.h"
#include "qui2/panel_tree/panel_tree.h"

namespace app {

// [SECTION] Records

enum class Last_Directory_Type : int32_t {
    Project, Backplate, Vector_Field, Animation, Export_Image, Export_Vdb, Color_Gradient, Count
};

// Enumerator names as "Last Directories" stores them.
inline constexpr std::string_view last_directory_type_names[] = {
    "Project", "Backplate", "Vector_Field", "Animation", "Export_Image", "Export_Vdb", "Color_Gradient",
};
static_assert(std::size(last_directory_type_names) == size_t(Last_Directory_Type::Count));

struct User_Variable {
    std::string name;
    std::string value;
};

struct Image_Dimension_Preset {
    std::string name;
    int64_t width = 0; // pixels
    int64_t height = 0;
};

// The main window's panel tree: one root handle byte and 64 nodes of 5 bytes.
inline constexpr size_t PANEL_TREE_SIZE = qui2::panel_tree::STORED_LAYOUT_SIZE;
static_assert(PANEL_TREE_SIZE == 321);
inline constexpr size_t LAYOUT_SLOT_COUNT = 4;
inline constexpr size_t MAX_RECENT_PROJECTS = 100;

// The viewport's render quality before config.ini is read.
inline constexpr Render_Quality_Settings VIEWPORT_RENDER_QUALITY_START = {
    .lighting_quality = 1,
    .checkerboard_rendering = true,
    .disable_checkerboard_part = true,
    .raymarch_tricubic = true,
    .raymarch_tricubic_smoke = true,
    .raymarch_tricubic_shadows = true,
    .raymarch_tricubic_intensity = 1.0,
    .raymarch_tricubic_ambient = true,
    .raymarch_HQgradients = false,
    .raymarch_step_len = 1.0,
    .raymarch_dithering = true,
    .raymarch_dithering_intensity = 1.0,
    .SDF_aa = SDF_Aa_Mode::FXAA,
    .SOIT_quality = SOIT_Quality::Low,
};

// Member initialisers are the start values; everything not listed starts
// zero or empty. Start-up sets `app_folder` and `graph_tree_split` (0.2) and
// builds the default panel tree before `load_config`.
struct Config {
    void* platform = nullptr; // the platform layer's state, set by start-up
    std::string app_folder;   // folder of the executable: the updater; config.ini and state unless set below
    // Where config.ini and the state files (the recovery file, the export
    // sentinel) live when not in `app_folder` (an installed program's
    // folder is not writable); empty: `app_folder`.
    std::string config_folder;
    std::string state_folder;
    std::string window_to_open; // a window the main window opens on its next frame, then clears

    std::vector<std::string> recent_projects; // oldest first, at most MAX_RECENT_PROJECTS
    std::array<std::string, size_t(Last_Directory_Type::Count)> last_directories;
    ini::Color_List recent_colors;
    ini::Color_List saved_colors;
    int64_t color_picker_show_saved = 0; // 1 while the colour picker shows the saved colours
    std::vector<color_gradient::Color_Gradient> saved_gradients;

    qui2::panel_tree::Panel_Tree panel_tree; // the one panel tree of the main window
    std::array<std::string, LAYOUT_SLOT_COUNT> layouts; // base64 of a panel tree, or empty
    int64_t layout_index = 0;
    double graph_tree_split = 0.0;

    bool debug = false;
    bool show_startup = false;
    bool show_preset_browser = false;
    bool show_viewport_stats = false;
    bool show_viewport_icons = false;
    bool show_viewport_camera_gizmo = false;
    bool show_viewport_manipulator_switcher = false;
    bool show_floating_viewport = false;
    bool show_modulator_output = false;
    bool show_graph_tree = false;
    bool add_key_on_timeline_override = false;
    Render_Quality_Settings viewport_render_quality = VIEWPORT_RENDER_QUALITY_START;
    bool enable_midi_support = false;
    bool capture_show_crop_handles = false;
    bool timeline_autokey = false;
    bool export_warn_on_overwrite = false;
    bool play_on_load = false;
    bool vsync = false;
    bool unlit = false;

    // Saved window placement, applied by the step callback. `save_config`
    // writes these fields: shutdown copies the window's state into them first.
    bool maximized = false;
    int32_t x = 0, y = 0, width = 0, height = 0; // pixels, of the restored window
    int32_t display_config = 0; // display-layout fingerprint of the placement (a u32 kept in 32 bits)

    bool sync_timeline_to_sim = false;
    bool enable_smooth_ui = false;
    int64_t max_undo_history = 0; // steps, 128..65536 once loaded
    std::string autoload;
    std::string template_project;
    double frame_limit = 0.0;                // frames per second, 0 unlimited
    double recovery_autosave_interval = 0.0; // seconds, 0 or less: no autosave
    double last_autosave_time = 0.0;         // wall-clock seconds since 1970; not in the file
    bool use_frame_units = false;
    double manip_scale = 0.0;
    int64_t midi_port = 0;
    std::vector<User_Variable> user_variables;
    std::vector<Image_Dimension_Preset> image_dimension_presets;
    std::string last_update_available_version; // the version whose update popup was answered
    std::string old_mirevale_path;
    Camera_Control_Settings camera = default_camera_control_settings;
    std::string post_export_command;

    // Run state kept with the configuration, never stored.
    bool update_available = false;     // the update check found an update (menu bar notice)
    bool commandline_export = false;   // an argument begins with "--export": no recovery autosave
    bool recovery_question_open = false; // autosave is paused until the user answers
    double saved_autosave_interval = 0;  // the interval kept aside meanwhile
    // This session may write and remove the recovery file: no file was there
    // at start-up, or the user answered the question about it.
    bool owns_recovery_file = false;
    // The current work came from the recovery file and has not been saved
    // since: the file is its only copy and stays at exit.
    bool recovered_project_unsaved = false;
    // A quit signal ended the session with unsaved changes, which were
    // written to the recovery file: it stays at exit for the next start.
    bool unsaved_work_in_recovery_file = false;
};

// The one process-wide record.
Config& config();

// [SECTION] Values owned elsewhere
// Three keys act on the toolkit and the platform layer, "Shortcuts" on the
// toolkit's shortcut registry, and the scale rule needs the display. The
// caller hands them over here: `load_config` fills the outputs, which
// start-up applies; `save_config` reads the inputs.

struct Shortcut_Binding {
    std::string key_stroke; // "Ctrl+Shift+S"; lower case when read back
    std::string command;
};

struct Config_Host {
    // In (both): the horizontal DPI of display 0, 0 when unknown.
    double display_dpi = 96.0;
    // Load: out, "content_scale" as the file held it. Save: in, written back
    // while the DPI is unknown, so the stored ui_scale still counts on the
    // next start on a real display.
    double stored_content_scale = 1.0;
    // Load: out, the factor by which the style is scaled once. Save: in,
    // the style's current scale.
    double ui_scale = 1.0;
    bool use_middle_click_emulation = true; // the toolkit Io field
    double debug_sleep = 0.0;               // the platform layer's sleep seconds
    // Load: out, the file's bindings in file order (empty when the file has
    // none: the defaults then stand). Save: in, the registry's bindings in
    // registration order.
    std::vector<Shortcut_Binding> shortcuts;
    // Asked for the swap interval after loading (-1 adaptive, 0 off); may be null.
    void (*set_swap_interval)(int interval) = nullptr;
};

// [SECTION] Loading and saving

// Reads config.ini at `path` into `config` and `host`. A missing or
// unreadable file leaves every key at its default. Logs "Trying to load
// config file: <path>" and "Loaded config".
void load_config(Config& config, Config_Host& host, std::string_view path);
// The same, from a document already parsed.
void load_config_from_ini(Config& config, Config_Host& host, const ini::Ini& ini);
// Start-up's reading of config.ini: the values start-up sets first (the
// graph tree split 0.2, the default panel layout), then `load_config`, so
// that a file without them keeps these.
void load_startup_config(Config& config, Config_Host& host, std::string_view path);

// The whole text of config.ini for `config` and `host` (the active layout
// slot's text is the panel tree as it is now). Changes nothing: the session
// makes it a few times a second to see whether a setting changed.
std::string config_to_text(const Config& config, const Config_Host& host);
// Writes config.ini atomically (temporary file and rename): a failed write
// leaves the previous file. Logs "Saving to config file: <path>"; returns
// false (and logs an error) when the file could not be written.
bool save_config(const Config& config, const Config_Host& host, std::string_view path);
// The same with a text made already (`config_to_text`).
bool write_config_text(std::string_view path, std::string_view text);

// [SECTION] Helpers

// The path of config.ini in the application folder.
std::string config_path(const Config& config);
// The folder of the recovery file and the export sentinel.
const std::string& state_folder(const Config& config);

// [SECTION] Ranges
// Every number config.ini holds has a range, all of them in one table. A
// number outside it is not taken: the key gets its default (Default), or,
// for the keys that have always been held to their range, the nearer end
// (Clamp); a list entry holding one is left out (Skip). Each is reported
// with a warning naming the section, the key and the range.

enum class Range_Rule : uint8_t { Default, Clamp, Skip };

struct Config_Number_Range {
    std::string_view section; // as written ("General"); found in any case
    std::string_view key;     // "preset%d" and "color%d" stand for every number
    double min, max;          // both ends included
    Range_Rule rule;
};

std::span<const Config_Number_Range> config_number_ranges();

// The UI scale a display or the file may give; the ui_scale key's range.
inline constexpr double UI_SCALE_FACTOR_MIN = 0.25;
inline constexpr double UI_SCALE_FACTOR_MAX = 8.0;

// The UI scale factor: the stored ui_scale when the stored content scale
// equals the display's (both rounded to three decimals), otherwise the
// display's content scale (DPI / 96). An unknown DPI (0) keeps the stored
// ui_scale; a factor outside UI_SCALE_FACTOR_MIN to UI_SCALE_FACTOR_MAX
// (not a number, 0, negative, or a display that reports a DPI no display
// has) becomes 1.
double ui_scale_factor(double stored_ui_scale, double stored_content_scale, double display_dpi);
// The "content_scale" that save_config writes: the display's DPI / 96, or the
// stored value while the DPI is unknown.
double saved_content_scale(const Config_Host& host);

// The style scaled by the UI scale factor: a size becomes value x factor
// rounded to the nearest integer (halves away from zero), and a result
// below 2 becomes 1; a font size is rounded the same way with no lower limit.
double scaled_style_size(double value, double factor);
double scaled_font_size(double value, double factor);

// Makes `path` absolute, removes an equal entry, appends it, and drops the
// oldest beyond MAX_RECENT_PROJECTS. A path that cannot be made absolute is
// ignored.
void update_recent_projects(Config& config, std::string_view path);

// The base64 text of a panel tree up to its last non-zero byte after the root
// byte; all 321 bytes when no node byte is set (never empty).
std::string encode_panel_tree(const std::array<uint8_t, PANEL_TREE_SIZE>& tree);
// Decodes a layout text into `tree`: zeroed, then the first 321 decoded
// bytes at most. False (tree untouched) for text that is not valid base64.
bool decode_panel_tree(std::string_view text, std::array<uint8_t, PANEL_TREE_SIZE>& tree);

// Enumerator names as config.ini stores them.
std::string_view sdf_aa_mode_name(SDF_Aa_Mode mode);
std::string_view soit_quality_name(SOIT_Quality quality);

} // namespace app
