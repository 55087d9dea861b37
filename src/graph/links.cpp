// Pins and links: the linking rules, making and removing links, deleting
// pins, and the upstream walks.
//
// The walks keep a set of the nodes already visited: a graph read from a
// file may be a wide diamond, and revisiting shared nodes would make the
// walk exponential. The answers are the same as without the set.

#include <algorithm>
#include <unordered_set>

#include "graph/graph.h"
#include "graph/registry.h"

namespace graph {

namespace {

// `accepts_nothing` wins over the list, and an empty list means every kind is accepted, so
// clearing a list widens the pin instead of closing it.
bool accepts_kind(const Pin_Info* info, Node_Kind kind) {
    if (info->accepts_nothing) return false;
    if (info->compatible_types.empty()) return true;
    return std::find(info->compatible_types.begin(), info->compatible_types.end(), kind) != info->compatible_types.end();
}

Node_Kind kind_of(const Node* node) { return node->info->type; }

// Constant-time removal after the search, at the price of order: taking p out of [p, q, r] leaves
// [r, q]. No caller may rely on the order of a pin's links across an unlink.
template <class A, class B> void remove_swapping_last(std::vector<A*>& list, B* item, const char* missing) {
    auto it = std::find(list.begin(), list.end(), item);
    MV_ASSERT(it != list.end(), "%s", missing);
    *it = list.back();
    list.pop_back();
}

// Walks downstream from `a`, through outputs to the nodes they feed, until it meets `b`. A true
// answer ends the whole walk at once, so a node met again has either failed already or is still
// being explored; returning false for it also ends the walk on a cyclic graph.
bool node_upstream(const Node* a, const Node* b, std::unordered_set<const Node*>& visited) {
    if (a == b) return true;
    if (!visited.insert(a).second) return false; // already answered false
    for (const Output_Pin* pin : a->outputs)
        for (const Input_Pin* link : pin->links)
            if (node_upstream(link->parent, b, visited)) return true;
    return false;
}

// Walks the other way, from `node` back through its inputs. The pin itself is compared, not its
// node, so a link from another output of the same node does not count as a match.
bool pin_upstream(const Output_Pin* output, const Node* node, std::unordered_set<const Node*>& visited) {
    if (!visited.insert(node).second) return false;
    for (const Input_Pin* pin : node->inputs)
        for (const Output_Pin* link : pin->links) {
            if (link == output) return true;
            if (pin_upstream(output, link->parent, visited)) return true;
        }
    return false;
}

} // namespace

// The reason returned is that of the first rule broken. The graph walk comes last, so cheaper
// tests reject most pairs without it. `ignore_connection_limits` lifts the singleton rules only.
Link_Check can_link_pins(const Output_Pin* output, const Input_Pin* input, bool ignore_connection_limits) {
    if (std::find(output->links.begin(), output->links.end(), input) != output->links.end())
        return {false, "Connection already exists"};
    if (output->parent == input->parent) return {false, "Pins share the same parent"};
    if (!ignore_connection_limits) {
        if (input->info->singleton && !input->links.empty()) return {false, "Input can only have one connection"};
        if (output->info->singleton && !output->links.empty()) return {false, "Output can only have one connection"};
    }
    if (!accepts_kind(input->info, kind_of(output->parent))) return {false, "Node is not compatible with input pin"};
    if (!accepts_kind(output->info, kind_of(input->parent))) return {false, "Output pin is not compatible with node"};
    // The new link would lead from the output's node to the input's node, so it closes a cycle
    // exactly when the input's node already leads to the output's node. With A -> B -> C, linking
    // C to A is refused because A is upstream of C.
    if (is_node_upstream(input->parent, output->parent)) return {false, "Connection would result in a cycle"};
    return {true, {}};
}

// Linking to an occupied singleton pin replaces its link. The old links must go before the check,
// which would otherwise refuse the pair for its connection limit. Any other broken rule panics, so
// callers that are unsure ask `can_link_pins` first.
void link_pin(Output_Pin* output, Input_Pin* input) {
    if (!output || !input) return;
    if (output->info->singleton) unlink_all(output);
    if (input->info->singleton) unlink_all(input);
    Link_Check check = can_link_pins(output, input, false);
    if (!check.allowed) {
        MV_PANIC("Tried to connect unconnectable pins: %.*s - (%s -> %s)", int(check.reason.size()), check.reason.data(),
                 output->info->label.c_str(), input->info->label.c_str());
    }
    // Each link is stored on both pins; the walks and `unlink_pin` rely on the two lists agreeing.
    output->links.push_back(input);
    input->links.push_back(output);
}

void unlink_pin(Output_Pin* output, Input_Pin* input) {
    remove_swapping_last(output->links, input, "Output => Input link does not exist");
    remove_swapping_last(input->links, output, "Input => Output link does not exist");
}

// `unlink_pin` shrinks the list being emptied, so the loops take the last link afresh each time
// instead of iterating.
void unlink_all(Any_Pin_Ptr pin) {
    if (Input_Pin** in = std::get_if<Input_Pin*>(&pin)) {
        while (!(*in)->links.empty()) unlink_pin((*in)->links.back(), *in);
    } else if (Output_Pin** out = std::get_if<Output_Pin*>(&pin)) {
        while (!(*out)->links.empty()) unlink_pin(*out, (*out)->links.back());
    } else {
        MV_PANIC("unlink_all without a pin");
    }
}

// Unlinking comes first so that no other pin keeps a pointer to the deleted one. `info` is copied
// out before the delete because it is needed afterwards: a `unique` one belongs to this pin and is
// freed with it, any other is left alone.
void delete_pin(Any_Pin_Ptr pin) {
    const Pin_Info* info = nullptr;
    if (Input_Pin** in = std::get_if<Input_Pin*>(&pin)) {
        unlink_all(*in);
        info = (*in)->info;
        delete *in;
    } else if (Output_Pin** out = std::get_if<Output_Pin*>(&pin)) {
        unlink_all(*out);
        info = (*out)->info;
        delete *out;
    } else {
        MV_PANIC("delete_pin without a pin");
    }
    if (info && info->unique) delete info;
}

// Limits are respected here, so existing links are never replaced: a singleton pin takes the first
// compatible partner in the order of `nodes` and refuses the rest. Each check sees the links made
// before it, including for cycles.
void link_all_compatible_nodes(Any_Pin_Ptr pin, std::span<Node* const> nodes) {
    if (Output_Pin** out = std::get_if<Output_Pin*>(&pin)) {
        for (Node* node : nodes)
            for (Input_Pin* input : node->inputs)
                if (can_link_pins(*out, input, false).allowed) link_pin(*out, input);
    } else if (Input_Pin** in = std::get_if<Input_Pin*>(&pin)) {
        for (Node* node : nodes)
            for (Output_Pin* output : node->outputs)
                if (can_link_pins(output, *in, false).allowed) link_pin(output, *in);
    } else {
        MV_PANIC("link_all_compatible_nodes without a pin");
    }
}

bool is_pin_upstream_of_node(const Output_Pin* output, const Node* node) {
    std::unordered_set<const Node*> visited;
    return pin_upstream(output, node, visited);
}

// A node counts as upstream of itself.
bool is_node_upstream(const Node* a, const Node* b) {
    std::unordered_set<const Node*> visited;
    return node_upstream(a, b, visited);
}

std::vector<Node_Kind> get_pins_compatible_types(Any_Pin_Ptr pin, const Registry& registry) {
    const Pin_Info* info = nullptr;
    const Node* parent = nullptr;
    bool is_output = false;
    if (Input_Pin** in = std::get_if<Input_Pin*>(&pin)) {
        info = (*in)->info;
        parent = (*in)->parent;
    } else if (Output_Pin** out = std::get_if<Output_Pin*>(&pin)) {
        info = (*out)->info;
        parent = (*out)->parent;
        is_output = true;
    } else {
        MV_PANIC("get_pins_compatible_types without a pin");
    }
    if (info->accepts_nothing) return {};
    // An explicit list is the answer as it stands, without asking whether those types accept this
    // pin's node in return.
    if (!info->compatible_types.empty()) return info->compatible_types;
    std::vector<Node_Kind> result;
    const Node_Kind own = kind_of(parent);
    // A pin open to all kinds is answered from the other side: a type is offered if one of its
    // opposite pins names this node's kind. Opposite pins with an empty list do not count,
    // although `accepts_kind` would let them link.
    for (const Registry_Entry& entry : registry.node_registry) {
        const std::vector<Pin_Info>& opposite = is_output ? entry.info->inputs : entry.info->outputs;
        for (const Pin_Info& candidate : opposite) {
            const auto& list = candidate.compatible_types;
            if (std::find(list.begin(), list.end(), own) != list.end()) {
                result.push_back(entry.type);
                // One matching pin is enough; going on could list the type twice.
                break;
            }
        }
    }
    return result;
}

} // namespace graph
