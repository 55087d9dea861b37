#include "qui2/qui.h"

#include <algorithm>
#include <new>

#include "platform/platform.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/shortcuts.h"
#include "qui2/window.h"

namespace qui2 {

namespace {

void default_set_clipboard(void*, std::string_view) {}
std::string default_get_clipboard(void*) { return {}; }

template <typename T> void check_pop(const std::vector<T>& stack, const char* name) {
    MV_ASSERT(!stack.empty(), "%s stack pop with no push", name);
}

} // namespace

Context* create_context(base::Allocator allocator) {
    void* memory = base::mem_alloc(allocator, sizeof(Context), alignof(Context));
    MV_ASSERT(memory != nullptr, "out of memory for the UI context");
    Context* ctx = new (memory) Context{};
    ctx->allocator = allocator;
    ctx->style = default_style;
    base::arena_init(ctx->arena, CONTEXT_ARENA_SIZE);
    ctx->arena_allocator = base::arena_allocator(ctx->arena);
    ctx->layout_stack.reserve(64);
    ctx->text_edit_state.ctx = ctx;
    ctx->io.set_clipboard = default_set_clipboard;
    ctx->io.get_clipboard = default_get_clipboard;
    return ctx;
}

void destroy_context(Context* ctx) {
    if (!ctx) return;
    delete_shortcuts(ctx->io.shortcuts);
    // Windows live in the arena, which frees without destructors: their
    // labels and other owned members go first.
    for (auto& [id, window] : ctx->window_state) window->~Window();
    ctx->window_state.clear();
    base::arena_destroy(ctx->arena);
    base::Allocator allocator = ctx->allocator;
    ctx->~Context();
    base::mem_free(allocator, ctx);
}

void begin(Context& ctx) {
    ctx.current_time = ctx.clock ? ctx.clock(ctx.clock_data) : platform::unix_time_seconds();
    ctx.current_frame += 1;
    ctx.scroll_target = nullptr;
    ctx.widget_counter = -1;
    ctx.window_bounds = {0, 0, ctx.io.window_size.x, ctx.io.window_size.y};
    if (ctx.io.mouse_pressed == bit(Mouse_Button::Left)) ctx.io.pressed_panel = nullptr;
    ctx.io.mouse_delta = {ctx.io.mouse_pos.x - ctx.io.last_mouse_pos.x, ctx.io.mouse_pos.y - ctx.io.last_mouse_pos.y};
    ctx.io.mouse_cursor = Mouse_Cursor::Default;
    // The hover window is where the pointer is now, not where the previous
    // frame left it: a widget of the window just entered takes the hover in
    // this frame. A hovered widget the pointer has left (another window, or
    // off its place) keeps the hover only until it is drawn, and its
    // priority no longer holds back a claim by a widget drawn before it.
    if (!ctx.last_shown_windows.empty()) ctx.hover_window = window_under_pointer(ctx);
    if (ctx.hover_id != 0 && ctx.hover_rect_window &&
        (ctx.hover_rect_window != ctx.hover_window || !point_in_rect(ctx.hover_rect, ctx.io.mouse_pos)))
        ctx.hover_priority = -1;
    if (!ctx.modal_window_active) init_shortcuts(ctx);
    ctx.modal_window_active = false;
    if (ctx.draw_list) begin_draw_list(*ctx.draw_list);
}

void end(Context& ctx) {
    MV_ASSERT(ctx.id_stack.empty(), "id stack push with missing pop");
    MV_ASSERT(ctx.window_stack.empty(), "window stack push with missing pop");
    MV_ASSERT(ctx.panel_stack.empty(), "panel stack push with missing pop");
    MV_ASSERT(ctx.layout_stack.empty(), "layout stack push with missing pop");
    MV_ASSERT(ctx.clip_stack.empty(), "clip stack push with missing pop");
    MV_ASSERT(ctx.size_stack.empty(), "size stack push with missing pop");
    MV_ASSERT(ctx.color_stack.empty(), "color stack push with missing pop");
    MV_ASSERT(ctx.font_stack.empty(), "font stack push with missing pop");
    if (ctx.draw_list) end_draw_list(*ctx.draw_list);

    close_windows_on_escape(ctx);
    if (ctx.hover_id != ctx.last_hover_id || ctx.active_id == ctx.hover_id) ctx.hover_in_time = ctx.current_time;
    ctx.last_active_id = ctx.active_id;
    ctx.last_hover_id = ctx.hover_id;
    if (!ctx.updated_active) ctx.active_id = 0;
    ctx.updated_active = false;
    textbox_end_frame(ctx);
    if (ctx.text_edit_state.id == 0) ctx.io.text_input_rect = {}; // no caret for the input method
    if (!ctx.updated_hover) {
        ctx.hover_id = 0;
        ctx.hover_priority = -1;
    }
    if (ctx.hover_id == 0) ctx.hover_rect_window = nullptr;
    ctx.updated_hover = false;

    Io& io = ctx.io;
    // The wheel moves the target of the panel chosen during the frame; the
    // scroll bars ease toward it in the frames that follow.
    if (ctx.scroll_target && (io.modifiers & (bit(Modifier_Key::Ctrl) | bit(Modifier_Key::Alt))) == 0) {
        ctx.scroll_target->scroll_target[0] -= io.scroll_delta.x;
        ctx.scroll_target->scroll_target[1] -= io.scroll_delta.y;
    }
    ctx.hover_window = ctx.pending_hover_window;
    ctx.pending_hover_window = nullptr;
    raise_clicked_window(ctx);
    ctx.last_shown_windows.swap(ctx.shown_windows);
    ctx.shown_windows.clear();

    // Input of this frame, held or not: a key tapped or a button clicked
    // within one frame is input as much as one still held at its end.
    bool non_modifier_changed = !io.key_strokes.empty() || !io.text.empty() || io.mouse_pressed != 0 ||
                                io.mouse_released != 0 || io.scroll_delta.x != 0 || io.scroll_delta.y != 0;
    for (size_t k = 0; k < key_count && !non_modifier_changed; k++)
        non_modifier_changed = io.key_released.test(k) && !key_modifier(Key(k)) && Key(k) != Key::Invalid;

    io.mouse_pressed = 0;
    io.mouse_released = 0;
    io.key_pressed.reset();
    io.key_released.reset();
    io.key_repeat.reset();
    io.mouse_delta = {};
    io.scroll_delta = {};
    io.last_mouse_pos = io.mouse_pos;
    io.pressed_key_stroke = {};
    io.key_strokes.clear();
    io.composing = !io.composition.empty();
    io.text.clear();
    io.modifiers &= ~io.modifiers_released;
    io.modifiers_released = 0;

    bool non_modifier_down = false;
    for (size_t k = 0; k < key_count && !non_modifier_down; k++)
        non_modifier_down = io.key_down.test(k) && !key_modifier(Key(k)) && Key(k) != Key::Invalid;
    if (io.mouse_down != 0 || non_modifier_down || non_modifier_changed || ctx.active_id != 0)
        io.last_input_time = ctx.current_time;
}

void push_id_raw(Context& ctx, uint64_t id) { ctx.id_stack.push_back(id); }
void pop_id(Context& ctx) {
    check_pop(ctx.id_stack, "id");
    ctx.id_stack.pop_back();
}

void push_size(Context& ctx, Size_Id id, const Unit& size) {
    const int32_t pixels = resolve_unit(ctx, size); // before the push: a size may name itself
    ctx.size_stack.push_back({id, ctx.style.sizes[size_t(id)]});
    ctx.style.sizes[size_t(id)] = pixels;
}
void pop_size(Context& ctx) {
    check_pop(ctx.size_stack, "size");
    Size_Stack_Item item = ctx.size_stack.back();
    ctx.size_stack.pop_back();
    ctx.style.sizes[size_t(item.id)] = item.size;
}

void push_color(Context& ctx, Color_Id id, Color color) {
    ctx.color_stack.push_back({id, ctx.style.colors[size_t(id)]});
    ctx.style.colors[size_t(id)] = color;
}
void pop_color(Context& ctx) {
    check_pop(ctx.color_stack, "color");
    Color_Stack_Item item = ctx.color_stack.back();
    ctx.color_stack.pop_back();
    ctx.style.colors[size_t(item.id)] = item.color;
}

void push_font(Context& ctx, Font_Id id, Font* font) {
    ctx.font_stack.push_back({id, ctx.style.fonts[size_t(id)]});
    ctx.style.fonts[size_t(id)] = font;
}
void pop_font(Context& ctx) {
    check_pop(ctx.font_stack, "font");
    Font_Stack_Item item = ctx.font_stack.back();
    ctx.font_stack.pop_back();
    ctx.style.fonts[size_t(item.id)] = item.font;
}

Layout& get_layout(Context& ctx) {
    MV_ASSERT(!ctx.layout_stack.empty(), "layout stack is empty");
    return ctx.layout_stack.back();
}

const Layout& get_layout(const Context& ctx) {
    MV_ASSERT(!ctx.layout_stack.empty(), "layout stack is empty");
    return ctx.layout_stack.back();
}

Panel& get_current_panel(Context& ctx) {
    MV_ASSERT(!ctx.panel_stack.empty(), "panel stack is empty");
    return *ctx.panel_stack.back();
}

Window& get_current_window(Context& ctx) {
    MV_ASSERT(!ctx.window_stack.empty(), "window stack is empty");
    return *ctx.window_stack.back();
}

} // namespace qui2
