/*
 * Runs popups, tooltips and submenus as ordinary windows: it sets a window's open flag and
 * rectangle, then begin_window decides whether content is laid out. The result of a begin call has
 * to be passed to the matching end call, which pops styles and ends the window only if it is true.
 * Drop-downs and tooltips anchor to ctx.last_rect, so they must directly follow their widget. The
 * placement functions at the end work on plain rectangles and read no context.
 */
#include "qui2/popup.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace qui2 {

namespace {

Window* find_window(Context& ctx, uint64_t id) {
    auto found = ctx.window_state.find(id);
    return found == ctx.window_state.end() ? nullptr : found->second;
}

int32_t text_width(Context& ctx, std::string_view text, Font_Id font_id) {
    Font* font = ctx.style.fonts[size_t(font_id)];
    return font ? get_text_width(text, *font) : 0;
}

// What begin_tooltip pushes around the tooltip window.
void end_tooltip_style(Context& ctx) {
    pop_font(ctx);
    pop_font(ctx);
    pop_size(ctx);
    pop_size(ctx);
    pop_color(ctx);
}

} // namespace

// [SECTION] Popups

void open_popup_at_mouse(Context& ctx, std::string_view label) {
    Window* w = get_window_by_id(ctx, get_id(ctx, label), Widget_Opt::None);
    raise_window(ctx, *w);
    w->open = true;
    // The size is zeroed together with the content size, so nothing measured at an earlier opening
    // carries over; POPUP_OPTIONS sizes the window to its content.
    w->rect = {ctx.io.mouse_pos.x, ctx.io.mouse_pos.y, 0, 0};
    w->panel.content_size = {0, 0};
    if (ctx.io.mouse_pressed != 0) {
        // The opening press must not count as a press outside the popup.
        ctx.hover_window = w;
        ctx.pending_hover_window = w;
    }
}

bool begin_popup(Context& ctx, std::string_view label) {
    bool began = begin_window(ctx, label, {}, POPUP_OPTIONS);
    if (began) {
        // Pushed only when the window began; end_popup pops it under the same condition, so the
        // size stack stays balanced.
        push_size(ctx, Size_Id::Spacing_Y, 0);
        layout_row(ctx, {Size_Id::Width}, {Size_Id::Menu_Item_Height}, true);
    }
    return began;
}

bool open_popup(Context& ctx, std::string_view label) {
    // Both are read before the popup's own id is made. That lookup must not replace the widget as
    // the last one, so last_id is put back right after it.
    const Rect widget = ctx.last_rect;
    const uint64_t last = ctx.last_id;
    Window* w = find_window(ctx, get_id(ctx, label));
    ctx.last_id = last;
    if (!w || !w->open) return false;
    w->rect.x = widget.x;
    w->rect.y = place_drop_down_y(widget, w->rect.h, ctx.style.size(Size_Id::Divider), ctx.window_bounds);
    bool began = begin_popup(ctx, label);
    if (began) layout_row(ctx, {-widget.w}, {}, true);
    return began;
}

void end_popup(Context& ctx, bool began) {
    if (!began) return;
    pop_size(ctx);
    end_window(ctx);
}

// [SECTION] Tooltips

bool begin_tooltip(Context& ctx, Rect rect, bool force, bool right) {
    const uint64_t owner = ctx.last_id;
    const Rect widget = ctx.last_rect;
    const uint64_t tip_id = get_id(ctx, "#tooltip");
    Window* w = find_window(ctx, tip_id);
    const int32_t gap = ctx.style.size(Size_Id::Padding_Y) + resolve_unit(ctx, 2);

    // Without force, the widget must be in both hover_id and last_hover_id, must not be active,
    // and must have been hovered for longer than the delay: exactly 0.45 s still shows nothing.
    bool show = force;
    if (owner == ctx.hover_id && owner == ctx.last_hover_id && owner != ctx.active_id)
        show = force || ctx.current_time - ctx.hover_in_time > TOOLTIP_DELAY_SECONDS;
    if (!show) {
        if (w) w->open = false;
        return false;
    }

    w = get_window_by_id(ctx, tip_id, Widget_Opt::None);
    Widget_Opt tail;
    if (rect.w != 0) {
        w->rect = rect;
        tail = right ? Widget_Opt::Tail_Left : Widget_Opt::Tail_Bottom;
    } else {
        // Uses the size the tooltip window already has, as this frame's content is not laid out
        // yet.
        Tooltip_Place place = place_tooltip(widget, {w->rect.w, w->rect.h}, gap, ctx.window_bounds, right);
        w->rect.x = place.pos.x;
        w->rect.y = place.pos.y;
        tail = place.tail;
    }
    w->z_index = TOOLTIP_Z_INDEX;
    w->open = true;

    push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Tooltip_Background));
    push_size(ctx, Size_Id::Content_Padding_X, Size_Id::Padding_X);
    push_size(ctx, Size_Id::Content_Padding_Y, Size_Id::Padding_Y);
    Font* small_bold = ctx.style.fonts[size_t(Font_Id::Font_Small_Bold)];
    push_font(ctx, Font_Id::Font, small_bold);
    push_font(ctx, Font_Id::Font_Bold, small_bold);
    bool began = begin_window(ctx, "#tooltip", {}, Widget_Opt::Size_To_Content | Widget_Opt::No_Title | tail);
    // On failure the five pushes above are undone here, since end_tooltip does nothing when given
    // false.
    if (!began) {
        end_tooltip_style(ctx);
        return false;
    }
    layout_row(ctx, {0}, {16}, true);
    return true;
}

void end_tooltip(Context& ctx, bool began) {
    if (!began) return;
    end_tooltip_style(ctx);
    end_window(ctx);
}

void tooltip(Context& ctx, std::string_view text, std::string_view icon, bool force, bool right) {
    bool began = begin_tooltip(ctx, {}, force, right);
    if (!began) return;
    if (icon.empty()) {
        layout_row(ctx, {16}, {}, true);
    } else {
        layout_row(ctx, {16, 16}, {}, true);
        draw_icon(ctx, layout_next(ctx), icon, ctx.style.color(Color_Id::Text_Dim));
    }
    push_layout(ctx, layout_next(ctx));
    push_size(ctx, Size_Id::Padding_X, 0);
    // The text first gets the wrap width; if it measures narrower than 200 units, the row shrinks
    // to the text's own width, passed as a negative number.
    layout_row(ctx, {tooltip_wrap_units(text.size())}, {1}, false);
    const int32_t width = text_width(ctx, text, Font_Id::Font);
    if (width < resolve_unit(ctx, 200)) layout_row(ctx, {-width}, {}, false);
    text_wrapped(ctx, text, Font_Id::Font);
    pop_size(ctx);
    pop_layout(ctx);
    end_tooltip(ctx, began);
}

void tooltip_with_shortcut(Context& ctx, std::string_view command, std::string_view label) {
    std::string text = label.empty() ? get_command_label(ctx, command) : std::string(label);
    const std::string key_text = command_chord_text(ctx.io.shortcuts, command);
    bool began = begin_tooltip(ctx, {}, false, false);
    if (!began) return;
    const Color text_color = ctx.style.color(Color_Id::Text);

    push_size(ctx, Size_Id::Padding_X, 0);
    layout_row(ctx, {-text_width(ctx, text, Font_Id::Font)}, {}, false);
    draw_control_text(ctx, layout_next(ctx), text, text_color, Font_Id::Font, Widget_Opt::None);
    pop_size(ctx);

    push_size(ctx, Size_Id::Padding_X, 2);
    const int32_t pad = ctx.style.size(Size_Id::Padding_X);
    // Room for the key text and padding on both sides: a 30 pixel text with a padding of 4 gives a
    // 38 pixel cell.
    layout_row(ctx, {-(text_width(ctx, key_text, Font_Id::Font) + 2 * pad)}, {}, false);
    const Rect cell = layout_next(ctx);
    layout_push_rect(get_layout(ctx), cell); // the key text takes the same cell
    const int32_t grow = resolve_unit(ctx, 3);
    const Rect pill{cell.x - grow, cell.y - grow, cell.w + 2 * grow, cell.h + 2 * grow};
    Color pill_color = text_color;
    pill_color.a = uint8_t(double(pill_color.a) * 0.1);
    Draw_List& list = *ctx.draw_list;
    add_draw_command_on_change(list, get_current_window(ctx).z_index);
    add_rect_rounded(list, {float(pill.x), float(pill.y), float(pill.w), float(pill.h)}, pill_color,
                     corner_rounding(ctx, Widget_Opt::None, pill), ALL_CORNERS);
    draw_control_text(ctx, layout_next(ctx), key_text, text_color, Font_Id::Font, Widget_Opt::None);
    pop_size(ctx);
    end_tooltip(ctx, began);
}

// [SECTION] Submenus

bool begin_submenu(Context& ctx, std::string_view label, std::string_view icon) {
    const Control entry = get_control(ctx, label, Widget_Opt::No_Round_Corners);
    const Rect r = entry.rect;
    Io& io = ctx.io;
    // The entry claims the hover even while a button is held, so the
    // pointer can travel to the submenu with the button down.
    if (mouse_over(ctx, r) && entry.id != 0 && ctx.widget_counter >= ctx.hover_priority)
        take_hover(ctx, entry.id, ctx.widget_counter, r);

    draw_rect(ctx, r, ctx.style.color(ctx.hover_id == entry.id ? Color_Id::Selected : Color_Id::Widget));
    draw_control_icon(ctx, entry.id, {r.x + r.w - r.h, r.y, r.h, r.h}, "scroll_right", Widget_Opt::None);
    draw_control_text_with_icon(ctx, entry.id, {r.x, r.y, r.w - r.h, r.h}, window_title(label), icon,
                                ctx.style.color(Color_Id::Text), Font_Id::Font_Bold, Widget_Opt::No_Round_Corners);
    draw_control_frame(ctx, entry.id, r, Widget_Opt::No_Round_Corners);

    Submenu_Input in;
    // Worked out before begin_popup, which can make the submenu the current window; the test needs
    // the window that holds the entry.
    in.hovered = point_in_rect(r, io.mouse_pos) && ctx.hover_window == &get_current_window(ctx);
    // Assumes a submenu as wide as its entry. For an entry at x 700, width 200, and bounds from 0
    // to 1000, 700 + 400 passes 1000, so it opens on the left, at x 498 with a divider of 2.
    in.open_left = r.x + 2 * r.w >= ctx.window_bounds.x + ctx.window_bounds.w;
    in.entry = r;
    in.submenu = find_window(ctx, entry.id);
    in.mouse = io.mouse_pos;
    in.divider = ctx.style.size(Size_Id::Divider);
    in.pressed = io.mouse_pressed != 0;
    in.released = io.mouse_released != 0;
    const bool keep = submenu_keeps_open(in);

    // Begun before the open flag is updated below, so a change of that flag acts from the next
    // begin. When keep is false the result can still be true, and the caller must then still call
    // end_popup.
    const bool result = begin_popup(ctx, label);
    if (!keep) {
        if (Window* sub = find_window(ctx, entry.id)) sub->open = false;
        return result;
    }
    Window* sub = get_window_by_id(ctx, entry.id, Widget_Opt::None);
    sub->open = true;
    sub->rect.x = in.open_left ? r.x - r.w - in.divider : r.x + r.w + in.divider;
    sub->rect.y = r.y;
    if (ctx.hover_id == entry.id && sub->z_index != ctx.top_z_index) {
        raise_window(ctx, *sub);
        sub->open = true;
    }
    // Popups on the window stack are marked open again, so those around this entry stay up while
    // the submenu is kept.
    for (Window* around : ctx.window_stack)
        if (around->popup) around->open = true;
    return result;
}

// [SECTION] Placement

Tooltip_Place place_tooltip(Rect w, Vec2i size, int32_t gap, Rect bounds, bool right) {
    // For a widget at y 20, height 20, a tip 30 high, a gap of 8 and bounds from 0, above gives 20
    // - 30 - 8 = -18, so the tip flips to 20 + 20 + 8 = 48. The tail sits on the tip's edge that
    // faces the widget.
    Tooltip_Place place;
    if (right) {
        place.pos = {w.x + w.w + gap, w.y + (w.h - size.y) / 2};
        place.tail = Widget_Opt::Tail_Left;
        if (place.pos.x + size.x > bounds.x + bounds.w) {
            place.pos.x = w.x - gap - size.x;
            place.tail = Widget_Opt::Tail_Right;
        }
    } else {
        place.pos = {w.x + (w.w - size.x) / 2, w.y - size.y - gap};
        place.tail = Widget_Opt::Tail_Bottom;
        if (place.pos.y < bounds.y) {
            place.pos.y = w.y + w.h + gap;
            place.tail = Widget_Opt::Tail_Top;
        }
    }
    return place;
}

int32_t place_drop_down_y(Rect w, int32_t height, int32_t divider, Rect bounds) {
    // With a widget at y 560, height 20, a list 100 high, a divider of 2 and bounds from 0 with
    // height 600, 582 + 100 passes 600, so the list goes to 560 - 100 - 2 = 458.
    int32_t y = w.y + w.h + divider;
    if (y + height > bounds.h) y = std::max(w.y - height - divider, bounds.y);
    return y;
}

int32_t tooltip_wrap_units(size_t text_bytes) { return text_bytes > 380 ? 400 : 200; }

bool submenu_keeps_open(const Submenu_Input& in) {
    bool keep = in.hovered;
    const Window* sub = in.submenu;
    if (sub && sub->open) {
        // The side is judged by x alone, so the pointer may leave the submenu's height without
        // closing it. On that side a press has to land in the entry or the submenu to keep it
        // open.
        bool on_its_side = in.open_left ? in.mouse.x <= sub->rect.x + sub->rect.w : in.mouse.x >= sub->rect.x - in.divider;
        if (on_its_side) keep = in.pressed ? point_in_rect(in.entry, in.mouse) || point_in_rect(sub->rect, in.mouse) : true;
    }
    // Comes last because a release closes the submenu whatever the tests above decided.
    if (in.released) keep = false;
    return keep;
}

} // namespace qui2
