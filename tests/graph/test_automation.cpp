// Automation of node parameters: autokey, applying lanes, lookups.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "graph/automation.h"
#include "graph/evaluate.h"
#include "modulation_records.h"

namespace {

using namespace graph;
using namespace modulation_test;

// Gives each test its own graph with one Shape_Primitive node as the target. gtest builds a new
// fixture for each test, so automation added in one does not reach another.
struct Automation_Fixture : ::testing::Test {
    Graph graph;
    Node_Target* target = nullptr;
    void SetUp() override {
        graph = make_graph();
        target = node_cast<Node_Target>(add(graph.get(), Node_Kind::Shape_Primitive));
    }
    // Needs a parameter that has been given automation before; the test that expects none asks
    // with count() instead.
    Automation& automation(i64 index) { return target->node.parameter_automation.at(index); }
};

TEST_F(Automation_Fixture, ApplyWritesKeyedLanesClampedThroughTheSetter) {
    add_parameter_automation(&target->node, T_Speed);
    add_parameter_automation(&target->node, T_Tint);
    add_parameter_automation(&target->node, T_Active);
    Lane& speed = automation(T_Speed).lanes[0];
    // Keys hold a normalised value, not the parameter's own: with speed ranging over 0..10, the
    // line from (0, 0) to (2, 1) gives 0.25 at time 0.5, hence 2.5 below. At 5, past the last key,
    // the value 1 holds and gives 10.
    add_key_to_array(speed, 0, 0, false)->tangents[1].mode = Tangent_Mode::Linear;
    add_key_to_array(speed, 2, 1, false);
    // Tint: lane 0 keyed above 1, lane 1 below 0, lane 2 empty, lane 3 beyond
    // the three components.
    target->tint = Color_Rgb{0.1, 0.2, 0.3};
    add_key_to_array(automation(T_Tint).lanes[0], 0, 1.5, false);
    add_key_to_array(automation(T_Tint).lanes[1], 0, -0.5, false);
    add_key_to_array(automation(T_Tint).lanes[3], 0, 0.9, false);
    add_key_to_array(automation(T_Active).lanes[0], 0, std::numeric_limits<f64>::quiet_NaN(), true);
    target->active = true;
    target->node.disabled = true; // applied whether enabled or not

    apply_automation(graph.get(), 0.5);
    EXPECT_DOUBLE_EQ(target->speed, 2.5);
    // 1.5 is clamped to 1 and -0.5 to 0, while the empty lane leaves blue at 0.3.
    EXPECT_EQ(target->tint, (Color_Rgb{1, 0, 0.3}));
    EXPECT_FALSE(target->active) << "NaN counts as 0";
    apply_automation(graph.get(), 5);
    EXPECT_DOUBLE_EQ(target->speed, 10);

    // The enabled lane would give 5 at time 1, so the unchanged 4 shows that disabled automation
    // does not write.
    automation(T_Speed).disabled = true;
    target->speed = 4;
    apply_automation(graph.get(), 1);
    EXPECT_EQ(target->speed, 4);
}

TEST_F(Automation_Fixture, AutokeyAddsKeysAndRevaluesNearOnes) {
    add_parameter_automation(&target->node, T_Tint);
    target->tint = Color_Rgb{0.2, 0.4, 0.6};
    autokey_parameter(&target->node, T_Tint, 1.0);
    for (int c = 0; c < 3; c++) {
        const Lane& lane = automation(T_Tint).lanes[size_t(c)];
        ASSERT_EQ(lane.keys.size(), 1u);
        EXPECT_TRUE(lane.visible);
        EXPECT_DOUBLE_EQ(lane.keys[0]->value, target->tint[size_t(c)]);
        EXPECT_EQ(lane.keys[0]->tangents[1].mode, Tangent_Mode::Bezier);
    }
    EXPECT_TRUE(automation(T_Tint).lanes[3].keys.empty());

    // Within 1/30 s: the three keys take the new values, nothing is added.
    target->tint = Color_Rgb{0.8, 0.7, 0.5};
    // 0.03 s is just inside 1/30 s (about 0.0333) of the key at 1.0, so that key is revalued; 1.1
    // is 0.1 s away and gets a second key.
    autokey_parameter(&target->node, T_Tint, 1.0 + 0.03);
    for (int c = 0; c < 3; c++) {
        const Lane& lane = automation(T_Tint).lanes[size_t(c)];
        ASSERT_EQ(lane.keys.size(), 1u);
        EXPECT_DOUBLE_EQ(lane.keys[0]->value, target->tint[size_t(c)]);
        EXPECT_EQ(lane.keys[0]->time, 1.0) << "the time stays";
    }
    autokey_parameter(&target->node, T_Tint, 1.1);
    EXPECT_EQ(automation(T_Tint).lanes[0].keys.size(), 2u);
}

TEST_F(Automation_Fixture, BooleansAndEnumerationsGetConstantKeys) {
    for (i64 index : {T_Active, T_Mode}) {
        add_parameter_automation(&target->node, index);
        set_automation_key_from_value(&target->node, index, 0, -1);
        // With -1 as with 0 for the last argument, this one-component parameter gets its key on
        // lane 0, so the two calls leave two keys there.
        set_automation_key_from_value(&target->node, index, 2, 0);
        for (const Key* key : automation(index).lanes[0].keys) {
            EXPECT_EQ(key->tangents[0].mode, Tangent_Mode::Constant);
            EXPECT_EQ(key->tangents[1].mode, Tangent_Mode::Constant);
        }
        EXPECT_EQ(automation(index).lanes[0].keys.size(), 2u);
    }
    target->mode = Combine_Mode::Multiply;
    // Adds Multiply between the keys at 0 and 2, which hold the mode the node started with. At 1.5
    // the key at 1 rules, at 0.5 the one at 0.
    set_automation_key_from_value(&target->node, T_Mode, 1, 0);
    apply_automation(graph.get(), 1.5);
    EXPECT_EQ(target->mode, Combine_Mode::Multiply) << "steps, no blend";
    apply_automation(graph.get(), 0.5);
    EXPECT_EQ(target->mode, Combine_Mode::Add);
}

TEST_F(Automation_Fixture, DisabledAutomationIsNotAutokeyed) {
    add_parameter_automation(&target->node, T_Speed);
    autokey_parameter(&target->node, T_Speed, 0);
    automation(T_Speed).disabled = true;
    f64 before = automation(T_Speed).lanes[0].keys[0]->value;
    target->speed = 9;
    // Time 0 would revalue the existing key and time 3 would add one; while the automation is
    // disabled neither may happen.
    autokey_parameter(&target->node, T_Speed, 0);
    autokey_parameter(&target->node, T_Speed, 3);
    EXPECT_EQ(automation(T_Speed).lanes[0].keys.size(), 1u);
    EXPECT_EQ(automation(T_Speed).lanes[0].keys[0]->value, before);
    autokey_parameter(&target->node, T_Offset, 0); // no automation: nothing
    EXPECT_FALSE(target->node.parameter_automation.count(T_Offset));
}

TEST_F(Automation_Fixture, KeyingWidensBoundsSoTheValueIsKept) {
    add_parameter_automation(&target->node, T_Speed);
    target->speed = 25; // above the descriptor's 0..10
    autokey_parameter(&target->node, T_Speed, 0);
    // Clears the field, so the 25 below must come from the key. Without wider bounds, a normalised
    // value clamped to 1 would come back as 10.
    target->speed = 0;
    apply_automation(graph.get(), 0);
    EXPECT_DOUBLE_EQ(target->speed, 25);
}

TEST_F(Automation_Fixture, LookupsAndTheirProgrammingErrors) {
    add_parameter_automation(&target->node, T_Tint);
    autokey_parameter(&target->node, T_Tint, 0);
    EXPECT_EQ(&get_parameter_automation_keys(&target->node, T_Tint, 2), &automation(T_Tint).lanes[2].keys);
    EXPECT_EQ(get_parameter_component_count(&target->node, T_Tint), 3);
    EXPECT_EQ(get_parameter_component_count(&target->node, T_Range), 2);
    EXPECT_EQ(get_parameter_component_count(&target->node, T_Mode), 1);
    // Index 3 is refused though the automation has a lane 3, since the limit is the parameter's
    // component count. EXPECT_DEATH runs the call in a child process, so the test goes on
    // afterwards.
    EXPECT_DEATH(get_parameter_automation_keys(&target->node, T_Tint, 3),
                 R"(Component index \(3\) out of bounds for node's parameter \(3\) on Shape: Primitive:Tint)");
    EXPECT_DEATH(get_parameter_automation_keys(&target->node, T_Speed, 0),
                 "Tried to get keys for parameter with no automation: 'Shape: Primitive:Speed'");
    EXPECT_DEATH(set_automation_key_from_value(&target->node, T_Speed, 0, 0),
                 "Tried to key parameter with no automation: 'Shape: Primitive:speed'");
}

TEST_F(Automation_Fixture, AllAutoTangentsOfTheGraphAreRecomputed) {
    add_parameter_automation(&target->node, T_Speed);
    Lane& lane = automation(T_Speed).lanes[0];
    add_key_to_array(lane, 0, 0, false);
    add_key_to_array(lane, 1, 1, false);
    // Writing the time directly leaves the tangents as they were for a gap of 1. After the
    // recomputation the two handles facing each other span half the new gap of 4, hence 2 and -2.
    lane.keys[1]->time = 4; // moved by the timeline editor
    update_all_auto_tangents(graph.get());
    EXPECT_EQ(lane.keys[0]->tangents[1].delta_time, 2.0);
    EXPECT_EQ(lane.keys[1]->tangents[0].delta_time, -2.0);
}

} // namespace
