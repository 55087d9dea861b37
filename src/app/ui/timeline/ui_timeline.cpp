// The timeline panel: its section header, the panel layout, the transport
// buttons, the play position and the view toggles, and the helpers of the
// time axis every timeline file uses.
//
// [SECTION] Shared helpers
// [SECTION] Frame rate and time boxes
// [SECTION] Section header
// [SECTION] Transport area
// [SECTION] Panel

#include "app/ui/timeline/ui_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/config.h"
#include "app/core/panel_layout.h"
#include "app/shell.h"
#include "app/core/ui_state.h"
#include "app/ui/timeline/ui_timeline_internal.h"
#include "app/ui/timeline/ui_timeline_keys.h"
#include "graph/node_simulation.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/shortcuts.h"
#include "qui2/split_view.h"
#include "qui2/textbox.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using namespace timeline_detail;

// [SECTION] Shared helpers

namespace timeline_detail {

// Draws the timeline panel, turns its clicks into commands, and supplies the row hash, view state
// and time conversions behind it. ui_timeline_section opens the panel and handles the header
// buttons, then calls ui_timeline, which lays out the transport area, the ruler and the main
// lanes. Buttons run named commands, while toggles and boxes write straight into the project, the
// config or the one Timeline_Context kept in the UI context. Time is stored in seconds and becomes
// frames just for display. Layouts, clips, fonts and colours are pushed on stacks, so each push
// needs its pop in reverse order.
Project* timeline_project() { return app_state().project; }
Config* timeline_config() { return app_state().config; }

// Takes the horizontal extent from the clip rectangle and the vertical one from the row; the row's
// own x and w are ignored. With a clip at x 100, 800 wide, and a 250 pixel column, the lane starts
// at 350 and is 550 wide. A clip narrower than the column gives width 0.
Rect lane_rect(const qui2::Context& ctx, Rect row) {
    const Rect clip = qui2::get_clip_rect(ctx);
    const int32_t column = units(ctx, TIMELINE_PARAMETER_COLUMN_WIDTH);
    return {clip.x + column, row.y, std::max(0, clip.w - column), row.h};
}

// Takes the next cell and pushes it straight back, so the widget drawn afterwards still receives
// it. time_box uses this to learn its width before drawing.
Rect peek_next(qui2::Context& ctx) {
    const Rect r = qui2::layout_next(ctx, false);
    qui2::layout_push_rect(qui2::get_layout(ctx), r);
    return r;
}

} // namespace timeline_detail

// FNV-1a over the three key fields as 24 bytes. Widening each field to 64 bits first keeps struct
// padding out of the hash. The node counts by address, so a hash means nothing in another run and
// must not be saved.
size_t Timeline_Row_Key_Hash::operator()(const Timeline_Row_Key& key) const {
    const uint64_t words[3] = {uint64_t(reinterpret_cast<uintptr_t>(key.node)), uint64_t(key.parameter),
                               uint64_t(key.component)};
    uint64_t h = qui2::FNV_OFFSET_BASIS;
    for (uint64_t w : words)
        for (int i = 0; i < 8; i++) {
            // Shifting takes the low byte first on every platform, whatever its byte order. The
            // xor has to come before the multiply, as FNV-1a defines it.
            h ^= (w >> (8 * i)) & 0xff;
            h *= qui2::FNV_PRIME;
        }
    return size_t(h);
}

// Repairs the view before it is used for drawing; index 0 is the horizontal axis and 1 the
// vertical. Scroll is checked for being finite but has no range limit.
void sanitize_timeline_view(Timeline_Context& tl, double initial_scroll) {
    const double initial_zoom[2] = {TIMELINE_DEFAULT_ZOOM, 1};
    for (int i = 0; i < 2; i++) {
        // Must come before the clamp: every comparison with NaN is false, so std::clamp would hand
        // NaN back. An infinite zoom also returns to its default instead of sticking at a limit.
        if (!std::isfinite(tl.zoom[i])) tl.zoom[i] = initial_zoom[i];
        tl.zoom[i] = std::clamp(tl.zoom[i], TIMELINE_MIN_ZOOM, TIMELINE_MAX_ZOOM);
    }
    if (!std::isfinite(tl.scroll[0])) tl.scroll[0] = initial_scroll;
    if (!std::isfinite(tl.scroll[1])) tl.scroll[1] = 0;
}

Timeline_Context& get_timeline_context(qui2::Context& ctx) {
    // Keyed on the name alone, whatever scope the caller is in: there is one
    // timeline.
    uint64_t id = qui2::FNV_OFFSET_BASIS;
    for (char c : std::string_view("#timeline_ctx")) {
        // The cast keeps a char above 127 from being sign-extended into the upper bytes of the
        // hash.
        id ^= uint8_t(c);
        id *= qui2::FNV_PRIME;
    }
    auto [tl, existed] = qui2::get_state_object<Timeline_Context>(ctx, id);
    // Runs on the first call for this UI context; later calls return the same object with the
    // user's scroll and zoom. The starting values match the fallbacks in sanitize_timeline_view,
    // so change both together.
    if (!existed) {
        tl->scroll[0] = -double(ctx.style.size(Size_Id::Padding_X));
        tl->scroll[1] = 0;
        tl->zoom[0] = TIMELINE_DEFAULT_ZOOM;
        tl->zoom[1] = 1;
    }
    return *tl;
}

// [SECTION] Frame rate and time boxes

graph::Node* timeline_frame_rate_node(const graph::Graph_Context* graph) {
    if (!graph) return nullptr;
    graph::Node* found = nullptr;
    for (graph::Node* node : graph->nodes) {
        // Disabled simulations do not count: one enabled and one disabled still give a frame rate,
        // while two enabled ones give none.
        if (!node || node->variant.tag != graph::Node_Kind::Simulation || !graph::node_is_enabled(node)) continue;
        if (found) return nullptr; // a second one: no frame rate
        found = node;
    }
    return found;
}

std::optional<double> timeline_frame_rate(const graph::Graph_Context* graph) {
    graph::Node* node = timeline_frame_rate_node(graph);
    if (!node) return std::nullopt;
    // The conversions below use timestep as frames per second. The cast can be dereferenced
    // because the lookup returns nothing but Simulation nodes.
    return graph::node_cast<graph::Node_Simulation>(node)->timestep;
}

// Gives whole frames, so it loses precision: 1.26 s at 60 is 75.6 and becomes 76, which converts
// back to about 1.267 s.
double timeline_frames_from_seconds(double seconds, double rate) {
    return double(sim_setup::round_half_away(seconds * rate));
}

// A rate that is not finite or lies below 1 counts as 1, which rules out a division by zero. 90
// frames give 1.5 s at 60, and 90 s at a rate of 0.
double timeline_seconds_from_frames(double frames, double rate) {
    const double r = std::isfinite(rate) ? std::max(rate, 1.0) : 1.0;
    return frames / r;
}

Time_Box_Units time_box_units(std::optional<double> rate, bool use_frame_units, bool wide) {
    Time_Box_Units u;
    // Frames need both a known rate and the user's preference; without a rate the box falls back
    // to seconds even when frames are preferred.
    u.frames = rate.has_value() && use_frame_units;
    if (u.frames) u.suffix = wide ? "frames" : "f";
    else u.suffix = wide ? "seconds" : "s";
    return u;
}

double time_box_display_value(const Time_Box_Units& units, double seconds, double rate) {
    return units.frames ? timeline_frames_from_seconds(seconds, rate) : seconds;
}

double time_box_seconds_from_display(const Time_Box_Units& units, double shown, double rate) {
    return units.frames ? timeline_seconds_from_frames(shown, rate) : shown;
}

// Edits a time held in seconds through a box that may show frames. The value is written back only
// if the shown number changed, so drawing alone never rounds it: 1.26 s at 60 shows 76 and stays
// 1.26. Without a project or config the box shows seconds.
qui2::Control_Result time_box(qui2::Context& ctx, std::string_view label, double* seconds, Widget_Opt opts) {
    Project* project = timeline_project();
    Config* config = timeline_config();
    const std::optional<double> rate = timeline_frame_rate(project ? project->graph : nullptr);
    const Rect cell = peek_next(ctx);
    const Time_Box_Units u = time_box_units(rate, config && config->use_frame_units, cell.w > units(ctx, 80));
    const double r = rate.value_or(1);
    const double before = time_box_display_value(u, *seconds, r);
    double shown = before;
    // The limits apply to the shown unit, so in frames at a rate of 60 the upper end is about
    // 16667 seconds.
    Control_Result result = qui2::number_box(ctx, label, &shown, 0, 1000000, u.suffix,
                                             u.frames ? "%.0f" : REAL_FORMAT, opts);
    // A typed value arrives with Submit alone; any new value counts as a change.
    if (shown != before) {
        *seconds = time_box_seconds_from_display(u, shown, r);
        result |= Control_Result::Change;
    }
    return result;
}

// Compares the whole modifier set, so Shift together with Ctrl gives the plain reset.
std::string_view reset_button_command(qui2::Modifiers modifiers) {
    return modifiers == qui2::bit(qui2::Modifier_Key::Shift) ? "hard-reset" : "reset";
}

std::string_view zoom_button_command(qui2::Modifiers modifiers) {
    return modifiers == qui2::bit(qui2::Modifier_Key::Shift) ? "reset-timeline-zoom" : "reset-curve-editor-zoom";
}

// Null graphs and null nodes are skipped. ui_timeline calls this after the lanes are drawn, so
// keys are not reordered by it while ui_timeline_main is running.
void sort_all_lanes_by_time(graph::Graph_Context* graph) {
    if (!graph) return;
    for (graph::Node* node : graph->nodes) {
        if (!node) continue;
        for (auto& [index, automation] : node->parameter_automation)
            for (graph::Lane& lane : automation.lanes) sort_lane_by_time(lane);
    }
}

// [SECTION] Section header

void ui_timeline_section(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree) {
    const qui2::panel_tree::Handle leaf = ui_begin_panel_by_name(ctx, tree, PANEL_TIMELINE);
    ui_panel_fullscreen_under_mouse(ctx, FULLSCREEN_TIMELINE);
    Ui_State& ui = ui_state();
    // Read before the clicks are handled, so the icon and the toggle in case 3 agree on the same
    // state.
    const bool fullscreen = ui.fullscreen_panel_id == FULLSCREEN_TIMELINE;
    // The switch below goes by position in this array, so a button inserted or moved here needs
    // its case changed too.
    const qui2::Section_Button buttons[] = {
        {"center_view", "Fit view to all keys"},
        {"fitview", "Fit view to selected keys"},
        {"default_zoom", "Reset vertical zoom to default; Shift+Click to reset vertical and horizontal zoom"},
        {fullscreen ? "exit_fullscreen" : "enter_fullscreen", "Toggle panel fullscreen"},
    };
    const qui2::Section_Result section = qui2::begin_section(ctx, "Timeline", nullptr, buttons);
    const Rect title = qui2::layout_next(ctx);
    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Small)]);
    qui2::draw_control_text(ctx, title, "Timeline", style_color(ctx, Color_Id::Text), qui2::Font_Id::Font,
                            Widget_Opt::None);
    qui2::pop_font(ctx);
    const Rect body = qui2::layout_next(ctx);
    qui2::push_layout(ctx, body);

    // Index -1 stands for none of the buttons; it marks this leaf as the dragged one, provided
    // there is a tree.
    if (has(section.result, Control_Result::Submit)) {
        switch (section.index) {
        case -1:
            if (tree) tree->dragged_leaf = leaf;
            break;
        case 0: qui2::perform_shortcut(ctx, "fit-timeline-view-to-all"); break;
        case 1: qui2::perform_shortcut(ctx, "fit-timeline-view-to-selected"); break;
        case 2: qui2::perform_shortcut(ctx, zoom_button_command(ctx.io.modifiers)); break;
        case 3: ui.fullscreen_panel_id = fullscreen ? FULLSCREEN_NONE : FULLSCREEN_TIMELINE; break;
        default: break;
        }
    }

    ui_timeline(ctx);
    qui2::pop_layout(ctx);
    qui2::end_section(ctx);
}

// [SECTION] Transport area

namespace {

constexpr Widget_Opt TRANSPORT_BUTTON = Widget_Opt::Text_Align_Center | Widget_Opt::No_Round_Corners |
                                        Widget_Opt::Hand_Cursor;

void transport_buttons(qui2::Context& ctx, Project& project) {
    add_onboarding_rect(ctx, "timeline/transport_controls");
    // One column for each of the five buttons below; another button needs a higher count. The call
    // also leaves a clip rectangle that is popped at the end.
    qui2::layout_equal_columns(ctx, 5);
    if (has(qui2::button(ctx, "##reset", "reset_timeline", TRANSPORT_BUTTON), Control_Result::Submit))
        qui2::perform_shortcut(ctx, reset_button_command(ctx.io.modifiers));
    // last_rect has to be read right after its button, before another widget replaces it.
    add_onboarding_rect_rect("timeline/reset", ctx.last_rect);
    qui2::tooltip_with_shortcut(ctx, "reset", {});

    if (has(qui2::button(ctx, "##prev-key", "timeline_prev_key", TRANSPORT_BUTTON), Control_Result::Submit))
        qui2::perform_shortcut(ctx, "go-to-previous-key");
    qui2::tooltip_with_shortcut(ctx, "go-to-previous-key", {});

    if (has(qui2::button(ctx, "##play/pause", project.playing ? "pause_timeline" : "play_timeline",
                         Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor),
            Control_Result::Submit))
        qui2::perform_shortcut(ctx, "pause");
    add_onboarding_rect_rect("timeline/play_pause", ctx.last_rect);
    qui2::tooltip_with_shortcut(ctx, "pause", {});

    if (has(qui2::button(ctx, "##next-key", "timeline_next_key", TRANSPORT_BUTTON), Control_Result::Submit))
        qui2::perform_shortcut(ctx, "go-to-next-key");
    qui2::tooltip_with_shortcut(ctx, "go-to-next-key", {});

    if (has(qui2::button(ctx, "##step", "move_forward", TRANSPORT_BUTTON), Control_Result::Submit))
        qui2::perform_shortcut(ctx, "step-once");
    qui2::tooltip_with_shortcut(ctx, "step-once", {});
    qui2::pop_clip_rect(ctx); // of the equal columns
}

void view_toggle(qui2::Context& ctx, std::string_view label, bool* flag, std::string_view off, std::string_view on,
                 Widget_Opt opts, std::string_view command) {
    // The toggle changes the flag itself; the command is not run here and just supplies the
    // tooltip.
    qui2::icon_toggle(ctx, label, flag, off, on, opts);
    qui2::tooltip_with_shortcut(ctx, command, {});
}

// The entry names the unit it switches to, so it reads "Use Seconds" while frames are in use.
// end_popup is called whether or not the popup began.
void number_box_context_menu(qui2::Context& ctx, const Config& config) {
    const bool began = qui2::begin_popup(ctx, "#numberbox_context");
    if (began)
        qui2::menu_item_command(ctx, "toggle-timeline-frame-units", config.use_frame_units ? "Use Seconds" : "Use Frames",
                                {}, Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor);
    qui2::end_popup(ctx, began);
}

void play_position(qui2::Context& ctx, Project& project, Config& config) {
    const std::optional<double> rate = timeline_frame_rate(project.graph);
    // The label shows the unit the box does not: at 1.5 s and a rate of 60 it reads 90 f beside a
    // box in seconds. Without a rate both show seconds.
    const bool alt_frames = rate.has_value() && !config.use_frame_units;

    // The alternate unit beside the box.
    qui2::Control alt = qui2::get_control(ctx, "#alt_time_unit", Widget_Opt::Hand_Cursor);
    Rect label_rect = alt.rect;
    const int32_t spacing_x = ctx.style.size(Size_Id::Spacing_X);
    // Widens the drawn label towards the box, while hover and clicks still go by alt.rect.
    label_rect.w += 2 * spacing_x;
    const bool lit = ctx.hover_id == alt.id || ctx.active_id == alt.id;
    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Small)]);
    qui2::push_color(ctx, Color_Id::Text, style_color(ctx, lit ? Color_Id::Text : Color_Id::Text_Dim));
    qui2::push_color(ctx, Color_Id::Text_Dim, style_color(ctx, lit ? Color_Id::Text_Dim : Color_Id::Dimmer));
    qui2::layout_push_rect(qui2::get_layout(ctx), label_rect);
    if (alt_frames) qui2::value_label(ctx, timeline_frames_from_seconds(project.time, *rate), "f", "%.0f");
    else qui2::value_label(ctx, project.time, "s", REAL_FORMAT);
    qui2::pop_color(ctx);
    qui2::pop_color(ctx);
    qui2::pop_font(ctx);
    Rect outline = label_rect;
    outline.w += ctx.style.size(Size_Id::Corner_Radius);
    draw_rounded_outline(ctx, outline, style_color(ctx, Color_Id::Widget));
    // Points the context back at the label's control, because the tooltip call takes no rectangle
    // or id of its own.
    ctx.last_rect = alt.rect;
    ctx.last_id = alt.id;
    qui2::tooltip_with_shortcut(ctx, "toggle-timeline-frame-units", "Toggle Between Seconds / Frames");
    if (has(alt.result, Control_Result::Click)) qui2::perform_shortcut(ctx, "toggle-timeline-frame-units");
    const bool right_pressed = ctx.io.mouse_pressed == qui2::bit(qui2::Mouse_Button::Right);
    if (right_pressed && qui2::mouse_over(ctx, alt.rect)) qui2::open_popup_at_mouse(ctx, "#numberbox_context");

    Rect anchor = label_rect;
    anchor.w += units(ctx, 60);
    add_onboarding_rect_rect("timeline/play_position", anchor);

    time_box(ctx, "#play_position", &project.time, Widget_Opt::Round_Right_Corners_Only);
    // Must directly follow time_box, while last_id still names the number box.
    if (ctx.active_id == ctx.last_id && right_pressed) qui2::open_popup_at_mouse(ctx, "#numberbox_context");
    number_box_context_menu(ctx, config);
}

void transport_area(qui2::Context& ctx, Timeline_Context& tl, Rect area, Project& project, Config& config) {
    area.x += ctx.style.size(Size_Id::Spacing_X);
    area.w = std::max(0, area.w - 2 * ctx.style.size(Size_Id::Spacing_X));
    area.y += ctx.style.size(Size_Id::Spacing_Y);
    area.h = std::max(0, area.h - 2 * ctx.style.size(Size_Id::Spacing_Y));
    qui2::push_layout(ctx, area);

    // Five cells, used in this order: transport buttons, loop toggle, stretching gap, alternate
    // unit, time box. The gap has to be consumed by its own layout_next, or the later widgets land
    // one cell too early.
    qui2::layout_row(ctx, {126, 25, 0, 48, 64}, {});
    transport_buttons(ctx, project);
    view_toggle(ctx, "##toggle_loop", &project.settings.loop, "loop_timeline", "loop_timeline_active",
                Widget_Opt::Hand_Cursor, "toggle-loop");
    qui2::layout_next(ctx); // the empty rest
    play_position(ctx, project, config);

    qui2::layout_row(ctx, {159, 0, 25, 25, 51}, {});
    {
        const Rect box = qui2::layout_next(ctx);
        // Worked out here and not left to the textbox, so the search shortcut can make the box
        // active before it is drawn in the same frame.
        const uint64_t box_id =
            (qui2::id_seed(ctx) ^ uint64_t(reinterpret_cast<uintptr_t>(&tl))) * qui2::FNV_PRIME;
        if (qui2::shortcut_performed(ctx, "search-timeline")) {
            ctx.active_id = box_id;
            ctx.updated_active = true;
        }
        qui2::textbox_raw(ctx, box_id, box, &tl.search_text, "Search",
                          Widget_Opt::Update_On_Change | Widget_Opt::Search_Icon | Widget_Opt::Clear_Icon);
    }
    qui2::layout_next(ctx); // the empty rest
    add_onboarding_rect(ctx, "timeline/toggle_curve_editor");
    view_toggle(ctx, "##toggle_curve_editor", &tl.curve_editor, "curves_mode", "curves_mode_active",
                Widget_Opt::Hand_Cursor, "toggle-curve-editor");
    // Tints the selected state with a faint record colour for the autokey toggle alone; it is
    // popped before the sync toggles.
    qui2::push_color(ctx, Color_Id::Widget_Selected, alpha_times(style_color(ctx, Color_Id::Record), 0.15));
    view_toggle(ctx, "##toggle_autokey", &config.timeline_autokey, "autokey_off", "autokey_on",
                Widget_Opt::Hand_Cursor, "toggle-timeline-autokey");
    qui2::pop_color(ctx);
    qui2::layout_equal_columns(ctx, 2);
    view_toggle(ctx, "##toggle_timeline_desync", &config.sync_timeline_to_sim, "sync_sim", "sync_sim_active",
                Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners, "toggle-timeline-sync");
    view_toggle(ctx, "##toggle_follow", &ui_state().follow_playhead, "follow_playhead", "follow_playhead_active",
                Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners, "toggle-follow-playhead");
    qui2::pop_clip_rect(ctx);
    qui2::pop_layout(ctx);
}

} // namespace

// [SECTION] Panel

void ui_timeline(qui2::Context& ctx) {
    qprofiler::Cpu_Zone zone("UI: Timeline", MV_HERE);
    Project* project = timeline_project();
    Config* config = timeline_config();
    qui2::layout_row(ctx, {0}, {0});
    const Rect panel = qui2::layout_next(ctx);
    // Returns before the first push, so nothing needs popping, yet the panel's cell has already
    // been taken from the layout.
    if (!project || !config) return;
    Timeline_Context& tl = get_timeline_context(ctx);
    sanitize_timeline_view(tl, -double(ctx.style.size(Size_Id::Padding_X)));
    qui2::push_clip_rect(ctx, panel, true);
    qui2::push_layout(ctx, panel);

    qui2::split_view(ctx, "split1", 68, false, nullptr, qui2::Split_Axis::Vertical);
    // Both halves are taken before the top one is pushed as a layout; afterwards layout_next would
    // hand out cells inside it.
    const Rect top = qui2::layout_next(ctx);
    const Rect rest = qui2::layout_next(ctx);
    qui2::push_layout(ctx, top);
    qui2::split_view(ctx, "split2", TIMELINE_PARAMETER_COLUMN_WIDTH, false, nullptr, qui2::Split_Axis::Horizontal);
    const Rect transport = qui2::layout_next(ctx);
    transport_area(ctx, tl, transport, *project, *config);
    // The time axis starts after the parameter column, the same offset lane_rect adds, which keeps
    // ruler and lanes aligned.
    ui_timeline_ruler(ctx, tl, panel.x + units(ctx, TIMELINE_PARAMETER_COLUMN_WIDTH));
    qui2::pop_layout(ctx);

    qui2::layout_push_rect(qui2::get_layout(ctx), rest);
    ui_timeline_main(ctx, tl);

    // Runs last, so keys moved during this frame are back in time order before the next one.
    sort_all_lanes_by_time(project->graph);
    qui2::pop_layout(ctx);
    qui2::pop_clip_rect(ctx);
}

} // namespace app
