#pragma once
// The parameters panel and the node parameters view.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qui2/panel_tree/panel_tree.h"
#include "qui2/qui.h"

namespace graph {
struct Node;
}

namespace app {

// A request to scroll to one parameter row of the active node and flash it
// (the parameter palette fills it, the node view consumes `scroll_pending`).
struct Parameter_Highlight {
    bool scroll_pending = false;
    int64_t parameter_index = -1;
    double start_time = 0; // UI clock of the request, seconds
};
extern Parameter_Highlight parameter_highlight;

// The search text of the parameters section; shared by the Node Details
// views and the Favorites and Timeline lists.
extern std::string parameters_search_text;

// The parameters panel section: called by the main frame with the docked panel
// tree, or with null while the panel is shown alone (it then fills the
// whole next layout cell).
void ui_parameters_section(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree);

// One node's parameters in the current window (the floating node-parameter
// windows and the panel). Returns the entries of the node's current tab.
std::vector<std::string> ui_parameters_node(qui2::Context& ctx, graph::Node& node);


// The floating node-parameter windows: every open window named
// "<node title>###parameters:<node id>" shows that node. Called by the main
// window after its panels, outside the root window.


} // namespace app
