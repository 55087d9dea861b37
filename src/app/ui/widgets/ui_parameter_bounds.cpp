/*
 * Lets the user override the range of a real-valued parameter and stores the result in its node.
 * While open, the popup reads the current pair each frame, lets the boxes and reset buttons change
 * a local copy, and hands both pairs to apply_bounds_edit, the one place here that writes. That
 * function acts only on a difference between them, and a return to the parameter's defaults
 * removes the override if the node can store those defaults unchanged.
 */
#include "app/ui/widgets/ui_parameter_bounds.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/ui/widgets/ui_widgets.h"
#include "base/context.h"
#include "graph/graph.h"
#include "graph/parameters.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Unit;
using qui2::Widget_Opt;

bool parameter_offers_bounds(const graph::Node* node, int64_t index) {
    const size_t tag = graph::parameter_info(node, index).default_value.index();
    return tag == graph::value_tag<double> || tag == graph::value_tag<graph::Vec2> ||
           tag == graph::value_tag<graph::Vec3> || tag == graph::value_tag<graph::Vec4>;
}

void apply_bounds_edit(graph::Node* node, int64_t index, std::array<double, 2> before, std::array<double, 2> after) {
    // Only an edit writes: an untouched popup must not rewrite keys each frame.
    if (after == before) return;
    // An inverted, empty or non-numeric range has no normalised form; keys
    // re-normalised into it would turn into NaN. It is kept in the boxes only.
    if (!std::isfinite(after[0]) || !std::isfinite(after[1]) || !(after[0] < after[1])) return;
    const std::array<double, 2> defaults = graph::parameter_info(node, index).bounds;
    if (after != defaults) {
        graph::set_parameter_bounds_override(node, index, after);
        return;
    }
    // With no override in place the defaults are already in force, so there is nothing to write.
    if (!node->bounds_overrides.contains(index)) return;
    // The defaults go through the setter before the entry is erased, so that keys are normalised
    // to them first. The returned pair is what was stored, and only if it equals the defaults may
    // the override go.
    const std::array<double, 2> stored = graph::set_parameter_bounds_override(node, index, defaults);
    if (stored == defaults) {
        node->bounds_overrides.erase(index);
        return;
    }
    // Reached when the setter stored a pair other than the defaults. The override then stays, and
    // the parameter's numbers, at most four, are pulled into it: with 0 and 5 stored, a 7 becomes
    // 5.
    std::array<double*, 4> fields{};
    const int n = graph::parameter_number_fields(node, index, fields);
    for (int i = 0; i < n; i++) *fields[size_t(i)] = std::clamp(*fields[size_t(i)], stored[0], stored[1]);
}

void ui_parameter_bounds_popup(qui2::Context& ctx, std::string_view title, graph::Node* node, int64_t index) {
    if (!qui2::begin_window(ctx, title, {}, Widget_Opt::Popup | Widget_Opt::Size_To_Content | Widget_Opt::Closed)) return;
    const graph::Parameter_Info& info = graph::parameter_info(node, index);
    const std::array<double, 2> defaults = info.bounds;
    const std::array<double, 2> before = graph::get_parameter_bounds(node, index);
    std::array<double, 2> pair = before;
    const bool clamp_lower = info.bounds_mode == graph::Parameter_Bounds_Mode::Bounded ||
                             info.bounds_mode == graph::Parameter_Bounds_Mode::Bound_Lower;
    const bool clamp_upper = info.bounds_mode == graph::Parameter_Bounds_Mode::Bounded ||
                             info.bounds_mode == graph::Parameter_Bounds_Mode::Bound_Upper;
    const std::string_view labels[] = {"Min:", "Max:"};
    const std::string_view boxes[] = {"#lower", "#upper"};
    const std::string_view resets[] = {"reset_lower", "reset_upper"};
    const bool clamps[] = {clamp_lower, clamp_upper};
    qui2::layout_row(ctx, {Unit(44), Unit(110), Unit(22), Unit(120)}, {});
    for (size_t end = 0; end < 2; end++) {
        qui2::draw_control_text(ctx, qui2::layout_next(ctx), labels[end], ctx.style.color(Color_Id::Text_Dim),
                                qui2::Font_Id::Font, Widget_Opt::None);
        qui2::number_box(ctx, boxes[end], &pair[end], 0, 0, info.unit, REAL_FORMAT, Widget_Opt::None);
        // For a bounded parameter with defaults 0 and 1, typing -2 gives 0. The order test is
        // needed because std::clamp is undefined when the low end exceeds the high one.
        if (clamps[end] && defaults[0] <= defaults[1]) pair[end] = std::clamp(pair[end], defaults[0], defaults[1]);
        Widget_Opt reset_opts = Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame | Widget_Opt::No_Highlight |
                                Widget_Opt::Text_Align_Center;
        if (pair[end] == defaults[end]) reset_opts |= Widget_Opt::No_Interact;
        if (has(qui2::button(ctx, base::format("###%s", std::string(resets[end]).c_str()), "reset", reset_opts),
                Control_Result::Submit))
            pair[end] = defaults[end];
        qui2::draw_control_text(ctx, qui2::layout_next(ctx),
                                base::format("Default: %.3f %s", defaults[end], info.unit.c_str()),
                                ctx.style.color(Color_Id::Text_Dim), qui2::Font_Id::Font, Widget_Opt::None);
    }
    qui2::layout_row(ctx, {Unit(0)}, {Unit(1)});
    qui2::layout_next(ctx);
    qui2::layout_row(ctx, {Unit(0), Unit(146)}, {Unit(32)});
    // The empty cell takes the remaining width and so pushes the button to the right edge.
    qui2::layout_next(ctx);
    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Bold)]);
    // Changes only the local pair, so this reset passes through the same checks and write as a
    // typed edit.
    if (has(qui2::button(ctx, "Reset Bounds Override", {}, Widget_Opt::Hand_Cursor | Widget_Opt::Text_Align_Center),
            Control_Result::Submit))
        pair = defaults;
    qui2::pop_font(ctx);
    apply_bounds_edit(node, index, before, pair);
    qui2::end_window(ctx);
}

} // namespace app
