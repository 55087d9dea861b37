#pragma once
// The descriptors of the built-in node types, one procedure per type, each
// defined in a registry_<group>.cpp; `build_node_types` registers them.

#include "graph/registry.h"

namespace graph {} // namespace graph
