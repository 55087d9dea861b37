// The tag widgets of the simulation and output nodes: the vector field's
// file and figures, the simulation's resolution and loop, and the export
// nodes' paths and "Export Now".
//
// [SECTION] Vector field
// [SECTION] Simulation
// [SECTION] Export
// [SECTION] Dispatch

#include <string>
#include <vector>

#include "app/core/app_state.h"
#include "app/core/config.h"
#include "app/core/project.h"
#include "app/export/export_simulation.h"
#include "app/ui/parameters/ui_parameter_tags.h"
#include "app/ui/parameters/ui_parameter_tags_internal.h"
#include "app/ui/parameters/ui_parameters_internal.h"
#include "base/context.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "graph/node_force_vector_field.h"
#include "graph/node_simulation.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"
#include "simulator/context.h"

namespace app {

using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Unit;
using qui2::Widget_Opt;

namespace {

// [SECTION] Vector field

// The GPU's 3D texture limit, 0 before the simulator has made its textures.
int32_t max_3d_texture_size() { return app_state().simulator ? app_state().simulator->max_3d_texture_size : 0; }

// Draws the filename row and, on commit, loads the grid into the node itself. The loader gets the
// GPU's 3D texture limit, which is 0 until the simulator exists, so a commit can reach it before
// any limit is known.
void ui_vf_open_file(qui2::Context& ctx, graph::Node_Force_Vector_Field* field) {
    ui_parameters_tag_row(ctx, "Filename");
    tag_value_row(ctx, 448);
    // Filters come as pairs of a label and its pattern. The list is static so that it is built
    // once and not on every frame the row is drawn.
    static const std::vector<std::string> filters{"FGA Files", "*.fga"};
    const Control_Result r = ui_file_path_input(ctx, &field->filename, "Open FGA", filters, nullptr, "",
                                                tag_start_directory(Last_Directory_Type::Vector_Field), false);
    // The file is read when the path is committed, not on every keystroke.
    if (qui2::has(r, Control_Result::Submit)) {
        // The directory is remembered whether or not the load works out, since it is taken from
        // the path before the file is read.
        tag_remember_directory(Last_Directory_Type::Vector_Field, field->filename);
        load_vector_field_file(field, max_3d_texture_size());
    }
}

// Shows what the node holds in memory and reads no file. An empty filename alone decides between
// the warning and the figures, so code that clears a field must clear the filename too for the
// warning to appear.
void ui_vf_stats(qui2::Context& ctx, graph::Node_Force_Vector_Field* field) {
    if (field->filename.empty()) {
        ui_parameters_tag_text(ctx, "#warning ", "#warning No valid .FGA file loaded.", Color_Id::Attention);
        return;
    }
    // Each figure is a name cell followed by a value cell, so the two calls have to stay in this
    // order.
    const auto row = [&](std::string_view label, const std::string& text) {
        ui_parameters_tag_row(ctx, label);
        ui_parameters_tag_value_text(ctx, text, Color_Id::Text);
    };
    row("Loaded Filename", base::format("\"%s\"", field->filename.c_str()));
    // The counts are wrapped integers; the casts to long long match %lld, which a variadic format
    // call does not check for itself.
    row("Num Vectors", base::format("%lld x %lld x %lld", (long long)field->num[0].value,
                                    (long long)field->num[1].value, (long long)field->num[2].value));
    row("Minimum Bounds",
        base::format("%.3f x %.3f x %.3f", field->min_bounds[0], field->min_bounds[1], field->min_bounds[2]));
    row("Maximum Bounds",
        base::format("%.3f x %.3f x %.3f", field->max_bounds[0], field->max_bounds[1], field->max_bounds[2]));
    row("Maximum Magnitude", base::format("%.3f", field->max_magnitude));
    // A project saved on another machine may hold a grid this GPU refuses.
    const std::string refusal = vector_field_refusal(*field, max_3d_texture_size());
    // An empty refusal means the grid is accepted. The check is repeated on each draw, so the
    // warning goes away by itself once the grid or the limit changes.
    if (!refusal.empty()) ui_parameters_tag_text(ctx, "#warning ", "#warning " + refusal, Color_Id::Attention);
    qui2::layout_row(ctx, {Unit(0)}, {});
}

// [SECTION] Simulation

void ui_parameters_voxel_count(qui2::Context& ctx, std::string_view label, const std::array<graph::Integer, 3>& n,
                               graph::Upscaler_Setting upscaling) {
    // Serves both the current and the requested size, so the two rows format voxels and upscaling
    // the same way and can be compared by eye.
    ui_parameters_tag_row(ctx, label);
    ui_parameters_tag_value_text(ctx, voxel_count_text(n, upscaling), Color_Id::Text_Dim);
}

// Offers the apply button only while the requested resolution differs from the one last accepted.
// The comparison is by hash, and the node keeps the accepted hash between frames.
void ui_apply_new_resolution(qui2::Context& ctx, graph::Node_Simulation* sim) {
    const uint64_t hash = requested_resolution_hash(*sim);
    // Zero stands for no hash recorded yet. The first draw adopts the present request as the
    // baseline, so a freshly opened node shows no button until its resolution is edited.
    if (sim->requested_resolution_hash == 0) sim->requested_resolution_hash = hash;
    if (hash == sim->requested_resolution_hash) return;
    ui_parameters_voxel_count(ctx, "Requested Size", sim->requested_num_voxels, sim->requested_upscaling);
    // Five columns, of which the first three are skipped, put the button in the 140 wide fourth
    // one. Changing the column list means changing the count in the loop below.
    qui2::layout_row(ctx, {Unit(14), Unit(-tag_row_name_width(ctx)), Unit(4), Unit(140), Unit(64)}, {});
    for (int i = 0; i < 3; i++) qui2::layout_next(ctx);
    const Control_Result r = qui2::button(ctx, "Apply New Resolution", {}, TAG_BUTTON_OPTS);
    // Copied at once because last_rect follows the most recent widget, and the pulse has to be
    // drawn around this button.
    const qui2::Rect button = ctx.last_rect;
    draw_tag_pulse(ctx, button);
    if (qui2::has(r, Control_Result::Submit)) {
        // The reset is requested and the flag raised together; the flag is what tells the
        // simulation to take up the requested size. Storing the hash makes the early return above
        // hold on the next frame, which hides the row again.
        qui2::perform_shortcut(ctx, "hard-reset");
        sim->should_apply_new_resolution = true;
        sim->requested_resolution_hash = hash;
    }
    qui2::tooltip(ctx, "Apply the specified resolution to the simulation", {}, false, false);
}

// The loop region belongs to the project settings, and the node's loop_bounds is only an editing
// buffer in frames. It is refilled from the project on every draw, so a value written to it
// elsewhere does not last while this row is shown.
void ui_loop_bounds(qui2::Context& ctx, graph::Node& node, graph::Node_Simulation* sim) {
    Project* p = app_state().project;
    if (!p) return;
    // The frames depend on the timestep, so the same stored region can show other frame numbers
    // after the timestep changes.
    const std::array<double, 2> shown = loop_region_to_frames(p->settings.loop_region, sim->timestep);
    sim->loop_bounds[0] = shown[0];
    sim->loop_bounds[1] = shown[1];
    // The ordinary parameter row edits loop_bounds in place, which is why the buffer must be
    // filled before it and read after it.
    ui_parameters_param_row(ctx, &node, tag_parameter_index(node, "loop_bounds"), {}, Widget_Opt::None);
    // Takes the frames as shown and as they stand after the row, so an edit can be told from a
    // plain redraw when the project's region is updated.
    loop_frames_to_region(shown, {sim->loop_bounds[0], sim->loop_bounds[1]}, sim->timestep,
                          p->settings.loop_region);
}

// [SECTION] Export

Control_Result ui_export_file_path_input(qui2::Context& ctx, std::string* path, std::string_view title,
                                         std::span<const std::string> filters, int* filter_index,
                                         std::string_view directory, bool capture_variables) {
    const qui2::Rect cell = qui2::layout_next(ctx);
    // The field and its icon share one cell of the caller's row. The nested layout must be popped
    // before returning, or the caller's later widgets would land inside this cell.
    qui2::push_layout(ctx, cell);
    qui2::layout_row(ctx, {Unit(0), Unit(18)}, {});
    const Control_Result r = ui_file_path_input(ctx, path, title, filters, filter_index, "", std::string(directory), true);
    const qui2::Rect icon = qui2::layout_next(ctx);
    qui2::draw_control_icon(ctx, 0, icon, "info", Widget_Opt::None);
    // The help text is put together only while the pointer is on the icon. Image exports add the
    // capture variables; VDB exports pass false and list the project variable alone.
    if (qui2::mouse_over(ctx, icon)) {
        constexpr const char* base_text =
            "The export filename can contain variables; user variables can be set in the preferences, the "
            "following built in variables are also supported:\n$(project)";
        const std::string text = capture_variables
                                     ? base::format("%s\n$(capture_type)\n$(capture_type_short)\n$(components)\n"
                                                    "$(component1..4)",
                                                    base_text)
                                     : std::string(base_text);
        qui2::tooltip(ctx, text, {}, true, false);
    }
    qui2::pop_layout(ctx);
    return r;
}

// Draws both buttons in one cell and reports only "Export Now" to the caller, which starts the
// export; "Open Folder" is dealt with here.
Control_Result ui_export_now_buttons(qui2::Context& ctx, const graph::Node& node, const std::string& path) {
    const qui2::Rect cell = qui2::layout_next(ctx);
    qui2::push_layout(ctx, cell);
    qui2::layout_row(ctx, {Unit(144), Unit(90), Unit(24)}, {});
    Widget_Opt opts = TAG_BUTTON_OPTS;
    // Both buttons share these options, so an empty path disables the pair. The checks on the path
    // further down keep a submit from acting even if one is reported.
    if (path.empty()) opts |= Widget_Opt::No_Interact;
    const Control_Result r = qui2::button(ctx, "Export Now", {}, opts);
    if (qui2::has(qui2::button_outline(ctx, "Open Folder", {}, opts), Control_Result::Submit) && !path.empty()) {
        // The folder the export writes to: the node's path expanded and
        // placed beside the project file, as the writers place it.
        const App_State& app = app_state();
        const std::string folder = export_node_folder(&node, project_filename_environment(app.project, app.config));
        if (!open_folder(ctx, folder)) LOG_WARN("Could not open the folder \"%s\"", folder.c_str());
    }
    // Uses up the third, 24 wide column, which stays blank.
    qui2::layout_next(ctx);
    qui2::pop_layout(ctx);
    return path.empty() ? Control_Result::None : r;
}

// Exports a single node by handing over a one-element list. Without a project there is nothing to
// export from, and the call does nothing.
void start_export_of(graph::Node& node) {
    App_State& app = app_state();
    if (!app.project) return;
    Export_Environment environment = application_export_environment(app);
    graph::Node* nodes[] = {&node};
    export_init(export_state(), environment, nodes, false, true);
}

void ui_export_image_generate(qui2::Context& ctx, graph::Node& node, graph::Node_Export_Image* image) {
    ui_parameters_tag_row(ctx, "Filepath");
    tag_value_row(ctx, 448);
    // Reset on each draw, so a filter counts only in the call where it was picked. A path typed by
    // hand leaves it at -1, and the default extension is then chosen for -1.
    int filter_index = -1;
    static const std::vector<std::string> filters{"PNG Files", "*.png", "TGA Files", "*.tga", "EXR Files", "*.exr"};
    const Control_Result r = ui_export_file_path_input(ctx, &image->filepath, "Filepath", filters, &filter_index,
                                                       tag_start_directory(Last_Directory_Type::Export_Image), true);
    if (qui2::has(r, Control_Result::Submit)) {
        tag_remember_directory(Last_Directory_Type::Export_Image, image->filepath);
        append_default_extension_if_not_present(&image->filepath, image_export_default_extension(filter_index));
    }
    ui_parameters_tag_row(ctx, "Export To File");
    // The path is read after the field above has been handled, so a path committed in this frame
    // already enables the buttons.
    if (qui2::has(ui_export_now_buttons(ctx, node, image->filepath), Control_Result::Submit)) start_export_of(node);
}

void ui_export_vdb_file(qui2::Context& ctx, graph::Node& node, graph::Node_Export_VDB* vdb) {
    tag_value_row(ctx, 448);
    ui_parameters_tag_row(ctx, "Filepath");
    static const std::vector<std::string> filters{"VDB Files", "*.vdb"};
    const Control_Result r = ui_export_file_path_input(ctx, &vdb->filepath, "VDB Filename", filters, nullptr,
                                                       tag_start_directory(Last_Directory_Type::Export_Vdb), false);
    if (qui2::has(r, Control_Result::Submit)) {
        // A name such as "smoke" becomes "smoke.vdb" on commit, while a name that already has an
        // extension is left alone.
        append_default_extension_if_not_present(&vdb->filepath, ".vdb");
        tag_remember_directory(Last_Directory_Type::Export_Vdb, vdb->filepath);
    }
    ui_parameters_tag_row(ctx, "Export");
    if (qui2::has(ui_export_now_buttons(ctx, node, vdb->filepath), Control_Result::Submit)) start_export_of(node);
}

void ui_export_info(qui2::Context& ctx, graph::Node_Export_Image* image) {
    for (const std::string& text : export_info_texts(*image)) qui2::text_wrapped(ctx, text, qui2::Font_Id(0));
}

} // namespace

// [SECTION] Dispatch

void ui_simulation_node_tag(qui2::Context& ctx, graph::Node& node, std::string_view tag) {
    using K = graph::Node_Kind;
    // The node's kind is settled before the tag, so each node_cast below is made only on a node of
    // the matching type. A tag that the kind does not know draws nothing.
    switch (K(node.variant.tag)) {
    case K::Force_Vector_Field: {
        auto* field = graph::node_cast<graph::Node_Force_Vector_Field>(&node);
        if (tag == "#open_file") ui_vf_open_file(ctx, field);
        else if (tag == "#vf_stats") ui_vf_stats(ctx, field);
        break;
    }
    case K::Simulation: {
        auto* sim = graph::node_cast<graph::Node_Simulation>(&node);
        // Uses the size the simulation has now; the requested size appears only with the apply
        // button.
        if (tag == "#current_size") ui_parameters_voxel_count(ctx, "Current Size", sim->num_voxels, sim->upscaling);
        else if (tag == "#apply_new_resolution") ui_apply_new_resolution(ctx, sim);
        else if (tag == "#loop_bounds") ui_loop_bounds(ctx, node, sim);
        break;
    }
    case K::Export_Image: {
        auto* image = graph::node_cast<graph::Node_Export_Image>(&node);
        if (tag == "#generate") ui_export_image_generate(ctx, node, image);
        else if (tag == "#info") ui_export_info(ctx, image);
        break;
    }
    case K::Export_VDB:
        if (tag == "#export_file") ui_export_vdb_file(ctx, node, graph::node_cast<graph::Node_Export_VDB>(&node));
        break;
    default: break;
    }
}

} // namespace app
