#pragma once
// The toolkit context: everything the immediate-mode UI keeps between
// frames (input, style, hover and focus ids, per-id state, the scope and
// style stacks) and the two procedures that bracket every UI frame. Every
// toolkit procedure takes the context first.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/context.h"
#include "qui2/icons.h"
#include "qui2/io.h"
#include "qui2/style.h"
#include "qui2/textbox.h"

namespace qui2 {

struct Rect {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// A toolkit window; the window procedures keep the rest of its state. The
// drawing helpers read its depth: higher is drawn later, on top.
struct Window {
    int32_t z_index = 0;
};
struct Draw_List;

// A layout being filled; the layout engine adds its cursor and row state.
struct Layout {
    Rect rect;
};

// Each item is the slot whose value a push replaced and that old value.
struct Size_Stack_Item {
    Size_Id id = Size_Id::Padding_X;
    int32_t size = 0;
};
struct Color_Stack_Item {
    Color_Id id = Color_Id::Text;
    Color color;
};
struct Font_Stack_Item {
    Font_Id id = Font_Id::Font;
    Font* font = nullptr;
};

// The one block windows, panels and per-id state come from; the arena adds
// blocks of the same size when one is used up, so no object goes missing.
inline constexpr size_t CONTEXT_ARENA_SIZE = 10 * 1024 * 1024;

struct Context {
    Io io;
    Style style;
    uint64_t last_active_id = 0; // as at the end of the previous frame
    uint64_t last_hover_id = 0;
    uint64_t active_id = 0; // 0 none; all bits set: focus moving between widgets
    uint64_t hover_id = 0;
    uint64_t last_id = 0;
    Rect last_rect;
    double current_time = 0; // seconds since 1970, read at frame begin
    int64_t current_frame = 0;
    bool updated_active = false;
    bool updated_hover = false;
    double hover_in_time = 0;
    Window* hover_window = nullptr;
    int64_t widget_counter = -1;
    int64_t hover_priority = -1;
    Window* pending_hover_window = nullptr;
    Panel* scroll_target = nullptr;
    Rect window_bounds;
    Panel* drag_scroll_target = nullptr;
    int32_t top_z_index = 0;
    bool modal_window_active = false;
    base::Arena arena;
    base::Allocator arena_allocator;
    base::Allocator allocator; // what the context itself was made with
    double active_in_time = 0;
    double active_out_time = 0;
    uint64_t last_pressed_id = 0;

    std::vector<uint64_t> id_stack;
    std::vector<Window*> window_stack;
    std::vector<Panel*> panel_stack;
    std::vector<Layout> layout_stack;
    std::vector<Rect> clip_stack;
    std::vector<Size_Stack_Item> size_stack;
    std::vector<Color_Stack_Item> color_stack;
    std::vector<Font_Stack_Item> font_stack;

    std::unordered_map<uint64_t, Window*> window_state;
    std::unordered_map<uint64_t, Panel*> panel_state;
    Draw_List* draw_list = nullptr; // owned by the UI renderer
    Icons icons;
    bool manip_any_hover = false;   // kept for the application
    Text_Edit_State text_edit_state; // the one text box being edited
};

// A zeroed context with the default style, its arena and the default
// clipboard procedures (setting does nothing, reading gives "").
Context* create_context(base::Allocator allocator);
void destroy_context(Context* ctx);

// Frame start, after the frame's events were pumped: clock and frame
// counter, per-frame counters, mouse delta, the shortcut step (skipped after
// a frame with a modal window).
void begin(Context& ctx);
// Frame end: every stack must be empty (a push without its pop ends the
// program naming the stack); hover and focus not confirmed this frame are
// dropped; the per-frame input is cleared.
void end(Context& ctx);

void push_id_raw(Context& ctx, uint64_t id);
void pop_id(Context& ctx);
void push_size(Context& ctx, Size_Id id, int32_t size);
void pop_size(Context& ctx);
void push_color(Context& ctx, Color_Id id, Color color);
void pop_color(Context& ctx);
void push_font(Context& ctx, Font_Id id, Font* font);
void pop_font(Context& ctx);
void push_clip_rect(Context& ctx, Rect rect);
void pop_clip_rect(Context& ctx);
Rect get_clip_rect(const Context& ctx);
const Layout& get_layout(const Context& ctx);

} // namespace qui2
