/*
 * Resolves which icon and title stand for a node. Base names come from the header's tables, looked
 * up by kind, by record name, or by a sub-type setting that falls back to the kind's own name. A
 * second table, built once on first use, joins each kind's base name with its colour, and the size
 * suffix is added last.
 */
#include "app/core/node_menu.h"

#include <array>

#include "graph/graph.h"
#include "graph/node_midi.h"
#include "graph/node_shape_blend.h"
#include "graph/node_shape_primitive.h"

namespace app {

std::string_view node_icon_base_name(graph::Node_Kind kind) {
    // The Node_Shape_Bitmap row carries the kind None, so without this test None would find that
    // row and return "shape_node".
    if (kind == graph::Node_Kind::None) return {};
    for (const Node_Icon_Name& n : node_icon_names)
        if (n.kind == kind) return n.icon;
    return {};
}

std::string_view node_icon_base_name(std::string_view record_name) {
    for (const Node_Icon_Name& n : node_icon_names)
        if (n.record_name == record_name) return n.icon;
    return {};
}

namespace {

template <size_t N>
std::string_view by_setting(const std::array<std::string_view, N>& names, int64_t setting) {
    // The sign is tested before the unsigned comparison. A setting outside the array gives an
    // empty view, which the caller reads as "use the kind's own name".
    return setting >= 0 && uint64_t(setting) < N ? names[size_t(setting)] : std::string_view();
}

} // namespace

std::string_view node_icon_base_name(graph::Node_Kind kind, int64_t setting) {
    std::string_view name;
    switch (kind) {
    case graph::Node_Kind::Shape_Primitive: name = by_setting(primitive_icon_names, setting); break;
    case graph::Node_Kind::Shape_Blend: name = by_setting(blend_icon_names, setting); break;
    case graph::Node_Kind::Midi: name = by_setting(midi_icon_names, setting); break;
    default: break;
    }
    // Blend setting 3 gives "subtract_node"; setting 8 is past the eight names, so the result is
    // the kind's "blend_node".
    return name.empty() ? node_icon_base_name(kind) : name;
}

std::string node_icon_small(std::string_view base_name) { return std::string(base_name) + "_small"; }

std::string node_icon_large(std::string_view base_name) { return std::string(base_name) + "_large"; }

// [SECTION] A node's title and icon

std::string_view node_title(const graph::Node* node) {
    // The node must not be null. Without type info there is nothing to fall back on, so its own
    // label is returned even when empty.
    if (!node->label.empty() || !node->info) return node->label;
    return node->info->label;
}

namespace {

using graph::Node_Kind;
using qui2::Color_Id;

// The colour of each node kind's icon; None marks a kind without an icon
// entry (no node, the bare head, Camera: Look At).
struct Kind_Color {
    Node_Kind kind;
    Color_Id color;
};
constexpr Kind_Color kind_colors[] = {
    {Node_Kind::Camera, Color_Id::Node_Camera},
    {Node_Kind::Color, Color_Id::Node_Gradient},
    {Node_Kind::Color_Gradient, Color_Id::Node_Gradient},
    {Node_Kind::Color_Selector, Color_Id::Node_Gradient},
    {Node_Kind::Capture, Color_Id::Node_Emitter},
    {Node_Kind::Light_Point, Color_Id::Node_Light1},
    {Node_Kind::Light_Directional, Color_Id::Node_Light1},
    {Node_Kind::Light_Ambient, Color_Id::Node_Light1},
    {Node_Kind::Light_Spot, Color_Id::Node_Light1},
    {Node_Kind::Shading, Color_Id::Node_Light1},
    {Node_Kind::Skybox, Color_Id::Node_Sky},
    {Node_Kind::Ground, Color_Id::Node_Ground},
    {Node_Kind::Shape_Primitive, Color_Id::Node_Primitive1},
    {Node_Kind::Shape_Burst, Color_Id::Node_Primitive1},
    {Node_Kind::Shape_Noise, Color_Id::Node_Primitive1},
    {Node_Kind::Shape_Blend, Color_Id::Node_Primitive2},
    {Node_Kind::Shape_Particles, Color_Id::Node_Primitive2},
    {Node_Kind::Shape_Modifier, Color_Id::Node_Primitive1},
    {Node_Kind::Simulation, Color_Id::Node_Simulation},
    {Node_Kind::Volume, Color_Id::Node_Primitive2},
    {Node_Kind::Scene, Color_Id::Node_Render},
    {Node_Kind::Emitter, Color_Id::Node_Emitter},
    {Node_Kind::Collider, Color_Id::Node_Collider_Red},
    {Node_Kind::Force_Point, Color_Id::Node_Forces},
    {Node_Kind::Force_Vorticles, Color_Id::Node_Forces},
    {Node_Kind::Force_Line, Color_Id::Node_Forces},
    {Node_Kind::Force_Toroidal, Color_Id::Node_Forces},
    {Node_Kind::Force_Vector_Field, Color_Id::Node_Forces},
    {Node_Kind::Force_Noise, Color_Id::Node_Forces},
    {Node_Kind::Oscillator, Color_Id::Node_Primitive2},
    {Node_Kind::Midi, Color_Id::Node_Primitive3},
    {Node_Kind::Cycle, Color_Id::Node_Primitive2},
    {Node_Kind::Constant, Color_Id::Node_Primitive2},
    {Node_Kind::Combine, Color_Id::Node_Primitive2},
    {Node_Kind::Math, Color_Id::Node_Primitive2},
    {Node_Kind::Time_Shift, Color_Id::Node_Primitive2},
    {Node_Kind::Animation, Color_Id::Icon_Youtube},
    {Node_Kind::Export_Image, Color_Id::Node_Export},
    {Node_Kind::Export_VDB, Color_Id::Node_Export},
};
// Every registered kind but Camera: Look At (which has no icon of its own).
static_assert(std::size(kind_colors) == graph::node_kind_count - 3);

// Indexed by kind; base names from the node-menu table.
std::array<Node_Icon, graph::node_kind_count> build_node_icons() {
    std::array<Node_Icon, graph::node_kind_count> table{};
    // Kinds missing from kind_colors keep an empty icon name, which node_icon reports as null.
    for (const Kind_Color& k : kind_colors) table[size_t(k.kind)] = {node_icon_base_name(k.kind), k.color};
    return table;
}

const std::array<Node_Icon, graph::node_kind_count>& node_icons() {
    // Static, so the entry pointers that node_icon hands out stay valid after the call.
    static const std::array<Node_Icon, graph::node_kind_count> table = build_node_icons();
    return table;
}

} // namespace

const Node_Icon* node_icon(Node_Kind kind) {
    // Checked before indexing, because the table has exactly node_kind_count slots.
    if (size_t(kind) >= graph::node_kind_count) return nullptr;
    const Node_Icon& icon = node_icons()[size_t(kind)];
    return icon.icon.empty() ? nullptr : &icon;
}

std::string get_node_icon_name(const graph::Node* node, bool large) {
    std::string_view base;
    if (node && node->info) {
        const Node_Kind kind = node->variant.tag;
        // -1 means the kind has no sub-type setting; the kind's own entry then decides the icon.
        int64_t setting = -1;
        switch (kind) {
        case Node_Kind::Shape_Primitive: setting = int64_t(graph::node_cast<graph::Node_Shape_Primitive>(node)->type); break;
        case Node_Kind::Shape_Blend: setting = int64_t(graph::node_cast<graph::Node_Shape_Blend>(node)->type); break;
        case Node_Kind::Midi: setting = int64_t(graph::node_cast<graph::Node_Midi>(node)->control_type); break;
        default: break;
        }
        // When no base is found, as for a null node or one without type info, the result is the
        // bare suffix "_small" or "_large".
        if (const Node_Icon* entry = node_icon(kind)) base = entry->icon;
        // Replaces the kind's name by the sub-type's: a primitive whose type is 1 becomes
        // "cube_node", and with `large` set the result is "cube_node_large".
        if (setting >= 0) base = node_icon_base_name(kind, setting);
    }
    std::string name(base);
    name += large ? "_large" : "_small";
    return name;
}

} // namespace app
