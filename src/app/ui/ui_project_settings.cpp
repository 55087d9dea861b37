/*
 * Draws the project settings window, whose three sections hold project actions, renderer settings
 * and the notes editor. Renderer settings are described by tables of Settings_Row: a row turns a
 * record pointer into the address of one field, and shared code reads, draws and writes that field
 * through a double. The widgets edit the open project's settings directly, with no apply step. The
 * comparison actions load a second project as reference, compare its graph with the open one and
 * delete it again. Resetting goes through a dialog whose callback replaces the settings.
 */
#include "app/ui/ui_project_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/core/app_state.h"
#include "app/core/default_project.h"
#include "app/core/dialog.h"
#include "app/core/project.h"
#include "app/core/project_commands.h"
#include "app/core/ui_state.h"
#include "graph/evaluate.h"
#include "graph/graph.h"
#include "graph/parameters.h"
#include "platform/platform.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/popup.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/search_box.h"
#include "qui2/shortcuts.h"
#include "qui2/split_view.h"
#include "qui2/textbox.h"
#include "qui2/widgets.h"
#include "qui2/window.h"
#include "serialize/format.h"

// [SECTION] Row tables
// [SECTION] Drawing rows
// [SECTION] Seeds
// [SECTION] Changed parameters
// [SECTION] Reset
// [SECTION] The window

namespace app {

using qui2::Color_Id;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;
using Kind = Settings_Row_Kind;
using Field = Settings_Field;

// [SECTION] Row tables

namespace {

// The lambda captures nothing, so it converts to a plain function pointer that a constant table
// can hold. The cast is unchecked: a row made with this macro must be given a
// Render_Quality_Settings record, and its Field tag must agree with the member's real type.
#define MV_QUALITY_FIELD(name) [](void* r) -> void* { return &static_cast<Render_Quality_Settings*>(r)->name; }
#define MV_SETTINGS_FIELD(name) [](void* r) -> void* { return &static_cast<Project_Settings*>(r)->name; }

// In these name lists the position is the stored value, so reordering or inserting a name changes
// what an already stored number selects.
constexpr std::string_view sdf_aa_names[] = {"None", "FXAA"};
constexpr std::string_view soit_quality_names[] = {"Low", "High"};
constexpr std::string_view show_field_names[] = {"None",  "Velocity",    "Smoke",
                                                 "Temperature", "Flames", "Fuel",
                                                 "Divergencee", "Velocity_Magnitude", "Vorticity"};
// Stops the build when a field type is added without a name. It compares the counts, not the
// order.
static_assert(std::size(show_field_names) == size_t(Show_Field_Type::Count));
constexpr std::string_view view_axis_names[] = {"X", "Y", "Z"};
constexpr std::string_view view_palette_names[] = {"Greyscale", "Rainbow", "Fire"};

// Kept apart from the tail because the optional checkerboard rows go between the two.
const Settings_Row lighting_quality_row{"Lighting quality", Kind::Number, Field::I64, MV_QUALITY_FIELD(lighting_quality),
                                        LIGHTING_QUALITY_BOUNDS.min, LIGHTING_QUALITY_BOUNDS.max};

// The quality rows after "Lighting quality", shared by both tables.
const Settings_Row quality_rows_tail[] = {
    {"Tricubic for flames", Kind::Check, Field::Bool, MV_QUALITY_FIELD(raymarch_tricubic)},
    {"Tricubic for smoke", Kind::Check, Field::Bool, MV_QUALITY_FIELD(raymarch_tricubic_smoke)},
    {"Tricubic for shadows", Kind::Check, Field::Bool, MV_QUALITY_FIELD(raymarch_tricubic_shadows)},
    {"Tricubic intensity", Kind::Slider, Field::F64, MV_QUALITY_FIELD(raymarch_tricubic_intensity),
     TRICUBIC_INTENSITY_BOUNDS.min, TRICUBIC_INTENSITY_BOUNDS.max},
    {"Tricubic ambient", Kind::Check, Field::Bool, MV_QUALITY_FIELD(raymarch_tricubic_ambient)},
    {"HQ gradients", Kind::Check, Field::Bool, MV_QUALITY_FIELD(raymarch_HQgradients)},
    {"Raymarch step length", Kind::Slider, Field::F64, MV_QUALITY_FIELD(raymarch_step_len), STEP_LEN_BOUNDS.min,
     STEP_LEN_BOUNDS.max},
    {"Raymarch dithering", Kind::Check, Field::Bool, MV_QUALITY_FIELD(raymarch_dithering)},
    {"Raymarch dithering intensity", Kind::Slider, Field::F64, MV_QUALITY_FIELD(raymarch_dithering_intensity),
     DITHERING_INTENSITY_BOUNDS.min, DITHERING_INTENSITY_BOUNDS.max},
    {"SDF antialiasing", Kind::Plain_Enum, Field::I64, MV_QUALITY_FIELD(SDF_aa), 0, 0, sdf_aa_names, "#SDF_aa"},
    {"Particles + volume blending quality", Kind::Plain_Enum, Field::I64, MV_QUALITY_FIELD(SOIT_quality), 0, 0,
     soit_quality_names, "#SDF_quality"},
};

// Without the checkerboard rows the table has 1 + 11 = 12 entries, with them 14.
std::vector<Settings_Row> make_quality_rows(bool checkerboard) {
    std::vector<Settings_Row> rows{lighting_quality_row};
    if (checkerboard) {
        rows.push_back({"Use Checkerboard", Kind::Check, Field::Bool, MV_QUALITY_FIELD(checkerboard_rendering)});
        rows.push_back({"No checkboard with particles", Kind::Check, Field::Bool,
                        MV_QUALITY_FIELD(disable_checkerboard_part)});
    }
    rows.insert(rows.end(), std::begin(quality_rows_tail), std::end(quality_rows_tail));
    return rows;
}

// These rows address Project_Settings itself, unlike the quality rows, which address the
// Render_Quality_Settings record. The last two numbers of a row are the limits passed to its
// widget.
const Settings_Row advanced_table[] = {
    {"View upscale", Kind::Check, Field::Bool, MV_SETTINGS_FIELD(view_upscale)},
    {"Multigrid iterations", Kind::Number, Field::I64, MV_SETTINGS_FIELD(multigrid_iterations), 0, 4},
    {"Solver iterations", Kind::Number, Field::I64, MV_SETTINGS_FIELD(solver_iterations), 0, 1000},
    {"Max multigrid depth", Kind::Number, Field::I64, MV_SETTINGS_FIELD(max_depth), 0, 4},
    {"Pre-smooth iterations", Kind::Number, Field::I64, MV_SETTINGS_FIELD(pre_smooth_iterations), 0, 10},
    {"Post-smooth iterations", Kind::Number, Field::I64, MV_SETTINGS_FIELD(post_smooth_iterations), 0, 10},
    {"OG front/back", Kind::Check, Field::Bool, MV_SETTINGS_FIELD(accelerator)},
    {"MIP", Kind::Check, Field::Bool, MV_SETTINGS_FIELD(mip_accelerator)},
};

// The axis and palette are one-byte fields, hence Field::U8; tagging them I64 would make the
// accessors read and write eight bytes there.
const Settings_Row visualization_table[] = {
    {"Show bounding box", Kind::Check, Field::Bool, MV_SETTINGS_FIELD(show_bbox)},
    {"Show shapes", Kind::Check, Field::Bool, MV_SETTINGS_FIELD(show_shapes)},
    {"Show backplates", Kind::Check, Field::Bool, MV_SETTINGS_FIELD(show_backplates)},
    {"Show simulation", Kind::Check, Field::Bool, MV_SETTINGS_FIELD(show_simulation)},
    {"Show masking", Kind::Check, Field::Bool, MV_SETTINGS_FIELD(show_masking)},
    {"Slice type", Kind::Enum, Field::I64, MV_SETTINGS_FIELD(show_field), 0, 0, show_field_names},
    {"Slice position", Kind::Slider, Field::F64, MV_SETTINGS_FIELD(view_slice_position), 0, 100},
    {"Data range max", Kind::Slider, Field::F64, MV_SETTINGS_FIELD(view_scale), 0.01, 10},
    {"Data range min", Kind::Slider, Field::F64, MV_SETTINGS_FIELD(view_scale_min), 0, 10},
    {"Temperature range multiplier", Kind::Slider, Field::F64, MV_SETTINGS_FIELD(view_temperature_scale), 0, 10000},
    {"View axis", Kind::Enum, Field::U8, MV_SETTINGS_FIELD(view_axis), 0, 0, view_axis_names},
    {"View palette", Kind::Enum, Field::U8, MV_SETTINGS_FIELD(view_palette), 0, 0, view_palette_names},
};

#undef MV_QUALITY_FIELD
#undef MV_SETTINGS_FIELD

} // namespace

// The function-local static is built on the first call and lives until the program ends, so the
// returned span stays valid.
std::span<const Settings_Row> export_quality_rows() {
    static const std::vector<Settings_Row> rows = make_quality_rows(false);
    return rows;
}
std::span<const Settings_Row> viewport_quality_rows() {
    static const std::vector<Settings_Row> rows = make_quality_rows(true);
    return rows;
}
std::span<const Settings_Row> advanced_rows() { return advanced_table; }
std::span<const Settings_Row> visualization_rows() { return visualization_table; }

// [SECTION] Drawing rows

qui2::Search_Match_Result settings_row_match(const Settings_Row& row, std::string_view filter) {
    // Rows of this kind ignore the filter and stay visible during a search, with no ranges to
    // highlight.
    if (row.kind == Kind::Plain_Enum) return {true, {}};
    return qui2::search_match(row.label, filter);
}

// Widens the field to double so that one number type serves all widgets. Integers are exact up to
// 2^53 in magnitude.
double settings_row_value(const Settings_Row& row, void* record) {
    void* p = row.field(record);
    switch (row.type) {
    case Field::Bool: return *static_cast<bool*>(p) ? 1.0 : 0.0;
    case Field::F64: return *static_cast<double*>(p);
    case Field::I64: {
        int64_t v = 0;
        std::memcpy(&v, p, sizeof v); // also enumerations of that width
        return double(v);
    }
    case Field::U8: {
        uint8_t v = 0;
        std::memcpy(&v, p, sizeof v);
        return double(v);
    }
    }
    return 0;
}

// The reverse of settings_row_value. The row's type decides how many bytes are written, so it must
// match the field behind the row.
void set_settings_row_value(const Settings_Row& row, void* record, double value) {
    void* p = row.field(record);
    switch (row.type) {
    case Field::Bool: *static_cast<bool*>(p) = value != 0; break;
    case Field::F64: *static_cast<double*>(p) = value; break;
    case Field::I64: {
        // Drops the fraction toward zero, so 2.9 becomes 2 and -2.9 becomes -2. Infinity and NaN
        // are stored as 0, because converting them to an integer is undefined.
        const int64_t v = std::isfinite(value) ? int64_t(std::trunc(value)) : 0;
        std::memcpy(p, &v, sizeof v);
        break;
    }
    case Field::U8: {
        // Limits the number before narrowing: 300 is stored as 255 and -5 as 0, where a plain
        // integer narrowing would wrap 300 to 44.
        const uint8_t v = uint8_t(std::clamp(std::trunc(value), 0.0, 255.0));
        std::memcpy(p, &v, sizeof v);
        break;
    }
    }
}

// Returns whether the user edited the field in this call. A row that the filter hides draws
// nothing and returns false.
bool draw_settings_row(qui2::Context& ctx, const Settings_Row& row, void* record, std::string_view filter) {
    const bool scoped = row.kind == Kind::Check || row.kind == Kind::Enum;
    // Check and Enum rows give their widgets the fixed names "Enabled" and "#value". The label's
    // scope keeps those apart from row to row, so labels must differ within a table. The scope
    // opens even for a hidden row, and the matching pop is under the same condition.
    if (scoped) qui2::push_id(ctx, row.label);
    bool changed = false;
    const qui2::Search_Match_Result match = settings_row_match(row, filter);
    if (match.matched) {
        qui2::label_with_line(ctx, row.label, match.ranges);
        switch (row.kind) {
        case Kind::Number:
        case Kind::Slider: {
            // The widget clamps its own copy; the field changes only when the
            // user edits it, never by being shown.
            double v = settings_row_value(row, record);
            const qui2::Control_Result r =
                row.kind == Kind::Number
                    ? qui2::number_box(ctx, row.label, &v, row.min, row.max, "", "%.0f")
                    : qui2::slider(ctx, row.label, &v, row.min, row.max, 1.0, "", "%v");
            // Either result stores the value, so changed can be true even when the number ends up
            // the same.
            if (qui2::has(r, qui2::Control_Result::Change) || qui2::has(r, qui2::Control_Result::Submit)) {
                set_settings_row_value(row, record, v);
                changed = true;
            }
            break;
        }
        case Kind::Check: {
            // The checkbox writes straight into the field, without the accessors, so a Check row
            // must point at a real bool.
            bool* value = static_cast<bool*>(row.field(record));
            changed = qui2::has(qui2::checkbox(ctx, "Enabled", value, Widget_Opt::Hand_Cursor),
                                qui2::Control_Result::Change);
            break;
        }
        case Kind::Enum: {
            std::vector<std::string> pretty;
            for (std::string_view name : row.names) pretty.push_back(graph::prettify_names(name));
            // These views point into the strings of pretty, so that vector must be complete before
            // they are taken and must outlive the dropdown call.
            std::vector<std::string_view> items(pretty.begin(), pretty.end());
            int64_t selected = int64_t(settings_row_value(row, record));
            if (qui2::has(qui2::dropdown(ctx, "#value", &selected, items, Widget_Opt::Hand_Cursor),
                          qui2::Control_Result::Change)) {
                set_settings_row_value(row, record, double(selected));
                changed = true;
            }
            break;
        }
        case Kind::Plain_Enum: {
            int64_t v = int64_t(settings_row_value(row, record));
            // The edit is detected by comparing the value before and after the call, so picking
            // the current entry again does not count as a change.
            const int64_t before = v;
            qui2::dropdown_enum(ctx, row.id, &v, row.names);
            if (v != before) {
                set_settings_row_value(row, record, double(v));
                changed = true;
            }
            break;
        }
        }
    }
    if (scoped) qui2::pop_id(ctx);
    return changed;
}

// [SECTION] Seeds

bool is_seed_label(std::string_view label) {
    // Looks for "seed" as a whole word, ignoring ASCII case. "Noise Seed" and "seed_2" match;
    // "Seeded", "reseed" and "Seed2" do not, since letters and digits are not separators.
    std::string lower(label);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    auto separator = [](char c) { return c == '\0' || c == '\t' || c == ' ' || c == ',' || c == '.' || c == '_'; };
    constexpr std::string_view word = "seed";
    // A failed hit does not end the search: in "seeds seed" the hit at 0 is followed by an "s",
    // and the one at 6 matches.
    for (size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
        const bool start_ok = at == 0 || separator(lower[at - 1]);
        const size_t end = at + word.size();
        const bool end_ok = end == lower.size() || separator(lower[end]);
        if (start_ok && end_ok) return true;
    }
    return false;
}

// The node must have its info and the index must be valid; the caller here checks both.
void randomize_parameter_value(graph::Node* node, int64_t index, base::Pcg32& random) {
    const graph::Parameter_Info& info = graph::parameter_info(node, index);
    const graph::Value_Type type = graph::get_parameter_value_type(info);
    double values[4];
    // Four numbers are drawn before the type is checked, so a call advances the generator equally
    // for one component, for four, or for a type that is then left alone.
    for (double& v : values) v = base::pcg32_next_f64(random);
    // Strings, flag sets and the like have no range to draw from.
    if (!graph::has_normalized_form(type)) return;
    const int count = graph::component_count(type);
    // The second bound keeps c inside values should a type have more than four components.
    for (int c = 0; c < count && c < 4; c++) graph::set_component_from_normalized_f64(node, index, c, values[c]);
}

// Visits nodes and parameters in stored order, so the same graph and the same generator state give
// the same seeds. Empty node slots and nodes without info are passed over.
void randomize_all_seeds(graph::Graph_Context& graph, base::Pcg32& random) {
    for (graph::Node* node : graph.nodes) {
        if (!node || !node->info) continue;
        for (size_t i = 0; i < node->info->parameters.size(); i++) {
            if (!is_seed_label(node->info->parameters[i].label)) continue;
            // String parameters are skipped before any number is drawn, so a text field labelled
            // "Seed" does not shift the values of later parameters.
            if (graph::get_parameter_value_type(node->info->parameters[i]) == graph::Value_Type::String) continue;
            randomize_parameter_value(node, int64_t(i), random);
        }
    }
}

// [SECTION] Changed parameters

namespace {

// Searches the node's tabs in order and returns the first one listing the parameter, matched by
// index through the name map. The result is empty if no tab lists it.
std::string parameter_tab(graph::Node* node, int64_t index) {
    for (const std::string& tab : graph::get_node_tabs(node))
        for (const std::string& name : graph::get_node_parameters(node, tab)) {
            auto found = node->info->parameter_name_map.find(name);
            if (found != node->info->parameter_name_map.end() && found->second == index) return tab;
        }
    return {};
}

void show_project_error(serialize::Reader_Error error) {
    show_dialog("Project Error", "Failed to load the project", serialize::reader_error_text(error), "popup_error",
                {"Okay"});
}

} // namespace

// Writes one line per changed parameter, as node label, tab and parameter label, with no header
// line. Without changes the text is empty.
std::string changed_parameters_csv(graph::Graph_Context& graph, graph::Graph_Context& reference) {
    std::string text;
    for (const graph::Node_Parameter& p : graph::get_all_changed_parameters(&graph, &reference)) {
        // Entries whose node, info or index does not lead to a parameter are left out, which is
        // what allows the unguarded lookups below.
        if (!p.node || !p.node->info || p.index < 0 || size_t(p.index) >= p.node->info->parameters.size()) continue;
        text += p.node->info->label;
        text += ", ";
        text += parameter_tab(p.node, p.index);
        text += ", ";
        text += p.node->info->parameters[size_t(p.index)].label;
        text += '\n';
    }
    return text;
}

// Compares the graph with the built-in default project. Returns false if that project does not
// load or the file cannot be written; this function shows a dialog for the second case.
bool export_changed_parameters_csv(graph::Graph_Context& graph, std::string_view path) {
    Project_Load reference = load_default_project();
    if (!reference.project) return false;
    const std::string text = changed_parameters_csv(graph, *reference.project->graph);
    // The text is a string of its own by now, so the reference can go before the write, and both
    // outcomes of the write leave it released.
    delete_project(reference.project);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (platform::write_file_atomic(path, std::span<const uint8_t>(bytes, text.size()))) return true;
    show_dialog("Export Error", "Failed to write the CSV file", path, "popup_error", {"Okay"});
    return false;
}

void favorite_changes_from_project_file(Project& project, std::string_view path) {
    Project_Load loaded = load_project_from_file(path);
    if (!loaded.project) {
        // A missing project with no error code is reported as an invalid header, so the dialog has
        // a real error to describe.
        show_project_error(loaded.error == serialize::Reader_Error::None ? serialize::Reader_Error::Invalid_Header
                                                                         : loaded.error);
        return;
    }
    // The comparison needs both graphs, so the loaded project is deleted after it. The open
    // project gains the favorites.
    graph::favorite_all_changed_parameters(project.graph, loaded.project->graph);
    delete_project(loaded.project);
}

// [SECTION] Reset

void on_confirm_reset_project_settings(int64_t button, base::Context&) {
    // Buttons are numbered in the order given to show_dialog: 0 is "Confirm", and another value
    // leaves the settings alone.
    if (button != 0) return;
    // The project is looked up when the answer arrives, since the one open when the question was
    // asked may be gone by then.
    Project* project = app_state().project;
    if (!project) return;
    // A whole copy: the notes text is the project's own string afterwards.
    project->settings = default_project_settings();
}

// This just asks; the settings change later, in the callback, so a caller must not expect defaults
// on return.
void ask_reset_project_settings() {
    show_dialog("Reset To Default", "Are you sure you want to reset the project settings to default?",
                "Any changes you made to the project settings will be replaced with the default settings.", "",
                {"Confirm", "Cancel"}, on_confirm_reset_project_settings);
}

// [SECTION] The window

namespace {

// These sizes are in unscaled units; they go through resolve_unit or Unit where they are used.
constexpr int32_t WINDOW_WIDTH = 640;
constexpr int32_t WINDOW_HEIGHT = 500;
constexpr int32_t SECTION_LIST_WIDTH = 160;
constexpr int32_t ACTION_COLUMN_WIDTH = 240;
constexpr int32_t WIDGET_COLUMN_WIDTH = 200;
constexpr int32_t RESET_BUTTON_WIDTH = 140;

constexpr Widget_Opt BUTTON_OPTS = Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor;

// The order is tied to the section numbers in ui_project_settings: 0 for General, 1 for Renderer,
// 2 for Notes. Moving an entry means changing the switch there and the test that shows the search
// box.
const qui2::Panel_Selector_Item section_items[] = {
    {"General", "settings_general"},
    {"Renderer", "settings_renderer"},
    {"Notes", "settings_notes"},
};
const qui2::Panel_Selector_Group section_groups[] = {section_items};

// The size stops at zero when the margins exceed it: a width of 10 with a margin of 8 would be -6
// and becomes 0.
qui2::Rect inset(qui2::Rect r, int32_t x, int32_t y) {
    return {r.x + x, r.y + y, std::max(0, r.w - 2 * x), std::max(0, r.h - 2 * y)};
}

qui2::Rect padded(qui2::Context& ctx, qui2::Rect r) {
    return inset(r, ctx.style.size(Size_Id::Padding_X), ctx.style.size(Size_Id::Padding_Y));
}

bool clicked(qui2::Control_Result r) { return qui2::has(r, qui2::Control_Result::Submit); }

// Shared by "Default" and "Export": the built-in default project, or null
// (logged by the loader) when it does not read.
Project* load_reference_default_project() { return load_default_project().project; }

// Fills rows from the top, a stretching label beside a fixed action column, and places the version
// line separately at the bottom. The layout pushed here is popped at the end.
void general_section(qui2::Context& ctx, App_State& app, Project& project, qui2::Rect area) {
    const qui2::Rect body = padded(ctx, area);
    qui2::push_layout(ctx, body);
    auto row = [&] { qui2::layout_row(ctx, {Unit(0), Unit(ACTION_COLUMN_WIDTH)}, {Unit(Size_Id::Height)}); };

    row();
    qui2::label_with_line(ctx, "Read-only");
    if (clicked(qui2::button(ctx, "Save Read-Only Copy", {}, BUTTON_OPTS))) save_project_internal(app, true, false);
    qui2::tooltip(ctx, "Saves a version of the project which cannot be overwritten by using \"Save\"", {}, false,
                  false);

    row();
    qui2::label_with_line(ctx, "Auto-Favorite Changed Parameters");
    // Divides the action cell among the three buttons that follow; the clip rectangle pop after
    // the last of them ends the group.
    qui2::layout_equal_columns(ctx, 3);
    const Widget_Opt column_opts = BUTTON_OPTS | Widget_Opt::No_Round_Corners;
    if (clicked(qui2::button(ctx, "Default", {}, column_opts))) {
        // When the default project does not load, neither the favorites nor the current tab
        // change.
        if (Project* reference = load_reference_default_project()) {
            graph::favorite_all_changed_parameters(project.graph, reference->graph);
            qui2::perform_shortcut(ctx, "switch-tab-to-favorites");
            delete_project(reference);
        }
    }
    qui2::tooltip(ctx, "Adds changes from the default project to the favorites", {}, false, false);
    // A project that has not been saved has an empty path and therefore no file to compare with.
    // The button then takes no input, and the click test checks the path again.
    const Widget_Opt last_save_opts = project.path.empty() ? column_opts | Widget_Opt::No_Interact : column_opts;
    if (clicked(qui2::button(ctx, "Last Save", {}, last_save_opts)) && !project.path.empty()) {
        favorite_changes_from_project_file(project, project.path);
        qui2::perform_shortcut(ctx, "switch-tab-to-favorites");
    }
    qui2::tooltip(ctx, "Adds changes since the last time this project was saved to the favorites", {}, false, false);
    if (clicked(qui2::button(ctx, "Load", {}, column_opts))) {
        // The dialog starts at the open project's own directory and file name.
        const Directory_And_File start = split_directory_and_filename(*app.config, project.path);
        const std::string filters[] = {"Project Files (*.mrv)", "*.mrv"};
        const platform::File_Dialog_Result chosen =
            platform::file_dialog("Open Mirevale Project", start.directory, start.file_name, "", filters, nullptr,
                                  platform::File_Dialog_Mode::Open);
        // Nothing happens when the dialog returns without a chosen file.
        if (chosen.ok) {
            favorite_changes_from_project_file(project, chosen.path);
            qui2::perform_shortcut(ctx, "switch-tab-to-favorites");
        }
    }
    qui2::tooltip(ctx, "Adds changes from the loaded project to the favorites", {}, false, false);
    qui2::pop_clip_rect(ctx);

    row();
    qui2::label_with_line(ctx, "Export changed parameters to CSV");
    if (clicked(qui2::button(ctx, "Export", {}, BUTTON_OPTS))) {
        const std::string filters[] = {"CSV File", "*.csv"};
        const platform::File_Dialog_Result chosen =
            platform::file_dialog("Save CSV File", "", "", ".csv", filters, nullptr, platform::File_Dialog_Mode::Save);
        if (chosen.ok) export_changed_parameters_csv(*project.graph, chosen.path);
    }

    row();
    qui2::label_with_line(ctx, "Randomize All Seeds");
    // The draws come from the shared global generator, so pressing the button again continues its
    // sequence and gives new values.
    if (clicked(qui2::button(ctx, "Randomize", {}, BUTTON_OPTS))) randomize_all_seeds(*project.graph, base::global_random);
    qui2::tooltip(ctx, "Sets all node \"Seed\" parameters to a random value", {}, false, false);

    if (!project.version.empty()) {
        const int32_t h = ctx.style.size(Size_Id::Height);
        // Set from the bottom edge rather than by the rows: with the body at y 10, 300 high, and a
        // line height of 24, the text starts at 286.
        const qui2::Rect line{body.x, body.y + body.h - h, body.w, h};
        const std::string text = "Last Saved By Version: " + project.version;
        qui2::draw_control_text(ctx, line, text, ctx.style.color(Color_Id::Dimmer), qui2::Font_Id::Font,
                                Widget_Opt::Text_Align_Right);
    }
    qui2::pop_layout(ctx);
}

// Splits the area into a text box and a strip of controls one row high at the bottom.
void notes_section(qui2::Context& ctx, Project& project, qui2::Rect area) {
    const qui2::Rect body = padded(ctx, area);
    const int32_t h = ctx.style.size(Size_Id::Height);
    const int32_t gap = ctx.style.size(Size_Id::Spacing_Y);
    // A body of 300 with a row of 24 and a gap of 4 leaves 272 for the text; a very low window
    // gives 0 instead of a negative height.
    const qui2::Rect text_rect{body.x, body.y, body.w, std::max(0, body.h - h - gap)};
    qui2::push_color(ctx, Color_Id::Widget, ctx.style.color(Color_Id::Background3));
    // Puts the monospaced font into the ordinary font slot for the text box alone; the pops below
    // restore the font first and then the colour, in reverse order of the pushes.
    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Mono)]);
    // The box edits the project's notes string in place, the same string the Project Notes window
    // parses when it draws. The id comes from the string's address.
    qui2::textbox_raw(ctx, qui2::get_id_ptr(ctx, &project.settings.notes_text), text_rect, &project.settings.notes_text,
                      "Project Notes...", Widget_Opt::No_Highlight | Widget_Opt::Multi_Line | Widget_Opt::Update_On_Change);
    qui2::pop_font(ctx);
    qui2::pop_color(ctx);

    qui2::push_layout(ctx, {body.x, body.y + body.h - h, body.w, h});
    qui2::layout_row(ctx, {Unit(120), Unit(0), Unit(105)}, {Unit(Size_Id::Height)});
    qui2::checkbox(ctx, "Show on open", &project.settings.show_notes_on_open, Widget_Opt::Hand_Cursor);
    qui2::tooltip(ctx, "Toggles whether the Project Notes window is displayed when this project is opened", {}, false,
                  false);
    // Skips the stretching middle column, which pushes the button to the right edge.
    qui2::layout_next(ctx);
    // The request names the window by its title, so this text must equal the one passed to
    // begin_window for the notes.
    if (clicked(qui2::button(ctx, "Show Window", {}, BUTTON_OPTS))) ui_state().window_open_request = "Project Notes";
    qui2::tooltip(ctx, "Opens the Project Notes window", {}, false, false);
    qui2::pop_layout(ctx);
}

// The record must be of the type the rows were made for, since it travels as an untyped pointer.
// Edits are already stored when draw_settings_row returns, so its result is not needed here.
void draw_rows(qui2::Context& ctx, std::span<const Settings_Row> rows, void* record, std::string_view filter) {
    for (const Settings_Row& row : rows) {
        qui2::layout_row(ctx, {Unit(0), Unit(WIDGET_COLUMN_WIDTH)}, {Unit(Size_Id::Height)});
        draw_settings_row(ctx, row, record, filter);
    }
}

bool tree_node(qui2::Context& ctx, std::string_view label) {
    qui2::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)});
    return qui2::begin_treenode(ctx, label, {}, true, {}, {}, {}, Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor);
}

} // namespace

// One string for the whole program: the search box in ui_project_settings edits it and the
// renderer section reads it. It keeps its text while the window is closed.
std::string& project_settings_search_text() {
    static std::string text;
    return text;
}

// Takes its own cell from the current layout, so the caller must leave one free. A scrolling list
// of rows fills it, above a strip with the reset button.
void ui_project_settings_renderer(qui2::Context& ctx, Project& project) {
    const qui2::Rect area = qui2::layout_next(ctx);
    const int32_t h = ctx.style.size(Size_Id::Height);
    const int32_t gap = ctx.style.size(Size_Id::Spacing_Y);
    // Reserves the button row, two gaps and one pixel: an area of 400 with a row of 24 and gaps of
    // 4 leaves 367. The button then starts at 371 and ends at 395, inside the area.
    const int32_t list_h = std::max(0, area.h - h - 1 - 2 * gap);
    const qui2::Rect list_rect{area.x, area.y, area.w, list_h};
    const qui2::Rect button_rect{area.x, area.y + list_h + gap, area.w, h};

    qui2::push_layout(ctx, area);
    // The padding and background pushed here are meant for begin_panel and are popped right after
    // it, so the rows inside use the ordinary style.
    qui2::push_size(ctx, Size_Id::Content_Padding_X, Unit(Size_Id::Padding_X));
    qui2::push_size(ctx, Size_Id::Content_Padding_Y, Unit(Size_Id::Padding_Y));
    qui2::push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Background3));
    // Gives the panel list_rect in place of a cell from the layout, and so must come directly
    // before begin_panel.
    qui2::layout_push_rect(qui2::get_layout(ctx), list_rect);
    qui2::begin_panel(ctx, "#renderer_settings", Widget_Opt::No_Round_Corners);
    qui2::pop_color(ctx);
    qui2::pop_size(ctx);
    qui2::pop_size(ctx);

    qui2::push_color(ctx, Color_Id::Treenode_Background, ctx.style.color(Color_Id::Background));
    const std::string filter = project_settings_search_text();
    Project_Settings& settings = project.settings;
    if (bool open = tree_node(ctx, "Export Quality")) {
        // The quality rows need the address of the nested quality record; the two tables below
        // take the whole settings object. Swapping them would compile and write to the wrong
        // memory.
        draw_rows(ctx, export_quality_rows(), &settings.export_quality, filter);
        // Called for an open node only, so a closed one neither draws its rows nor needs an end
        // call.
        qui2::end_treenode(ctx, open);
    }
    if (bool open = tree_node(ctx, "Advanced")) {
        draw_rows(ctx, advanced_rows(), &settings, filter);
        qui2::end_treenode(ctx, open);
    }
    if (bool open = tree_node(ctx, "Simulation Visualization")) {
        draw_rows(ctx, visualization_rows(), &settings, filter);
        qui2::end_treenode(ctx, open);
    }
    qui2::pop_color(ctx);
    qui2::end_panel(ctx);

    const int32_t pad = ctx.style.size(Size_Id::Padding_X);
    qui2::push_layout(ctx, {button_rect.x + pad, button_rect.y, std::max(0, button_rect.w - 2 * pad), h});
    qui2::layout_row(ctx, {Unit(0), Unit(RESET_BUTTON_WIDTH)}, {Unit(Size_Id::Height)});
    // Skips the stretching column so that the button sits at the right.
    qui2::layout_next(ctx);
    if (clicked(qui2::button(ctx, "Reset To Defaults", "reset", BUTTON_OPTS))) ask_reset_project_settings();
    qui2::pop_layout(ctx);
    qui2::pop_layout(ctx);
}

void ui_project_settings(qui2::Context& ctx, std::string_view title) {
    qprofiler::Cpu_Zone zone("UI: Project Settings", MV_HERE);
    // Checked before begin_window, which returns false for a closed window; placed after it, the
    // shortcut could not open the window.
    if (qui2::shortcut_performed(ctx, "open-project-settings")) ui_state().window_open_request = std::string(title);
    const qui2::Rect rect{0, 0, qui2::resolve_unit(ctx, WINDOW_WIDTH), qui2::resolve_unit(ctx, WINDOW_HEIGHT)};
    if (!qui2::begin_window(ctx, title, rect, Widget_Opt::Closed | Widget_Opt::Resizable | Widget_Opt::No_Content_Padding))
        return;
    App_State& app = app_state();
    Project* project = app.project;
    // The sections use the project, its graph and the configuration without further checks. The
    // window has begun by this point, so this early exit must still end it.
    if (!project || !project->graph || !app.config) {
        qui2::end_window(ctx);
        return;
    }
    qui2::split_view(ctx, "#split", SECTION_LIST_WIDTH, false, nullptr, qui2::Split_Axis::Horizontal);
    // The split view supplies two cells in order: this first one holds the section list, and the
    // layout_next further down takes the second for the content.
    qui2::push_layout(ctx, padded(ctx, qui2::layout_next(ctx)));
    const int64_t section = qui2::panel_selector(ctx, "#sections", section_groups).index;
    qui2::pop_layout(ctx);
    // The filter affects the renderer rows alone, so the box appears for that section.
    if (section == 1) qui2::search_textbox(ctx, &project_settings_search_text());

    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
    qui2::push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Background2));
    qui2::begin_panel(ctx, "#panel", Widget_Opt::No_Round_Corners | Widget_Opt::No_Content_Padding);
    qui2::pop_color(ctx);
    qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
    switch (section) {
    case 0: general_section(ctx, app, *project, qui2::layout_next(ctx)); break;
    // No cell is taken here because this function calls layout_next itself; taking one in both
    // places would hand it the wrong cell.
    case 1: ui_project_settings_renderer(ctx, *project); break;
    case 2: notes_section(ctx, *project, qui2::layout_next(ctx)); break;
    default: qui2::layout_next(ctx); break;
    }
    qui2::end_panel(ctx);
    qui2::pop_layout(ctx);
    qui2::end_window(ctx);
}

} // namespace app
