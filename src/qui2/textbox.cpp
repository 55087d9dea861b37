// The text box widget: single-line and multi-line text entry over the
// context's one edit buffer.
//
// [SECTION] Helpers
// [SECTION] Commit and frame end
// [SECTION] Password mask and icons
// [SECTION] The widget's steps
// [SECTION] The widget
//
// Life of a box, frame by frame:
//
//   inactive     draws the caller's string (or the placeholder)
//   activation   a press or Tab focus: the caller's string is copied into the
//                buffer, all of it selected; a box still holding the buffer
//                is committed first
//   active       typed text and key commands edit the buffer; the mouse
//                places the caret and selects
//   commit       focus lost (Escape, a click elsewhere, Tab) or Return: the
//                buffer is written to the caller's string
//
// A box that loses the focus without being drawn again cannot commit in its
// own call; `textbox_end_frame` settles it at the end of the frame (see
// there).

#include "qui2/textbox.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/utf8.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/number_textbox.h"
#include "qui2/qui.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/renderer/font.h"
#include "qui2/text_edit.h"

namespace qui2 {

namespace {

// [SECTION] Helpers

struct Line {
    int64_t start = 0; // byte offset into the display text
    int64_t len = 0;   // bytes, with the white space or line feed closing it
};

bool is_word_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

int32_t width(Font& font, std::string_view text) { return text.empty() ? 0 : get_text_width(text, font); }

// The line without the white space that closes it.
std::string_view trim_trailing_space(std::string_view line) {
    size_t end = 0;
    for (size_t i = 0; i < line.size();) {
        size_t w = 0;
        const int32_t cp = base::utf8_decode(line, i, &w);
        if (w == 0) w = 1;
        i += w;
        if (!is_wrap_space(cp)) end = i;
    }
    return line.substr(0, end);
}

std::vector<Line> split_lines(Font& font, std::string_view display, bool multi_line, int32_t wrap_width) {
    std::vector<Line> lines;
    if (multi_line) {
        for (std::string_view l : format_to_lines(font, display, wrap_width))
            lines.push_back({int64_t(l.data() - display.data()), int64_t(l.size())});
    }
    if (lines.empty()) lines.push_back({0, int64_t(display.size())});
    return lines;
}

int64_t nearest_boundary(Font& font, std::string_view line, int32_t x) {
    if (line.empty()) return 0;
    return int64_t(string_positions_at_codepoints(font, line, float(x)));
}

Color mix(Color a, Color b, double f) {
    auto channel = [f](uint8_t x, uint8_t y) { return uint8_t(std::trunc(double(x) * (1 - f) + double(y) * f)); };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a)};
}

Color with_alpha(Color c, uint8_t a) {
    c.a = a;
    return c;
}

Rect_F to_float(Rect r) { return {float(r.x), float(r.y), float(r.w), float(r.h)}; }

void draw_background(Context& ctx, Rect rect, Color color, Widget_Opt opts) {
    add_rect_rounded(window_layer(ctx), to_float(rect), color, corner_rounding(ctx, opts, rect), corner_mask(opts));
}

// [SECTION] Commit and frame end

void commit(Text_Edit_State& state) {
    if (state.text_ptr) replace_string(*state.text_ptr, state.text);
}

} // namespace

void textbox_commit_pending(Context& ctx) {
    Text_Edit_State& state = ctx.text_edit_state;
    if (state.id == 0) return;
    state.id = 0;
    commit(state);
}

// The box that holds the buffer has lost the focus. Drawn this frame, its
// caller's string existed this frame: commit now. Not drawn this frame, the
// string may be gone with whatever owned it (a closed window, a deleted
// item): the edit is dropped rather than written through a stale pointer.
// The number box's own text lives in the edit state and is always safe.
void textbox_end_frame(Context& ctx) {
    Text_Edit_State& state = ctx.text_edit_state;
    if (state.id == 0 || ctx.active_id == state.id) return;
    settle_pending_edit(ctx);
}

void settle_pending_edit(Context& ctx) {
    Text_Edit_State& state = ctx.text_edit_state;
    if (state.id == 0) return;
    const bool own_text = state.text_ptr == &state.number_edit_text;
    if (state.updated_frame == ctx.current_frame || own_text) {
        textbox_commit_pending(ctx);
    } else {
        state.id = 0;
        state.text_ptr = nullptr;
    }
}

// [SECTION] Password mask and icons

std::string handle_password_string(std::string_view text) {
    std::string masked(text.size(), '*');
    for (size_t i = 0; i < text.size(); i++)
        if ((uint8_t(text[i]) & 0xC0) == 0x80) masked[i] = '\0';
    return masked;
}

void draw_textbox_icons(Context& ctx, Rect rect, bool over_clear, Widget_Opt opts) {
    const Style& style = ctx.style;
    if (has(opts, Widget_Opt::Search_Icon))
        draw_icon(ctx, {rect.x, rect.y, rect.h, rect.h}, "search", style.color(Color_Id::Text_Dim));
    if (has(opts, Widget_Opt::Clear_Icon))
        draw_icon(ctx, {rect.x + rect.w - rect.h, rect.y, rect.h, rect.h}, "close_comment_small",
                  style.color(over_clear ? Color_Id::Text : Color_Id::Text_Dim));
}

// [SECTION] The widget's steps

namespace {

// What the steps of one call read: the options, the font and the measures
// of a line, the box and its text area less the icon squares.
struct Box {
    uint64_t id = 0;
    Widget_Opt opts = Widget_Opt::None;
    bool multi_line = false;
    Font* font = nullptr;
    int32_t h_line = 0;   // the height of a line
    int32_t baseline = 0; // below a line's top
    int32_t caret_w = 0;
    int32_t pad_x0 = 0; // the style's padding; the lines wrap within the box less it
    int32_t pad_x = 0;  // the padding inside the text area (none beside the search icon)
    int32_t pad_y = 0;
    Rect rect, area;
    bool over_clear = false;  // the mouse is over the clear icon
    bool left_pressed = false;
};

// The active box's text as drawn, and its lines.
struct Shown_Text {
    std::string display; // the buffer, or its password mask (offsets are the buffer's)
    std::vector<Line> lines;
};

// The buffer and selection before this frame's edits.
struct Edit_Start {
    std::string text;
    std::array<int64_t, 2> selection{};
};

std::string_view current_text(const Text_Edit_State& state, uint64_t id, const std::string& text) {
    return state.id == id ? std::string_view(state.text) : std::string_view(text);
}

// 1, 2. The options, the font and the line metrics.
Box measure_box(Context& ctx, uint64_t id, const std::string& text, Widget_Opt opts) {
    const Style& style = ctx.style;
    Box box;
    box.id = id;
    box.opts = opts | Widget_Opt::Focusable | Widget_Opt::Defocus_On_Escape;
    box.multi_line = has(box.opts, Widget_Opt::Multi_Line);
    if (current_text(ctx.text_edit_state, id, text).empty()) box.opts = box.opts & ~Widget_Opt::Clear_Icon;
    box.font = style.fonts[size_t(Font_Id::Font)];
    MV_ASSERT(box.font != nullptr, "textbox_raw: the style font is not loaded");
    const double line_box = double(box.font->character_height) * style.line_height;
    box.h_line = int32_t(std::trunc(line_box));
    box.baseline = int32_t(std::trunc(0.8 * line_box));
    box.caret_w = std::max<int32_t>(1, int32_t(std::round(2 * style.scale)));
    box.pad_x0 = style.size(Size_Id::Padding_X);
    box.pad_y = style.size(Size_Id::Padding_Y);
    return box;
}

// 3. A multi-line box may ask the layout for the height of its text.
Rect size_to_content(Context& ctx, const Box& box, const std::string& text, Rect rect) {
    if (!has(box.opts, Widget_Opt::Size_To_Content)) return rect;
    MV_ASSERT(box.multi_line, "Size_To_Content must be used with Multi_Line");
    const std::string_view current = current_text(ctx.text_edit_state, box.id, text);
    const size_t count = format_to_lines(*box.font, current, rect.w - 2 * box.pad_x0).size();
    const int32_t needed = box.h_line * int32_t(std::max<size_t>(1, count)) + 2 * box.pad_y;
    if (rect.h < needed) {
        layout_push_rect(get_layout(ctx), {rect.x, rect.y, rect.w, needed});
        rect = layout_next(ctx, true);
    }
    return rect;
}

// 5, 6. Activation puts the caller's string into the buffer, all of it
// selected; deactivation, whatever took the focus away, commits the edit.
void take_or_give_buffer(Context& ctx, uint64_t id, std::string* text) {
    Text_Edit_State& state = ctx.text_edit_state;
    if (ctx.active_id == id && state.id != id) {
        // The box that held the buffer commits only when it was drawn this
        // frame: otherwise its string may be gone with whatever owned it.
        settle_pending_edit(ctx);
        state.id = id;
        state.selection = {int64_t(text->size()), 0};
        state.last_input_time = ctx.current_time;
        state.text_ptr = text;
        state.error = false;
        state.scroll = {0, 0};
        state.last_error_time = 0;
        text_edit_set_text(state, *text);
        text_edit_clear_undo(state.undo);
        text_edit_clear_undo(state.redo);
    }
    if (ctx.active_id != id && state.id == id) textbox_commit_pending(ctx);
    if (state.id == id) state.updated_frame = ctx.current_frame;
}

// 7. The text area, less the icon squares. Pushes the padding the call pops
// at its end.
void lay_out_text_area(Context& ctx, Box& box) {
    Io& io = ctx.io;
    const Rect rect = box.rect;
    box.area = rect;
    if (has(box.opts, Widget_Opt::Search_Icon)) {
        box.area.x += rect.h;
        box.area.w -= rect.h;
        push_size(ctx, Size_Id::Padding_X, 0);
    } else {
        push_size(ctx, Size_Id::Padding_X, Unit(Size_Id::Padding_X)); // unchanged
    }
    box.pad_x = ctx.style.size(Size_Id::Padding_X);
    if (has(box.opts, Widget_Opt::Clear_Icon)) {
        box.area.w -= rect.h;
        if (ctx.hover_id == box.id && io.mouse_pos.x > rect.x + rect.w - rect.h) {
            box.over_clear = true;
            io.mouse_cursor = Mouse_Cursor::Hand;
        }
    }
    box.left_pressed = (io.mouse_pressed & bit(Mouse_Button::Left)) != 0;
}

void clamp_selection(Text_Edit_State& state) {
    for (int64_t& end : state.selection) end = std::clamp<int64_t>(end, 0, int64_t(state.text.size()));
}

// 8b. The clear icon empties the buffer. True when the press that did it
// also activated the box: the focus is given straight back, and the call
// starts again without interaction so the empty text is committed.
bool clear_on_press(Context& ctx, const Box& box, Control_Result result) {
    Text_Edit_State& state = ctx.text_edit_state;
    if (!box.over_clear || !box.left_pressed) return false;
    text_edit_remove(state, 0, int64_t(state.text.size()));
    clamp_selection(state);
    if (!has(result, Control_Result::Activate)) return false;
    ctx.active_id = 0;
    ctx.updated_active = true;
    return true;
}

// 8c, d. Typed text and key commands; Up and Down step numbers.
void apply_keys(Context& ctx, const Box& box) {
    Text_Edit_State& state = ctx.text_edit_state;
    const Io& io = ctx.io;
    state.password = has(box.opts, Widget_Opt::Password);
    text_edit_apply_keys(state, box.multi_line, io);
    if (has(box.opts, Widget_Opt::Number_Increment_Shortcuts)) {
        if (io.key_pressed.test(size_t(Key::Up))) increment_number_at_caret(state, +1);
        if (io.key_pressed.test(size_t(Key::Down))) increment_number_at_caret(state, -1);
    }
    clamp_selection(state);
}

// 8e. Change.
void note_change(Text_Edit_State& state, const Box& box, const Edit_Start& start, Control_Result& result) {
    if (state.text == start.text) return;
    result |= Control_Result::Change;
    if (has(box.opts, Widget_Opt::Update_On_Change)) commit(state);
    state.error = false;
}

// 8f. Submit: Return commits; with Ctrl the box keeps the focus.
void submit_on_return(Context& ctx, const Box& box, const Edit_Start& start, Control_Result& result) {
    Text_Edit_State& state = ctx.text_edit_state;
    // The modifiers are those of the Return stroke itself.
    Modifiers return_modifiers = 0;
    bool return_pressed = false;
    for (const Key_Stroke& stroke : ctx.io.key_strokes) {
        if (stroke.key != Key::Return && stroke.key != Key::Kp_Enter) continue;
        return_pressed = true;
        return_modifiers = stroke.modifiers;
    }
    if (!return_pressed || (box.multi_line && !has(box.opts, Widget_Opt::No_New_Line))) return;
    // The line break this key press typed (Return with no modifier runs the
    // new-line command in a multi-line box) is taken out.
    int64_t& caret = state.selection[0];
    if (box.multi_line && return_modifiers == 0 && caret > 0 && state.text[size_t(caret - 1)] == '\n') {
        text_edit_remove(state, caret - 1, caret);
        caret -= 1;
        state.selection[1] = caret;
        if (state.text == start.text) result = Control_Result(uint16_t(result) & ~uint16_t(Control_Result::Change));
        else if (has(box.opts, Widget_Opt::Update_On_Change)) commit(state);
    }
    state.id = 0;
    commit(state);
    result |= Control_Result::Submit;
    if (return_modifiers != bit(Modifier_Key::Ctrl)) {
        ctx.active_id = 0;
        ctx.updated_active = true;
    }
}

// 8g, h. The display text and its lines.
Shown_Text shown_text(const Text_Edit_State& state, const Box& box) {
    Shown_Text shown;
    shown.display = has(box.opts, Widget_Opt::Password) && !state.text.empty() ? handle_password_string(state.text)
                                                                                 : state.text;
    shown.lines = split_lines(*box.font, shown.display, box.multi_line, box.rect.w - 2 * box.pad_x0);
    return shown;
}

std::string_view line_text(const Shown_Text& shown, size_t k) {
    const std::string_view display = shown.display;
    return display.substr(size_t(shown.lines[k].start), size_t(shown.lines[k].len));
}

// Whether line k holds the caret; the end of the text is on the last line.
bool holds_caret(const Shown_Text& shown, size_t k, int64_t caret) {
    const Line& l = shown.lines[k];
    return (l.start <= caret && caret < l.start + l.len) ||
           (caret == int64_t(shown.display.size()) && k + 1 == shown.lines.size());
}

// The width of line k's text before `end`.
int32_t width_to(const Box& box, const Shown_Text& shown, size_t k, int64_t end) {
    const Line& l = shown.lines[k];
    return width(*box.font, std::string_view(shown.display).substr(size_t(l.start), size_t(end - l.start)));
}

// Where the lines' text starts, scrolled.
int32_t text_x(const Box& box, const Text_Edit_State& state) { return box.area.x + box.pad_x - state.scroll[0]; }

// 8i. Horizontal scroll keeps the caret inside a single-line box.
void scroll_to_caret(Text_Edit_State& state, const Box& box, const Shown_Text& shown) {
    if (box.multi_line) return;
    const int32_t x_c = width(*box.font, std::string_view(shown.display).substr(0, size_t(state.selection[0])));
    int32_t& scroll = state.scroll[0];
    scroll = std::min(scroll, x_c);
    scroll = std::max(scroll, x_c + 2 * box.pad_x + box.caret_w - box.area.w);
    scroll = std::max(scroll, 0);
}

// 8j. Line pass: returns the character under the mouse, and sets where Up,
// Down, Home and End take the caret next frame.
int64_t line_pass(Context& ctx, const Box& box, const Shown_Text& shown) {
    Text_Edit_State& state = ctx.text_edit_state;
    const Io& io = ctx.io;
    Font& font = *box.font;
    const std::vector<Line>& lines = shown.lines;
    const int64_t len = int64_t(shown.display.size());
    const int64_t caret = state.selection[0];
    const int32_t x0 = text_x(box, state);
    const int32_t y0 = box.area.y + box.pad_y;
    state.line_start = state.line_end = 0;
    int64_t mouse_index = io.mouse_pos.y >= y0 ? len : 0;
    for (size_t k = 0; k < lines.size(); k++) {
        const Line& l = lines[k];
        const bool last = k + 1 == lines.size();
        const int32_t top = y0 + int32_t(k) * box.h_line;
        if (!box.multi_line || (top <= io.mouse_pos.y && io.mouse_pos.y < top + box.h_line)) {
            const int64_t p = nearest_boundary(font, line_text(shown, k), io.mouse_pos.x - x0);
            mouse_index = std::clamp<int64_t>(l.start + std::min(p, l.len - (last ? 0 : 1)), 0, len);
        }
        // The password mask keeps a byte per continuation byte: an offset
        // found there lies inside a code point of the text; it goes to
        // that code point's start.
        while (mouse_index > 0 && mouse_index < len && (uint8_t(state.text[size_t(mouse_index)]) & 0xC0) == 0x80)
            mouse_index--;
        if (!holds_caret(shown, k, caret)) continue;
        const int32_t c = width_to(box, shown, k, caret);
        if (k == 0) {
            state.up_index = caret;
        } else {
            const Line& prev = lines[k - 1];
            state.up_index = prev.start + std::min(nearest_boundary(font, line_text(shown, k - 1), c), prev.len - 1);
        }
        if (last) {
            state.down_index = caret;
        } else {
            const Line& next = lines[k + 1];
            const bool next_last = k + 2 == lines.size();
            state.down_index = next.start + std::min(nearest_boundary(font, line_text(shown, k + 1), c),
                                                     next_last ? next.len : next.len - 1);
        }
        state.line_start = l.start;
        state.line_end = last ? l.start + l.len : l.start + l.len - 1;
    }
    state.up_index = std::max<int64_t>(state.up_index, 0);
    state.down_index = std::max<int64_t>(state.down_index, 0);
    return mouse_index;
}

// 8k. Mouse: the activating press of a single-line box keeps everything
// selected; then single, double and triple clicks, and dragging.
void select_by_mouse(Context& ctx, const Box& box, const Shown_Text& shown, int64_t mouse_index,
                     Control_Result result) {
    Text_Edit_State& state = ctx.text_edit_state;
    const Io& io = ctx.io;
    const std::string_view display = shown.display;
    const int64_t len = int64_t(display.size());
    int64_t& caret = state.selection[0];
    int64_t& anchor = state.selection[1];
    if (box.left_pressed) {
        if (!box.multi_line && has(result, Control_Result::Activate)) {
            anchor = 0;
            caret = len;
        } else if (io.click_count == 1) {
            caret = anchor = mouse_index;
        } else if (io.click_count == 2) {
            int64_t lo = mouse_index, hi = mouse_index;
            while (lo > 0 && is_word_space(display[size_t(lo - 1)])) lo--;
            while (lo > 0 && !is_word_space(display[size_t(lo - 1)])) lo--;
            while (hi < len && !is_word_space(display[size_t(hi)])) hi++;
            while (hi < len && is_word_space(display[size_t(hi)])) hi++;
            caret = lo;
            anchor = hi;
        } else if (io.click_count == 3) {
            caret = state.line_start;
            anchor = state.line_end;
        }
    } else if ((io.mouse_down & bit(Mouse_Button::Left)) && (io.mouse_delta.x != 0 || io.mouse_delta.y != 0)) {
        caret = mouse_index;
    }
}

// 8m. The active box: background, icons, the placeholder of an empty
// buffer, then each line's selection, text and caret.
void draw_active_box(Context& ctx, const Box& box, const Shown_Text& shown, std::string_view placeholder) {
    const Text_Edit_State& state = ctx.text_edit_state;
    Io& io = ctx.io;
    const Style& style = ctx.style;
    Font& font = *box.font;
    const Rect area = box.area;
    const int32_t h_line = box.h_line;
    if (!has(box.opts, Widget_Opt::No_Frame))
        draw_background(ctx, box.rect, style.color(Color_Id::Textbox_Background), box.opts);
    draw_textbox_icons(ctx, box.rect, box.over_clear, box.opts);
    push_clip_rect(ctx, area, true, Widget_Opt::No_Round_Corners);
    if (shown.display.empty()) {
        Rect r = area;
        if (box.multi_line) r.h = h_line + 2 * box.pad_y;
        draw_control_text(ctx, r, placeholder, style.color(Color_Id::Text_Dim), Font_Id::Font, box.opts);
    }
    const std::string_view display = shown.display;
    const int64_t caret = state.selection[0], anchor = state.selection[1];
    const int64_t lo = std::min(caret, anchor), hi = std::max(caret, anchor);
    const int32_t x0 = text_x(box, state);
    const int32_t first_top = box.multi_line ? area.y + box.pad_y : area.y + (area.h - h_line) / 2;
    const double blink = (std::sin(8 * (ctx.current_time - state.last_input_time)) + 1) / 2 * 255;
    for (size_t k = 0; k < shown.lines.size(); k++) {
        const Line& l = shown.lines[k];
        const int32_t top = first_top + int32_t(k) * h_line;
        if (lo < hi && lo < l.start + l.len && hi >= l.start) {
            const int64_t from = std::max(lo, l.start), to = std::min(l.start + l.len, hi);
            const int32_t hx = x0 + width_to(box, shown, k, from);
            const int32_t hw = width(font, display.substr(size_t(from), size_t(to - from)));
            draw_rect(ctx, {hx, top, hw, h_line}, with_alpha(style.color(Color_Id::Accent), 70));
        }
        const std::string_view visible = trim_trailing_space(line_text(shown, k));
        if (!visible.empty())
            draw_text(ctx, {x0, top + box.baseline}, visible, style.color(Color_Id::Text), Font_Id::Font);
        if (holds_caret(shown, k, caret)) {
            const int32_t cx = x0 + width_to(box, shown, k, caret);
            draw_rect(ctx, {cx, top, box.caret_w, h_line},
                      with_alpha(style.color(Color_Id::Accent), uint8_t(std::clamp(blink, 0.0, 255.0))));
            // The input method's composition at the caret, underlined.
            const std::string_view composition = io.composition;
            const int32_t cw = width(font, composition);
            if (!composition.empty()) {
                draw_rect(ctx, {cx, top, cw, h_line}, style.color(Color_Id::Textbox_Background));
                draw_text(ctx, {cx, top + box.baseline}, composition, style.color(Color_Id::Text), Font_Id::Font);
                draw_rect(ctx, {cx, top + h_line - box.caret_w, cw, box.caret_w}, style.color(Color_Id::Text));
            }
            io.text_input_rect = {cx, top, std::max(cw, box.caret_w), h_line};
        }
    }
    pop_clip_rect(ctx);
}

// The active box's outline: the error colour after a failed number commit,
// fading back to the accent within 0.2 s once the text changes.
void draw_outline(Context& ctx, const Box& box) {
    Text_Edit_State& state = ctx.text_edit_state;
    const Style& style = ctx.style;
    if (state.error) state.last_error_time = ctx.current_time;
    const double f = std::clamp((ctx.current_time - state.last_error_time) / 0.2, 0.0, 1.0);
    const Color outline = mix(style.color(Color_Id::Error), style.color(Color_Id::Accent), f);
    if (has(box.opts, Widget_Opt::No_Frame)) return;
    if (has(box.opts, Widget_Opt::No_Round_Corners)) {
        draw_box(ctx, box.rect, outline);
    } else {
        add_rect_rounded_outline(window_layer(ctx), to_float(box.rect), outline,
                                 corner_rounding(ctx, box.opts, box.rect), float(style.scale));
    }
}

// 9. The inactive box: the caller's string (wrapped, or masked), or the
// placeholder.
void draw_inactive_box(Context& ctx, const Box& box, const std::string& text, std::string_view placeholder) {
    const Style& style = ctx.style;
    const Rect area = box.area;
    if (!has(box.opts, Widget_Opt::No_Frame)) draw_background(ctx, box.rect, style.color(Color_Id::Widget), box.opts);
    draw_textbox_icons(ctx, box.rect, box.over_clear, box.opts);
    if (!text.empty()) {
        if (box.multi_line) {
            push_clip_rect(ctx, area, true, Widget_Opt::No_Round_Corners);
            const int32_t x = area.x + box.pad_x;
            int32_t y = area.y + box.pad_y + box.baseline;
            for (std::string_view line : format_to_lines(*box.font, text, box.rect.w - 2 * box.pad_x0)) {
                const std::string_view visible = trim_trailing_space(line);
                if (!visible.empty()) draw_text(ctx, {x, y}, visible, style.color(Color_Id::Text), Font_Id::Font);
                y += box.h_line;
            }
            pop_clip_rect(ctx);
        } else {
            const std::string display = has(box.opts, Widget_Opt::Password) ? handle_password_string(text) : text;
            Widget_Opt text_opts = box.opts;
            if (has(text_opts, Widget_Opt::Text_Align_Right) && width(*box.font, display) + 2 * box.pad_x <= area.w)
                text_opts = text_opts & ~Widget_Opt::Text_Align_Right;
            draw_control_text(ctx, area, display, style.color(Color_Id::Text), Font_Id::Font, text_opts);
        }
    } else {
        Rect r = area;
        if (box.multi_line) r.h = box.h_line + 2 * box.pad_y;
        draw_control_text(ctx, r, placeholder, style.color(Color_Id::Text_Dim), Font_Id::Font, box.opts);
    }
    if (ctx.hover_id == box.id) draw_control_frame(ctx, box.id, box.rect, box.opts);
}

} // namespace

// [SECTION] The widget

Control_Result textbox_raw(Context& ctx, uint64_t id, Rect rect, std::string* text, std::string_view placeholder,
                           Widget_Opt opts) {
    MV_ASSERT(text != nullptr, "textbox_raw: no string to edit");
    Text_Edit_State& state = ctx.text_edit_state;
    Box box = measure_box(ctx, id, *text, opts);
    if (ctx.hover_id == id && !has(box.opts, Widget_Opt::No_Interact)) ctx.io.mouse_cursor = Mouse_Cursor::I_Beam;
    box.rect = size_to_content(ctx, box, *text, rect);
    Control_Result result = update_control(ctx, id, box.rect, box.opts);
    take_or_give_buffer(ctx, id, text);
    lay_out_text_area(ctx, box);

    if (ctx.active_id == id) {
        const Edit_Start start{state.text, state.selection};
        if (clear_on_press(ctx, box, result)) {
            pop_size(ctx);
            return textbox_raw(ctx, id, box.rect, text, placeholder, box.opts | Widget_Opt::No_Interact);
        }
        apply_keys(ctx, box);
        note_change(state, box, start, result);
        submit_on_return(ctx, box, start, result);
        const Shown_Text shown = shown_text(state, box);
        scroll_to_caret(state, box, shown);
        const int64_t mouse_index = line_pass(ctx, box, shown);
        select_by_mouse(ctx, box, shown, mouse_index, result);
        // The caret shows at once after every move.
        if (state.selection != start.selection) state.last_input_time = ctx.current_time;
        draw_active_box(ctx, box, shown, placeholder);
        draw_outline(ctx, box);
    } else {
        draw_inactive_box(ctx, box, *text, placeholder);
    }

    pop_size(ctx);
    return result;
}

} // namespace qui2
