// The widgets that group others: tab rows, headers, sections and tree nodes.
//
// [SECTION] Tabs and headers
// [SECTION] Sections and tree nodes

#include "qui2/widgets.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/number_textbox.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/renderer/font.h"
#include "qui2/shortcuts.h"
#include "qui2/split_view.h"
#include "qui2/textbox.h"
#include "qui2/widgets_internal.h"
#include "qui2/window.h"

namespace qui2 {

// [SECTION] Tabs and headers

namespace {

// Draws the widgets that arrange others, from rows of tabs to tree nodes, and keeps what the user
// picked in state the context stores under an ID. A widget here typically takes its cell from the
// layout, reads the stored index or open flag, runs and draws its controls, and stores the new
// value. The helper state_id computes such a key and puts last_id back, so that asking for a key
// does not pass for a widget. begin_section leaves an ID scope for end_section to close, and
// end_treenode must be given the bool that begin_treenode returned.
uint64_t state_id(Context& ctx, std::string_view label) {
    const uint64_t last = ctx.last_id;
    const uint64_t id = get_id(ctx, label);
    ctx.last_id = last;
    return id;
}

// The scope of item j of a row: (scope XOR j) x the FNV prime.
uint64_t indexed_scope(Context& ctx, uint64_t j) { return (id_seed(ctx) ^ j) * FNV_PRIME; }

} // namespace

Tab_Result tab_group(Context& ctx, std::string_view label, std::span<const std::string_view> tabs,
                     std::span<const Tab_Badge> badges, int64_t requested) {
    const Rect cell = layout_next(ctx);
    push_id(ctx, label);
    const uint64_t index_id = state_id(ctx, "#tab_idx");
    Tab_Result out;
    // A requested index of 0 or more wins over the stored one on every call, so a caller that
    // passes it must adopt the returned index or a click lasts for one call only. A negative value
    // means "use the stored index".
    out.index = requested >= 0 ? requested : get_state_int(ctx, index_id, 0);
    const int64_t count = int64_t(tabs.size());
    if (count == 0) {
        // Nothing to lay out: the columns below would divide by zero.
        out.index = -1;
        // This path pops its ID scope but stores nothing, so the remembered tab survives a call
        // with an empty list.
        pop_id(ctx);
        return out;
    }
    // The stored index may come from a longer list of tabs. The clamp needs count >= 1, which the
    // return above ensures.
    out.index = std::clamp<int64_t>(out.index, 0, count - 1);

    const Style& st = ctx.style;
    const int32_t pad = st.size(Size_Id::Padding_X), divider = st.size(Size_Id::Divider);
    Font& font = style_font(ctx, Font_Id::Font);
    int32_t widest = 0;
    for (std::string_view t : tabs) widest = std::max(widest, get_text_width(shown_text(t), font));
    const int32_t needed = std::max(st.size(Size_Id::Min_Tab_Width), widest) + 2 * pad + resolve_unit(ctx, 24);
    // n tabs fit when n * needed + (n - 1) * divider <= cell.w, and adding one divider to both
    // sides turns that into a division. With a width of 400, a divider of 2 and needed = 98, 402 /
    // 100 gives 4 columns, and 6 tabs then take (6 + 3) / 4 = 2 rows. The lower bound of 1 keeps a
    // column when the cell is too narrow for one tab.
    const int64_t columns = std::clamp<int64_t>((int64_t(cell.w) + divider) / (int64_t(needed) + divider), 1, count);
    const int64_t rows = (count + columns - 1) / columns;
    const int32_t c = int32_t(columns), r = int32_t(rows);
    // Tabs grow beyond what they need up to Max_Tab_Width, but never past their share of the cell:
    // 400 / 4 - 2 = 98 in the example above. In a narrow cell that share can be less than needed.
    const int32_t t = std::min(std::max(needed, st.size(Size_Id::Max_Tab_Width)), cell.w / c - divider);

    const Rect grid{cell.x, cell.y, t * c + std::max(0, divider * (c - 1)), cell.h * r + std::max(0, divider * (r - 1))};
    // The cell is only one row high, so the whole grid is passed through the layout as a single
    // cell. The result is dropped because each tab pushes its own rect below.
    layout_push_rect(get_layout(ctx), grid);
    layout_next(ctx);
    push_clip_rect(ctx, grid, false, Widget_Opt::Round_Top_Corners_Only);
    for (int64_t j = 0; j < count; j++) {
        const int32_t col = int32_t(j % columns), row = int32_t(j / columns);
        // Tabs fill the grid row by row: with 4 columns, tab 5 lands in column 1 of row 1.
        // get_control on the next line takes the rect pushed here.
        layout_push_rect(get_layout(ctx), {cell.x + col * (t + divider), cell.y + row * (cell.h + divider), t, cell.h});
        const Control tab = get_control(ctx, tabs[size_t(j)], Widget_Opt::Text_Align_Center | Widget_Opt::No_Round_Corners);
        const bool on = j == out.index;
        draw_rect(ctx, tab.rect, st.color(on ? Color_Id::Accent : Color_Id::Widget));
        draw_control_text(ctx, tab.rect, shown_text(tabs[size_t(j)]), st.color(Color_Id::Text),
                          on ? Font_Id::Font_Bold : Font_Id::Font, Widget_Opt::Text_Align_Center);
        draw_control_frame(ctx, tab.id, tab.rect, Widget_Opt::No_Round_Corners);
        // The badges may be fewer than the tabs; a tab without an entry gets an empty one.
        const Tab_Badge badge = size_t(j) < badges.size() ? badges[size_t(j)] : Tab_Badge{};
        if (!badge.icon.empty())
            draw_icon(ctx, {tab.rect.x, tab.rect.y, tab.rect.h, tab.rect.h}, badge.icon,
                      st.color(on ? Color_Id::Text : Color_Id::Dynamic_Accent));
        if (badge.count > 0)
            draw_control_text(ctx, tab.rect, "(" + std::to_string(badge.count) + ")",
                              st.color(on ? Color_Id::Text : Color_Id::Text_Highlight), Font_Id::Font,
                              Widget_Opt::Text_Align_Right);
        // This runs after the tab is drawn, so a newly chosen tab is shown lit from the next call
        // on. Activating the tab that is already selected reports Change as well.
        if (has(tab.result, Control_Result::Activate)) {
            out.index = j;
            out.result |= Control_Result::Change;
        }
    }
    pop_clip_rect(ctx);
    // A requested index is stored too, so it stays selected when the caller goes back to passing a
    // negative value.
    set_state(ctx, index_id, basic_int(out.index));
    pop_id(ctx);
    return out;
}

Tab_Result section_tab_group(Context& ctx, std::string_view label, std::span<const std::string_view> tabs,
                             int64_t requested) {
    push_id(ctx, label);
    const uint64_t index_id = state_id(ctx, "#tab_idx");
    Tab_Result out;
    out.index = requested >= 0 ? requested : get_state_int(ctx, index_id, 0);
    // Replaces the normal font for the whole row, so that button text and the measurement below
    // both use the small one.
    push_font(ctx, Font_Id::Font, ctx.style.fonts[size_t(Font_Id::Font_Small)]);
    const Rect cell = layout_next(ctx);
    push_layout(ctx, cell);
    // The negative unit carries a height that is already in pixels.
    layout_row(ctx, {}, {Unit(-cell.h)}, true);
    push_size(ctx, Size_Id::Spacing_X, 1);
    for (size_t j = 0; j < tabs.size(); j++) {
        const bool on = int64_t(j) == out.index;
        // The selected tab pushes one font and the others push two colors, and the pops below must
        // mirror that. Since the flag is fixed before the button runs, an activation that changes
        // out.index cannot unbalance them.
        if (on) {
            push_font(ctx, Font_Id::Font, ctx.style.fonts[size_t(Font_Id::Font_Small_Bold)]);
        } else {
            push_color(ctx, Color_Id::Widget, Color{0, 0, 0, 0});
            push_color(ctx, Color_Id::Text, ctx.style.color(Color_Id::Text_Dim));
        }
        // Measured after the font push, so the selected tab gets the width of its bold text.
        const int32_t w = get_text_width(tabs[j], style_font(ctx, Font_Id::Font)) + 2 * ctx.style.size(Size_Id::Padding_X);
        layout_row(ctx, {Unit(-std::max(w, 1))}, {}, false);
        const Control_Result r =
            button(ctx, tabs[j], {}, Widget_Opt::Text_Align_Center | Widget_Opt::Round_Top_Corners_Only);
        if (on) {
            pop_font(ctx);
        } else {
            pop_color(ctx);
            pop_color(ctx);
        }
        if (has(r, Control_Result::Activate)) {
            out.index = int64_t(j);
            out.result |= Control_Result::Change;
        }
    }
    pop_size(ctx);
    pop_layout(ctx);
    pop_font(ctx);
    set_state(ctx, index_id, basic_int(out.index));
    pop_id(ctx);
    return out;
}

void header(Context& ctx, std::string_view title, std::string_view subtitle, std::string_view icon,
            std::string_view attention) {
    const Rect cell = layout_next(ctx);
    push_layout(ctx, cell);
    push_id(ctx, title);
    // The 30 unit column for the attention mark is reserved even when there is no mark, so the
    // title has the same room either way.
    layout_row(ctx, {0, 30}, {Size_Id::Header_Height}, true);
    const Rect first = layout_next(ctx);
    const int32_t pad = ctx.style.size(Size_Id::Padding_X);
    int32_t x = first.x;
    if (!icon.empty()) {
        const int32_t side = resolve_unit(ctx, 28);
        draw_control_icon(ctx, 0, {first.x, first.y, side, first.h}, icon, Widget_Opt::None);
        x += pad + side;
    }
    const int32_t right = first.x + first.w;
    // Without padding, the returned text widths add up to the exact end of the text, and the
    // subtitle follows the title by one space.
    push_size(ctx, Size_Id::Padding_X, 0);
    x += draw_control_text(ctx, {x, first.y, right - x, first.h}, title, ctx.style.color(Color_Id::Text),
                           Font_Id::Font2, Widget_Opt::None);
    x += get_text_width(" ", style_font(ctx, Font_Id::Font2));
    x += draw_control_text(ctx, {x, first.y, right - x, first.h}, subtitle, ctx.style.color(Color_Id::Text_Dim),
                           Font_Id::Font2, Widget_Opt::None);
    pop_size(ctx);
    if (!attention.empty()) {
        Rect mark = layout_next(ctx);
        // Makes the cell a square centered on its old height: a mark 30 wide and 40 high moves
        // down by 5 and becomes 30 high. Pushing it back hands the button this shape.
        mark.y += (mark.h - mark.w) / 2;
        mark.h = mark.w;
        layout_push_rect(get_layout(ctx), mark);
        button(ctx, "##attention", "attention_small", Widget_Opt::Text_Align_Center | Widget_Opt::No_Frame);
        // Relies on button having just set last_id, so no other widget may come between the two.
        if (ctx.hover_id == ctx.last_id) {
            push_font(ctx, Font_Id::Font, ctx.style.fonts[size_t(Font_Id::Font_Small)]);
            const Rect place{x + pad, cell.y + pad, right - x, cell.h - 2 * pad};
            const bool shown = begin_tooltip(ctx, place, true, false);
            if (shown) text_wrapped(ctx, attention, Font_Id::Font);
            // Called whether or not the tooltip was shown; the flag tells it which case it has to
            // close.
            end_tooltip(ctx, shown);
            pop_font(ctx);
        }
    }
    layout_row(ctx, {0}, {Size_Id::Height}, true);
    pop_id(ctx);
    pop_layout(ctx);
}

// [SECTION] Sections and tree nodes

Section_Result begin_section(Context& ctx, std::string_view label, std::string* search,
                             std::span<const Section_Button> buttons) {
    Section_Result out;
    push_font(ctx, Font_Id::Font, ctx.style.fonts[size_t(Font_Id::Font_Small)]);
    push_id(ctx, label);
    split_view(ctx, "#split", 24, false, nullptr, Split_Axis::Vertical);
    const Rect title = layout_next(ctx);
    draw_rect(ctx, title, ctx.style.color(Color_Id::Background2));
    push_layout(ctx, title);
    push_size(ctx, Size_Id::Spacing_X, 0);

    const uint64_t search_id = state_id(ctx, "#search");
    bool open = search && get_state_bool(ctx, search_id, false);
    // Sixteen columns a row: handle, title and margin leave 13 for buttons.
    const size_t room = SECTION_MAX_BUTTONS - (search ? 1 : 0);
    // Buttons beyond the room are dropped without notice, and an index reported below counts
    // within this shortened list.
    const std::span<const Section_Button> shown_buttons = buttons.first(std::min(buttons.size(), room));
    std::vector<Unit> widths{18, 0};
    // The width follows the flag stored by the previous call, before this call's click or shortcut
    // is known. That is why opening the box needs a case of its own below.
    if (search) widths.push_back(open ? 172 : 20);
    for (size_t j = 0; j < shown_buttons.size(); j++) widths.push_back(20);
    widths.push_back(4);
    const Unit row_height[] = {Unit(-std::max(title.h, 1))};
    layout_row(ctx, widths, row_height, true);

    const Control_Result handle = button(ctx, "", "section_drag",
                                         Widget_Opt::Text_Align_Center | Widget_Opt::No_Highlight | Widget_Opt::No_Frame);
    // Index -1 with Submit stands for the drag handle; 0 and up is the position of a button.
    if (has(handle, Control_Result::Activate)) {
        out.result |= Control_Result::Submit;
        out.index = -1;
    }
    const Rect title_cell = layout_next(ctx);

    if (search) {
        const bool command = shortcut_performed(ctx, "search-section");
        // The shortcut counts as opening even if the box is already open, so it takes the path
        // below that gives the box the focus again.
        const bool was_open = open && !command;
        open = open || command;
        bool column_taken = false;
        if (!open) {
            const Control_Result r = button(ctx, "##search", "search",
                                            Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame | Widget_Opt::Text_Align_Center);
            tooltip(ctx, "Open search box", {}, false, false);
            column_taken = true;
            open = has(r, Control_Result::Submit);
        }
        if (open) {
            // The box belongs to the string it edits.
            const uint64_t box_id = (id_seed(ctx) ^ uint64_t(reinterpret_cast<uintptr_t>(search))) * FNV_PRIME;
            ctx.last_id = box_id;
            const Widget_Opt box_opts = Widget_Opt::Update_On_Change | Widget_Opt::Search_Icon | Widget_Opt::Clear_Icon;
            if (was_open) {
                textbox_raw(ctx, box_id, layout_next(ctx), search, "Search", box_opts);
            } else {
                // Just opened: this frame's column is still the narrow one.
                if (!column_taken) layout_next(ctx);
                // The empty rect lets the box run in this call without taking another column,
                // which would shift every button after it by one. Its real place comes with the
                // next call, when the wide column is laid out.
                layout_push_rect(get_layout(ctx), {});
                textbox_raw(ctx, box_id, layout_next(ctx), search, "Search", box_opts);
                ctx.active_id = box_id;
                ctx.updated_active = true;
            }
            // An empty box closes once it loses the focus, while one with text stays open. A box
            // just opened has been made active above, so it is not closed at once.
            if (ctx.active_id != box_id && search->empty()) open = false;
        }
        set_state(ctx, search_id, basic_bool(open));
    }

    for (size_t j = 0; j < shown_buttons.size(); j++) {
        // The buttons share the label "##icon", so the index in the scope is what keeps their IDs
        // apart.
        push_id_raw(ctx, indexed_scope(ctx, j));
        const Control_Result r = button(ctx, "##icon", shown_buttons[j].icon,
                                        Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame | Widget_Opt::Text_Align_Center);
        if (!shown_buttons[j].tooltip.empty()) tooltip(ctx, shown_buttons[j].tooltip, {}, false, false);
        if (has(r, Control_Result::Submit)) {
            out.result |= Control_Result::Submit;
            out.index = int64_t(j);
        }
        pop_id(ctx);
    }
    pop_size(ctx);
    pop_layout(ctx);
    // Out before the body, which split_view queued under it.
    layout_push_rect(get_layout(ctx), title_cell);
    pop_font(ctx);
    return out;
}

// The label's ID scope is the only push of its own that begin_section leaves open. Call this once
// for each begin_section, after the body, or later widgets get their IDs from the wrong scope.
void end_section(Context& ctx) { pop_id(ctx); }

bool begin_treenode(Context& ctx, std::string_view label, std::string_view icon, bool default_open,
                    std::span<const std::array<int64_t, 2>> highlights, Rect override_rect, std::string_view popup,
                    Widget_Opt opts) {
    layout_row(ctx, {0}, {}, true);
    const uint64_t id = get_id(ctx, label);
    const Rect row = layout_next(ctx);
    Rect control = row;
    // The override replaces only x and width, and a width of 0 means none. It moves the hit area,
    // fill and frame, while icon, arrow and label stay placed by the row.
    if (override_rect.w != 0) control.x = override_rect.x, control.w = override_rect.w;
    const Control_Result result = update_control(ctx, id, control, opts);
    if (!has(opts, Widget_Opt::No_Frame))
        draw_widget_fill(ctx, control, ctx.style.color(Color_Id::Treenode_Background), opts);

    bool open = get_state_bool(ctx, id, default_open);
    const bool toggles = !has(opts, Widget_Opt::No_Toggle);
    if (toggles && has(result, Control_Result::Click)) {
        open = !open;
        // The open flag is stored under the node's own ID, and default_open applies as long as
        // nothing is stored there.
        set_state(ctx, id, basic_bool(open));
    } else if (!toggles && open) {
        // A node that may not toggle is forced shut and stored so, which means it starts closed if
        // toggling is allowed again later.
        open = false;
        set_state(ctx, id, basic_bool(false));
    }

    int32_t x = row.x;
    if (!icon.empty()) {
        draw_control_icon(ctx, id, {x, row.y, row.h, row.h}, icon, Widget_Opt::None);
        x += row.h;
    }
    // The blank icon keeps the arrow's place, so labels line up between nodes that open and nodes
    // that do not.
    const std::string_view arrow = !toggles ? "blank" : open ? "minimize_cell" : "expand_cell";
    draw_control_icon(ctx, id, {x, row.y, row.h, row.h}, arrow, Widget_Opt::None);
    x += row.h;
    push_size(ctx, Size_Id::Padding_X, 0);
    draw_control_frame_text(ctx, {x, row.y, row.x + row.w - x, row.h}, shown_text(label), highlights, opts);
    pop_size(ctx);
    draw_control_frame(ctx, id, control, opts);
    if (has(result, Control_Result::Right_Click) && !popup.empty()) open_popup_at_mouse(ctx, popup);

    if (open) {
        layout_row(ctx, {Size_Id::Treenode_Indent, 0}, {}, true);
        // Skips the indent column; the children get a layout inside the second column and IDs
        // scoped by the node.
        layout_next(ctx);
        push_layout(ctx, layout_next(ctx));
        push_id_raw(ctx, id);
    }
    // Set last, so that the caller finds the node's own ID and hit area whatever the calls above
    // left there.
    ctx.last_id = id;
    ctx.last_rect = control;
    return open;
}

void end_treenode(Context& ctx, bool open) {
    // A closed node pushed nothing, so popping here would take scopes that belong to the caller.
    if (!open) return;
    pop_id(ctx);
    pop_layout(ctx);
    // The outer layout is still on the two column row of the indent, so a full width row is
    // started for what follows.
    layout_row(ctx, {0}, {Size_Id::Height}, true);
}

} // namespace qui2
