#pragma once
// The toolkit context: everything the immediate-mode UI keeps between
// frames (input, style, hover and focus ids, per-id state, the scope and
// style stacks) and the two procedures that bracket every UI frame. Every
// toolkit procedure takes the context first.

#include <array>
#include <cstdint>
#include <string>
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

// What one widget update reported; the core sets Click to Hover_Leave,
// widgets add Submit and Change.
enum class Control_Result : uint16_t {
    None = 0,
    Submit = 1u << 0,
    Change = 1u << 1,
    Click = 1u << 2,
    Held = 1u << 3,
    Right_Click = 1u << 4,
    Activate = 1u << 5,
    Deactivate = 1u << 6,
    Hover_Enter = 1u << 7,
    Hover_Leave = 1u << 8,
};
constexpr Control_Result operator|(Control_Result a, Control_Result b) { return Control_Result(uint16_t(uint16_t(a) | uint16_t(b))); }
constexpr Control_Result& operator|=(Control_Result& a, Control_Result b) { return a = a | b; }
constexpr bool has(Control_Result set, Control_Result bit) { return (uint16_t(set) & uint16_t(bit)) != 0; }

// The options every widget, window and panel takes, one bit each.
enum class Widget_Opt : uint64_t {
    None = 0,
    Text_Align_Center = 1ull << 0,
    Text_Align_Right = 1ull << 1,
    No_Highlight = 1ull << 2,
    No_Interact = 1ull << 3,
    No_Frame = 1ull << 4,
    No_Title = 1ull << 5,
    No_Ellipses = 1ull << 6,
    Focusable = 1ull << 7,
    Defocus_On_Escape = 1ull << 8,
    No_Round_Corners = 1ull << 9,
    Round_Top_Corners_Only = 1ull << 10,
    Round_Bottom_Corners_Only = 1ull << 11,
    Round_Right_Corners_Only = 1ull << 12,
    Round_Left_Corners_Only = 1ull << 13,
    Wide_Round_Corners = 1ull << 14,
    Hand_Cursor = 1ull << 15,
    Priority = 1ull << 16,
    No_Toggle = 1ull << 17,
    Allow_Out_Of_Upper_Bounds = 1ull << 18,
    Allow_Out_Of_Lower_Bounds = 1ull << 19,
    Multi_Line = 1ull << 20,
    No_New_Line = 1ull << 21,
    Update_On_Change = 1ull << 22,
    Search_Icon = 1ull << 23,
    Clear_Icon = 1ull << 24,
    Password = 1ull << 25,
    Number_Increment_Shortcuts = 1ull << 26,
    Size_To_Content = 1ull << 27,
    No_Content_Padding = 1ull << 28,
    Drag_To_Scroll = 1ull << 29,
    Edge_Auto_Scroll = 1ull << 30,
    Clip_To_Parent = 1ull << 31,
    No_Scrollbar_X = 1ull << 32,
    No_Scrollbar_Y = 1ull << 33,
    Tail_Top = 1ull << 34,
    Tail_Bottom = 1ull << 35,
    Tail_Left = 1ull << 36,
    Tail_Right = 1ull << 37,
    Closed = 1ull << 38,
    No_Close = 1ull << 39,
    No_Drop_Shadow = 1ull << 40,
    No_Move = 1ull << 41,
    Popup = 1ull << 42,
    Modal = 1ull << 43,
    Resizable = 1ull << 44,
};
constexpr Widget_Opt operator|(Widget_Opt a, Widget_Opt b) { return Widget_Opt(uint64_t(a) | uint64_t(b)); }
constexpr Widget_Opt& operator|=(Widget_Opt& a, Widget_Opt b) { return a = a | b; }
constexpr Widget_Opt operator&(Widget_Opt a, Widget_Opt b) { return Widget_Opt(uint64_t(a) & uint64_t(b)); }
constexpr Widget_Opt operator~(Widget_Opt a) { return Widget_Opt(~uint64_t(a)); }
constexpr bool has(Widget_Opt set, Widget_Opt bit) { return (uint64_t(set) & uint64_t(bit)) != 0; }

// The result of the usual widget header: the id, the rectangle the layout
// gave and what this frame's input did to it.
struct Control {
    uint64_t id = 0;
    Rect rect;
    Control_Result result = Control_Result::None;
};

// A small value kept per widget id between frames.
enum class Basic_Tag : uint8_t { Empty = 0, Bool = 1, Int = 2, Float = 3, Pointer = 4 };
struct Basic {
    Basic_Tag tag = Basic_Tag::Empty;
    union {
        bool b;
        int64_t i;
        double f;
        void* p;
    };
    Basic() : i(0) {}
};
inline Basic basic_bool(bool v) { Basic r; r.tag = Basic_Tag::Bool; r.b = v; return r; }
inline Basic basic_int(int64_t v) { Basic r; r.tag = Basic_Tag::Int; r.i = v; return r; }
inline Basic basic_float(double v) { Basic r; r.tag = Basic_Tag::Float; r.f = v; return r; }
inline Basic basic_pointer(void* v) { Basic r; r.tag = Basic_Tag::Pointer; r.p = v; return r; }

// A scrollable region with its own layout, clip and keyboard-focus order
// (procedures in "qui2/panel.h"). What it measured in the previous frame
// decides this frame's scroll bars, so they appear one frame late.
struct Panel {
    std::array<int32_t, 2> content_size{}; // previous frame's content extent from the content origin
    std::array<int32_t, 2> scroll{};       // current offset in pixels
    std::array<int32_t, 2> scroll_target{}; // where `scroll` eases to (wheel, focus, bars)
    int32_t focus_counter = 0;              // number of the next focusable widget; 2 at each begin
    int32_t pending_focus = 0;              // number of the widget to receive the focus; 0 none
    std::array<int32_t, 2> last_body_size{}; // body after scroll bars, previous frame
};

// Where a rectangle is placed inside another (qui2/common.h `align_rect`).
enum class Anchor : int32_t { Center, Top, Left, Bottom, Right, Top_Left, Top_Right, Bottom_Left, Bottom_Right };

// A toolkit window (procedures in "qui2/window.h"): one per id, made on
// first use from the context's arena and kept for the context's life. The
// drawing helpers read its depth: higher is drawn later, on top.
struct Window {
    int32_t z_index = 0;
    Rect rect;              // window-client pixels, title bar included
    bool open = false;
    double open_time = 0;   // current_time when last (re)opened: shadow growth, modal fade
    bool popup = false;     // closes on a press outside it
    bool modal = false;     // begun as modal: it holds the hover wherever the pointer is
    bool closable = false;  // begun with a close button in its title bar
    Rect hover_test_rect;   // where the last begin tested the pointer against it
    int64_t last_update_frame = 0;
    double last_scale = 0;  // style scale at the last begin; 0 before the first
    std::string label;      // as the last begin_window gave it
    bool pending_position = false; // the next begin places it by the anchor
    Anchor pending_anchor = Anchor::Center;
    std::array<int32_t, 2> pending_offset{};
    Panel panel; // the content area: scroll, content size, focus order
};
struct Draw_List;

// A layout being filled (procedures in "qui2/layout.h"). Cells are handed
// out left to right from the row pattern; explicit rectangles in `rect_buf`
// go first, last pushed first out.
inline constexpr int32_t LAYOUT_MAX_RECTS = 16;
inline constexpr int32_t LAYOUT_MAX_CELLS = 16; // widths, and heights, of one row pattern
inline constexpr int32_t LAYOUT_MAX_NONE = -16777216; // `max` of a layout nothing reached yet

struct Layout {
    Rect body;                          // window coordinates, already shifted by the scroll offset
    std::array<int32_t, 2> position{};  // start of the next grid cell, relative to `body`
    std::array<int32_t, 2> size{};
    std::array<int32_t, 2> max{LAYOUT_MAX_NONE, LAYOUT_MAX_NONE}; // right and bottom edges reached
    std::array<Rect, LAYOUT_MAX_RECTS> rect_buf{};
    int32_t rect_buf_len = 0;
    std::array<int32_t, LAYOUT_MAX_CELLS> widths{};
    int32_t widths_len = 0;
    std::array<int32_t, LAYOUT_MAX_CELLS> heights{};
    int32_t heights_len = 0;
    int64_t col_idx = 0;
    int64_t row_idx = 0;
    int32_t next_row = 0; // y of the next row relative to `body`: tallest bottom so far + Spacing_Y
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

// A variable the debug-variables window shows for one frame; the program
// registers its variables anew every frame (`add_debug_variable`, in
// "qui2/sdl/main.h") and the window empties the list.
enum class Debug_Variable_Type : uint8_t { F64, F32, I64, I32 };
struct Debug_Variable_Item {
    std::string label; // also the id of the variable's field
    Debug_Variable_Type type = Debug_Variable_Type::F64;
    void* value = nullptr; // a double, float, int64_t or int32_t, by type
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
    // The frame clock: null reads the wall clock; a scripted run steps a
    // fixed amount per frame.
    double (*clock)(void* data) = nullptr;
    void* clock_data = nullptr;
    int64_t current_frame = 0;
    bool updated_active = false;
    bool updated_hover = false;
    double hover_in_time = 0;
    // The window under the pointer: found at `begin` from the windows of the
    // previous frame at the pointer's new place, then refined as this
    // frame's windows begin.
    Window* hover_window = nullptr;
    int64_t widget_counter = -1;
    int64_t hover_priority = -1;
    // Where the hovered widget took or last kept the hover, and in which
    // window: once the pointer leaves that, its priority holds no claim of
    // the widget now under the pointer back.
    Rect hover_rect;
    Window* hover_rect_window = nullptr;
    Window* pending_hover_window = nullptr;
    std::vector<Window*> shown_windows;      // begun this frame, in begin order
    std::vector<Window*> last_shown_windows; // and in the previous frame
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
    std::unordered_map<uint64_t, Basic> basic_state; // per-id values, kept while the context lives
    Draw_List* draw_list = nullptr; // owned by the UI renderer
    Icons icons;
    bool manip_any_hover = false;   // kept for the application
    // While set (`begin_widget_places`), every widget of `widget_places_window`
    // adds its place to this list (see control.h).
    std::vector<Rect>* widget_places = nullptr;
    const Window* widget_places_window = nullptr;
    Text_Edit_State text_edit_state; // the one text box being edited
    std::vector<Debug_Variable_Item> debug_variables; // of this frame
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
struct Unit; // qui2/layout.h
// Saves the size and sets it to the resolved unit: 2 is two pixels at the
// UI scale, -3 three pixels at any scale, a Size_Id another size's value.
void push_size(Context& ctx, Size_Id id, const Unit& size);
void pop_size(Context& ctx);
void push_color(Context& ctx, Color_Id id, Color color);
void pop_color(Context& ctx);
void push_font(Context& ctx, Font_Id id, Font* font);
void pop_font(Context& ctx);
// Clip rectangles live on the context's stack and, mirrored, on the draw
// list's. With `intersect` the rectangle is cut to the current clip and
// loses the rounded corners the cut takes away. The options choose the
// corners (Round_*_Corners_Only narrow the set, No_Round_Corners empties it)
// and the radius (Wide_Round_Corners: Corner_Radius2, else Corner_Radius).
void push_clip_rect(Context& ctx, Rect rect, bool intersect = false, Widget_Opt opts = Widget_Opt::None);
// Pops the draw list's clip and then the context's.
void pop_clip_rect(Context& ctx);
Rect get_clip_rect(const Context& ctx);
Layout& get_layout(Context& ctx);
// The rounded corners (bit n = Rounded_Corner n) the options give a frame,
// background or clip rectangle.
uint8_t corner_mask(Widget_Opt opts);
// The radius in pixels the options give (0 with No_Round_Corners), and the
// draw list's rounding for it on a rectangle: 2 x radius / min(w, h).
int32_t corner_radius(const Context& ctx, Widget_Opt opts);
float corner_rounding(const Context& ctx, Widget_Opt opts, Rect rect);
// Reloads, at the style's size, each style font whose loaded size differs
// (the same face again). A missing font or one that cannot be loaded is
// fatal. Runs once per frame, just before `begin`.
void update_fonts(Context& ctx);
const Layout& get_layout(const Context& ctx);
Panel& get_current_panel(Context& ctx);
Window& get_current_window(Context& ctx);

} // namespace qui2
