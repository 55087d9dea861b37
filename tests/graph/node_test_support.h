#pragma once
// Support for the tests of the node types' own procedures: the completed
// registry of the real node types, a small graph that frees its nodes, and
// the lists the procedures build.

#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"
#include "graph/registry.h"

namespace graph_test {

using namespace graph;

// The real node types, completed once for the whole binary.
const Registry& real_node_registry();

// Nodes of the real types; every node is deleted with the fixture.
struct Node_Set {
    std::vector<Node*> nodes;
    Node_Set() = default;
    Node_Set(const Node_Set&) = delete;
    Node_Set& operator=(const Node_Set&) = delete;
    ~Node_Set();

    Node* add(Node_Kind kind);
    template <class T> T* add() { return node_cast<T>(add(T::kind)); }
};

// Links the output pin labelled `output` of `from` to the input pin labelled `input` of `to`.
void link(Node* from, std::string_view output, Node* to, std::string_view input);
template <class A, class B> void link(A* from, std::string_view output, B* to, std::string_view input) {
    link(&from->node, output, &to->node, input);
}

Input_Pin* find_input(Node* node, std::string_view label);

// The node's own slots, asked directly.
std::vector<std::string> tabs_of(Node* node);
std::vector<std::string> list_of(Node* node, std::string_view tab);
template <class T> std::vector<std::string> tabs_of(T* record) { return tabs_of(&record->node); }
template <class T> std::vector<std::string> list_of(T* record, std::string_view tab) { return list_of(&record->node, tab); }

using Names = std::vector<std::string>;
Names concat(std::initializer_list<Names> parts);

} // namespace graph_test
