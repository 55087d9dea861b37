// The widgets of the tag entries of node parameter lists: entries that
// begin with '#' name a custom widget instead of a parameter.

#include "app/ui/parameters/ui_parameter_tags.h"
#include "app/ui/parameters/ui_parameters_internal.h"

namespace app {

void ui_parameters_param_tag(qui2::Context& ctx, graph::Node& node, std::string_view tag) {
    ui_parameter_tag_dispatch(ctx, node, tag);
}

} // namespace app
