#pragma once
// Composite widgets of the application shared by several windows and
// panels: a file path box with a browse button and a searchable list of
// names with a check box each.
// None keeps state of its own; edit state, scroll and ids live in the
// toolkit context.

#include <span>
#include <string>
#include <string_view>

#include "qui2/qui.h"

namespace app {

// Reals in the panels' number fields are shown with three decimals (1.5
// shows 1.500), so a dragged value keeps a short, steady width.
inline constexpr std::string_view REAL_FORMAT = "%.3f";

// Where the file dialog of a path box opens: the path split after its
// last '/' or '\', never into its volume prefix (a drive letter and colon,
// or the server and share of a network path). The directory keeps the
// separator; with no separator after the prefix the directory is the
// prefix (possibly empty) and the rest is the file name.
struct Path_Split {
    std::string directory;
    std::string file_name;
};
Path_Split split_dialog_path(std::string_view path);

// A path text box (right-aligned, keyed on the address of `path`, so two
// boxes on different strings never share edit state) and a browse button
// that opens the file dialog in the path's directory (`default_directory`
// while the path is empty). A chosen file replaces the text and adds
// Submit to the result. `filters` are pairs (description, pattern);
// `filter_index`, when given, receives the chosen filter. The default
// extension is passed in save mode only.
qui2::Control_Result ui_file_path_input(qui2::Context& ctx, std::string* path, std::string_view title,
                                        std::span<const std::string> filters, int* filter_index,
                                        std::string_view default_extension, const std::string& default_directory,
                                        bool save);

struct List_Selector_Item {
    std::string name;
    bool selected = false;
};
// The names that `filter` matches, one striped row with a check box each,
// in a scrolling panel named `panel_name` over the next layout cell;
// "No items matched the search text" when none does. Rows are keyed by
// index, so equal names toggle independently.
void ui_list_selector(qui2::Context& ctx, std::string_view panel_name, std::span<List_Selector_Item> items,
                      std::string_view filter);

// The empty-state notice's frame, `ui_error_row_layout`, is declared with
// the viewport (app/ui/viewport/ui_viewport.h), its first user.

} // namespace app
