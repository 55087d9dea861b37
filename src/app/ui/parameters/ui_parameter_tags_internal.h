#pragma once
// The rows and inputs the tag widgets share.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/core/config.h"
#include "app/ui/widgets/ui_widgets.h"
#include "qui2/qui.h"
#include "qui2/style.h"

namespace graph {
struct Node;
}

namespace app {

// The buttons of the tag widgets.
inline constexpr qui2::Widget_Opt TAG_BUTTON_OPTS = qui2::Widget_Opt::Text_Align_Center | qui2::Widget_Opt::Hand_Cursor;
// Where a tag's file dialog opens: the folder last used for the type, else
// the working folder; and the folder of a chosen path remembered for it.
std::string tag_start_directory(Last_Directory_Type type);
void tag_remember_directory(Last_Directory_Type type, std::string_view path);
// The pulsing highlight over the button just drawn in `r` (ctx's time).
void draw_tag_pulse(qui2::Context& ctx, qui2::Rect r);
// The index of the node's parameter `name`; the name must exist.
int64_t tag_parameter_index(graph::Node& node, std::string_view name);

// A row of four cells (14, 184, 4, 418 units): indent, the label with a
// line (hoverable as "#label" for a following tooltip), a gap; the next
// cell is the value cell.
void ui_parameters_tag_row(qui2::Context& ctx, std::string_view label);
void ui_parameters_tag_row_no_label(qui2::Context& ctx);
// One value cell continuing a tag row's line: `units` wide, or what the
// line leaves when that is less, so a path box and its folder button stay
// inside the panel.
void tag_value_row(qui2::Context& ctx, int32_t units);
// One line of text in the next cell.
void ui_parameters_tag_value_text(qui2::Context& ctx, std::string_view text, qui2::Color_Id color);
// A tag row with the rest of the tag as text when the tag has the prefix.
bool ui_parameters_tag_text(qui2::Context& ctx, std::string_view prefix, std::string_view tag, qui2::Color_Id color);

using List_Item = List_Selector_Item;
// Whether an item shows for the search text (empty: every item).
bool list_item_matches(std::string_view name, std::string_view search);
// A search box over a check list of the items, both in the next cell.
void ui_list_selector_with_search(qui2::Context& ctx, std::string_view id, std::span<List_Item> items,
                                  std::string* search);

} // namespace app
