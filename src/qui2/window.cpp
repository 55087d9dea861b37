#include "qui2/window.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/context.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"

namespace qui2 {

namespace {

// Room enough for anything the window draws outside its own rectangle
// (dimming, shadow, tail).
constexpr Clip_Rect UNCLIPPED{0, 0, 100000, 100000};

// The id of a control of the window itself ("#close"), seeded with the window's id;
// `last_id` keeps naming the window.
uint64_t control_id(Context& ctx, uint64_t window_id, std::string_view label) {
    uint64_t last = ctx.last_id;
    push_id_raw(ctx, window_id);
    uint64_t id = get_id(ctx, label);
    pop_id(ctx);
    ctx.last_id = last;
    return id;
}

Rect_F to_float(Rect r) { return {float(r.x), float(r.y), float(r.w), float(r.h)}; }

void draw_shadow(Context& ctx, const Window& window) {
    Shadow_Look look = shadow_look(ctx.current_time - window.open_time);
    int32_t size = resolve_unit(ctx, look.size_units);
    int32_t inset = ctx.style.size(Size_Id::Corner_Radius2);
    Rect r = window.rect;
    Rect base{r.x + inset, r.y + inset, r.w - 2 * inset, r.h - 2 * inset};
    draw_list_push_clip_rect(*ctx.draw_list, UNCLIPPED, false);
    for (const Shadow_Quad& quad : shadow_quads(base, size))
        draw_rect_textured(ctx, quad.rect, Texture_Id::Shadow, quad.uv0, quad.uv1, {255, 255, 255, look.alpha});
    pop_clip_rect(*ctx.draw_list);
}

void draw_tail(Context& ctx, Rect rect, Widget_Opt tail) {
    Vec2i p = tail_point(rect, tail, resolve_unit(ctx, 1));
    draw_list_push_clip_rect(*ctx.draw_list, UNCLIPPED, false);
    draw_icon(ctx, {p.x - 100, p.y - 100, 200, 200}, "keyframe_active", ctx.style.color(Color_Id::Background));
    pop_clip_rect(*ctx.draw_list);
}

void dim_behind(Context& ctx, const Window& window, Rect area) {
    Draw_List& list = *ctx.draw_list;
    draw_list_push_clip_rect(list, UNCLIPPED, false);
    add_draw_command_on_change(list, window.z_index);
    Color dim = ctx.style.color(Color_Id::Modal_Background);
    dim.a = modal_dim_alpha(dim.a, ctx.current_time - window.open_time);
    if (area.w > 0 && area.h > 0) add_rect(list, to_float(area), dim);
    pop_clip_rect(list);
}

} // namespace

// [SECTION] Finding, opening, beginning and ending

Window* get_window_by_id(Context& ctx, uint64_t id, Widget_Opt opts) {
    auto found = ctx.window_state.find(id);
    if (found != ctx.window_state.end()) return found->second;
    if (has(opts, Widget_Opt::Closed)) return nullptr;
    void* memory = base::mem_alloc(ctx.arena_allocator, sizeof(Window), alignof(Window));
    MV_ASSERT(memory != nullptr, "out of memory for a UI window");
    Window* window = new (memory) Window{};
    ctx.top_z_index += 1;
    window->z_index = ctx.top_z_index;
    window->open = true;
    ctx.window_state.emplace(id, window);
    return window;
}

Window* open_window(Context& ctx, std::string_view name) {
    Window* window = get_window_by_id(ctx, get_id(ctx, name), Widget_Opt::None);
    window->rect = {};
    window->panel.content_size = {0, 0};
    raise_window(ctx, *window);
    window->open = true;
    window->pending_position = true;
    window->pending_anchor = Anchor::Center;
    window->pending_offset = {0, 0};
    return window;
}

bool begin_window(Context& ctx, std::string_view label, Rect rect_arg, Widget_Opt opts) {
    const uint64_t id = get_id(ctx, label);
    Window* found = get_window_by_id(ctx, id, opts);
    if (!found || !found->open) return false;
    Window& w = *found;
    Io& io = ctx.io;
    const bool modal = has(opts, Widget_Opt::Modal);
    const bool fit = has(opts, Widget_Opt::Size_To_Content);
    const bool titled = !has(opts, Widget_Opt::No_Title);
    w.popup = has(opts, Widget_Opt::Popup);
    w.modal = modal;
    w.closable = titled && !has(opts, Widget_Opt::No_Close);

    MV_ASSERT(w.last_update_frame != ctx.current_frame, "Same window updated twice in one frame");
    if (ctx.current_frame - w.last_update_frame >= 2 || w.last_update_frame == 0) {
        // Not shown in the previous frame (or never): the animations start
        // again, and a window that fits its content measures it again.
        w.open_time = ctx.current_time;
        if (fit) {
            w.rect.w = w.rect.h = 0;
            w.panel.content_size = {0, 0};
        }
    }
    w.last_update_frame = ctx.current_frame;
    ctx.shown_windows.push_back(&w);
    if (w.label != label) w.label = std::string(label);

    const double scale = ctx.style.scale;
    if (w.last_scale == 0) w.last_scale = scale;
    if (scale != w.last_scale && !(w.popup && w.open_time == ctx.current_time))
        w.rect = scale_rect(w.rect, scale / w.last_scale);
    w.last_scale = scale;

    if (!fit && w.rect.w + w.rect.h == 0) w.rect = rect_arg;
    if (w.pending_position && (!fit || w.rect.w != 0)) {
        w.rect = align_rect(w.rect, {0, 0, io.window_size.x, io.window_size.y}, w.pending_anchor, w.pending_offset);
        w.pending_position = false;
    }
    const Rect tail_rect = w.rect; // before this frame's clamping, drag and resize

    // A titled window may be dragged out while the button is held; it comes
    // back inside when released. One larger than the client area stays put.
    if ((!titled || io.mouse_down == 0) && w.rect.w < io.window_size.x && w.rect.h < io.window_size.y)
        w.rect = keep_inside(w.rect, ctx.window_bounds);

    if (modal) {
        dim_behind(ctx, w, rect_arg);
        ctx.modal_window_active = true;
        if (w.z_index != ctx.top_z_index) {
            raise_window(ctx, w);
            w.open = true;
        }
    }

    ctx.window_stack.push_back(&w);
    const bool clip_to_parent = has(opts, Widget_Opt::Clip_To_Parent);
    push_clip_rect(ctx, w.rect, clip_to_parent, Widget_Opt::No_Round_Corners);
    const int32_t title_height = ctx.style.size(Size_Id::Title_Height);
    if (titled) {
        const uint64_t title_id = control_id(ctx, id, "#window-title");
        update_control(ctx, title_id, {w.rect.x, w.rect.y, w.rect.w, title_height}, Widget_Opt::None);
        if (!has(opts, Widget_Opt::No_Move) && ctx.active_id == title_id) {
            w.rect.x += io.mouse_delta.x;
            w.rect.y += io.mouse_delta.y;
        }
    }
    if (has(opts, Widget_Opt::Resizable)) {
        const int32_t g = resolve_unit(ctx, 16);
        const uint64_t grip_id = control_id(ctx, id, "#window-resizer");
        update_control(ctx, grip_id, {w.rect.x + w.rect.w - g, w.rect.y + w.rect.h - g, g, g}, Widget_Opt::Priority);
        if (ctx.active_id == grip_id || ctx.hover_id == grip_id) io.mouse_cursor = Mouse_Cursor::Nwse_Resize;
        if (ctx.active_id == grip_id) w.rect = resize_by(w.rect, io.mouse_delta);
    }
    pop_clip_rect(ctx);

    const Rect r = w.rect;
    if (!has(opts, Widget_Opt::No_Frame) && !has(opts, Widget_Opt::No_Drop_Shadow) && r.w != 0 && r.h != 0)
        draw_shadow(ctx, w);
    const Widget_Opt tail = tail_of(opts);
    if (tail != Widget_Opt::None && tail_rect.w > 0) draw_tail(ctx, tail_rect, tail);

    push_clip_rect(ctx, r, clip_to_parent, opts); // the content's clip, popped by end_window

    const bool mouse_inside = point_in_rect(r, io.mouse_pos);
    w.hover_test_rect = r;
    Window* candidate = ctx.pending_hover_window;
    if (modal || (mouse_inside && (!candidate || w.z_index > candidate->z_index))) ctx.pending_hover_window = &w;

    if (!has(opts, Widget_Opt::No_Frame)) draw_rect(ctx, r, ctx.style.color(Color_Id::Background));

    push_size(ctx, Size_Id::Padding_X, Size_Id::Title_Padding_X);
    Rect body = r;
    if (titled) {
        const Rect title{r.x, r.y, r.w, title_height};
        draw_rect(ctx, title, ctx.style.color(Color_Id::Background2));
        push_size(ctx, Size_Id::Padding_X, 12);
        draw_control_text(ctx, {r.x, r.y, r.w - title_height, title_height}, window_title(label),
                          ctx.style.color(Color_Id::Text), Font_Id::Font, Widget_Opt::None);
        pop_size(ctx);
        const int32_t divider = ctx.style.size(Size_Id::Divider);
        draw_rect(ctx, {r.x, r.y + title_height - divider, r.w, divider}, ctx.style.color(Color_Id::Divider));
        if (!has(opts, Widget_Opt::No_Close)) {
            const uint64_t close_id = control_id(ctx, id, "#close");
            const Rect close{r.x + r.w - title_height, r.y, title_height, title_height};
            Control_Result result = update_control(ctx, close_id, close, Widget_Opt::Hand_Cursor);
            if (has(result, Control_Result::Click)) w.open = false;
            draw_control_icon(ctx, close_id, close, "close", Widget_Opt::None);
        }
        body = {r.x, r.y + title_height, r.w, r.h - title_height};
    }
    pop_size(ctx);

    // A press outside a popup closes it and every popup it is nested in; a
    // window that stays open keeps the popups around it open.
    const bool pressed_outside =
        io.mouse_pressed != 0 && (ctx.hover_window != &w || (modal && !mouse_inside));
    const bool closing = !w.open || (w.popup && pressed_outside);
    for (Window* around : ctx.window_stack)
        if (around->popup) around->open = !closing;

    begin_panel_raw(ctx, w.panel, id, body, opts | Widget_Opt::No_Frame);

    if (fit && (w.panel.content_size[0] != 0 || w.panel.content_size[1] != 0)) {
        const Layout& layout = get_layout(ctx);
        w.rect.w += w.panel.content_size[0] - layout.body.w;
        w.rect.h = std::min(w.rect.h + w.panel.content_size[1] - layout.body.h, ctx.window_bounds.h);
        layout_row(ctx, {125}, {}, true);
    }
    ctx.last_id = id;
    return true;
}

void end_window(Context& ctx) {
    MV_ASSERT(!ctx.window_stack.empty(), "window stack is empty");
    end_panel(ctx);
    ctx.window_stack.pop_back();
    pop_clip_rect(ctx);
}

Window* window_under_pointer(const Context& ctx) { return window_at(ctx, ctx.io.mouse_pos); }

Window* window_at(const Context& ctx, Vec2i m) {
    Window* found = nullptr;
    // The rule `begin_window` applies as the windows begin, over the
    // previous frame's windows in their order and at the places it tested
    // them: a modal one holds the hover, else the deepest one the pointer is
    // in. A window that fits its content grows after the test; one that had
    // no size yet (its first frame) counts as it grew, so a menu just opened
    // can be clicked at once, except a tooltip, which is placed by its size
    // and moves aside from its widget once it knows it.
    for (Window* w : ctx.last_shown_windows) {
        if (!w->open) continue;
        const bool measuring = w->hover_test_rect.w == 0 || w->hover_test_rect.h == 0;
        const Rect r = measuring && w->z_index != TOOLTIP_Z_INDEX ? w->rect : w->hover_test_rect;
        if (w->modal || (point_in_rect(r, m) && (!found || w->z_index > found->z_index))) found = w;
    }
    return found;
}

void close_windows_on_escape(Context& ctx) {
    // Escape that a focused widget took (a text box leaves its edit on it)
    // or that closed a window itself (the palettes, a menu) does nothing
    // more; a modal window (a question) answers it itself.
    if (!stroke_pressed(ctx.io, {0, Key::Escape}) || ctx.active_id != 0 || ctx.last_active_id != 0) return;
    for (const Window* w : ctx.shown_windows)
        if (!w->open || (w->modal && !w->popup)) return;
    // A submenu and the menus it opened from go together: a submenu alone
    // would open again under the pointer resting on its entry.
    bool popups = false;
    for (Window* w : ctx.shown_windows) {
        if (!w->popup) continue;
        w->open = false;
        popups = true;
    }
    if (popups) return;
    Window* top = nullptr;
    for (Window* w : ctx.shown_windows)
        if (w->closable && (!top || w->z_index > top->z_index)) top = w;
    if (top) top->open = false;
}

void raise_window(Context& ctx, Window& window) {
    ctx.top_z_index += 1;
    window.z_index = ctx.top_z_index;
}

void raise_clicked_window(Context& ctx) {
    Window* window = ctx.hover_window;
    if (ctx.io.mouse_pressed == 0 || window == nullptr) return;
    if (window->z_index >= 0 && window->z_index < ctx.top_z_index) raise_window(ctx, *window);
}

// [SECTION] Geometry the window procedures share

std::string_view window_title(std::string_view label) {
    size_t cut = label.rfind("##");
    if (cut == std::string_view::npos) return label;
    if (cut > 0 && label[cut - 1] == '#') cut -= 1;
    return label.substr(0, cut);
}

Rect keep_inside(Rect r, Rect b) {
    r.x = std::min(std::max(r.x, b.x), b.x + b.w - r.w);
    r.y = std::min(std::max(r.y, b.y), b.y + b.h - r.h);
    return r;
}

Rect resize_by(Rect r, Vec2i delta) {
    r.w = std::max(r.w + delta.x, WINDOW_MIN_WIDTH);
    r.h = std::max(r.h + delta.y, WINDOW_MIN_HEIGHT);
    return r;
}

Rect scale_rect(Rect r, double ratio) {
    return {int32_t(double(r.x) * ratio), int32_t(double(r.y) * ratio), int32_t(double(r.w) * ratio),
            int32_t(double(r.h) * ratio)};
}

uint8_t modal_dim_alpha(uint8_t alpha, double since_open) {
    double fade = std::clamp(since_open / MODAL_FADE_SECONDS, 0.0, 1.0);
    return uint8_t(double(alpha) * fade);
}

Shadow_Look shadow_look(double since_open) {
    double t = std::clamp(since_open * 5, 0.0, 1.0);
    double a = 0.3 + 0.7 * std::pow(t, 0.3);
    return {int32_t(40 * a), uint8_t(90 * a)};
}

std::array<Shadow_Quad, 8> shadow_quads(Rect b, int32_t s) {
    const int32_t X = b.x, Y = b.y, W = b.w, H = b.h;
    return {{
        {{X - s, Y - s, s, s}, {0, 1}, {1, 0}}, // top-left corner
        {{X + W, Y - s, s, s}, {1, 1}, {0, 0}}, // top-right corner
        {{X - s, Y + H, s, s}, {0, 0}, {1, 1}}, // bottom-left corner
        {{X + W, Y + H, s, s}, {1, 0}, {0, 1}}, // bottom-right corner
        {{X, Y - s, W, s}, {1, 1}, {1, 0}},     // top edge
        {{X, Y + H, W, s}, {1, 0}, {1, 1}},     // bottom edge
        {{X - s, Y, s, H}, {0, 0}, {1, 0}},     // left edge
        {{X + W, Y, s, H}, {1, 0}, {0, 0}},     // right edge
    }};
}

Widget_Opt tail_of(Widget_Opt opts) {
    for (Widget_Opt tail : {Widget_Opt::Tail_Top, Widget_Opt::Tail_Bottom, Widget_Opt::Tail_Left, Widget_Opt::Tail_Right})
        if (has(opts, tail)) return tail;
    return Widget_Opt::None;
}

Vec2i tail_point(Rect r, Widget_Opt tail, int32_t u) {
    switch (tail) {
    case Widget_Opt::Tail_Top: return {r.x + r.w / 2, r.y + u};
    case Widget_Opt::Tail_Bottom: return {r.x + r.w / 2, r.y + r.h - u};
    case Widget_Opt::Tail_Left: return {r.x + u, r.y + r.h / 2};
    case Widget_Opt::Tail_Right: return {r.x + r.w - u, r.y + r.h / 2};
    default: return {r.x, r.y};
    }
}

} // namespace qui2
