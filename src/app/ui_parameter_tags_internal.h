#pragma once
// The rows and inputs the tag widgets share.

#include <span>
#include <string>
#include <string_view>

#include "qui2/qui.h"
#include "qui2/style.h"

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

// A path text box and a browse icon in the next cell. Submit when the path
// was committed: Return in the box, or a file chosen in the dialog (which
// writes the chosen filter's index when `filter_index` is given).
qui2::Control_Result ui_file_path_input(qui2::Context& ctx, std::string* path, std::string_view title,
                                        std::span<const std::string> filters, int64_t* filter_index,
                                        std::string_view default_name, std::string_view directory, bool save);

// One row of a check list.
struct List_Item {
    std::string name;
    bool selected = false;
};
// Whether an item shows for the search text (empty: every item).
bool list_item_matches(std::string_view name, std::string_view search);
// A scrolling list of check boxes in the next cell, one per item whose name
// matches `search`; "No items matched the search text" when none does.
void ui_list_checks(qui2::Context& ctx, std::string_view id, std::span<List_Item> items, std::string_view search);
// A search box over such a list, both in the next cell.
void ui_list_selector(qui2::Context& ctx, std::string_view id, std::span<List_Item> items, std::string* search);

} // namespace app
