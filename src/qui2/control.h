#pragma once
// Widget ids and interaction: the id of a label or an address within the
// current id scope, the hover / press / focus decision of one widget
// (`update_control`), the usual widget header (`get_control`) and the small
// per-id values that survive between frames.
//
// What `update_control` reports for a plain (non-focusable) button, frame by
// frame, with the mouse over it unless said otherwise:
//
//   frame              input                      result bits
//   -----------------  -------------------------  -------------------------------
//   hover              no button                  Hover_Enter
//   press              Left pressed               Hover_Enter Activate
//   hold, still        Left down, moved <= 4 px   Hover_Enter     (drag protection)
//   hold, dragged      Left down, moved > 4 px    Hover_Enter Held
//   hold, left it      Left down, mouse away      Hover_Enter Held Hover_Leave
//   hold, outside      Left down, mouse away      Held            (stays active)
//   release            Left released over it      Hover_Enter Deactivate Click
//   release outside    Left released away         Deactivate      (no Click)
//
// Hover_Enter is set in every call that finds the widget hovered.
// A `Focusable` widget stays active after the release (no Deactivate, no
// Click except for a press and release within one frame) until a press
// elsewhere, Escape with `Defocus_On_Escape`, or Tab / Shift+Tab.

#include <cstdint>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "qui2/qui.h"

namespace qui2 {

// 64-bit FNV-1a.
inline constexpr uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325ull;
inline constexpr uint64_t FNV_PRIME = 0x100000001b3ull;
// `active_id` while the keyboard focus moves between widgets.
inline constexpr uint64_t FOCUS_MOVING_ID = ~uint64_t(0);
// Added to the widget counter of a `Priority` widget's hover claim.
inline constexpr int64_t HOVER_PRIORITY_BOOST = int64_t(1) << 32;

// The seed of ids computed now: the top of the id stack, or the FNV offset
// basis in an empty scope.
uint64_t id_seed(const Context& ctx);
// The label hashed from the seed; everything up to and including the last
// "###" is left out of the id (it is display text only). Sets `last_id`.
uint64_t get_id(Context& ctx, std::string_view label);
// An id keyed on an address, one FNV step over the whole value. Sets `last_id`.
uint64_t get_id_ptr(Context& ctx, const void* address);

// Scopes: get_id (or get_id_ptr) of the argument, then push_id_raw.
void push_id(Context& ctx, std::string_view label);
void push_id_ptr(Context& ctx, const void* address);

// Whether the mouse is inside the rectangle and the current clip, in the
// window under the mouse.
bool mouse_over(Context& ctx, Rect rect);
bool point_in_rect(Rect rect, Vec2i point);

// This frame's interaction with the widget `id` over `rect`. Id 0 stands
// for no widget: over the mouse it clears the hover of everything below it
// and reports nothing.
Control_Result update_control(Context& ctx, uint64_t id, Rect rect, Widget_Opt opts);
// Gives the hover to `id` with its claim's priority, remembering where it
// was taken (the rectangle within the current clip, and the current window).
void take_hover(Context& ctx, uint64_t id, int64_t priority, Rect rect);
// From `begin_widget_places` to `end_widget_places`, the place of every
// widget of the current window that `update_control` sees (cut to its clip,
// inert widgets and hover blockers included) is appended to `places`: the
// title bar tells the window's hit test where its empty parts are.
void begin_widget_places(Context& ctx, std::vector<Rect>& places);
void end_widget_places(Context& ctx);
// Id from the label, the layout's next rectangle, then `update_control`.
Control get_control(Context& ctx, std::string_view label, Widget_Opt opts = Widget_Opt::None);

// The value stored for the id, else `fallback`; a stored value of another
// kind than the fallback's is a fatal error.
Basic get_state(Context& ctx, uint64_t id, Basic fallback);
void set_state(Context& ctx, uint64_t id, Basic value);
// Conveniences over get_state / set_state.
bool get_state_bool(Context& ctx, uint64_t id, bool fallback);
int64_t get_state_int(Context& ctx, uint64_t id, int64_t fallback);
double get_state_float(Context& ctx, uint64_t id, double fallback);

// Arena memory for a per-id object, zero-filled; a full arena is fatal.
void* alloc_state_object(Context& ctx, size_t size, size_t alignment);

// A persistent object of type T for the id, made zero-filled (then
// value-initialised) from the context's arena the first time; `existed`
// says whether it was there before. The object lives as long as the
// context and its destructor never runs.
template <typename T> std::pair<T*, bool> get_state_object(Context& ctx, uint64_t id) {
    Basic stored = get_state(ctx, id, basic_pointer(nullptr));
    if (stored.p) return {static_cast<T*>(stored.p), true};
    T* object = new (alloc_state_object(ctx, sizeof(T), alignof(T))) T{};
    set_state(ctx, id, basic_pointer(object));
    return {object, false};
}

} // namespace qui2
