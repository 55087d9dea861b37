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

Onboarding& onboarding() {
    static Onboarding state;
    return state;
}

std::span<const qui2::onboarding::Entry> find_lesson(std::string_view name) {
    if (name == LESSON_BASIC_OVERVIEW) return qui2::onboarding::lesson_basic_overview;
    if (name == LESSON_IMAGE_EXPORT) return qui2::onboarding::lesson_image_export;
    return {};
}

void start_tour(std::string_view lesson) {
    onboarding().tour = Tour_State{};
    onboarding().tour.sequence = lesson;
}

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
constexpr Color WHITE_60{255, 255, 255, 60};
constexpr Color WHITE_20{255, 255, 255, 20};
// The rings are drawn above everything, unclipped.
constexpr int32_t TOUR_RING_Z_INDEX = 16777214;
constexpr float UNCLIPPED = 100000;

qui2::onboarding::Rect_Lookup lookup(std::string_view name) {
    Tour_State& tour = onboarding().tour;
    qui2::onboarding::Tour_Lookup_State state;
    state.position = &tour.position;
    state.length = int64_t(find_lesson(tour.sequence).size());
    state.lookup_failures = &tour.lookup_failures;
    return qui2::onboarding::get_rect(ui_state().onboarding_rects, name, state);
}

bool rect_empty(qui2::Rect r) { return r.w == 0 && r.h == 0; }

// Four rings grow from the anchor's edge outward by 22 units over 5 s,
// fading, a quarter period apart.
void draw_rings(qui2::Context& ctx, qui2::Rect anchor) {
    if (!ctx.draw_list) return;
    qui2::Draw_List& list = *ctx.draw_list;
    const double scale = ctx.style.scale;
    qui2::add_draw_command_on_change(list, TOUR_RING_Z_INDEX);
    qui2::draw_list_push_clip_rect(list, qui2::Clip_Rect{0, 0, UNCLIPPED, UNCLIPPED}, false);
    for (int k = 0; k < 4; k++) {
        double f = double(k) / 4 + ctx.current_time / 5;
        f -= std::floor(f);
        const double v = std::pow(f, 0.3);
        Color color = TOUR_RING;
        color.a = uint8_t(std::clamp(255.0 * (1 - v), 0.0, 255.0));
        const float d = float(v * 22 * scale);
        const qui2::Rect_F ring{float(anchor.x) - d, float(anchor.y) - d, float(anchor.w) + 2 * d,
                                float(anchor.h) + 2 * d};
        const float roundness = ring.w / float(scale) <= 100 ? 1.0f : 0.1f;
        qui2::add_rect_rounded_outline(list, ring, color, roundness, float(3 * scale));
    }
    qui2::pop_clip_rect(list);
    if (!ctx.window_stack.empty()) qui2::add_draw_command_on_change(list, qui2::get_current_window(ctx).z_index);
}

void raw_item(qui2::Context& ctx, qui2::Rect anchor, std::string_view title, std::string_view text) {
    Tour_State& tour = onboarding().tour;
    qui2::push_id(ctx, title);
    if (tour.result == TOUR_RESULT_NONE && !rect_empty(anchor)) draw_rings(ctx, anchor);
    if (tour.result == TOUR_RESULT_NONE) {
        qui2::push_color(ctx, Color_Id::Tooltip_Background, TOUR_BACKGROUND);
        qui2::push_color(ctx, Color_Id::Background, TOUR_BACKGROUND);
        qui2::Font* regular = ctx.style.fonts[size_t(qui2::Font_Id::Font)];
        qui2::Font* bold = ctx.style.fonts[size_t(qui2::Font_Id::Font_Bold)];
        if (!rect_empty(anchor)) {
            // A press outside the box shakes it for half a second.
            const double a = 1 - std::min(1.0, (ctx.current_time - tour.last_outside_click_time) / 0.5);
            qui2::Rect moved = anchor;
            if (a > 0) {
                const double amount = 3 * ctx.style.scale * a;
                moved.x += int32_t((2 * base::pcg32_next_f64(base::global_random) - 1) * amount);
                moved.y += int32_t((2 * base::pcg32_next_f64(base::global_random) - 1) * amount);
            }
            ctx.last_rect = moved;
            const bool began = qui2::begin_tooltip(ctx, {}, true, true);
            if (began) onboarding_item_contents(ctx, title, text, regular, bold);
            qui2::end_tooltip(ctx, began);
        } else {
            const Widget_Opt opts = Widget_Opt::No_Title | Widget_Opt::Size_To_Content | Widget_Opt::No_Close |
                                    Widget_Opt::Modal;
            if (qui2::begin_window(ctx, "window", {}, opts)) {
                qui2::Window& window = qui2::get_current_window(ctx);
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

std::string_view tour_advance_label(int64_t position, int64_t count) {
    if (position == 0) return "Start";
    if (position == count - 1) return "Finish";
    return "Next";
}

void onboarding_begin_frame(qui2::Context& ctx) {
    if (!tour_running()) return;
    Tour_State& tour = onboarding().tour;
    qui2::Io& io = ctx.io;
    tour.saved_mouse_pressed = io.mouse_pressed;
    tour.saved_mouse_released = io.mouse_released;
    tour.saved_mouse_down = io.mouse_down;
    if (qui2::point_in_rect(ctx.window_bounds, io.mouse_pos)) {
        io.mouse_down = 0;
        io.mouse_pressed = 0;
        io.mouse_released = 0;
        io.scroll_delta = {};
    }
    if (tour.pending_click != qui2::Vec2i{0, 0}) {
        io.mouse_pos = tour.pending_click;
        io.mouse_pressed = qui2::bit(qui2::Mouse_Button::Left);
        io.mouse_released = qui2::bit(qui2::Mouse_Button::Left);
        tour.pending_click = {0, 0};
    }
}

void onboarding_step(qui2::Context& ctx) {
    if (!tour_running()) return;
    Tour_State& tour = onboarding().tour;
    const std::span<const qui2::onboarding::Entry> entries = find_lesson(tour.sequence);
    qui2::Io& io = ctx.io;
    io.mouse_pressed = tour.saved_mouse_pressed;
    io.mouse_released = tour.saved_mouse_released;
    io.mouse_down = tour.saved_mouse_down;

    const qui2::onboarding::Entry& entry = entries[size_t(tour.position)];
    switch (entry.kind) {
    case qui2::onboarding::Entry_Kind::Shortcut:
        qui2::perform_shortcut(ctx, entry.command);
        tour.position += 1;
        tour.lookup_failures = 0;
        break;
    case qui2::onboarding::Entry_Kind::Callback:
        if (entry.fn) entry.fn(entry.udata);
        tour.position += 1;
        tour.lookup_failures = 0;
        break;
    case qui2::onboarding::Entry_Kind::Click: {
        const qui2::onboarding::Rect_Lookup found = lookup(entry.rect);
        if (!found.ok) break;
        tour.pending_click = {found.rect.x + found.rect.w / 2, found.rect.y + found.rect.h / 2};
        tour.position += 1;
        tour.lookup_failures = 0;
        break;
    }
    case qui2::onboarding::Entry_Kind::Item: {
        const qui2::onboarding::Rect_Lookup found = lookup(entry.rect);
        if (!found.ok) break;
        raw_item(ctx, found.rect, entry.title, entry.text);
        if (tour.result == TOUR_RESULT_NEXT) {
            tour.result = TOUR_RESULT_NONE;
            tour.position += 1;
        } else if (tour.result == TOUR_RESULT_SKIP) {
            tour.result = TOUR_RESULT_NONE;
            tour.position = int64_t(entries.size());
        }
        tour.lookup_failures = 0;
        break;
    }
    }
}

void onboarding_item_contents(qui2::Context& ctx, std::string_view title, std::string_view text,
                              qui2::Font* regular, qui2::Font* bold) {
    Tour_State& tour = onboarding().tour;
    const std::span<const qui2::onboarding::Entry> entries = find_lesson(tour.sequence);
    const int64_t count = int64_t(entries.size());
    if (ctx.io.mouse_pressed != 0 && !qui2::point_in_rect(qui2::get_current_window(ctx).rect, ctx.io.mouse_pos))
        tour.last_outside_click_time = ctx.current_time;

    qui2::push_font(ctx, qui2::Font_Id::Font, regular);
    qui2::push_font(ctx, qui2::Font_Id::Font_Bold, bold);
    qui2::push_size(ctx, qui2::Size_Id::Padding_X, qui2::Unit(0));

    qui2::layout_row(ctx, {qui2::Unit(230)}, {qui2::Unit(qui2::Size_Id::Height)});
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    {
        qui2::layout_row(ctx, {qui2::Unit(42), qui2::Unit(0)}, {qui2::Unit(42)});
        qui2::draw_icon(ctx, qui2::layout_next(ctx), "tutorial", ctx.style.color(Color_Id::Text));
        qui2::Rect counter_cell = qui2::layout_next(ctx);
        counter_cell.h = std::max(0, counter_cell.h - qui2::resolve_unit(ctx, qui2::Unit(3)));
        qui2::push_layout(ctx, counter_cell);
        qui2::push_color(ctx, Color_Id::Text, WHITE_60);
        qui2::push_size(ctx, qui2::Size_Id::Spacing_X, qui2::Unit(0));
        qui2::push_size(ctx, qui2::Size_Id::Spacing_Y, qui2::Unit(0));
        const qui2::onboarding::Item_Counter counter = qui2::onboarding::item_counter(entries, size_t(tour.position));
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
    qui2::layout_next(ctx);
    qui2::layout_row(ctx, {qui2::Unit(230)}, {qui2::Unit(32)});
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::layout_row(ctx, {qui2::Unit(90), qui2::Unit(0), qui2::Unit(90)}, {qui2::Unit(32)});
    if (tour.position < count - 1) {
        qui2::push_color(ctx, Color_Id::Text, WHITE_60);
        if (qui2::has(qui2::button(ctx, "Skip Tutorial", {}, Widget_Opt::No_Frame | Widget_Opt::Hand_Cursor),
                      qui2::Control_Result::Click))
            tour.result = TOUR_RESULT_SKIP;
        qui2::pop_color(ctx);
    } else {
        qui2::layout_next(ctx);
    }
    qui2::layout_next(ctx);
    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Bold)]);
    qui2::push_color(ctx, Color_Id::Accent, WHITE_20);
    qui2::push_color(ctx, Color_Id::Widget, WHITE_20);
    if (qui2::has(qui2::button(ctx, tour_advance_label(tour.position, count), {},
                               Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor),
                  qui2::Control_Result::Click))
        tour.result = TOUR_RESULT_NEXT;
    qui2::pop_color(ctx);
    qui2::pop_color(ctx);
    qui2::pop_font(ctx);
    qui2::pop_layout(ctx);

    qui2::pop_size(ctx);
    qui2::pop_font(ctx);
    qui2::pop_font(ctx);
}

} // namespace app
