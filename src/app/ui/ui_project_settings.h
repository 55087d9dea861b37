#pragma once
// The "Project Settings" window: edits the open project's settings in place
// (no apply or cancel step) and offers the project-wide actions: a read-only
// copy, favouriting the parameters changed against a reference project, a
// CSV list of the parameters changed against the default project, random
// values for every seed parameter, the reset to defaults, and the notes.
//
// The settings rows are tables (`Settings_Row`) that the preferences'
// viewport-quality section draws too.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/random.h"
#include "qui2/qui.h"
#include "qui2/search.h"

namespace graph {
struct Graph_Context;
struct Node;
} // namespace graph

namespace app {

struct Project;

// [SECTION] Settings rows

enum class Settings_Row_Kind : uint8_t {
    Number,     // an integer in a typed box, written back truncated toward zero
    Slider,     // a real on a linear slider
    Check,      // a bool with an "Enabled" check box
    Enum,       // a drop-down of prettified enumerator names, filtered like the rest
    Plain_Enum, // a drop-down of the enumeration, shown whatever the search text
};
// How the field is stored: enumerations by their width.
enum class Settings_Field : uint8_t { Bool, I64, F64, U8 };

struct Settings_Row {
    std::string_view label;
    Settings_Row_Kind kind = Settings_Row_Kind::Check;
    Settings_Field type = Settings_Field::Bool;
    void* (*field)(void* record) = nullptr; // the field inside the table's record
    double min = 0, max = 0;
    std::span<const std::string_view> names = {}; // enumerator names of Enum and Plain_Enum rows
    std::string_view id = {};                     // the drop-down's id of a Plain_Enum row
};

// Rows over a `Render_Quality_Settings` record: the project's export quality
// (no checkerboard rows) and the viewport quality of the preferences (with
// them, after the first row).
std::span<const Settings_Row> export_quality_rows();
std::span<const Settings_Row> viewport_quality_rows();
// Rows over `Project_Settings`.
std::span<const Settings_Row> advanced_rows();
std::span<const Settings_Row> visualization_rows();

// Whether the row is shown for the search text, and its label's highlights.
// Plain enum rows are always shown, without highlights.
qui2::Search_Match_Result settings_row_match(const Settings_Row& row, std::string_view filter);
// The row's value as a number (bools 0 / 1, enumerations their index).
double settings_row_value(const Settings_Row& row, void* record);
// Stores a value the user entered: integers truncated toward zero.
void set_settings_row_value(const Settings_Row& row, void* record, double value);
// Draws the row (two cells: label, widget) when it is shown; true when the
// user changed the value.
bool draw_settings_row(qui2::Context& ctx, const Settings_Row& row, void* record, std::string_view filter);

// [SECTION] Actions

// A parameter label holds the word "seed": "seed" (any case) with the start
// or end of the label, NUL, tab, space, ',', '.' or '_' on either side.
bool is_seed_label(std::string_view label);
// Random components for one parameter: four uniform draws, the first 1 to 4
// of them set through the parameter's normalised range. Parameters without
// a normalised form (strings among them) are left as they are.
void randomize_parameter_value(graph::Node* node, int64_t index, base::Pcg32& random);
// Every seed parameter of every node, in graph order.
void randomize_all_seeds(graph::Graph_Context& graph, base::Pcg32& random);

// One line "<node type>, <tab>, <parameter>\n" per parameter of `graph` that
// differs from `reference`, in the comparison's order; no header, no quoting.
std::string changed_parameters_csv(graph::Graph_Context& graph, graph::Graph_Context& reference);
// Writes the CSV of the changes against the built-in default project to
// `path` (the whole file). A failed write is reported with an error dialog;
// false then.
bool export_changed_parameters_csv(graph::Graph_Context& graph, std::string_view path);

// Loads the project file and favourites every parameter of `project` that
// differs from it; a file that cannot be read shows "Project Error".
void favorite_changes_from_project_file(Project& project, std::string_view path);

// The reset dialog's callback: "Confirm" (0) copies the default settings
// over the open project's, every field included.
void on_confirm_reset_project_settings(int64_t button, base::Context& context);
// Queues the reset dialog.
void ask_reset_project_settings();

// [SECTION] The window

inline constexpr std::string_view PROJECT_SETTINGS_TITLE = "Project Settings";

// The settings search text, kept for the run.
std::string& project_settings_search_text();

// The window `title`, drawn only while open; it serves "open-project-settings".
void ui_project_settings(qui2::Context& ctx, std::string_view title);
// The Renderer section, inside the section pane.
void ui_project_settings_renderer(qui2::Context& ctx, Project& project);

} // namespace app
