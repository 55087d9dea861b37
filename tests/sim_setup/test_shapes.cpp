// Shape sub-graphs into distance operations: post-order, references,
// multi-output selection, burst elements, grid units and list bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "graph/node_animation.h"
#include "graph/node_collider.h"
#include "graph/node_emitter.h"
#include "graph/node_force_point.h"
#include "graph/node_shape_blend.h"
#include "graph/node_shape_burst.h"
#include "graph/node_shape_modifier.h"
#include "graph/node_shape_particles.h"
#include "graph/node_shape_primitive.h"
#include "graph/node_test_support.h"
#include "sim_setup/simulator_shapes.h"
#include "support/log_capture.h"

namespace {

using namespace graph;
using namespace graph_test;
using namespace sim_setup;
using simulator::DistanceOp;

// Default clock for the scans whose expectations don't depend on time. The trigger checks in
// burst_elements build their own clocks with explicit times.
const Shape_Clock clock60{};

// The tree is emitter <- blend <- (a, modifier <- b). Inputs are written before the node that uses
// them, so the records are a = 0, b = 1, modifier = 2 and blend = 3.
TEST(Shapes, post_order_with_references_and_final_output) {
    Node_Set set;
    auto* e = set.add<Node_Emitter>();
    auto* blend = set.add<Node_Shape_Blend>();
    auto* a = set.add<Node_Shape_Primitive>();
    auto* b = set.add<Node_Shape_Primitive>();
    auto* mod = set.add<Node_Shape_Modifier>();
    a->shape_active = b->shape_active = blend->shape_active = mod->shape_active = true;
    blend->type = Blend_Type::Morph;
    blend->weight = 0.3, blend->bias = 0.7;
    mod->type = Modifier_Type::Invert;
    link(a, "Shape", blend, "Shape A");
    link(b, "Shape", mod, "Shape");
    link(mod, "Shape", blend, "Shape B");
    link(blend, "Shape", e, "Shapes");
    std::vector<DistanceOp> ops;
    distance_op_scan_node_tree(&e->node, true, &ops, nullptr, clock60);
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[2].type, 102);
    // References are indices into the same list. The modifier names b at 1 and has -1 for the
    // second operand it lacks; the blend names a at 0 and the modifier at 2.
    EXPECT_EQ(ops[2].references[0], 1);
    EXPECT_EQ(ops[2].references[1], -1);
    EXPECT_EQ(ops[3].type, 207);
    EXPECT_EQ(ops[3].references[0], 0);
    EXPECT_EQ(ops[3].references[1], 2);
    EXPECT_FLOAT_EQ(ops[3].params[3], 0.3f); // Morph takes the weight
    // Only the record linked straight to the emitter is a final output; the other three are
    // operands of later records.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ops[i].final_output, 0u) << i;
    EXPECT_EQ(ops[3].final_output, 1u);

    // An inactive leaf keeps its slot with the empty-space code.
    b->shape_active = false;
    // Emptied before the second scan so that index 1 is b's record again.
    ops.clear();
    distance_op_scan_node_tree(&e->node, true, &ops, nullptr, clock60);
    EXPECT_EQ(ops[1].type, emit_type_inactive);
}

// Separates two results: a shape node without the inputs it needs is "not formed", while a force
// node, which is no shape at all, is "not handled". Neither may leave records behind.
TEST(Shapes, blends_and_modifiers_without_inputs_form_nothing) {
    Node_Set set;
    auto* blend = set.add<Node_Shape_Blend>();
    auto* mod = set.add<Node_Shape_Modifier>();
    auto* a = set.add<Node_Shape_Primitive>();
    auto* force = set.add<Node_Force_Point>();
    std::vector<DistanceOp> ops;
    EXPECT_EQ(distance_op_scan_node_tree(&mod->node, true, &ops, nullptr, clock60), shape_not_formed);
    // One of the blend's two inputs is linked and could yield a record, yet the list must stay
    // empty: an operand without its blend would otherwise remain as a stray record.
    link(a, "Shape", blend, "Shape A");
    EXPECT_EQ(distance_op_scan_node_tree(&blend->node, true, &ops, nullptr, clock60), shape_not_formed);
    EXPECT_TRUE(ops.empty());
    EXPECT_EQ(distance_op_scan_node_tree(&force->node, true, &ops, nullptr, clock60), shape_not_handled);
    // A disabled input drops the modifier above it instead of naming a foreign record.
    link(a, "Shape", mod, "Shape");
    // Disabled differs from inactive: an inactive leaf still gets a record, as the first test
    // shows, while a disabled one gives none, leaving the modifier nothing to refer to.
    a->node.disabled = true;
    EXPECT_EQ(distance_op_scan_node_tree(&mod->node, true, &ops, nullptr, clock60), shape_not_formed);
    EXPECT_TRUE(ops.empty());
}

TEST(Shapes, particles_records_follow_the_parent_links) {
    Node_Set set;
    auto* e1 = set.add<Node_Emitter>();
    auto* e2 = set.add<Node_Emitter>();
    auto* p = set.add<Node_Shape_Particles>();
    p->shape_active = true;
    p->capsules = true;
    p->particle_offset = 3;
    p->simulation_particles.resize(5);
    link(p, "Shape", e1, "Shapes");
    link(p, "Impact shape", e1, "Shapes");
    link(p, "Shape", e2, "Shapes");
    std::vector<DistanceOp> ops;
    distance_op_scan_node_tree(&e1->node, true, &ops, nullptr, clock60);
    // Two links lead to e1, and each scan writes both outputs linked to it, giving 2 * 2 = 4
    // records. The single link to e2 gives 1.
    ASSERT_EQ(ops.size(), 4u); // scanned once per link, one record per output linked to e1
    EXPECT_EQ(ops[0].type, 12);
    EXPECT_EQ(ops[1].type, 17);
    // The particle offset sits above bit 16 and the particle count below it: offset 3 with 5
    // particles gives 3 * 65536 + 5 = 196613.
    EXPECT_EQ(ops[0].particles_info, (3 << 16) + 5);
    EXPECT_EQ(ops[0].references[1], 0);
    ops.clear();
    distance_op_scan_node_tree(&e2->node, true, &ops, nullptr, clock60);
    EXPECT_EQ(ops.size(), 1u);
}

TEST(Shapes, import_records_follow_the_parent_links) {
    Node_Set set;
    auto* e = set.add<Node_Emitter>();
    auto* c = set.add<Node_Collider>();
    auto* import = set.add<Node_Animation>();
    import->thickness_collision = 1, import->thickness_render = 2, import->thickness_emission = 3;
    import->scale = 150;
    link(import, "Animated Geometry", e, "Shapes");
    link(import, "Mask 3", e, "Shapes");
    link(import, "Mask 2", c, "Shapes");
    std::vector<DistanceOp> ops;
    distance_op_scan_node_tree(&e->node, true, &ops, nullptr, clock60);
    ASSERT_EQ(ops.size(), 4u); // two links, each scan takes both outputs linked to the emitter
    EXPECT_EQ(ops[0].type, 15);
    // The parent is an emitter, so the emission thickness 3 is chosen over the collision value 1
    // and the render value 2.
    EXPECT_EQ(ops[0].params[2], 3.f);
    EXPECT_EQ(ops[0].scale, 150.f);
    EXPECT_EQ(ops[0].previous_scale, 0.f);
    EXPECT_EQ(ops[1].type, 16);
    // The mask is encoded as one weight of 1 among params[2] to params[5], with mask n at params[n
    // + 1]. Mask 3 sets params[4], and Mask 2 below sets params[3].
    EXPECT_EQ((std::array{ops[1].params[2], ops[1].params[3], ops[1].params[4], ops[1].params[5]}),
              (std::array{0.f, 0.f, 1.f, 0.f}));
    // The collider has a single link, from Mask 2, so neither the geometry output nor Mask 3 may
    // appear in its list.
    ops.clear();
    distance_op_scan_node_tree(&c->node, true, &ops, nullptr, clock60);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].params[3], 1.f); // Mask 2's weight
}

// Elements form a chain: the first record stands alone, and each later one refers to the record
// just before it. The last one thus combines the whole burst and is the only final output.
TEST(Shapes, burst_elements) {
    Node_Set set;
    auto* b = set.add<Node_Shape_Burst>();
    b->shape_active = true;
    b->element_count.value = 2.5; // rounds to 3
    b->burst_emission_type = Burst_Emission_Type::Single_Burst;
    b->trigger = false;
    b->sphere_initial_radius = {{1, 1}};
    b->complete_burst_duration = 1;
    b->burst_shape_type = Burst_Shape_Type::Ring;
    std::vector<DistanceOp> ops;
    // The return value is the index of the last record, 2 for three elements, which a parent can
    // use as its reference.
    EXPECT_EQ(append_burst_elements(*b, true, &ops, clock60), 2);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].type, 20);
    EXPECT_EQ(ops[1].type, 112);
    EXPECT_EQ(ops[1].references[0], 0);
    EXPECT_EQ(ops[2].references[0], 1);
    EXPECT_EQ(ops[2].final_output, 1u);
    EXPECT_EQ(ops[1].final_output, 0u);
    for (const DistanceOp& op : ops) EXPECT_FLOAT_EQ(op.params[0], -100.f); // never triggered: empty

    // Triggered at t = 5: the trigger time is kept; going back in time clears it.
    b->trigger = true;
    ops.clear();
    append_burst_elements(*b, true, &ops, Shape_Clock{5, 60, 0.1f});
    // The stored time is the clock time plus 10000, so a trigger at 5 is kept as 10005, well apart
    // from the 0 that marks a cleared one.
    EXPECT_DOUBLE_EQ(b->last_trigger_time, 10005);
    b->trigger = false;
    // Time 2 lies before the trigger at 5, so the node's kept state must be reset. The list is not
    // emptied first because only that state is checked here.
    append_burst_elements(*b, true, &ops, Shape_Clock{2, 60, 0.1f});
    EXPECT_FALSE(b->previous_trigger);
    EXPECT_EQ(b->last_trigger_time, 0);

    // 0.4 rounds to 0 elements, and a burst without elements must add no record at all.
    b->element_count.value = 0.4;
    ops.clear();
    append_burst_elements(*b, true, &ops, clock60);
    EXPECT_TRUE(ops.empty());
}

// The same seed must give identical numbers, and the next seed different ones. For seed 12345 the
// low 32 bits of the first step are 1655067934, which makes the first number about 0.385.
TEST(Shapes, burst_random_numbers_are_fractions_and_repeatable) {
    const auto a = burst_random_numbers(12345);
    const auto b = burst_random_numbers(12345);
    EXPECT_EQ(a, b);
    for (float r : a) {
        EXPECT_GE(r, 0.f);
        EXPECT_LT(r, 1.f);
    }
    EXPECT_NE(burst_random_numbers(12346), a);
    // First number by hand: x = s * 134775813 + 1 = 1663807411486 for s = 12345; its low 32 bits over 2^32.
    EXPECT_FLOAT_EQ(a[0], float(double(1663807411486LL % (1LL << 32)) / 4294967296.0));
}

TEST(Shapes, leaves_reach_grid_units) {
    Node_Set set;
    auto* e = set.add<Node_Emitter>();
    auto* tube = set.add<Node_Shape_Primitive>();
    tube->shape_active = true;
    tube->type = Primitive_Emit_Type::Tube;
    // With a cell size of 0.5 the lengths double: radius 1 becomes 2, height 2 becomes 4 and
    // thickness 0.5 becomes 1. The code for the two caps, 3, is no length and must stay unscaled.
    tube->tube_radius = 1, tube->tube_height = 2, tube->tube_thickness = 0.5;
    tube->tube_cap_one = tube->tube_cap_two = true;
    tube->position = {1, 0, 0};
    link(tube, "Shape", e, "Shapes");
    std::vector<DistanceOp> ops;
    distance_op_scan_node_tree(&e->node, true, &ops, nullptr, clock60);
    ASSERT_EQ(ops.size(), 1u);
    Shape_Frame frame;
    frame.position = {10, 0, 0};
    frame.rotation = {0, 0, float(std::sqrt(0.5)), float(std::sqrt(0.5))}; // 90 degrees about Z
    // The tube's offset (1, 0, 0) is turned to (0, 1, 0) by the frame, then the frame position and
    // the offset (1, 2, 3) are added, and the sum is divided by 0.5. In x this gives 11 / 0.5 =
    // 22, in y 3 / 0.5 = 6.
    transform_shapes(ops, 0, frame, {1, 2, 3}, 0.5f);
    EXPECT_FLOAT_EQ(ops[0].params[0], 2);
    EXPECT_FLOAT_EQ(ops[0].params[1], 4);
    EXPECT_FLOAT_EQ(ops[0].params[2], 3); // cap code kept
    EXPECT_FLOAT_EQ(ops[0].params[3], 1);
    EXPECT_NEAR(ops[0].pos[0], (10 + 0 + 1) / 0.5, 1e-5);
    EXPECT_NEAR(ops[0].pos[1], (1 + 2) / 0.5, 1e-5);
    EXPECT_NEAR(ops[0].rot[2], std::sqrt(0.5), 1e-6);
}

TEST(Shapes, list_bounds_and_shape_limit) {
    Node_Set set;
    auto* e = set.add<Node_Emitter>();
    // Each primitive is linked directly to the emitter and yields one record. Calls add up, so the
    // second one brings the total to 21 + 39 = 60.
    auto add_prims = [&](int count) {
        for (int i = 0; i < count; ++i) {
            auto* prim = set.add<Node_Shape_Primitive>();
            prim->shape_active = true;
            link(prim, "Shape", e, "Shapes");
        }
    };
    add_prims(21);
    auto settings = std::make_unique<simulator::Simulation_Settings_Block>();
    distance_op_scan_node_tree(&e->node, true, &settings->ops_emit, nullptr, clock60);
    EXPECT_EQ(settings->ops_emit.size(), 21u);
    // The limit moves in steps: 21 records need 50, while exactly 20 still fit the limit of 20.
    EXPECT_EQ(shape_limit_for(*settings), 50);
    settings->ops_emit.resize(20);
    EXPECT_EQ(shape_limit_for(*settings), 20);

    add_prims(39);
    settings->ops_emit.clear();
    // Taking the count also resets it. This call discards refusals left by earlier scans, so the
    // 10 expected below belong to the next scan alone.
    take_refused_shape_records();
    distance_op_scan_node_tree(&e->node, true, &settings->ops_emit, nullptr, clock60);
    // Of 60 shapes 10 are refused, so the list stops at 50 records instead of growing past its
    // bound.
    EXPECT_EQ(settings->ops_emit.size(), max_shape_records);
    EXPECT_EQ(take_refused_shape_records(), 10u); // the set-up reports them once per change
    EXPECT_EQ(take_refused_shape_records(), 0u);
}

} // namespace
