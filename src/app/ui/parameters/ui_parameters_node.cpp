// The node parameters view: a node's header (renamable), its tab bar and
// one collapsible section per tab, each holding the node's parameter rows
// and tag widgets. Used by the parameters panel and the floating
// node-parameter windows; every piece of view state lives in the toolkit's
// state map under the node's id.
//
// [SECTION] Header
// [SECTION] Helpers
// [SECTION] View

#include <algorithm>
#include <cmath>

#include "app/core/ui_state.h"
#include "app/ui/parameters/ui_parameters_internal.h"
#include "base/context.h"
#include "qui2/control.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/textbox.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using qui2::Color_Id;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

namespace {

// Scopes all view state to the node's id rather than its address, so the state does not depend on
// where the node is stored. The pointer cast only carries the number.
void push_node_scope(qui2::Context& ctx, const graph::Node& node) {
    qui2::push_id_raw(ctx, qui2::get_id_ptr(ctx, reinterpret_cast<const void*>(uintptr_t(node.id))));
}

// The rename box edits the node's label; its id belongs to the label field.
uint64_t node_label_box_id(qui2::Context& ctx, graph::Node& node) { return qui2::get_id_ptr(ctx, &node.label); }

// Runs the rename box once in an empty rectangle, so it exists in this frame although the normal
// header has already been drawn. It then gets the focus under the id that the header uses for the
// visible box, which the next call finds active.
void start_node_rename(qui2::Context& ctx, graph::Node& node) {
    const uint64_t box = node_label_box_id(ctx, node);
    qui2::layout_push_rect(qui2::get_layout(ctx), {});
    qui2::textbox_raw(ctx, box, qui2::layout_next(ctx), &node.label, node.info->label, Widget_Opt::Clear_Icon);
    ctx.active_id = box;
    ctx.updated_active = true;
}

} // namespace

// [SECTION] Header

void ui_parameters_node_header(qui2::Context& ctx, graph::Node& node, std::string_view subtitle) {
    // One stored flag switches between title and rename box. Both branches end by writing it back,
    // so a rename started now shows its box at the next call.
    const uint64_t state_id = qui2::get_id(ctx, "#node-header");
    bool renaming = qui2::get_state_bool(ctx, state_id, false);
    if (!renaming) {
        qui2::header(ctx, node_title(&node), subtitle, get_node_icon_name(&node, true), node.info->known_issues);
        // Must be read right after the header, before another control replaces last_rect.
        const qui2::Rect rect = ctx.last_rect;
        const qui2::Control_Result r = qui2::update_control(ctx, state_id, rect, Widget_Opt::None);
        // A double click counts on the press itself, and only while the title is the active
        // control; a click count of 3 does not start a rename.
        bool start = ctx.active_id == state_id && (ctx.io.mouse_pressed & qui2::bit(qui2::Mouse_Button::Left)) != 0 &&
                     ctx.io.click_count == 2;
        if (has(r, qui2::Control_Result::Right_Click)) qui2::open_popup_at_mouse(ctx, "#node-title-context");
        const bool began = qui2::begin_popup(ctx, "#node-title-context");
        if (began && has(qui2::menu_item(ctx, "Rename", {}, {}, Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor),
                         qui2::Control_Result::Submit))
            start = true;
        qui2::end_popup(ctx, began);
        // Waits until the popup has ended, so that the rename box is created in the header's
        // layout and not inside the context menu.
        if (start) {
            start_node_rename(ctx, node);
            renaming = true;
        }
    } else {
        // Puts Font2 into the normal font's slot while the box is drawn, because the text box is
        // given no font of its own.
        qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font2)]);
        qui2::layout_row(ctx, {Unit(20), Unit(360)}, {Unit(Size_Id::Header_Height)});
        qui2::layout_next(ctx);
        qui2::Rect cell = qui2::layout_next(ctx);
        const int32_t shrink = qui2::resolve_unit(ctx, Unit(16));
        // Trims the box equally above and below, so it stays vertically centred: a height of 64
        // with a shrink of 16 leaves 32. The lower limit of 0 covers a header smaller than both
        // trims.
        cell.y += shrink;
        cell.h = std::max(0, cell.h - 2 * shrink);
        const uint64_t box = node_label_box_id(ctx, node);
        qui2::textbox_raw(ctx, box, cell, &node.label, node.info->label, Widget_Opt::Clear_Icon);
        qui2::pop_font(ctx);
        qui2::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)});
        // Checked after the box has handled its input: once it loses the focus, the flag drops and
        // the title returns.
        renaming = ctx.active_id == box;
    }
    qui2::set_state(ctx, state_id, qui2::basic_bool(renaming));
}

// [SECTION] Helpers

uint8_t highlight_alpha(uint8_t accent_alpha, double elapsed) {
    // Fades linearly to nothing over 2 units of elapsed time: an alpha of 255 is 127 at 1 and 0
    // from 2 on. The upper cap keeps a start time lying in the future from pushing alpha above the
    // accent's own.
    const double fade = std::max(0.0, 1.0 - elapsed / 2.0);
    return uint8_t(double(accent_alpha) * std::min(1.0, fade));
}

// [SECTION] View

void finish_tab_sections(qui2::Context& ctx, qui2::Panel& panel, qui2::Rect panel_rect, const qui2::Rect* last_header,
                         int32_t scroll_target) {
    if (last_header) {
        // Works out the empty space needed below the last section so that its heading can scroll
        // up to the panel's top. With a panel height of 500, the heading at 900 with height 30,
        // the last control at 1100 and a spacing of 8, d is 500 - 200 - 30 + 4 = 274. A section
        // that fills the panel gives no positive d and gets no filler.
        const int32_t d = panel_rect.h - (ctx.last_rect.y - last_header->y) - last_header->h +
                          ctx.style.size(Size_Id::Spacing_Y) / 2;
        if (d > 0) {
            qui2::layout_row(ctx, {Unit(0)}, {Unit(-d)});
            qui2::layout_next(ctx);
        }
    }
    // A negative target means no jump. Both values are set together so that the panel does not
    // keep moving toward an older target.
    if (scroll_target >= 0) {
        panel.scroll[1] = scroll_target;
        panel.scroll_target[1] = scroll_target;
    }
}

// Draws header, tab bar and sections, and returns the parameter entries of the section at the
// panel's top. The tab bar shows the section stored by the previous call; this call's headings
// then decide what is stored for the next one.
std::vector<std::string> ui_parameters_node(qui2::Context& ctx, graph::Node& node) {
    push_node_scope(ctx, node);
    const uint64_t tab_state = qui2::get_id(ctx, "#tab_idx");
    const int64_t stored_tab = qui2::get_state_int(ctx, tab_state, 0);

    qui2::push_color(ctx, Color_Id::Dynamic_Accent, node_type_accent(ctx, &node));
    qui2::Rect head = qui2::layout_next(ctx);
    const int32_t px = ctx.style.size(Size_Id::Content_Padding_X), py = ctx.style.size(Size_Id::Padding_Y);
    head = {head.x + px, head.y + py, std::max(0, head.w - 2 * px), std::max(0, head.h - 2 * py)};
    qui2::push_layout(ctx, head);
    ui_parameters_node_header(ctx, node, "");

    std::vector<std::string> tabs = graph::get_node_tabs(&node);
    // A single unnamed tab means the node has no tabs. The list still keeps that entry, so the
    // section loop runs once, without a heading.
    const bool has_tabs = !(tabs.size() == 1 && tabs[0].empty());
    int64_t clicked = -1;
    if (has_tabs) {
        std::vector<std::string_view> titles;
        std::vector<qui2::Tab_Badge> badges;
        for (const std::string& tab : tabs) {
            titles.push_back(tab);
            qui2::Tab_Badge badge;
            for (int64_t index : get_params(&node, tab))
                if (graph::get_parameter_override(&node, index) == graph::Parameter_Override::Automation)
                    badge.icon = "keyframe_tiny";
            // Pushed for every tab, even without an icon, because badges and titles are matched by
            // position.
            badges.push_back(badge);
        }
        qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
        const qui2::Tab_Result r = qui2::tab_group(ctx, "#node_tabs", titles, badges, stored_tab);
        if (has(r.result, qui2::Control_Result::Change)) clicked = r.index;
        qui2::pop_size(ctx);
    }
    qui2::pop_layout(ctx);

    qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
    qui2::push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Background2));
    const qui2::Rect panel_rect = qui2::layout_next(ctx);
    qui2::layout_push_rect(qui2::get_layout(ctx), panel_rect);
    if (has_tabs) qui2::push_size(ctx, Size_Id::Content_Padding_Y, Unit(0));
    else qui2::push_size(ctx, Size_Id::Content_Padding_Y, Unit(Size_Id::Content_Padding_Y));
    qui2::begin_panel(ctx, "#parameters", Widget_Opt::No_Round_Corners);
    qui2::pop_size(ctx);
    qui2::pop_color(ctx);
    qui2::Panel& panel = qui2::get_current_panel(ctx);
    const int32_t panel_top = panel_rect.y;
    const int32_t spacing_y = ctx.style.size(Size_Id::Spacing_Y);

    const int64_t real_tabs = has_tabs ? int64_t(tabs.size()) : 0;
    int64_t current = real_tabs - 1;
    bool current_settled = false;
    int32_t scroll_target = -1;
    qui2::Rect last_header{};
    for (size_t i = 0; i < tabs.size(); i++) {
        // Two tabs can list the same entry, so each section gets its own id scope; i + 1 avoids a
        // null pointer for the first.
        qui2::push_id_raw(ctx, qui2::get_id_ptr(ctx, reinterpret_cast<const void*>(i + 1)));
        bool open = true;
        if (has_tabs) {
            open = ui_parameters_cell_header(ctx, tabs[i], int64_t(i) == clicked);
            last_header = ctx.last_rect;
            // Same search as in the multi-edit view: the first heading more than one spacing below
            // the top makes the section before it current.
            if (!current_settled && last_header.y > panel_top + spacing_y) {
                current = int64_t(i) - 1;
                current_settled = true;
            }
            if (int64_t(i) == clicked) scroll_target = last_header.y - panel_top + panel.scroll[1];
        }
        if (open) {
            for (const std::string& entry : graph::get_node_parameters(&node, tabs[i])) {
                if (!entry.empty() && entry[0] == '#') {
                    const qui2::Layout& layout = qui2::get_layout(ctx);
                    // A tag widget may take several rows, so its height is measured from the
                    // layout's next row before and after drawing: 200 and 260 give a rectangle 60
                    // high.
                    const int32_t before = layout.body.y + layout.next_row;
                    ui_parameters_param_tag(ctx, node, entry);
                    const int32_t after = qui2::get_layout(ctx).body.y + qui2::get_layout(ctx).next_row;
                    add_onboarding_rect_rect(base::format("node_details/parameters/%s", entry.c_str()),
                                             {layout.body.x, before, layout.body.w, after - before});
                    continue;
                }
                auto found = node.info->parameter_name_map.find(entry);
                MV_ASSERT(found != node.info->parameter_name_map.end(), "Invalid parameter name %s", entry.c_str());
                const int64_t index = found->second;
                const qui2::Rect row = qui2::layout_next(ctx);
                // Hands the row's rectangle back to the layout, so the parameter row lands exactly
                // where the outline and the onboarding rectangle are placed.
                qui2::layout_push_rect(qui2::get_layout(ctx), row);
                if (index == parameter_highlight.parameter_index) {
                    // Scrolls one spacing short of the row, which leaves a small gap above it.
                    if (parameter_highlight.scroll_pending)
                        scroll_target = row.y - panel_top + panel.scroll[1] - spacing_y;
                    qui2::Color accent = ctx.style.color(Color_Id::Accent);
                    accent.a = highlight_alpha(accent.a, ctx.current_time - parameter_highlight.start_time);
                    const int32_t grow = qui2::resolve_unit(ctx, Unit(4));
                    const qui2::Rect_F outline{float(row.x - grow), float(row.y - grow), float(row.w + 2 * grow),
                                               float(row.h + 2 * grow)};
                    const float radius = float(ctx.style.size(Size_Id::Corner_Radius));
                    // The radius is passed as a share of half the shorter side: 4 on a side of 32
                    // gives 0.25. The minimum of 1 prevents a division by zero.
                    const float side = std::max(1.0f, std::min(outline.w, outline.h));
                    qui2::add_rect_rounded_outline(qui2::window_layer(ctx), outline, accent, radius / side * 2.0f,
                                                   float(ctx.style.scale));
                }
                add_onboarding_rect_rect(base::format("node_details/parameters/%s", entry.c_str()), row);
                ui_parameters_param_row(ctx, &node, index, {}, Widget_Opt::None);
            }
        }
        qui2::pop_id(ctx);
    }

    finish_tab_sections(ctx, panel, panel_rect, has_tabs ? &last_header : nullptr, scroll_target);
    // Cameras are updated here on each call, after the rows, so that edits made in this frame are
    // already included.
    if (node.info->type == graph::Node_Kind::Camera && node.vtable && node.vtable->update) node.vtable->update(&node);
    qui2::end_panel(ctx);
    // Cleared after one pass, so the view scrolls to the highlighted row once and can be moved
    // freely while the outline fades.
    parameter_highlight.scroll_pending = false;

    std::vector<std::string> result;
    // The limit of 0 covers a first heading that already lies below the top, which makes current
    // -1. The list follows the measured section, so a click on a tab shows in the result only at a
    // later call.
    if (has_tabs) result = graph::get_node_parameters(&node, tabs[size_t(std::max<int64_t>(current, 0))]);
    else result = graph::get_node_parameters(&node, "");
    qui2::pop_color(ctx);
    qui2::set_state(ctx, tab_state, qui2::basic_int(clicked >= 0 ? clicked : current));
    qui2::pop_id(ctx);
    return result;
}

} // namespace app
