#pragma once
// The "Set Parameter Bounds" popup of one parameter, shared by the
// parameters panel's rows and the timeline's lanes: a minimum and a maximum
// box, each with its reset and the default shown beside it, and "Reset
// Bounds Override". Its edits become the node's bounds override.

#include <array>
#include <cstdint>
#include <string_view>

#include "qui2/qui.h"

namespace graph {
struct Node;
}

namespace app {

// Opened at the mouse (qui2::open_popup_at_mouse with the title, in the
// caller's id scope) and drawn every frame by the same caller; it draws only
// while open.
inline constexpr std::string_view BOUNDS_POPUP_TITLE = "Set Parameter Bounds";
void ui_parameter_bounds_popup(qui2::Context& ctx, std::string_view title, graph::Node* node, int64_t index);
// Whether a parameter takes a bounds override: plain reals and real vectors.
bool parameter_offers_bounds(const graph::Node* node, int64_t index);
// One frame of the popup's write-back: the pair at the start of the frame
// and after the user's edits.
void apply_bounds_edit(graph::Node* node, int64_t index, std::array<double, 2> before, std::array<double, 2> after);

} // namespace app
