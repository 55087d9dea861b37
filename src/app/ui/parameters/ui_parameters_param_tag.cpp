// The widgets of the tag entries of node parameter lists: entries that
// begin with '#' name a custom widget instead of a parameter.

#include "app/ui/parameters/ui_parameter_tags.h"
#include "app/ui/parameters/ui_parameters_internal.h"
#include "qui2/layout.h"

namespace app {

const graph::Node* tag_rows_node = nullptr;

void ui_parameters_param_tag(qui2::Context& ctx, graph::Node& node, std::string_view tag) {
    const graph::Node* outer = tag_rows_node;
    tag_rows_node = &node;
    ui_parameter_tag_dispatch(ctx, node, tag);
    tag_rows_node = outer;
}

int32_t tag_row_name_width(qui2::Context& ctx) {
    return tag_rows_node ? parameter_name_width(ctx, *tag_rows_node) : qui2::resolve_unit(ctx, PARAMETER_NAME_UNITS);
}

} // namespace app
