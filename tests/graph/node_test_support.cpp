/*
 * Builds nodes against one shared registry and lets tests link their pins by label and ask for
 * their lists. Nodes made through a set come from that registry and are deleted with the set; the
 * list helpers pass the node's own procedures a fresh vector.
 */
#include "node_test_support.h"

#include <gtest/gtest.h>

namespace graph_test {

// The first call builds and checks the registry; later calls return the same object, which is not
// deleted.
const Registry& real_node_registry() {
    static const Registry* registry = [] {
        auto* r = new Registry;
        build_node_types(*r);
        EXPECT_EQ(complete_registry(*r), "");
        return r;
    }();
    return *registry;
}

Node_Set::~Node_Set() {
    for (Node* node : nodes) delete_node(node);
}

Node* Node_Set::add(Node_Kind kind) {
    Node* node = new_node(kind, real_node_registry());
    nodes.push_back(node);
    return node;
}

Input_Pin* find_input(Node* node, std::string_view label) {
    for (Input_Pin* pin : node->inputs)
        if (pin->info->label == label) return pin;
    return nullptr;
}

void link(Node* from, std::string_view output, Node* to, std::string_view input) {
    Output_Pin* out = nullptr;
    // No break here: with duplicate labels the last output wins, while find_input returns the
    // first input.
    for (Output_Pin* pin : from->outputs)
        if (pin->info->label == output) out = pin;
    Input_Pin* in = find_input(to, input);
    // A failed ASSERT returns from link, but the calling test goes on.
    ASSERT_NE(out, nullptr) << output;
    ASSERT_NE(in, nullptr) << input;
    link_pin(out, in);
}

std::vector<std::string> tabs_of(Node* node) {
    std::vector<std::string> out;
    node->vtable->get_tabs(node, &out);
    return out;
}

std::vector<std::string> list_of(Node* node, std::string_view tab) {
    std::vector<std::string> out;
    node->vtable->get_parameters(node, tab, &out);
    return out;
}

Names concat(std::initializer_list<Names> parts) {
    Names all;
    for (const Names& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace graph_test
