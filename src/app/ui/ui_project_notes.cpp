/*
 * Shows the open project's notes as formatted text, rebuilt from the raw string whenever the
 * window is drawn. The string is split into lines, a line is classified into a Notes_Line, and
 * that record is drawn by its kind; no parsed state is kept between frames. Lines, labels and
 * targets are views into the notes string, so it must stay alive and unchanged while they are in
 * use. A clicked link takes a second path: its target becomes a Link_Action chosen by scheme,
 * which is then carried out.
 */
#include "app/ui/ui_project_notes.h"

#include <cmath>
#include <string>

#include "app/core/project.h"
#include "app/core/project_commands.h"
#include "app/shell.h"
#include "app/ui/widgets/ui_window_parts.h"
#include "app/core/web_address.h"
#include "qui2/qprofiler/qprofiler.h"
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

// substr shortens its length to what is there, so a line shorter than the prefix compares unequal
// instead of being read past its end.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

constexpr int32_t BULLET_INDENT_PER_TWO = 22;

} // namespace

// Empty notes give one empty line, and a final newline gives an empty last line: "a\nb\n" becomes
// "a", "b" and "". A "\r" before the newline stays in its line.
std::vector<std::string_view> split_notes_lines(std::string_view notes) {
    std::vector<std::string_view> lines;
    while (true) {
        const size_t nl = notes.find('\n');
        lines.push_back(notes.substr(0, nl));
        if (nl == std::string_view::npos) break;
        notes.remove_prefix(nl + 1);
    }
    return lines;
}

// The heading prefixes include their space, so "## x" fails the first test and "#x" stays plain
// text. Leading spaces are accepted for bullets alone; the other markers must start in the first
// column.
Notes_Line parse_notes_line(std::string_view line) {
    Notes_Line out;
    out.text = line;
    if (starts_with(line, "# ")) return {Notes_Line_Kind::Heading1, line.substr(2), 0, {}};
    if (starts_with(line, "## ")) return {Notes_Line_Kind::Heading2, line.substr(3), 0, {}};
    if (starts_with(line, "### ")) return {Notes_Line_Kind::Heading3, line.substr(4), 0, {}};
    size_t lead = 0;
    while (lead < line.size() && is_space(line[lead])) lead++;
    if (starts_with(line.substr(lead), "- ")) {
        // Integer division makes an odd space count for nothing: no spaces give 1, three give 22 *
        // 1 + 1 = 23, four give 45. A tab counts as one character. The + 1 keeps the column
        // nonzero for an unindented bullet.
        const int32_t indent = BULLET_INDENT_PER_TWO * int32_t(lead / 2) + 1;
        return {Notes_Line_Kind::Bullet, line.substr(lead + 2), indent, {}};
    }
    // Whatever follows the three dashes is dropped, so "---abc" is a rule too.
    if (starts_with(line, "---")) return {Notes_Line_Kind::Rule, {}, 0, {}};
    if (starts_with(line, "http://") || starts_with(line, "https://") || starts_with(line, "project://") ||
        starts_with(line, "shortcut://")) {
        // Trimming also removes the "\r" that a CRLF line keeps after splitting. With T as the
        // address, "T##Open##x" then gives the label "Open" and the target T, while a line without
        // "##" shows its own address.
        const std::string_view whole = trim(line);
        const size_t sep = whole.find("##");
        if (sep == std::string_view::npos) return {Notes_Line_Kind::Link, whole, 0, whole};
        // The label is the part up to the next "##", if any.
        std::string_view label = whole.substr(sep + 2);
        label = label.substr(0, label.find("##"));
        return {Notes_Line_Kind::Link, label, 0, whole.substr(0, sep)};
    }
    return out;
}

Link_Action link_action(std::string_view target) {
    const size_t colon = target.find(':');
    const std::string_view scheme = target.substr(0, colon);
    if (scheme == "http" || scheme == "https") return {Link_Action_Kind::Web, target};
    if (scheme == "project" && starts_with(target, "project://")) return {Link_Action_Kind::Project, target.substr(10)};
    if (scheme == "shortcut" && starts_with(target, "shortcut://")) return {Link_Action_Kind::Shortcut, target.substr(11)};
    return {};
}

void run_link_action(qui2::Context& ctx, const Link_Action& action) {
    switch (action.kind) {
    case Link_Action_Kind::Web: open_web_address(ctx, action.argument); break;
    case Link_Action_Kind::Project: open_project(app_state(), action.argument); break;
    case Link_Action_Kind::Shortcut:
        if (!action.argument.empty()) qui2::perform_shortcut(ctx, action.argument);
        break;
    case Link_Action_Kind::None: break;
    }
}

namespace {

void draw_link(qui2::Context& ctx, const Notes_Line& line, size_t index) {
    qui2::push_color(ctx, Color_Id::Text, ctx.style.color(Color_Id::Text_Dim));
    // The label's rectangle is the one the wrapped text leaves as the last one.
    qui2::text_wrapped(ctx, line.text, Font_Id::Font2);
    // Read this straight after text_wrapped, since drawing more text would replace last_rect. It
    // serves as both the click area and the base of the underline.
    const Rect label_rect = ctx.last_rect;
    qui2::pop_color(ctx);
    // The line index keeps two links with the same label apart.
    const std::string id_text = "#link:" + std::to_string(index);
    const uint64_t id = qui2::get_id(ctx, id_text);
    const qui2::Control_Result r = qui2::update_control(ctx, id, label_rect, Widget_Opt::Hand_Cursor);
    if (ctx.hover_id == id || ctx.active_id == id) {
        qui2::Font* font = ctx.style.fonts[size_t(Font_Id::Font2)];
        // The underline is as wide as the text, but no wider than the label's rectangle when the
        // text wraps.
        const int32_t w = font ? std::min(label_rect.w, qui2::get_text_width(line.text, *font)) : label_rect.w;
        qui2::draw_rect(ctx, {label_rect.x, label_rect.y + label_rect.h - qui2::resolve_unit(ctx, Unit(1)), w,
                              qui2::resolve_unit(ctx, Unit(1))},
                        ctx.style.color(Color_Id::Text_Dim));
    }
    if (has(r, qui2::Control_Result::Click)) run_link_action(ctx, link_action(line.target));
}

void draw_notes_line(qui2::Context& ctx, const Notes_Line& line, size_t index) {
    qui2::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)});
    switch (line.kind) {
    case Notes_Line_Kind::Heading1: qui2::text_wrapped(ctx, line.text, Font_Id::Font_Huge); break;
    case Notes_Line_Kind::Heading2: qui2::text_wrapped(ctx, line.text, Font_Id::Font_Large); break;
    case Notes_Line_Kind::Heading3: qui2::text_wrapped(ctx, line.text, Font_Id::Font2_Bold); break;
    case Notes_Line_Kind::Bullet: {
        qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));
        // Replaces the single-column row set above with three columns: the indent, the bullet sign
        // and the text. The indent cell is then skipped by a bare layout_next.
        qui2::layout_row(ctx, {Unit(line.indent), Unit(16), Unit(0)}, {Unit(Size_Id::Height)});
        qui2::layout_next(ctx);
        push_style_font(ctx, Font_Id::Font, Font_Id::Font2);
        qui2::draw_control_text(ctx, qui2::layout_next(ctx), " \u2022", ctx.style.color(Color_Id::Text), Font_Id::Font,
                                Widget_Opt::No_Ellipses);
        qui2::pop_font(ctx);
        qui2::text_wrapped(ctx, line.text, Font_Id::Font2);
        qui2::pop_size(ctx);
        break;
    }
    case Notes_Line_Kind::Rule: {
        Rect cell = qui2::layout_next(ctx);
        const int32_t d = ctx.style.size(Size_Id::Divider);
        // Centres the divider in its row: in a cell 24 high, a divider of 2 starts 11 below the
        // top.
        cell.y += (cell.h - d) / 2;
        cell.h = d;
        qui2::draw_rect(ctx, cell, ctx.style.color(Color_Id::Divider));
        break;
    }
    case Notes_Line_Kind::Link: draw_link(ctx, line, index); break;
    case Notes_Line_Kind::Text: qui2::text_wrapped(ctx, line.text, Font_Id::Font2); break;
    }
}

} // namespace

void ui_project_notes_window(qui2::Context& ctx) {
    const double s = ctx.style.scale;
    const int32_t side = int32_t(std::round(550.0 * s));
    // A false result returns without end_window, so nothing may be pushed before this check.
    if (!qui2::begin_window(ctx, "Project Notes", {0, 0, side, side}, Widget_Opt::Closed | Widget_Opt::Resizable)) return;
    qprofiler::Cpu_Zone zone("UI: Project Notes", MV_HERE);
    qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
    qui2::push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Background3));
    // Kept in a variable because the outline is drawn around the same rectangle once the panel has
    // ended.
    const Rect panel_rect = qui2::layout_next(ctx);
    const uint64_t panel_id = qui2::get_id(ctx, "#text-panel");
    qui2::begin_panel_raw(ctx, *qui2::get_panel_by_id(ctx, panel_id), panel_id, panel_rect, Widget_Opt::None);
    qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(4));
    const App_State& app = app_state();
    if (app.project) {
        const std::vector<std::string_view> lines = split_notes_lines(app.project->settings.notes_text);
        for (size_t i = 0; i < lines.size(); i++) draw_notes_line(ctx, parse_notes_line(lines[i]), i);
    }
    qui2::pop_size(ctx);
    qui2::end_panel(ctx);
    qui2::pop_color(ctx);
    outline_text_panel(ctx, panel_rect);
    qui2::end_window(ctx);
}

} // namespace app
