#pragma once
// The node graph panel.

#include "qui2/panel_tree/panel_tree.h"
#include "qui2/qui.h"

namespace app {

// The graph panel section: called by the main frame with the docked panel
// tree, or with null while the panel is shown alone (it then fills the
// whole next layout cell).
void ui_graph_section(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree);

} // namespace app
