/*
 * Exercises the container that holds a graph's nodes and groups: creation, deletion, limits,
 * lookup, selection, error checklist and key collection. The fixture gives a test its own empty
 * graph and deletes it afterwards, so nodes, groups, keys and links made along the way belong to
 * that graph unless a test takes them out. Nodes are linked from an output pin to an input or
 * parameter pin, and the lookups are then asked what they see. Switching a node off or disabling
 * it after linking shows that lookups skip inactive nodes while limit checks still count them. The
 * death test builds its objects by hand, because it needs elements that no graph owns.
 */
#include <gtest/gtest.h>

#include "test_records.h"

namespace graph_test {
namespace {

class Context : public ::testing::Test, public Graph_Fixture {
protected:
    // GoogleTest constructs a new fixture object per test, so this initialiser gives each one a
    // graph with nothing left over from the last.
    Graph_Context* graph = new_context();
    Node* add(Node_Kind kind) { return add_node_without_selecting(graph, kind, registry); }
    // Frees what is still in the graph; a test must therefore not delete an element that it leaves
    // in there.
    void TearDown() override { delete_context(graph); }
};

TEST_F(Context, NewContextIsEmpty) {
    EXPECT_TRUE(graph->nodes.empty());
    EXPECT_TRUE(graph->groups.empty());
    // Id 0 stands for "nothing selected"; clearing the selection goes back to it.
    EXPECT_EQ(graph->selected_node_id, 0u);
    EXPECT_EQ(graph->top_z_index, 0);
}

TEST_F(Context, DeleteContextReleasesEverything) {
    // Four linked nodes, groups, automation with keys, parameter pins with
    // links and overrides; the leak checker of the sanitised run verifies.
    Node* sim = add(Node_Kind::Simulation);
    Node* volume = add(Node_Kind::Volume);
    Node* constant = add(Node_Kind::Constant);
    Node* combine = add(Node_Kind::Combine);
    link_pin(out(sim), in(volume, 0));
    link_pin(out(constant), in(combine, 0));
    add_parameter_pin(sim, P_Speed);
    link_pin(out(combine), sim->parameter_pins.at(P_Speed));
    add_parameter_automation(sim, P_Wind);
    // One key per lane. The count of 4 expected below thus also says that P_Wind has four lanes,
    // as adding automation creates no keys itself.
    for (Lane& lane : sim->parameter_automation.at(P_Wind).lanes) lane.keys.push_back(new Key);
    add_parameter_pin(sim, P_Notes);
    sim->parameter_label_overrides[P_Tint] = "Colour";
    sim->bounds_overrides[P_Speed] = {-1, 1};
    sim->label = "main";
    add_group(graph);
    add_group(graph);
    EXPECT_EQ(get_all_keys_from_graph(graph).size(), 4u);

    // Taking a node out without deleting keeps its links; deleting it
    // removes them from the other nodes.
    remove_node(graph, combine, false);
    // The node is out of the array but still linked, so the caller now owns it and has to delete
    // it.
    EXPECT_EQ(out(combine)->links.size(), 1u);
    delete_node(combine);
    EXPECT_TRUE(out(constant)->links.empty());
    EXPECT_TRUE(sim->parameter_pins.at(P_Speed)->links.empty());
    // The remaining nodes keep their order, which is also their order for lookups and key
    // collection.
    EXPECT_EQ(graph->nodes, (std::vector<Node*>{sim, volume, constant}));
}

TEST_F(Context, HandingElementsToAnotherGraph) {
    Graph_Context* clipboard = new_context();
    Node* node = add_node_without_selecting(clipboard, Node_Kind::Constant, registry);
    Group* group = add_group(clipboard);
    graph->nodes.push_back(node);
    graph->groups.push_back(group);
    // Frees the clipboard but not its node and group, which the other graph now owns. With
    // delete_context they would be freed here and again in TearDown.
    delete_context_except_elements(clipboard);
    EXPECT_EQ(graph->nodes.size(), 1u);
}

TEST_F(Context, TypeLimits) {
    EXPECT_TRUE(check_node_type_limit(graph, Node_Kind::Simulation, registry).allowed);
    Node* sim = add(Node_Kind::Simulation);
    sim->disabled = true; // disabled nodes count
    Limit_Check one = check_node_type_limit(graph, Node_Kind::Simulation, registry);
    EXPECT_FALSE(one.allowed);
    EXPECT_EQ(one.message, "There can only be a maximum of 1 Simulation node");
    // Seven of the eight permitted emitters: one more is still allowed, and the message stays
    // empty. The eighth then reaches the limit.
    for (int i = 0; i < 7; i++) add(Node_Kind::Emitter);
    Limit_Check seven = check_node_type_limit(graph, Node_Kind::Emitter, registry);
    EXPECT_TRUE(seven.allowed);
    EXPECT_EQ(seven.message, "");
    add(Node_Kind::Emitter);
    EXPECT_EQ(check_node_type_limit(graph, Node_Kind::Emitter, registry).message,
              "There can only be a maximum of 8 Emitter nodes");
    // Twenty nodes and still allowed: this kind does not run into a limit the way the two above
    // do.
    for (int i = 0; i < 20; i++) add(Node_Kind::Constant);
    EXPECT_TRUE(check_node_type_limit(graph, Node_Kind::Constant, registry).allowed);
}

TEST_F(Context, NodesOfAKind) {
    Node* r1 = add(Node_Kind::Capture);
    EXPECT_EQ(get_single_node_of_type(graph, Node_Kind::Capture), r1);
    Node* r2 = add(Node_Kind::Capture);
    // Two active candidates are ambiguous, so the lookup returns null instead of picking the
    // first.
    EXPECT_EQ(get_single_node_of_type(graph, Node_Kind::Capture), nullptr);
    EXPECT_EQ(get_nodes_of_type(graph, Node_Kind::Capture), (std::vector<Node*>{r1, r2}));
    std::vector<std::string> errors = get_all_graph_errors(graph);
    // The checklist wants a single active Capture node, which its messages call "Render"; with two
    // of them it reports the node as missing.
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Create a \"Render\" node"), errors.end());
    // A switched-off node no longer counts, which leaves r2 as the single match.
    r1->on = false;
    EXPECT_EQ(get_single_node_of_type(graph, Node_Kind::Capture), r2);
    EXPECT_EQ(get_nodes_of_type(graph, Node_Kind::Capture), std::vector<Node*>{r2});
    r2->disabled = true;
    EXPECT_EQ(get_single_node_of_type(graph, Node_Kind::Capture), nullptr);
    // The typed variant also gives null when the graph holds no node of that type.
    EXPECT_EQ(get_single_node<Node_Test_Sim>(graph), nullptr);
}

TEST_F(Context, FindConnectedNode) {
    Node* constant = add(Node_Kind::Constant);
    Node* middle = add(Node_Kind::Combine);
    Node* top = add(Node_Kind::Combine);
    link_pin(out(constant), in(middle, 0));
    link_pin(out(middle), in(top, 1));
    const auto up = Node_Traversal_Direction::Upstream;
    EXPECT_EQ(find_connected_node(top, Node_Kind::Constant, up), constant);
    // Both Combine nodes lie downstream; the nearer one is returned.
    EXPECT_EQ(find_connected_node(constant, Node_Kind::Combine, Node_Traversal_Direction::Downstream), middle);
    EXPECT_EQ(find_connected_node(top, Node_Kind::Combine, up), top); // the start node itself
    // The same start and kind as the first search, but this direction does not reach the constant.
    EXPECT_EQ(find_connected_node(top, Node_Kind::Constant, Node_Traversal_Direction::Source), nullptr);
    middle->on = false; // the only way up goes through a switched-off node
    EXPECT_EQ(find_connected_node(top, Node_Kind::Constant, up), nullptr);
    middle->on = true;
    top->disabled = true; // nor from a disabled start
    EXPECT_EQ(find_connected_node(top, Node_Kind::Constant, up), nullptr);
    EXPECT_EQ(find_connected_node(nullptr, Node_Kind::Constant, up), nullptr);
    Node* sim = add(Node_Kind::Simulation);
    // The typed form also starts with the node itself, so an unlinked node finds itself.
    EXPECT_EQ(find_connected<Node_Test_Sim>(sim, up), node_cast<Node_Test_Sim>(sim));
}

TEST_F(Context, GroupsAreNumbered) {
    Group* g1 = add_group(graph);
    add_group(graph);
    Group* g3 = add_group(graph);
    EXPECT_EQ(g1->comment, "Comment 1");
    EXPECT_EQ(g3->comment, "Comment 3");
    EXPECT_EQ(g3->size, (Vec2{400, 200}));
    EXPECT_EQ(g3->pos, (Vec2{0, 0}));
    EXPECT_EQ(g3->color_idx, 0);
    remove_group(graph, g1);
    // The number is the current group count plus one: two groups are left after the removal, so
    // the new one is 3. Comments are therefore not unique, as g3 has the same text.
    EXPECT_EQ(add_group(graph)->comment, "Comment 3");
    EXPECT_EQ(graph->groups.size(), 3u);
}

TEST_F(Context, SelectionRaisesTheNode) {
    Node* a = add(Node_Kind::Constant);
    Node* b = add(Node_Kind::Constant);
    // Adding a node raises top_z_index and gives the node the new value, even without selecting
    // it.
    EXPECT_EQ(a->z_index, 1);
    EXPECT_EQ(b->z_index, 2);
    EXPECT_EQ(graph->top_z_index, 2);
    set_selected_node(graph, b); // already on top
    EXPECT_EQ(graph->top_z_index, 2);
    EXPECT_EQ(graph->selected_node_id, b->id);
    set_selected_node(graph, a);
    // Selecting a node below the top gives it top_z_index + 1, here 2 + 1, while b keeps 2.
    EXPECT_EQ(a->z_index, 3);
    EXPECT_EQ(graph->top_z_index, 3);
    set_selected_node(graph, nullptr);
    EXPECT_EQ(graph->selected_node_id, 0u);
}

TEST_F(Context, Checklist) {
    using V = std::vector<std::string>;
    // While nodes are missing, just the "Create" messages appear; the connection messages wait
    // until all five nodes exist.
    EXPECT_EQ(get_all_graph_errors(graph),
              (V{"Create a \"Simulation\" node", "Create a \"Volume\" node", "Create a \"Scene\" node",
                 "Create a \"Render\" node", "Create a \"Shading\" node"}));
    Node* sim = add(Node_Kind::Simulation);
    Node* volume = add(Node_Kind::Volume);
    Node* scene = add(Node_Kind::Scene);
    Node* render = add(Node_Kind::Capture);
    Node* shading = add(Node_Kind::Shading);
    EXPECT_EQ(get_all_graph_errors(graph),
              (V{"Connect the \"Simulation\" node to the \"Volume\" node", "Connect the \"Volume\" node to the \"Scene\" node",
                 "Connect the \"Scene\" node to the \"Render\" node", "Connect the \"Scene\" node to the \"Shading\" node",
                 "Connect a lighting node to the \"Shading\" node"}));
    link_pin(out(sim), in(volume, 0));
    link_pin(out(volume), in(scene, 0));
    link_pin(out(scene), in(render, 0));
    // The link runs from Shading into the Scene, although the message names them the other way
    // round.
    link_pin(out(shading), in(scene, 1));
    EXPECT_EQ(get_all_graph_errors(graph), V{"Connect a lighting node to the \"Shading\" node"});
    Node* light = add(Node_Kind::Light_Point);
    link_pin(out(light), in(shading, 0));
    EXPECT_EQ(get_all_graph_errors(graph), V{});
    // A switched-off Volume counts as missing.
    volume->on = false;
    // The links of the Volume node are not complained about as well, since a missing node holds
    // back the connection messages.
    EXPECT_EQ(get_all_graph_errors(graph), V{"Create a \"Volume\" node"});
}

TEST_F(Context, KeysInGraphOrder) {
    Node* a = add(Node_Kind::Simulation);
    Node* b = add(Node_Kind::Constant);
    add_parameter_automation(b, 0);
    // P_Wind is added before P_Speed, and b's automation before a's, so that the expected order
    // cannot come from the order of insertion.
    add_parameter_automation(a, P_Wind);
    add_parameter_automation(a, P_Speed);
    Key* k[4] = {new Key, new Key, new Key, new Key};
    a->parameter_automation.at(P_Wind).lanes[1].keys.push_back(k[1]);
    a->parameter_automation.at(P_Speed).lanes[0].keys.push_back(k[0]);
    b->parameter_automation.at(0).lanes[0].keys = {k[2], k[3]};
    // Nodes come in array order, then P_Speed before P_Wind within a, then the keys as they stand
    // in their lane.
    EXPECT_EQ(get_all_keys_from_graph(graph), (std::vector<Key*>{k[0], k[1], k[2], k[3]}));
}

TEST(ContextDeathTest, BrokenBookkeeping) {
    // This style runs the test binary anew for each death assertion instead of just forking, which
    // is more reliable when threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Graph_Fixture f;
    Graph_Context* graph = new_context();
    Node* loose = f.make(Node_Kind::Constant);
    Group* stray = new_group();
    // The call dies in a child process, so graph and loose are unchanged here and still have to be
    // freed.
    EXPECT_DEATH(remove_node(graph, loose, true), "Node does not exist in node graph");
    EXPECT_DEATH(remove_group(graph, stray), "group does not exist in context");
    // Neither element was ever in the graph, so delete_context would not free them.
    delete_group(stray);
    delete_node(loose);
    delete_context(graph);
}

} // namespace
} // namespace graph_test
