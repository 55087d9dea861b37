// The built-in node types, laid down in registry order. Each type's record
// lives in graph/node_<kind>.h and its descriptor in a registry_<group>.cpp;
// this list is the one place that registers them.

#include "graph/registry_nodes.h"

namespace graph {

void build_node_types(Registry& registry) {
    register_pointer_type<Node>(registry);
}

} // namespace graph
