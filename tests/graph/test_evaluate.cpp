// Graph evaluation with small signal nodes: pin sums and their mapping,
// automation over pins, pin clean-up, modulated and changed parameters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "graph/automation.h"
#include "graph/evaluate.h"
#include "modulation_records.h"

namespace {

using namespace graph;
using namespace modulation_test;

// Adds a Constant node whose output is the given signal. Signal components run from -1 to 1, and a
// test can change the field between evaluations.
Node_Signal* add_signal(Graph_Context* g, Vec3 signal) {
    Node_Signal* s = node_cast<Node_Signal>(add(g, Node_Kind::Constant));
    s->signal = signal;
    return s;
}

// The signals linked to a pin are added per component, clamped to -1..1, normalised as (s + 1) / 2
// and then mapped onto the parameter's range. For 0.6 on 0..10 that is 1.6 / 2 = 0.8, giving 8;
// for 0 on the offset's -2..6 it is 0.5, giving 2.
TEST(Evaluation, PinSignalsAreSummedClampedAndMapped) {
    struct Case {
        const char* name;
        i64 parameter;
        // One signal node is created and linked per entry, so the length of the list is the number
        // of links on the pin.
        std::vector<Vec3> signals;
        std::function<void(Node_Target&)> check;
    };
    // Types without a continuous range have their own rules: a bool is true from 0 upwards, and an
    // enum runs backwards, with +1 for the first value and -1 for the last. The integer case maps
    // 0.5 to 0.75, which is 75 on its range.
    const Case cases[] = {
        {"one signal of 0.6 on 0..10", T_Speed, {{0.6, 0, 0}}, [](Node_Target& t) { EXPECT_NEAR(t.speed, 8, 1e-12); }},
        {"two signals of 0.6 clamp at the top", T_Speed, {{0.6, 0, 0}, {0.6, 0, 0}},
         [](Node_Target& t) { EXPECT_DOUBLE_EQ(t.speed, 10); }},
        {"sum below -1 clamps at the bottom", T_Speed, {{-0.8, 0, 0}, {-0.7, 0, 0}},
         [](Node_Target& t) { EXPECT_DOUBLE_EQ(t.speed, 0); }},
        {"signals cancel to the middle", T_Speed, {{0.9, 0, 0}, {-0.9, 0, 0}},
         [](Node_Target& t) { EXPECT_DOUBLE_EQ(t.speed, 5); }},
        {"-1 gives the lower bound", T_Offset, {{-1, 0, 0}}, [](Node_Target& t) { EXPECT_DOUBLE_EQ(t.offset, -2); }},
        {"0 gives the normalised middle", T_Offset, {{0, 0, 0}}, [](Node_Target& t) { EXPECT_DOUBLE_EQ(t.offset, 2); }},
        {"bool: exactly 0 is true", T_Active, {{0, 0, 0}}, [](Node_Target& t) { EXPECT_TRUE(t.active); }},
        {"bool: -0.01 is false", T_Active, {{-0.01, 0, 0}}, [](Node_Target& t) { EXPECT_FALSE(t.active); }},
        {"enum: 0 selects the second", T_Mode, {{0, 0, 0}},
         [](Node_Target& t) { EXPECT_EQ(t.mode, Combine_Mode::Subtract); }},
        {"enum: +1 selects the first", T_Mode, {{1, 0, 0}}, [](Node_Target& t) { EXPECT_EQ(t.mode, Combine_Mode::Add); }},
        {"enum: -1 selects the last", T_Mode, {{-1, 0, 0}},
         [](Node_Target& t) { EXPECT_EQ(t.mode, Combine_Mode::Multiply); }},
        {"integer", T_Count, {{0.5, 0, 0}}, [](Node_Target& t) { EXPECT_NEAR(t.count.value, 75, 1e-9); }},
        {"min/max follow components 0 and 1", T_Range, {{-0.5, 0.5, 0.9}},
         [](Node_Target& t) {
             // Component 0 is -0.5, so (-0.5 + 1) / 2 = 0.25; component 1 gives 0.75 in the same
             // way, and the third component, 0.9, is not used.
             EXPECT_DOUBLE_EQ(t.range[0], 0.25);
             EXPECT_DOUBLE_EQ(t.range[1], 0.75);
         }},
        {"rgb colour", T_Tint, {{1, -1, 0}},
         [](Node_Target& t) {
             EXPECT_DOUBLE_EQ(t.tint[0], 1);
             EXPECT_DOUBLE_EQ(t.tint[1], 0);
             EXPECT_DOUBLE_EQ(t.tint[2], 0.5);
         }},
        {"rgba colour: alpha stays 1", T_Color, {{1, -1, 0}, {0.5, 0, 0}},
         [](Node_Target& t) {
             // Red sums to 1 + 0.5 = 1.5 and is clamped to 1, while green and blue get nothing
             // from the second signal: the clamp works per component.
             EXPECT_DOUBLE_EQ(t.color[0], 1);
             EXPECT_DOUBLE_EQ(t.color[1], 0);
             EXPECT_DOUBLE_EQ(t.color[2], 0.5);
             EXPECT_DOUBLE_EQ(t.color[3], 1.0);
         }},
        {"rgba gradient colour: alpha goes to the bottom", T_Glow, {{0, 0, 0}},
         [](Node_Target& t) {
             EXPECT_DOUBLE_EQ(t.glow[0], 0.5);
             EXPECT_DOUBLE_EQ(t.glow[3], 0.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new graph per case, so that no pin or value is carried over from the case before.
        Graph g = make_graph();
        Node* target = add(g.get(), Node_Kind::Shape_Primitive);
        // The signal nodes come after the target in the node array, yet a single evaluation has to
        // deliver their values: the target pulls its inputs rather than relying on node order.
        for (const Vec3& s : c.signals) link_to_parameter(&add_signal(g.get(), s)->node, target, c.parameter);
        update_graph(g.get(), 0.5);
        c.check(*node_cast<Node_Target>(target));
    }
}

// A pin that receives no signal differs from one that receives 0. A sum of 0 would put the speed
// at 5 and the offset at 2; here the values set by hand must survive.
TEST(Evaluation, UndrivenPinsLeaveTheParameterAlone) {
    Graph g = make_graph();
    Node_Target* target = node_cast<Node_Target>(add(g.get(), Node_Kind::Shape_Primitive));
    Node_Signal* off = add_signal(g.get(), {1, 1, 1});
    Node_Signal* disabled = add_signal(g.get(), {1, 1, 1});
    // A Color node can be linked to a parameter pin but delivers no signal, so the tint counts as
    // undriven.
    Node* swatch = add(g.get(), Node_Kind::Color);
    link_to_parameter(&off->node, &target->node, T_Speed);
    link_to_parameter(&disabled->node, &target->node, T_Speed);
    link_to_parameter(swatch, &target->node, T_Tint);
    add_parameter_pin(&target->node, T_Offset); // a pin without links
    off->node.on = false;
    disabled->node.disabled = true;
    target->speed = 3;
    target->offset = 1;
    target->tint = Color_Rgb{0.1, 0.2, 0.3};
    // Several frames with exact comparison, so that a value rewritten or drifting a little per
    // evaluation would show up.
    for (int frame = 0; frame < 3; frame++) {
        update_graph(g.get(), frame / 60.0);
        EXPECT_EQ(target->speed, 3);
        EXPECT_EQ(target->offset, 1);
        EXPECT_EQ(target->tint, (Color_Rgb{0.1, 0.2, 0.3}));
    }
    EXPECT_EQ(off->outputs, 0) << "switched-off signal nodes are not evaluated";
    EXPECT_EQ(disabled->outputs, 0);

    // The links were kept all along, so switching the node on is enough: its signal of 1 maps to
    // the top of 0..10. The disabled node still adds nothing.
    off->node.on = true;
    update_graph(g.get(), 0);
    EXPECT_EQ(target->speed, 10);
}

TEST(Evaluation, EveryNodeUpdatesInArrayOrderAndDisabledNodesAreModulated) {
    Graph g = make_graph();
    Node_Signal* first = add_signal(g.get(), {0.2, 0, 0});
    Node_Target* target = node_cast<Node_Target>(add(g.get(), Node_Kind::Shape_Primitive));
    // Linked to nothing, and still expected to be updated in its turn.
    Node_Signal* last = add_signal(g.get(), {0, 0, 0});
    link_to_parameter(&first->node, &target->node, T_Speed);
    // Neither disabling nor switching off a target stops its update or its modulation; these flags
    // silence a node as a source of signals.
    target->node.disabled = true;
    target->node.on = false;
    // The counter lives outside the test and goes on counting between tests, so it has to be reset
    // right before the evaluation for the ranks to start at 1.
    update_counter = 0;
    update_graph(g.get(), 0);
    EXPECT_EQ(first->update_order, 1);
    EXPECT_EQ(target->update_order, 2);
    EXPECT_EQ(last->update_order, 3);
    // (0.2 + 1) / 2 = 0.6, which is 6 on 0..10.
    EXPECT_NEAR(target->speed, 6, 1e-12);
    EXPECT_EQ(first->outputs, 1) << "one signal per signal node and evaluation";
}

TEST(Evaluation, AutomationWinsOverPinModulation) {
    Graph g = make_graph();
    Node_Target* target = node_cast<Node_Target>(add(g.get(), Node_Kind::Shape_Primitive));
    // On its own this pin would drive the speed to 10, well away from the 2.5 that the key gives.
    link_to_parameter(&add_signal(g.get(), {1, 0, 0})->node, &target->node, T_Speed);
    link_to_parameter(&add_signal(g.get(), {1, 1, 1})->node, &target->node, T_Color);
    // Both overrides on one parameter only happen in damaged data; the keys
    // must still be what stays.
    Automation& speed = target->node.parameter_automation[T_Speed];
    // Keys hold normalised values: 0.25 on 0..10 is 2.5. It is the lane's single key, at time 0,
    // so its value also holds at time 1.
    add_key_to_array(speed.lanes[0], 0, 0.25, false);
    Automation& color = target->node.parameter_automation[T_Color];
    add_key_to_array(color.lanes[3], 0, 0.5, false); // alpha keyed
    update_graph(g.get(), 1);
    EXPECT_DOUBLE_EQ(target->speed, 2.5);
    // Automation wins per lane, not per parameter: lane 0 has no keys, so red keeps the 1 from the
    // pin, while the keyed alpha lane overrides the pin's value.
    EXPECT_DOUBLE_EQ(target->color[0], 1);
    EXPECT_DOUBLE_EQ(target->color[3], 0.5);
}

// Pins of parameters that a node no longer shows are removed after the values have been written,
// so the last evaluation with the pin still has an effect.
TEST(Evaluation, HiddenParameterLosesItsPinInTheSameEvaluation) {
    Graph g = make_graph();
    Node_Target* target = node_cast<Node_Target>(add(g.get(), Node_Kind::Shape_Primitive));
    Node_Signal* signal = add_signal(g.get(), {-1, 0, 0});
    link_to_parameter(&signal->node, &target->node, T_Offset);
    link_to_parameter(&signal->node, &target->node, T_Speed);
    update_graph(g.get(), 0);
    EXPECT_EQ(target->node.parameter_pins.size(), 2u);

    // The signal changes together with the visibility, so that the value tells whether the pin was
    // applied once more: 6 if it was, -2 if it was dropped first.
    target->show_offset = false;
    signal->signal = {1, 0, 0};
    update_graph(g.get(), 0);
    EXPECT_EQ(target->offset, 6) << "written in this evaluation, before the clean-up";
    EXPECT_FALSE(target->node.parameter_pins.count(T_Offset));
    EXPECT_TRUE(target->node.parameter_pins.count(T_Speed));
    EXPECT_EQ(signal->node.outputs[0]->links.size(), 1u) << "the hidden pin's link is gone";
    signal->signal = {-1, 0, 0};
    // With the offset's pin gone, just the speed follows the signal to the bottom of its range.
    update_graph(g.get(), 0);
    EXPECT_EQ(target->offset, 6) << "keeps its last value";
    EXPECT_EQ(target->speed, 0);
}

// [SECTION] Modulated parameters

TEST(Evaluation, ModulatedParametersFollowChainsOfSignalNodes) {
    Graph g = make_graph();
    Node_Signal* constant = add_signal(g.get(), {0.5, 0, 0});
    Node* adder = add(g.get(), Node_Kind::Combine);
    Node* shape = add(g.get(), Node_Kind::Shape_Primitive);
    Node* other = add(g.get(), Node_Kind::Shape_Primitive);
    // The constant reaches the adder in two ways, through its input and through a parameter pin.
    // The first passes the search on to what the adder drives, the second is itself a modulated
    // parameter.
    link_pin(constant->node.outputs[0], adder->inputs[0]);
    link_to_parameter(&constant->node, adder, 0);  // the Combine's own gain
    link_to_parameter(adder, shape, T_Speed);
    link_to_parameter(adder, shape, T_Tint);
    link_to_parameter(&add_signal(g.get(), {0, 0, 0})->node, other, T_Speed); // another signal's

    std::vector<Node_Parameter> got = get_modulated_parameters(&constant->node);
    // The comparison includes the order: the adder's own parameter comes first, followed by those
    // of the shape behind it. The parameter on the other shape hangs on a different signal and
    // must not appear.
    std::vector<Node_Parameter> want = {{adder, 0}, {shape, T_Speed}, {shape, T_Tint}};
    EXPECT_EQ(got, want);
    // The adder's own gain is missing here, because the constant drives it and not the adder.
    EXPECT_EQ(get_modulated_parameters(adder), (std::vector<Node_Parameter>{{shape, T_Speed}, {shape, T_Tint}}));
    EXPECT_TRUE(get_modulated_parameters(shape).empty()) << "no output pins";

    // The combining node pulls its input: 0.5 on speed -> 0.75 of 0..10.
    update_graph(g.get(), 0);
    EXPECT_NEAR(node_cast<Node_Target>(shape)->speed, 7.5, 1e-12);
}

// With two choices per level there are 2^10 = 1024 paths from the constant to the shape, but its
// parameter may appear just once.
TEST(Evaluation, ModulatedParametersOfADiamondAreListedOnce) {
    Graph g = make_graph();
    Node_Signal* constant = add_signal(g.get(), {0, 0, 0});
    Node* shape = add(g.get(), Node_Kind::Shape_Primitive);
    Node* last = shape;
    // Ten levels of two adders each, every level feeding both adders of the next.
    std::vector<Node*> level = {&constant->node};
    for (int depth = 0; depth < 10; depth++) {
        std::vector<Node*> next = {add(g.get(), Node_Kind::Combine), add(g.get(), Node_Kind::Combine)};
        for (Node* from : level)
            for (Node* to : next) link_pin(from->outputs[0], to->inputs[0]);
        level = next;
    }
    // Both adders of the last level link to the same parameter pin, so even the final step leads
    // there twice.
    for (Node* from : level) link_to_parameter(from, last, T_Speed);
    EXPECT_EQ(get_modulated_parameters(&constant->node), (std::vector<Node_Parameter>{{shape, T_Speed}}));
}

TEST(Evaluation, EveryNodeOfADeepDiamondIsEvaluatedOncePerFrame) {
    // Forty levels of two adders, each adder pulling both of the level
    // below: 2^40 paths, which a pull per path would never finish.
    Graph g = make_graph();
    // A power of two keeps the doubled sums exact in floating point, and this one is small enough
    // for the final sum to stay inside -1..1, where no clamp hides a wrong count.
    Node_Signal* constant = add_signal(g.get(), {std::ldexp(1.0, -42), 0, 0});
    Node* shape = add(g.get(), Node_Kind::Shape_Primitive);
    std::vector<Node*> level = {&constant->node};
    std::vector<Node_Adder*> adders;
    for (int depth = 0; depth < 40; depth++) {
        std::vector<Node*> next = {add(g.get(), Node_Kind::Combine), add(g.get(), Node_Kind::Combine)};
        for (Node* from : level)
            for (Node* to : next) link_pin(from->outputs[0], to->inputs[0]);
        for (Node* n : next) adders.push_back(node_cast<Node_Adder>(n));
        level = next;
    }
    for (Node* from : level) link_to_parameter(from, shape, T_Speed);
    // The second frame shows that a result is shared within one evaluation but computed anew in
    // the next: the output counts must go to 2, not stay at 1.
    for (int frame = 1; frame <= 2; frame++) {
        update_graph(g.get(), 0.5 * frame);
        // Both adders of the first level read the constant, which still produces one output per
        // frame.
        EXPECT_EQ(constant->outputs, frame);
        // Stops at the first wrong count instead of reporting up to eighty adders.
        for (Node_Adder* a : adders) ASSERT_EQ(a->outputs, frame);
    }
    // Level k carries 2^(k-1) times the signal; both top adders sum to 2^-2.
    EXPECT_DOUBLE_EQ(node_cast<Node_Target>(shape)->speed, (0.25 + 1) / 2 * 10);
}

// [SECTION] Changed parameters

TEST(Evaluation, ChangedParametersMatchNodesByIdTypeAndPosition) {
    // Each node of the first graph looks for a partner in the second, by id and type, by position,
    // or by type alone for the Simulation node. Without a partner it is compared with its
    // defaults.
    Graph a = make_graph();
    Graph b = make_graph();
    Node_Target* same_id = node_cast<Node_Target>(add(a.get(), Node_Kind::Shape_Primitive));
    Node_Target* same_id_b = node_cast<Node_Target>(add(b.get(), Node_Kind::Shape_Primitive));
    // Nodes in separate graphs do not share ids by themselves, so a pair that should match by id
    // has to be given one.
    same_id_b->node.id = same_id->node.id;
    same_id_b->node.pos = {500, 500}; // the id decides, not the position
    same_id->speed = 7;               // differs from the partner
    same_id_b->speed = 6;
    same_id->count = Integer{10};     // equal to the partner
    same_id->notes = same_id_b->notes = "x";
    same_id->offset = 1;              // hidden by the node: not compared
    same_id->show_offset = false;
    same_id_b->show_offset = false;

    Node_Target* moved5 = node_cast<Node_Target>(add(a.get(), Node_Kind::Shape_Primitive));
    moved5->node.pos = {100, 100};
    moved5->speed = 1;
    Node_Target* moved5_b = node_cast<Node_Target>(add(b.get(), Node_Kind::Shape_Primitive));
    // Off by 5 on both axes and still a match. The distance is about 7.07, more than the 5.01 that
    // fails below, so the tolerance applies per axis.
    moved5_b->node.pos = {105, 95};
    moved5_b->speed = 1;
    // The speeds are equal, which leaves this as the pair's one difference.
    moved5_b->active = true;

    Node_Target* moved_far = node_cast<Node_Target>(add(a.get(), Node_Kind::Shape_Primitive));
    moved_far->node.pos = {1000, 0};
    moved_far->tint = Color_Rgb{0, 0, 0};
    Node_Target* moved_far_b = node_cast<Node_Target>(add(b.get(), Node_Kind::Shape_Primitive));
    // Just over the tolerance of 5 on the x axis, so the two nodes are not paired.
    moved_far_b->node.pos = {1005.01, 0};

    Node_Single* single = node_cast<Node_Single>(add(a.get(), Node_Kind::Simulation));
    // Far from its partner, so that the match cannot come from the position.
    single->node.pos = {-9000, 0};
    single->rate = 30;
    Node_Single* single_b = node_cast<Node_Single>(add(b.get(), Node_Kind::Simulation));
    single_b->rate = 30;

    Node_Signal* other_type = add_signal(a.get(), {0, 0, 0});
    other_type->value = 4;
    Node* wrong_type_b = add(b.get(), Node_Kind::Color);
    // The same id on a node of another kind: the id alone must not pair them, as their parameters
    // have nothing in common.
    wrong_type_b->id = other_type->node.id;

    std::vector<Node_Parameter> got = get_all_changed_parameters(a.get(), b.get());
    // same_id: by id, only the speed differs (offset is hidden, so not compared);
    // moved5: by position, active differs; moved_far: no partner, so against
    // its defaults (tint); single: by type, equal; other_type: its id names a
    // node of another type, so against its defaults.
    std::vector<Node_Parameter> want = {
        {&same_id->node, T_Speed}, {&moved5->node, T_Active}, {&moved_far->node, T_Tint}, {&other_type->node, 0}};
    // The result points to nodes of the first graph, in the order of its node array.
    EXPECT_EQ(got, want);
}

// Speed, count and offset all differ, but the first is automated and the second has a pin. Such
// values change by themselves during evaluation, so just the offset is reported.
TEST(Evaluation, ChangedParametersSkipOverriddenOnesAndBecomeFavourites) {
    Graph a = make_graph();
    Graph b = make_graph();
    Node_Target* n = node_cast<Node_Target>(add(a.get(), Node_Kind::Shape_Primitive));
    Node_Target* m = node_cast<Node_Target>(add(b.get(), Node_Kind::Shape_Primitive));
    m->node.id = n->node.id;
    n->speed = 1;
    n->count = Integer{50};
    n->offset = 3;
    add_parameter_automation(&n->node, T_Speed);
    add_parameter_pin(&n->node, T_Count);
    EXPECT_EQ(get_all_changed_parameters(a.get(), b.get()), (std::vector<Node_Parameter>{{&n->node, T_Offset}}));

    favorite_all_changed_parameters(a.get(), b.get());
    // Favourites are set on the node of the first graph; the partner in the second is only read.
    EXPECT_EQ(n->node.parameter_favorites, (std::map<i64, bool>{{T_Offset, true}}));
    EXPECT_TRUE(m->node.parameter_favorites.empty());
}

// [SECTION] The built-in node types

TEST(EvaluationBuiltInTypes, EveryTypeEvaluatesAndIsCompared) {
    // This test uses the global registry in place of the test's own node types, so it must exist
    // before the first node is added and outlive the last one.
    init_registry();
    Graph a(new_context());
    Graph b(new_context());
    // Both graphs get one node per kind from index 2 on, so the comparison further down has a
    // counterpart for each node.
    for (size_t k = 2; k < node_kind_count; k++) {
        add_node_without_selecting(a.get(), Node_Kind(k));
        add_node_without_selecting(b.get(), Node_Kind(k));
    }
    Node* constant = get_nodes_of_type(a.get(), Node_Kind::Constant).at(0);
    Node* shape = get_nodes_of_type(a.get(), Node_Kind::Shape_Primitive).at(0);
    // The shape's first real, shown, non-static parameter.
    i64 target = -1;
    const auto& names = shape->info->parameter_name_map;
    for (const std::string& entry : get_node_parameters(shape, get_node_tabs(shape)[0])) {
        auto it = names.find(entry);
        // A tab's entries need not all be parameter names; those that the name map does not know
        // are passed over.
        if (it == names.end()) continue;
        const Parameter_Info& info = parameter_info(shape, it->second);
        // The field is read as f64 below, so the parameter has to hold that type.
        if (!info.is_static && std::holds_alternative<f64>(info.default_value)) {
            target = it->second;
            break;
        }
    }
    // Still -1 if nothing suitable was found; stop here instead of adding a pin with an invalid
    // index.
    ASSERT_GE(target, 0);
    // The comma operator creates the pin before at() looks it up; without that step at() would
    // throw.
    link_pin(constant->outputs.at(0), (add_parameter_pin(shape, target), shape->parameter_pins.at(target)));
    EXPECT_EQ(get_modulated_parameters(constant), (std::vector<Node_Parameter>{{shape, target}}));

    // A full-scale Constant (+100 %, then -100 %) drives the parameter to the
    // top, then the bottom, of its range.
    ASSERT_NE(constant->vtable->modulator_output, nullptr);
    const Parameter_Info& info = parameter_info(shape, target);
    // The value is a percentage, so 100 becomes a signal of 1 and -100 a signal of -1. The pointer
    // stays valid as long as the node does.
    auto* value = &parameter_field<Vec3>(constant, constant->info->parameter_name_map.at("value"));
    *value = {100, 100, 100};
    // The constant does not depend on time, so the parameter must sit at its upper bound after all
    // four evaluations.
    for (f64 t = 0; t < 1; t += 0.25) update_graph(a.get(), t);
    EXPECT_DOUBLE_EQ(parameter_field<f64>(shape, target), info.bounds[1]);
    *value = {-100, -100, -100};
    update_graph(a.get(), 0);
    EXPECT_DOUBLE_EQ(parameter_field<f64>(shape, target), info.bounds[0]);
    EXPECT_TRUE(shape->parameter_pins.count(target)) << "a shown parameter keeps its pin";

    // Pinned parameters are never listed as changed.
    for (const Node_Parameter& p : get_all_changed_parameters(a.get(), b.get()))
        EXPECT_FALSE(p.node == shape && p.index == target);
    // Both graphs must go before the registry. Left to their destructors, they would be deleted at
    // the end of the scope, after fini_registry.
    a.reset();
    b.reset();
    fini_registry();
}

} // namespace
