// The export region row of an Export: Image or Export: VDB node: the frame
// range as a bar on the time axis (dragged to move, resized by its right
// end), a duration box, and in the expanded mode a bar with one tick per
// exported frame and boxes for the frame count, stride and first frame.
//
// Frame by frame, the node's three fields go through working values in
// seconds (start, duration); the fields are written back only when a time
// changed, and made whole frames at the end of a drag.
//
// [SECTION] Rules
// [SECTION] Row

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/project.h"
#include "app/core/ui_state.h"
#include "app/ui/timeline/ui_timeline.h"
#include "app/ui/timeline/ui_timeline_internal.h"
#include "graph/node_simulation.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/widgets.h"

namespace app {

using namespace timeline_detail;

// [SECTION] Rules

Export_Region_Times export_region_times(const Export_Region_Fields& range, double frame_rate) {
    double& stride = *range.stride_frames;
    // The test is written negated because a NaN fails every comparison and so lands here too. The
    // repair goes straight into the node's field, so the later division by the stride in
    // export_region_write_back cannot be by zero.
    if (!(stride >= 1)) stride = 1; // also no number
    Export_Region_Times t;
    // A rate that is NaN, infinite or below 1 becomes 1, which keeps every division by rate
    // finite.
    t.rate = std::isfinite(frame_rate) ? std::max(frame_rate, 1.0) : 1.0;
    t.start = *range.first_frame / t.rate;
    // Each exported frame covers stride simulation frames: 120 frames with stride 2 at rate 60
    // last 120 * 2 / 60 = 4 s.
    t.duration = *range.num_frames * stride / t.rate;
    // The values as read are kept next to the working ones so that export_region_write_back can
    // tell an edited time from an untouched one.
    t.start_read = t.start;
    t.duration_read = t.duration;
    return t;
}

void export_region_move(Export_Region_Times& times, double delta) {
    // The region cannot start before time zero. A non-finite delta is dropped, since it would
    // otherwise end up in the node's field.
    if (std::isfinite(delta)) times.start = std::max(0.0, times.start + delta);
}

void export_region_resize(Export_Region_Times& times, double delta) {
    // The lower limit is four simulation frames, not four exported ones: at rate 60 it is about
    // 0.067 s, which with stride 2 leaves num_frames at 2.
    if (std::isfinite(delta)) times.duration = std::max(4 / times.rate, times.duration + delta);
}

// Inverse of export_region_times. While a drag runs, the fields may hold fractions, and the next
// frame reads them back; rounding on every frame would swallow slow drags, since a step of 0.01 s
// at rate 60 is only 0.6 frames. Hence round is passed as true only when a drag ends.
void export_region_write_back(const Export_Region_Fields& range, const Export_Region_Times& times, bool round) {
    // The exact comparison is intended: an untouched time leaves its field alone, so converting to
    // seconds and back cannot make the stored value drift.
    if (times.start != times.start_read) *range.first_frame = times.start * times.rate;
    if (times.duration != times.duration_read) *range.num_frames = times.duration * times.rate / *range.stride_frames;
    // Both fields are rounded, whichever of them the drag changed.
    if (round) {
        *range.first_frame = double(sim_setup::round_half_away(*range.first_frame));
        *range.num_frames = double(sim_setup::round_half_away(*range.num_frames));
    }
}

// The loop region is stored as start and end in seconds, not as start and duration.
void export_region_set_loop(Project& project, const Export_Region_Times& times) {
    project.settings.loop_region[0] = times.start;
    project.settings.loop_region[1] = times.start + times.duration;
    project.settings.loop = true;
}

void export_region_toggle_loop(Project& project, const Export_Region_Times& times) {
    const double* region = project.settings.loop_region;
    // Exact equality works because export_region_set_loop stores these same expressions and the
    // times are derived anew from unchanged fields. If the region has moved since, the test fails
    // and the loop is set to the new place instead of being turned off.
    if (project.settings.loop && region[0] == times.start && region[1] == times.start + times.duration)
        project.settings.loop = false;
    else
        export_region_set_loop(project, times);
}

// [SECTION] Row

namespace {

// Fetched through get_state_object, so the toggle's value outlasts the frame while the rest of the
// row is rebuilt.
struct Region_State {
    bool expanded = false;
};

// Edits the node's fields directly and bypasses the working times, so it has to run after the
// write-back. A change shows in the bar on the next frame: raising the stride from 2 to 3 keeps
// 120 frames but stretches 4 s to 6 s at rate 60.
void frame_editor(qui2::Context& ctx, Rect cell, const Export_Region_Fields& range) {
    const int32_t inset = units(ctx, 2);
    qui2::push_layout(ctx, {cell.x, cell.y + inset, cell.w, std::max(0, cell.h - 2 * inset)});
    qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    // Three cells per box: the label, the number box, and an empty one that the layout_next at the
    // end of the loop uses up. Without that call the next label would land in the wrong column.
    qui2::layout_row(ctx, {0, 80, 40}, {20});
    struct Box {
        std::string_view label, id;
        double* field;
        double min, max;
    };
    const Box boxes[] = {
        {"Frames:", "##frames", range.num_frames, 1, 2048},
        {"Stride:", "##stride-frame", range.stride_frames, 1, 2048},
        {"First Frame:", "##first-frame", range.first_frame, 0, 1000000},
    };
    for (const Box& b : boxes) {
        qui2::label(ctx, b.label);
        // The rounding below runs on every frame, edited or not, so the fields stay whole numbers
        // while the expanded mode is open.
        qui2::number_box(ctx, b.id, b.field, b.min, b.max, "f", "%.0f");
        *b.field = double(sim_setup::round_half_away(*b.field));
        qui2::layout_next(ctx);
    }
    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);
}

// Changes only the working times; the caller writes them back afterwards. The flag released comes
// in holding the bar's own result, and the end of a handle drag is added to it.
void normal_bar(qui2::Context& ctx, Timeline_Context& tl, const Export_Region_Fields& range, Export_Region_Times& times,
                const qui2::Control& bar, bool& released) {
    // Seconds per screen pixel, the reciprocal of the scale that places the bar. With zoom 100 and
    // style scale 2, a mouse step of 10 pixels is 0.05 s.
    const double per_pixel = 1.0 / ctx.style.scale / tl.zoom[0];
    if (ctx.active_id == bar.id) export_region_move(times, ctx.io.mouse_delta.x * per_pixel);

    const Rect r = bar.rect;
    // The handle takes at most half the bar, so a very narrow bar can still be grabbed on its left
    // side and moved.
    const int32_t m = std::min(units(ctx, 8), r.w / 2);
    const Rect handle{r.x + r.w - m, r.y, m, r.h};
    const uint64_t handle_id = qui2::get_id(ctx, "#resize_handle");
    const Control_Result h = qui2::update_control(ctx, handle_id, handle, Widget_Opt::None);
    const bool handle_lit = has(h, Control_Result::Hover_Enter) || ctx.active_id == handle_id;
    if (handle_lit) ctx.io.mouse_cursor = qui2::Mouse_Cursor::Horizontal_Resize;
    if (ctx.active_id == handle_id) export_region_resize(times, ctx.io.mouse_delta.x * per_pixel);
    released = released || has(h, Control_Result::Deactivate);

    const double b = handle_lit ? 0.25 : 0.2;
    const double num = *range.num_frames;
    int32_t capped = r.w;
    // Splits the bar where the cap ends the export: width 300, cap 50 and 200 frames give 75
    // pixels in the accent colour and the rest fainter. The condition also ensures num is above
    // zero before the division. A cap of zero or less means no split.
    if (range.frame_cap > 0 && range.frame_cap < num) capped = sim_setup::truncate_i32(r.w * range.frame_cap / num);
    qui2::push_clip_rect(ctx, r, true);
    qui2::draw_rect(ctx, {r.x, r.y, capped, r.h}, alpha_times(style_color(ctx, Color_Id::Dynamic_Accent), b));
    qui2::draw_rect(ctx, {r.x + capped, r.y, r.w - capped, r.h}, alpha_times(style_color(ctx, Color_Id::Text), b * 0.5));
    qui2::pop_clip_rect(ctx);

    if (qui2::mouse_over(ctx, r)) {
        Ui_State& ui = ui_state();
        ui.status_bar_items.clear();
        add_status_bar_item("Shift+Click", "Toggle Looping Export Region");
        ui.status_bar_locked = true;
    }
}

void expanded_bar(qui2::Context& ctx, const qui2::Control& bar) {
    const Rect r = bar.rect;
    const float rounding = corner_rounding_of(ctx, r);
    qui2::draw_rect_rounded(ctx, r, style_color(ctx, Color_Id::Background3), rounding, qui2::ALL_CORNERS);
    if (has(bar.result, Control_Result::Hover_Enter))
        qui2::draw_rect(ctx, {ctx.io.mouse_pos.x, r.y, units(ctx, 1), r.h},
                        alpha_times(style_color(ctx, Color_Id::Dimmer), 0.3));
}

void expanded_ticks_and_tooltip(qui2::Context& ctx, const Export_Region_Fields& range, const Export_Region_Times& times,
                                double frame_rate, Rect bar, Rect lane) {
    const double num = *range.num_frames;
    // Bounds the loop at 1048576 ticks however large the field is; normally the break at the right
    // edge ends it much sooner.
    const int64_t n = std::min<int64_t>(sim_setup::truncate(num), 1 << 20);
    // The floor of 1 avoids a division by zero when there are no frames.
    const double step = bar.w / std::max(num, 1.0);
    // The caller has already popped the lane's clip rect, so the visible part of the bar is worked
    // out again here. It comes out negative when the bar is scrolled out of the lane, hence the
    // max with 0 below.
    const int32_t left = std::max(bar.x, lane.x);
    const int32_t right = std::min(bar.x + bar.w, lane.x + lane.w);
    qui2::push_clip_rect(ctx, {left, bar.y, std::max(0, right - left), bar.h}, true);
    const qui2::Color tick = alpha_times(style_color(ctx, Color_Id::Dynamic_Accent), 0.3);
    for (int64_t j = 0; j < n; j++) {
        // Computed from j each time rather than summed, so truncation errors do not add up. With
        // 120 frames on 300 pixels the step is 2.5 and tick 3 falls at offset 7.
        const int32_t x = bar.x + sim_setup::truncate_i32(double(j) * step);
        if (x > right) break;
        qui2::draw_rect(ctx, {x, bar.y, units(ctx, 1), bar.h}, tick);
    }
    qui2::pop_clip_rect(ctx);

    // The width test guards the division by bar.w below.
    if (!qui2::mouse_over(ctx, bar) || bar.w <= 0) return;
    ctx.last_rect = {ctx.io.mouse_pos.x, bar.y, 1, bar.h};
    const bool began = qui2::begin_tooltip(ctx, {}, false, false);
    if (!began) return;
    qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    qui2::layout_row(ctx, {46, 60}, {});
    // Time since the start of the region, not on the time axis. Halfway along 120 frames with
    // stride 2 at rate 60 it is 2 s, and the frame shown is simulation frame 120, not exported
    // frame 60.
    const double t = double(ctx.io.mouse_pos.x - bar.x) / bar.w * num * *range.stride_frames / times.rate;
    char text[64];
    qui2::push_color(ctx, Color_Id::Text, style_color(ctx, Color_Id::Text_Dim));
    qui2::label_with_line(ctx, "Time");
    qui2::pop_color(ctx);
    std::snprintf(text, sizeof text, "%.3f s", t);
    qui2::label(ctx, text);
    qui2::push_color(ctx, Color_Id::Text, style_color(ctx, Color_Id::Text_Dim));
    qui2::label_with_line(ctx, "Frame");
    qui2::pop_color(ctx);
    std::snprintf(text, sizeof text, "%.3f", double(sim_setup::round_half_away(t * frame_rate)));
    qui2::label(ctx, text);
    qui2::pop_size(ctx);
    qui2::end_tooltip(ctx, began);
}

} // namespace

// The order matters: the fields become times, the duration box and the drag change the times, the
// write-back stores them, and only then do the ticks and number boxes use the fields. The bar is
// placed before the drag is applied, so a drag moves it on the next frame.
void ui_timeline_animation_region(qui2::Context& ctx, Timeline_Context& tl, graph::Node* simulation,
                                  const Export_Region_Fields& range) {
    Project* project = timeline_project();
    // Without a simulation node the region is measured at 60 frames per second.
    const double f = simulation ? graph::node_cast<graph::Node_Simulation>(simulation)->timestep : 60.0;
    Export_Region_Times times = export_region_times(range, f);
    Region_State& state = *qui2::get_state_object<Region_State>(ctx, qui2::get_id(ctx, "#region_state_id")).first;

    // The list column.
    if (state.expanded) qui2::layout_row(ctx, {}, {110});
    // Read before the cell is consumed, because both the nested layout and the lane are built from
    // it.
    const Rect row = peek_next(ctx);
    qui2::draw_rect(ctx, qui2::layout_next_visible(ctx), style_color(ctx, Color_Id::Background2));
    qui2::layout_next(ctx);
    const int32_t divider = ctx.style.size(Size_Id::Divider);
    qui2::push_layout(ctx, {row.x, row.y + divider, row.w, std::max(0, row.h - 2 * divider)});
    qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    // Label, curve toggle, gap, duration box and two empty cells; the bare layout_next calls below
    // step over the unused ones.
    qui2::layout_row(ctx, {0, 22, 4, 80, 20, 20}, {20});
    qui2::label(ctx, "Duration");
    qui2::push_color(ctx, Color_Id::Widget,
                     state.expanded ? style_color(ctx, Color_Id::Selected) : qui2::Color{0, 0, 0, 0});
    qui2::icon_toggle(ctx, "##toggle_curve", &state.expanded, "animation_curve_mode", "animation_curve_mode_active",
                      Widget_Opt::Hand_Cursor | Widget_Opt::No_Highlight);
    qui2::pop_color(ctx);
    qui2::tooltip(ctx, "Toggle Curve Editor", {}, false, false);
    qui2::layout_next(ctx);
    qui2::push_color(ctx, Color_Id::Widget, alpha_times(style_color(ctx, Color_Id::Dynamic_Accent), 0.07));
    // The box works on a copy, so the duration changes only when the box reports a change.
    double duration = times.duration;
    if (has(time_box(ctx, "#time_text", &duration), Control_Result::Change)) times.duration = duration;
    qui2::pop_color(ctx);
    qui2::layout_next(ctx);
    qui2::layout_next(ctx);
    qui2::layout_row(ctx, {0}, {0});
    // Reserved while this nested layout is still open; frame_editor fills it at the end, after the
    // write-back.
    const Rect editor_cell = qui2::layout_next(ctx);
    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);

    // The lane and the bar.
    const Rect lane = lane_rect(ctx, row);
    qui2::push_clip_rect(ctx, lane, true);
    const double pps = tl.zoom[0] * ctx.style.scale;
    // Seconds to lane pixels: at 200 pixels per second with scroll 30, a start of 0.5 s gives 70.
    // The end is converted on its own, and the width is the difference.
    const int32_t x0 = sim_setup::truncate_i32(pps * times.start - tl.scroll[0]);
    const int32_t x1 = sim_setup::truncate_i32((times.start + times.duration) * pps - tl.scroll[0]);
    const int32_t inset = units(ctx, 4);
    const Rect bar_rect{lane.x + x0, lane.y + inset, std::max(0, x1 - x0), std::max(0, lane.h - 2 * inset)};
    qui2::layout_push_rect(qui2::get_layout(ctx), bar_rect);
    const qui2::Control bar = qui2::get_control(ctx, "#animation_region");
    bool released = has(bar.result, Control_Result::Deactivate);

    if (has(bar.result, Control_Result::Hover_Enter) && ctx.io.mouse_pressed == qui2::bit(qui2::Mouse_Button::Right))
        qui2::open_popup_at_mouse(ctx, "#context_menu");
    const bool began = qui2::begin_popup(ctx, "#context_menu");
    // The project is tested last, so the menu item still appears when there is none and merely has
    // no effect.
    if (began && has(qui2::menu_item(ctx, "Set Loop Region Here", {}, {},
                                     Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners),
                     Control_Result::Submit) &&
        project)
        export_region_set_loop(*project, times);
    qui2::end_popup(ctx, began);

    // In the expanded mode this call is skipped, so the bar can be neither moved nor resized
    // there.
    if (!state.expanded) normal_bar(ctx, tl, range, times, bar, released);
    if (!state.expanded && project && has(bar.result, Control_Result::Click) &&
        ctx.io.modifiers == qui2::bit(qui2::Modifier_Key::Shift))
        export_region_toggle_loop(*project, times);
    else expanded_bar(ctx, bar);

    ctx.last_rect = bar.rect;
    qui2::pop_clip_rect(ctx);
    // Returns to the normal row height, since the 110 set above is meant for this row alone.
    if (state.expanded) qui2::layout_row(ctx, {}, {Unit(Size_Id::Height)});

    // Has to follow every change to the times and precede the code below, which reads or edits the
    // fields themselves.
    export_region_write_back(range, times, released);

    if (state.expanded) {
        // Drawn before the number boxes can alter the fields, so the ticks match the bar placed in
        // this frame.
        expanded_ticks_and_tooltip(ctx, range, times, f, bar.rect, lane);
        frame_editor(ctx, editor_cell, range);
    }
}

} // namespace app
