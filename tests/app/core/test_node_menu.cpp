/*
 * Checks the two tables behind the add-node menu and the node icons against the graph's own table
 * of node kinds. The menu tests count how often each kind appears and pin the order of the
 * categories; the icon tests do the same for the icon table, then look base names up by kind, by
 * record name and by a node's setting. A base name becomes a small or large icon name by a suffix,
 * while the menu categories carry finished icon names of their own. A new node kind therefore
 * needs an entry in both tables, and the counts here change with it.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/core/node_menu.h"

namespace {

using graph::Node_Kind;

// The loops over the kind table start here, so neither of the first two values is expected in the
// menu or among the icons.
constexpr size_t FIRST_KIND = 2; // 0 is no node, 1 the bare head

TEST(Node_Menu, EveryNodeTypeOnceAcrossTheSeventeenCategories) {
    ASSERT_EQ(app::add_node_menu_categories.size(), 17u);
    std::map<Node_Kind, int> seen;
    for (const app::Node_Menu_Category& c : app::add_node_menu_categories) {
        EXPECT_FALSE(c.types.empty()) << c.label;
        for (Node_Kind k : c.types) seen[k]++;
    }
    // The size is taken before the loop below, because reading seen[...] for a missing kind
    // inserts it with a count of zero and would make the map grow.
    EXPECT_EQ(seen.size(), 40u);
    for (size_t k = FIRST_KIND; k < graph::node_kind_count; k++)
        EXPECT_EQ(seen[Node_Kind(k)], 1) << graph::kind_info(Node_Kind(k)).record_name;
}

// The counts add up to the 40 types of the test above, so moving a type between categories changes
// two rows and adding one changes a single row.
TEST(Node_Menu, CategoriesInMenuOrder) {
    struct Row {
        const char* label;
        const char* icon;
        size_t count;
    } rows[] = {
        {"Camera", "camera_node_small", 2},       {"Capture", "capture_node_small", 1},
        {"Collider", "collider_node_small", 1},   {"Color", "color", 3},
        {"Emitter", "emitter_node_small", 1},     {"Export", "export_node_small", 2},
        {"Force", "force_node_small", 6},         {"Ground", "ground_node_small", 1},
        {"Import", "animation_node_small", 1},    {"Light", "light_node_small", 4},
        {"Modulator", "oscillator_node_small", 7}, {"Scene", "scene_node_small", 1},
        {"Shading", "shading_node_small", 1},     {"Shape", "shape_node_small", 6},
        {"Simulation", "simulation_node_small", 1}, {"Skybox", "sky_node_small", 1},
        {"Volume", "volume_node_small", 1},
    };
    // A hard stop, since the loop below indexes the menu table by the row number.
    ASSERT_EQ(std::size(rows), app::add_node_menu_categories.size());
    for (size_t i = 0; i < std::size(rows); i++) {
        const app::Node_Menu_Category& c = app::add_node_menu_categories[i];
        EXPECT_EQ(c.label, rows[i].label) << i;
        EXPECT_EQ(c.icon, rows[i].icon) << i;
        EXPECT_EQ(c.types.size(), rows[i].count) << i;
    }
    // The Render node is the one type of "Capture", so a direct entry; "Camera"
    // is a submenu with the camera first.
    EXPECT_EQ(app::add_node_menu_categories[1].types[0], Node_Kind::Capture);
    EXPECT_EQ(app::add_node_menu_categories[0].types[0], Node_Kind::Camera);
    EXPECT_EQ(app::add_node_menu_categories[0].types[1], Node_Kind::Camera_Utility_Look_At);
    EXPECT_EQ(app::add_node_menu_categories[8].types[0], Node_Kind::Animation);
    // Only the two ends of the seven modulators are pinned; the order between them is free.
    const auto& modulators = app::add_node_menu_categories[10].types;
    EXPECT_EQ(modulators.front(), Node_Kind::Combine);
    EXPECT_EQ(modulators.back(), Node_Kind::Time_Shift);
}

TEST(Node_Icons, OneEntryPerRecordTypeAndTheBitmapShape) {
    // 41 is the 40 node kinds plus one bitmap shape entry, which has a record name but no kind.
    ASSERT_EQ(app::node_icon_names.size(), 41u);
    std::map<Node_Kind, int> seen;
    int without_kind = 0;
    for (const app::Node_Icon_Name& n : app::node_icon_names) {
        EXPECT_FALSE(n.icon.empty()) << n.record_name;
        if (n.kind == Node_Kind::None) {
            without_kind++;
            EXPECT_EQ(n.record_name, "Node_Shape_Bitmap");
            // The entry without a kind must not reach the kind table lookup below, nor be counted
            // among the real kinds.
            continue;
        }
        seen[n.kind]++;
        // The record type names the same kind as the graph's kind table.
        EXPECT_EQ(n.record_name, graph::kind_info(n.kind).record_name);
    }
    EXPECT_EQ(without_kind, 1);
    for (size_t k = FIRST_KIND; k < graph::node_kind_count; k++) EXPECT_EQ(seen[Node_Kind(k)], 1);
    // Inserted in table order: first the camera, last the look-at camera.
    EXPECT_EQ(app::node_icon_names.front().record_name, "Node_Camera");
    EXPECT_EQ(app::node_icon_names.back().record_name, "Node_Camera_Utility_Look_At");
}

TEST(Node_Icons, NamesAndSizes) {
    struct Case {
        Node_Kind kind;
        const char* base;
    } cases[] = {
        {Node_Kind::Camera, "camera_node"},
        {Node_Kind::Camera_Utility_Look_At, "camera_node"},
        {Node_Kind::Collider, "collider_node_red"},
        {Node_Kind::Skybox, "sky_node"},
        {Node_Kind::Midi, "midi_keyboard_node"},
        {Node_Kind::Animation, "import_node"},
        {Node_Kind::Force_Noise, "force_noise_node"},
        {Node_Kind::Export_VDB, "export_vdb_node"},
        {Node_Kind::None, ""},
        {Node_Kind::Node, ""},
    };
    // Two kinds may share one icon, as the camera and the look-at camera do, and the two values
    // before the real kinds give an empty name rather than an error.
    for (const Case& c : cases) EXPECT_EQ(app::node_icon_base_name(c.kind), c.base) << int(c.kind);
    // The bitmap shape can only be found by its record name, because its kind is None; an unknown
    // record name gives an empty name.
    EXPECT_EQ(app::node_icon_base_name("Node_Shape_Bitmap"), "shape_node");
    EXPECT_EQ(app::node_icon_base_name("Node_Unknown"), "");

    EXPECT_EQ(app::node_icon_small(app::node_icon_base_name(Node_Kind::Camera_Utility_Look_At)), "camera_node_small");
    EXPECT_EQ(app::node_icon_small(app::node_icon_base_name(Node_Kind::Collider)), "collider_node_red_small");
    EXPECT_EQ(app::node_icon_large(app::node_icon_base_name(Node_Kind::Collider)), "collider_node_red_large");
    // The collider's menu icon is the plain one, although its node icon is the red one, so menu
    // icons cannot be derived from the node's base name.
    EXPECT_EQ(app::add_node_menu_categories[2].icon, "collider_node_small");
}

// The setting is a raw integer and may hold a value outside its enumeration. Such a value falls
// back to the kind's general icon: 11 and -1 give primitive_node, 8 and 255 give blend_node. For
// Midi the fallback is the same keyboard icon that Note_Trigger has. Several settings may share an
// icon, as Box and Rounded_Box do.
TEST(Node_Icons, BySettingWithFallback) {
    struct Case {
        Node_Kind kind;
        int64_t setting;
        const char* base;
    } cases[] = {
        {Node_Kind::Shape_Primitive, int64_t(graph::Primitive_Emit_Type::Sphere), "sphere_node"},
        {Node_Kind::Shape_Primitive, int64_t(graph::Primitive_Emit_Type::Box), "cube_node"},
        {Node_Kind::Shape_Primitive, int64_t(graph::Primitive_Emit_Type::Rounded_Box), "cube_node"},
        {Node_Kind::Shape_Primitive, int64_t(graph::Primitive_Emit_Type::Capsule), "capsule_node"},
        {Node_Kind::Shape_Primitive, int64_t(graph::Primitive_Emit_Type::Torus), "torus_node"},
        {Node_Kind::Shape_Primitive, int64_t(graph::Primitive_Emit_Type::Rounded_Cylinder), "cylinder_node"},
        {Node_Kind::Shape_Primitive, int64_t(graph::Primitive_Emit_Type::Tube), "tube_node"},
        {Node_Kind::Shape_Primitive, int64_t(graph::Primitive_Emit_Type::Rounded_Cone), "cone_node"},
        {Node_Kind::Shape_Primitive, int64_t(graph::Primitive_Emit_Type::Ellipsoid), "ellipsoid_node"},
        {Node_Kind::Shape_Primitive, 11, "primitive_node"},
        {Node_Kind::Shape_Primitive, -1, "primitive_node"},
        {Node_Kind::Shape_Blend, int64_t(graph::Blend_Type::Smooth_Union), "union_node"},
        {Node_Kind::Shape_Blend, int64_t(graph::Blend_Type::Subtraction), "subtract_node"},
        {Node_Kind::Shape_Blend, int64_t(graph::Blend_Type::Smooth_Intersection), "intersect_node"},
        {Node_Kind::Shape_Blend, int64_t(graph::Blend_Type::Add), "blend_add_node"},
        {Node_Kind::Shape_Blend, int64_t(graph::Blend_Type::Morph), "blend_morph_node"},
        {Node_Kind::Shape_Blend, 8, "blend_node"},
        {Node_Kind::Shape_Blend, 255, "blend_node"},
        {Node_Kind::Midi, int64_t(graph::Midi_Control_Type::Note_Trigger), "midi_keyboard_node"},
        {Node_Kind::Midi, int64_t(graph::Midi_Control_Type::Control_Change), "midi_knob_node"},
        {Node_Kind::Midi, 2, "midi_keyboard_node"},
        {Node_Kind::Midi, INT64_MIN, "midi_keyboard_node"},
        // Other kinds have no setting icons.
        {Node_Kind::Camera, 1, "camera_node"},
        {Node_Kind::Shape_Noise, 0, "noise_node"},
        {Node_Kind::None, 0, ""},
    };
    // The setting goes in as a full 64-bit value, so even INT64_MIN has to end in the fallback
    // instead of being used as an index.
    for (const Case& c : cases)
        EXPECT_EQ(app::node_icon_base_name(c.kind, c.setting), c.base) << int(c.kind) << " " << c.setting;
}

} // namespace
