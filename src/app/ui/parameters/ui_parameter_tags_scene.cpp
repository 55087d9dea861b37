// The tag widgets of the camera, render and import nodes, the modulator
// rows, the colour gradient and the searchable check lists they share.
//
// [SECTION] List selector
// [SECTION] Modulators
// [SECTION] Camera and render
// [SECTION] Import
// [SECTION] Colour gradient

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/core/animation_handler.h"
#include "app/core/app_state.h"
#include "app/core/config.h"
#include "app/core/project.h"
#include "app/core/project_commands.h"
#include "app/ui/parameters/ui_parameter_tags.h"
#include "app/ui/parameters/ui_parameter_tags_internal.h"
#include "app/ui/parameters/ui_parameters_internal.h"
#include "asset_cache/animation_asset.h"
#include "asset_cache/asset_cache.h"
#include "asset_cache/loader_animation.h"
#include "base/context.h"
#include "graph/evaluate.h"
#include "graph/node_animation.h"
#include "graph/node_camera.h"
#include "graph/node_capture.h"
#include "graph/node_color_gradient.h"
#include "graph/node_simulation.h"
#include "graph/parameters.h"
#include "platform/platform.h"
#include "qui2/color_gradient/gradient_widget.h"
#include "qui2/colorpicker.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/search.h"
#include "qui2/textbox.h"
#include "qui2/widgets.h"

namespace app {

using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Unit;
using qui2::Widget_Opt;

// [SECTION] List selector

bool list_item_matches(std::string_view name, std::string_view search) {
    return search.empty() || qui2::search_match(name, search).matched;
}

// Draws the box and the list inside a single cell through a nested layout. The ticks are changed
// in `items` itself, so the caller has to copy them back to wherever they came from.
void ui_list_selector_with_search(qui2::Context& ctx, std::string_view id, std::span<List_Item> items,
                                  std::string* search) {
    qui2::push_id(ctx, id);
    const qui2::Rect cell = qui2::layout_next(ctx);
    qui2::push_layout(ctx, cell);
    qui2::layout_row(ctx, {Unit(0)}, {});
    const qui2::Rect box = qui2::layout_next(ctx);
    qui2::textbox_raw(ctx, qui2::get_id(ctx, "#search"), box, search, "Search",
                      Widget_Opt::Update_On_Change | Widget_Opt::Search_Icon | Widget_Opt::Clear_Icon);
    // The list fills what the box leaves of the cell.
    const int32_t top = box.y + box.h + ctx.style.size(qui2::Size_Id::Spacing_Y);
    // With a cell at y = 100 that is 200 high, a box of 24 and a spacing of 4, top is 128 and the
    // list gets 172. The floor of 1 keeps the height positive when the box uses up the cell.
    const int32_t list_h = std::max(1, cell.y + cell.h - top);
    qui2::layout_row(ctx, {Unit(0)}, {Unit(-list_h)});
    ui_list_selector(ctx, "#items", items, *search);
    qui2::pop_layout(ctx);
    qui2::pop_id(ctx);
}

// [SECTION] Modulators

namespace {

// Finds how many components the widest parameter linked to the node's first output takes. Links of
// one and two components give 2. With no output or no links it is 0, and the output row then dims
// all three graphs.
int used_component_count(graph::Node& node) {
    if (node.outputs.empty() || !node.outputs[0]) return 0;
    int used = 0;
    for (const graph::Input_Pin* pin : node.outputs[0]->links) {
        // A link counts as three components unless its pin is found among its parent's parameter
        // pins, so an unknown target leaves every graph lit.
        int count = 3;
        if (pin && pin->parent)
            for (const auto& [index, parameter_pin] : pin->parent->parameter_pins)
                if (parameter_pin == pin && index >= 0) {
                    count = graph::component_count(
                        graph::get_parameter_value_type(pin->parent->info->parameters[size_t(index)]));
                    break;
                }
        used = std::max(used, count);
    }
    return used;
}

} // namespace

// Draws the x, y and z curves of the coming three seconds, then an editable row for each parameter
// that this modulator drives.
void ui_modulator_output(qui2::Context& ctx, graph::Node& node) {
    ui_parameters_tag_row(ctx, "Output");
    qui2::tooltip(ctx, "Visual representation of modulators's raw output", {}, false, false);
    const qui2::Rect cell = qui2::layout_next(ctx);
    qui2::push_layout(ctx, cell);
    qui2::layout_row(ctx, {Unit(136), Unit(136), Unit(0)}, {});
    std::array<std::vector<double>, 3> samples;
    const double now = app_state().project ? app_state().project->time : 0.0;
    if (node.vtable && node.vtable->modulator_output)
        for (int i = 0; i < 48; i++) {
            // The 48 samples are 3 / 48 = 0.0625 seconds apart, so the last lies 2.9375 seconds
            // after the project's time. Without a project they start at 0, and a node without the
            // callback leaves the sample vectors empty.
            const graph::Vec3 v = node.vtable->modulator_output(&node, now + 3.0 * double(float(i) / 48.0f));
            for (size_t c = 0; c < 3; c++) samples[c].push_back(v[c]);
        }
    const int used = used_component_count(node);
    const std::array<double, 2> origin{0, 0};
    for (int c = 0; c < 3; c++) {
        qui2::Rect r = qui2::layout_next(ctx);
        // The height is resolved from units to pixels first, because the rect handed back to the
        // layout is in pixels.
        r.h = qui2::resolve_unit(ctx, Unit(45));
        qui2::layout_push_rect(qui2::get_layout(ctx), r);
        // Components beyond what the links use are drawn dimmer: with used = 1, the graphs for y
        // and z are dimmed. Each push of the colour needs the matching pop below.
        const bool dim = c >= used;
        if (dim) qui2::push_color(ctx, Color_Id::Text, ctx.style.color(Color_Id::Dimmer));
        qui2::line_graph_1d(ctx, samples[size_t(c)], &origin);
        if (dim) qui2::pop_color(ctx);
    }
    qui2::pop_layout(ctx);

    const std::vector<graph::Node_Parameter> driven = graph::get_modulated_parameters(&node);
    // Leaving here is fine for the layout stack, since the nested layout for the graphs has
    // already been popped.
    if (driven.empty()) return;
    const int32_t spacing = ctx.style.size(qui2::Size_Id::Spacing_Y);
    // The bands below reach one spacing above and below their rows. This shift makes room for the
    // top of the first band, and the one at the end does the same for the bottom of the last.
    qui2::get_layout(ctx).next_row += spacing;
    qui2::layout_row(ctx, {Unit(0)}, {});
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::push_color(ctx, Color_Id::Text, ctx.style.color(Color_Id::Text_Dim));
    for (const graph::Node_Parameter& p : driven) {
        qui2::Rect band = qui2::layout_next_visible(ctx);
        // The band grows by one spacing on both sides to fill the gaps between rows, so the rows
        // read as one block. It is drawn before the row so that it lies behind it.
        band.y -= spacing;
        band.h += 2 * spacing;
        qui2::draw_rect(ctx, band, ctx.style.color(Color_Id::Background3));
        // The accent comes from the node that owns the parameter, not from the modulator being
        // shown, so a row's colour tells where the value belongs.
        qui2::push_color(ctx, Color_Id::Dynamic_Accent, node_type_accent(ctx, p.node));
        ui_parameters_param_row(ctx, p.node, p.index, {}, Widget_Opt::None);
        qui2::pop_color(ctx);
    }
    qui2::pop_color(ctx);
    qui2::pop_layout(ctx);
    qui2::get_layout(ctx).next_row += spacing;
}

// [SECTION] Camera and render

namespace {

void ui_camera_import_file(qui2::Context& ctx, graph::Node_Camera* camera) {
    ui_parameters_tag_row(ctx, "Import backplate");
    tag_value_row(ctx, 448);
    static const std::vector<std::string> filters{"Image Files", "*.jpg;*.png"};
    const Control_Result r = ui_file_path_input(ctx, &camera->backplate_filename, "Open Backplate image", filters,
                                                nullptr, "", tag_start_directory(Last_Directory_Type::Backplate), false);
    // Everything below runs only in the frame in which a path is submitted. In other frames the
    // loaded plate and its frame counters are left alone.
    if (!qui2::has(r, Control_Result::Submit)) return;
    tag_remember_directory(Last_Directory_Type::Backplate, camera->backplate_filename);
    // -1 makes the backplate pass load the plate again, even the same file.
    camera->backplate_first_frame = graph::Integer{-1};
    camera->backplate_current_frame = -1;
    camera->just_loaded_backplate = true;
}

void ui_camera_use(qui2::Context& ctx, graph::Node& node) {
    ui_parameters_tag_row_no_label(ctx);
    qui2::layout_row(ctx, {Unit(200)}, {}, false);
    if (!qui2::has(qui2::button(ctx, "Use Camera", {}, TAG_BUTTON_OPTS), Control_Result::Submit)) return;
    if (Project* p = app_state().project) {
        // A transition in progress is ended together with the change of camera, so it does not
        // carry on towards the earlier target.
        p->camera_transition.active = false;
        p->current_camera_id = node.id;
    }
}

} // namespace

// Copies the view, display and backplate settings one field at a time, and leaves out
// just_loaded_backplate. A new camera setting needs its own line here to be copied. Copying a
// camera onto itself does nothing.
void copy_camera_from(graph::Node_Camera* to, const graph::Node_Camera& from) {
    if (to == &from) return;
    to->exposed = from.exposed;
    to->display_resolution = from.display_resolution;
    to->scale_to_fit = from.scale_to_fit;
    to->display_scale_multiplier = from.display_scale_multiplier;
    to->distance = from.distance;
    to->forward = from.forward;
    to->right = from.right;
    to->up = from.up;
    to->use_back_plate = from.use_back_plate;
    to->render_pre_tonemap = from.render_pre_tonemap;
    to->backplate_filename = from.backplate_filename;
    to->backplate_frame_rate = from.backplate_frame_rate;
    to->backplate_first_frame = from.backplate_first_frame;
    to->backplate_file_count = from.backplate_file_count;
    to->backplate_current_frame = from.backplate_current_frame;
}

// Looks for the current id among the graph's cameras and falls back to the project's default
// camera when no node has it, for example after that camera was deleted. The result can be null,
// but project.graph must not be.
const graph::Node_Camera* current_camera_of(const Project& project) {
    for (graph::Node* n : project.graph->nodes)
        if (auto* c = graph::node_try_cast<graph::Node_Camera>(n); c && n->id == project.current_camera_id) return c;
    return project.default_camera ? graph::node_try_cast<graph::Node_Camera>(project.default_camera) : nullptr;
}

namespace {

void ui_camera_copy_from_current(qui2::Context& ctx, graph::Node_Camera* camera) {
    ui_parameters_tag_row_no_label(ctx);
    qui2::layout_row(ctx, {Unit(200)}, {}, false);
    if (!qui2::has(qui2::button(ctx, "Copy from Current Camera", {}, TAG_BUTTON_OPTS), Control_Result::Submit)) return;
    // If this camera is already the current one, source and target are the same node and
    // copy_camera_from returns at once.
    if (Project* p = app_state().project)
        if (const graph::Node_Camera* source = current_camera_of(*p)) copy_camera_from(camera, *source);
}

} // namespace

// Sets every flag in the list to the same value. An HDR flag that is not listed keeps its value,
// so a new output has to be added here for the All On and All Off buttons to reach it.
void set_all_hdr(graph::Node_Capture* c, bool on) {
    for (bool* flag : {&c->final_all_HDR, &c->final_HDR, &c->final_key_HDR, &c->final_ambient_HDR,
                       &c->final_emissive_HDR, &c->final_scattering_HDR, &c->final_emissive_scattering_HDR,
                       &c->final_shapes_combined_HDR, &c->final_shapes_key_HDR, &c->final_shapes_ambient_HDR,
                       &c->final_shapes_emissive_HDR, &c->final_shapes_scattering_HDR,
                       &c->final_shapes_emissive_scattering_HDR, &c->final_shapes_shadow_HDR})
        *flag = on;
}

namespace {

void ui_all_hdr_toggle(qui2::Context& ctx, graph::Node_Capture* capture) {
    ui_parameters_tag_row(ctx, "HDR status on exports");
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::layout_row(ctx, {Unit(80), Unit(90), Unit(24)}, {});
    if (qui2::has(qui2::button(ctx, "All On", {}, TAG_BUTTON_OPTS), Control_Result::Submit)) set_all_hdr(capture, true);
    if (qui2::has(qui2::button(ctx, "All Off", {}, TAG_BUTTON_OPTS), Control_Result::Submit)) set_all_hdr(capture, false);
    // Takes the third cell of the row, 24 units wide, and leaves it empty.
    qui2::layout_next(ctx);
    qui2::pop_layout(ctx);
}

} // namespace

// The position of a name is both its Capture_Type value and its bit in capture_type_set: "Alpha"
// is entry 7 and so bit 7. The order must follow the enum, and moving a name would make its tick
// switch another capture.
const std::array<std::string_view, 25> capture_type_names{
    "Render All",          "Render",          "Direct Light",       "Ambient Light",
    "Emissive",            "Scattering",      "Emissive + Scattering", "Alpha",
    "Render Shapes",       "Direct Light Shapes", "Ambient Light Shapes", "Emissive Shapes",
    "Scattering Shapes",   "Emissive + Scattering Shapes", "Shadow Shapes", "Alpha Shapes",
    "Motion Vector",       "Albedo",          "Depth",              "Smoke Mask",
    "Temperature",         "Flames Mask",     "Six Point Normal Map", "Gradient Based Normal Map",
    "Six Point",
};

namespace {

void ui_captures(qui2::Context& ctx, graph::Node_Capture* capture) {
    // One search text for every Render node.
    static std::string search;
    // The list is built anew from the bit set on each call, so the node stays the one owner of the
    // selection and only the search text outlives the frame.
    std::vector<List_Item> items;
    for (size_t n = 0; n < capture_type_names.size(); n++)
        items.push_back({std::string(capture_type_names[n]), ((capture->capture_type_set.bits >> n) & 1u) != 0});
    ui_parameters_tag_row(ctx, "Capture Types");
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::push_size(ctx, qui2::Size_Id::Spacing_Y, Unit(qui2::Size_Id::Content_Padding_Y));
    qui2::layout_row(ctx, {Unit(0)}, {Unit(200)});
    ui_list_selector_with_search(ctx, "#selector_list", items, &search);
    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);
    // All entries are written back whether or not they changed. Each call starts from the set that
    // the previous one returned, so the ticks accumulate into one final set.
    for (size_t n = 0; n < items.size(); n++)
        capture->capture_type_set =
            graph::capture_type_set_with(capture->capture_type_set, graph::Capture_Type(n), items[n].selected);
}

} // namespace

// [SECTION] Import

namespace {

// Returns null when there is no project, no import state for the node, or no asset in that state.
// A pointer does not mean that loading has finished: callers must still check `loaded` or
// `scene.ok` before they use the contents.
const asset_cache::Animation_Asset* animation_asset(uint64_t node_id) {
    Project* p = app_state().project;
    if (!p) return nullptr;
    // find is used instead of operator[] so that asking about a node does not create an import
    // state for it.
    auto found = p->animation_import_states.find(node_id);
    if (found == p->animation_import_states.end() || found->second.asset == 0) return nullptr;
    return static_cast<const asset_cache::Animation_Asset*>(asset_cache::get_asset_data_with_state(found->second.asset).data);
}

} // namespace

bool animation_asset_loaded(uint64_t node_id) {
    const asset_cache::Animation_Asset* asset = animation_asset(node_id);
    return asset && asset->loaded.load();
}

namespace {

// A row that tells why the file or its geometry does not reach the scene.
void ui_import_problem(qui2::Context& ctx, std::string_view text) {
    ui_parameters_tag_row(ctx, "Problem");
    qui2::push_color(ctx, qui2::Color_Id::Text, ctx.style.color(qui2::Color_Id::Attention));
    qui2::text_wrapped(ctx, text, qui2::Font_Id::Font);
    qui2::pop_color(ctx);
}

void ui_import_file(qui2::Context& ctx, graph::Node&, graph::Node_Animation* animation) {
    // The path row always shows. The processing and problem rows are added beneath it only while
    // they apply.
    ui_parameters_tag_row(ctx, "Asset Filepath");
    tag_value_row(ctx, 448);
    // Only what the scene importer reads: no Alembic reader exists here.
    static const std::vector<std::string> filters{"Animated Mesh Files", "*.fbx;*.obj", "FBX (*.fbx)", "*.fbx",
                                                  "OBJ (*.obj)", "*.obj"};
    const Control_Result r = ui_file_path_input(ctx, &animation->filename, "Open Animated Mesh", filters, nullptr, "",
                                                tag_start_directory(Last_Directory_Type::Animation), false);
    if (qui2::has(r, Control_Result::Submit)) {
        tag_remember_directory(Last_Directory_Type::Animation, animation->filename);
        // With a project open, pick_animation_file takes over the new path. Without one there is
        // no import state to update, so just the node's own flags are raised.
        if (Project* p = app_state().project) {
            pick_animation_file(*p, *animation);
        } else {
            animation->mesh_data_to_be_loaded = true;
            animation->just_imported = true;
        }
    }
    // The check takes no node, so the indicator tells that the import thread is at work and not
    // that this node's file is the one being read.
    if (asset_cache::animation_thread_busy()) {
        ui_parameters_tag_row(ctx, "File Processing");
        qui2::loading_indicator(ctx, "Please Wait...");
    }
    if (!animation->import_error.empty())
        ui_import_problem(ctx, "The scene importer (assimp) could not read the file: " + animation->import_error);
}

std::string format_float4(const asset_cache::Float4& v) {
    return base::format("[%.3f, %.3f, %.3f, %.3f]", v.x, v.y, v.z, v.w);
}

void ui_imported_data(qui2::Context& ctx, graph::Node& node, graph::Node_Animation* animation) {
    const asset_cache::Animation_Asset* asset = animation_asset(node.id);
    // Nothing is shown until the scene has been read. Passing this check also proves that a
    // project and an import state exist for the node, so `p` needs no test below and operator[]
    // finds the present entry.
    if (!asset || !asset->scene.ok) return;
    const asset_cache::FBXSceneData& s = asset->scene;
    Project* p = app_state().project;
    auto& state = p->animation_import_states[node.id];
    // The pins get their types once for each import state, not on every frame. Setting
    // pins_initialised back to 0 would make the marking run again.
    if (state.pins_initialised == 0) {
        // Entries without a name and names without a matching pin are skipped, so the scene may
        // hold more nodes than the graph node has pins for.
        const auto mark = [&](const auto& array, graph::Animation_Node_Type type) {
            for (int64_t i = 0; i < array.count; i++)
                if (array.data[i].name)
                    if (auto* pin = graph::node_animation_get_selected_pin(&node, array.data[i].name))
                        pin->node_type = type;
        };
        mark(s.cameras, graph::Animation_Node_Type::Camera);
        mark(s.meshes, graph::Animation_Node_Type::Mesh);
        mark(s.lights, graph::Animation_Node_Type::Light);
        mark(s.others, graph::Animation_Node_Type::Other);
        // Later calls overwrite earlier ones, so the order settles names found in several lists:
        // one that is both a mesh and a bone ends up as Skeleton.
        mark(s.bones, graph::Animation_Node_Type::Skeleton);
        state.pins_initialised = 1;
    }
    ui_parameters_tag_row(ctx, "Imported Data");
    // The button only raises the flag. The geometry is not imported inside this UI call.
    if (qui2::has(qui2::button(ctx, "Import Geometry From Asset", {}, TAG_BUTTON_OPTS), Control_Result::Submit))
        animation->mesh_data_to_be_loaded = true;
    const std::string problem = imported_geometry_problem(*p, *animation, animation->animation_data);
    if (!problem.empty()) ui_import_problem(ctx, problem);
    // The notes are read only after `loaded` is seen set. The acquire order keeps those reads from
    // moving ahead of the check while another thread may still be filling them.
    if (asset->loaded.load(std::memory_order_acquire))
        for (const std::string& note : asset->notes) ui_import_problem(ctx, note);
    const auto pair = [&](std::string_view label, const std::string& text) {
        ui_parameters_tag_row(ctx, label);
        qui2::text_wrapped(ctx, text, qui2::Font_Id(0));
    };
    const float m = s.meters_per_unit;
    // The box's extent is converted to metres: with 0.01 metres per unit, an x range from -50 to
    // 150 becomes 200 * 0.01 = 2. The rows for min, max and centre stay in the file's own units.
    const asset_cache::Float4 scaled{(s.bbox_max.x - s.bbox_min.x) * m, (s.bbox_max.y - s.bbox_min.y) * m,
                                     (s.bbox_max.z - s.bbox_min.z) * m, (s.bbox_max.w - s.bbox_min.w) * m};
    pair("Frame Rate", base::format("%.3f", s.fps));
    pair("Animation Length", base::format("%.3f s", s.duration));
    pair("Bounding Box Min", format_float4(s.bbox_min));
    pair("Bounding Box Max", format_float4(s.bbox_max));
    pair("Bounding Box Center", format_float4(s.bbox_center));
    pair("Bounding Box scaled size", format_float4(scaled));
    pair("Scale to convert to meters", base::format("%.3f", m));
}

} // namespace

// Picks the bone that travels through the largest box and returns where it stands at frame 0. Data
// without skinned vertices or without a skeleton gives the origin.
graph::Vec3 character_pivot(const asset_cache::Animation_Data& data) {
    graph::Vec3 pivot{0, 0, 0};
    if (asset_cache::array_count(data.skin_vertex_data) == 0 || !data.serialized_fbx_skeleton_nodes) return pivot;
    double best = 0;
    for (const asset_cache::FBXSkeletonNodeData& bone : *data.serialized_fbx_skeleton_nodes) {
        const double ex = double(bone.position_max.x - bone.position_min.x);
        const double ey = double(bone.position_max.y - bone.position_min.y);
        const double ez = double(bone.position_max.z - bone.position_min.z);
        // This is the diagonal of the box between the bone's lowest and highest positions: extents
        // of 3, 4 and 0 give 5.
        const double length = std::sqrt(ex * ex + ey * ey + ez * ez);
        // The strict comparison lets the first of equally long diagonals win. If no bone moves,
        // every length is 0 and the pivot stays at the origin.
        if (length > best) {
            best = length;
            pivot = {bone.position_frame0.x, bone.position_frame0.y, bone.position_frame0.z};
        }
    }
    return pivot;
}

namespace {

void ui_center_to_character(qui2::Context& ctx, graph::Node& node, graph::Node_Animation* animation) {
    ui_parameters_tag_row_no_label(ctx);
    qui2::layout_row(ctx, {Unit(168)}, {}, false);
    if (!qui2::has(qui2::button(ctx, "Center Pivot on character", {}, TAG_BUTTON_OPTS), Control_Result::Submit)) return;
    const asset_cache::Animation_Asset* asset = animation_asset(node.id);
    // The geometry in animation_data is used only once the asset reports that it is loaded. Before
    // that a press of the button has no effect.
    if (!asset || !asset->loaded.load()) return;
    const graph::Vec3 pivot = character_pivot(animation->animation_data);
    const float s = animation->animation_data.scaleFactor;
    // The pivot is scaled like the mesh and negated to bring it to the origin: a pivot of 120 with
    // a factor of 0.01 gives -1.2. The value is assigned and not added, so pressing the button
    // again does not move the character further.
    for (size_t k = 0; k < 3; k++) animation->pre_position[k] = double(-float(pivot[k]) * s);
}

// Why the node's file did not load, or "" while it may still load.
std::string import_refusal(const asset_cache::Animation_Asset* asset, const graph::Node_Animation& node) {
    // The asset's own error comes first, read only after `failed` is seen set. Otherwise the
    // node's import state decides, with a general text when it failed without a message.
    if (asset && asset->failed.load(std::memory_order_acquire)) return asset->error;
    Project* p = app_state().project;
    if (!p) return {};
    const auto found = p->animation_import_states.find(node.node.id);
    if (found == p->animation_import_states.end() || !found->second.failed) return {};
    return node.import_error.empty() ? std::string("the file could not be loaded") : node.import_error;
}

void node_list_selector(qui2::Context& ctx, const asset_cache::FBXSceneData* scene, const std::string& refusal,
                        asset_cache::Selection_Map* map, std::string_view heading) {
    // The id comes from the map's address, because several lists share the heading "Meshes". Each
    // one thus keeps its own search text for as long as its map stays at the same address.
    qui2::push_id_raw(ctx, qui2::get_id_ptr(ctx, map));
    ui_parameters_tag_row(ctx, heading);
    // The order of the tests matters: a refusal also leaves the scene missing or not ok, and would
    // otherwise appear as no data or as loading without end.
    if (!refusal.empty()) {
        qui2::text_wrapped(ctx, "The scene file was not loaded: " + refusal, qui2::Font_Id(0));
    } else if (!scene) {
        qui2::label(ctx, "No scene data (No animation loaded?)", "attention_small");
    } else if (!scene->ok) {
        qui2::loading_indicator(ctx, "Content Loading...");
    } else {
        std::vector<List_Item> items;
        std::vector<bool> before; // as the map holds them: only changed names are written back
        items.reserve(map->size());
        before.reserve(map->size());
        // The list works on copies of the names and flags. `before` runs parallel to `items`, so
        // neither may be reordered before the write-back at the end.
        for (const auto& [name, selected] : *map) {
            items.push_back({name, selected});
            before.push_back(selected);
        }
        auto [search, existed] = qui2::get_state_object<std::string>(ctx, qui2::get_id(ctx, "#search_text"));
        (void)existed;
        qui2::push_layout(ctx, qui2::layout_next(ctx));
        qui2::layout_row(ctx, {Unit(0), Unit(110), Unit(110)}, {Unit(qui2::Size_Id::Height)});
        const qui2::Rect box = qui2::layout_next(ctx);
        qui2::textbox_raw(ctx, qui2::get_id(ctx, "#search"), box, search, "Search",
                          Widget_Opt::Update_On_Change | Widget_Opt::Search_Icon | Widget_Opt::Clear_Icon);
        // Both buttons act only on the names that match the search, and names hidden by it keep
        // their state. They run before the list is drawn, so the list shows the result in the same
        // frame.
        if (qui2::has(qui2::button(ctx, "Clear All", {}, TAG_BUTTON_OPTS), Control_Result::Submit))
            for (List_Item& item : items)
                if (list_item_matches(item.name, *search)) item.selected = false;
        qui2::push_color(ctx, Color_Id::Widget, ctx.style.color(Color_Id::Accent));
        qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Bold)]);
        if (qui2::has(qui2::button(ctx, "Select All", {}, TAG_BUTTON_OPTS), Control_Result::Submit))
            for (List_Item& item : items)
                if (list_item_matches(item.name, *search)) item.selected = true;
        qui2::pop_font(ctx);
        qui2::pop_color(ctx);
        qui2::layout_row(ctx, {Unit(0)}, {Unit(200)});
        ui_list_selector(ctx, "#selector", items, *search);
        qui2::pop_layout(ctx);
        // The names were taken from this map, so operator[] finds existing entries and adds none.
        // Writing after the loop over the map has ended also leaves no iteration under way.
        for (size_t i = 0; i < items.size(); i++)
            if (items[i].selected != before[i]) (*map)[items[i].name] = items[i].selected;
    }
    qui2::pop_id(ctx);
}

} // namespace

namespace {

void ui_fit_to_sim(qui2::Context& ctx, graph::Node& node, graph::Node_Animation* animation) {
    ui_parameters_tag_row_no_label(ctx);
    qui2::layout_row(ctx, {Unit(168)}, {}, false);
    if (!qui2::has(qui2::button(ctx, "Fit scale to simulation", {}, TAG_BUTTON_OPTS), Control_Result::Submit)) return;
    Project* p = app_state().project;
    const asset_cache::Animation_Data& data = animation->animation_data;
    // Until the asset is loaded there is no bounding box to fit, so the button leaves the scale
    // alone.
    if (!p || !animation_asset_loaded(node.id)) return; // nothing imported yet
    const graph::Node_Simulation* sim = nullptr;
    int64_t count = 0;
    // Only enabled simulation nodes are counted. One enabled and one disabled still allow the fit,
    // while two enabled ones leave open which to use and nothing changes.
    for (graph::Node* n : p->graph->nodes)
        if (auto* s = graph::node_try_cast<graph::Node_Simulation>(n); s && graph::node_is_enabled(n)) {
            sim = s;
            count++;
        }
    if (count != 1) return; // the fit needs exactly one simulation
    const float vs = float(sim->voxel_size);
    // The size along an axis is the voxel count times the voxel size: 128 voxels of 0.05 make 6.4.
    const std::array<float, 3> sim_size{float(sim->num_voxels[0].value) * vs, float(sim->num_voxels[1].value) * vs,
                                        float(sim->num_voxels[2].value) * vs};
    std::array<float, 3> scaled{};
    // The mesh is measured with the import factor applied but without the node's own scale
    // settings, so a second press computes the same fit and does not build on the first.
    for (size_t k = 0; k < 3; k++) scaled[k] = (data.bbox_max[k] - data.bbox_min[k]) * data.scaleFactor;
    const std::optional<float> f = fit_factor(sim_size, scaled);
    // An empty result means that no usable factor was found, and both scale settings keep their
    // values.
    if (!f) return;
    const Master_Scale_Fit fit = master_scale_for_factor(*f);
    animation->master_scale = fit.master_scale;
    // The factor is split between master_scale and a remainder, and `scale` takes the remainder as
    // a percentage: 0.5 is stored as 50. Both fields must be set together, as neither holds the
    // whole factor.
    animation->scale = double(fit.remainder * 100.0f);
}

} // namespace

// Sends a tag to its widget; the node must be an animation node. The first four tags look up the
// asset themselves when they need it, so the shared lookup below serves only the selection lists.
void ui_import_tag(qui2::Context& ctx, graph::Node& node, std::string_view tag) {
    auto* animation = graph::node_cast<graph::Node_Animation>(&node);
    if (tag == "#fit_to_sim") return ui_fit_to_sim(ctx, node, animation);
    if (tag == "#import_file") return ui_import_file(ctx, node, animation);
    if (tag == "#imported_data") return ui_imported_data(ctx, node, animation);
    if (tag == "#center_to_character") return ui_center_to_character(ctx, node, animation);
    const asset_cache::Animation_Asset* asset = animation_asset(node.id);
    // The scene is part of the asset, so this pointer is valid only as long as the asset is. A
    // null pointer makes the list show its no-data text.
    const asset_cache::FBXSceneData* scene = asset ? &asset->scene : nullptr;
    const std::string refusal = import_refusal(asset, *animation);
    // The number at the end of the tag selects the mask: "#skinned_mask_list_selector2" edits
    // masks[2].skinned_selected_nodes. Tags that match nothing here or below draw nothing.
    for (int k = 0; k < 4; k++) {
        if (tag == base::format("#skinned_mask_list_selector%d", k))
            return node_list_selector(ctx, scene, refusal, &animation->masks[size_t(k)].skinned_selected_nodes, "Meshes");
        if (tag == base::format("#transformed_mask_list_selector%d", k))
            return node_list_selector(ctx, scene, refusal, &animation->masks[size_t(k)].transformed_selected_nodes, "Meshes");
    }
    if (tag == "#cameras") return node_list_selector(ctx, scene, refusal, &animation->selected_camera_nodes, "Cameras");
    if (tag == "#lights") return node_list_selector(ctx, scene, refusal, &animation->selected_light_nodes, "Lights");
    if (tag == "#mesh_transforms")
        return node_list_selector(ctx, scene, refusal, &animation->selected_mesh_transform_nodes, "Transformed Mesh Transforms");
    if (tag == "#skeleton_transforms")
        return node_list_selector(ctx, scene, refusal, &animation->selected_skeleton_mesh_transform_nodes,
                                  "Skinned Mesh Transforms");
    if (tag == "#other_transforms")
        return node_list_selector(ctx, scene, refusal, &animation->selected_other_transform_nodes, "Other Transforms");
}

void ui_camera_render_tag(qui2::Context& ctx, graph::Node& node, std::string_view tag) {
    // The node's type is tested before the tag, since "#import_file" is used by animation nodes as
    // well and means a backplate here.
    if (auto* camera = graph::node_try_cast<graph::Node_Camera>(&node)) {
        if (tag == "#import_file") ui_camera_import_file(ctx, camera);
        else if (tag == "#camera_use") ui_camera_use(ctx, node);
        else if (tag == "#camera_copy_from_current") ui_camera_copy_from_current(ctx, camera);
    } else if (auto* capture = graph::node_try_cast<graph::Node_Capture>(&node)) {
        if (tag == "#all_HDR_toggle") ui_all_hdr_toggle(ctx, capture);
        else if (tag == "#captures") ui_captures(ctx, capture);
    }
}

// [SECTION] Colour gradient

void ui_color_gradient_tag(qui2::Context& ctx, graph::Node_Color_Gradient* node) {
    ui_parameters_tag_row(ctx, "Color Gradient");
    qui2::Gradient_Widget_Env env;
    qui2::Color_Presets colors;
    // With no config the pointers keep their defaults and the widget gets no stored presets,
    // folder or colour lists. Otherwise they point into the config itself, so what the widget
    // changes through them lands there directly.
    if (Config* c = app_state().config) {
        env.presets = &c->saved_gradients;
        env.last_directory = &c->last_directories[size_t(Last_Directory_Type::Color_Gradient)];
        colors = {&c->recent_colors, &c->saved_colors, &c->color_picker_show_saved};
        // `env` keeps the address of the local `colors`, which is why `colors` is declared out
        // here and not inside the if: it must still exist when the widget is called.
        env.colors = &colors;
    }
    qui2::color_gradient_with_presets(ctx, "color_gradient", &node->color_gradient, env);
}

} // namespace app
