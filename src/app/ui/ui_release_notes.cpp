/*
 * Draws the release notes window in one pass per call: a header band, then a logo column beside a
 * text column that stacks the version, a warning, a panel of sections and the close button. The
 * window function calls notes_section once for each entry of release_notes, in the order given.
 * Cells are handed out in sequence by layout_next, so the calls whose result is ignored are the
 * gaps. Pushed layouts, fonts, colours and sizes are popped again before end_window.
 */
#include "app/ui/ui_release_notes.h"

#include <cmath>
#include <string>

#include "app/core/app.h"
#include "app/core/guided_tour.h"
#include "app/core/project_commands.h"
#include "app/shell.h"
#include "app/ui/widgets/ui_window_parts.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/formatted_text.h"
#include "qui2/icons.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using qui2::Color_Id;
using qui2::Font_Id;
using qui2::Rect;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

namespace {

constexpr const char* HEADER_MARKUP =
    "New to Mirevale? Follow the $link=shortcut://start-onboarding{Basic Overview} tutorial!";
constexpr const char* WARNING_TEXT =
    "Projects created with this version may not work with future major versions, but don't worry. You will be "
    "able to access previous versions of Mirevale at any time.";

// Title and item rows have two columns, a 16-unit margin and the text, so each row must take its
// margin cell before drawing text; without that call the text would land in the margin. The
// spacers above and below belong to the section, so sections can be drawn back to back.
void notes_section(qui2::Context& ctx, const Release_Notes_Section& section) {
    qui2::layout_row(ctx, {Unit(0)}, {Unit(12)});
    qui2::layout_next(ctx);
    const bool notice = is_notice_section(section);
    qui2::layout_row(ctx, {Unit(16), Unit(0)}, {Unit(Size_Id::Height)});
    qui2::layout_next(ctx);
    push_style_font(ctx, Font_Id::Font, notice ? Font_Id::Font_Large_Bold : Font_Id::Font_Large);
    qui2::text_wrapped(ctx, section.title, Font_Id::Font);
    qui2::pop_font(ctx);
    push_style_font(ctx, Font_Id::Font, Font_Id::Font2);
    for (std::string_view item : section.items) {
        qui2::layout_row(ctx, {Unit(16), Unit(0)}, {Unit(Size_Id::Height)});
        if (notice) {
            qui2::layout_next(ctx);
            qui2::text_wrapped(ctx, item, Font_Id::Font);
        } else {
            qui2::draw_control_text(ctx, qui2::layout_next(ctx), " \u2022", ctx.style.color(Color_Id::Text), Font_Id::Font,
                                    Widget_Opt::No_Ellipses);
            qui2::markup_text(ctx, item);
        }
    }
    qui2::pop_font(ctx);
    qui2::layout_row(ctx, {Unit(0)}, {Unit(10)});
    qui2::layout_next(ctx);
}

} // namespace

void ui_release_notes_window(qui2::Context& ctx) {
    // A closed window returns before anything is pushed, so there is nothing to undo.
    if (!qui2::begin_window(ctx, "Release Notes", {}, Widget_Opt::Closed | Widget_Opt::Size_To_Content)) return;
    qprofiler::Cpu_Zone zone("UI: Release Notes", MV_HERE);
    push_style_font(ctx, Font_Id::Font, Font_Id::Font2);
    const Rect content = qui2::get_clip_rect(ctx);

    // Header line over a band that reaches the top of the window's content.
    qui2::layout_row(ctx, {Unit(600)}, {Unit(12)});
    Rect header = qui2::layout_next(ctx);
    // The band reaches the content's width or the header row's right edge, whichever is further:
    // with content at x 0 and 500 wide, and a header at x 10 and 600 wide, it is 610 wide.
    qui2::draw_rect(ctx, {content.x, content.y, std::max(content.w, header.x + header.w - content.x),
                          header.y + header.h - content.y},
                    ctx.style.color(Color_Id::Background3));
    // The text is lifted only after the band is drawn, because the band's lower edge comes from
    // the unshifted rectangle.
    header.y -= qui2::resolve_unit(ctx, Unit(14));
    qui2::push_color(ctx, Color_Id::Accent, qui2::Color{140, 85, 255, 255});
    qui2::layout_push_rect(qui2::get_layout(ctx), header);
    qui2::markup_text(ctx, HEADER_MARKUP);
    qui2::pop_color(ctx);
    // The link in HEADER_MARKUP names this same command, so the two strings have to match. The
    // test comes after the early return, so it runs only while the window is drawn.
    if (qui2::shortcut_performed(ctx, "start-onboarding")) request_new_project(app_state(), LESSON_BASIC_OVERVIEW);

    qui2::layout_row(ctx, {Unit(0)}, {Unit(2)});
    qui2::layout_next(ctx);

    qui2::layout_row(ctx, {Unit(53), Unit(10), Unit(600)}, {Unit(600)});
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::layout_row(ctx, {Unit(0)}, {Unit(58)});
    qui2::draw_icon(ctx, qui2::layout_next(ctx), "release_notes_logo", ctx.style.color(Color_Id::White));
    qui2::pop_layout(ctx);
    qui2::layout_next(ctx);
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    // Seven rows, taken strictly in turn: version, gap, warning, gap, panel, gap, button. Adding
    // or dropping a layout_next call below shifts everything after it into the wrong row.
    qui2::layout_row(ctx, {Unit(0)}, {Unit(20), Unit(4), Unit(20), Unit(4), Unit(0), Unit(4), Unit(34)});

    push_style_font(ctx, Font_Id::Font, Font_Id::Font_Large);
    qui2::text_wrapped(ctx, std::string("Mirevale\u2122 v") + VERSION_TEXT, Font_Id::Font);
    qui2::pop_font(ctx);
    qui2::layout_next(ctx);

    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::layout_row(ctx, {Unit(20), Unit(0)}, {Unit(0)});
    qui2::draw_icon(ctx, qui2::layout_next(ctx), "attention_color", ctx.style.color(Color_Id::White));
    qui2::text_wrapped(ctx, WARNING_TEXT, Font_Id::Font2_Bold);
    qui2::pop_layout(ctx);
    qui2::layout_next(ctx);

    qui2::push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Background3));
    const Rect panel_rect = qui2::layout_next(ctx);
    const uint64_t panel_id = qui2::get_id(ctx, "#text-panel");
    qui2::begin_panel_raw(ctx, *qui2::get_panel_by_id(ctx, panel_id), panel_id, panel_rect, Widget_Opt::No_Content_Padding);
    {
        // The sections' column: 12 units in from both sides, 2 more on the right.
        Rect body = qui2::get_layout(ctx).body;
        const int32_t inset = qui2::resolve_unit(ctx, Unit(12));
        body.x += inset;
        // At one pixel per unit a 500-pixel body becomes 500 - 24 - 2 = 474 wide; a body narrower
        // than 26 units gets width 0 instead of a negative one.
        body.w = std::max(0, body.w - 2 * inset - qui2::resolve_unit(ctx, Unit(2)));
        qui2::push_layout(ctx, body);
        qui2::push_size(ctx, Size_Id::Spacing_X, Unit(4));
        for (const Release_Notes_Section& section : release_notes()) notes_section(ctx, section);
        qui2::pop_size(ctx);
        qui2::pop_layout(ctx); // its reach becomes the panel's content size
    }
    qui2::end_panel(ctx);
    qui2::pop_color(ctx);
    outline_text_panel(ctx, panel_rect);
    qui2::layout_next(ctx);

    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::layout_row(ctx, {Unit(0), Unit(120)}, {Unit(0)});
    qui2::layout_next(ctx);
    accent_close_button(ctx);
    qui2::pop_layout(ctx);

    qui2::pop_layout(ctx);
    qui2::pop_font(ctx);
    qui2::end_window(ctx);
}

} // namespace app
