#pragma once
// What the timeline's files share and nothing else relies on: unit and
// colour arithmetic, the time axis, and the project the panel edits.

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "app/ui/timeline/ui_timeline.h"
#include "app/ui/widgets/ui_widgets.h"
#include "graph/parameters.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/style.h"
#include "sim_setup/transforms.h"

namespace app {

struct App_State;

namespace timeline_detail {

using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Rect;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;


// A length in units as pixels at the current UI scale.
inline int32_t units(const qui2::Context& ctx, int32_t n) { return qui2::resolve_unit(ctx, qui2::Unit(n)); }

// A style colour with its alpha multiplied by `factor` (truncated) or
// divided by `divisor` (integer division).
inline qui2::Color alpha_times(qui2::Color c, double factor) {
    c.a = uint8_t(std::clamp(sim_setup::truncate_i32(double(c.a) * factor), 0, 255));
    return c;
}
inline qui2::Color alpha_over(qui2::Color c, int32_t divisor) {
    c.a = uint8_t(divisor > 0 ? c.a / divisor : c.a);
    return c;
}
// The draw list's rounding for corners of Corner_Radius on this rectangle.
inline float corner_rounding_of(const qui2::Context& ctx, qui2::Rect r) {
    return 2.0f * float(ctx.style.size(qui2::Size_Id::Corner_Radius)) / float(std::max(1, std::min(r.w, r.h)));
}
// A rounded outline of the rectangle, one scale unit thick.
inline void draw_rounded_outline(qui2::Context& ctx, qui2::Rect r, qui2::Color color) {
    qui2::add_rect_rounded_outline(qui2::window_layer(ctx), {float(r.x), float(r.y), float(r.w), float(r.h)}, color,
                                   corner_rounding_of(ctx, r), float(ctx.style.scale));
}
inline qui2::Color style_color(const qui2::Context& ctx, qui2::Color_Id id) { return ctx.style.color(id); }

// The column of time t on an axis whose time 0 lies at `left`, before the
// scroll: left + trunc(t x zoom x scale - scroll).
inline int32_t time_to_x(const qui2::Context& ctx, const Timeline_Context& tl, int32_t left, double t) {
    return left + sim_setup::truncate_i32(t * tl.zoom[0] * ctx.style.scale - tl.scroll[0]);
}

// The open project, or null before start-up made one.
Project* timeline_project();
// The configuration, or null.
Config* timeline_config();

// The rectangle the lanes of a row occupy right of the parameter column:
// from the clip rectangle's left edge plus the column to its right edge.
qui2::Rect lane_rect(const qui2::Context& ctx, qui2::Rect row);

// The node's colour on the timeline: its category's node colour (Text for
// the rest).
qui2::Color_Id node_category_color(const graph::Node* node);

// The widget options that let a value editor go past the bounds the
// parameter's bounds mode leaves open.
inline qui2::Widget_Opt parameter_bounds_options(graph::Parameter_Bounds_Mode mode) {
    switch (mode) {
    case graph::Parameter_Bounds_Mode::Unbounded:
        return qui2::Widget_Opt::Allow_Out_Of_Upper_Bounds | qui2::Widget_Opt::Allow_Out_Of_Lower_Bounds;
    case graph::Parameter_Bounds_Mode::Bound_Upper: return qui2::Widget_Opt::Allow_Out_Of_Lower_Bounds;
    case graph::Parameter_Bounds_Mode::Bound_Lower: return qui2::Widget_Opt::Allow_Out_Of_Upper_Bounds;
    case graph::Parameter_Bounds_Mode::Bounded: break;
    }
    return qui2::Widget_Opt::None;
}

// Takes the next layout cell and queues it again.
qui2::Rect peek_next(qui2::Context& ctx);

} // namespace timeline_detail
} // namespace app
