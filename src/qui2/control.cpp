#include "qui2/control.h"

#include <algorithm>
#include <cstring>

#include "qui2/layout.h"

// [SECTION] Ids
// [SECTION] Hover, press and focus
// [SECTION] Per-id state

namespace qui2 {

namespace {

constexpr Vec2i FAR_AWAY{-1000000, -1000000};

bool any_pressed(const Io& io) { return io.mouse_pressed != 0; }

bool key_pressed(const Io& io, Key key) { return io.key_pressed.test(size_t(key)); }

Rect intersect(Rect a, Rect b) {
    const int32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int32_t x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

// Where the hovered widget is, for the next frame's `begin`.
void note_hover_place(Context& ctx, Rect rect) {
    ctx.hover_rect = ctx.clip_stack.empty() ? rect : intersect(rect, ctx.clip_stack.back());
    ctx.hover_rect_window = ctx.window_stack.empty() ? nullptr : ctx.window_stack.back();
}

} // namespace

// [SECTION] Ids

uint64_t id_seed(const Context& ctx) { return ctx.id_stack.empty() ? FNV_OFFSET_BASIS : ctx.id_stack.back(); }

uint64_t get_id(Context& ctx, std::string_view label) {
    const uint64_t seed = id_seed(ctx);
    uint64_t hash = seed;
    for (size_t i = 0; i < label.size(); i++) {
        // The text up to a "###" is display text: the hash restarts after it.
        if (i >= 3 && label[i - 1] == '#' && label[i - 2] == '#' && label[i - 3] == '#') hash = seed;
        hash = (hash ^ uint8_t(label[i])) * FNV_PRIME;
    }
    ctx.last_id = hash;
    return hash;
}

uint64_t get_id_ptr(Context& ctx, const void* address) {
    uint64_t id = (uint64_t(reinterpret_cast<uintptr_t>(address)) ^ id_seed(ctx)) * FNV_PRIME;
    ctx.last_id = id;
    return id;
}

void push_id(Context& ctx, std::string_view label) { push_id_raw(ctx, get_id(ctx, label)); }

void push_id_ptr(Context& ctx, const void* address) { push_id_raw(ctx, get_id_ptr(ctx, address)); }

// [SECTION] Hover, press and focus

bool point_in_rect(Rect r, Vec2i p) { return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h; }

void take_hover(Context& ctx, uint64_t id, int64_t priority, Rect rect) {
    ctx.hover_id = id;
    ctx.hover_priority = priority;
    ctx.updated_hover = true;
    note_hover_place(ctx, rect);
}

bool mouse_over(Context& ctx, Rect rect) {
    Window& window = get_current_window(ctx);
    if (&window != ctx.hover_window) return false;
    Vec2i m = ctx.io.mouse_pos;
    return point_in_rect(rect, m) && point_in_rect(get_clip_rect(ctx), m);
}

void begin_widget_places(Context& ctx, std::vector<Rect>& places) {
    ctx.widget_places = &places;
    ctx.widget_places_window = ctx.window_stack.empty() ? nullptr : ctx.window_stack.back();
}

void end_widget_places(Context& ctx) {
    ctx.widget_places = nullptr;
    ctx.widget_places_window = nullptr;
}

Control_Result update_control(Context& ctx, uint64_t id, Rect rect, Widget_Opt opts) {
    using R = Control_Result;
    if (ctx.widget_places && !ctx.window_stack.empty() && ctx.window_stack.back() == ctx.widget_places_window)
        ctx.widget_places->push_back(ctx.clip_stack.empty() ? rect : intersect(rect, ctx.clip_stack.back()));
    if (has(opts, Widget_Opt::No_Interact)) return R::None;
    Io& io = ctx.io;
    ctx.widget_counter += 1;
    const bool over = mouse_over(ctx, rect);
    R result = R::None;

    // Id 0 is no widget: it only takes the hover away from what lies below
    // it. It never becomes hovered or active itself (0 is also "nothing
    // active"), so it reports nothing.
    if (id == 0) {
        if (over && (io.mouse_down == 0 || ctx.active_id == 0) && ctx.hover_id != 0) {
            ctx.hover_id = 0;
            ctx.hover_priority = -1;
            ctx.updated_hover = true;
        }
        return R::None;
    }

    // Hover: in drawing order, the last claim of the highest class wins.
    // While a button is down only the active widget may take it.
    if (over && (io.mouse_down == 0 || ctx.active_id == id) && ctx.hover_id != id) {
        int64_t p = ctx.widget_counter + (has(opts, Widget_Opt::Priority) ? HOVER_PRIORITY_BOOST : 0);
        if (p >= ctx.hover_priority) take_hover(ctx, id, p, rect);
    }
    if (ctx.hover_id == id) result |= R::Hover_Enter;

    const bool focusable = has(opts, Widget_Opt::Focusable);
    if (ctx.active_id == id) {
        bool pressed_elsewhere = !over && any_pressed(io);
        bool released = !focusable && io.mouse_down == 0;
        bool escaped = has(opts, Widget_Opt::Defocus_On_Escape) && key_pressed(io, Key::Escape);
        if (pressed_elsewhere || released || escaped) {
            ctx.active_id = 0;
            ctx.updated_active = true;
        } else {
            ctx.updated_active = true;
            Mouse_Buttons left = bit(Mouse_Button::Left);
            if (((io.mouse_pressed | io.mouse_down) & left) && !io.mouse_drag_protection) result |= R::Held;
        }
        if (focusable) {
            Panel& panel = get_current_panel(ctx);
            bool tab = key_pressed(io, Key::Tab);
            if (tab && (io.modifiers == 0 || io.modifiers == bit(Modifier_Key::Shift))) {
                panel.pending_focus = io.modifiers == 0 ? panel.focus_counter + 1 : panel.focus_counter - 1;
                io.mouse_pressed_pos = FAR_AWAY;
                ctx.active_id = FOCUS_MOVING_ID;
                ctx.updated_active = true;
            }
        }
    } else if (focusable) {
        Panel& panel = get_current_panel(ctx);
        if (panel.pending_focus == panel.focus_counter) {
            ctx.active_id = id;
            ctx.updated_active = true;
            panel.pending_focus = 0;
            result |= R::Activate;
            // Bring the newly focused widget into view vertically.
            Rect c = get_clip_rect(ctx);
            if (rect.y < c.y) panel.scroll_target[1] += rect.y - c.y;
            if (rect.y + rect.h > c.y + c.h) panel.scroll_target[1] += (rect.y + rect.h) - (c.y + c.h);
        }
    }
    if (focusable) get_current_panel(ctx).focus_counter += 1;

    if (ctx.hover_id == id) {
        ctx.updated_hover = true;
        if (over) note_hover_place(ctx, rect);
        // The hover may be left over from before the mouse moved away in
        // this very frame: a press takes the widget only when it is over it.
        if (any_pressed(io) && ctx.active_id != id && over) {
            ctx.active_id = id;
            ctx.updated_active = true;
            result |= R::Activate;
            ctx.active_in_time = ctx.current_time;
            ctx.last_pressed_id = id;
        } else if (!over) {
            ctx.hover_id = 0;
            ctx.hover_priority = -1;
            result |= R::Hover_Leave;
        }
        if (has(opts, Widget_Opt::Hand_Cursor)) io.mouse_cursor = Mouse_Cursor::Hand;
    }

    if (ctx.active_id != id && ctx.last_active_id == id) {
        result |= R::Deactivate;
        ctx.active_out_time = ctx.current_time;
    }

    // A click is a release over the widget that ends its press, or a press
    // and release within one frame.
    if (ctx.hover_id == id && (has(result, R::Deactivate) || io.mouse_pressed == io.mouse_released)) {
        if (io.mouse_released & bit(Mouse_Button::Left)) result |= R::Click;
        if (io.mouse_released & bit(Mouse_Button::Right)) result |= R::Right_Click;
    }
    return result;
}

Control get_control(Context& ctx, std::string_view label, Widget_Opt opts) {
    Control control;
    control.id = get_id(ctx, label);
    control.rect = layout_next(ctx, true);
    control.result = update_control(ctx, control.id, control.rect, opts);
    return control;
}

// [SECTION] Per-id state

Basic get_state(Context& ctx, uint64_t id, Basic fallback) {
    auto it = ctx.basic_state.find(id);
    if (it == ctx.basic_state.end()) return fallback;
    MV_ASSERT(it->second.tag == fallback.tag, "state of id %016llx holds kind %d, read as kind %d",
              (unsigned long long)id, int(it->second.tag), int(fallback.tag));
    return it->second;
}

void set_state(Context& ctx, uint64_t id, Basic value) { ctx.basic_state[id] = value; }

bool get_state_bool(Context& ctx, uint64_t id, bool fallback) { return get_state(ctx, id, basic_bool(fallback)).b; }
int64_t get_state_int(Context& ctx, uint64_t id, int64_t fallback) {
    return get_state(ctx, id, basic_int(fallback)).i;
}
double get_state_float(Context& ctx, uint64_t id, double fallback) {
    return get_state(ctx, id, basic_float(fallback)).f;
}

void* alloc_state_object(Context& ctx, size_t size, size_t alignment) {
    void* memory = base::mem_alloc(ctx.arena_allocator, size, alignment);
    MV_ASSERT(memory != nullptr, "out of UI arena memory for a %zu-byte state object", size);
    std::memset(memory, 0, size);
    return memory;
}

} // namespace qui2
