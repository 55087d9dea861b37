// The widgets of the tag entries of node parameter lists: entries that
// begin with '#' name a custom widget instead of a parameter.

#include "app/ui_parameters_internal.h"

namespace app {

// Every tag is dispatched from here. No tag has a widget yet: the entry
// keeps its place in the list (and its tour anchor) and draws nothing.
void ui_parameters_param_tag(qui2::Context&, graph::Node&, std::string_view) {}

} // namespace app
