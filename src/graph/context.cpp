// The graph context: adding and removing nodes, type limits, selection and
// drawing order, comment groups, and the graph-wide queries.

#include <algorithm>
#include <unordered_set>

#include "graph/graph.h"
#include "graph/registry.h"

namespace graph {

Graph_Context* new_context() { return new Graph_Context{}; }

// Accepts null. Frees the nodes, then the groups, then the context itself, so no node or group
// pointer taken from it may be used afterwards.
void delete_context(Graph_Context* context) {
    if (!context) return;
    while (!context->nodes.empty()) {
        Node* node = context->nodes.front();
        // The node leaves the list before it is freed, so the list never holds a dangling pointer
        // while delete_node runs.
        context->nodes.erase(context->nodes.begin());
        delete_node(node);
    }
    for (Group* group : context->groups) delete_group(group);
    delete context;
}

// Deletes no node or group. Whoever calls this must already hold pointers to them, since the lists
// go with the context.
void delete_context_except_elements(Graph_Context* context) { delete context; }

// Appends the node and puts it on top of the drawing order: with top_z_index at 4 the node gets 5.
// The selection is left alone, and check_node_type_limit is not consulted, so a caller that wants
// the limit kept must ask first.
Node* add_node_without_selecting(Graph_Context* context, Node_Kind kind, const Registry& registry) {
    Node* node = new_node(kind, registry);
    context->nodes.push_back(node);
    context->top_z_index += 1;
    node->z_index = context->top_z_index;
    return node;
}

// Finds the node by pointer and keeps the order of the others. With `delete_it` false the node
// stays alive and the caller must take care of it.
void remove_node(Graph_Context* context, Node* node, bool delete_it) {
    auto it = std::find(context->nodes.begin(), context->nodes.end(), node);
    MV_ASSERT(it != context->nodes.end(), "Node does not exist in node graph");
    context->nodes.erase(it);
    if (delete_it) delete_node(node);
}

void set_selected_node(Graph_Context* context, Node* node) {
    if (!node) {
        // An id of 0 stands for no selection.
        context->selected_node_id = 0;
        return;
    }
    context->selected_node_id = node->id;
    // A node already on top keeps its index, so selecting it repeatedly does not push the counter
    // up. With the top at 7, a node at 3 moves to 8, and selecting it again leaves both at 8.
    if (node->z_index != context->top_z_index) {
        context->top_z_index += 1;
        node->z_index = context->top_z_index;
    }
}

Limit_Check check_node_type_limit(const Graph_Context* context, Node_Kind kind, const Registry& registry) {
    const Node_Info* info = find_node_info(registry, kind);
    MV_ASSERT(info, "No descriptor registered for type %s", std::string(kind_info(kind).record_name).c_str());
    // Zero or a negative maximum means no limit.
    if (info->max_instances <= 0) return {};
    i64 count = 0;
    // Disabled nodes count too, unlike in get_nodes_of_type and get_single_node_of_type.
    for (const Node* node : context->nodes)
        if (node->info->type == kind) count++;
    // The check asks whether one more node would fit. With a maximum of 1, a count of 0 passes and
    // a count of 1 gives the message, worded without the plural "s".
    if (count < info->max_instances) return {};
    return {false, base::format("There can only be a maximum of %lld %s node%s", (long long)info->max_instances,
                                info->label.c_str(), info->max_instances == 1 ? "" : "s")};
}

Group* new_group() { return new Group{}; }

Group* add_group(Graph_Context* context) {
    Group* group = new_group();
    // The number is the count before the push plus one, so with two groups present the new one is
    // "Comment 3".
    group->comment = base::format("Comment %d", int(context->groups.size() + 1));
    context->groups.push_back(group);
    return group;
}

// Always frees the group, unlike remove_node, which leaves that to a flag. The pointer is invalid
// afterwards.
void remove_group(Graph_Context* context, Group* group) {
    auto it = std::find(context->groups.begin(), context->groups.end(), group);
    MV_ASSERT(it != context->groups.end(), "group does not exist in context");
    context->groups.erase(it);
    delete_group(group);
}

void delete_group(Group* group) { delete group; }

std::vector<Node*> get_nodes_of_type(const Graph_Context* context, Node_Kind kind) {
    std::vector<Node*> result;
    for (Node* node : context->nodes) {
        if (node->info->type != kind || !node_is_enabled(node)) continue;
        // The descriptor's type and the variant's tag must name the same kind, because the search
        // goes by the first while the node's own data is held under the second.
        MV_ASSERT(node->variant.tag == kind, "node of type %s carries the tag of %s",
                  std::string(kind_info(kind).record_name).c_str(),
                  std::string(kind_info(node->variant.tag).record_name).c_str());
        result.push_back(node);
    }
    return result;
}

// Returns null both when no enabled node of the kind exists and when there are two or more, so
// null alone does not tell which. Disabled nodes do not count: one enabled and one disabled node
// still give the enabled one.
Node* get_single_node_of_type(const Graph_Context* context, Node_Kind kind) {
    Node* found = nullptr;
    for (Node* node : context->nodes) {
        if (node->info->type != kind || !node_is_enabled(node)) continue;
        if (found) return nullptr;
        found = node;
    }
    return found;
}

namespace {
// Depth-first search that returns the first match in pin and link order. A disabled node ends its
// path, so nothing is found through it. The start node is tested as well and is returned when it
// has the wanted kind itself. The visited set also stops the search from circling in a graph with
// loops.
Node* search_connected(Node* node, Node_Kind kind, Node_Traversal_Direction direction, std::unordered_set<Node*>& visited) {
    if (!node || !node_is_enabled(node)) return nullptr;
    if (node->info->type == kind) return node;
    // A node already searched found nothing: its answer cannot change.
    if (!visited.insert(node).second) return nullptr;
    if (direction == Node_Traversal_Direction::Upstream) {
        for (Input_Pin* pin : node->inputs)
            for (Output_Pin* link : pin->links)
                if (Node* found = search_connected(link->parent, kind, direction, visited)) return found;
    } else if (direction == Node_Traversal_Direction::Downstream) {
        for (Output_Pin* pin : node->outputs)
            for (Input_Pin* link : pin->links)
                if (Node* found = search_connected(link->parent, kind, direction, visited)) return found;
    }
    return nullptr;
}

// Tests the output pins of both nodes, so a link in either direction counts. A path through a
// third node does not.
bool directly_linked(const Node* a, const Node* b) {
    for (const Output_Pin* pin : a->outputs)
        for (const Input_Pin* link : pin->links)
            if (link->parent == b) return true;
    for (const Output_Pin* pin : b->outputs)
        for (const Input_Pin* link : pin->links)
            if (link->parent == a) return true;
    return false;
}
} // namespace

Node* find_connected_node(Node* node, Node_Kind kind, Node_Traversal_Direction direction) {
    // The set is new for each search, because "found nothing" holds only for one kind and one
    // direction.
    std::unordered_set<Node*> visited;
    return search_connected(node, kind, direction, visited);
}

std::vector<std::string> get_all_graph_errors(const Graph_Context* context) {
    std::vector<std::string> errors;
    Node* simulation = get_single_node_of_type(context, Node_Kind::Simulation);
    Node* volume = get_single_node_of_type(context, Node_Kind::Volume);
    Node* scene = get_single_node_of_type(context, Node_Kind::Scene);
    Node* render = get_single_node_of_type(context, Node_Kind::Capture);
    Node* shading = get_single_node_of_type(context, Node_Kind::Shading);
    if (!simulation) errors.push_back("Create a \"Simulation\" node");
    if (!volume) errors.push_back("Create a \"Volume\" node");
    if (!scene) errors.push_back("Create a \"Scene\" node");
    if (!render) errors.push_back("Create a \"Render\" node");
    if (!shading) errors.push_back("Create a \"Shading\" node");
    // Link messages need both nodes, so a missing node is reported once and not again as a missing
    // link. An empty graph gives the five "Create" messages and nothing else.
    if (simulation && volume && !directly_linked(simulation, volume))
        errors.push_back("Connect the \"Simulation\" node to the \"Volume\" node");
    if (volume && scene && !directly_linked(volume, scene))
        errors.push_back("Connect the \"Volume\" node to the \"Scene\" node");
    if (scene && render && !directly_linked(scene, render))
        errors.push_back("Connect the \"Scene\" node to the \"Render\" node");
    if (scene && shading && !directly_linked(scene, shading))
        errors.push_back("Connect the \"Scene\" node to the \"Shading\" node");
    if (shading) {
        for (const Input_Pin* pin : shading->inputs) {
            // The pin is found by its label text, so renaming it in the descriptor would silently
            // switch this check off. Only the first match is looked at.
            if (pin->info->label != "Lights") continue;
            if (pin->links.empty()) errors.push_back("Connect a lighting node to the \"Shading\" node");
            break;
        }
    }
    return errors;
}

// The keys still belong to their lanes, so the result must not be freed and goes stale when a key
// is removed. Disabled nodes and automations are included.
std::vector<Key*> get_all_keys_from_graph(const Graph_Context* context) {
    std::vector<Key*> keys;
    for (const Node* node : context->nodes)
        for (const auto& [index, automation] : node->parameter_automation)
            for (const Lane& lane : automation.lanes)
                for (Key* key : lane.keys) keys.push_back(key);
    return keys;
}

} // namespace graph
