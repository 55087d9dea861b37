// The registered node types: descriptors against the kind table, exact
// defaults and texts, field paths, derived pin compatibility, new nodes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "graph/node_animation.h"
#include "graph/node_camera.h"
#include "graph/node_camera_look_at.h"
#include "graph/node_color_gradient.h"
#include "graph/node_cycle.h"
#include "graph/registry_nodes.h"
#include "graph/node_export_image.h"
#include "graph/node_math.h"
#include "graph/node_oscillator.h"
#include "graph/node_scene.h"
#include "graph/node_shading.h"
#include "graph/node_simulation.h"
#include "graph/node_volume.h"
#include "graph/registry.h"
#include "node_test_support.h"

namespace graph {
namespace {

// Short name for the registry of the test support code. It comes back as const, so no test here
// can change it for the next one; the tests that register node types themselves fill a local
// Registry instead.
const Registry& real_registry() { return graph_test::real_node_registry(); }

// The kind must be registered, since the pointer is dereferenced right after the check. The caller
// gets a reference to what the lookup found, not a copy.
const Node_Info& info_of(Node_Kind kind) {
    const Node_Info* info = find_node_info(real_registry(), kind);
    EXPECT_NE(info, nullptr);
    return *info;
}

// Finds a parameter in two steps: the name map gives an index, and the index selects the entry in
// the parameters vector. A nested field is looked up by its whole dotted name, such as
// "adv_parameters.advect_fuel". The name must exist, because the iterator is used right after the
// check.
const Parameter_Info& parameter(Node_Kind kind, std::string_view name) {
    const Node_Info& info = info_of(kind);
    auto it = info.parameter_name_map.find(name);
    EXPECT_NE(it, info.parameter_name_map.end()) << name;
    return info.parameters[size_t(it->second)];
}

// Turns a double into its 64 raw bits, so that a comparison sees the last bit of the mantissa and
// tells 0 from -0, which compare equal as doubles.
uint64_t bits(f64 x) { return std::bit_cast<uint64_t>(x); }

// Fills a registry of its own instead of taking the shared one, because the text returned by
// complete_registry is what is under test: empty means success, and the last test of this group
// shows a message for bad data.
TEST(Node_Descriptors, the_real_data_pass_completion) {
    Registry registry;
    build_node_types(registry);
    EXPECT_EQ(complete_registry(registry), "");
    EXPECT_EQ(registry.node_registry.size(), 40u);
    // There is one more pointer type than there are node types. The last test also registers Node
    // itself as a pointer type, ahead of its node type.
    EXPECT_EQ(registry.node_pointer_types.size(), 41u);
}

// [SECTION] The kind table

struct Kind_Row {
    Node_Kind kind;
    // Compared with the name stored for the kind in node_type_names, and used as the trace text
    // that tells which row failed.
    std::string_view record;
    // The label need not resemble the record name: Node_Capture is labelled "Render" and
    // Node_Animation "Import".
    std::string_view label;
    // Sizes of the descriptor's own vectors. A node can start with other pins: a new Export_Image
    // node has 4 inputs although its row says 0.
    size_t parameters, inputs, outputs;
    i64 max_instances;
    // No row sets unique, so a type that turned it on would fail; toggleable differs between rows.
    bool unique, toggleable;
};

// The kind table: tag order, with the counts of parameters and registered pins.
constexpr Kind_Row kind_rows[] = {
    {Node_Kind::Force_Vector_Field, "Node_Force_Vector_Field", "Force: Vector Field", 18, 0, 1, 1, false, true},
    {Node_Kind::Force_Line, "Node_Force_Line", "Force: Line", 23, 0, 1, 0, false, true},
    {Node_Kind::Force_Toroidal, "Node_Force_Toroidal", "Force: Toroidal", 22, 0, 1, 0, false, true},
    {Node_Kind::Force_Point, "Node_Force_Point", "Force: Point", 18, 0, 1, 0, false, true},
    {Node_Kind::Force_Vorticles, "Node_Force_Vorticles", "Force: Vorticles", 34, 0, 1, 1, false, true},
    {Node_Kind::Force_Noise, "Node_Force_Noise", "Force: Noise", 15, 0, 1, 0, false, true},
    {Node_Kind::Shape_Primitive, "Node_Shape_Primitive", "Shape: Primitive", 31, 0, 1, 0, false, true},
    {Node_Kind::Shape_Burst, "Node_Shape_Burst", "Shape: Burst", 31, 0, 1, 0, false, true},
    {Node_Kind::Shape_Noise, "Node_Shape_Noise", "Shape: Noise", 11, 0, 1, 0, false, true},
    {Node_Kind::Shape_Blend, "Node_Shape_Blend", "Shape: Blend", 7, 2, 1, 0, false, true},
    {Node_Kind::Shape_Particles, "Node_Shape_Particles", "Shape: Particles", 63, 0, 2, 0, false, true},
    {Node_Kind::Shape_Modifier, "Node_Shape_Modifier", "Shape: Modifier", 6, 1, 1, 0, false, true},
    {Node_Kind::Emitter, "Node_Emitter", "Emitter", 70, 2, 1, 8, false, true},
    {Node_Kind::Collider, "Node_Collider", "Collider", 16, 1, 1, 8, false, true},
    {Node_Kind::Simulation, "Node_Simulation", "Simulation", 110, 3, 1, 1, false, false},
    {Node_Kind::Shading, "Node_Shading", "Shading", 84, 1, 1, 1, false, false},
    {Node_Kind::Ground, "Node_Ground", "Ground", 7, 0, 1, 0, false, true},
    {Node_Kind::Skybox, "Node_Skybox", "Skybox", 9, 1, 1, 0, false, true},
    {Node_Kind::Light_Point, "Node_Light_Point", "Light: Point", 4, 0, 1, 0, false, true},
    {Node_Kind::Light_Directional, "Node_Light_Directional", "Light: Directional", 9, 0, 1, 0, false, true},
    {Node_Kind::Light_Ambient, "Node_Light_Ambient", "Light: Ambient", 6, 0, 1, 0, false, true},
    {Node_Kind::Light_Spot, "Node_Light_Spot", "Light: Spot", 11, 0, 1, 0, false, true},
    {Node_Kind::Volume, "Node_Volume", "Volume", 122, 2, 2, 1, false, false},
    {Node_Kind::Scene, "Node_Scene", "Scene", 55, 4, 1, 1, false, false},
    {Node_Kind::Camera, "Node_Camera", "Camera", 19, 1, 1, 0, false, false},
    {Node_Kind::Capture, "Node_Capture", "Render", 76, 2, 0, 1, false, false},
    {Node_Kind::Color, "Node_Color", "Color", 2, 0, 1, 0, false, false},
    {Node_Kind::Color_Gradient, "Node_Color_Gradient", "Color Gradient", 1, 0, 1, 0, false, false},
    {Node_Kind::Color_Selector, "Node_Color_Selector", "Color Selector", 1, 1, 1, 0, false, false},
    {Node_Kind::Export_Image, "Node_Export_Image", "Export: Image", 17, 0, 0, 0, false, false},
    {Node_Kind::Export_VDB, "Node_Export_VDB", "Export: VDB", 23, 1, 0, 0, false, false},
    {Node_Kind::Oscillator, "Node_Oscillator", "Oscillator", 8, 0, 1, 0, false, true},
    {Node_Kind::Midi, "Node_Midi", "MIDI", 15, 0, 1, 0, false, true},
    {Node_Kind::Cycle, "Node_Cycle", "Cycle", 5, 0, 1, 0, false, true},
    {Node_Kind::Constant, "Node_Constant", "Constant", 1, 0, 1, 0, false, true},
    {Node_Kind::Combine, "Node_Combine", "Combine", 2, 2, 1, 0, false, true},
    {Node_Kind::Math, "Node_Math", "Math", 6, 0, 1, 0, false, true},
    {Node_Kind::Time_Shift, "Node_Time_Shift", "Time Shift", 2, 1, 1, 0, false, true},
    {Node_Kind::Animation, "Node_Animation", "Import", 41, 0, 5, 1, false, true},
    {Node_Kind::Camera_Utility_Look_At, "Node_Camera_Utility_Look_At", "Camera: Look At", 6, 0, 1, 0, false, false},
};

// Checks each descriptor against its row and adds up the parameters and pins. The totals are
// compared with fixed numbers, so a change in the table has to be repeated there: one more
// parameter on Node_Math means 7 in its row and 1008 below.
TEST(Node_Descriptors, every_type_matches_the_kind_table) {
    // A kind left out of the table would go unchecked, so the row count is held to the 40 node
    // types that the test above expects in the registry.
    ASSERT_EQ(std::size(kind_rows), 40u);
    size_t parameters = 0, pins = 0;
    for (const Kind_Row& row : kind_rows) {
        SCOPED_TRACE(std::string(row.record));
        const Node_Info& info = info_of(row.kind);
        EXPECT_EQ(info.type, row.kind);
        EXPECT_EQ(info.label, row.label);
        EXPECT_EQ(real_registry().node_type_names.at(row.kind), row.record);
        EXPECT_EQ(info.parameters.size(), row.parameters);
        EXPECT_EQ(info.inputs.size(), row.inputs);
        EXPECT_EQ(info.outputs.size(), row.outputs);
        EXPECT_EQ(info.max_instances, row.max_instances);
        EXPECT_EQ(info.unique, row.unique);
        EXPECT_EQ(info.toggleable, row.toggleable);
        EXPECT_TRUE(info.known_issues.empty());
        // Names are the keys of the map, so two parameters with one name share a single entry and
        // leave the map smaller than the vector.
        EXPECT_EQ(info.parameter_name_map.size(), info.parameters.size()) << "parameter names repeat";
        parameters += info.parameters.size();
        pins += info.inputs.size() + info.outputs.size();
    }
    EXPECT_EQ(parameters, 1007u);
    // 25 inputs and 43 outputs. The 4 inputs of a new Export_Image node are not among them, since
    // the descriptors are counted here and not the nodes.
    EXPECT_EQ(pins, 68u);
}

// This order differs from the tag order of kind_rows: Camera comes first here, Force_Vector_Field
// there. A new type has to be entered in this list at the place where it is registered.
TEST(Node_Descriptors, registry_iterates_in_insertion_order) {
    const Node_Kind order[] = {
        Node_Kind::Camera, Node_Kind::Color_Gradient, Node_Kind::Color_Selector, Node_Kind::Capture,
        Node_Kind::Light_Point, Node_Kind::Light_Directional, Node_Kind::Light_Ambient,
        Node_Kind::Light_Spot, Node_Kind::Simulation, Node_Kind::Shading, Node_Kind::Ground,
        Node_Kind::Skybox, Node_Kind::Volume, Node_Kind::Scene, Node_Kind::Emitter,
        Node_Kind::Shape_Primitive, Node_Kind::Shape_Burst, Node_Kind::Shape_Noise, Node_Kind::Shape_Blend,
        Node_Kind::Shape_Particles, Node_Kind::Shape_Modifier, Node_Kind::Collider, Node_Kind::Oscillator,
        Node_Kind::Midi, Node_Kind::Cycle, Node_Kind::Constant, Node_Kind::Combine, Node_Kind::Math,
        Node_Kind::Time_Shift, Node_Kind::Color, Node_Kind::Force_Point, Node_Kind::Force_Vorticles,
        Node_Kind::Force_Line, Node_Kind::Force_Toroidal, Node_Kind::Force_Vector_Field,
        Node_Kind::Force_Noise, Node_Kind::Animation, Node_Kind::Export_Image, Node_Kind::Export_VDB,
        Node_Kind::Camera_Utility_Look_At
    };
    const Registry& registry = real_registry();
    // Stops the test when the counts differ, so that the loop cannot index past the end of the
    // registry.
    ASSERT_EQ(registry.node_registry.size(), std::size(order));
    for (size_t i = 0; i < std::size(order); i++)
        EXPECT_EQ(registry.node_registry[i].type, order[i]) << i;
}

// [SECTION] Exact values

TEST(Node_Descriptors, defaults_and_bounds_are_bit_exact) {
    // One number to check: the parameter is found by kind and name, get picks a value out of its
    // descriptor, and expected holds the bit pattern which that value must have.
    struct Case {
        Node_Kind kind;
        std::string_view name;
        // A std::function rather than a function pointer, because the getters made by component
        // capture an index.
        std::function<f64(const Parameter_Info&)> get;
        uint64_t expected;
    };
    // Makes a getter for one component of a default value. A plain f64 ignores the index; for a
    // Vec3 or Color_Rgb, component(2) reads the third number. Other types give NaN, whose bits
    // match no expected value in the table, so a parameter of the wrong type fails.
    auto component = [](int i) {
        // The index is captured by value, since the getter lives on after the call to component
        // has returned.
        return [i](const Parameter_Info& p) {
            // std::visit needs the same return type for each alternative, hence the explicit f64
            // on the visitor.
            return std::visit(
                [i](const auto& v) -> f64 {
                    using T = std::decay_t<decltype(v)>;
                    // Decided at compile time, because the visitor is instantiated for each type
                    // in the variant and indexing v would not compile for a plain number.
                    if constexpr (std::is_same_v<T, f64>) return v;
                    else if constexpr (std::is_same_v<T, Vec3> || std::is_same_v<T, Color_Rgb>) return v[size_t(i)];
                    else return std::nan("");
                },
                p.default_value);
        };
    };
    auto upper = [](const Parameter_Info& p) { return p.bounds[1]; };
    auto lower = [](const Parameter_Info& p) { return p.bounds[0]; };
    // The hexadecimal patterns lie close to rounder decimals. For example, 0.12 is stored as
    // 0x3fbeb851eb851eb8, while the expected default ends in 9, one step higher, so typing the
    // rounder number into the descriptor fails. The two pitch bounds differ in the sign bit alone:
    // 0x40 at the front becomes 0xc0. The last three rows take their patterns from the division
    // itself, so those defaults must equal the double that 77.0 / 255.0 and its companions give.
    const Case cases[] = {
        {Node_Kind::Shading, "color_fuel", component(0), 0x3fbeb851eb851eb9},  // 0.12000000000000001, not 0.12
        {Node_Kind::Shading, "color_fuel", component(1), 0x3fbeb851eb851eb9},
        {Node_Kind::Simulation, "adv_parameters.temperature_diffusion", component(0), 0x4053d7ffffffffff}, // 79.37499999999999
        {Node_Kind::Simulation, "adv_parameters.temperature_cooling", upper, 0x4058fffe5c91d14f},          // 99.99990000000001
        {Node_Kind::Simulation, "adv_parameters.fuel_dissipation_rate", upper, 0x4058fffe5c91d14f},
        {Node_Kind::Camera, "exposed.position", component(2), 0x401ad3a92a305533},            // 6.7067000000000005
        {Node_Kind::Camera_Utility_Look_At, "camera_position", component(2), 0x401ad3a92a305533},
        {Node_Kind::Camera, "distance", component(0), 0x403cd4bc6a7ef9dc},                    // 28.831000000000003
        {Node_Kind::Camera_Utility_Look_At, "camera_radius", component(0), 0x403cd4bc6a7ef9dc},
        {Node_Kind::Camera_Utility_Look_At, "pitch", upper, 0x40567f5c28f5c290},              // 89.99000000000001
        {Node_Kind::Camera_Utility_Look_At, "pitch", lower, 0xc0567f5c28f5c290},
        {Node_Kind::Scene, "quantization_dithering", component(0), 0x3fc3333333333334},       // 0.15000000000000002
        {Node_Kind::Shading, "master_extinction_color", component(0), bits(77.0 / 255.0)},
        {Node_Kind::Shading, "master_extinction_color", component(1), bits(65.0 / 255.0)},
        {Node_Kind::Shading, "master_extinction_color", component(2), bits(51.0 / 255.0)},
    };
    for (const Case& c : cases) {
        const Parameter_Info& p = parameter(c.kind, c.name);
        EXPECT_EQ(bits(c.get(p)), c.expected) << c.name;
    }
}

// Pins the stored texts with their oddities, such as double blanks, spelling and a unit with a
// dot. An edit to one of these descriptions has to be repeated here.
TEST(Node_Descriptors, texts_are_exact) {
    // Compared as std::string so a trailing blank or a NUL would show.
    auto text = [](Node_Kind kind, std::string_view name, std::string Parameter_Info::*field) {
        // The field is a pointer to a member, so one helper serves description, label and unit.
        // The lambda returns a copy of the string.
        return parameter(kind, name).*field;
    };
    // The blank before the closing quote is part of the stored text. The Force_Point parameter of
    // the same name ends at the full stop, so the two descriptions are different strings.
    EXPECT_EQ(text(Node_Kind::Force_Line, "position", &Parameter_Info::description), "The position of this line force. ");
    EXPECT_EQ(text(Node_Kind::Force_Point, "position", &Parameter_Info::description).back(), '.');
    EXPECT_EQ(text(Node_Kind::Scene, "vignette_offset", &Parameter_Info::description),
              "Offset toward outside of pictur for the vignetting,  in pixels.");
    // C2 B0 is the degree sign in UTF-8, written as bytes so that the result does not depend on
    // the encoding in which the source is read.
    EXPECT_EQ(text(Node_Kind::Force_Line, "rotation", &Parameter_Info::unit), "\xC2\xB0");
    // The slash is no hexadecimal digit, so the escape ends at B0 and the unit reads as degrees
    // per second.
    EXPECT_EQ(text(Node_Kind::Shape_Particles, "min_init_rotation_speed", &Parameter_Info::unit), "\xC2\xB0/s");
    EXPECT_EQ(text(Node_Kind::Simulation, "previous_mode", &Parameter_Info::label), ".");
    EXPECT_EQ(text(Node_Kind::Simulation, "previous_mode", &Parameter_Info::description), ".");
    // An empty description stays empty, unlike an empty label, for which completion makes a text
    // from the name.
    EXPECT_EQ(text(Node_Kind::Simulation, "zero_position_z", &Parameter_Info::description), "");
    // "None" is a stored four-letter text here, not an absent one; the export node below has it
    // with a full stop.
    EXPECT_EQ(text(Node_Kind::Shape_Primitive, "previous_scale", &Parameter_Info::description), "None");
    EXPECT_EQ(text(Node_Kind::Export_VDB, "auto_frames", &Parameter_Info::description), "None.");
    EXPECT_EQ(text(Node_Kind::Export_Image, "auto_frames", &Parameter_Info::description), "");
    EXPECT_EQ(text(Node_Kind::Volume, "part_particle_pool_M", &Parameter_Info::unit), "M.");
    const std::string advection = text(Node_Kind::Simulation, "advection_mode", &Parameter_Info::description);
    // Searching backwards from position 0 can match at the front only, so this is a prefix test: 0
    // for a match, npos otherwise.
    EXPECT_EQ(advection.rfind("Determines how quantities are advected.\nThe available options are:\n\nSemi-Lagrangian", 0), 0u);
    // The two closing line breaks belong to the text. The substring starts 3 characters before the
    // end, so the text must be at least that long.
    EXPECT_EQ(advection.substr(advection.size() - 3), ".\n\n");
    EXPECT_NE(advection.find("\n\n BFECC performs"), std::string::npos);
    EXPECT_EQ(info_of(Node_Kind::Color_Gradient).description, "");
    EXPECT_EQ(info_of(Node_Kind::Color_Gradient).outputs[0].description, "");
    EXPECT_EQ(info_of(Node_Kind::Constant).description,
              "Generates a signal of a constant value which can be sent to pin-exposed parameters of other nodes.\n\n"
              "Allows synced parameters between nodes or acts a 'base' when used on the same input as other modulator nodes");
    // This label keeps its underscores and lacks the post_proc_extra prefix, so it is stored text
    // and not one made from the name.
    EXPECT_EQ(parameter(Node_Kind::Scene, "post_proc_extra_P_FDOG_tau").label, "P_FDOG_tau");
    EXPECT_EQ(parameter(Node_Kind::Scene, "post_proc_extra_P_FDOG_tau").description, "P_FDOG_tau.");
}

TEST(Node_Descriptors, completion_of_the_real_data) {
    // Empty labels are made from the name.
    EXPECT_EQ(parameter(Node_Kind::Shading, "masking_active").label, "Masking Active");
    // Underscores become blanks and each word gets a capital, so this name turns into four words.
    EXPECT_EQ(parameter(Node_Kind::Light_Directional, "light_dir_definition_prev").label, "Light Dir Definition Prev");
    // Colour bounds become 0 .. 1 whatever is stored.
    EXPECT_EQ(parameter(Node_Kind::Emitter, "particles_modulation_color").bounds, (std::array<f64, 2>{0, 1}));
    // The outer parentheses keep the macro from taking the comma in the template arguments as the
    // end of its own argument.
    EXPECT_EQ(parameter(Node_Kind::Emitter, "particles_initial_color").bounds, (std::array<f64, 2>{0, 1}));
    // Every string parameter is static; a zero power counts as 1.
    for (const char* name : {"expressions.0", "expressions.1", "expressions.2"})
        EXPECT_TRUE(parameter(Node_Kind::Math, name).is_static) << name;
    // A stored power other than zero is kept, above 1 as well as below: 4 here and 0.25 for
    // post_proc_extra_AKF_aniso.
    EXPECT_EQ(parameter(Node_Kind::Ground, "ground_lit_radius").power, 4);
    EXPECT_EQ(parameter(Node_Kind::Ground, "ground_style").power, 1);
    EXPECT_EQ(parameter(Node_Kind::Scene, "post_proc_extra_AKF_aniso").power, 0.25);
    // Two extremes: each of the 76 Capture parameters has to be static, and none of the 122 Volume
    // parameters may be. A parameter added to either node has to follow suit.
    for (const Parameter_Info& p : info_of(Node_Kind::Capture).parameters) EXPECT_TRUE(p.is_static) << p.name;
    for (const Parameter_Info& p : info_of(Node_Kind::Volume).parameters) EXPECT_FALSE(p.is_static) << p.name;
    // The light types that name every default procedure behave like those that leave slots empty.
    const Node_Vtable& point = info_of(Node_Kind::Light_Point).vtable;
    const Node_Vtable& spot = info_of(Node_Kind::Light_Spot).vtable;
    // Equal function pointers mean that both types ended up with the same procedure in the slot,
    // whichever way it got there.
    EXPECT_EQ(point.init, spot.init);
    EXPECT_EQ(point.get_tabs, spot.get_tabs);
    // Not each slot is filled in: this one stays null for a light, so it must be tested before a
    // call.
    EXPECT_EQ(point.modulator_output, nullptr);
}

// [SECTION] Field paths

struct Path_Case {
    Node_Kind kind;
    std::string_view name;
    // Takes the address of the expected member through the typed record, so the compiler works out
    // the position independently of the registered offset. The fields differ in type, hence const
    // void*.
    std::function<const void*(Node*)> field;
};

// A dotted name stands for a path through nested structs and array elements, while its descriptor
// holds a byte offset. The test checks that both lead to the same member.
TEST(Node_Descriptors, dotted_names_reach_their_fields) {
    // The rows cover arrays of structs, nested structs, plain arrays and one direct member.
    // Indices above 0 matter, because a wrong element size would go unnoticed at index 0:
    // modulations.2.noise_seed has to lie two whole elements beyond modulations.0.noise_seed.
    const Path_Case cases[] = {
        {Node_Kind::Volume, "modulations.2.noise_seed", [](Node* n) -> const void* { return &node_cast<Node_Volume>(n)->modulations[2].noise_seed; }},
        {Node_Kind::Volume, "modulations.0.interpolation", [](Node* n) -> const void* { return &node_cast<Node_Volume>(n)->modulations[0].interpolation; }},
        {Node_Kind::Volume, "modulations.3.mask_target_range", [](Node* n) -> const void* { return &node_cast<Node_Volume>(n)->modulations[3].mask_target_range; }},
        {Node_Kind::Animation, "masks.3.render", [](Node* n) -> const void* { return &node_cast<Node_Animation>(n)->masks[3].render; }},
        {Node_Kind::Animation, "masks.0.mode", [](Node* n) -> const void* { return &node_cast<Node_Animation>(n)->masks[0].mode; }},
        {Node_Kind::Simulation, "adv_parameters.smoke_diffusion", [](Node* n) -> const void* { return &node_cast<Node_Simulation>(n)->adv_parameters.smoke_diffusion; }},
        {Node_Kind::Simulation, "adv_parameters.advect_fuel", [](Node* n) -> const void* { return &node_cast<Node_Simulation>(n)->adv_parameters.advect_fuel; }},
        {Node_Kind::Shading, "adv_parameters.ao_intensity_em", [](Node* n) -> const void* { return &node_cast<Node_Shading>(n)->adv_parameters.ao_intensity_em; }},
        {Node_Kind::Export_Image, "sizes.flipbook_size", [](Node* n) -> const void* { return &node_cast<Node_Export_Image>(n)->sizes.flipbook_size; }},
        {Node_Kind::Export_Image, "sizes.flipbook_columns", [](Node* n) -> const void* { return &node_cast<Node_Export_Image>(n)->sizes.flipbook_columns; }},
        {Node_Kind::Camera, "exposed.yaw", [](Node* n) -> const void* { return &node_cast<Node_Camera>(n)->exposed.yaw; }},
        {Node_Kind::Camera, "exposed.projection", [](Node* n) -> const void* { return &node_cast<Node_Camera>(n)->exposed.projection; }},
        {Node_Kind::Math, "ins.0", [](Node* n) -> const void* { return &node_cast<Node_Math>(n)->ins[0]; }},
        {Node_Kind::Math, "expressions.2", [](Node* n) -> const void* { return &node_cast<Node_Math>(n)->expressions[2]; }},
        {Node_Kind::Oscillator, "waveforms.1", [](Node* n) -> const void* { return &node_cast<Node_Oscillator>(n)->waveforms[1]; }},
        {Node_Kind::Cycle, "modes.0", [](Node* n) -> const void* { return &node_cast<Node_Cycle>(n)->modes[0]; }},
        {Node_Kind::Color_Gradient, "color_gradient.color_space", [](Node* n) -> const void* { return &node_cast<Node_Color_Gradient>(n)->color_gradient.color_space; }},
        {Node_Kind::Scene, "hdr_tonemapping_mode", [](Node* n) -> const void* { return &node_cast<Node_Scene>(n)->hdr_tonemapping_mode; }},
    };
    for (const Path_Case& c : cases) {
        SCOPED_TRACE(std::string(c.name));
        // A real node is needed, since the lambdas return addresses inside its record. The loop
        // owns it and hands it to delete_node at the end of the pass.
        Node* node = new_node(c.kind, real_registry());
        const Parameter_Info& p = parameter(c.kind, c.name);
        // Offsets count bytes from the start of the record, not from the Node, so the record
        // pointer becomes a char pointer before the addition.
        const void* reached = static_cast<const char*>(node->variant.record) + p.offset;
        // Addresses are compared, not values: two fields may hold the same default, and a value
        // check would then accept the wrong one.
        EXPECT_EQ(reached, c.field(node));
        delete_node(node);
    }
}

// [SECTION] Pins

TEST(Node_Descriptors, derived_compatibility_of_outputs_without_a_list) {
    using K = Node_Kind;
    struct Case {
        Node_Kind kind;
        // Vectors compare element by element, so the order counts: Light_Directional must give
        // Shading before Skybox.
        std::vector<Node_Kind> expected;
    };
    // Combine and Time_Shift are themselves among the kinds that use this list, so they can be
    // chained.
    const std::vector<Node_Kind> modulator_consumers = {K::Combine, K::Time_Shift};
    // An empty list is a real result: the outputs of Color and Color_Selector lead to no kind,
    // which must not be read as fitting everything.
    const Case cases[] = {
        {K::Light_Point, {K::Shading}},        {K::Light_Ambient, {K::Shading}},
        {K::Light_Spot, {K::Shading}},         {K::Light_Directional, {K::Shading, K::Skybox}},
        {K::Ground, {K::Scene}},               {K::Skybox, {K::Scene}},
        {K::Shading, {K::Scene}},              {K::Camera, {K::Capture}},
        {K::Oscillator, modulator_consumers},  {K::Midi, modulator_consumers},
        {K::Cycle, modulator_consumers},       {K::Constant, modulator_consumers},
        {K::Combine, modulator_consumers},     {K::Math, modulator_consumers},
        {K::Time_Shift, modulator_consumers},  {K::Color, {}},
        {K::Color_Selector, {}},               {K::Color_Gradient, {K::Color_Selector}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(info_of(c.kind).label));
        Node* node = new_node(c.kind, real_registry());
        ASSERT_EQ(node->outputs.size(), 1u);
        // With no list of its own the pin cannot supply the answer, so the kinds returned by the
        // next call have to be worked out from the registry passed to it.
        EXPECT_TRUE(node->outputs[0]->info->compatible_types.empty());
        EXPECT_EQ(get_pins_compatible_types(Any_Pin_Ptr(node->outputs[0]), real_registry()), c.expected);
        delete_node(node);
    }
}

// [SECTION] New nodes

TEST(Node_Descriptors, new_nodes_start_at_their_defaults_with_their_pins) {
    // Creates a node of each kind in the table and compares it with its descriptor: first the
    // parameter values, then the pins by count and by identity.
    for (const Kind_Row& row : kind_rows) {
        SCOPED_TRACE(std::string(row.record));
        Node* node = new_node(row.kind, real_registry());
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->variant.tag, row.kind);
        // Taken from the node rather than looked up, since the pin checks below compare addresses
        // inside this very descriptor.
        const Node_Info& info = *node->info;
        for (size_t i = 0; i < info.parameters.size(); i++)
            EXPECT_TRUE(is_parameter_default(node, i64(i))) << info.parameters[i].name;
        // The Render node's outputs and the image export's inputs come with their node types:
        // a new Render node selects no capture type, a new image export is RGBA.
        if (row.kind == Node_Kind::Export_Image) {
            // The row says 0 inputs for this kind, yet a new node has 4, described by
            // export_channel_pins() instead of the descriptor's inputs.
            ASSERT_EQ(node->inputs.size(), 4u);
            // The address is compared, so the pin has to point at the shared description itself;
            // an equal copy would fail.
            for (size_t i = 0; i < 4; i++) EXPECT_EQ(node->inputs[i]->info, &export_channel_pins()[i]);
        } else {
            EXPECT_EQ(node->inputs.size(), row.inputs);
            // Pin i must refer to entry i of the descriptor, which fixes the order of the pins as
            // well as their number.
            for (size_t i = 0; i < node->inputs.size(); i++) EXPECT_EQ(node->inputs[i]->info, &info.inputs[i]);
        }
        EXPECT_EQ(node->outputs.size(), row.outputs);
        // Runs zero times for a Capture node, whose row has no outputs; the count above is the
        // whole check there.
        for (size_t i = 0; i < node->outputs.size(); i++) EXPECT_EQ(node->outputs[i]->info, &info.outputs[i]);
        delete_node(node);
    }
}

// The test before this one compares nodes with their descriptors, so it would still pass after a
// default was changed in the descriptor. The literals here would not.
TEST(Node_Descriptors, new_simulation_node_values) {
    Node* node = new_node(Node_Kind::Simulation, real_registry());
    const Node_Simulation* sim = node_cast<Node_Simulation>(node);
    // The elements are wrapped numbers, so the count is read through value. Elements 0 and 2
    // differ, so one default used for all elements fails.
    EXPECT_EQ(sim->num_voxels[0].value, 128);
    EXPECT_EQ(sim->num_voxels[2].value, 256);
    // An exact comparison works because 0.1 rounds to the same double on both sides.
    EXPECT_EQ(sim->voxel_size, 0.1);
    EXPECT_EQ(sim->zero_position_x, Zero_Positioning::Center);
    EXPECT_EQ(sim->zero_position_z, Zero_Positioning::Min);
    EXPECT_EQ(sim->advection_mode, Advection_Mode::BFECC);
    EXPECT_EQ(sim->timestep, 60);
    EXPECT_EQ(sim->adv_parameters.smoke_diffusion_by_temp_min, 2541.667);
    delete_node(node);
    // The simulation node has been deleted by now, so sim must not be used past this point.
    Node* scene = new_node(Node_Kind::Scene, real_registry());
    EXPECT_EQ(node_cast<Node_Scene>(scene)->hdr_tonemapping_mode, Tonemapping_Mode::Lottes);
    delete_node(scene);
}

// [SECTION] Bad data

TEST(Node_Descriptors, a_default_outside_its_bounds_stops_completion) {
    // A local object, so that spoiling a default does not touch the registry the other tests read.
    Node_Info info = simulation_info();
    // The position is searched by name, so the test does not depend on where the parameter stands;
    // -1 means not found.
    i64 index = -1;
    for (size_t i = 0; i < info.parameters.size(); i++)
        if (info.parameters[i].name == "master_smoke") index = i64(i);
    // Converted to size_t, -1 would become a huge index, so the test stops first.
    ASSERT_GE(index, 0);
    // One above the upper bound of 100. The cast selects the f64 type of the variant, so that just
    // the range is wrong.
    info.parameters[size_t(index)].default_value = f64(101);
    Registry registry;
    register_pointer_type<Node>(registry);
    // This registry holds a single node type, so no other descriptor can cause the message. The
    // descriptor is moved in and must not be read afterwards.
    register_node_type<Node_Simulation>(registry, std::move(info));
    // The failure comes back as text with the value, the bounds, the parameter name and the node's
    // label rather than its record name.
    EXPECT_EQ(complete_registry(registry),
              "Value 101 is outside of bounds [0, 100] for parameter \"master_smoke\" on node \"Simulation\"");
}

} // namespace
} // namespace graph
