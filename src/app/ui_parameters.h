#pragma once
// The parameters panel and the node parameters view.

#include "qui2/panel_tree/panel_tree.h"
#include "qui2/qui.h"

namespace graph {
struct Node;
}

namespace app {

// The parameters panel section: called by the main frame with the docked panel
// tree, or with null while the panel is shown alone (it then fills the
// whole next layout cell).
void ui_parameters_section(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree);

// One node's parameters in the current window (the floating node-parameter
// windows).
void ui_parameters_node(qui2::Context& ctx, graph::Node& node);

} // namespace app
