// What the preview panels show besides their image: the render checklist
// (the steps the node graph still needs before it renders) and the
// statistics overlay (image size, GPU times, UI rate, video memory).

#include <algorithm>
#include <cstdio>

#include "app/shell.h"
#include "app/ui/viewport/ui_viewport.h"
#include "platform/platform.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/widgets.h"
#include "simulator/context.h"

namespace app {

namespace {

Frame_Time_Ring frame_time_ring;

// Text beyond 95 characters is cut, as the buffer also holds the terminator. The values go
// straight to snprintf, so each must match its specifier and a std::string cannot be passed.
template <class... T> std::string format(const char* fmt, T... values) {
    char text[96];
    std::snprintf(text, sizeof text, fmt, values...);
    return text;
}

} // namespace

// Draws the icon in the left part of a centred box and pushes the rest as the next layout cell.
// ui_error_steps takes that cell with its first layout_next, so nothing may be laid out between
// the two calls.
void ui_error_row_layout(qui2::Context& ctx, std::string_view icon) {
    const qui2::Rect body = qui2::get_layout(ctx).body;
    const int32_t w = qui2::resolve_unit(ctx, 490), h = qui2::resolve_unit(ctx, 130);
    const qui2::Rect box{body.x + (body.w - w) / 2, body.y + (body.h - h) / 2, w, h};
    const int32_t left = std::min(qui2::resolve_unit(ctx, 162), w);
    qui2::draw_icon_state(ctx, {box.x, box.y, left, box.h}, icon, qui2::Icon_State::Normal);
    qui2::layout_push_rect(qui2::get_layout(ctx), {box.x + left, box.y, box.w - left, box.h});
}

void ui_error_steps(qui2::Context& ctx, std::string_view heading, std::span<const std::string_view> steps) {
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::push_color(ctx, qui2::Color_Id::Text, ctx.style.color(qui2::Color_Id::Text_Dim));
    qui2::text_wrapped(ctx, heading, qui2::Font_Id::Font);
    qui2::pop_color(ctx);
    qui2::layout_row(ctx, {16, 0}, {}, true);
    for (std::string_view step : steps) {
        qui2::draw_control_icon(ctx, 0, qui2::layout_next(ctx), "attention_color", qui2::Widget_Opt::None);
        qui2::Rect cell = qui2::layout_next(ctx);
        // Moves the text down a little beside its icon; the shifted cell is pushed back so that
        // text_wrapped takes it and not a new one.
        cell.y += qui2::resolve_unit(ctx, 2);
        qui2::layout_push_rect(qui2::get_layout(ctx), cell);
        qui2::text_wrapped(ctx, step, qui2::Font_Id::Font);
    }
    qui2::pop_layout(ctx);
}

std::string render_checklist_heading(size_t steps) {
    return format("For the simulation to render the following step%s needs to be taken:", steps > 1 ? "s" : "");
}

// False means that nothing was drawn: there is no project or graph, or the graph reports no
// errors.
bool ui_render_checklist(qui2::Context& ctx) {
    const Project* project = app_state().project;
    if (!project || !project->graph) return false;
    const std::vector<std::string> steps = graph::get_all_graph_errors(project->graph);
    if (steps.empty()) return false;

    ui_error_row_layout(ctx, "poor_robot");
    // These views point into steps, which must stay alive and unchanged until ui_error_steps
    // returns.
    const std::vector<std::string_view> texts(steps.begin(), steps.end());
    ui_error_steps(ctx, render_checklist_heading(steps.size()), texts);
    return true;
}

// Records the time of this draw and returns draws per second, averaged over the ring. The first
// call has no interval and returns 0; a second one 0.02 s later returns 1 / 0.02 = 50. Once the
// ring is full, the oldest interval is overwritten.
double frame_time_ring_update(Frame_Time_Ring& ring, double now) {
    const double previous = ring.previous;
    ring.previous = now;
    // Before the first draw there is no interval: counting one from time
    // zero would hold the reading at 0.0 until it left the ring.
    if (previous > 0) {
        ring.intervals[size_t(ring.index)] = now - previous;
        ring.index = (ring.index + 1) % int64_t(ring.intervals.size());
        ring.count = std::min<int64_t>(ring.count + 1, int64_t(ring.intervals.size()));
    }
    if (ring.count == 0) return 0;
    double sum = 0;
    for (int64_t i = 0; i < ring.count; i++) sum += ring.intervals[size_t(i)];
    // The mean is held at 0.001 s or more, so the reading tops out at 1000, and a clock that
    // stands still or steps back cannot make it infinite or negative.
    return 1.0 / std::max(sum / double(ring.count), 0.001);
}

std::array<Viewport_Stats_Row, 5> viewport_stats_rows(const Viewport_Stats_Input& in) {
    constexpr double GiB = 1073741824.0;
    // Durations arrive in nanoseconds and memory in bytes: 16700000 ns reads "16.70 ms" and
    // 6442450944 bytes read 6.0 GiB.
    return {{
        {"Resolution", format("%d x %d", int(in.resolution[0]), int(in.resolution[1]))},
        {"Simulate, GPU", format("%.2f ms", double(in.simulate_ns) / 1e6)},
        {"Render, GPU", format("%.2f ms", double(in.render_ns) / 1e6)},
        {"UI Framerate", format("%.1f", in.framerate)},
        {"VRAM", format("%.1f / %.1f GiB", double(in.vram_used) / GiB, double(in.vram_capacity) / GiB)},
    }};
}

void ui_stats_row(qui2::Context& ctx, std::string_view label, std::string_view value) {
    const qui2::Rect cell = qui2::layout_next(ctx);
    qui2::layout_push_rect(qui2::get_layout(ctx), cell);
    qui2::add_rect(qui2::window_layer(ctx), {float(cell.x), float(cell.y), float(cell.w), float(cell.h)},
                   ctx.style.color(qui2::Color_Id::Widget));
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    // The label keeps its whole width; the value, right-aligned, the rest.
    const int32_t label_w = qui2::control_text_width(ctx, label, qui2::Font_Id::Font);
    // An empty label would give a width of 0, which the second column uses to ask for the
    // remaining space, hence the minimum of 1.
    qui2::layout_row(ctx, {qui2::Unit(-std::max(label_w, 1)), 0}, {0}, true);
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), label, ctx.style.color(qui2::Color_Id::Text_Dim),
                            qui2::Font_Id::Font, qui2::Widget_Opt::None);
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), value, ctx.style.color(qui2::Color_Id::Text),
                            qui2::Font_Id::Font, qui2::Widget_Opt::Text_Align_Right);
    qui2::pop_layout(ctx);
}

void ui_viewport_stats(qui2::Context& ctx) {
    App_State& app = app_state();
    qui2::push_size(ctx, qui2::Size_Id::Spacing_Y, qui2::Size_Id::Divider);
    qui2::push_size(ctx, qui2::Size_Id::Spacing_X, qui2::Size_Id::Divider);
    // ui_stats_row asks for Font, so replacing that slot gives its text the small bold font. The
    // pops at the end undo the font first and then the two sizes, in reverse order.
    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Small_Bold)]);
    qui2::layout_row(ctx, {0}, {qui2::Size_Id::Menu_Item_Height}, true);

    Viewport_Stats_Input in;
    if (app.simulator) in.resolution = app.simulator->settings.image_size;
    in.simulate_ns = qprofiler::get_average_duration("Simulator: Step");
    in.render_ns = qprofiler::get_average_duration("Simulator: Render");
    // The ring advances once per draw of this overlay. After a spell hidden, the first interval
    // covers the entire gap and lowers the reading until it leaves the ring.
    in.framerate = frame_time_ring_update(frame_time_ring, platform::unix_time_seconds());
    in.vram_used = app.gpu_snapshot.used;
    in.vram_capacity = app.gpu_snapshot.capacity;
    for (const Viewport_Stats_Row& row : viewport_stats_rows(in)) ui_stats_row(ctx, row.label, row.value);

    qui2::pop_font(ctx);
    qui2::pop_size(ctx);
    qui2::pop_size(ctx);
}

} // namespace app
