#include "app/ui/widgets/ui_widgets.h"

#include <algorithm>
#include <cctype>

#include "platform/platform.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/renderer/draw.h"
#include "qui2/search.h"
#include "qui2/textbox.h"
#include "qui2/widgets.h"

namespace app {

using qui2::Unit;
using qui2::Widget_Opt;

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The length of the volume prefix: "C:" (a drive letter and its colon), or
// "\\server\share" of a network path (either separator); 0 for none.
size_t volume_prefix_length(std::string_view path) {
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') return 2;
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        size_t i = 2;
        while (i < path.size() && !is_separator(path[i])) i++; // the server
        if (i < path.size()) i++;
        while (i < path.size() && !is_separator(path[i])) i++; // the share
        return i;
    }
    return 0;
}

} // namespace

Path_Split split_dialog_path(std::string_view path) {
    const size_t prefix = volume_prefix_length(path);
    for (size_t i = path.size(); i > prefix; i--)
        if (is_separator(path[i - 1])) return {std::string(path.substr(0, i)), std::string(path.substr(i))};
    return {std::string(path.substr(0, prefix)), std::string(path.substr(prefix))};
}

qui2::Control_Result ui_file_path_input(qui2::Context& ctx, std::string* path, std::string_view title,
                                        std::span<const std::string> filters, int* filter_index,
                                        std::string_view default_extension, const std::string& default_directory,
                                        bool save) {
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::layout_row(ctx, {Unit(0), Unit(22)}, {}, true);
    const uint64_t id = qui2::get_id_ptr(ctx, path);
    qui2::Control_Result result = qui2::textbox_raw(ctx, id, qui2::layout_next(ctx), path, {},
                                                    Widget_Opt::Text_Align_Right | Widget_Opt::No_Ellipses);
    // The button's id is scoped by the path too, so two path boxes in one
    // window never share it.
    qui2::push_id_ptr(ctx, path);
    const bool browse = qui2::has(qui2::button(ctx, "##browse", "open_finder", Widget_Opt::No_Frame | Widget_Opt::Hand_Cursor),
                                  qui2::Control_Result::Click);
    qui2::pop_id(ctx);
    if (browse) {
        Path_Split start{default_directory, {}};
        if (!path->empty()) start = split_dialog_path(*path);
        const platform::File_Dialog_Result chosen =
            platform::file_dialog(title, start.directory, start.file_name, save ? default_extension : "", filters,
                                  filter_index, save ? platform::File_Dialog_Mode::Save : platform::File_Dialog_Mode::Open);
        if (chosen.ok && !chosen.path.empty()) {
            qui2::replace_string(*path, chosen.path);
            result |= qui2::Control_Result::Submit;
        }
        // The modal dialog swallowed the mouse: no widget may stay hovered.
        ctx.hover_id = 0;
        ctx.hover_priority = -1;
        ctx.updated_hover = true;
    }
    qui2::pop_layout(ctx);
    return result;
}

void ui_list_selector(qui2::Context& ctx, std::string_view panel_name, std::span<List_Selector_Item> items,
                      std::string_view filter) {
    const qui2::Rect cell = qui2::layout_next(ctx);
    qui2::layout_push_rect(qui2::get_layout(ctx), cell);
    qui2::begin_panel(ctx, panel_name, Widget_Opt::No_Round_Corners | Widget_Opt::No_Content_Padding);
    qui2::draw_rect(ctx, cell, ctx.style.color(qui2::Color_Id::Background2));
    qui2::layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
    const qui2::Rect body = qui2::layout_next(ctx);
    const int32_t inset = ctx.style.size(qui2::Size_Id::Content_Padding_X);
    qui2::push_layout(ctx, {body.x + inset, body.y, std::max(0, body.w - 2 * inset), body.h});
    qui2::push_size(ctx, qui2::Size_Id::Spacing_Y, Unit(0));
    qui2::layout_row(ctx, {Unit(0)}, {Unit(qui2::Size_Id::Menu_Item_Height)}, true);
    const int32_t box = qui2::resolve_unit(ctx, Unit(16));
    // Only the rows inside the panel's view are drawn (and can be pressed);
    // the others only take their place, so a list of many thousand names
    // costs a frame little more than the rows on screen.
    const qui2::Rect view = qui2::get_clip_rect(ctx);
    size_t shown = 0;
    for (size_t i = 0; i < items.size(); i++) {
        qui2::Search_Match_Result match;
        match.matched = true;
        if (!filter.empty()) match = qui2::search_match(items[i].name, filter);
        if (!match.matched) continue;
        const qui2::Rect row = qui2::layout_next(ctx);
        if (row.y + row.h <= view.y || row.y >= view.y + view.h) {
            shown++;
            continue;
        }
        qui2::push_id(ctx, std::to_string(i));
        // Striped by shown rows, so hidden items never break the pattern.
        if (shown % 2 == 0) qui2::draw_rect(ctx, row, ctx.style.color(qui2::Color_Id::Background3));
        qui2::layout_push_rect(qui2::get_layout(ctx), row);
        qui2::checkbox(ctx, "##selected", &items[i].selected, Widget_Opt::Hand_Cursor);
        const qui2::Rect r = ctx.last_rect;
        qui2::layout_push_rect(qui2::get_layout(ctx), {r.x + box, r.y, std::max(0, r.w - box), r.h});
        qui2::draw_control_frame_text(ctx, qui2::layout_next(ctx), items[i].name, match.ranges, Widget_Opt::None);
        qui2::pop_id(ctx);
        shown++;
    }
    if (shown == 0) qui2::label(ctx, "No items matched the search text", "attention_small");
    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);
    qui2::end_panel(ctx);
    qui2::draw_box(ctx, cell, ctx.style.color(qui2::Color_Id::Divider));
    ctx.last_rect = cell; // a tooltip or hover test that follows means the whole list
}

} // namespace app
