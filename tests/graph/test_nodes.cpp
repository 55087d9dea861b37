/*
 * Exercises the life of graph nodes: creation from a registry, parameter overrides, linking,
 * traversal and deletion, along with name formatting and metadata entries. A parameter carries at
 * most one override, either a pin or an automation, and much of the code checks that the pin list,
 * the override maps and the links agree after each change. Most tests build nodes through the
 * shared fixture, change them, inspect their fields directly and delete them by hand. The last
 * test covers the calls that end the process when a precondition is broken.
 */
#include <gtest/gtest.h>

#include <set>

#include "test_records.h"

namespace graph_test {
namespace {

// GoogleTest builds a new fixture object for each test, so no test sees another's registry or
// nodes. The graph part is a separate base so that a plain test can also create it as a local.
class Nodes : public ::testing::Test, public Graph_Fixture {};

TEST_F(Nodes, NewNodeHasDefaultsPinsAndRanInitBeforeUpdate) {
    Node* node = make(Node_Kind::Simulation);
    Node* other = make(Node_Kind::Simulation);
    Node_Test_Sim* sim = node_cast<Node_Test_Sim>(node);
    EXPECT_NE(node->id, 0u);
    EXPECT_NE(node->id, other->id);
    // The node points at the registered descriptor and does not hold a copy. Its function table
    // and its pins' infos point into that descriptor too, so the descriptor must stay in place for
    // as long as the node lives.
    EXPECT_EQ(node->info, find_node_info(registry, Node_Kind::Simulation));
    EXPECT_EQ(node->vtable, &node->info->vtable);
    EXPECT_EQ(node->variant.tag, Node_Kind::Simulation);
    EXPECT_EQ(node->variant.record, sim);
    ASSERT_EQ(node->inputs.size(), 1u);
    ASSERT_EQ(node->outputs.size(), 1u);
    EXPECT_EQ(node->inputs[0]->info, &node->info->inputs[0]);
    EXPECT_EQ(node->inputs[0]->parent, node);
    EXPECT_EQ(node->outputs[0]->parent, node);
    EXPECT_TRUE(node->parameter_pins.empty());
    EXPECT_TRUE(node->parameter_automation.empty());
    EXPECT_TRUE(node->on);
    EXPECT_FALSE(node->disabled);
    EXPECT_TRUE(node->label.empty());
    EXPECT_EQ(node->z_index, 0);
    // Both hooks have run by the time the node is returned, init first and update second, so
    // update can rely on what init set up.
    EXPECT_EQ(sim->init_order, 1);
    EXPECT_EQ(sim->update_order, 2);
    // The trying cast gives null for another node type, while node_cast ends the process, as the
    // death test below shows.
    EXPECT_EQ(node_try_cast<Node_Plain<Node_Kind::Constant>>(node), nullptr);
    delete_node(node);
    delete_node(other);
}

TEST_F(Nodes, ParameterPinsGoLastInIndexOrder) {
    Node* node = make(Node_Kind::Simulation);
    Input_Pin* regular = node->inputs[0];
    // The pins are added in the opposite order to their parameter indices. The input list must
    // still place them by index after the regular pin, so the order of exposing parameters does
    // not affect the layout.
    add_parameter_pin(node, P_Mode);
    add_parameter_pin(node, P_Tint);
    ASSERT_EQ(node->inputs.size(), 3u);
    EXPECT_EQ(node->inputs[0], regular);
    EXPECT_EQ(node->inputs[1], node->parameter_pins.at(P_Tint));
    EXPECT_EQ(node->inputs[2], node->parameter_pins.at(P_Mode));
    const Pin_Info* info = node->parameter_pins.at(P_Tint)->info;
    EXPECT_EQ(info->label, "Tint");
    EXPECT_EQ(info->description, "Parameter override");
    EXPECT_TRUE(info->unique);
    EXPECT_FALSE(info->singleton);
    // The pin stores its parameter index plus one, so code that reads it has to subtract one
    // before using it as an index.
    EXPECT_EQ(info->param_idx, P_Tint + 1);
    EXPECT_EQ(get_parameter_override(node, P_Tint), Parameter_Override::Pin);
    // The info pointer read above dies with the pin, so nothing after this line may use it.
    remove_parameter_pin(node, P_Tint); // frees its own descriptor
    EXPECT_EQ(node->inputs.size(), 2u);
    // Exposing by name can be repeated: the second call finds the pin and adds nothing, so two
    // inputs become three, not four. add_parameter_pin instead ends the process if an override
    // exists.
    expose_parameter_pin(node, "speed");
    expose_parameter_pin(node, "speed");
    EXPECT_EQ(node->inputs.size(), 3u);
    delete_node(node);
}

TEST_F(Nodes, ParameterPinsAcceptTheSourcesOfTheirValue) {
    Node* node = make(Node_Kind::Simulation);
    // The parameter's value type decides which nodes its pin takes. Colors and gradients have
    // their own source lists, while numbers, switches and modes all take modulators. The last two
    // rows pair an empty list with a flag saying outright that nothing is accepted.
    const struct {
        i64 index;
        std::vector<Node_Kind> accepted;
        bool accepts_nothing;
    } cases[] = {
        {P_Tint, kinds(color_source_node_types), false},
        {P_Glow, kinds(gradient_source_node_types), false},
        {P_Speed, kinds(modulator_node_types), false},
        {P_Steps, kinds(modulator_node_types), false},
        {P_Size, kinds(modulator_node_types), false},
        {P_Active, kinds(modulator_node_types), false},
        {P_Mode, kinds(modulator_node_types), false},
        {P_Notes, {}, true},
        {P_Captures, {}, true},
    };
    for (const auto& c : cases) {
        add_parameter_pin(node, c.index);
        Input_Pin* pin = node->parameter_pins.at(c.index);
        EXPECT_EQ(pin->info->compatible_types, c.accepted) << c.index;
        EXPECT_EQ(pin->info->accepts_nothing, c.accepts_nothing) << c.index;
        // The lookup through the registry must agree with the list stored on the pin itself.
        EXPECT_EQ(get_pins_compatible_types(pin, registry), c.accepted) << c.index;
    }
    // A string parameter's pin takes no node at all.
    Node* constant = make(Node_Kind::Constant);
    EXPECT_EQ(can_link_pins(out(constant), node->parameter_pins.at(P_Notes), false).reason,
              "Node is not compatible with input pin");
    // The same constant is accepted by the speed pin, so the refusal above comes from the string
    // pin and not from the constant.
    EXPECT_TRUE(can_link_pins(out(constant), node->parameter_pins.at(P_Speed), false).allowed);
    delete_node(constant);
    delete_node(node);
}

// Forward goes from none to automation to pin and back to none; backward visits the same states in
// reverse. Each loop starts and ends at none, so the second needs no reset.
TEST_F(Nodes, CyclingOverrides) {
    Node* node = make(Node_Kind::Simulation);
    const Parameter_Override forward[] = {Parameter_Override::Automation, Parameter_Override::Pin, Parameter_Override::None};
    for (Parameter_Override expected : forward) {
        cycle_parameter_override(node, P_Speed, false);
        EXPECT_EQ(get_parameter_override(node, P_Speed), expected);
    }
    const Parameter_Override backward[] = {Parameter_Override::Pin, Parameter_Override::Automation, Parameter_Override::None};
    for (Parameter_Override expected : backward) {
        cycle_parameter_override(node, P_Speed, true);
        EXPECT_EQ(get_parameter_override(node, P_Speed), expected);
    }
    // Only the regular input remains, so leaving the pin state removed the pin from the input list
    // as well as from the override map.
    EXPECT_EQ(node->inputs.size(), 1u);
    delete_node(node);
}

// The pin is removed through the general remove_pin call, not the parameter version. That path
// must also clear the override map and the link held at the constant's end, or both would refer to
// a pin that is gone.
TEST_F(Nodes, RemovingAParameterPinAsAPinEndsItsOverride) {
    Node* constant = make(Node_Kind::Constant);
    Node* node = make(Node_Kind::Simulation);
    add_parameter_pin(node, P_Speed);
    Input_Pin* pin = node->parameter_pins.at(P_Speed);
    link_pin(out(constant), pin);
    remove_pin(node, pin);
    EXPECT_FALSE(node->parameter_pins.contains(P_Speed));
    EXPECT_EQ(get_parameter_override(node, P_Speed), Parameter_Override::None);
    EXPECT_TRUE(out(constant)->links.empty());
    // The parameter can take an override again, and the node is deleted cleanly.
    add_parameter_pin(node, P_Speed);
    EXPECT_EQ(node->inputs.back(), node->parameter_pins.at(P_Speed));
    delete_node(node);
    delete_node(constant);
}

// Keys hold values normalized to the parameter's bounds, so changing the bounds alone would shift
// what each key means. The override has to convert the stored keys along with the bounds.
TEST_F(Nodes, BoundsOverrideWidensToTheKeysAndKeepsTheirValues) {
    Node* node = make(Node_Kind::Simulation);
    add_parameter_automation(node, P_Wind);
    Lane& lane = node->parameter_automation.at(P_Wind).lanes[0];
    for (f64 v : {1.5, -2.0}) {
        Key* key = new Key;
        key->value = normalize_parameter_value(node, P_Wind, v);
        lane.keys.push_back(key);
    }
    // The requested range 0 to 1 would cut off both keys. It widens to the lower of 0 and -2 and
    // the higher of 1 and 1.5, and the call returns the range it stored, -2 to 1.5.
    std::array<f64, 2> stored = set_parameter_bounds_override(node, P_Wind, {0, 1});
    EXPECT_NEAR(stored[0], -2, 1e-12);
    EXPECT_NEAR(stored[1], 1.5, 1e-12);
    EXPECT_EQ(node->bounds_overrides.at(P_Wind), stored);
    EXPECT_NEAR(denormalize_parameter_value(node, P_Wind, lane.keys[0]->value), 1.5, 1e-12);
    EXPECT_NEAR(denormalize_parameter_value(node, P_Wind, lane.keys[1]->value), -2.0, 1e-12);
    delete_node(node);
}

// The override spans the lowest and highest components, so -1, 5 and 12 give -1 to 12. Only
// parameters with a value outside their bounds get an entry.
TEST_F(Nodes, FitBoundsToValues) {
    Node* node = make(Node_Kind::Simulation);
    Node_Test_Sim* sim = node_cast<Node_Test_Sim>(node);
    sim->cells = {Integer{-1}, Integer{5}, Integer{12}};
    sim->speed = 3;
    fit_bounds_overrides_to_values(node);
    EXPECT_EQ(node->bounds_overrides.at(P_Cells), (std::array<f64, 2>{-1, 12}));
    EXPECT_FALSE(node->bounds_overrides.contains(P_Speed)); // inside its bounds
    EXPECT_FALSE(node->bounds_overrides.contains(P_Mode));  // not a real
    delete_node(node);
}

TEST_F(Nodes, TabsAndParameterLists) {
    Node* sim = make(Node_Kind::Simulation);
    Node* constant = make(Node_Kind::Constant);
    EXPECT_EQ(get_node_tabs(sim), (std::vector<std::string>{"Simulation Size", "Time Control"}));
    // A node without tabs of its own reports one tab with an empty name, so code that loops over
    // tabs still reaches its parameters.
    EXPECT_EQ(get_node_tabs(constant), std::vector<std::string>{""});
    // This node type ignores the tab name and lists all its parameters. Nested fields are
    // flattened into paths with the array index in the middle, in the order of the parameter
    // indices.
    std::vector<std::string> names = get_node_parameters(sim, "any tab");
    ASSERT_EQ(names.size(), size_t(P_Count));
    EXPECT_EQ(names[P_Subs_Seed], "subs.2.seed");
    // Both default hooks must accept a null output and simply return; there is no result to check.
    default_get_parameters(sim, "", nullptr);
    default_get_tabs(sim, nullptr);
    Node* same[] = {sim, sim};
    Node* mixed[] = {sim, constant};
    EXPECT_TRUE(are_all_nodes_the_same_type(same));
    EXPECT_FALSE(are_all_nodes_the_same_type(mixed));
    delete_node(sim);
    delete_node(constant);
}

// The start node comes first in the result, and the constant appears once although both inputs of
// the middle node lead to it.
TEST_F(Nodes, ConnectedNodesOnceEach) {
    Node* constant = make(Node_Kind::Constant);
    Node* combine = make(Node_Kind::Combine);
    Node* top = make(Node_Kind::Combine);
    link_pin(out(constant), in(combine, 0));
    link_pin(out(constant), in(combine, 1));
    link_pin(out(combine), in(top, 0));
    std::vector<Node*> up;
    get_all_connected_graph_nodes(top, Node_Traversal_Direction::Upstream, &up, false);
    EXPECT_EQ(up, (std::vector<Node*>{top, combine, constant}));
    std::vector<Node*> down;
    get_all_connected_graph_nodes(constant, Node_Traversal_Direction::Downstream, &down, false);
    EXPECT_EQ(down, (std::vector<Node*>{constant, combine, top}));
    std::vector<Node*> source;
    get_all_connected_graph_nodes(constant, Node_Traversal_Direction::Source, &source, false);
    EXPECT_EQ(source, std::vector<Node*>{constant});
    // A switched-off node is neither listed nor passed, unless admitted.
    combine->on = false;
    up.clear();
    get_all_connected_graph_nodes(top, Node_Traversal_Direction::Upstream, &up, false);
    EXPECT_EQ(up, std::vector<Node*>{top});
    up.clear();
    get_all_connected_graph_nodes(top, Node_Traversal_Direction::Upstream, &up, true);
    EXPECT_EQ(up.size(), 3u);
    get_all_connected_graph_nodes(top, Node_Traversal_Direction::Upstream, nullptr, true);
    delete_node(top);
    delete_node(combine);
    delete_node(constant);
}

// 40 levels of two Combine nodes, each linked to both nodes of the level
// below: 2^40 paths from the top, 81 nodes. The walk lists each node once,
// in depth-first pre-order, and ends.
TEST_F(Nodes, ConnectedNodesOfADeepDiamond) {
    Node* bottom = make(Node_Kind::Constant);
    std::vector<Node*> all{bottom};
    // Both slots begin as the constant, so the first level links both its inputs to it; from the
    // second level on the two slots hold different nodes.
    std::array<Node*, 2> below{bottom, bottom};
    for (int level = 0; level < 40; level++) {
        std::array<Node*, 2> here{make(Node_Kind::Combine), make(Node_Kind::Combine)};
        for (Node* n : here) {
            link_pin(out(below[0]), in(n, 0));
            link_pin(out(below[1]), in(n, 1));
            all.push_back(n);
        }
        below = here;
    }
    std::vector<Node*> up;
    get_all_connected_graph_nodes(below[0], Node_Traversal_Direction::Upstream, &up, false);
    // The graph has 1 + 40 * 2 = 81 nodes, and the two top nodes do not reach each other, which
    // leaves 80.
    EXPECT_EQ(up.size(), 80u); // all but the other top node
    std::set<Node*> distinct(up.begin(), up.end());
    EXPECT_EQ(distinct.size(), up.size());
    EXPECT_EQ(up.front(), below[0]);
    // Index 0 is the top node and indices 1 to 39 are the first node of each lower level, so the
    // constant is reached at 40, before any second node is listed.
    EXPECT_EQ(up[40], bottom); // the first links lead straight down
    std::vector<Node*> down;
    get_all_connected_graph_nodes(bottom, Node_Traversal_Direction::Downstream, &down, false);
    EXPECT_EQ(down.size(), all.size());
    // Reverse creation order deletes the users of each node before the node itself.
    for (auto it = all.rbegin(); it != all.rend(); ++it) delete_node(*it);
}

// The node is given a linked parameter pin, an automation key, label, bounds and favorite entries
// and a label of its own, so deletion has to cope with all of them at once. The constant outlives
// it and must not keep a link to its pin.
TEST_F(Nodes, DeletingANodeUnlinksItsNeighbours) {
    Node* constant = make(Node_Kind::Constant);
    Node* sim = make(Node_Kind::Simulation);
    add_parameter_pin(sim, P_Speed);
    link_pin(out(constant), sim->parameter_pins.at(P_Speed));
    add_parameter_automation(sim, P_Wind);
    sim->parameter_automation.at(P_Wind).lanes[2].keys.push_back(new Key);
    sim->parameter_label_overrides[P_Speed] = "Fast";
    sim->bounds_overrides[P_Speed] = {0, 100};
    sim->parameter_favorites[P_Tint] = true;
    sim->label = "my simulation";
    delete_node(sim);
    EXPECT_TRUE(out(constant)->links.empty());
    delete_node(constant);
}

TEST(NodeNames, Prettify) {
    // Underscores become spaces and the first letter of each word is capitalised, including
    // accented letters of more than one byte. Existing spaces are kept as they are, so a leading
    // underscore leaves a leading space and a double space stays double. A byte that is not valid
    // UTF-8 comes out as the replacement character U+FFFD.
    const struct {
        const char* identifier;
        const char* name;
    } cases[] = {
        {"masking_active", "Masking Active"},
        {"light_dir_definition_prev", "Light Dir Definition Prev"},
        {"Ping_Pong", "Ping Pong"},
        {"", ""},
        {"_hidden", " Hidden"},
        {"already Spaced  twice", "Already Spaced  Twice"},
        {"x2_y3", "X2 Y3"},
        {"élan_ähnlich", "Élan Ähnlich"},
        {"\xff_bad", "\xEF\xBF\xBD Bad"},
    };
    for (auto c : cases) EXPECT_EQ(prettify_names(c.identifier), c.name) << c.identifier;
}

TEST(NodeMetadata, EntriesAppendInOrder) {
    std::vector<Metadata_Entry> entries;
    Metadata_Handler handler{nullptr, &entries, nullptr};
    const float vectors[] = {1, 2, 3};
    // The entry refers to the caller's array without copying it, as the pointer check below shows,
    // so the array must outlive the entries. Three floats of four bytes give the 12 bytes.
    add_metadata_entry_for_slice(&handler, "vectors", std::span<const float>(vectors));
    // The map iterates in key order, so "a" is written before "b" although "b" is given first.
    // Names that are false get an entry too.
    write_selected_node_entries(&handler, "selected_camera_nodes.", std::map<std::string, bool>{{"b", false}, {"a", true}});
    add_metadata_entry(&handler, "count", int64_t(3));
    ASSERT_EQ(entries.size(), 4u);
    auto bytes = std::get<std::span<const uint8_t>>(entries[0].value);
    EXPECT_EQ(bytes.size(), 12u);
    EXPECT_EQ(bytes.data(), reinterpret_cast<const uint8_t*>(vectors));
    EXPECT_EQ(entries[1].key, "selected_camera_nodes.a");
    EXPECT_EQ(std::get<bool>(entries[1].value), true);
    EXPECT_EQ(entries[2].key, "selected_camera_nodes.b");
    // This is the position of the 64-bit integer among the value's alternatives, so reordering
    // those alternatives changes the number.
    EXPECT_EQ(entries[3].value.index(), 5u);
}

TEST(NodesDeathTest, BrokenPreconditions) {
    // In this style GoogleTest starts the test program again for each death check and reruns this
    // test up to that statement, so the setup has to be repeatable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Graph_Fixture f;
    Node* node = f.make(Node_Kind::Simulation);
    // This one override is what the next two calls collide with, and as it is an automation,
    // removing a pin fails as well.
    add_parameter_automation(node, P_Speed);
    // The expected text is a regular expression, so literal parentheses need escaping, and the
    // backslash is doubled for the C++ string.
    EXPECT_DEATH(add_parameter_pin(node, P_Speed), "Tried to add parameter pin to parameter with existing override \\('speed'\\)");
    EXPECT_DEATH(add_parameter_automation(node, P_Speed),
                 "Tried to add parameter automation to parameter with existing override \\('speed'\\)");
    EXPECT_DEATH(remove_parameter_pin(node, P_Speed), "Pin does not exist for parameter 'speed' on 'Simulation' node");
    EXPECT_DEATH(remove_parameter_automation(node, P_Wind), "Tried to remove automation mapping that doesn't exist");
    Output_Pin stray;
    EXPECT_DEATH(remove_pin(node, &stray), "Pin \\(.*\\) does not exist in inputs or outputs");
    EXPECT_DEATH(node_cast<Node_Plain<Node_Kind::Constant>>(node), "Expected a 'Node_Constant' node, got 'Node_Simulation'");
    // This registry has a descriptor for the type but no record mapping, so creation gets past the
    // first lookup and stops at the second. The fixture's registry lacks the camera descriptor and
    // stops at the first.
    Registry no_records;
    register_descriptor(no_records, Node_Kind::Volume, plain_info(Node_Kind::Volume, {}, {}));
    EXPECT_DEATH(new_node(Node_Kind::Volume, no_records), "No pointer-type mapping for type Node_Volume");
    EXPECT_DEATH(new_node(Node_Kind::Camera, f.registry), "No descriptor registered for type Node_Camera");
    // The failing calls ran in child processes, so here the node still has just its speed
    // automation and can be deleted normally.
    delete_node(node);
}

} // namespace
} // namespace graph_test
