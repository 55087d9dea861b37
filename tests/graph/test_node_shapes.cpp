// The shape nodes: Primitive, Noise, Blend and Modifier lists by type; the
// Burst and Particles lists by settings, their curve arrays in metadata,
// the burst trigger state and the particle cap.
#include <gtest/gtest.h>

#include "graph/node_shape_blend.h"
#include "graph/node_shape_burst.h"
#include "graph/node_shape_modifier.h"
#include "graph/node_shape_noise.h"
#include "graph/node_shape_particles.h"
#include "graph/node_shape_primitive.h"
#include "node_test_support.h"

namespace graph_test {
namespace {

// [SECTION] Primitive, Noise, Blend, Modifier

struct Primitive_Case {
    // Written to the node before its list is read, and printed as an integer when the row fails.
    Primitive_Emit_Type type;
    // Names expected after the four shared ones, in list order; empty when the type adds none.
    Names further;
};

// Each row is joined to the shared head "shape_active", "type", "position", "rotation". Torus, for
// instance, must give those four followed by "torus_inner_radius" and "torus_outer_radius", six
// entries in all. The last row casts 11, which none of the named rows covers, and expects the head
// alone: such a type shortens the list but does not empty it.
const Primitive_Case primitive_cases[] = {
    {Primitive_Emit_Type::Sphere, {"sphere_radius"}},
    {Primitive_Emit_Type::Box, {"box_size"}},
    {Primitive_Emit_Type::Rounded_Box, {"rounded_box_size", "rounded_box_bevel"}},
    {Primitive_Emit_Type::Capsule, {"capsule_radius", "capsule_length"}},
    {Primitive_Emit_Type::Torus, {"torus_inner_radius", "torus_outer_radius"}},
    {Primitive_Emit_Type::Cylinder, {"cylinder_radius", "cylinder_height"}},
    {Primitive_Emit_Type::Rounded_Cylinder, {"rounded_cylinder_radius", "rounded_cylinder_height", "rounded_cylinder_bevel"}},
    {Primitive_Emit_Type::Tube, {"tube_radius", "tube_height", "tube_cap_one", "tube_cap_two", "tube_thickness"}},
    {Primitive_Emit_Type::Cone, {"cone_radius_one", "cone_radius_two", "cone_height"}},
    {Primitive_Emit_Type::Rounded_Cone, {"rounded_cone_radius_one", "rounded_cone_radius_two", "rounded_cone_height"}},
    {Primitive_Emit_Type::Ellipsoid, {"ellipsoid_radius"}},
    {Primitive_Emit_Type(11), {}},
};

TEST(Node_Shapes, primitive_list_by_type) {
    Node_Set set;
    auto* shape = set.add<Node_Shape_Primitive>();
    // The node itself reports no tabs, while get_node_tabs reports one entry for the same node, so
    // code that walks the tabs through get_node_tabs still makes one pass.
    EXPECT_EQ(tabs_of(shape), Names{});
    EXPECT_EQ(get_node_tabs(&shape->node), Names{""});
    // One node serves all the rows, so the list has to follow the type at the time of the call. A
    // name left over from the row before, such as "sphere_radius" when Box is asked for, would
    // fail the comparison.
    for (const Primitive_Case& c : primitive_cases) {
        shape->type = c.type;
        // The tab name is ignored.
        for (const char* tab : {"", "Main"})
            EXPECT_EQ(list_of(shape, tab), concat({{"shape_active", "type", "position", "rotation"}, c.further}))
                << int(c.type);
    }
}

// The comparison covers order and length as well as names, so adding or moving a parameter in the
// node means changing this list too. The last entry starts with '#', the mark of a tag entry as
// opposed to a plain parameter name.
TEST(Node_Shapes, noise_lists_every_parameter_then_its_preview) {
    Node_Set set;
    auto* noise = set.add<Node_Shape_Noise>();
    EXPECT_EQ(list_of(noise, ""), (Names{"shape_active", "position", "rotation", "scale", "seed", "octaves", "lacunarity",
                                         "gain", "amplitude", "bias", "animation_speed", "#noise_preview"}));
}

struct Blend_Case {
    Blend_Type type;
    // Comes after "shape_active" and "type"; unlike primitives and noise, a blend lists no
    // position or rotation.
    Names further;
};

// Union and Intersection add nothing, and their smooth forms add "smoothness". Smooth_Subtraction
// needs both "smoothness" and "bias", in that order. The value 8 stands for a type outside the
// named ones and must leave just the shared head.
const Blend_Case blend_cases[] = {
    {Blend_Type::Union, {}},
    {Blend_Type::Smooth_Union, {"smoothness"}},
    {Blend_Type::Subtraction, {"bias"}},
    {Blend_Type::Smooth_Subtraction, {"smoothness", "bias"}},
    {Blend_Type::Intersection, {}},
    {Blend_Type::Smooth_Intersection, {"smoothness"}},
    {Blend_Type::Add, {"range", "bias", "amplitude"}},
    {Blend_Type::Morph, {"weight"}},
    {Blend_Type(8), {}},
};

struct Modifier_Case {
    Modifier_Type type;
    Names further;
};

// Same scheme as the blend rows: the cast value 3 has no settings of its own and must give the two
// shared names.
const Modifier_Case modifier_cases[] = {
    {Modifier_Type::Rounding, {"thickness"}},
    {Modifier_Type::Golf_Ball, {"frequency", "amplitude"}},
    {Modifier_Type::Invert, {"offset"}},
    {Modifier_Type(3), {}},
};

TEST(Node_Shapes, blend_and_modifier_lists_by_type) {
    Node_Set set;
    auto* blend = set.add<Node_Shape_Blend>();
    // The node is reused from row to row, so a list must not depend on the type set before. Add,
    // for example, gives "shape_active", "type", "range", "bias", "amplitude", and Morph right
    // after it must drop the last three for "weight".
    for (const Blend_Case& c : blend_cases) {
        blend->type = c.type;
        EXPECT_EQ(list_of(blend, ""), concat({{"shape_active", "type"}, c.further})) << int(c.type);
    }
    auto* modifier = set.add<Node_Shape_Modifier>();
    for (const Modifier_Case& c : modifier_cases) {
        modifier->type = c.type;
        EXPECT_EQ(list_of(modifier, ""), concat({{"shape_active", "type"}, c.further})) << int(c.type);
    }
}

// [SECTION] Burst

struct Burst_Case {
    // Printed when the row fails, since the tab name alone does not tell rows apart: several rows
    // ask for "Shapes".
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything. It runs on a
    // new node before the list is read; fields it leaves alone keep their defaults.
    void (*set)(Node_Shape_Burst&);
    // Matched with regard to case: the row that asks for "shapes" expects an empty list, while
    // "Shapes" is a real tab.
    const char* tab;
    Names expected;
};

// The seven entries that open the "Shapes" tab whatever the burst shape. This must stay above
// burst_cases, whose initialiser copies it: objects in one source file are initialised in the
// order they are defined, so below the table it would be read before it was built.
const Names burst_shapes_head = {"trigger_order",          "sphere_initial_radius",      "radius_distribution",
                                 "sphere_expansion_range", "sphere_scale_interpolation", "#sphere_scale",
                                 "burst_shape_type"};

// On the "Main" tab the emission type decides two entries: a single burst lists "trigger", and
// repeated bursts drop it and list "complete_burst_interval" after the duration. On "Shapes", a
// switch such as "shape_relative_width_on" stays listed in both positions, and the entry behind it
// changes between the relative and the absolute value.
const Burst_Case burst_cases[] = {
    {"single burst", [](Node_Shape_Burst& b) { b.burst_emission_type = Burst_Emission_Type::Single_Burst; }, "Main",
     {"shape_active", "position", "rotation", "element_count", "seed", "burst_emission_type", "trigger",
      "complete_burst_duration", "sphere_expansion_duration"}},
    {"repeated bursts", [](Node_Shape_Burst& b) { b.burst_emission_type = Burst_Emission_Type::Repeated_Bursts; },
     "Main",
     {"shape_active", "position", "rotation", "element_count", "seed", "burst_emission_type", "complete_burst_duration",
      "complete_burst_interval", "sphere_expansion_duration"}},
    {"positions", [](Node_Shape_Burst&) {}, "Positions",
     {"distribution_shape", "extend_x_axis", "extend_y_axis", "extend_z_axis"}},
    {"sphere", [](Node_Shape_Burst& b) { b.burst_shape_type = Burst_Shape_Type::Sphere; }, "Shapes",
     concat({burst_shapes_head, {"velocity_injection"}})},
    {"hollow sphere, absolute width",
     [](Node_Shape_Burst& b) {
         // A hollow sphere has a width but no thickness, and like the full sphere it lists no
         // rotation entries. With the switch off, "shape_width" is expected in place of
         // "shape_relative_width".
         b.burst_shape_type = Burst_Shape_Type::Hollow_Sphere;
         b.shape_relative_width_on = false;
     },
     "Shapes", concat({burst_shapes_head, {"shape_relative_width_on", "shape_width", "velocity_injection"}})},
    {"ring, relative thickness and width",
     [](Node_Shape_Burst& b) {
         // The ring takes both pairs, thickness before width. It also ends with "shape_rotation"
         // and "rotation_randomness", as the cylinder and the spike do.
         b.burst_shape_type = Burst_Shape_Type::Ring;
         b.shape_relative_thickness_on = true;
         b.shape_relative_width_on = true;
     },
     "Shapes",
     concat({burst_shapes_head,
             {"shape_relative_thickness_on", "shape_relative_thickness", "shape_relative_width_on",
              "shape_relative_width", "velocity_injection", "shape_rotation", "rotation_randomness"}})},
    {"cylinder, absolute thickness",
     [](Node_Shape_Burst& b) {
         // The cylinder has the thickness pair without the width pair; switched off, the pair ends
         // in the absolute "shape_thickness".
         b.burst_shape_type = Burst_Shape_Type::Cylinder;
         b.shape_relative_thickness_on = false;
     },
     "Shapes",
     concat({burst_shapes_head, {"shape_relative_thickness_on", "shape_thickness", "velocity_injection",
                                 "shape_rotation", "rotation_randomness"}})},
    {"spike, relative thickness",
     [](Node_Shape_Burst& b) {
         // Same entries as the cylinder, but with the switch on, which covers the relative side of
         // the pair.
         b.burst_shape_type = Burst_Shape_Type::Spike;
         b.shape_relative_thickness_on = true;
     },
     "Shapes",
     concat({burst_shapes_head, {"shape_relative_thickness_on", "shape_relative_thickness", "velocity_injection",
                                 "shape_rotation", "rotation_randomness"}})},
    {"unknown tab", [](Node_Shape_Burst&) {}, "shapes", {}},
};

TEST(Node_Shape_Burst, lists_by_tab_and_settings) {
    for (const Burst_Case& c : burst_cases) {
        // A new set for each row keeps the settings of one row from reaching the next, so rows can
        // be added or reordered freely.
        Node_Set set;
        auto* burst = set.add<Node_Shape_Burst>();
        c.set(*burst);
        EXPECT_EQ(list_of(burst, c.tab), c.expected) << c.what;
    }
    Node_Set set;
    EXPECT_EQ(tabs_of(set.add<Node_Shape_Burst>()), (Names{"Main", "Positions", "Shapes"}));
}

// Follows one node through a series of visits, and each step relies on the state left by the one
// before. A rising edge of the trigger stores the visit's time plus 10000; an edge at time 0 thus
// gives 10000, which differs from the 0 of a cleared node.
TEST(Node_Shape_Burst, trigger_state_over_a_reset) {
    Node_Set set;
    auto* burst = set.add<Node_Shape_Burst>();
    EXPECT_EQ(burst->last_trigger_time, 0);
    burst->trigger = true;
    shape_burst_advance_trigger(burst, 0);
    EXPECT_EQ(burst->last_trigger_time, 10000);
    // The recorded trigger is what makes the next visit count as held instead of as a new edge.
    EXPECT_TRUE(burst->previous_trigger);
    // Held: the stored time does not move.
    shape_burst_advance_trigger(burst, 0.5);
    EXPECT_EQ(burst->last_trigger_time, 10000);
    // Released, pressed again: a new rising edge.
    burst->trigger = false;
    // This visit with the trigger off is needed: edges are found by comparing visits, so a release
    // and press between two visits would look like a held trigger.
    shape_burst_advance_trigger(burst, 1);
    burst->trigger = true;
    shape_burst_advance_trigger(burst, 1.25);
    // 1.25 + 10000. Quarters have an exact binary form, so plain equality is enough here.
    EXPECT_EQ(burst->last_trigger_time, 10001.25);
    // Time goes back while the trigger is still set: cleared, then fired again on the same visit.
    shape_burst_advance_trigger(burst, 0.25);
    // The visit moves from 1.25 back to 0.25. Clearing the recorded trigger turns the one still
    // set into a new edge, hence 0.25 + 10000.
    EXPECT_EQ(burst->last_trigger_time, 10000.25);
    // The stored time is what the next visit is compared with to notice a step back.
    EXPECT_EQ(burst->previous_time, 0.25);
    // Time goes back with the trigger off: cleared.
    burst->trigger = false;
    // Moves forward from 0.25 to 0.5 with the trigger off, so that the visit at 0 steps back with
    // nothing left to fire and the stored time stays at 0.
    shape_burst_advance_trigger(burst, 0.5);
    shape_burst_advance_trigger(burst, 0);
    EXPECT_EQ(burst->last_trigger_time, 0);
    EXPECT_FALSE(burst->previous_trigger);
}

// [SECTION] Particles

struct Particles_Case {
    const char* what;
    // Works as in Burst_Case: captureless, and applied to a new node before the list is read.
    void (*set)(Node_Shape_Particles&);
    const char* tab;
    Names expected;
};

// The end of the "Motion" tab when the drag, advection, tightness and chaos curves are off. A
// switch turned on inserts its interpolation and its '#' curve entry right behind itself, so this
// list no longer fits then. It is defined above particles_cases because that table copies it while
// being built.
const Names motion_tail = {"speed_scale", "dragging_pc_range", "drag_scale_by_life", "force_pc", "gravity",
                           "min_init_rotation_speed", "max_init_rotation_speed", "advection",
                           "advection_scale_by_life", "tightness", "tightness_scale_by_life", "chaos_range",
                           "chaos_scale_by_life"};

// Rows that end in motion_tail call this first, so that they do not depend on the default state of
// the curve switches. The size switch is cleared as well, though its entries belong to the "Shape"
// tab.
void all_curves_off(Node_Shape_Particles& p) {
    p.size_scale_by_life = p.advection_scale_by_life = p.tightness_scale_by_life = p.drag_scale_by_life =
        p.chaos_scale_by_life = false;
}

const Particles_Case particles_cases[] = {
    {"main", [](Node_Shape_Particles&) {}, "Main", {"shape_active", "position", "rotation", "seed"}},
    {"single burst at the centre",
     [](Node_Shape_Particles& p) {
         // The shortest "Emission" list: one burst needs no "time_between_bursts", and a centre
         // position needs neither an extent nor "pos_surface".
         p.spawn_type = Particles_Spawn_Type::Single_Burst;
         p.initial_pos_type = Particles_Initial_Position_Type::Center_Position;
     },
     "Emission", {"emission", "spawn_type", "burst_size", "initial_pos_type", "life_range"}},
    {"multi burst in a range",
     [](Node_Shape_Particles& p) {
         // Several bursts add the time between them after "burst_size", and a range adds
         // "pos_range" with "pos_surface".
         p.spawn_type = Particles_Spawn_Type::Multi_Burst;
         p.initial_pos_type = Particles_Initial_Position_Type::Range;
     },
     "Emission",
     {"emission", "spawn_type", "burst_size", "time_between_bursts", "initial_pos_type", "pos_range", "pos_surface",
      "life_range"}},
    {"continuous in a sphere",
     [](Node_Shape_Particles& p) {
         // Continuous emission replaces "burst_size" by "spawn_rate"; a sphere takes "pos_radius"
         // where a range takes "pos_range".
         p.spawn_type = Particles_Spawn_Type::Continuous;
         p.initial_pos_type = Particles_Initial_Position_Type::Sphere;
     },
     "Emission",
     {"emission", "spawn_type", "spawn_rate", "initial_pos_type", "pos_radius", "pos_surface", "life_range"}},
    {"velocity range, no curves",
     [](Node_Shape_Particles& p) {
         all_curves_off(p);
         p.initial_speed_type = Particles_Initial_Speed_Type::Velocity_Range;
     },
     "Motion", concat({{"initial_speed_type", "min_speed", "max_speed", "extreme_speed"}, motion_tail})},
    {"velocity cone",
     [](Node_Shape_Particles& p) {
         // The cone lists "emit_min" and "emit_max" where the velocity range has its minimum,
         // maximum and extreme speeds.
         all_curves_off(p);
         p.initial_speed_type = Particles_Initial_Speed_Type::Velocity_Cone;
     },
     "Motion",
     concat({{"initial_speed_type", "cone_direction", "cone_spread", "emit_min", "emit_max"}, motion_tail})},
    {"velocity from position, every curve on",
     [](Node_Shape_Particles& p) {
         // Keeps "emit_min" and "emit_max" from the cone but drops its direction and spread. The
         // list is written out in full because the curve entries fall between the names of
         // motion_tail.
         p.initial_speed_type = Particles_Initial_Speed_Type::Velocity_From_Position;
         p.advection_scale_by_life = p.tightness_scale_by_life = p.drag_scale_by_life = p.chaos_scale_by_life = true;
     },
     "Motion",
     {"initial_speed_type", "emit_min", "emit_max", "speed_scale", "dragging_pc_range", "drag_scale_by_life",
      "drag_scale_life_interpolation", "#drag_scale_life", "force_pc", "gravity", "min_init_rotation_speed",
      "max_init_rotation_speed", "advection", "advection_scale_by_life", "advection_scale_life_interpolation",
      "#advection_scale_life", "tightness", "tightness_scale_by_life", "tightness_scale_life_interpolation",
      "#tightness_scale_life", "chaos_range", "chaos_scale_by_life", "chaos_scale_life_interpolation",
      "#chaos_scale_life"}},
    {"shape without its curve",
     [](Node_Shape_Particles& p) {
         // Without the size curve the list stops at its switch. "capsules_stretching" is expected
         // even with "capsules" off.
         p.size_scale_by_life = false;
         p.capsules = false;
     },
     "Shape", {"capsules", "capsules_stretching", "size_range", "size_scale_by_life"}},
    {"shape with its curve", [](Node_Shape_Particles& p) { p.size_scale_by_life = true; }, "Shape",
     {"capsules", "capsules_stretching", "size_range", "size_scale_by_life", "size_scale_life_interpolation",
      "#size_scale_life"}},
    {"collisions", [](Node_Shape_Particles&) {}, "Collisions",
     {"collisions_shapes", "collisions_z_minus", "collisions_z_plus", "collisions_y_minus", "collisions_y_plus",
      "collisions_x_minus", "collisions_x_plus", "collisions_friction", "collisions_bounce", "collisions_transfer",
      "impact_decay", "impact_scale", "impact_velocity_scale_size", "impact_life_reduction",
      "impact_velocity_scale_life_reduction"}},
    {"unknown tab", [](Node_Shape_Particles&) {}, "Particles", {}},
};

TEST(Node_Shape_Particles, lists_by_tab_and_settings) {
    for (const Particles_Case& c : particles_cases) {
        Node_Set set;
        auto* particles = set.add<Node_Shape_Particles>();
        c.set(*particles);
        EXPECT_EQ(list_of(particles, c.tab), c.expected) << c.what;
    }
    Node_Set set;
    EXPECT_EQ(tabs_of(set.add<Node_Shape_Particles>()), (Names{"Main", "Emission", "Motion", "Shape", "Collisions"}));
}

// The room is the smaller of the request and 1024 minus the number of live particles.
TEST(Node_Shape_Particles, emission_is_capped_at_1024_live_particles) {
    Node_Set set;
    auto* particles = set.add<Node_Shape_Particles>();
    EXPECT_EQ(shape_particles_emission_room(particles, 2000), 1024u);
    // Resizing the list stands in for emission and leaves room for 24: a request for 10 is granted
    // whole, and one for 30 is cut to 24.
    particles->simulation_particles.resize(1000);
    EXPECT_EQ(shape_particles_emission_room(particles, 10), 10u);
    EXPECT_EQ(shape_particles_emission_room(particles, 30), 24u);
    // At exactly 1024 the room is 0, so even a single particle is refused.
    particles->simulation_particles.resize(1024);
    EXPECT_EQ(shape_particles_emission_room(particles, 1), 0u);
    // Deleting the node (at the end of the test) returns the particles' memory.
}

} // namespace
} // namespace graph_test
