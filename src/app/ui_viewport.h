#pragma once
// The viewport panel: its tabs, menu bar and the rendered image.

#include "qui2/panel_tree/panel_tree.h"
#include "qui2/qui.h"
#include <string_view>

namespace app {

// The viewport panel section: called by the main frame with the docked panel
// tree, or with null while the panel is shown alone (it then fills the
// whole next layout cell).
void ui_viewport_section(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree);

// The viewport's menu bar in the next layout cell.
void ui_viewport_menu_bar(qui2::Context& ctx);
// The viewport image in the next layout cell; the floating viewport
// passes "viewport".
void ui_viewport_render(qui2::Context& ctx, std::string_view name);

} // namespace app
