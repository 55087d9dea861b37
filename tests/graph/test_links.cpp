/*
 * Checks how output and input pins of graph nodes are linked, refused, replaced and unlinked, and
 * how the graph is searched along those links. A link is stored on both pins, so the tests look at
 * both ends after a change. can_link_pins gives a verdict with a reason, link_pin makes the link
 * and treats a forbidden one as fatal, and the upstream searches answer the same question as the
 * cycle refusal. Most tests build a small graph through a fixture that deletes its nodes at the
 * end; the death test manages its own.
 */
#include <gtest/gtest.h>

#include "test_records.h"

namespace graph_test {
namespace {

class Links : public ::testing::Test, public Graph_Fixture {
protected:
    // Kept in order of creation, which WideDiamondsAreWalkedOnce relies on when it picks a node by
    // index.
    std::vector<Node*> nodes;
    Node* add(Node_Kind kind) {
        nodes.push_back(make(kind));
        return nodes.back();
    }
    void TearDown() override {
        // Nodes may still be linked here, so delete_node has to cope with neighbours that were
        // deleted before.
        for (Node* n : nodes) delete_node(n);
    }
};

TEST_F(Links, RefusalsInPriorityOrder) {
    Node* sim1 = add(Node_Kind::Simulation);
    Node* sim2 = add(Node_Kind::Simulation);
    Node* emitter = add(Node_Kind::Emitter);
    Node* volume = add(Node_Kind::Volume);
    Node* shading = add(Node_Kind::Shading);
    Node* constant = add(Node_Kind::Constant);
    Node* a = add(Node_Kind::Combine);
    Node* b = add(Node_Kind::Combine);
    Node* c = add(Node_Kind::Combine);
    // Builds emitter -> sim1 -> volume and constant -> a -> b -> c; sim2 and shading stay
    // unlinked.
    link_pin(out(sim1), in(volume, 0));
    link_pin(out(emitter), in(sim1, 0));
    link_pin(out(constant), in(a, 0));
    link_pin(out(a), in(b, 0));
    link_pin(out(b), in(c, 0));

    const struct {
        const char* what;
        Output_Pin* output;
        Input_Pin* input;
        // Lifts the limit of one connection per singleton pin and nothing else: an incompatible
        // kind is still refused with it set.
        bool ignore_limits;
        std::string_view reason;
    } cases[] = {
        // An existing link is named first, even where a later test would also refuse.
        {"same pair again", out(sim1), in(volume, 0), false, "Connection already exists"},
        // The shared parent beats the cycle test.
        {"own output to own input", out(a), in(a, 1), false, "Pins share the same parent"},
        {"second link into a singleton input", out(sim2), in(volume, 0), false, "Input can only have one connection"},
        {"singleton input, limits ignored", out(sim2), in(volume, 0), true, ""},
        {"second link out of a singleton output", out(emitter), in(sim2, 0), false, "Output can only have one connection"},
        {"singleton output, limits ignored", out(emitter), in(sim2, 0), true, ""},
        {"input does not list the kind", out(constant), in(volume, 0), true, "Node is not compatible with input pin"},
        {"output does not list the kind", out(sim1), in(shading, 1), false, "Output pin is not compatible with node"},
        {"closing a loop", out(c), in(a, 1), false, "Connection would result in a cycle"},
        {"a shortcut forward", out(a), in(c, 1), false, ""},
        {"an input that lists no kind takes every kind", out(constant), in(shading, 1), false, ""},
    };
    for (const auto& k : cases) {
        // The cases share one set of links, so the check must leave the graph unchanged.
        Link_Check check = can_link_pins(k.output, k.input, k.ignore_limits);
        EXPECT_EQ(check.reason, k.reason) << k.what;
        EXPECT_EQ(check.allowed, k.reason.empty()) << k.what;
    }
}

TEST_F(Links, SingletonLinksAreReplaced) {
    Node* sim1 = add(Node_Kind::Simulation);
    Node* sim2 = add(Node_Kind::Simulation);
    Node* volume = add(Node_Kind::Volume);
    link_pin(out(sim1), in(volume, 0));
    // Where can_link_pins without ignore_limits would refuse, link_pin drops the old link and
    // makes the new one. The old link must vanish from sim1 as well, or its output would point at
    // an input that no longer knows it.
    link_pin(out(sim2), in(volume, 0));
    EXPECT_TRUE(out(sim1)->links.empty());
    EXPECT_EQ(in(volume, 0)->links, std::vector<Output_Pin*>{out(sim2)});
    EXPECT_EQ(out(sim2)->links, std::vector<Input_Pin*>{in(volume, 0)});
}

TEST_F(Links, UnlinkMovesTheLastLinkIntoTheGap) {
    Node* constant = add(Node_Kind::Constant);
    Node* c1 = add(Node_Kind::Combine);
    Node* c2 = add(Node_Kind::Combine);
    Node* c3 = add(Node_Kind::Combine);
    for (Node* c : {c1, c2, c3}) link_pin(out(constant), in(c, 0));
    unlink_pin(out(constant), in(c1, 0));
    // The list was c1, c2, c3. Removing c1 moves c3 into slot 0 and shortens the list, so
    // positions in `links` do not survive an unlink.
    EXPECT_EQ(out(constant)->links, (std::vector<Input_Pin*>{in(c3, 0), in(c2, 0)}));
    EXPECT_TRUE(in(c1, 0)->links.empty());
    unlink_all(out(constant));
    EXPECT_TRUE(out(constant)->links.empty());
    EXPECT_TRUE(in(c2, 0)->links.empty());
}

TEST_F(Links, LinkAllCompatibleNodes) {
    Node* sim = add(Node_Kind::Simulation);
    Node* v1 = add(Node_Kind::Volume);
    Node* v2 = add(Node_Kind::Volume);
    Node* list[] = {v1, v2};
    link_all_compatible_nodes(out(sim), list);
    EXPECT_EQ(in(v1, 0)->links.size(), 1u);
    EXPECT_EQ(in(v2, 0)->links.size(), 1u);
    Node* constant = add(Node_Kind::Constant);
    Node* combine = add(Node_Kind::Combine);
    Node* one[] = {combine};
    link_all_compatible_nodes(out(constant), one);
    // Both inputs of the one node accept the constant, so one call makes two links, in pin order.
    EXPECT_EQ(out(constant)->links, (std::vector<Input_Pin*>{in(combine, 0), in(combine, 1)}));
    // From an input pin: every fitting output of the nodes.
    Node* c2 = add(Node_Kind::Combine);
    Node* sources[] = {constant, combine, sim};
    link_all_compatible_nodes(in(c2, 0), sources);
    // The links follow the order of `sources`; sim is passed over because its output does not fit
    // a Combine input.
    EXPECT_EQ(in(c2, 0)->links, (std::vector<Output_Pin*>{out(constant), out(combine)}));
}

TEST_F(Links, CompatibleTypes) {
    Node* combine = add(Node_Kind::Combine);
    Node* constant = add(Node_Kind::Constant);
    Node* light = add(Node_Kind::Light_Point);
    // This input has a list of accepted kinds, which is returned as it stands.
    EXPECT_EQ(get_pins_compatible_types(in(combine, 0), registry), kinds(modulator_node_types));
    // Empty lists: the kinds that list this one on the opposite side, in registry order.
    EXPECT_EQ(get_pins_compatible_types(out(constant), registry), std::vector<Node_Kind>{Node_Kind::Combine});
    EXPECT_EQ(get_pins_compatible_types(out(light), registry), std::vector<Node_Kind>{Node_Kind::Shading});
}

TEST_F(Links, UpstreamTests) {
    Node* constant = add(Node_Kind::Constant);
    Node* a = add(Node_Kind::Combine);
    Node* b = add(Node_Kind::Combine);
    link_pin(out(constant), in(a, 0));
    link_pin(out(a), in(b, 0));
    EXPECT_TRUE(is_node_upstream(constant, b));
    // A node counts as upstream of itself.
    EXPECT_TRUE(is_node_upstream(b, b));
    EXPECT_FALSE(is_node_upstream(b, constant));
    EXPECT_TRUE(is_pin_upstream_of_node(out(constant), b));
    EXPECT_TRUE(is_pin_upstream_of_node(out(a), b));
    EXPECT_FALSE(is_pin_upstream_of_node(out(b), a));
}

TEST_F(Links, WideDiamondsAreWalkedOnce) {
    // 40 layers of two nodes, each linked to both nodes of the next layer:
    // 2^40 paths, which a walk without memory would never finish.
    Node* source = add(Node_Kind::Constant);
    std::vector<Node*> layer{source, source};
    for (int i = 0; i < 40; i++) {
        Node* x = add(Node_Kind::Combine);
        Node* y = add(Node_Kind::Combine);
        for (Node* n : {x, y}) {
            link_pin(out(layer[0]), in(n, 0));
            // In the first round both entries are the source, so it is linked to input 0 only and
            // input 1 of the first layer stays free.
            if (layer[1] != layer[0]) link_pin(out(layer[1]), in(n, 1));
        }
        layer = {x, y};
    }
    // Linked to nothing, so a search for it from the last layer can end only after the whole graph
    // has been visited.
    Node* stranger = add(Node_Kind::Oscillator);
    EXPECT_FALSE(is_node_upstream(source, stranger));
    EXPECT_FALSE(is_pin_upstream_of_node(out(stranger), layer[0]));
    EXPECT_EQ(find_connected_node(layer[0], Node_Kind::Oscillator, Node_Traversal_Direction::Upstream), nullptr);
    EXPECT_EQ(find_connected_node(layer[0], Node_Kind::Constant, Node_Traversal_Direction::Upstream), source);
    // nodes[0] is the source, so nodes[1] is in the first layer and its input 1 is free. The cycle
    // spans all the layers.
    EXPECT_EQ(can_link_pins(out(layer[1]), in(nodes[1], 1), false).reason, "Connection would result in a cycle");
}

TEST(LinksDeathTest, BrokenPreconditions) {
    // This style starts the test program afresh for each death check instead of continuing from a
    // plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Graph_Fixture f;
    Node* a = f.make(Node_Kind::Combine);
    Node* b = f.make(Node_Kind::Combine);
    link_pin(f.out(a), f.in(b, 0));
    EXPECT_DEATH(link_pin(f.out(b), f.in(a, 0)),
                 "Tried to connect unconnectable pins: Connection would result in a cycle - \\(Value -> A\\)");
    // The failed link_pin above ran in a child process, so in this one b -> a was never linked.
    EXPECT_DEATH(unlink_pin(f.out(b), f.in(a, 0)), "Output => Input link does not exist");
    EXPECT_DEATH(unlink_all(Any_Pin_Ptr{}), "unlink_all without a pin");
    // No Links fixture is at work here, so the nodes are deleted by hand, `a` while it is still
    // linked to `b`.
    delete_node(a);
    delete_node(b);
}

} // namespace
} // namespace graph_test
