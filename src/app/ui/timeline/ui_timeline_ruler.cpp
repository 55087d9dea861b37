// The time axis above the timeline body: the scroll bar over the keyed
// time range, the ruler in seconds or frames, and the loop region over the
// ruler's lower edge with its drags, tooltips and "Edit Loop Region"
// window.
//
// [SECTION] Loop region rules
// [SECTION] Scroll bar and ruler
// [SECTION] Loop region widget

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/config.h"
#include "app/core/project.h"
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
#include "qui2/window.h"

namespace app {

using namespace timeline_detail;

// [SECTION] Loop region rules

double timeline_max_key_time(const graph::Graph_Context* graph) {
    double latest = 0;
    if (!graph) return latest;
    for (const graph::Node* node : graph->nodes) {
        if (!node) continue;
        // Infinite and NaN times are passed over; one infinite key would otherwise make the scroll
        // bar's content width infinite.
        for (const auto& [index, automation] : node->parameter_automation)
            for (const graph::Lane& lane : automation.lanes)
                for (const graph::Key* key : lane.keys)
                    if (key && std::isfinite(key->time)) latest = std::max(latest, key->time);
    }
    return latest;
}

// All four values are in seconds. The edges are tested before the inside and reach threshold
// beyond it: for a region of 2 to 5 s and a threshold of 0.1, 1.95 gives Left, 3 gives Both and
// 5.2 gives None. On a tie the right edge wins, so a region of zero length is pulled open from its
// end.
Loop_Region_Mode loop_region_hover_mode(double start, double end, double t, double threshold) {
    const double to_start = std::abs(t - start);
    const double to_end = std::abs(t - end);
    if (to_start <= threshold || to_end <= threshold)
        return to_start < to_end ? Loop_Region_Mode::Left : Loop_Region_Mode::Right;
    if (start <= t && t <= end) return Loop_Region_Mode::Both;
    return Loop_Region_Mode::None;
}

// An edge jumps to the time t, while the whole region shifts by delta, so it keeps its place under
// the pointer. A dragged edge may pass the other one here; loop_region_order sorts the pair
// afterwards.
void loop_region_move(double region[2], Loop_Region_Mode mode, double t, double delta) {
    switch (mode) {
    case Loop_Region_Mode::Left: region[0] = std::max(0.0, t); break;
    case Loop_Region_Mode::Right: region[1] = t; break;
    case Loop_Region_Mode::Both: {
        double d = delta;
        // The shift is shortened instead of the start being clamped, which keeps the region's
        // length: 1 to 4 s moved by -3 s becomes 0 to 3 s.
        if (region[0] + d < 0) d = -region[0];
        region[0] += d;
        region[1] += d;
        break;
    }
    case Loop_Region_Mode::None: break;
    }
}

// Swapping the times swaps the mode too, so the pointer keeps hold of its edge. If the left edge
// of 2 to 5 s is pulled to 6 s, region becomes {5, 6} and the mode Right, and the next frame
// writes the pointer's time to region[1].
Loop_Region_Mode loop_region_order(double region[2], Loop_Region_Mode mode) {
    if (region[0] > region[1]) {
        std::swap(region[0], region[1]);
        if (mode == Loop_Region_Mode::Left) mode = Loop_Region_Mode::Right;
        else if (mode == Loop_Region_Mode::Right) mode = Loop_Region_Mode::Left;
    }
    // Comes after the swap, since an end dragged below zero has by then become the start.
    region[0] = std::max(region[0], 0.0);
    return mode;
}

std::string loop_region_label(Loop_Region_Mode mode, const double region[2], std::optional<double> rate) {
    char text[160];
    // Reads *rate, so it may be called only where rate is set. A time of 1.5 s at a rate of 60
    // gives frame 90.
    auto frame = [&](double seconds) { return (long long)(sim_setup::round_half_away(seconds * *rate)); };
    switch (mode) {
    case Loop_Region_Mode::Left:
    case Loop_Region_Mode::Right: {
        const bool left = mode == Loop_Region_Mode::Left;
        const double at = region[left ? 0 : 1];
        if (rate) std::snprintf(text, sizeof text, "%s: %.3f s (%lld f)", left ? "Start" : "End", at, frame(at));
        else std::snprintf(text, sizeof text, "%s: %.3f s", left ? "Start" : "End", at);
        return text;
    }
    case Loop_Region_Mode::Both:
        if (rate)
            std::snprintf(text, sizeof text, "Start: %.3f s (%lld f)\nEnd: %.3f s (%lld f)", region[0],
                          frame(region[0]), region[1], frame(region[1]));
        else std::snprintf(text, sizeof text, "Start: %.3f s\nEnd: %.3f s", region[0], region[1]);
        return text;
    case Loop_Region_Mode::None: break;
    }
    return {};
}

bool loop_region_shown(const Project& project) {
    if (project.settings.loop) return true;
    graph::Node* sim = timeline_frame_rate_node(project.graph);
    return sim && graph::node_cast<graph::Node_Simulation>(sim)->looping_mode ==
                      graph::Simulation_Looping_Mode::Loop_Simulation;
}

// [SECTION] Scroll bar and ruler

namespace {

void scroll_bar(qui2::Context& ctx, Timeline_Context& tl, const Project& project, int32_t visible_width) {
    const qui2::Control bar = qui2::get_control(ctx, "#scroller");
    const double pps = tl.zoom[0] * ctx.style.scale;
    const double pad = double(ctx.style.size(Size_Id::Padding_X));
    const double content = std::floor(pad + timeline_max_key_time(project.graph) * pps);
    // At the far left tl.scroll[0] is -pad, which leaves a gap before time zero, and s is 0.
    double s = tl.scroll[0] + pad;
    if (ctx.active_id == bar.id) {
        s = std::max(0.0, s + double(ctx.io.mouse_delta.x));
        // The pointer is hidden and put back where it was pressed, so the screen's edge doesn't
        // end a long drag. io.mouse_pos is set too, for code that reads it later in this frame.
        if (!ctx.io.is_mouse_pen) {
            ctx.io.mouse_cursor = qui2::Mouse_Cursor::None;
            if (ctx.io.set_mouse_pos)
                ctx.io.set_mouse_pos(ctx.io.udata, ctx.io.mouse_pressed_pos.x, ctx.io.mouse_pressed_pos.y);
            ctx.io.mouse_pos = ctx.io.mouse_pressed_pos;
        }
    }
    // The range grows when the view is scrolled past the last key, which keeps the thumb within
    // the bar. With 800 px visible and 1600 px of content, s = 400 puts the thumb at a quarter of
    // the bar; s = 1200 raises the total to 2000, and the thumb ends at the bar's right end.
    const double total = std::max(double(visible_width) + s, content);
    qui2::push_clip_rect(ctx, bar.rect, true);
    qui2::draw_rect(ctx, bar.rect, style_color(ctx, Color_Id::Widget));
    if (total > 0) {
        const Rect thumb{bar.rect.x + sim_setup::truncate_i32(s / total * bar.rect.w), bar.rect.y,
                         sim_setup::truncate_i32(double(visible_width) / total * bar.rect.w), bar.rect.h};
        qui2::draw_rect(ctx, thumb, style_color(ctx, Color_Id::Widget_Highlight));
    }
    qui2::draw_control_frame(ctx, bar.id, bar.rect, Widget_Opt::None);
    qui2::pop_clip_rect(ctx);
    tl.scroll[0] = s - pad;
}

// [SECTION] Loop region widget

void edit_loop_region_window(qui2::Context& ctx, Project& project) {
    auto time_row = [&](std::string_view label, double* seconds) {
        qui2::push_id(ctx, label);
        qui2::layout_row(ctx, {60, 120}, {});
        qui2::label_with_line(ctx, label);
        time_box(ctx, label, seconds);
        qui2::pop_id(ctx);
    };
    if (!qui2::begin_window(ctx, "Edit Loop Region", {}, Widget_Opt::Size_To_Content | Widget_Opt::Closed)) return;
    double* region = project.settings.loop_region;
    time_row("Left", &region[0]);
    time_row("Right", &region[1]);
    // A left time typed beyond the right one trades places with it: 5 and 3 become 3 and 5.
    if (region[0] > region[1]) std::swap(region[0], region[1]);
    qui2::end_window(ctx);
}

void loop_region(qui2::Context& ctx, Timeline_Context& tl, Project& project, Rect ruler, int32_t axis_x) {
    graph::Node* sim = timeline_frame_rate_node(project.graph);
    const std::optional<double> rate =
        sim ? std::optional<double>(graph::node_cast<graph::Node_Simulation>(sim)->timestep) : std::nullopt;
    // Without the project's loop setting the region is shown for the simulation node's looping
    // alone, so it takes that node's colour. The pop at the end tests the same flag.
    const bool sim_colour = !project.settings.loop;
    if (sim_colour) qui2::push_color(ctx, Color_Id::Accent, style_color(ctx, Color_Id::Node_Simulation));

    double* region = project.settings.loop_region;
    const double pps = tl.zoom[0] * ctx.style.scale;
    const double a = (region[0] - tl.scroll[0] / pps) * pps;
    const double b = (region[1] - tl.scroll[0] / pps) * pps;
    const int32_t band = units(ctx, 9);
    // The rect starts one band above the ruler's lower edge yet is as tall as the ruler; the clip
    // set before drawing cuts it to the band, which hides the lower rounded corners. The extra
    // unit of width keeps an empty region visible.
    const Rect rect{axis_x + sim_setup::truncate_i32(a), ruler.y + ruler.h - band,
                    sim_setup::truncate_i32(b - a) + units(ctx, 1), ruler.h};
    const uint64_t id = qui2::get_id(ctx, "#timeruler-loop-region");
    const Control_Result result = qui2::update_control(ctx, id, rect, Widget_Opt::None);
    const bool hovered = has(result, Control_Result::Hover_Enter);
    const bool active = ctx.active_id == id;

    // The inverse of a and b above: at 100 px per second and a scroll of 50, a pointer 150 px
    // right of axis_x is at 2 s.
    const double t = (tl.scroll[0] + ctx.io.mouse_pos.x - axis_x) / pps;
    const double threshold = 8 * ctx.style.scale / pps;
    const Loop_Region_Mode hover = loop_region_hover_mode(region[0], region[1], t, threshold);
    auto is_edge = [](Loop_Region_Mode m) { return m == Loop_Region_Mode::Left || m == Loop_Region_Mode::Right; };
    Loop_Region_Mode mode = Loop_Region_Mode(qui2::get_state_int(ctx, id, 0));
    if ((hovered || active) && (is_edge(mode) || is_edge(hover)))
        ctx.io.mouse_cursor = qui2::Mouse_Cursor::Horizontal_Resize;

    std::string label;
    if (!active) {
        mode = Loop_Region_Mode::None;
    } else {
        // What the drag holds is chosen on the press and then kept in the control's state, so
        // crossing other parts of the region doesn't change it.
        if (ctx.io.mouse_pressed == qui2::bit(qui2::Mouse_Button::Left)) mode = hover;
        loop_region_move(region, mode, t, double(ctx.io.mouse_delta.x) / pps);
        label = loop_region_label(mode, region, rate);
    }
    if (!label.empty()) {
        // Gives the tooltip a one-pixel anchor that follows the pointer sideways but stays level
        // with the band's top.
        ctx.last_rect = {ctx.io.mouse_pos.x, rect.y, 1, 1};
        qui2::tooltip(ctx, label, {}, true, false);
    }
    mode = loop_region_order(region, mode);

    qui2::push_clip_rect(ctx, {rect.x, ruler.y + ruler.h - band, rect.w, band}, true);
    const qui2::Color accent = style_color(ctx, Color_Id::Accent);
    const float rounding = corner_rounding_of(ctx, rect);
    qui2::draw_rect_rounded(ctx, rect, alpha_times(accent, 0.2), rounding, qui2::ALL_CORNERS);
    draw_rounded_outline(ctx, rect, accent);
    qui2::pop_clip_rect(ctx);
    qui2::set_state(ctx, id, qui2::basic_int(int64_t(mode)));

    if (hovered && ctx.io.mouse_pressed == qui2::bit(qui2::Mouse_Button::Right))
        qui2::open_popup_at_mouse(ctx, "#loop_region_context_menu");
    const bool began = qui2::begin_popup(ctx, "#loop_region_context_menu");
    bool open_editor = false;
    if (began)
        open_editor = has(qui2::menu_item(ctx, "Edit Loop Region", {}, {},
                                          Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor),
                          Control_Result::Submit);
    qui2::end_popup(ctx, began);
    if (open_editor) {
        qui2::Window* window = qui2::open_window(ctx, "Edit Loop Region");
        window->pending_anchor = qui2::Anchor::Top_Left;
        window->pending_offset = {ctx.io.mouse_pos.x, ctx.io.mouse_pos.y};
    }
    edit_loop_region_window(ctx, project);

    if (sim_colour) qui2::pop_color(ctx);
}

} // namespace

void ui_timeline_ruler(qui2::Context& ctx, Timeline_Context& tl, int32_t axis_x) {
    Project* project = timeline_project();
    Config* config = timeline_config();
    // The layout cell is taken before the check below, so a missing project doesn't shift the
    // controls laid out later.
    const Rect area = qui2::layout_next(ctx);
    if (!project || !config) return;
    qui2::push_clip_rect(ctx, area, true);
    const int32_t pad_x = ctx.style.size(Size_Id::Padding_X);
    const int32_t pad_y = ctx.style.size(Size_Id::Padding_Y);
    // Inset by Padding_Y vertically, then by Padding_X horizontally.
    qui2::push_layout(ctx, {area.x + pad_x, area.y + pad_y, std::max(0, area.w - 2 * pad_x),
                            std::max(0, area.h - 2 * pad_y)});

    // Comes first, as a drag on the bar changes tl.scroll[0], which the ruler and the loop region
    // read in this same frame.
    scroll_bar(ctx, tl, *project, area.w);

    graph::Node* sim = timeline_frame_rate_node(project->graph);
    const bool frames = sim && config->use_frame_units;
    // Pixels per second divided by frames per second gives pixels per frame: 120 at a rate of 60
    // is 2. The lower limit of 1 keeps a zero rate from dividing.
    const double zoom =
        frames ? tl.zoom[0] / std::max(graph::node_cast<graph::Node_Simulation>(sim)->timestep, 1.0) : tl.zoom[0];
    const Rect ruler = peek_next(ctx);
    const double offset = tl.scroll[0] + double(ruler.x - axis_x);
    qui2::time_ruler(ctx, &offset, &zoom);
    // last_id is still the ruler's here; loop_region adds controls of its own, so this test can't
    // move below it.
    if (ctx.active_id != 0 && ctx.active_id == ctx.last_id) tl.ruler_pressed = true;

    if (loop_region_shown(*project)) loop_region(ctx, tl, *project, ruler, axis_x);

    qui2::pop_layout(ctx);
    qui2::pop_clip_rect(ctx);
}

} // namespace app
