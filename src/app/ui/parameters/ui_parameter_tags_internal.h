#pragma once
// The rows and inputs the tag widgets share.

#include <span>
#include <string>
#include <string_view>

#include "qui2/qui.h"
#include "qui2/style.h"
#include "app/ui/widgets/ui_widgets.h"

namespace app {

// A row of four cells (14, 184, 4, 418 units): indent, the label with a
// line (hoverable as "#label" for a following tooltip), a gap; the next
// cell is the value cell.
void ui_parameters_tag_row(qui2::Context& ctx, std::string_view label);
void ui_parameters_tag_row_no_label(qui2::Context& ctx);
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
