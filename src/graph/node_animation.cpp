// The Import node: its time curve, the selections of the imported file's
// objects (stored as node metadata) and one output pin per selected camera.

#include "graph/node_animation.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace graph {

namespace {

constexpr const char* camera_pin_description =
    "This pin represents an animated Camera node. Plugging this into the Control pin on a Camera node will override "
    "the position, orientation and field of view of that Camera.";

// Ties a metadata key prefix to the map that holds its entries. Exactly one of the two member
// pointers is set, and mask counts only when map is null. Reading, writing and clearing all walk
// the same table, so a new selection needs just one row here. The prefixes are part of the stored
// format: after a rename, entries saved under the old prefix are no longer read.
struct Selection_Table_Row {
    const char* prefix;
    Selection_Map Node_Animation::*map;     // a map of the node, or
    Selection_Map Node_Animation_Mask::*mask_map; // a map of the mask `mask`
    int mask;
};

// The stored selections, in storage order.
constexpr Selection_Table_Row selection_table[] = {
    {"transformed_selected_masks0.", nullptr, &Node_Animation_Mask::transformed_selected_nodes, 0},
    {"transformed_selected_masks1.", nullptr, &Node_Animation_Mask::transformed_selected_nodes, 1},
    {"transformed_selected_masks2.", nullptr, &Node_Animation_Mask::transformed_selected_nodes, 2},
    {"transformed_selected_masks3.", nullptr, &Node_Animation_Mask::transformed_selected_nodes, 3},
    {"skinned_selected_masks0.", nullptr, &Node_Animation_Mask::skinned_selected_nodes, 0},
    {"skinned_selected_masks1.", nullptr, &Node_Animation_Mask::skinned_selected_nodes, 1},
    {"skinned_selected_masks2.", nullptr, &Node_Animation_Mask::skinned_selected_nodes, 2},
    {"skinned_selected_masks3.", nullptr, &Node_Animation_Mask::skinned_selected_nodes, 3},
    {"selected_camera_nodes.", &Node_Animation::selected_camera_nodes, nullptr, 0},
    {"selected_light_nodes.", &Node_Animation::selected_light_nodes, nullptr, 0},
    {"selected_skeleton_mesh_transform_nodes.", &Node_Animation::selected_skeleton_mesh_transform_nodes, nullptr, 0},
    {"selected_mesh_transform_nodes.", &Node_Animation::selected_mesh_transform_nodes, nullptr, 0},
    {"selected_other_transform_nodes.", &Node_Animation::selected_other_transform_nodes, nullptr, 0},
};

Selection_Map& selection_map(Node_Animation* node, const Selection_Table_Row& row) {
    // The mask number is used as an index without a check, so a row must name an existing element
    // of masks.
    return row.map ? node->*row.map : node->masks[size_t(row.mask)].*row.mask_map;
}

// One selection entry: "<prefix><name>" holding a bool. Values of another
// kind (a damaged file) are skipped.
void read_selected_node_entry(const Metadata_Entry& entry, std::string_view prefix, Selection_Map& map) {
    // Each prefix ends in a dot and none begins another, so an entry matches at most one row.
    if (entry.key.size() < prefix.size() || entry.key.compare(0, prefix.size(), prefix) != 0) return;
    const bool* value = std::get_if<bool>(&entry.value);
    if (!value) return;
    // Everything after the prefix is the name, dots included: "selected_camera_nodes.Cam1" holding
    // true sets "Cam1" to true. If a key occurs twice, the later entry wins.
    map.insert_or_assign(entry.key.substr(prefix.size()), *value);
}

// "selected_pins.<name>.<field>": the element is created for any field name;
// a value of the wrong kind for its field changes nothing more.
void read_selected_pin_entry(Node_Animation* node, const Metadata_Entry& entry) {
    constexpr std::string_view prefix = "selected_pins.";
    if (entry.key.size() <= 13 || entry.key.compare(0, prefix.size(), prefix) != 0) return;
    const std::string_view rest = std::string_view(entry.key).substr(prefix.size());
    // The first dot separates name from field, so "selected_pins.Cam1.node_id" gives "Cam1" and
    // "node_id". Without a dot the whole rest is the name and the field stays empty, which matches
    // no branch below.
    const size_t dot = rest.find('.');
    const std::string_view name = rest.substr(0, dot);
    const std::string_view field = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    auto it = node->selected_pins.find(name);
    // The element is created by whichever of its entries comes first and found again by the
    // others, so the fields may arrive in any order. Fields without an entry keep their defaults.
    if (it == node->selected_pins.end()) it = node->selected_pins.emplace(std::string(name), Node_Animation_Selected_Pin{}).first;
    Node_Animation_Selected_Pin& pin = it->second;
    if (field == "node_id") {
        // Ids are stored as signed integers. The casts on writing and reading preserve all 64
        // bits, so an id above the signed range is stored as a negative number and still comes
        // back unchanged.
        if (const int64_t* v = std::get_if<int64_t>(&entry.value)) pin.node_id = u64(*v);
    } else if (field == "input_pin_name") {
        if (const std::string* v = std::get_if<std::string>(&entry.value)) pin.input_pin_name = *v;
    } else if (field == "node_type") {
        // A type this program does not know reads as None rather than a value outside the list.
        if (const int64_t* v = std::get_if<int64_t>(&entry.value))
            pin.node_type = *v >= 0 && *v <= int64_t(Animation_Node_Type::Other) ? Animation_Node_Type(*v)
                                                                                 : Animation_Node_Type::None;
    } else if (field == "is_selected") {
        if (const bool* v = std::get_if<bool>(&entry.value)) pin.is_selected = *v;
    }
}

// Appends the mode parameter and then the one control that the current mode uses, if it has one.
// The list therefore depends on the mode and has to be requested again when the mode changes. The
// index counts from zero, so the third mask yields "masks.2.mode".
void mask_params(const Node_Animation_Mask& mask, int i, std::vector<std::string>* out) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "masks.%d.mode", i);
    // push_back makes a string from the buffer, which leaves the buffer free for the second name.
    out->push_back(entry);
    switch (mask.mode) {
    case Animation_Mask_Mode::Vertex_Color_Red:
    case Animation_Mask_Mode::Vertex_Color_Green:
    case Animation_Mask_Mode::Vertex_Color_Blue:
    case Animation_Mask_Mode::Vertex_Color_Alpha: std::snprintf(entry, sizeof entry, "masks.%d.ref_value", i); break;
    case Animation_Mask_Mode::Skinned_Meshes: std::snprintf(entry, sizeof entry, "#skinned_mask_list_selector%d", i); break;
    case Animation_Mask_Mode::Transformed_Meshes:
        std::snprintf(entry, sizeof entry, "#transformed_mask_list_selector%d", i);
        break;
    default: return;
    }
    out->push_back(entry);
}

// Links are restored by output label, so a camera pin must never share one
// with a fixed output ("Animated Geometry", "Mask 1" ...): a camera named like
// one, or like an already renamed camera, gets " (camera)" appended. Other
// cameras keep their name, as stored projects have it.
constexpr std::string_view camera_label_suffix = " (camera)";

// Brings the camera pins (the pins with the `unique` flag) in line with the
// camera selection.
void handle_pins(Node* node, Node_Animation* animation) {
    // The existing camera pins are collected before anything changes, because adding or removing
    // pins alters node->outputs and would disturb a loop running over it.
    std::map<std::string, Output_Pin*, std::less<>> camera_pins;
    for (Output_Pin* pin : node->outputs)
        if (pin->info && pin->info->unique) camera_pins.emplace(pin->info->label, pin);
    // Only names present in the map are visited. Deselecting a camera therefore means setting its
    // entry to false; erasing the entry would leave its pin in place.
    for (const auto& [name, selected] : animation->selected_camera_nodes) {
        const std::string label = node_animation_camera_pin_label(node, name);
        auto found = camera_pins.find(label);
        // A pin that already agrees with its selection is left alone, so repeated updates keep the
        // pin and its links.
        if (selected && found == camera_pins.end()) {
            std::printf("Node_Animation: Adding pin %s\n", name.c_str());
            std::fflush(stdout);
            Pin_Info* info = new Pin_Info;
            info->label = label;
            info->description = camera_pin_description;
            info->singleton = false;
            // The scan above recognises camera pins by this flag. Without it the new pin would not
            // be found on the next update and another would be added each time.
            info->unique = true;
            info->compatible_types = {Node_Kind::Camera};
            add_output_pin(node, info);
        } else if (!selected && found != camera_pins.end()) {
            std::printf("Node_Animation: Removing pin %s\n", name.c_str());
            std::fflush(stdout);
            Output_Pin* pin = found->second;
            // The pin pointer is copied out first because erasing invalidates the iterator.
            // Erasing before remove_pin ensures the map never holds a pointer to a removed pin.
            camera_pins.erase(found);
            remove_pin(node, pin);
        }
    }
}

} // namespace

void node_animation_init(Node* node) {
    Node_Animation* animation = node_cast<Node_Animation>(node);
    reset_curve(animation->curve);
    // Set after reset_curve, so that the reset cannot undo it.
    animation->curve.allow_crop = false;
    animation->selected_pins.clear();
    animation->no_voxel_scale_limit = false;
}

void node_animation_delete(Node* node) {
    Node_Animation* animation = node_cast<Node_Animation>(node);
    animation->selected_pins.clear();
    delete_curve(animation->curve);
    animation->filename.clear();
    // The selection maps are freed with the node as well.
    for (const Selection_Table_Row& row : selection_table) selection_map(animation, row).clear();
    // This has to come last, since every step above still uses the node.
    default_delete(node);
}

// Reading metadata or changing a selection only alters the map; the pins follow at the next
// update. Until then node_animation_camera_pin finds no pin for a newly selected camera.
void node_animation_update(Node* node) { handle_pins(node, node_cast<Node_Animation>(node)); }

// Appends the parameter names of one tab in display order, without clearing what the list already
// holds. An unknown tab adds nothing. Several entries depend on the node's current state, so a
// list kept from earlier can be out of date.
void node_animation_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* out) {
    Node_Animation* animation = node_cast<Node_Animation>(node);
    if (!out) return;
    if (tab == "Asset") {
        out->insert(out->end(), {"#import_file", "#imported_data"});
    } else if (tab == "Global Transform") {
        out->insert(out->end(), {"master_scale", "#fit_to_sim", "scale"});
        // The limit switch appears in either case: as a plain parameter when no triangle is too
        // large, otherwise inside a warning line that carries the same parameter name and the
        // count.
        if (animation->limited_triangles_count == 0) {
            out->push_back("no_voxel_scale_limit");
        } else {
            // The formatted message stays well below this size; a longer text would be cut off by
            // snprintf without notice.
            char entry[400];
            std::snprintf(entry, sizeof entry,
                          "#attention no_voxel_scale_limit There are %d triangles that are too large to be safely "
                          "voxelized. Please consider scaling your mesh down or using a denser mesh. You can disable "
                          "this limit, but application might become unstable.",
                          int(animation->limited_triangles_count));
            out->push_back(entry);
        }
        out->push_back("pre_position");
        const auto& skeleton = animation->animation_data.serialized_fbx_skeleton_nodes;
        // The pointer is tested before the container behind it, as it may be null. Centring is
        // offered only when there are skeleton nodes.
        if (skeleton && !skeleton->empty()) out->push_back("#center_to_character");
        out->insert(out->end(), {"position", "rotation", "axis_conversion", "time_offset"});
    } else if (tab == "Mask 1" || tab == "Mask 2" || tab == "Mask 3" || tab == "Mask 4") {
        // The digit is the sixth character, so "Mask 3" gives 2. The comparisons above admit only
        // four tabs, which keeps the index within 0..3.
        const int i = tab[5] - '1';
        mask_params(animation->masks[size_t(i)], i, out);
    } else if (tab == "Other") {
        out->insert(out->end(), {"thickness_emission", "thickness_collision", "thickness_render", "render_as_polygons",
                                 "render_all", "masks.0.render", "masks.1.render", "masks.2.render", "masks.3.render",
                                 "render_albedo", "volumetric_shading", "lighting_bias", "replay_speed",
                                 "loop_animation", "override_original_fps"});
        if (animation->override_original_fps) out->push_back("original_fps");
    } else if (tab == "Cameras") {
        out->push_back("#cameras");
    } else if (tab == "Lights") {
        out->push_back("#lights");
    } else if (tab == "Mesh Transforms") {
        out->push_back("#mesh_transforms");
    } else if (tab == "Skeleton Transforms") {
        out->push_back("#skeleton_transforms");
    } else if (tab == "Other Transforms") {
        out->push_back("#other_transforms");
    }
}

void node_animation_write_metadata(Node* node, Metadata_Handler* handler) {
    Node_Animation* animation = node_cast<Node_Animation>(node);
    write_curve_metadata(animation->curve, handler);
    for (const Selection_Table_Row& row : selection_table)
        write_selected_node_entries(handler, row.prefix, selection_map(animation, row));
    for (const auto& [name, pin] : animation->selected_pins) {
        // These keys must match the ones read_selected_pin_entry takes apart; a field added here
        // needs a branch there as well.
        const std::string base = "selected_pins." + name;
        add_metadata_entry(handler, base + ".node_id", int64_t(pin.node_id));
        add_metadata_entry(handler, base + ".input_pin_name", pin.input_pin_name);
        // The type is stored by its number, so reordering the enumeration would change the meaning
        // of projects already saved.
        add_metadata_entry(handler, base + ".node_type", int64_t(pin.node_type));
        add_metadata_entry(handler, base + ".is_selected", pin.is_selected);
    }
}

void node_animation_read_metadata(Node* node, Metadata_Handler* handler) {
    Node_Animation* animation = node_cast<Node_Animation>(node);
    // Without entries the node keeps its current state, curve included.
    if (!handler || !handler->entries) return;
    read_curve_metadata(animation->curve, handler);
    // Entries are merged into the existing selections: nothing is cleared first, so names without
    // an entry keep their value. Each entry is offered to every reader, and keys belonging to none
    // of them are ignored.
    for (const Metadata_Entry& entry : *handler->entries) {
        for (const Selection_Table_Row& row : selection_table)
            read_selected_node_entry(entry, row.prefix, selection_map(animation, row));
        read_selected_pin_entry(animation, entry);
    }
}

// The label depends only on the camera name and the fixed outputs, so the same name gives the same
// label on every update. A camera called "Mask 1" becomes "Mask 1 (camera)" when that output
// exists, and one already called "Mask 1 (camera)" gets a second suffix, which keeps the two
// apart.
std::string node_animation_camera_pin_label(const Node* node, std::string_view name) {
    bool taken = name.ends_with(camera_label_suffix);
    // This checks the fixed outputs of the node's info, not node->outputs. The latter includes the
    // camera pins, so a camera would find its own pin and change its label on the next update.
    for (const Pin_Info& fixed : node->info->outputs) taken = taken || fixed.label == name;
    return taken ? std::string(name) + std::string(camera_label_suffix) : std::string(name);
}

Output_Pin* node_animation_camera_pin(Node* node, std::string_view name) {
    // The search uses the label, because a renamed camera's pin does not carry the plain camera
    // name.
    const std::string label = node_animation_camera_pin_label(node, name);
    for (Output_Pin* pin : node->outputs)
        if (pin->info && pin->info->unique && pin->info->label == label) return pin;
    return nullptr;
}

// Never returns null: an unknown name gets an element with default values, so merely asking also
// adds something that node_animation_write_metadata will store. The pointer leads into the node's
// own map and is invalid once that map is cleared, as node_animation_init and
// node_animation_delete do.
Node_Animation_Selected_Pin* node_animation_get_selected_pin(Node* node, std::string_view name) {
    Node_Animation* animation = node_cast<Node_Animation>(node);
    auto it = animation->selected_pins.find(name);
    if (it == animation->selected_pins.end())
        it = animation->selected_pins.emplace(std::string(name), Node_Animation_Selected_Pin{}).first;
    return &it->second;
}

} // namespace graph
