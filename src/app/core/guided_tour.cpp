// The guided tour: the application's lessons (their steps and texts), the
// running tour's state and the runner the main window calls each frame.
//
// [SECTION] Lessons
// [SECTION] Tour state
// [SECTION] Runner

#include "app/core/guided_tour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/ui_state.h"
#include "base/random.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/formatted_text.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

// [SECTION] Lessons

void (*onboarding_select_render_node)() = nullptr;
// Both hooks may stay null: the wrappers below then do nothing, and the tour still moves on to its
// next entry.
void (*onboarding_select_export_image_node)() = nullptr;

namespace {

using qui2::onboarding::Entry;
using qui2::onboarding::Entry_Kind;

// Same text as getting_started_url, as a literal so that it joins the
// conclusion texts at compile time.
#define MV_DOCUMENTATION_LINK "$link=https://docs.mirevale.app/mirevale/pages/getting_started.html{documentation}"

// The three builders are constexpr so that the lesson tables can be constants. Each sets only the
// fields its kind uses and leaves the rest at the defaults of `Entry`.
constexpr Entry item(std::string_view rect, std::string_view title, std::string_view text) {
    Entry e;
    e.kind = Entry_Kind::Item;
    e.rect = rect;
    e.title = title;
    e.text = text;
    return e;
}

// A click shows no box: the runner presses the middle of `rect` for the user. Put another entry
// after it, because the press is delivered one frame later and only while the tour still runs.
constexpr Entry click(std::string_view rect) {
    Entry e;
    e.kind = Entry_Kind::Click;
    e.rect = rect;
    return e;
}

// `udata` keeps its default, so functions passed here must not depend on their argument.
constexpr Entry callback(void (*fn)(void*)) {
    Entry e;
    e.kind = Entry_Kind::Callback;
    e.fn = fn;
    return e;
}

// The unused parameter gives the function the type that `Entry::fn` needs. The hook is read when
// the entry runs, not when the table is built, so it can be installed at any time before that.
void call_select_render_node(void*) {
    if (onboarding_select_render_node) onboarding_select_render_node();
}

void call_select_export_image_node(void*) {
    if (onboarding_select_export_image_node) onboarding_select_export_image_node();
}

// The order is the order of the tour, and `Tour_State::position` indexes this table. The click on
// "graph/nodes/Ground" stands at position 15, after the box that explains selecting and before the
// boxes about the node's parameters. Box texts use the `$b{...}` markup that `markup_text` draws.
constexpr Entry basic_overview[] = {
    item("", "Basic Overview",
         "Welcome to Mirevale! This tutorial aims to give you a brief introduction to the user interface. Press $b{Start} to continue or $b{Skip Tutorial} at any point to skip the tutorial."),
    item("viewport", "Viewport",
         "This is the $b{Viewport} — it's where you can view your simulations, shapes, forces or anything that's in the scene."),
    item("viewport", "Camera Control",
         "You can move the camera around by holding down left mouse button in the viewport and holding $b{Alt} to pan, $b{Ctrl} to zoom and $b{Shift} to tilt.\n\nIf you are used to another control scheme, in the top menu bar go to $b{Settings > Preferences} then in the $b{Camera} section you can change the $b{Control Mapping} to your liking."),
    item("viewport/tabs", "Viewport Tabs",
         "On the top of the viewport, you will find some tabs and dropdown menus:\n\n$b{Scene} is the default tab where you can view and manipulate everything.\n\n$b{Render} is the tab where you can preview what will be exported.\n\n$b{Export} is the tab where the exported images can be viewed."),
    item("viewport/dropdown_menus", "Viewport Menus",
         "Right next to the export tab is a dropdown menu to select the $b{camera} you want to look through.\n\nThe $b{View} dropdown menu will give you a list of things to show or hide in the viewport — if you are missing or annoyed by something in the viewport this is the first place to look!"),
    item("timeline", "Timeline",
         "The $b{Timeline} is where time is visualized from left to right."),
    item("timeline/play_pause", "Play / Pause",
         "You can $b{play} or $b{pause} the simulation using the play button or by pressing $b{Space}"),
    item("timeline/reset", "Reset",
         "You can $b{reset} the simulation (revert to the beginning of the timeline) using the reset button or $b{R.}"),
    item("timeline/transport_controls", "Transport Shortcuts",
         "If you forget a shortcut you can hover your mouse over a button to see its shortcut key. Or go to the Shortcuts section in $b{Settings > Preferences.}"),
    item("timeline/play_position", "Current Time",
         "The numbers next to the buttons show the current time in frames and seconds. When clicking on the left one of these, the timeline will toggle from showing frames or showing seconds."),
    item("timeline", "Timeline Overview",
         "When playing from the start you can see a blue line moving. This indicates what the current time on the timeline is.\n\nNote that a simulation always calculates from one frame to the next. This means you can't play it backward or scrub through it."),
    item("graph", "Node Graph",
         "The $b{Node Graph} is where the building blocks to create the simulation are managed."),
    item("graph/nodes/Simulation", "Nodes",
         "The separate modules you see are called nodes. You can think of these as little machines with their own unique tasks. The machines combined are the factory that produces the end product.\n\nThe nodes are connected with wires passing data from one node to another."),
    item("graph", "Navigating The Node Graph",
         "To navigate around the Node Graph hold $b{the middle mouse button} and drag. You can use the $b{scroll wheel} to zoom in and out."),
    item("graph/nodes/Ground", "Selecting A Node",
         "A node can be selected by clicking on it. When a single node is selected it becomes the $b{active node} and its parameters are displayed in the $b{Node Details} panel.\n\nYou can perform additional operations on the node through it's $b{right click} menu."),
    click("graph/nodes/Ground"),
    item("parameters", "Node Details",
         "The $b{Node Details} panel is where the settings are for the selected node. (Or multiple nodes when selecting nodes of the same type.)"),
    item("node_details/parameters/ground_scale", "Node Parameter",
         "You can change a parameter by either using left mouse button on the value, typing in a new value, and pressing Enter or clicking and dragging the value slider.\n\nYou can also apply math within these text boxes. For example, typing $b{2+2} and pressing enter will set the parameter's value to $b{4.}"),
    item("node_details/first_parameter_name", "Parameter Descriptions",
         "Hovering over a parameter's name will display additional information about that parameter."),
    item("node_details/first_reset_icon", "Reset To Default",
         "A parameter's value can be reset to its default by clicking the $b{Reset} button to the right"),
    item("node_details/first_cycle_button", "Parameter Override",
         "You can enable the parameter override by clicking the $b{cycle} button to the left of the parameter's name. The parameter can be exposed to the timeline or the node graph — When exposed to the node graph it can be controlled by modulator nodes such as the $b{Oscillator.}"),
    item("", "Conclusion",
         "This concludes the $b{First Steps} tutorial. Be sure to check out the " MV_DOCUMENTATION_LINK " for more information on how to use Mirevale!"),
};

// The two callbacks stand at positions 1 and 5, each right before the first box that points at the
// node concerned. A callback takes one frame without a box, so the next box appears on the
// following frame.
constexpr Entry image_export[] = {
    item("", "Image Export",
         "This tutorial will run you through the steps required to export from Mirevale."),
    callback(&call_select_render_node),
    item("graph/nodes/Render", "Render Node",
         "This is the $b{Render Node}. This node is used for selecting capture types and render settings."),
    item("node_details/parameters/#captures", "Capture Types",
         "You can select capture types you want to export from inside the render node. The selected capture types will be exposed as component pins on the node."),
    item("graph/nodes/Render", "Component Pins",
         "The desired component pins of the $b{Render Node} should be connected to the $b{Export: Image Node.}"),
    callback(&call_select_export_image_node),
    item("graph/nodes/Export: Image", "Export Node",
         "This is the $b{Export: Image Node} — it is used for exporting flipbooks and image sequences from Mirevale. You can have multiple of these nodes in a given project depending on how many different files you want to export."),
    item("node_details/parameters/export_mode", "Export Mode",
         "The export mode should be set depending on whether you want to export a ${Flipbook} or ${Image Sequence.}"),
    item("node_details/parameters/first_frame", "First Frame",
         "The $b{First Frame} can used to specify on which frame of the simulation the image export should start."),
    item("node_details/parameters/unbounded_num_frames", "Number of Frames",
         "The $b{Number of Frames} specifies the total number of frames that should be exported."),
    item("timeline/first_export_image_region", "Export Region",
         "The blue $b{Export Region} on the timeline can also be used to set the first frame and number of frames."),
    item("node_details/parameters/#generate", "Exporting",
         "To finally export your file, select a filepath and click the $b{Export Now} button!"),
    item("graph/nodes/Export: Image", "Render All",
         "If you want to export multiple nodes at a time you can highlight them, right click and select $b{Render All.}"),
    item("", "Conclusion",
         "This concludes the $b{Image Export} tutorial. Check out the " MV_DOCUMENTATION_LINK " for more information on how to use Mirevale!"),
};

#undef MV_DOCUMENTATION_LINK

// Adding or removing an entry means changing the number here too. The counts cover every kind of
// entry: the 22 are 21 boxes and one click, the 14 are 12 boxes and two callbacks.
static_assert(std::size(basic_overview) == 22);
static_assert(std::size(image_export) == 14);

} // namespace

// The spans only view the constant tables above, which live as long as the program, so entries
// taken from them stay valid across frames.
const std::span<const Entry> lesson_basic_overview = basic_overview;
const std::span<const Entry> lesson_image_export = image_export;

// [SECTION] Tour state

Onboarding& onboarding() {
    // Created on the first call and shared by every later one, which is how the tour's progress
    // lasts from frame to frame.
    static Onboarding state;
    return state;
}

// An unknown name gives an empty span. `tour_running` then compares the position with a length of
// 0, so such a tour counts as finished instead of indexing a missing table.
std::span<const qui2::onboarding::Entry> find_lesson(std::string_view name) {
    if (name == LESSON_BASIC_OVERVIEW) return lesson_basic_overview;
    if (name == LESSON_IMAGE_EXPORT) return lesson_image_export;
    return {};
}

// The whole state is replaced first, so that the position, button result, pending click and
// failure count of an earlier tour cannot leak into the new one.
void start_tour(std::string_view lesson) {
    onboarding().tour = Tour_State{};
    onboarding().tour.sequence = lesson;
}

// There is no separate running flag: a tour ends when its position reaches the lesson's length.
// With 22 entries, position 21 is still running and 22 is over, whether it got there by "Finish"
// or by skipping.
bool tour_running() {
    const Tour_State& tour = onboarding().tour;
    return tour.position < int64_t(find_lesson(tour.sequence).size());
}

// [SECTION] Runner

namespace {

using qui2::Color;
using qui2::Color_Id;
using qui2::Widget_Opt;

// The step window's colours.
constexpr Color TOUR_BACKGROUND{64, 53, 137, 255};
constexpr Color TOUR_ACCENT{3, 144, 252, 255};
constexpr Color TOUR_RING{140, 85, 255, 255};
// White at an alpha of 60 out of 255 (about 24%) for the quiet texts, and below at 20 (about 8%)
// for the advance button's faces.
constexpr Color WHITE_60{255, 255, 255, 60};
constexpr Color WHITE_20{255, 255, 255, 20};
// The rings are drawn above everything, unclipped.
constexpr int32_t TOUR_RING_Z_INDEX = 16777214;
// Side of the clip rectangle used for the rings, in pixels from the origin; far larger than a
// window, so a ring may spread past the panel it surrounds.
constexpr float UNCLIPPED = 100000;

// `get_rect` receives pointers to the tour's own position and failure count, so it can change
// both. After a failed lookup, callers therefore leave the step at once and use neither the
// rectangle nor the position they had before.
qui2::onboarding::Rect_Lookup lookup(std::string_view name) {
    Tour_State& tour = onboarding().tour;
    qui2::onboarding::Tour_Lookup_State state;
    state.position = &tour.position;
    state.length = int64_t(find_lesson(tour.sequence).size());
    state.lookup_failures = &tour.lookup_failures;
    return qui2::onboarding::get_rect(ui_state().onboarding_rects, name, state);
}

// Both sides must be 0. Such a rectangle means that the step has no anchor: `raw_item` then draws
// no rings and centres the box.
bool rect_empty(qui2::Rect r) { return r.w == 0 && r.h == 0; }

// Four rings grow from the anchor's edge outward by 22 units over 5 s,
// fading, a quarter period apart.
void draw_rings(qui2::Context& ctx, qui2::Rect anchor) {
    // Without a draw list there is nothing to draw into, and the tour goes on without rings.
    if (!ctx.draw_list) return;
    qui2::Draw_List& list = *ctx.draw_list;
    const double scale = ctx.style.scale;
    qui2::add_draw_command_on_change(list, TOUR_RING_Z_INDEX);
    qui2::draw_list_push_clip_rect(list, qui2::Clip_Rect{0, 0, UNCLIPPED, UNCLIPPED}, false);
    for (int k = 0; k < 4; k++) {
        // The phase of ring `k`, kept in 0 to 1 by dropping the whole part. At 4 s, ring 2 has 0.5
        // + 0.8 = 1.3, which becomes 0.3.
        double f = double(k) / 4 + ctx.current_time / 5;
        f -= std::floor(f);
        // The exponent makes a ring start fast and slow down. At phase 0.1, half a second into its
        // period, `v` is already about 0.5: the ring is 11 units out and its alpha is about 127.
        const double v = std::pow(f, 0.3);
        Color color = TOUR_RING;
        color.a = uint8_t(std::clamp(255.0 * (1 - v), 0.0, 255.0));
        const float d = float(v * 22 * scale);
        const qui2::Rect_F ring{float(anchor.x) - d, float(anchor.y) - d, float(anchor.w) + 2 * d,
                                float(anchor.h) + 2 * d};
        // The width tested includes the growth. An anchor 90 units wide starts fully rounded and
        // changes to the 0.1 corners once the ring is more than 5 units out, as 90 + 2 * 5 is the
        // limit of 100.
        const float roundness = ring.w / float(scale) <= 100 ? 1.0f : 0.1f;
        qui2::add_rect_rounded_outline(list, ring, color, roundness, float(3 * scale));
    }
    qui2::pop_clip_rect(list);
    // Later drawing must land in the current window's layer again, not in that of the rings. With
    // an empty window stack there is no layer to return to.
    if (!ctx.window_stack.empty()) qui2::add_draw_command_on_change(list, qui2::get_current_window(ctx).z_index);
}

// Shows one step: a tooltip beside its anchor, or a centred modal window when the anchor is empty.
// It returns nothing; a pressed button is left in `tour.result`, which `onboarding_step` reads
// right after the call.
void raw_item(qui2::Context& ctx, qui2::Rect anchor, std::string_view title, std::string_view text) {
    Tour_State& tour = onboarding().tour;
    // The title becomes part of the widget ids, so steps with different titles do not share the
    // state of the window or its buttons.
    qui2::push_id(ctx, title);
    if (tour.result == TOUR_RESULT_NONE && !rect_empty(anchor)) draw_rings(ctx, anchor);
    if (tour.result == TOUR_RESULT_NONE) {
        // Both colours are set because the box may be either a tooltip or a window; the two pops
        // at the end match them.
        qui2::push_color(ctx, Color_Id::Tooltip_Background, TOUR_BACKGROUND);
        qui2::push_color(ctx, Color_Id::Background, TOUR_BACKGROUND);
        qui2::Font* regular = ctx.style.fonts[size_t(qui2::Font_Id::Font)];
        qui2::Font* bold = ctx.style.fonts[size_t(qui2::Font_Id::Font_Bold)];
        if (!rect_empty(anchor)) {
            // A press outside the box shakes it for half a second.
            const double a = 1 - std::min(1.0, (ctx.current_time - tour.last_outside_click_time) / 0.5);
            // Only this copy shakes, the rings stay on the real anchor. The strength falls evenly
            // from 1 at the press to 0 after 0.5 s: at scale 1 and 0.25 s later, `amount` is 1.5,
            // and the cast to whole pixels leaves offsets of -1, 0 or 1.
            qui2::Rect moved = anchor;
            if (a > 0) {
                const double amount = 3 * ctx.style.scale * a;
                moved.x += int32_t((2 * base::pcg32_next_f64(base::global_random) - 1) * amount);
                moved.y += int32_t((2 * base::pcg32_next_f64(base::global_random) - 1) * amount);
            }
            // Has to be set before `begin_tooltip`, so that the box is placed at the shaken
            // anchor.
            ctx.last_rect = moved;
            const bool began = qui2::begin_tooltip(ctx, {}, true, true);
            if (began) onboarding_item_contents(ctx, title, text, regular, bold);
            // Called even when the tooltip did not begin, with `began` telling which; `end_window`
            // below is called only after a successful begin.
            qui2::end_tooltip(ctx, began);
        } else {
            const Widget_Opt opts = Widget_Opt::No_Title | Widget_Opt::Size_To_Content | Widget_Opt::No_Close |
                                    Widget_Opt::Modal;
            if (qui2::begin_window(ctx, "window", {}, opts)) {
                qui2::Window& window = qui2::get_current_window(ctx);
                // The position is requested anew on every frame the window is drawn, which keeps
                // it centred when the next text gives it another size.
                window.pending_position = true;
                window.pending_anchor = qui2::Anchor::Center;
                window.pending_offset = {0, 0};
                onboarding_item_contents(ctx, title, text, regular, bold);
                qui2::end_window(ctx);
            }
        }
        qui2::pop_color(ctx);
        qui2::pop_color(ctx);
    }
    qui2::pop_id(ctx);
}

} // namespace

// Position 0 is tested first, so a lesson with a single entry would show "Start", not "Finish".
// With 22 entries, position 21 gives "Finish".
std::string_view tour_advance_label(int64_t position, int64_t count) {
    if (position == 0) return "Start";
    if (position == count - 1) return "Finish";
    return "Next";
}

// Hides the mouse from the interface while a tour runs. Call it before the frame's widgets read
// their input, and `onboarding_step` after them in the same frame: that call gives the buttons
// back, so that only the tour's box reacts to them.
void onboarding_begin_frame(qui2::Context& ctx) {
    if (!tour_running()) return;
    Tour_State& tour = onboarding().tour;
    qui2::Io& io = ctx.io;
    // Saved before anything is cleared or injected, so that `onboarding_step` restores what the
    // user really did and not the artificial click below.
    tour.saved_mouse_pressed = io.mouse_pressed;
    tour.saved_mouse_released = io.mouse_released;
    tour.saved_mouse_down = io.mouse_down;
    // Only input inside the window's bounds is swallowed. The scroll delta has no saved copy, so
    // it stays zero for the rest of the frame.
    if (qui2::point_in_rect(ctx.window_bounds, io.mouse_pos)) {
        io.mouse_down = 0;
        io.mouse_pressed = 0;
        io.mouse_released = 0;
        io.scroll_delta = {};
    }
    // A click stored by the previous `onboarding_step`; (0, 0) stands for none. It has to come
    // after the clearing above, which would otherwise erase it.
    if (tour.pending_click != qui2::Vec2i{0, 0}) {
        io.mouse_pos = tour.pending_click;
        // Press and release arrive in the same frame, so the widget under the point sees a whole
        // click at once, and `mouse_down` needs no change.
        io.mouse_pressed = qui2::bit(qui2::Mouse_Button::Left);
        io.mouse_released = qui2::bit(qui2::Mouse_Button::Left);
        // Cleared at once, so the click is delivered for one frame only.
        tour.pending_click = {0, 0};
    }
}

// Handles a single entry per frame. Clicks, callbacks and shortcuts advance by themselves; a box
// stays until one of its buttons is pressed.
void onboarding_step(qui2::Context& ctx) {
    if (!tour_running()) return;
    Tour_State& tour = onboarding().tour;
    const std::span<const qui2::onboarding::Entry> entries = find_lesson(tour.sequence);
    qui2::Io& io = ctx.io;
    // From here on the user's real buttons count again, in time for the box drawn below.
    io.mouse_pressed = tour.saved_mouse_pressed;
    io.mouse_released = tour.saved_mouse_released;
    io.mouse_down = tour.saved_mouse_down;

    // The index is below the table's length because `tour_running` was checked above. The
    // reference points into the constant table, so it stays valid when the position changes.
    const qui2::onboarding::Entry& entry = entries[size_t(tour.position)];
    switch (entry.kind) {
    case qui2::onboarding::Entry_Kind::Shortcut:
        // Neither of the two lessons above has an entry of this kind.
        qui2::perform_shortcut(ctx, entry.command);
        tour.position += 1;
        tour.lookup_failures = 0;
        break;
    case qui2::onboarding::Entry_Kind::Callback:
        // A null function is skipped, but the position still advances, so the tour cannot get
        // stuck here.
        if (entry.fn) entry.fn(entry.udata);
        tour.position += 1;
        tour.lookup_failures = 0;
        break;
    case qui2::onboarding::Entry_Kind::Click: {
        const qui2::onboarding::Rect_Lookup found = lookup(entry.rect);
        // Nothing is advanced here; the next frame looks the rectangle up again, for instance when
        // its panel has not been drawn yet.
        if (!found.ok) break;
        // The middle in whole pixels: x = 100 and w = 41 give 120. The click goes out in the next
        // `onboarding_begin_frame`, when the position is already at the following entry.
        tour.pending_click = {found.rect.x + found.rect.w / 2, found.rect.y + found.rect.h / 2};
        tour.position += 1;
        tour.lookup_failures = 0;
        break;
    }
    case qui2::onboarding::Entry_Kind::Item: {
        const qui2::onboarding::Rect_Lookup found = lookup(entry.rect);
        if (!found.ok) break;
        raw_item(ctx, found.rect, entry.title, entry.text);
        // The result must be cleared as it is used, since `raw_item` draws nothing while one is
        // set.
        if (tour.result == TOUR_RESULT_NEXT) {
            tour.result = TOUR_RESULT_NONE;
            tour.position += 1;
        } else if (tour.result == TOUR_RESULT_SKIP) {
            tour.result = TOUR_RESULT_NONE;
            // Moving past the last entry ends the tour; from the next frame on,
            // `onboarding_begin_frame` leaves the mouse alone.
            tour.position = int64_t(entries.size());
        }
        // Reached only after a successful lookup, so the count covers failures in a row, not over
        // the whole tour.
        tour.lookup_failures = 0;
        break;
    }
    }
}

// Fills the box from top to bottom: icon and counter, title, text, buttons. It must run inside an
// open tooltip or window, whose rectangle it reads. It never moves the tour itself, but only
// records the pressed button in `tour.result`.
void onboarding_item_contents(qui2::Context& ctx, std::string_view title, std::string_view text,
                              qui2::Font* regular, qui2::Font* bold) {
    Tour_State& tour = onboarding().tour;
    const std::span<const qui2::onboarding::Entry> entries = find_lesson(tour.sequence);
    const int64_t count = int64_t(entries.size());
    // This works because the real buttons were restored before. `raw_item` reads the time before
    // it draws the contents, so the shake starts on the next frame, and only for boxes with an
    // anchor.
    if (ctx.io.mouse_pressed != 0 && !qui2::point_in_rect(qui2::get_current_window(ctx).rect, ctx.io.mouse_pos))
        tour.last_outside_click_time = ctx.current_time;

    // These two fonts and the padding stay in force for the whole box and are popped in reverse
    // order at its end.
    qui2::push_font(ctx, qui2::Font_Id::Font, regular);
    qui2::push_font(ctx, qui2::Font_Id::Font_Bold, bold);
    qui2::push_size(ctx, qui2::Size_Id::Padding_X, qui2::Unit(0));

    qui2::layout_row(ctx, {qui2::Unit(230)}, {qui2::Unit(qui2::Size_Id::Height)});
    // The header gets a layout of its own inside one 230-unit cell, so its columns do not disturb
    // the rows that follow.
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    {
        qui2::layout_row(ctx, {qui2::Unit(42), qui2::Unit(0)}, {qui2::Unit(42)});
        qui2::draw_icon(ctx, qui2::layout_next(ctx), "tutorial", ctx.style.color(Color_Id::Text));
        qui2::Rect counter_cell = qui2::layout_next(ctx);
        // Shortens the cell by 3 units, from 42 to 39, and never below zero.
        counter_cell.h = std::max(0, counter_cell.h - qui2::resolve_unit(ctx, qui2::Unit(3)));
        qui2::push_layout(ctx, counter_cell);
        qui2::push_color(ctx, Color_Id::Text, WHITE_60);
        qui2::push_size(ctx, qui2::Size_Id::Spacing_X, qui2::Unit(0));
        qui2::push_size(ctx, qui2::Size_Id::Spacing_Y, qui2::Unit(0));
        // The position also counts clicks and callbacks, so it cannot serve as the number shown:
        // in the basic lesson, position 16 holds the sixteenth box, because position 15 is the
        // click.
        const qui2::onboarding::Item_Counter counter = qui2::onboarding::item_counter(entries, size_t(tour.position));
        // Large enough for any values: two 64-bit numbers of up to 20 characters, the slash and
        // the ending zero take 42 bytes.
        char counter_text[48];
        std::snprintf(counter_text, sizeof counter_text, "%lld/%lld", (long long)counter.number,
                      (long long)counter.total);
        qui2::layout_row(ctx, {qui2::Unit(0)}, {qui2::Unit(0)});
        qui2::draw_control_text(ctx, qui2::layout_next(ctx), counter_text, ctx.style.color(Color_Id::Text),
                                qui2::Font_Id::Font, Widget_Opt::Text_Align_Right);
        qui2::pop_size(ctx);
        qui2::pop_size(ctx);
        qui2::pop_color(ctx);
        qui2::pop_layout(ctx);

        qui2::layout_row(ctx, {qui2::Unit(0)}, {qui2::Unit(qui2::Size_Id::Height)});
        // The title's font takes the place of the regular one only for this call, so the text
        // below is drawn in the font passed in.
        qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font2_Bold)]);
        qui2::markup_text(ctx, title);
        qui2::pop_font(ctx);
    }
    qui2::pop_layout(ctx);

    qui2::layout_row(ctx, {qui2::Unit(230)}, {qui2::Unit(qui2::Size_Id::Height)});
    qui2::push_color(ctx, Color_Id::Accent, TOUR_ACCENT);
    qui2::markup_text(ctx, text);
    qui2::pop_color(ctx);

    qui2::layout_row(ctx, {qui2::Unit(230)}, {qui2::Unit(1)});
    // Uses up the one-unit-high row as a spacer between the text and the buttons.
    qui2::layout_next(ctx);
    qui2::layout_row(ctx, {qui2::Unit(230)}, {qui2::Unit(32)});
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    // Three columns: skip button, gap, advance button.
    qui2::layout_row(ctx, {qui2::Unit(90), qui2::Unit(0), qui2::Unit(90)}, {qui2::Unit(32)});
    // The last step offers no skipping, as "Finish" ends the tour just the same.
    if (tour.position < count - 1) {
        qui2::push_color(ctx, Color_Id::Text, WHITE_60);
        if (qui2::has(qui2::button(ctx, "Skip Tutorial", {}, Widget_Opt::No_Frame | Widget_Opt::Hand_Cursor),
                      qui2::Control_Result::Click))
            tour.result = TOUR_RESULT_SKIP;
        qui2::pop_color(ctx);
    } else {
        // The cell is taken even without a button; otherwise "Finish" would slide left out of the
        // third column.
        qui2::layout_next(ctx);
    }
    qui2::layout_next(ctx);
    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Bold)]);
    qui2::push_color(ctx, Color_Id::Accent, WHITE_20);
    qui2::push_color(ctx, Color_Id::Widget, WHITE_20);
    // On the last step this also gives `TOUR_RESULT_NEXT`: the position then becomes `count`,
    // which ends the tour.
    if (qui2::has(qui2::button(ctx, tour_advance_label(tour.position, count), {},
                               Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor),
                  qui2::Control_Result::Click))
        tour.result = TOUR_RESULT_NEXT;
    qui2::pop_color(ctx);
    qui2::pop_color(ctx);
    qui2::pop_font(ctx);
    qui2::pop_layout(ctx);

    // These match the pushes at the top; each push needs its pop, or the box's style would spill
    // into whatever is drawn next.
    qui2::pop_size(ctx);
    qui2::pop_font(ctx);
    qui2::pop_font(ctx);
}

} // namespace app
