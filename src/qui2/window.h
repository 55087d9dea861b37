#pragma once
// Windows of the immediate-mode UI: the root surface, dialogs, property
// windows, popups, menus and tooltips. A window lives in the context by id;
// it shows only in the frames in which the UI calls `begin_window` for it,
// draws its content while that returned true and closes it with
// `end_window`. Windows nest on the context's window stack; each has its
// own depth (z index), and the frame end raises the one that was clicked.
//
// [SECTION] Finding, opening, beginning and ending
// [SECTION] Geometry the window procedures share

#include <array>
#include <cstdint>
#include <string_view>

#include "qui2/qui.h"

namespace qui2 {

// [SECTION] Finding, opening, beginning and ending

// The window of the id; a missing one is created (zeroed, open, on top)
// unless opts holds Closed, in which case the result is null.
Window* get_window_by_id(Context& ctx, uint64_t id, Widget_Opt opts);
// Opens (or re-opens) the named window centred in the client area at the
// size the next `begin_window` gives it; the window's id becomes `last_id`.
Window* open_window(Context& ctx, std::string_view name);
// Begins the window; true when it is open and was begun (the caller draws
// its content, then calls `end_window`). Beginning one window twice in a
// frame is fatal.
bool begin_window(Context& ctx, std::string_view label, Rect rect, Widget_Opt opts);
void end_window(Context& ctx);
// The window the pointer is over now, by the windows the previous frame
// showed (where they ended up) and their depths; null when it showed none
// there. `begin` takes it as the frame's hover window, so the widgets of
// the window the pointer has just entered can take the hover at once.
Window* window_under_pointer(const Context& ctx);
// The same rule at any point: what a press there would land on (the
// window's hit test asks it before a frame has seen the press).
Window* window_at(const Context& ctx, Vec2i point);
// Frame end: Escape, pressed with no widget holding the press or the
// focus, closes the popups of the frame (a menu with its submenus, a
// drop-down list, a context menu), or with none the topmost window that has
// a close button (Preferences, the profiler ...); nothing when a window of
// the frame closed already (it took the Escape) or a question (a modal
// window that is no popup) is shown.
void close_windows_on_escape(Context& ctx);
// Gives the window the next depth above every other.
void raise_window(Context& ctx, Window& window);
// Frame end: a press on a window below the top brings it to the front
// (windows of negative depth stay where they are).
void raise_clicked_window(Context& ctx);

// [SECTION] Geometry the window procedures share

inline constexpr int32_t WINDOW_MIN_WIDTH = 180;
inline constexpr int32_t WINDOW_MIN_HEIGHT = 120;
inline constexpr double MODAL_FADE_SECONDS = 0.15;

// The title text of a window label: everything before the last "##"; when
// a "#" stands just before that pair, one character less ("Settings###set"
// shows "Settings").
std::string_view window_title(std::string_view label);

// The rectangle clamped into bounds (its size kept).
Rect keep_inside(Rect rect, Rect bounds);

// The size after a resize drag by delta, never below 180 x 120.
Rect resize_by(Rect rect, Vec2i delta);

// Every coordinate multiplied by ratio, truncated toward zero.
Rect scale_rect(Rect rect, double ratio);

// The alpha of the dimming behind a modal window, `since_open` seconds
// after it opened: a 0.15-second fade in.
uint8_t modal_dim_alpha(uint8_t alpha, double since_open);

// The drop shadow `since_open` seconds after the window opened: it grows
// from 30 % to full size and opacity in 0.2 s. `size_units` is the shadow
// width before the UI scale.
struct Shadow_Look {
    int32_t size_units = 0;
    uint8_t alpha = 0;
};
Shadow_Look shadow_look(double since_open);

// One textured quad of the shadow: rect, and the texture coordinates at
// its top-left and bottom-right corners. The shadow picture holds one
// quarter of the fall-off with the window's corner at (1, 0).
struct Shadow_Quad {
    Rect rect;
    std::array<double, 2> uv0{}, uv1{};
};
// The eight quads around base (the window shrunk by the wide corner
// radius), `size` pixels deep: four corners, then top, bottom, left and
// right edges.
std::array<Shadow_Quad, 8> shadow_quads(Rect base, int32_t size);

// The tail option of a set (the first of top, bottom, left, right), or None.
Widget_Opt tail_of(Widget_Opt opts);
// Where the tail's pointer sits on the window's edge; u is one scaled unit.
Vec2i tail_point(Rect rect, Widget_Opt tail, int32_t u);

} // namespace qui2
