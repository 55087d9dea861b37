// The Import node: the initial curve, the parameter lists, camera pins added
// and removed with their lines on the standard output, the selections and
// selected pins through node metadata, and the curve entries.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/node_animation.h"
#include "graph/node_camera.h"
#include "graph/registry.h"
#include "graph/registry_nodes.h"
#include "node_test_support.h"

namespace graph {
namespace {


// Lets a unique_ptr release nodes through delete_node, so a test that stops at a failed ASSERT
// still frees its nodes.
struct Node_Deleter {
    void operator()(Node* n) const { delete_node(n); }
};
using Node_Ptr = std::unique_ptr<Node, Node_Deleter>;
Node_Ptr make(Node_Kind kind) { return Node_Ptr(new_node(kind, graph_test::real_node_registry())); }
using Strings = std::vector<std::string>;


Strings output_labels(const Node* node) {
    Strings labels;
    for (const Output_Pin* pin : node->outputs) labels.push_back(pin->info->label);
    return labels;
}

// Pins down defaults the tests below rely on: the fixed outputs fill indices 0 to 4, so the first
// camera pin lands at outputs[5], and the curve starts with two keys.
TEST(Import_Node, a_new_node_has_the_initial_curve_and_the_five_fixed_outputs) {
    Node_Ptr node = make(Node_Kind::Animation);
    const Node_Animation* a = node_cast<Node_Animation>(node.get());
    EXPECT_EQ(a->curve.length, 20.0);
    EXPECT_EQ(a->curve.crop_region, (Vec2{0.0, 1.0}));
    EXPECT_FALSE(a->curve.allow_crop);
    EXPECT_FALSE(a->curve.monotonic);
    EXPECT_FALSE(a->no_voxel_scale_limit);
    ASSERT_EQ(a->curve.keys.size(), 2u);
    // Key i sits at time i with value i, so the curve runs from (0, 0) to (1, 1). The handles are
    // offsets from their key, (-0.25, -0.25) before it and (0.25, 0.25) after it, and lie on that
    // same diagonal.
    for (int i = 0; i < 2; ++i) {
        const Key* k = a->curve.keys[size_t(i)];
        EXPECT_EQ(k->time, f64(i));
        EXPECT_EQ(k->value, f64(i));
        EXPECT_EQ(k->handle_type, Tangent_Handle_Type::Aligned);
        EXPECT_EQ(k->tangents[0].mode, Tangent_Mode::Bezier);
        EXPECT_EQ(k->tangents[0].delta_time, -0.25);
        EXPECT_EQ(k->tangents[0].delta_value, -0.25);
        EXPECT_EQ(k->tangents[1].delta_time, 0.25);
        EXPECT_EQ(k->tangents[1].delta_value, 0.25);
    }
    EXPECT_EQ(output_labels(node.get()), (Strings{"Animated Geometry", "Mask 1", "Mask 2", "Mask 3", "Mask 4"}));
    EXPECT_TRUE(a->selected_pins.empty());
}

TEST(Import_Node, parameter_lists_by_tab) {
    Node_Ptr node = make(Node_Kind::Animation);
    Node_Animation* a = node_cast<Node_Animation>(node.get());
    EXPECT_EQ(graph_test::list_of(node.get(), "Asset"), (Strings{"#import_file", "#imported_data"}));
    const Strings transform{"master_scale", "#fit_to_sim", "scale", "no_voxel_scale_limit", "pre_position",
                            "position", "rotation", "axis_conversion", "time_offset"};
    EXPECT_EQ(graph_test::list_of(node.get(), "Global Transform"), transform);

    // Sets two conditions before one listing: a count of oversized triangles, which the warning
    // text must quote as 3, and one skeleton node. no_voxel_scale_limit is still false here, as in
    // a new node.
    a->limited_triangles_count = 3;
    a->animation_data.serialized_fbx_skeleton_nodes =
        std::make_shared<std::vector<asset_cache::FBXSkeletonNodeData>>(1);
    const Strings with_warning = graph_test::list_of(node.get(), "Global Transform");
    // The plain list has nine entries and this one ten although two tags are new, so one of the
    // usual entries must have given way.
    ASSERT_EQ(with_warning.size(), 10u);
    EXPECT_EQ(with_warning[3], "#attention no_voxel_scale_limit There are 3 triangles that are too large to be safely "
                               "voxelized. Please consider scaling your mesh down or using a denser mesh. You can "
                               "disable this limit, but application might become unstable.");
    EXPECT_EQ(with_warning[5], "#center_to_character");
    EXPECT_EQ(with_warning[6], "position");

    struct Mask_Row { Animation_Mask_Mode mode; Strings expected; };
    // Tabs are numbered from one and the array from zero, so the tab Mask 3 shows masks[2]. The
    // mode decides the second entry: the vertex colour modes ask for a reference value, the mesh
    // modes for a selector tagged with the array index. Value 9 matches no handled mode, so just
    // the mode itself is listed.
    const Mask_Row masks[] = {
        {Animation_Mask_Mode::Vertex_Color_Alpha, {"masks.2.mode", "masks.2.ref_value"}},
        {Animation_Mask_Mode::Skinned_Meshes, {"masks.2.mode", "#skinned_mask_list_selector2"}},
        {Animation_Mask_Mode::Transformed_Meshes, {"masks.2.mode", "#transformed_mask_list_selector2"}},
        {Animation_Mask_Mode(9), {"masks.2.mode"}},
    };
    for (const Mask_Row& row : masks) {
        a->masks[2].mode = row.mode;
        EXPECT_EQ(graph_test::list_of(node.get(), "Mask 3"), row.expected);
    }
    a->masks[0].mode = Animation_Mask_Mode::Vertex_Color_Red;
    EXPECT_EQ(graph_test::list_of(node.get(), "Mask 1"), (Strings{"masks.0.mode", "masks.0.ref_value"}));

    Strings other = graph_test::list_of(node.get(), "Other");
    EXPECT_EQ(other.back(), "override_original_fps");
    EXPECT_EQ(Strings(other.begin() + 5, other.begin() + 9),
              (Strings{"masks.0.render", "masks.1.render", "masks.2.render", "masks.3.render"}));
    a->override_original_fps = true;
    EXPECT_EQ(graph_test::list_of(node.get(), "Other").back(), "original_fps");

    const std::pair<const char*, const char*> tags[] = {{"Cameras", "#cameras"}, {"Lights", "#lights"},
        {"Mesh Transforms", "#mesh_transforms"}, {"Skeleton Transforms", "#skeleton_transforms"},
        {"Other Transforms", "#other_transforms"}};
    for (auto [tab, tag] : tags) EXPECT_EQ(graph_test::list_of(node.get(), tab), Strings{tag});
    // Tab names are matched with their case, so the lower-case form of Cameras yields an empty
    // list instead of an error.
    EXPECT_EQ(graph_test::list_of(node.get(), "cameras"), Strings{});
    Strings kept{"x"};
    // get_parameters appends: an entry already in the list stays in front. A caller who wants just
    // one tab must pass an empty list, as list_of does.
    node->vtable->get_parameters(node.get(), "Asset", &kept);
    EXPECT_EQ(kept, (Strings{"x", "#import_file", "#imported_data"}));
    // A null list must be tolerated; there is nothing to compare, so passing means returning
    // without a crash.
    node->vtable->get_parameters(node.get(), "Asset", nullptr);
}

TEST(Import_Node, selected_cameras_get_output_pins_and_deselected_ones_lose_them) {
    Node_Ptr node = make(Node_Kind::Animation), camera = make(Node_Kind::Camera);
    Node_Animation* a = node_cast<Node_Animation>(node.get());

    a->selected_camera_nodes["CamA"] = true;
    // CamB is known but set to false, and the light and mesh selections are true. None of them may
    // produce a pin, so the single line about CamA shows that pins come from chosen cameras.
    a->selected_camera_nodes["CamB"] = false;
    a->selected_light_nodes["Sun"] = true;
    a->selected_mesh_transform_nodes["Body"] = true;
    a->masks[0].skinned_selected_nodes["Body"] = true;
    testing::internal::CaptureStdout();
    node->vtable->update(node.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Node_Animation: Adding pin CamA\n");
    EXPECT_EQ(output_labels(node.get()), (Strings{"Animated Geometry", "Mask 1", "Mask 2", "Mask 3", "Mask 4", "CamA"}));
    const Pin_Info* info = node->outputs[5]->info;
    EXPECT_TRUE(info->unique);
    EXPECT_FALSE(info->singleton);
    EXPECT_EQ(info->compatible_types, (std::vector<Node_Kind>{Node_Kind::Camera}));
    EXPECT_EQ(info->description, "This pin represents an animated Camera node. Plugging this into the Control pin on a "
                                 "Camera node will override the position, orientation and field of view of that Camera.");

    // With nothing changed, a second update must print nothing and keep six outputs. Adding pins
    // without first looking for an existing one would give a duplicate CamA here.
    testing::internal::CaptureStdout();
    node->vtable->update(node.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(node->outputs.size(), 6u);

    Input_Pin* control = camera->inputs[0];
    ASSERT_EQ(control->info->label, "Control");
    // Linking first makes the removal harder: the link must also be taken out of the camera's
    // Control input, or control->links would still refer to a removed pin.
    link_pin(node->outputs[5], control);
    a->selected_camera_nodes["CamA"] = false;
    testing::internal::CaptureStdout();
    node->vtable->update(node.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Node_Animation: Removing pin CamA\n");
    EXPECT_EQ(node->outputs.size(), 5u);
    EXPECT_TRUE(control->links.empty());
}

// A metadata handler whose key table is a plain list: write_keys stores the
// keys' copies and returns their index; read_keys copies them back.
struct Key_Table {
    std::vector<std::vector<Key>> stored;
};
// Copies the keys by value, so the stored curve does not change when the node's own keys are
// edited or freed later. The first call returns 0, the next 1.
Metadata_Entry_Value write_keys(Metadata_Handler* handler, std::span<Key* const> keys) {
    auto* table = static_cast<Key_Table*>(handler->user_data);
    std::vector<Key> copy;
    for (const Key* k : keys) copy.push_back(*k);
    table->stored.push_back(copy);
    return int64_t(table->stored.size() - 1);
}
std::vector<Key*> read_keys(Metadata_Handler* handler, const Metadata_Entry_Value& value) {
    auto* table = static_cast<Key_Table*>(handler->user_data);
    const int64_t* at = std::get_if<int64_t>(&value);
    std::vector<Key*> keys;
    // A value of another kind, a negative index or one past the end gives an empty result. The
    // sign is tested before the cast to size_t, which would turn -1 into a huge number.
    if (!at || *at < 0 || size_t(*at) >= table->stored.size()) return keys;
    // Allocates new keys on each read, so two nodes reading the same entry do not share them. They
    // are returned as raw pointers and not freed here.
    for (const Key& k : table->stored[size_t(*at)]) keys.push_back(new Key(k));
    return keys;
}
constexpr Metadata_Vtable key_vtable{read_keys, write_keys};

// Writes one node's metadata to a list of entries and reads it into a second, new node. The curve
// values differ from the defaults, so a field skipped on either side shows up as a mismatch.
TEST(Import_Node, curve_selections_and_selected_pins_round_trip_through_metadata) {
    Node_Ptr node = make(Node_Kind::Animation);
    Node_Animation* a = node_cast<Node_Animation>(node.get());
    a->curve.offset = 1.5;
    a->curve.length = 7.25;
    a->curve.crop_region = {0.125, 0.875};
    a->curve.keys[1]->value = 0.5;
    a->curve.monotonic = true;
    // Gives the masks different names and alternating values: masks 0 and 2 get true for skins and
    // false for meshes, masks 1 and 3 the reverse. Mixed-up masks or swapped maps therefore cannot
    // compare equal.
    for (int m = 0; m < 4; ++m) {
        a->masks[size_t(m)].skinned_selected_nodes["skin" + std::to_string(m)] = m % 2 == 0;
        a->masks[size_t(m)].transformed_selected_nodes["mesh" + std::to_string(m)] = m % 2 == 1;
    }
    a->selected_camera_nodes["CamA"] = true;
    a->selected_camera_nodes["Cam.B"] = false;
    a->selected_light_nodes["Sun"] = true;
    a->selected_skeleton_mesh_transform_nodes["Hips"] = true;
    a->selected_mesh_transform_nodes["Body"] = false;
    a->selected_other_transform_nodes["Null 1"] = true;
    Node_Animation_Selected_Pin* pin = node_animation_get_selected_pin(node.get(), "CamA");
    // Asking again for the same name must return the same element rather than add one, hence the
    // size of 1.
    EXPECT_EQ(pin, node_animation_get_selected_pin(node.get(), "CamA"));
    EXPECT_EQ(a->selected_pins.size(), 1u);
    *pin = {0xFEDCBA9876543210ull, "Control", Animation_Node_Type::Camera, true};
    node_animation_get_selected_pin(node.get(), "Sun")->node_type = Animation_Node_Type::Light;

    Key_Table table;
    std::vector<Metadata_Entry> entries;
    Metadata_Handler handler{&key_vtable, &entries, &table};
    node->vtable->write_metadata(node.get(), &handler);
    ASSERT_GE(entries.size(), 4u);
    EXPECT_EQ(entries[0].key, "offset");
    EXPECT_EQ(entries[3].key, "keys");
    EXPECT_EQ(entries[4].key, "transformed_selected_masks0.mesh0");
    EXPECT_EQ(entries.back().key, "selected_pins.Sun.is_selected");

    Node_Ptr copy = make(Node_Kind::Animation);
    copy->vtable->read_metadata(copy.get(), &handler);
    const Node_Animation* b = node_cast<Node_Animation>(copy.get());
    EXPECT_EQ(b->curve.offset, 1.5);
    EXPECT_EQ(b->curve.length, 7.25);
    EXPECT_EQ(b->curve.crop_region, (Vec2{0.125, 0.875}));
    EXPECT_FALSE(b->curve.monotonic); // not stored
    ASSERT_EQ(b->curve.keys.size(), 2u);
    EXPECT_EQ(b->curve.keys[1]->value, 0.5);
    for (int m = 0; m < 4; ++m) {
        EXPECT_EQ(b->masks[size_t(m)].skinned_selected_nodes, a->masks[size_t(m)].skinned_selected_nodes) << m;
        EXPECT_EQ(b->masks[size_t(m)].transformed_selected_nodes, a->masks[size_t(m)].transformed_selected_nodes) << m;
    }
    EXPECT_EQ(b->selected_camera_nodes, a->selected_camera_nodes);
    EXPECT_EQ(b->selected_light_nodes, a->selected_light_nodes);
    EXPECT_EQ(b->selected_skeleton_mesh_transform_nodes, a->selected_skeleton_mesh_transform_nodes);
    EXPECT_EQ(b->selected_mesh_transform_nodes, a->selected_mesh_transform_nodes);
    EXPECT_EQ(b->selected_other_transform_nodes, a->selected_other_transform_nodes);
    ASSERT_EQ(b->selected_pins.size(), 2u);
    const Node_Animation_Selected_Pin& cam = b->selected_pins.at("CamA");
    // The top bit of this id is set, so it is negative when carried as an int64_t and must still
    // come back bit for bit.
    EXPECT_EQ(cam.node_id, 0xFEDCBA9876543210ull);
    EXPECT_EQ(cam.input_pin_name, "Control");
    EXPECT_EQ(cam.node_type, Animation_Node_Type::Camera);
    EXPECT_TRUE(cam.is_selected);
    EXPECT_EQ(b->selected_pins.at("Sun").node_type, Animation_Node_Type::Light);

    // The next update recreates the selected camera's pin.
    testing::internal::CaptureStdout();
    copy->vtable->update(copy.get());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Node_Animation: Adding pin CamA\n");
}

TEST(Import_Node, reading_metadata_entries_by_their_keys) {
    Node_Ptr node = make(Node_Kind::Animation);
    Node_Animation* a = node_cast<Node_Animation>(node.get());
    std::vector<Metadata_Entry> entries{
        {"selected_camera_nodes.CamA", true},
        {"selected_camera_nodes", true},            // no final dot: not a selection
        {"selected_camera_nodes.CamB", int64_t(1)}, // damaged value kind: skipped
        {"selected_camera_nodes.CamA", false},      // a later entry wins
        {"selected_pins.solo", true},               // no dot: the element only
        {"selected_pins.a.b.node_id", int64_t(5)},  // field "b.node_id" matches none
        {"selected_pins.c.node_id", std::string("x")},
        {"selected_pins.c.node_type", int64_t(256 + 2)}, // outside the list (not Mesh by its low byte)
        {"offset", std::string("bad")},
        {"crop_region", 1.0},
        {"keys", int64_t(99)}, // yields no keys: the curve keeps its own
    };
    Key_Table table;
    Metadata_Handler handler{&key_vtable, &entries, &table};
    // A start value other than 0 makes the effect of the bad entry visible: a string where a
    // number belongs resets the offset to 0 instead of leaving 3. The crop region likewise falls
    // to zeros, not to its initial (0, 1).
    a->curve.offset = 3;
    node->vtable->read_metadata(node.get(), &handler);
    // Comparing the whole map also shows that the entry without a dot and CamB with its integer
    // value left no element behind.
    EXPECT_EQ(a->selected_camera_nodes, (Selection_Map{{"CamA", false}}));
    ASSERT_EQ(a->selected_pins.size(), 3u);
    // Each of the three names has an element although no entry gave it a usable field: a.b.node_id
    // is split at the first dot into a and b.node_id. The fields must therefore hold their
    // defaults.
    for (const char* name : {"solo", "a", "c"}) {
        const Node_Animation_Selected_Pin& p = a->selected_pins.at(name);
        EXPECT_EQ(p.node_id, 0u) << name;
        EXPECT_EQ(p.input_pin_name, "") << name;
        EXPECT_EQ(p.node_type, Animation_Node_Type::None) << name;
        EXPECT_FALSE(p.is_selected) << name;
    }
    EXPECT_EQ(a->curve.offset, 0.0);
    EXPECT_EQ(a->curve.crop_region, (Vec2{0.0, 0.0}));
    // Index 99 lies outside the empty table, so read_keys returns nothing and the two initial keys
    // must stay.
    EXPECT_EQ(a->curve.keys.size(), 2u);
}

} // namespace
} // namespace graph
