// The keys body's common behaviour, after the lanes or the curve editor
// drew it: zoom, scroll and pan of the time axis, following the play head,
// the status-bar hints, dragging and scaling the selected keys in time, the
// rubber band, the empty-space menu, the key and view commands, the time
// markers and the scrubber that sets the project time.
//
// [SECTION] Rules
// [SECTION] Body

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "app/core/config.h"
#include "app/core/project.h"
#include "app/shell.h"
#include "app/core/ui_state.h"
#include "app/ui/timeline/ui_timeline.h"
#include "app/ui/timeline/ui_timeline_internal.h"
#include "app/ui/timeline/ui_timeline_keys.h"
#include "graph/automation.h"
#include "graph/node_simulation.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/shortcuts.h"
#include "qui2/split_view.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using namespace timeline_detail;

// [SECTION] Rules

void zoom_time_axis_about(Timeline_Context& tl, double wheel, double d) {
    // A wheel step of 30 multiplies the zoom by 1.1. A step that would leave the allowed range is
    // dropped whole rather than clamped, so the scroll never moves without its zoom; a step of
    // -300 gives zoom 0 and ends here.
    const double z = (wheel / 300 + 1) * tl.zoom[0];
    if (!std::isfinite(z) || z < TIMELINE_MIN_ZOOM || z > TIMELINE_MAX_ZOOM) return;
    // scroll + d is the distance in pixels from time 0 to the mouse column, and it grows with the
    // zoom. Taking d off again keeps the same time under the mouse: with scroll 100, d 300 and
    // zoom 140 to 154, the new scroll is 400 * 1.1 - 300 = 140, and both views show 2.857 s there
    // at UI scale 1.
    const double scroll = (tl.scroll[0] + d) * (z / tl.zoom[0]) - d;
    if (!std::isfinite(scroll)) return;
    tl.scroll[0] = scroll;
    tl.zoom[0] = z;
}

double clamp_group_time_move(std::span<graph::Key* const> keys, double dt) {
    if (!std::isfinite(dt)) return 0;
    // Each key is tested with the step as already shortened, so the result suits the earliest key
    // whatever the order. Keys at 0.5 and 0.2 with dt = -1 shorten it to -0.5, then to -0.2. The
    // whole group stops together and keeps its spacing, where clamping each key alone would squash
    // it.
    for (const graph::Key* k : keys)
        if (std::isfinite(k->time) && k->time + dt < 0) dt = -k->time;
    return dt;
}

bool scale_keys_about_pivot(std::span<graph::Key* const> keys, double pixels_from_pivot, double mouse_dx) {
    if (keys.empty()) return false;
    // The distance is measured after this frame's mouse move, so d - mouse_dx is the distance
    // before it and f is the ratio of the two: 200 pixels after a move of 20 gives 200 / 180 =
    // 1.11. The floor of 60 tames the factor close to the pivot, where a few pixels would
    // otherwise scale the keys wildly.
    const double d = std::max(pixels_from_pivot, 60.0);
    const double f = d / (d - mouse_dx);
    // Only a positive, finite factor keeps the keys in order and after the
    // pivot (itself at 0 or later).
    if (!std::isfinite(f) || !(f > 0)) return false;
    const graph::Key* pivot = graph::get_leftmost_key(keys);
    // Copied before the loop because the pivot is one of the keys being rewritten. Its own offset
    // is 0, so it stays where it is.
    const double p = pivot->time;
    for (graph::Key* k : keys) {
        const double t = (k->time - p) * f + p;
        // A time that overflows leaves its key as it was, and the function still returns true.
        if (std::isfinite(t)) k->time = std::max(0.0, t);
    }
    return true;
}

namespace {

// Scans every lane of every node, so the lanes need not be sorted. `better` gets a candidate time
// and the best so far, which is empty until a first key is accepted; it must therefore do both the
// filtering against the reference time and the comparison.
template <typename Better>
std::optional<double> nearest_key_time(const graph::Graph_Context* graph, Better better) {
    std::optional<double> found;
    if (!graph) return found;
    for (const graph::Node* node : graph->nodes) {
        if (!node) continue;
        for (const auto& [parameter, automation] : node->parameter_automation)
            for (const graph::Lane& lane : automation.lanes)
                for (const graph::Key* key : lane.keys)
                    if (std::isfinite(key->time) && better(key->time, found)) found = key->time;
    }
    return found;
}

} // namespace

// The comparison with t is strict, so a play head standing on a key moves on instead of finding
// that key again: with keys at 1, 2 and 3 and t = 2 the result is 3. Empty when no key lies later.
std::optional<double> next_key_time(const graph::Graph_Context* graph, double t) {
    return nearest_key_time(graph, [t](double k, std::optional<double> best) { return k > t && (!best || k < *best); });
}

// The mirror of next_key_time: the latest key strictly before t, or empty.
std::optional<double> previous_key_time(const graph::Graph_Context* graph, double t) {
    return nearest_key_time(graph, [t](double k, std::optional<double> best) { return k < t && (!best || k > *best); });
}

void fit_view_to_keys(Timeline_Context& tl, std::span<graph::Key* const> keys, const Fit_Metrics& m) {
    // A single key spans no range to fit, so the view is left alone.
    if (keys.size() < 2) return;
    // Times and values are bounded separately, so a key with an unusable value still counts for
    // the time range. If no key has a finite number, the bounds reach the fit helpers reversed, as
    // +infinity and -infinity.
    double t_min = INFINITY, t_max = -INFINITY, v_min = INFINITY, v_max = -INFINITY;
    for (const graph::Key* k : keys) {
        if (std::isfinite(k->time)) {
            t_min = std::min(t_min, k->time);
            t_max = std::max(t_max, k->time);
        }
        if (std::isfinite(k->value)) {
            v_min = std::min(v_min, k->value);
            v_max = std::max(v_max, k->value);
        }
    }
    // The vertical zoom and offset belong to the curve editor, so they stay untouched while the
    // lanes are shown.
    if (tl.curve_editor) fit_view_vertically(tl, v_min, v_max);
    fit_view_horizontally(tl, t_min, t_max, m);
}

// [SECTION] Body

namespace {

constexpr qui2::Modifiers CTRL = qui2::bit(qui2::Modifier_Key::Ctrl);
constexpr qui2::Modifiers SHIFT = qui2::bit(qui2::Modifier_Key::Shift);
constexpr qui2::Modifiers ALT = qui2::bit(qui2::Modifier_Key::Alt);
constexpr qui2::Mouse_Buttons LEFT = qui2::bit(qui2::Mouse_Button::Left);
constexpr qui2::Mouse_Buttons RIGHT = qui2::bit(qui2::Mouse_Button::Right);
constexpr qui2::Mouse_Buttons MIDDLE = qui2::bit(qui2::Mouse_Button::Middle);

// The pointers are the graph's own keys, so writing through them edits the project. Callers gather
// the list anew for each use, since the selection changes between frames.
std::vector<graph::Key*> selection_keys(const Timeline_Context& tl) {
    std::vector<graph::Key*> keys;
    for (const auto& [k, _] : tl.key_selection.selected) keys.push_back(k);
    return keys;
}

void time_marker(qui2::Context& ctx, const Timeline_Context& tl, Rect b, double t, qui2::Color color) {
    // The bar is far taller than any body and relies on the caller's clip rectangle to cut it off.
    // It begins a little above the body so that it meets the ruler.
    const int32_t divider = ctx.style.size(Size_Id::Divider);
    const int32_t x = time_to_x(ctx, tl, b.x, t);
    qui2::draw_rect(ctx, {x - divider / 2, b.y - divider - ctx.style.size(Size_Id::Padding_Y), divider, 1000000},
                    color);
}

// The simulation's repeat frame: a marker with a tab on the ruler's lower
// edge that drags it to whole frames, never before frame 0.
void repeat_frame_marker(qui2::Context& ctx, const Timeline_Context& tl, Rect b, graph::Node_Simulation& sim) {
    // The timestep is used as a rate in Hz; anything below 1 or not finite counts as 1, so the
    // divisions below are defined. Repeat frame 90 at 60 Hz stands at 1.5 s.
    const double rate = std::isfinite(sim.timestep) ? std::max(sim.timestep, 1.0) : 1.0;
    const qui2::Color color = alpha_times(style_color(ctx, Color_Id::Attention), 0.7);
    time_marker(ctx, tl, b, sim.repeat_frames.value / rate, color);
    const int32_t divider = ctx.style.size(Size_Id::Divider);
    const int32_t x = time_to_x(ctx, tl, b.x, sim.repeat_frames.value / rate) - divider / 2;
    const int32_t size = units(ctx, 20);
    // The tab hangs to the left of the line, its right edge one unit past the line's left edge.
    const Rect tab{x + units(ctx, 1) - size, b.y - units(ctx, 29), size, size};
    // Only the rounded top of a box twice as tall shows.
    qui2::push_clip_rect(ctx, {0, 0, 100000, tab.y + tab.h}, false);
    const qui2::Rect_F tall{float(tab.x), float(tab.y), float(tab.w), float(2 * tab.h)};
    // The width is held at 1 or more so that a tab scaled down to nothing does not divide by zero.
    const float rounding = 2.0f * float(ctx.style.size(Size_Id::Corner_Radius)) / float(std::max(1, tab.w));
    qui2::add_rect_rounded(qui2::window_layer(ctx), tall, alpha_times(style_color(ctx, Color_Id::Background), 0.4),
                           rounding, qui2::ALL_CORNERS);
    qui2::draw_icon(ctx, tab, "reset_timeline", color);
    qui2::add_rect_rounded_outline(qui2::window_layer(ctx), tall, color, rounding, float(ctx.style.scale));
    qui2::layout_push_rect(qui2::get_layout(ctx), tab);
    const qui2::Control control = qui2::get_control(ctx, "#repeat_sim_marker", Widget_Opt::None);
    if (ctx.active_id == control.id && ctx.io.mouse_down != 0) {
        // The inverse of the axis mapping. At zoom 140 and UI scale 1, a mouse 300 pixels into the
        // body with scroll -20 gives 280 / 140 = 2 s, which at 60 Hz becomes frame 120. The line
        // and tab were drawn above from the old value, so they follow in the next frame.
        const double t = (ctx.io.mouse_pos.x - b.x + tl.scroll[0]) / tl.zoom[0] / ctx.style.scale;
        sim.repeat_frames.value = double(std::max<int64_t>(0, sim_setup::round_half_away(t * rate)));
        char text[64];
        std::snprintf(text, sizeof text, "Repeat Frame: %lld f", (long long)sim.repeat_frames.value);
        qui2::tooltip(ctx, text, {}, true, false);
    }
    qui2::pop_clip_rect(ctx);
}

void set_project_time(Project& project, double t) {
    // The one place in these helpers that writes the project time: negative times and anything not
    // finite become 0 before the project is updated.
    project.time = std::isfinite(t) ? std::max(0.0, t) : 0.0;
    update_project(project);
}

void key_commands(qui2::Context& ctx, Timeline_Context& tl, Project& project, Rect b) {
    graph::Graph_Context* graph = project.graph;
    // A press inside the current clip rectangle makes this panel the target of the editing
    // shortcuts. Delete, cut, copy, paste, select-all and search act only while it is the target;
    // the view and key-jump commands further down are polled regardless.
    qui2::Panel* panel = &qui2::get_current_panel(ctx);
    if (ctx.io.mouse_pressed != 0 && qui2::mouse_over(ctx, qui2::get_clip_rect(ctx)))
        ctx.io.shortcuts.active_panel = panel;
    if (ctx.io.shortcuts.active_panel == panel) {
        // Paste places the keys by the time under the mouse, not by the play head.
        const double mouse_t = (ctx.io.mouse_pos.x - b.x + tl.scroll[0]) / tl.zoom[0] / ctx.style.scale;
        if (qui2::shortcut_performed(ctx, "delete")) delete_selected_keys(tl, graph);
        else if (qui2::shortcut_performed(ctx, "cut")) {
            // The copy has to come first, as it reads the selected keys that the deletion then
            // removes.
            copy_selected_keys(tl, graph);
            delete_selected_keys(tl, graph);
        } else if (qui2::shortcut_performed(ctx, "copy")) copy_selected_keys(tl, graph);
        else if (qui2::shortcut_performed(ctx, "paste")) paste_keys(tl, graph, mouse_t);
        else if (qui2::shortcut_performed(ctx, "select-all")) select_all_keys(tl, graph);
        else if (qui2::shortcut_performed(ctx, "search")) qui2::perform_shortcut(ctx, "search-timeline");
    }

    const Fit_Metrics m{double(b.w), ctx.style.size(Size_Id::Scrollbar_Size), ctx.style.size(Size_Id::Height),
                        ctx.style.size(Size_Id::Padding_X), ctx.style.scale};
    if (qui2::shortcut_performed(ctx, "reset-curve-editor-zoom")) {
        tl.zoom[1] = 1;
        tl.scroll[1] = 0;
    }
    // Both axes are reset here, while the command above resets only the curve editor's vertical
    // one.
    if (qui2::shortcut_performed(ctx, "reset-timeline-zoom")) {
        tl.scroll[0] = tl.scroll[1] = 0;
        tl.zoom[1] = 1;
        tl.zoom[0] = TIMELINE_DEFAULT_ZOOM;
    }
    if (qui2::shortcut_performed(ctx, "fit-timeline-view-to-all"))
        fit_view_to_keys(tl, graph::get_all_keys_from_graph(graph), m);
    if (qui2::shortcut_performed(ctx, "fit-timeline-view-to-selected")) fit_view_to_keys(tl, selection_keys(tl), m);
    if (Config* config = timeline_config()) poll_timeline_toggle_commands(ctx, tl, project, *config);
    // The search starts from the project time, so repeating the command walks from key to key;
    // with no key further on, the time stays as it is.
    if (qui2::shortcut_performed(ctx, "go-to-next-key"))
        if (std::optional<double> t = next_key_time(graph, project.time)) set_project_time(project, *t);
    if (qui2::shortcut_performed(ctx, "go-to-previous-key"))
        if (std::optional<double> t = previous_key_time(graph, project.time)) set_project_time(project, *t);
}

void scrubber(qui2::Context& ctx, Timeline_Context& tl, Project& project, Rect b, graph::Node* sim) {
    const qui2::Io& io = ctx.io;
    const int32_t w = units(ctx, 17), h = units(ctx, 12);
    // The handle sits on the ruler's lower edge, above the body's panel, so
    // it is not clipped by that panel; sideways it keeps to the body.
    const int32_t above = h + ctx.style.size(Size_Id::Padding_Y);
    qui2::push_clip_rect(ctx, {b.x, b.y - above, b.w, b.h + above}, false);
    // Centred on the play head as it stood before this frame's drag, so the handle catches up one
    // frame later.
    const Rect s{time_to_x(ctx, tl, b.x, project.time) - w / 2, b.y - h / 2 - ctx.style.size(Size_Id::Padding_Y), w,
                 h};
    qui2::layout_push_rect(qui2::get_layout(ctx), s);
    const qui2::Control scrub = qui2::get_control(ctx, "#scrubber", Widget_Opt::Priority);
    // A press on the ruler is handed over to the handle by making it the active widget, so both
    // ways of scrubbing share the code below.
    if (has(scrub.result, Control_Result::Activate) || tl.ruler_pressed) {
        ctx.active_id = scrub.id;
        ctx.updated_active = true;
        // The playing state must be saved before it is cleared, or the release below could never
        // resume playback.
        tl.was_playing = project.playing;
        project.playing = false;
        // Cleared so that one press hands over only once; otherwise the handle would be made
        // active again every frame.
        tl.ruler_pressed = false;
    }
    // Playback resumes only if it was running when the scrub began.
    if (has(scrub.result, Control_Result::Deactivate)) project.playing = tl.was_playing;
    if (ctx.active_id == scrub.id) {
        const double t = (io.mouse_pos.x - b.x + tl.scroll[0]) / tl.zoom[0] / ctx.style.scale;
        set_project_time(project, t);
        // Uses the stored project time, already held at 0 or later, so the parameters match the
        // play head rather than the raw mouse position.
        graph::apply_automation(project.graph, project.time);
        // Dragging past an edge scrolls the axis each frame by a fifth of the overshoot: 50 pixels
        // outside moves it by 10. The limit below repeats the body's own, because that one was
        // applied earlier in the frame.
        if (io.mouse_pos.x < b.x) tl.scroll[0] -= double(b.x - io.mouse_pos.x) / 5;
        if (io.mouse_pos.x > b.x + b.w) tl.scroll[0] += double(io.mouse_pos.x - b.x - b.w) / 5;
        tl.scroll[0] = std::max(tl.scroll[0], -double(ctx.style.size(Size_Id::Padding_X)));
    }
    qui2::draw_icon_state(ctx, scrub.rect, "timeline_handle", qui2::Icon_State::Normal);
    if (ctx.active_id == scrub.id) {
        ctx.last_rect = scrub.rect;
        qui2::push_size(ctx, Size_Id::Padding_X, Unit(2));
        qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));
        qui2::push_size(ctx, Size_Id::Padding_Y, Unit(0));
        const bool began = qui2::begin_tooltip(ctx, {}, true, false);
        if (began) {
            char seconds[64], frames[64];
            std::snprintf(seconds, sizeof seconds, "%.3f", project.time);
            int32_t pad = 2 * ctx.style.size(Size_Id::Padding_X);
            qui2::Font* font = ctx.style.fonts[size_t(qui2::Font_Id::Font)];
            auto width = [&](std::string_view text) {
                return Unit(-(font ? qui2::get_text_width(text, *font) + pad : pad + 40));
            };
            const qui2::Color text = style_color(ctx, Color_Id::Text), dim = style_color(ctx, Color_Id::Text_Dim);
            // Frames are shown only when a single enabled Simulation node gives a rate: 1.5 s at
            // 60 Hz reads "1.500 s 90 f". The row needs four cells then and two otherwise, and the
            // drawing below repeats this test so that its layout_next calls match the cells.
            if (sim) {
                std::snprintf(frames, sizeof frames, "%lld",
                              (long long)sim_setup::round_half_away(
                                  project.time * graph::node_cast<graph::Node_Simulation>(sim)->timestep));
                qui2::layout_row(ctx, {width(seconds), width("s"), width(frames), width("f")}, {Unit(15)});
            } else {
                qui2::layout_row(ctx, {width(seconds), width("s")}, {Unit(15)});
            }
            qui2::draw_control_text(ctx, qui2::layout_next(ctx), seconds, text, qui2::Font_Id::Font, Widget_Opt::None);
            qui2::draw_control_text(ctx, qui2::layout_next(ctx), "s", dim, qui2::Font_Id::Font, Widget_Opt::None);
            if (sim) {
                qui2::draw_control_text(ctx, qui2::layout_next(ctx), frames, text, qui2::Font_Id::Font,
                                        Widget_Opt::None);
                qui2::draw_control_text(ctx, qui2::layout_next(ctx), "f", dim, qui2::Font_Id::Font, Widget_Opt::None);
            }
        }
        // Ending the tooltip and popping the three sizes happen whether or not it opened, to
        // balance the pushes above.
        qui2::end_tooltip(ctx, began);
        qui2::pop_size(ctx);
        qui2::pop_size(ctx);
        qui2::pop_size(ctx);
    }
    qui2::pop_clip_rect(ctx);
}

} // namespace

// The order of the steps matters. Navigation settles the view first, so key drags, commands and
// markers share one valid axis; the commands run before the markers, so a jump or a new zoom shows
// at once; the scrubber comes last, on top of the marker lines.
void ui_timeline_keys_body(qui2::Context& ctx, Timeline_Context& tl, Rect b) {
    Project* project = timeline_project();
    if (!project) return;
    qui2::Io& io = ctx.io;
    const double scale = ctx.style.scale;
    const bool over = qui2::mouse_over(ctx, b);
    const int32_t padding_x = ctx.style.size(Size_Id::Padding_X);

    // Horizontal navigation.
    if (over) {
        // A pan must start over the body, but it goes on outside until the middle button is
        // released.
        if (io.mouse_pressed & MIDDLE) tl.panning = true;
        tl.scroll[0] -= double(io.scroll_delta.x);
        // The modifiers are compared exactly, so Ctrl+Shift with the wheel stays free for the
        // vertical zoom. A plain wheel zooms only in the curve editor.
        if ((io.modifiers == CTRL || (io.modifiers == 0 && tl.curve_editor)) && io.scroll_delta.y != 0) {
            zoom_time_axis_about(tl, double(io.scroll_delta.y), double(io.mouse_pos.x - b.x));
            ctx.scroll_target = nullptr;
        }
        // A hovered widget is taken to be a key, so the hints switch from creating and selecting
        // keys to moving and scaling them.
        if (ctx.hover_id != 0) {
            add_status_bar_item("Shift+Click", "Move Horizontally");
            add_status_bar_item("Ctrl+Shift+Click", "Move Vertically");
            add_status_bar_item("Shift+Alt+Click", "Scale Horizontally");
        } else {
            add_status_bar_item("Shift+Click", "Create New Key");
            add_status_bar_item("Ctrl+Click", "Select Multiple");
        }
        add_status_bar_item("Ctrl+MouseWheel", "Zoom Horizontally");
        add_status_bar_item("MiddleClick", "Pan");
        if (tl.curve_editor) add_status_bar_item("Ctrl+Shift+MouseWheel", "Zoom Vertically");
    }
    if (tl.panning) {
        tl.scroll[0] -= double(io.mouse_delta.x);
        if (!(io.mouse_down & MIDDLE)) tl.panning = false;
    }
    // Puts the play head in the middle of the body, overriding any pan or wheel scroll of this
    // frame. At 10 s, zoom 140, UI scale 1 and a width of 800 the scroll is 1400 - 400 = 1000.
    // Near time 0 the result is negative and the limit below holds it.
    if (ui_state().follow_playhead && project->playing)
        tl.scroll[0] = project->time * tl.zoom[0] * scale - double(b.w / 2);
    // Must precede the two limits: std::max returns its first argument when that is NaN, so they
    // would let a bad value through.
    sanitize_timeline_view(tl, -double(padding_x));
    // Time 0 can stand at most one Padding_X to the right of the left edge.
    tl.scroll[0] = std::max(tl.scroll[0], -double(padding_x));
    // The body keeps at least one pixel per second before UI scaling, a tighter bound than
    // TIMELINE_MIN_ZOOM.
    tl.zoom[0] = std::max(tl.zoom[0], 1.0);

    // Horizontal key drags.
    Key_Selection& sel = tl.key_selection;
    // The scaling flag lasts exactly as long as the drag.
    if (!sel.item_drag) tl.scaling_keys = false;
    // Ctrl+Shift is the vertical move, so times are left alone while it is held.
    if (sel.item_drag && io.modifiers != (CTRL | SHIFT)) {
        // The modifiers held at the press choose scaling, and the flag then stays set, so letting
        // go of Shift or Alt midway does not turn the drag into a move.
        if (sel.press_modifiers == (SHIFT | ALT)) tl.scaling_keys = true;
        std::vector<graph::Key*> keys = selection_keys(tl);
        if (!keys.empty() && io.mouse_delta.x != 0) {
            if (tl.scaling_keys) {
                io.mouse_cursor = qui2::Mouse_Cursor::Horizontal_Resize;
                // The distance uses the same truncated column at which the pivot is drawn.
                const graph::Key* pivot = graph::get_leftmost_key(keys);
                const double d =
                    double(io.mouse_pos.x - b.x - sim_setup::truncate_i32(pivot->time * tl.zoom[0] * scale - tl.scroll[0]));
                scale_keys_about_pivot(keys, d, double(io.mouse_delta.x));
            } else {
                // Pixels become seconds: 28 pixels at zoom 140 and UI scale 1 are 0.2 s. One step
                // is worked out for the whole group before any key moves.
                const double dt = clamp_group_time_move(keys, double(io.mouse_delta.x) / scale / tl.zoom[0]);
                for (graph::Key* k : keys) k->time += dt;
            }
        } else if (tl.scaling_keys) {
            // Keeps the resize cursor while the mouse rests during a scaling drag.
            io.mouse_cursor = qui2::Mouse_Cursor::Horizontal_Resize;
        }
    }

    // Rubber band and the drag state.
    qui2::push_clip_rect(ctx, b, true);
    qui2::selection_box(ctx, &sel.box, &sel.box_active);
    // Has to run after the lanes or the curve editor have drawn, because keys that no lane drew
    // are dropped from the selection.
    qui2::purge_untouched_items(sel);
    // A clicked key starts to drag only once the drag protection is off. The drag code stands
    // above, so the first movement comes in the next frame.
    if (sel.item_clicked && !io.mouse_drag_protection) sel.item_drag = true;
    // An exact comparison: releasing the left button ends the drag, and so does pressing another
    // one along with it. Coming after the line above, it wins when both apply.
    if (io.mouse_down != LEFT) sel.item_clicked = sel.item_drag = false;
    qui2::pop_clip_rect(ctx);

    // The empty-space menu.
    if (io.mouse_released == RIGHT && ctx.active_id == 0 && ctx.hover_id == 0 && over)
        qui2::open_popup_at_mouse(ctx, "#empty_space_context");
    const bool menu = qui2::begin_popup(ctx, "#empty_space_context");
    if (menu)
        for (std::string_view command : {"paste", "select-all"})
            qui2::menu_item_command(ctx, command, qui2::get_command_label(ctx, command), {},
                                    Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners);
    qui2::end_popup(ctx, menu);

    key_commands(ctx, tl, *project, b);

    // Time markers.
    graph::Node* sim = timeline_frame_rate_node(project->graph);
    // Lets the markers reach 100 pixels above and below the body while keeping them inside it
    // sideways.
    qui2::push_clip_rect(ctx, {b.x, b.y - 100, b.w, b.h + 200}, true);
    const bool sim_loops = sim && graph::node_cast<graph::Node_Simulation>(sim)->looping_mode ==
                                      graph::Simulation_Looping_Mode::Loop_Simulation;
    if (project->settings.loop || sim_loops) {
        // The project loop takes precedence for the colour when both loops are on.
        const qui2::Color accent = style_color(ctx, project->settings.loop ? Color_Id::Accent : Color_Id::Node_Simulation);
        const double* region = project->settings.loop_region;
        time_marker(ctx, tl, b, region[0], alpha_times(accent, 0.3));
        time_marker(ctx, tl, b, region[1], alpha_times(accent, 0.3));
        const int32_t divider = ctx.style.size(Size_Id::Divider);
        const int32_t x0 = time_to_x(ctx, tl, b.x, region[0]), x1 = time_to_x(ctx, tl, b.x, region[1]);
        // A faint tint between the two edges; the width is held at 0 in case the end lies left of
        // the start.
        qui2::draw_rect(ctx,
                        {x0 + divider, b.y - divider - ctx.style.size(Size_Id::Padding_Y), std::max(0, x1 - x0),
                         1000000},
                        alpha_times(accent, 0.03));
    }
    if (sim && graph::node_cast<graph::Node_Simulation>(sim)->looping_mode ==
                   graph::Simulation_Looping_Mode::Repeat_Simulation)
        repeat_frame_marker(ctx, tl, b, *graph::node_cast<graph::Node_Simulation>(sim));
    const double sim_time = app_state().simulator_time;
    // The simulator's own time gets a line only when it differs from the project time. It is drawn
    // first, so the play head covers it where they meet.
    if (sim_time != project->time) time_marker(ctx, tl, b, sim_time, style_color(ctx, Color_Id::Node_Simulation));
    time_marker(ctx, tl, b, project->time, style_color(ctx, Color_Id::Accent));
    qui2::pop_clip_rect(ctx);

    scrubber(ctx, tl, *project, b, sim);
}

} // namespace app
