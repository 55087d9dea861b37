#pragma once
// The basic widgets the application shell and the toolkit draw with:
// framed and outlined buttons, icon toggles, check boxes, drop-downs and
// menu rows, one-line labels, a title with a dashed rule, the loading dots,
// wrapped paragraphs, and the number widgets (slider, drag field, typed
// box, read-only value).
//
// Each is one call per frame (immediate mode): it takes the next cell of
// the current layout, updates its id's interaction, draws into the window
// being built and returns what happened. Labels follow the usual rule: the
// whole label is the id ("###" restarts it), the part before the last "##"
// is shown. Colours, sizes and fonts are read from the style when drawn, so
// push_color / push_size / push_font change them for a group of widgets.
//
// [SECTION] Buttons
// [SECTION] Menus and drop-downs
// [SECTION] Labels and text
// [SECTION] Tabs and headers
// [SECTION] Sections and tree nodes
// [SECTION] Numbers
// [SECTION] Rulers, graphs and selectors

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "qui2/qui.h"

namespace qui2 {

// [SECTION] Buttons

// A framed button: fill in Widget (corners by the options), the icon (may be
// empty) then the label in Text, the hover frame and press ripple. Submit is
// set with Click.
Control_Result button(Context& ctx, std::string_view label, std::string_view icon = {},
                      Widget_Opt opts = Widget_Opt::None);
// The same with a transparent fill and a Dimmer outline one scale unit
// thick: rounded on all four corners whatever corner-limiting options are
// given, square and one pixel with No_Round_Corners, none with No_Frame.
Control_Result button_outline(Context& ctx, std::string_view label, std::string_view icon = {},
                              Widget_Opt opts = Widget_Opt::None);
// An icon that flips *value on a left click over it (Submit | Change): the
// on icon over a Widget_Selected fill while true, the off icon over the
// Widget fill while false. The label is only the id.
Control_Result icon_toggle(Context& ctx, std::string_view label, bool* value, std::string_view icon_off,
                           std::string_view icon_on, Widget_Opt opts = Widget_Opt::None);
// A box of Checkbox_Size one unit in from the left, then the shown label;
// a left click flips *value (Submit | Change). No fill, no hover frame.
Control_Result checkbox(Context& ctx, std::string_view label, bool* value, Widget_Opt opts = Widget_Opt::None);
// The head of a drop-down. It submits on the left press, not the release,
// so a press can open a list and the release choose in it. The label is
// drawn whole (not cut at "##"); with the arrow a "scroll_down" icon takes
// the square at the right end.
Control_Result dropdown_button(Context& ctx, std::string_view label, std::string_view icon, bool show_arrow,
                               Widget_Opt opts = Widget_Opt::None);

// [SECTION] Menus and drop-downs

// One row of a popup: chosen (Submit) by a left release over it, even after
// a press that began elsewhere (it takes the hover while a button is held,
// so a press on a head can be dragged into the list). Choosing closes every
// popup the row is nested in. The shortcut text is drawn right-aligned in
// Text_Dim.
Control_Result menu_item(Context& ctx, std::string_view label, std::string_view shortcut_text = {},
                         std::string_view icon = {}, Widget_Opt opts = Widget_Opt::None);
// A menu row for a command: it shows the key stroke of the command's first
// binding and posts the command when chosen.
Control_Result menu_item_command(Context& ctx, std::string_view command, std::string_view label,
                                 std::string_view icon = {}, Widget_Opt opts = Widget_Opt::None);
// A head showing items[*selected] and, opened by a press on it, a list of
// the items under it (above it when there is no room below). Submit when an
// item is chosen, with Change when it differs from the selection; the
// head's own bits are not returned. A selection outside the items shows an
// empty head.
Control_Result dropdown(Context& ctx, std::string_view label, int64_t* selected,
                        std::span<const std::string_view> items, Widget_Opt opts = Widget_Opt::None);
// A drop-down over an enumeration of values 0 .. names.size() - 1; the
// names are shown in title case ("fxaa_mode" shows "Fxaa Mode").
void dropdown_enum(Context& ctx, std::string_view label, int64_t* value, std::span<const std::string_view> names);
template <typename E>
void dropdown_enum(Context& ctx, std::string_view label, E* value, std::span<const std::string_view> names) {
    int64_t v = int64_t(*value);
    dropdown_enum(ctx, label, &v, names);
    *value = E(v);
}

// [SECTION] Labels and text

// The shown part of the text after the icon (may be empty) in Text and
// Font. No id: it never reacts and its icon is always in the Normal state.
void label(Context& ctx, std::string_view text, std::string_view icon = {});
// A row title: the text (its byte ranges [start, end) in Text_Highlight and
// Font_Bold), then a dashed Dimmer rule from just after the text to the end
// of the cell, left out when the text leaves no room for it.
void label_with_line(Context& ctx, std::string_view text,
                     std::span<const std::array<int64_t, 2>> highlights = {});
// Three dots lighting up in turn (0.2 s each, fading out during the turn),
// followed by the text.
void loading_indicator(Context& ctx, std::string_view text);
// A paragraph wrapped to the cell's width in the style font `font`. The
// cell becomes as tall as the lines (count x trunc(size x line height)), so
// the layout continues below the real paragraph; a cell of width 0 or less
// draws nothing and takes no room.
void text_wrapped(Context& ctx, std::string_view text, Font_Id font);

// [SECTION] Tabs and headers

// A tab's extras in a tab grid: an icon at its left (empty: none) and a
// count shown as "(n)" at its right when above 0.
struct Tab_Badge {
    std::string_view icon;
    int64_t count = 0;
};
// Change when a tab was pressed this frame; `index` is the selected tab
// (-1 for a group without tabs).
struct Tab_Result {
    Control_Result result = Control_Result::None;
    int64_t index = 0;
};
// Equal tabs in a grid that wraps onto more rows when the cell is narrow.
// The selection is kept per group; `requested` >= 0 selects that tab (cut
// to the last one), -1 keeps the kept one. Badges may be fewer than tabs.
// A press selects (not the release). No tabs: nothing is drawn.
Tab_Result tab_group(Context& ctx, std::string_view label, std::span<const std::string_view> tabs,
                     std::span<const Tab_Badge> badges, int64_t requested);
// One row of compact tabs as wide as their texts, 1 unit apart; the
// selected one is a button in small bold text, the others dimmed text.
// A requested or kept index past the tabs is kept (no tab then selected).
Tab_Result section_tab_group(Context& ctx, std::string_view label, std::span<const std::string_view> tabs,
                             int64_t requested);
// A Header_Height title row: the icon (may be empty), the title in Font2,
// the subtitle dimmed after it, and, when `attention` is not empty, a mark
// in the last 30 units whose hover shows the text over the free part of
// the row at once.
void header(Context& ctx, std::string_view title, std::string_view subtitle, std::string_view icon,
            std::string_view attention);

// [SECTION] Sections and tree nodes

struct Section_Button {
    std::string_view icon;
    std::string_view tooltip; // empty: none
};
// Submit with index -1 when the drag handle was pressed, j when tool
// button j was clicked.
struct Section_Result {
    Control_Result result = Control_Result::None;
    int64_t index = 0;
};
// Holds 13 tool buttons, 12 with a search box (16 columns a row).
inline constexpr size_t SECTION_MAX_BUTTONS = 13;
// A 24-unit title row over the section's body: a drag handle, the title
// cell, a search box when `search` is given (opened by its button or the
// "search-section" command, closed when it loses the focus empty), then
// the tool buttons (those past the row's room are left out). Afterwards
// the next layout_next gives the title cell, the one after the body. The
// section's id scope stays pushed until end_section.
Section_Result begin_section(Context& ctx, std::string_view label, std::string* search,
                             std::span<const Section_Button> buttons);
void end_section(Context& ctx);
// A collapsible row: icon, arrow, the label (whole, its ranges
// highlighted). A left click toggles it (kept per id; `default_open` the
// first time); No_Toggle keeps it closed. An override rect with a width
// narrows the part that reacts to x..x+w. A right click opens the popup of
// that name, when given. While open, what follows until end_treenode is
// indented by Treenode_Indent inside the node's id scope.
bool begin_treenode(Context& ctx, std::string_view label, std::string_view icon, bool default_open,
                    std::span<const std::array<int64_t, 2>> highlights = {}, Rect override_rect = {},
                    std::string_view popup = {}, Widget_Opt opts = Widget_Opt::None);
void end_treenode(Context& ctx, bool open);

// [SECTION] Numbers

// Where the slider's power curve puts a value on [0, 1] and back. With
// min >= 0: t = ((v - min) / (max - min))^(1/power). With min < 0 the curve
// runs on each side of zero separately, so zero stays where it is whatever
// the power. A range with min = max, a power <= 0 or a value below min puts
// the value at 0, never at NaN; a value above max (allowed past it) lies
// past 1.
double slider_position(double value, double min, double max, double power);
double slider_value(double t, double min, double max, double power);

// A bar filled in proportion to the value's place on the power curve.
// Dragging sideways moves that place by the mouse's travel / 300 px (3000
// with Shift alone), clamped to the range; the pointer is hidden and held
// at the press point meanwhile. A click that changed nothing types the
// value instead. Outside a drag the value is clamped to [min, max] (each
// bound may be lifted by Allow_Out_Of_*_Bounds) and Change reported when
// that moved it. Never reports Submit itself.
Control_Result slider(Context& ctx, std::string_view label, double* value, double min, double max, double power,
                      std::string_view suffix, std::string_view format, Widget_Opt opts = Widget_Opt::None);
// A field that types its value on a press (or on Tab focus); Submit and
// Change when the value changed this frame. When min != max the value is
// then clamped as the slider clamps, silently.
Control_Result number_box(Context& ctx, std::string_view label, double* value, double min, double max,
                          std::string_view suffix, std::string_view format, Widget_Opt opts = Widget_Opt::None);
// format(value) and the suffix, display only.
void value_label(Context& ctx, double value, std::string_view suffix, std::string_view format);

// [SECTION] Rulers, graphs and selectors

// The frame ruler of a timeline in the next cell (the control "#timeruler",
// left as the last id for the caller's scrubbing): ticks on a baseline,
// frame labels at a step that keeps them apart, and half, quarter ... frame
// marks when frames are wider than 80 pixels. offset: the scroll in pixels
// from frame 0; zoom: pixels per frame at UI scale 1. A zoom that is not
// positive, gives less than 1e-6 or more than 1e6 pixels per frame, or an
// offset that is not finite, draws nothing.
void time_ruler(Context& ctx, const double* offset, const double* zoom);
// The label step of the ruler at s pixels per frame: 1 above 40, else 5
// doubled for every c = 10, 5, 2.5 ... above s.
int64_t time_ruler_label_step(double s);

struct Panel_Selector_Item {
    std::string_view label;
    std::string_view icon; // equal to the label: no icon
};
using Panel_Selector_Group = std::span<const Panel_Selector_Item>;
struct Panel_Selector_Result {
    Control_Result result = Control_Result::None;
    int64_t index = 0;
};
// Groups of buttons as rounded boxes, one page chosen (on the press); the
// choice is kept under the label's id. Groups of more than 16 items show
// only their first 16.
Panel_Selector_Result panel_selector(Context& ctx, std::string_view label, std::span<const Panel_Selector_Group> groups);

// Points in -1..1 (y up) as a polyline over Background4, with a dashed
// marker cross.
void line_graph_2d(Context& ctx, std::span<const std::array<double, 2>> points, const std::array<double, 2>* marker);
// Values from the right edge (the first) to the left edge (the last).
void line_graph_1d(Context& ctx, std::span<const double> values, const std::array<double, 2>* marker);

// A percentage with minus and plus buttons stepping by the table (200: 50,
// 100: 25, 10: 10, 1: 1, 0.1: 0.1, 0.01: 0.01, 0.001: 0.005; minus takes the
// first threshold below the value, plus the first at or below it), clamped
// to [min, max]. Submit | Change when the value changed.
Control_Result scale_selector(Context& ctx, std::string_view label, double* value, double min, double max);
// One button step of the scale selector (before clamping).
double scale_step(double value, bool plus);

// A field showing format(value) and the suffix (in Text_Dim). Dragging it
// sideways moves the value by the mouse's horizontal travel x step (step 0
// means 1) clamped to [min, max]; the pointer is hidden and held at the
// press point while dragging (a pen keeps its arrow and is not moved).
// Ctrl+press or a double click types the value instead; a typed value is
// kept as evaluated, even outside the bounds.
void number_drag(Context& ctx, std::string_view label, double* value, double min, double max, double step,
                 std::string_view suffix, std::string_view format);

} // namespace qui2
