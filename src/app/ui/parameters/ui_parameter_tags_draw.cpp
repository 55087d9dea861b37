// The tag widgets: dispatch by prefix and by node kind, and the drawing of
// every node-specific tag.
//
// [SECTION] Generic tags
// [SECTION] Vector field
// [SECTION] Simulation
// [SECTION] Export
// [SECTION] MIDI
// [SECTION] Import
// [SECTION] Value nodes
// [SECTION] Dispatch

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>

#include "app/core/config.h"
#include "app/export/export_simulation.h"
#include "app/core/project.h"
#include "app/core/project_commands.h"
#include "app/shell.h"
#include "simulator/context.h"
#include "app/ui/parameters/ui_parameter_tags.h"
#include "app/ui/parameters/ui_parameter_tags_internal.h"
#include "app/ui/parameters/ui_parameters_internal.h"
#include "color_gradient/color_gradient.h"
#include "base/context.h"
#include "graph/evaluate.h"
#include "graph/node_animation.h"
#include "graph/node_color_gradient.h"
#include "graph/node_color_selector.h"
#include "graph/node_export_image.h"
#include "graph/node_export_vdb.h"
#include "graph/node_force_vector_field.h"
#include "graph/node_midi.h"
#include "graph/node_oscillator.h"
#include "graph/node_simulation.h"
#include "midi/midi.h"
#include "platform/platform.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/shortcuts.h"
#include "qui2/textbox.h"
#include "qui2/value_curve/value_curve.h"
#include "qui2/widgets.h"

namespace app {

using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Unit;
using qui2::Widget_Opt;

// Draws the widget of one '#' tag of a node's parameter list, in immediate mode: the widgets read
// and write the node's fields as they are drawn, and a press is handled in the same call. The
// dispatch at the end takes the generic prefixes first and passes what is left to a switch on the
// node's kind. Long-lived state comes from app_state(): the config holds the last used
// directories, the project holds the graph and the loop region. Either may be null, so the widgets
// test for that. Widgets that open a nested layout must close it before they return.
void ui_parameter_tag_previews(qui2::Context& ctx, graph::Node& node, std::string_view tag);

namespace {

constexpr Widget_Opt button_opts = Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor;

// May be null; callers test the result before using it.
Config* app_config() { return app_state().config; }
// The GPU's 3D texture limit, 0 before the simulator has made its textures.
int32_t max_3d_texture_size() { return app_state().simulator ? app_state().simulator->max_3d_texture_size : 0; }
// May be null, in which case the loop row draws nothing and a press on the fit button has no
// effect.
Project* project() { return app_state().project; }

// Returns the directory remembered for this kind of file, or the working directory when there is
// no config or nothing has been remembered yet. The error_code overload reports failure instead of
// throwing, and a failure gives an empty string.
std::string start_directory(Last_Directory_Type type) {
    if (Config* c = app_config(); c && !c->last_directories[size_t(type)].empty())
        return c->last_directories[size_t(type)];
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string() : here.string();
}

// Callers pass the whole path of the chosen file, not its folder. Without a config nothing is
// remembered.
void remember_directory(Last_Directory_Type type, std::string_view path) {
    if (Config* c = app_config()) set_last_directory(*c, type, path);
}

// The pulsing highlight over the button just drawn: p runs 0.1 .. 0.6.
void draw_pulse(qui2::Context& ctx, qui2::Rect r) {
    // The sine is moved from -1..1 to 0..1, halved and raised by 0.1, so the highlight never fades
    // out completely. With an attention colour of alpha 255 and p at 0.6, the outline reaches
    // alpha 153 and the fill 30.
    const double p = ((std::sin(10 * ctx.current_time) + 1) / 2) * 0.5 + 0.1;
    qui2::Color fill = ctx.style.color(Color_Id::Attention), line = fill;
    fill.a = uint8_t(double(fill.a) * 0.2 * p);
    line.a = uint8_t(double(line.a) * p);
    const float radius = float(ctx.style.size(qui2::Size_Id::Corner_Radius));
    // The rounding is passed as a fraction of half the shorter side: a radius of 4 on a button 20
    // high gives 0.4. The lower limit of 1 avoids a division by zero for an empty rectangle.
    const float side = float(std::max(1, std::min(r.w, r.h)));
    const qui2::Rect_F rf{float(r.x), float(r.y), float(r.w), float(r.h)};
    qui2::add_rect_rounded(qui2::window_layer(ctx), rf, fill, 2 * radius / side, 0xF);
    qui2::add_rect_rounded_outline(qui2::window_layer(ctx), rf, line, 2 * radius / side, float(ctx.style.scale));
}

} // namespace

// [SECTION] Generic tags

namespace {

// Turns a parameter name written in a tag into its index in the node type's parameter table. The
// name must exist there, so renaming a parameter means changing the tags that mention it too.
int64_t parameter_index(graph::Node& node, std::string_view name) {
    auto found = node.info->parameter_name_map.find(std::string(name));
    MV_ASSERT(found != node.info->parameter_name_map.end(), "Invalid parameter name %.*s", int(name.size()),
              name.data());
    return found->second;
}

// The modulator's base value shown in the unit and range of the parameters
// it drives, when they all agree: the base's description in the node
// type's table is swapped for the first target's for the drawing of this
// one row, the value mapped into the targets' range before and back after.
// Only an edit in the row goes back through the mapping: a row that was
// merely drawn puts the stored value back bit for bit, since the round trip
// through the normalised view rounds (0.1 would come back as
// 0.09999999999998897) and clamps values beyond the bounds.
void ui_modulator_base(qui2::Context& ctx, graph::Node& node, std::string_view name) {
    // The order of the steps below matters: read the normalised values under the base's own
    // description, swap the description, write them, draw the row, read them again while the swap
    // is still in place, and only then restore. With linear ranges, a base of 0.25 in 0..1 driving
    // a target in 0..200 shows as 50; editing that to 100 reads back as 0.5, which is what the
    // node stores.
    const int64_t b = parameter_index(node, name);
    const graph::Parameter_Info& own = node.info->parameters[size_t(b)];
    const std::vector<graph::Node_Parameter> targets = graph::get_modulated_parameters(&node);
    const graph::Parameter_Info* first =
        targets.empty() ? nullptr : &targets[0].node->info->parameters[size_t(targets[0].index)];
    // Starts false when there are no targets, which sends an unconnected modulator to the plain
    // row below. Unit, bounds and power must all match the first target's, since one row can show
    // only one range.
    bool agree = first != nullptr;
    for (const graph::Node_Parameter& t : targets) {
        const graph::Parameter_Info& i = t.node->info->parameters[size_t(t.index)];
        agree = agree && i.unit == first->unit && i.bounds == first->bounds && i.power == first->power;
    }
    using V = graph::Value_Type;
    const V kind = first ? graph::get_parameter_value_type(*first) : V::None;
    const bool numeric = kind == V::F64 || kind == V::F64_2 || kind == V::F64_3 || kind == V::F64_4;
    // The base's field is read through the swapped description, so the two
    // must be values of the same size or the row would reach past the field.
    if (!agree || !numeric || graph::get_parameter_value_type(own) != kind) {
        ui_parameters_param_row(ctx, &node, b, {}, Widget_Opt::None);
        return;
    }
    // At most three components go through the mapping. A fourth one is still saved and compared
    // through its field pointer, but it is not converted in either direction.
    const int n = std::min(3, graph::component_count(kind));
    std::array<double*, 4> fields{};
    const int count = graph::parameter_number_fields(&node, b, fields);
    std::array<double, 4> stored{}, shown{};
    // Keeps the exact stored numbers before anything is written, so that an unedited row can put
    // them back without going through the conversion.
    for (int c = 0; c < count; c++) stored[size_t(c)] = *fields[size_t(c)];
    std::array<double, 3> t{};
    for (int c = 0; c < n; c++) t[size_t(c)] = graph::get_component_as_normalized_f64(&node, b, c);
    // This has to be a copy: `own` and `slot` refer to the same table entry, so after the swap
    // `own` describes the target. The entry belongs to the node type rather than to this node, so
    // no path may leave the function before it is restored.
    const graph::Parameter_Info saved = own;
    auto& slot = const_cast<graph::Parameter_Info&>(own);
    slot = *first;
    // Name, label, offset and field type stay the base's own, so the row keeps its caption and
    // still addresses the base's field. What it borrows from the target is the presentation, such
    // as unit, bounds and power.
    slot.name = saved.name;
    slot.label = saved.label;
    slot.offset = saved.offset;
    slot.field_type = saved.field_type;
    for (int c = 0; c < n; c++) graph::set_component_from_normalized_f64(&node, b, c, t[size_t(c)]);
    // The snapshot is taken after the mapped values are written and before the row is drawn, so a
    // difference found later comes from the row and not from the conversion.
    for (int c = 0; c < count; c++) shown[size_t(c)] = *fields[size_t(c)];
    ui_parameters_param_row(ctx, &node, b, {}, Widget_Opt::None);
    bool edited = false;
    // Comparing bit patterns makes an unchanged NaN count as unedited, which a comparison with !=
    // would not, and makes a change from 0.0 to -0.0 count as an edit.
    for (int c = 0; c < count; c++)
        edited = edited || std::bit_cast<uint64_t>(*fields[size_t(c)]) != std::bit_cast<uint64_t>(shown[size_t(c)]);
    // Must run before the description is restored: the fields still hold numbers in the target's
    // range, and the base's own bounds would normalise them wrongly.
    for (int c = 0; c < n; c++) t[size_t(c)] = graph::get_component_as_normalized_f64(&node, b, c);
    slot = saved;
    if (edited) {
        for (int c = 0; c < n; c++) graph::set_component_from_normalized_f64(&node, b, c, t[size_t(c)]);
    } else {
        for (int c = 0; c < count; c++) *fields[size_t(c)] = stored[size_t(c)];
    }
}

// The argument is a parameter name and a message, split at the first blank. The parameter is drawn
// as an ordinary row, followed by an icon that shows the message while the mouse is over it.
void ui_attention_row(qui2::Context& ctx, graph::Node& node, std::string_view argument) {
    const std::optional<Text_Tag> parts = split_attention_tag(argument);
    MV_ASSERT(parts.has_value(), "Attention tag without a message: %.*s", int(argument.size()), argument.data());
    ui_parameters_param_row(ctx, &node, parameter_index(node, parts->label), {}, Widget_Opt::None);
    const qui2::Rect last = ctx.last_rect;
    // The icon's rectangle starts at the right edge of the control just drawn. It relies on
    // last_rect, so it has to be computed before anything else is drawn.
    const qui2::Rect icon{last.x + last.w, last.y, last.w, last.h};
    qui2::layout_push_rect(qui2::get_layout(ctx), icon);
    const qui2::Rect r = qui2::layout_next(ctx);
    qui2::draw_control_icon(ctx, 0, {r.x, r.y, r.h, r.h}, "attention_color", Widget_Opt::None);
    if (qui2::mouse_over(ctx, {r.x, r.y, r.h, r.h})) qui2::tooltip(ctx, parts->value, {}, false, false);
}

} // namespace

// [SECTION] Vector field

namespace {

void ui_vf_open_file(qui2::Context& ctx, graph::Node_Force_Vector_Field* field) {
    ui_parameters_tag_row(ctx, "Filename");
    qui2::layout_row(ctx, {Unit(448)}, {}, false);
    static const std::vector<std::string> filters{"FGA Files", "*.fga"};
    const Control_Result r = ui_file_path_input(ctx, &field->filename, "Open FGA", filters, nullptr, "",
                                                start_directory(Last_Directory_Type::Vector_Field), false);
    // The file is read when the path is committed, not on every keystroke.
    if (qui2::has(r, Control_Result::Submit)) {
        // The directory is remembered before loading because a failed load clears the file name,
        // and the path would then be gone.
        remember_directory(Last_Directory_Type::Vector_Field, field->filename);
        load_vector_field_file(field, max_3d_texture_size());
    }
}

void ui_vf_stats(qui2::Context& ctx, graph::Node_Force_Vector_Field* field) {
    // An empty file name is the sign that no field is loaded, since a failed load clears it. The
    // early return keeps the rows below from showing values that belong to no file.
    if (field->filename.empty()) {
        // The text carries the "#warning " prefix itself because ui_parameters_tag_text is given a
        // prefix and a complete tag, just as the dispatch calls it.
        ui_parameters_tag_text(ctx, "#warning ", "#warning No valid .FGA file loaded.", Color_Id::Attention);
        return;
    }
    const auto row = [&](std::string_view label, const std::string& text) {
        ui_parameters_tag_row(ctx, label);
        ui_parameters_tag_value_text(ctx, text, Color_Id::Text);
    };
    row("Loaded Filename", base::format("\"%s\"", field->filename.c_str()));
    // The casts make the arguments match %lld on platforms where the 64-bit integer type is long
    // rather than long long.
    row("Num Vectors", base::format("%lld x %lld x %lld", (long long)field->num[0].value,
                                    (long long)field->num[1].value, (long long)field->num[2].value));
    row("Minimum Bounds",
        base::format("%.3f x %.3f x %.3f", field->min_bounds[0], field->min_bounds[1], field->min_bounds[2]));
    row("Maximum Bounds",
        base::format("%.3f x %.3f x %.3f", field->max_bounds[0], field->max_bounds[1], field->max_bounds[2]));
    row("Maximum Magnitude", base::format("%.3f", field->max_magnitude));
    // A project saved on another machine may hold a grid this GPU refuses.
    const std::string refusal = vector_field_refusal(*field, max_3d_texture_size());
    if (!refusal.empty()) ui_parameters_tag_text(ctx, "#warning ", "#warning " + refusal, Color_Id::Attention);
    qui2::layout_row(ctx, {Unit(0)}, {});
}

// [SECTION] Simulation

void ui_parameters_voxel_count(qui2::Context& ctx, std::string_view label, const std::array<graph::Integer, 3>& n,
                               graph::Upscaler_Setting upscaling) {
    ui_parameters_tag_row(ctx, label);
    ui_parameters_tag_value_text(ctx, voxel_count_text(n, upscaling), Color_Id::Text_Dim);
}

void ui_apply_new_resolution(qui2::Context& ctx, graph::Node_Simulation* sim) {
    const uint64_t hash = requested_resolution_hash(*sim);
    // Zero means that no resolution has been recorded yet. The first drawing takes the current
    // request as the baseline, so the button does not appear for a node the user has not touched.
    if (sim->requested_resolution_hash == 0) sim->requested_resolution_hash = hash;
    // Setting the request back to the recorded resolution makes the hashes equal again, and the
    // button disappears without anything having been applied.
    if (hash == sim->requested_resolution_hash) return;
    ui_parameters_voxel_count(ctx, "Requested Size", sim->requested_num_voxels, sim->requested_upscaling);
    qui2::layout_row(ctx, {Unit(14), Unit(184), Unit(4), Unit(140), Unit(64)}, {});
    // Skips the first three cells, of widths 14, 184 and 4, so that the button lands in the one
    // that is 140 wide.
    for (int i = 0; i < 3; i++) qui2::layout_next(ctx);
    const Control_Result r = qui2::button(ctx, "Apply New Resolution", {}, button_opts);
    const qui2::Rect button = ctx.last_rect;
    draw_pulse(ctx, button);
    if (qui2::has(r, Control_Result::Submit)) {
        qui2::perform_shortcut(ctx, "hard-reset");
        // The request is only flagged here, not carried out. Recording the hash along with it is
        // what hides the button from the next drawing on.
        sim->should_apply_new_resolution = true;
        sim->requested_resolution_hash = hash;
    }
    qui2::tooltip(ctx, "Apply the specified resolution to the simulation", {}, false, false);
}

// The project's loop region is the value that counts; the node's loop_bounds are refilled from it
// at each drawing and serve as the field the row edits, in frames.
void ui_loop_bounds(qui2::Context& ctx, graph::Node& node, graph::Node_Simulation* sim) {
    Project* p = project();
    if (!p) return;
    const std::array<double, 2> shown = loop_region_to_frames(p->settings.loop_region, sim->timestep);
    sim->loop_bounds[0] = shown[0];
    sim->loop_bounds[1] = shown[1];
    ui_parameters_param_row(ctx, &node, parameter_index(node, "loop_bounds"), {}, Widget_Opt::None);
    // Both the frames shown and the frames after the row are passed, so the region is written only
    // after an edit. Converting back unconditionally would round the region to whole frames just
    // by drawing it.
    loop_frames_to_region(shown, {sim->loop_bounds[0], sim->loop_bounds[1]}, sim->timestep,
                          p->settings.loop_region);
}

// [SECTION] Export

Control_Result ui_export_file_path_input(qui2::Context& ctx, std::string* path, std::string_view title,
                                         std::span<const std::string> filters, int* filter_index,
                                         std::string_view directory, bool capture_variables) {
    // Takes one cell of the caller's row and splits it into the path input and an 18 unit wide
    // info icon. The path is edited in place, and the input's result goes back to the caller,
    // which reacts to a submit.
    const qui2::Rect cell = qui2::layout_next(ctx);
    qui2::push_layout(ctx, cell);
    qui2::layout_row(ctx, {Unit(0), Unit(18)}, {});
    const Control_Result r = ui_file_path_input(ctx, path, title, filters, filter_index, "", std::string(directory), true);
    const qui2::Rect icon = qui2::layout_next(ctx);
    qui2::draw_control_icon(ctx, 0, icon, "info", Widget_Opt::None);
    if (qui2::mouse_over(ctx, icon)) {
        constexpr const char* base_text =
            "The export filename can contain variables; user variables can be set in the preferences, the "
            "following built in variables are also supported:\n$(project)";
        // The capture variables are listed only when the caller asks for them, as the image export
        // does and the VDB export does not.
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

// "Open Folder" is handled here, while a press of "Export Now" is returned so that the caller can
// start the export for its own node. With an empty path both buttons ignore input and the result
// is None.
Control_Result ui_export_now_buttons(qui2::Context& ctx, const std::string& path) {
    const qui2::Rect cell = qui2::layout_next(ctx);
    qui2::push_layout(ctx, cell);
    qui2::layout_row(ctx, {Unit(144), Unit(90), Unit(24)}, {});
    Widget_Opt opts = button_opts;
    if (path.empty()) opts |= Widget_Opt::No_Interact;
    const Control_Result r = qui2::button(ctx, "Export Now", {}, opts);
    if (qui2::has(qui2::button_outline(ctx, "Open Folder", {}, opts), Control_Result::Submit) && !path.empty()) {
        const std::string folder = export_folder_of(path);
        if (!open_folder(ctx, folder)) LOG_WARN("Could not open the folder \"%s\"", folder.c_str());
    }
    qui2::layout_next(ctx);
    qui2::pop_layout(ctx);
    return path.empty() ? Control_Result::None : r;
}

// Starts an export limited to this node by passing an array with one entry. Does nothing without a
// project.
void start_export_of(graph::Node& node) {
    App_State& app = app_state();
    if (!app.project) return;
    Export_Environment environment = application_export_environment(app);
    graph::Node* nodes[] = {&node};
    export_init(export_state(), environment, nodes, false, true);
}

void ui_export_image_generate(qui2::Context& ctx, graph::Node& node, graph::Node_Export_Image* image) {
    ui_parameters_tag_row(ctx, "Filepath");
    qui2::layout_row(ctx, {Unit(448)}, {}, false);
    // Stays -1 when the path was typed rather than picked in the dialog, and the extension lookup
    // then receives that value.
    int filter_index = -1;
    // Pairs of a description and a pattern. The order of the pairs matters, because
    // image_export_default_extension turns the index of the chosen filter into the extension.
    static const std::vector<std::string> filters{"PNG Files", "*.png", "TGA Files", "*.tga", "EXR Files", "*.exr"};
    const Control_Result r = ui_export_file_path_input(ctx, &image->filepath, "Filepath", filters, &filter_index,
                                                       start_directory(Last_Directory_Type::Export_Image), true);
    if (qui2::has(r, Control_Result::Submit)) {
        remember_directory(Last_Directory_Type::Export_Image, image->filepath);
        // Applies only when the file name part has no dot: "out/frame" gains the extension of the
        // chosen filter, while "out/frame.tga" is left alone.
        append_default_extension_if_not_present(&image->filepath, image_export_default_extension(filter_index));
    }
    ui_parameters_tag_row(ctx, "Export To File");
    if (qui2::has(ui_export_now_buttons(ctx, image->filepath), Control_Result::Submit)) start_export_of(node);
}

void ui_export_vdb_file(qui2::Context& ctx, graph::Node& node, graph::Node_Export_VDB* vdb) {
    qui2::layout_row(ctx, {Unit(448)}, {}, false);
    ui_parameters_tag_row(ctx, "Filepath");
    static const std::vector<std::string> filters{"VDB Files", "*.vdb"};
    const Control_Result r = ui_export_file_path_input(ctx, &vdb->filepath, "VDB Filename", filters, nullptr,
                                                       start_directory(Last_Directory_Type::Export_Vdb), false);
    if (qui2::has(r, Control_Result::Submit)) {
        // "smoke" becomes "smoke.vdb", but "smoke.v2" stays as it is because its name already
        // contains a dot. An empty path stays empty, which keeps the export buttons disabled.
        append_default_extension_if_not_present(&vdb->filepath, ".vdb");
        remember_directory(Last_Directory_Type::Export_Vdb, vdb->filepath);
    }
    ui_parameters_tag_row(ctx, "Export");
    if (qui2::has(ui_export_now_buttons(ctx, vdb->filepath), Control_Result::Submit)) start_export_of(node);
}

void ui_export_info(qui2::Context& ctx, graph::Node_Export_Image* image) {
    for (const std::string& text : export_info_texts(*image)) qui2::text_wrapped(ctx, text, qui2::Font_Id(0));
}

// [SECTION] MIDI

void ui_midi_learn_buttons(qui2::Context& ctx, graph::Node_Midi* midi) {
    ui_parameters_tag_row(ctx, "MIDI Learn");
    const auto learn_button = [&](int64_t index, std::string_view idle_label) {
        qui2::layout_row(ctx, {Unit(118)}, {}, false);
        // With several channels, a button waits only when the pending index is its own. With a
        // single channel any pending index counts, so a learn begun as index 2 before the width
        // was changed still shows as waiting and can be cancelled.
        const bool waiting = midi->node_width != graph::Midi_Control_Width::Single_Channel
                                 ? midi->pending_midi_learn_idx == index
                                 : midi->pending_midi_learn_idx >= 0;
        const std::string label = waiting ? base::format("Waiting For MIDI...##%lld", (long long)index)
                                          : std::string(idle_label);
        const Control_Result r = qui2::button(ctx, label, {}, button_opts);
        if (waiting) draw_pulse(ctx, ctx.last_rect);
        // The button is a toggle: pressing it while it waits sets the index to -1, which means
        // nothing is pending. Pressing another channel's button moves the wait there, since there
        // is just one pending index.
        if (qui2::has(r, Control_Result::Submit)) midi->pending_midi_learn_idx = waiting ? -1 : index;
    };
    if (midi->node_width != graph::Midi_Control_Width::Single_Channel) {
        // Labels count from 1 and the stored indices from 0, so "MIDI Learn 3" waits as index 2.
        for (int64_t i = 1; i <= 3; i++) learn_button(i - 1, base::format("MIDI Learn %lld", (long long)i));
    } else {
        learn_button(1, "MIDI Learn");
    }
}

void ui_midi_last_message(qui2::Context& ctx) {
    ui_parameters_tag_row(ctx, "Last midi message");
    const midi::Midi_Input_State* state = app_state().midi;
    static const uint8_t empty[5][3] = {};
    // Without MIDI state the same text is built from five all-zero messages, so the row is still
    // drawn.
    const std::string text = state ? midi_last_messages_text(state->recent_messages, state->recent_index)
                                   : midi_last_messages_text(empty, 0);
    qui2::text_wrapped(ctx, text, qui2::Font_Id(0));
}

void ui_no_midi_warning(qui2::Context& ctx) {
    ui_parameters_tag_row(ctx, "");
    qui2::layout_row(ctx, {Unit(250), Unit(110)}, {}, false);
    qui2::label(ctx, " MIDI needs to be enabled in preferences", "attention_color");
    if (qui2::has(qui2::button_outline(ctx, "Open Preferences", {}, button_opts), Control_Result::Submit))
        qui2::perform_shortcut(ctx, "open-preferences");
}

// [SECTION] Import

void ui_fit_to_sim(qui2::Context& ctx, graph::Node& node, graph::Node_Animation* animation) {
    ui_parameters_tag_row_no_label(ctx);
    qui2::layout_row(ctx, {Unit(168)}, {}, false);
    // The button is drawn each time; the calculation below runs only on the press. Each failed
    // condition leaves the node's scale untouched.
    if (!qui2::has(qui2::button(ctx, "Fit scale to simulation", {}, button_opts), Control_Result::Submit)) return;
    Project* p = project();
    const asset_cache::Animation_Data& data = animation->animation_data;
    if (!p || !animation_asset_loaded(node.id)) return; // nothing imported yet
    const graph::Node_Simulation* sim = nullptr;
    int64_t count = 0;
    // Disabled simulations are not counted, so a graph with one enabled and one disabled
    // simulation can still be fitted. The pointer ends on the last match, which is the right one
    // once the count is known to be 1.
    for (graph::Node* n : p->graph->nodes)
        if (auto* s = graph::node_try_cast<graph::Node_Simulation>(n); s && graph::node_is_enabled(n)) {
            sim = s;
            count++;
        }
    if (count != 1) return; // the fit needs exactly one simulation
    const float vs = float(sim->voxel_size);
    // Uses the simulation's current voxel counts, not the requested ones, so a resolution change
    // that is still waiting to be applied does not affect the fit.
    const std::array<float, 3> sim_size{float(sim->num_voxels[0].value) * vs, float(sim->num_voxels[1].value) * vs,
                                        float(sim->num_voxels[2].value) * vs};
    std::array<float, 3> scaled{};
    // The box's extent per axis, brought to scene scale by the asset's own factor: an axis from
    // -50 to 150 with a factor of 0.01 gives 2.
    for (size_t k = 0; k < 3; k++) scaled[k] = (data.bbox_max[k] - data.bbox_min[k]) * data.scaleFactor;
    const std::optional<float> f = fit_factor(sim_size, scaled);
    if (!f) return;
    const Master_Scale_Fit fit = master_scale_for_factor(*f);
    animation->master_scale = fit.master_scale;
    // The node's scale is a percentage on top of the master scale step, so a remainder of 2.5 is
    // stored as 250.
    animation->scale = double(fit.remainder * 100.0f);
}

// [SECTION] Value nodes

void ui_color_preview(qui2::Context& ctx, graph::Node& node, graph::Node_Color_Selector* selector) {
    ui_parameters_tag_row(ctx, "Output Color");
    color_gradient::Color c{0, 0, 0, 0}; // transparent without a gradient
    // Only the first link of the first input is considered. An unconnected input, or a source that
    // is not a colour gradient node, leaves the transparent default.
    if (!node.inputs.empty() && node.inputs[0] && !node.inputs[0]->links.empty()) {
        const graph::Output_Pin* source = node.inputs[0]->links[0];
        if (source && source->parent)
            if (auto* gradient = graph::node_try_cast<graph::Node_Color_Gradient>(source->parent))
                c = color_gradient::get_color(gradient->color_gradient, selector->position / 100.0);
    }
    qui2::Rect r = qui2::layout_next(ctx);
    // Makes the swatch a square at the left of the cell.
    r.w = r.h;
    // Clamping comes first because converting a number outside 0..255 to a byte is undefined. The
    // fraction is cut off, not rounded: 0.5 gives 127.
    const auto byte = [](double v) { return uint8_t(std::clamp(v, 0.0, 1.0) * 255.0); };
    const float radius = float(ctx.style.size(qui2::Size_Id::Corner_Radius));
    qui2::draw_rect_rounded(ctx, r, qui2::Color{byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3])},
                            2 * radius / float(std::max(1, r.h)), 0xF);
}

void ui_custom_waveform(qui2::Context& ctx, graph::Node_Oscillator* oscillator) {
    ui_parameters_tag_row(ctx, "Custom Waveform");
    qui2::value_curve(ctx, "#custom_waveform", &oscillator->custom_waveform_positions,
                      &oscillator->custom_waveform_values, qui2::Curve_Interpolation(1));
}

// Kinds whose tag widgets draw in a layout of their own on the next cell.
bool kind_uses_nested_layout(graph::Node_Kind kind) {
    using K = graph::Node_Kind;
    // The dispatch pushes and pops a layout for exactly these kinds, so the rows their tags set up
    // do not disturb the surrounding list. Adding or removing a kind here changes the layout its
    // drawing code starts in.
    return kind == K::Camera || kind == K::Capture || kind == K::Export_Image || kind == K::Export_VDB ||
           kind == K::Animation || kind == K::Midi;
}

// Each case compares the complete tag. Several kinds draw nothing for a tag they do not list,
// while the import, camera, capture and default cases pass it on to another function. A new tag
// for a listed kind therefore needs its own branch here.
void ui_kind_tag(qui2::Context& ctx, graph::Node& node, std::string_view tag) {
    using K = graph::Node_Kind;
    switch (K(node.variant.tag)) {
    case K::Force_Vector_Field: {
        auto* field = graph::node_cast<graph::Node_Force_Vector_Field>(&node);
        if (tag == "#open_file") ui_vf_open_file(ctx, field);
        else if (tag == "#vf_stats") ui_vf_stats(ctx, field);
        break;
    }
    case K::Simulation: {
        auto* sim = graph::node_cast<graph::Node_Simulation>(&node);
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
    case K::Midi:
        if (tag == "#no_midi_warning") ui_no_midi_warning(ctx);
        else if (tag == "#midi_learn_buttons") ui_midi_learn_buttons(ctx, graph::node_cast<graph::Node_Midi>(&node));
        else if (tag == "#last_message") ui_midi_last_message(ctx);
        break;
    case K::Animation:
        // The fit button is taken out first; the other tags of this kind go to the import code.
        if (tag == "#fit_to_sim") ui_fit_to_sim(ctx, node, graph::node_cast<graph::Node_Animation>(&node));
        else ui_import_tag(ctx, node, tag);
        break;
    case K::Camera:
    case K::Capture: ui_camera_render_tag(ctx, node, tag); break;
    case K::Color_Gradient:
        if (tag == "#color_gradient") ui_color_gradient_tag(ctx, graph::node_cast<graph::Node_Color_Gradient>(&node));
        break;
    case K::Color_Selector:
        if (tag == "#color_preview") ui_color_preview(ctx, node, graph::node_cast<graph::Node_Color_Selector>(&node));
        break;
    case K::Oscillator:
        if (tag == "#custom_waveform") ui_custom_waveform(ctx, graph::node_cast<graph::Node_Oscillator>(&node));
        break;
    default: ui_parameter_tag_previews(ctx, node, tag); break;
    }
}

} // namespace

// [SECTION] Dispatch

void ui_parameter_tag_dispatch(qui2::Context& ctx, graph::Node& node, std::string_view tag) {
    // These first three steps do not return, so such a tag also runs through the rest of the
    // function and reaches the kind switch. A handler added there must not react to these tags a
    // second time.
    ui_parameters_tag_text(ctx, "#warning ", tag, Color_Id::Attention);
    ui_parameters_tag_text(ctx, "#label ", tag, Color_Id::Text);
    if (tag == "#modulator_output") ui_modulator_output(ctx, node);

    // The prefix includes the trailing blank, so "#modulator_base scale" yields just "scale" as
    // the parameter name. Returning here also skips the row reset at the end of the function.
    if (std::optional<std::string_view> a = tag_argument(tag, "#modulator_base ")) {
        ui_modulator_base(ctx, node, *a);
        return;
    }
    // Draws the ordinary row of the named parameter with interaction turned off.
    if (std::optional<std::string_view> a = tag_argument(tag, "#locked ")) {
        ui_parameters_param_row(ctx, &node, parameter_index(node, *a), {}, Widget_Opt::No_Interact);
        return;
    }
    if (std::optional<std::string_view> a = tag_argument(tag, "#text ")) {
        // An argument without a ':' draws nothing, but the row is still reset below. For "Size:
        // 12" the label is "Size" and the value "12".
        if (const std::optional<Text_Tag> text = split_text_tag(*a)) {
            ui_parameters_tag_row(ctx, text->label);
            ui_parameters_tag_value_text(ctx, text->value, Color_Id::Text_Dim);
        }
    } else if (std::optional<std::string_view> a = tag_argument(tag, "#attention ")) {
        ui_attention_row(ctx, node, *a);
        return;
    } else {
        const graph::Node_Kind kind = graph::Node_Kind(node.variant.tag);
        // Returns before the layout is pushed, so the hidden warning takes up no cell and there is
        // nothing to pop. Without a config MIDI counts as not enabled, and the warning is shown.
        if (kind == graph::Node_Kind::Midi && tag == "#no_midi_warning" && app_config() &&
            app_config()->enable_midi_support)
            return;
        const bool nested = kind_uses_nested_layout(kind);
        if (nested) {
            // The next cell of the list becomes the area of the nested layout, so it is used up
            // even when the kind draws nothing for this tag.
            qui2::push_layout(ctx, qui2::layout_next(ctx));
            if (kind == graph::Node_Kind::Camera) qui2::layout_row(ctx, {Unit(216)}, {});
        }
        ui_kind_tag(ctx, node, tag);
        // Tests the same flag as the push, which keeps the layout stack balanced. A return added
        // between the two would break that.
        if (nested) qui2::pop_layout(ctx);
    }
    // Leaves a plain row of one cell for the next entry, whatever columns the widget set up.
    qui2::layout_row(ctx, {Unit(0)}, {});
}

} // namespace app
