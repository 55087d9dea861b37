/*
 * Turns each frame's keyboard and mouse state into two overlays drawn with immediate-mode calls.
 * The feedback column first stores the frame's key stroke in a history kept in the context, then
 * draws the held buttons and that history, with age lowering the text's opacity. The flash keeps a
 * press count and time in one process-wide object and derives shake, bar width and bar direction
 * from them. Both measure age against the context's current time, so they have to run once per
 * frame to record presses and animate.
 */
#include "app/ui/ui_input_feedback.h"

#include <algorithm>
#include <cmath>

#include "base/random.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"

namespace app {

using qui2::Color;
using qui2::Color_Id;
using qui2::Font_Id;
using qui2::Rect;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

void record_key_stroke(Input_Feedback_State& state, qui2::Key_Stroke stroke, double time,
                       const std::vector<qui2::Shortcut_Item>& registered) {
    if (stroke == qui2::Key_Stroke{}) return;
    // Cutting to five before the insert below leaves room for the new stroke, so the list never
    // exceeds six.
    if (state.entries.size() >= INPUT_FEEDBACK_ENTRIES) state.entries.resize(INPUT_FEEDBACK_ENTRIES - 1);
    Input_Feedback_Entry e;
    e.key_stroke = stroke;
    e.time = time;
    for (const qui2::Shortcut_Item& item : registered)
        if (item.key_stroke == stroke) {
            e.command = item.command;
            break;
        }
    state.entries.insert(state.entries.begin(), std::move(e));
}

// One second gives 1.0 - 0.5 = 0.5; the lower bound keeps old strokes readable until newer ones
// push them out.
double input_feedback_fade(double age) { return std::max(0.2, 1.0 - 0.5 * age); }

namespace {

// The history lives in the context under this id, so it persists between frames without a global.
Input_Feedback_State& feedback_state(qui2::Context& ctx) {
    return *qui2::get_state_object<Input_Feedback_State>(ctx, qui2::get_id(ctx, "##input_feedback_state")).first;
}

void held_button(qui2::Context& ctx, std::string_view label, bool held) {
    qui2::push_color(ctx, Color_Id::Widget, held ? ctx.style.color(Color_Id::Accent) : Color{0, 0, 0, 200});
    qui2::button(ctx, label, {}, Widget_Opt::No_Interact | Widget_Opt::No_Round_Corners);
    qui2::pop_color(ctx);
}

} // namespace

void ui_input_feedback(qui2::Context& ctx) {
    Input_Feedback_State& state = feedback_state(ctx);
    // Recorded before drawing, so a stroke appears at age 0, fully opaque, in the frame it is
    // pressed.
    record_key_stroke(state, ctx.io.pressed_key_stroke, ctx.current_time, ctx.io.shortcuts.registered);

    Rect area = ctx.window_bounds;
    const int32_t pad = ctx.style.size(Size_Id::Padding_X), inset = qui2::resolve_unit(ctx, Unit(34));
    area = {area.x + pad, area.y + inset, std::max(0, area.w - 2 * pad), std::max(0, area.h - 2 * inset)};
    qui2::layout_push_rect(qui2::get_layout(ctx), area);
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::layout_row(ctx, {Unit(0), Unit(200)}, {Unit(0)});
    // Skips the flexible left cell; the next cell is the 200-unit column at the right edge.
    qui2::layout_next(ctx);
    const Rect column = qui2::layout_next(ctx);
    qui2::push_layout(ctx, column);

    qui2::push_font(ctx, Font_Id::Font, ctx.style.fonts[size_t(Font_Id::Font_Bold)]);
    qui2::push_color(ctx, Color_Id::Text_Dim, ctx.style.color(Color_Id::Text));
    qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(-ctx.style.size(Size_Id::Divider)));

    const qui2::Io& io = ctx.io;
    qui2::layout_equal_columns(ctx, 3);
    held_button(ctx, "Left", (io.mouse_down & qui2::bit(qui2::Mouse_Button::Left)) != 0);
    held_button(ctx, "Middle", (io.mouse_down & qui2::bit(qui2::Mouse_Button::Middle)) != 0);
    held_button(ctx, "Right", (io.mouse_down & qui2::bit(qui2::Mouse_Button::Right)) != 0);
    qui2::pop_clip_rect(ctx);
    qui2::layout_equal_columns(ctx, 4);
    held_button(ctx, "Ctrl", (io.modifiers & qui2::bit(qui2::Modifier_Key::Ctrl)) != 0);
    held_button(ctx, "Shift", (io.modifiers & qui2::bit(qui2::Modifier_Key::Shift)) != 0);
    held_button(ctx, "Alt", (io.modifiers & qui2::bit(qui2::Modifier_Key::Alt)) != 0);
    held_button(ctx, "Super", (io.modifiers & qui2::bit(qui2::Modifier_Key::Super)) != 0);
    qui2::pop_clip_rect(ctx);

    // Read after the push above, so the background height uses the same spacing as the rows it has
    // to cover.
    const int32_t spacing = ctx.style.size(Size_Id::Spacing_Y), height = ctx.style.size(Size_Id::Height);
    const float y = float(ctx.last_rect.y + ctx.last_rect.h + spacing);
    const float h = float((spacing + height) * int32_t(state.entries.size()));
    // Drawn before the texts so that it lies behind them, and skipped while no stroke is recorded.
    // The rounding is a ratio to half the shorter side: radius 4 on a 200 by 60 box gives 8 / 60,
    // about 0.13.
    if (h > 0)
        qui2::add_rect_rounded(qui2::window_layer(ctx), {float(column.x), y, float(column.w), h}, Color{0, 0, 0, 200},
                               column.w > 0 ? 2.0f * float(ctx.style.size(Size_Id::Corner_Radius)) /
                                                  std::max(1.0f, std::min(float(column.w), h))
                                            : 0.0f,
                               qui2::ALL_CORNERS);

    qui2::layout_row(ctx, {Unit(100), Unit(0)}, {});
    for (const Input_Feedback_Entry& e : state.entries) {
        Color text = ctx.style.color(Color_Id::Text);
        // An alpha of 255 one second after the stroke becomes 127.
        text.a = uint8_t(std::trunc(double(text.a) * input_feedback_fade(ctx.current_time - e.time)));
        qui2::push_color(ctx, Color_Id::Text, text);
        qui2::draw_control_text(ctx, qui2::layout_next(ctx), qui2::key_stroke_to_string(e.key_stroke), text, Font_Id::Font,
                                Widget_Opt::None);
        qui2::draw_control_text(ctx, qui2::layout_next(ctx), e.command, text, Font_Id::Font, Widget_Opt::None);
        qui2::pop_color(ctx);
    }
    // One pop for the column and one for the inset area around it.
    qui2::pop_layout(ctx);
    qui2::pop_layout(ctx);
    qui2::pop_size(ctx);
    qui2::pop_color(ctx);
    qui2::pop_font(ctx);
}

Input_Flash_State& input_flash_state() {
    static Input_Flash_State state;
    return state;
}

// A press 0.05 s ago gives 0.75; the clamp stops older presses from going negative.
double input_flash_strength(double now, double flash_time) { return std::max(0.0, 1.0 - (now - flash_time) / 0.2); }

void ui_input_flash(qui2::Context& ctx) {
    Input_Flash_State& s = input_flash_state();
    const qui2::Io& io = ctx.io;
    const bool mouse_press = io.mouse_pressed != 0;
    // Several presses in one frame count once, so the bar changes direction per frame with a
    // press, not per key.
    if (mouse_press || io.key_pressed.any()) {
        s.count += 1;
        s.time = ctx.current_time;
    }
    const double k = input_flash_strength(ctx.current_time, s.time);
    const double scale = ctx.style.scale;
    qui2::Panel& panel = qui2::get_current_panel(ctx);
    const double u = base::pcg32_next_f64(base::global_random), v = base::pcg32_next_f64(base::global_random);
    // Maps the random value from 0..1 to -1..1, at most 8 scaled pixels each way. This must stay
    // ahead of the early return below: at strength 0 it writes 0, which puts the panel back in
    // place after the shake.
    panel.scroll[0] = int32_t(std::trunc((2 * u - 1) * 8 * scale * k));
    panel.scroll[1] = int32_t(std::trunc((2 * v - 1) * 8 * scale * k));
    // At scale 1 the bar is 8 pixels wide on the press and 4 after 0.1 s; truncation ends it
    // shortly before the strength reaches 0.
    const int32_t w = int32_t(std::trunc(k * 8 * scale));
    if (w <= 0) return;
    auto channel = [] {
        // Each channel lands between 55 and 255, which avoids very dark values and fits a byte.
        // The colour is drawn anew every frame, so the bar flickers while it shrinks.
        const float r = float(base::pcg32_next_f64(base::global_random));
        return uint8_t(int32_t(std::trunc(r * 200.0f)) + 55);
    };
    const Color color{channel(), channel(), channel(), 255};
    // Odd counts give a vertical bar centred on the mouse, even counts a horizontal one; the huge
    // length spans a window of any usual size.
    if (s.count % 2 == 1) qui2::draw_rect(ctx, {io.mouse_pos.x - w / 2, 0, w, 1000000}, color);
    else qui2::draw_rect(ctx, {0, io.mouse_pos.y - w / 2, 1000000, w}, color);
    // Only the frame of a mouse press fills everything, covering the bar; a key press shows the
    // bar alone.
    if (mouse_press) qui2::draw_rect(ctx, {0, 0, 1000000, 1000000}, color);
}

} // namespace app
