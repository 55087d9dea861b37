#pragma once
// Popups (drop-down lists, context menus, small pickers), tooltips and
// submenus: windows begun with fixed option sets and placed relative to the
// mouse or to the widget laid out last. A press outside a popup closes it
// and every popup around it (the window procedures do that).
//
// [SECTION] Popups
// [SECTION] Tooltips
// [SECTION] Submenus

// [SECTION] Placement

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qui2/qui.h"

namespace qui2 {

// The depth of tooltips: above every window, never raised by clicks.
inline constexpr int32_t TOOLTIP_Z_INDEX = 16777215;
// How long a widget is hovered before its tooltip shows.
inline constexpr double TOOLTIP_DELAY_SECONDS = 0.45;

inline constexpr Widget_Opt POPUP_OPTIONS = Widget_Opt::No_Title | Widget_Opt::Size_To_Content |
                                            Widget_Opt::No_Content_Padding | Widget_Opt::Closed |
                                            Widget_Opt::Popup;

// [SECTION] Popups

// Opens the popup at the mouse; on a frame with a press it also takes the
// hover, so the opening click does not close it again.
void open_popup_at_mouse(Context& ctx, std::string_view label);
// Begins an open popup where it was opened, sized to its content.
bool begin_popup(Context& ctx, std::string_view label);
// Begins an open popup as a drop-down under the widget laid out last (above
// it when there is no room below), as wide as that widget.
bool open_popup(Context& ctx, std::string_view label);
// Ends what begin_popup, open_popup or begin_submenu began.
void end_popup(Context& ctx, bool began);

// [SECTION] Tooltips

// Begins the tooltip of the widget laid out last: after the hover delay, or
// at once with force; beside it on the right with `right`, else above it,
// flipped when there is no room. A rect with a width places it exactly.
bool begin_tooltip(Context& ctx, Rect rect, bool force, bool right);
void end_tooltip(Context& ctx, bool began);
void tooltip(Context& ctx, std::string_view text, std::string_view icon, bool force, bool right);
// A label (the command's label when empty) and the key bound to the command.
void tooltip_with_shortcut(Context& ctx, std::string_view command, std::string_view label);

// [SECTION] Submenus

// A menu entry that opens its submenu beside it while hovered; true when
// the submenu began (the caller draws its entries and calls end_popup).
bool begin_submenu(Context& ctx, std::string_view label, std::string_view icon);

// [SECTION] Placement

struct Tooltip_Place {
    Vec2i pos;
    Widget_Opt tail = Widget_Opt::None;
};
// The tooltip's corner for a widget rect and the tooltip's size, with the
// gap between them; flipped to the other side when it would leave bounds.
Tooltip_Place place_tooltip(Rect widget, Vec2i size, int32_t gap, Rect bounds, bool right);

// The drop-down's y under the widget, or above it (not above the bounds)
// when it would reach past the bounds' height.
int32_t place_drop_down_y(Rect widget, int32_t height, int32_t divider, Rect bounds);

// The wrap width of a tooltip text in units: wider for long texts.
int32_t tooltip_wrap_units(size_t text_bytes);

// Whether a submenu stays open this frame. `submenu` is null when it does
// not exist yet.
struct Submenu_Input {
    bool hovered = false;    // the mouse is on the entry in the hover window
    bool open_left = false;  // the submenu opens on the entry's left
    Rect entry;
    const Window* submenu = nullptr;
    Vec2i mouse;
    int32_t divider = 0;
    bool pressed = false;    // some button went down this frame
    bool released = false;   // some button went up this frame
};
bool submenu_keeps_open(const Submenu_Input& in);

} // namespace qui2
