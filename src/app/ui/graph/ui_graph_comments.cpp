// The comment windows of comment groups: the bubble that shows a group's
// whole comment while its header is hovered, and the one-line editor with
// its confirm button.

#include <algorithm>
#include <string>

#include "app/ui/graph/ui_graph_menus.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/textbox.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using qui2::Color_Id;
using qui2::Rect;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

// Centres the window over the group and puts it above, or below the group's header when there is
// no room above. For a group at x 100 with width 200 and a window width of 300, x is 100 + (200 -
// 300) / 2 = 50.
Comment_Window_Place place_comment_window(Rect group, Rect panel, int32_t window_h, int32_t pad, int32_t header,
                                          int32_t lo, int32_t hi, int32_t text_w) {
    // With limits of 300 and 400, a group 200 wide gives 300 and one 350 wide gives 350. A
    // positive text_w can then shrink the result below the lower limit; zero means no fitting to
    // text.
    int32_t w = std::min(hi, std::max(group.w, lo));
    if (text_w > 0) w = std::min(w, text_w);
    Comment_Window_Place out;
    out.rect = {group.x + (group.w - w) / 2, group.y - pad - window_h, w, window_h};
    // With group.y 20, pad 5 and a window height of 30, y would be -15. In a panel starting at 0
    // that flips the window to 20 + 5 + header.
    if (out.rect.y < panel.y) {
        out.rect.y = group.y + pad + header;
        out.below = true;
    }
    // The far edge is applied last, so a window larger than the panel overhangs at the left or
    // top. `below` keeps the side chosen above, whatever this clamp does.
    out.rect.x = std::min(std::max(out.rect.x, panel.x), panel.x + panel.w - w);
    out.rect.y = std::min(std::max(out.rect.y, panel.y), panel.y + panel.h - window_h);
    return out;
}

namespace {

// Takes the height from the rectangle the window already has, since both callers size their
// windows to the content, and computes the position from it.
Comment_Window_Place place_group_comment_window(qui2::Context& ctx, const Ui_Graph_State& state, const char* name,
                                                const graph::Group* group, bool fit_to_text) {
    qui2::Window* window = qui2::get_window_by_id(ctx, qui2::get_id(ctx, name), Widget_Opt::None);
    const bool cached = group && state.rects.contains(group);
    // A group without a cached rectangle has no place on screen yet, so the window is emptied
    // rather than left at an old position.
    if (!cached) {
        window->rect = {};
        return {};
    }
    int32_t text_w = 0;
    if (fit_to_text && !group->comment.empty())
        text_w = qui2::get_text_width(group->comment, *ctx.style.fonts[size_t(qui2::Font_Id::Font)]) +
                 2 * ctx.style.size(Size_Id::Padding_X);
    const Comment_Window_Place place = place_comment_window(
        ui_graph_rect(state, group), state.view_rect, window->rect.h, ctx.style.size(Size_Id::Padding_Y),
        ctx.style.size(Size_Id::Height), qui2::resolve_unit(ctx, 300), qui2::resolve_unit(ctx, 400), text_w);
    // Stored as well as returned: comment_editor reads editor->rect to set its button beside the
    // window before that window is begun.
    window->rect = place.rect;
    return place;
}

void comment_bubble(qui2::Context& ctx, Ui_Graph_State& state) {
    graph::Group* group = state.hovered_group;
    if (!group || group->comment.empty()) return;
    const Comment_Window_Place place = place_group_comment_window(ctx, state, "#group_comment", group, true);
    qui2::push_color(ctx, Color_Id::Background3, ctx.style.color(Color_Id::Background));
    // The tail points at the group, so it sits on top when the bubble was put below and at the
    // bottom otherwise.
    const Widget_Opt opts = Widget_Opt::No_Title | Widget_Opt::Size_To_Content | Widget_Opt::No_Content_Padding |
                            Widget_Opt::No_Drop_Shadow | (place.below ? Widget_Opt::Tail_Top : Widget_Opt::Tail_Bottom);
    if (qui2::begin_window(ctx, "#group_comment", place.rect, opts)) {
        qui2::layout_row(ctx, {Unit(-place.rect.w)}, {Unit(Size_Id::Height)});
        Rect cell = qui2::layout_next(ctx);
        const int32_t px = ctx.style.size(Size_Id::Padding_X), py = ctx.style.size(Size_Id::Padding_Y);
        // The limit of zero keeps a cell narrower than its two paddings from getting a negative
        // size: 10 - 2 * 8 becomes 0.
        qui2::push_layout(ctx, {cell.x + px, cell.y + py, std::max(0, cell.w - 2 * px), std::max(0, cell.h - 2 * py)});
        qui2::text_wrapped(ctx, group->comment, qui2::Font_Id::Font);
        qui2::pop_layout(ctx);
        qui2::end_window(ctx);
    }
    // The colour was pushed before begin_window, so it is popped even when the window did not
    // begin.
    qui2::pop_color(ctx);
}

// The result is a view into the argument and lives no longer than it. For "  hi " the first kept
// index is 2 and the last is 3, so two characters remain; text of white space alone gives an empty
// view.
std::string_view trim_white_space(std::string_view text) {
    constexpr std::string_view white = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(white);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(white) - first + 1);
}

void submit_comment(Ui_Graph_State& state) {
    // The new string is built before the assignment, because the trimmed view still points into
    // comment_edit_text.
    state.comment_edit_text = std::string(trim_white_space(state.comment_edit_text));
    if (state.menu_group) state.menu_group->comment = state.comment_edit_text;
}

void comment_editor(qui2::Context& ctx, Ui_Graph_State& state) {
    const uint64_t editor_id = qui2::get_id(ctx, "#set_group_comment");
    qui2::Window* editor = qui2::get_window_by_id(ctx, editor_id, Widget_Opt::Closed);
    if (state.edit_group_comment && state.menu_group) {
        editor = qui2::get_window_by_id(ctx, editor_id, Widget_Opt::None);
        editor->open = true;
        // Loaded just in the frame of the request; doing it in later frames would overwrite what
        // has been typed.
        state.comment_edit_text = state.menu_group->comment;
    }
    if (!editor || !editor->open || !state.menu_group) {
        if (editor && !state.menu_group) editor->open = false;
        return;
    }
    // Must come before the button is placed, as it updates the editor rectangle read below.
    const Comment_Window_Place place = place_group_comment_window(ctx, state, "#set_group_comment", state.menu_group, false);
    const uint64_t box_id = qui2::get_id_ptr(ctx, &state.comment_edit_text);
    bool submitted = false;

    const Rect e = editor->rect;
    qui2::Window* buttons = qui2::get_window_by_id(ctx, qui2::get_id(ctx, "#submit_buttons"), Widget_Opt::None);
    buttons->z_index = 0xffffff;
    const Rect at{e.x + e.w + ctx.style.size(Size_Id::Spacing_X), e.y + qui2::resolve_unit(ctx, 4), 0, 0};
    if (qui2::begin_window(ctx, "#submit_buttons", at,
                           Widget_Opt::No_Title | Widget_Opt::No_Round_Corners | Widget_Opt::Size_To_Content |
                               Widget_Opt::No_Content_Padding | Widget_Opt::No_Drop_Shadow)) {
        buttons->rect.x = at.x;
        buttons->rect.y = at.y;
        qui2::layout_row(ctx, {Unit(22)}, {Unit(22)});
        qui2::push_font(ctx, qui2::Font_Id::Font_Bold, ctx.style.fonts[size_t(qui2::Font_Id::Font)]);
        qui2::push_color(ctx, Color_Id::Accent, ctx.style.color(Color_Id::Widget));
        qui2::button(ctx, "###check_comment", "check_comment", Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor);
        // Counts as soon as the button becomes the active control. The zero test keeps "nothing
        // active" from matching an unset last id.
        if (ctx.active_id == ctx.last_id && ctx.last_id != 0) submitted = true;
        qui2::pop_color(ctx);
        qui2::pop_font(ctx);
        qui2::end_window(ctx);
    }

    if (qui2::begin_window(ctx, "#set_group_comment", place.rect,
                           Widget_Opt::No_Title | Widget_Opt::Size_To_Content | Widget_Opt::No_Content_Padding |
                               Widget_Opt::No_Drop_Shadow | Widget_Opt::Popup)) {
        qui2::layout_row(ctx, {Unit(-place.rect.w)}, {Unit(Size_Id::Height)});
        qui2::push_color(ctx, Color_Id::Background3, ctx.style.color(Color_Id::Widget));
        // Gives the box the focus in the opening frame; without it the test at the end of this
        // function would close the editor again.
        if (state.edit_group_comment) ctx.active_id = box_id;
        const qui2::Control_Result r =
            qui2::textbox_raw(ctx, box_id, qui2::layout_next(ctx), &state.comment_edit_text, {},
                              Widget_Opt::Multi_Line | Widget_Opt::No_New_Line | Widget_Opt::Size_To_Content);
        if (has(r, qui2::Control_Result::Submit)) submitted = true;
        qui2::pop_color(ctx);
        qui2::end_window(ctx);
    }
    if (submitted) submit_comment(state);
    // Losing the focus closes the editor. Unless a submit came first, the group keeps its earlier
    // comment.
    if (ctx.active_id != box_id) editor->open = false;
}

} // namespace

void ui_graph_comment_windows(qui2::Context& ctx, Ui_Graph_State& state) {
    comment_bubble(ctx, state);
    comment_editor(ctx, state);
    // The request lasts one frame and is cleared after the editor has seen it.
    state.edit_group_comment = false;
}

} // namespace app
