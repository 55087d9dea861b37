// One parameter row: the override cycle button, the (renamable) name with
// its context menu, the value widget and the reset, favourite and
// bounds-override icons; and the two heading bands the views put between
// rows.
//
// [SECTION] Module state
// [SECTION] Override switching
// [SECTION] Clipboard and renaming
// [SECTION] Row
// [SECTION] Headings

#include <algorithm>
#include <array>

#include "app/core/app_state.h"
#include "app/core/config.h"
#include "app/core/dialog.h"
#include "app/core/ui_state.h"
#include "app/ui/parameters/ui_parameters_internal.h"
#include "app/ui/widgets/ui_parameter_bounds.h"
#include "graph/automation.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw.h"
#include "qui2/textbox.h"
#include "qui2/widgets.h"

namespace app {

using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

// [SECTION] Module state

Pending_Override_Switch pending_override_switch;
// Filled by copying and read by pasting. A value_type of 0 counts as an empty clipboard, and
// can_paste_parameter refuses it.
Parameter_Clipboard parameter_clipboard;
// Holds the "#rename" id of the row whose name is being edited, or 0 when no name is. There is one
// such id for the module, so starting a rename on another row ends the one in progress.
uint64_t rename_id = 0;
// Set together with rename_id and consumed by name_cell on the first frame that draws the text
// box. Without it the box would not yet be the active control, and name_cell would take that as
// the end of the rename.
bool rename_focus_pending = false;

// [SECTION] Override switching

namespace {

// An automation entry whose lanes are all empty counts as having no keys, so such a parameter
// switches without the dialog.
bool automation_has_keys(const graph::Node* node, int64_t index) {
    auto found = node->parameter_automation.find(index);
    if (found == node->parameter_automation.end()) return false;
    for (const graph::Lane& lane : found->second.lanes)
        if (!lane.keys.empty()) return true;
    return false;
}

} // namespace

void on_confirm_override_switch(int64_t button, base::Context&) {
    // Button 0 is "Continue", the first in the list given to show_dialog. Every other answer
    // leaves the override as it is.
    if (button != 0) return;
    // The node may have been deleted (or the project replaced) meanwhile.
    graph::Node* node = find_node_by_id(parameters_graph(), pending_override_switch.node_id);
    // The index is checked against the parameter list the node has now, not the one it had when
    // the dialog opened. With three parameters, 0 to 2 pass and 3 is dropped.
    if (!node || pending_override_switch.parameter_index < 0 ||
        pending_override_switch.parameter_index >= int64_t(node->info->parameters.size()))
        return;
    // Cycles directly and not through request_override_switch, which would find the same keys
    // again and ask once more.
    graph::cycle_parameter_override(node, pending_override_switch.parameter_index, pending_override_switch.backwards);
}

void request_override_switch(graph::Node* node, int64_t index, bool backwards) {
    if (automation_has_keys(node, index)) {
        // The dialog's callback receives just the button and a context, so the target waits here.
        // The node is kept by id because a pointer could dangle by the time the user answers.
        pending_override_switch = {node->id, index, backwards};
        show_dialog("Switch From Timeline Override", "Are you sure you want to switch this parameter from timeline override?",
                    "Switching from timeline override will erase all the keys on the timeline for this parameter.",
                    "popup_warning", {"Continue", "Cancel"}, on_confirm_override_switch);
        return;
    }
    // The new state is read back after cycling, since this function does not work out by itself
    // which state comes next. A first key is set when the parameter has landed on the timeline
    // override, the config asks for it and a project is present to supply the time.
    graph::cycle_parameter_override(node, index, backwards);
    const App_State& app = app_state();
    if (graph::get_parameter_override(node, index) == graph::Parameter_Override::Automation && app.config &&
        app.config->add_key_on_timeline_override && app.project)
        graph::set_automation_key_from_value(node, index, app.project->time, -1);
}

// [SECTION] Clipboard and renaming

void copy_parameter_to_clipboard(graph::Node* node, int64_t index) {
    const graph::Parameter_Info& info = graph::parameter_info(node, index);
    const graph::Value_Type type = graph::get_parameter_value_type(info);
    // A type without a normalized form returns early and leaves the earlier clipboard contents in
    // place.
    if (!graph::has_normalized_form(type)) return;
    // Built as a fresh local and assigned whole, so no components of an earlier, longer value
    // remain behind a shorter one.
    Parameter_Clipboard clip;
    clip.value_type = info.default_value.index();
    clip.bounds = graph::get_parameter_bounds(node, index);
    const int count = graph::component_count(type);
    for (int i = 0; i < count && i < 4; i++) clip.values[size_t(i)] = graph::get_component_as_normalized_f64(node, index, i);
    parameter_clipboard = clip;
}

bool can_paste_parameter(const graph::Node* node, int64_t index) {
    // Compares the kind of value, not the parameter or its range, so a value can be pasted between
    // differently named parameters with different bounds.
    return parameter_clipboard.value_type != 0 &&
           parameter_clipboard.value_type == graph::parameter_info(node, index).default_value.index();
}

void paste_parameter_from_clipboard(graph::Node* node, int64_t index) {
    if (!can_paste_parameter(node, index)) return;
    const std::array<double, 2> bounds = graph::get_parameter_bounds(node, index);
    // The copied range is put in place before the components are written, so
    // set_component_from_normalized_f64 works with the bounds the values were copied under. Equal
    // ranges are left alone: otherwise each paste would create a bounds override and make its icon
    // appear in the row.
    if (bounds[0] != parameter_clipboard.bounds[0] || bounds[1] != parameter_clipboard.bounds[1])
        node->bounds_overrides[index] = parameter_clipboard.bounds;
    const int count = std::min(graph::component_count(graph::get_parameter_value_type(graph::parameter_info(node, index))), 4);
    for (int i = 0; i < count; i++)
        graph::set_component_from_normalized_f64(node, index, i, parameter_clipboard.values[size_t(i)]);
}

// Starting a rename creates an empty label entry. If it is still empty at the end, it is erased so
// that name_cell falls back to the parameter's own label; any other text is kept as typed.
void finish_rename(graph::Node* node, int64_t index) {
    rename_id = 0;
    auto found = node->parameter_label_overrides.find(index);
    if (found != node->parameter_label_overrides.end() && found->second.empty())
        node->parameter_label_overrides.erase(found);
}

// [SECTION] Row

namespace {

void override_tooltip(qui2::Context& ctx) {
    const bool shown = qui2::begin_tooltip(ctx, {}, false, false);
    if (shown) {
        qui2::layout_row(ctx, {Unit(160)}, {Unit(14)});
        qui2::text_wrapped(ctx, "Cycles the override state for this parameter:", qui2::Font_Id::Font);
        qui2::layout_row(ctx, {Unit(20), Unit(130)}, {});
        // Same icons in the same order as ICONS in override_button. The two lists have to change
        // together, or the tooltip explains the wrong symbol.
        static constexpr std::pair<std::string_view, std::string_view> LINES[] = {
            {"circle", "No Override"}, {"keyframe_active", "Timeline Override"}, {"node_graph", "Pin Override"}};
        for (const auto& [icon, text] : LINES) {
            qui2::draw_icon_state(ctx, qui2::layout_next(ctx), icon, qui2::Icon_State::Normal);
            qui2::draw_control_text(ctx, qui2::layout_next(ctx), text, ctx.style.color(Color_Id::Text),
                                    qui2::Font_Id::Font, Widget_Opt::None);
        }
    }
    qui2::end_tooltip(ctx, shown);
}

void override_button(qui2::Context& ctx, graph::Node* node, int64_t index) {
    // Indexed by the numeric value of Parameter_Override, so the order must follow the enumerators
    // and a new state needs an icon here.
    static constexpr std::string_view ICONS[] = {"circle", "keyframe_active", "node_graph"};
    const graph::Parameter_Override state = graph::get_parameter_override(node, index);
    const Control_Result r =
        qui2::button(ctx, "###cycle", ICONS[size_t(state)], Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame);
    add_onboarding_rect_rect("node_details/first_cycle_button", ctx.last_rect, true);
    const bool left = has(r, Control_Result::Submit);
    const bool right = has(r, Control_Result::Right_Click);
    // A left click steps forwards and a right click backwards. The value of right doubles as the
    // backwards argument.
    if (left || right) request_override_switch(node, index, right);
    if (ctx.hover_id == ctx.last_id) override_tooltip(ctx);
}

void name_cell(qui2::Context& ctx, graph::Node* node, int64_t index, std::span<const std::array<int64_t, 2>> highlight) {
    const graph::Parameter_Info& info = graph::parameter_info(node, index);
    // The row has pushed an id of its own by now, so the same text gives a different id per row.
    // context_menu computes the id in the same scope and therefore arrives at the same value.
    const uint64_t rid = qui2::get_id(ctx, "#rename");
    if (rid == rename_id) {
        // The text box edits the stored override itself, so there is no separate commit step. On
        // the first frame try_emplace adds an empty string; on later frames it finds the existing
        // one and leaves its text alone.
        auto [entry, inserted] = node->parameter_label_overrides.try_emplace(index);
        const uint64_t box = qui2::get_id_ptr(ctx, &entry->second);
        const Control_Result r = qui2::textbox_raw(ctx, box, qui2::layout_next(ctx), &entry->second, info.label,
                                                   Widget_Opt::None);
        // The first frame only hands the focus to the box. From the next frame on, a submit or the
        // loss of focus to another control ends the rename.
        if (rename_focus_pending) {
            ctx.active_id = box;
            ctx.updated_active = true;
            rename_focus_pending = false;
        } else if (has(r, Control_Result::Submit) || ctx.active_id != box) {
            finish_rename(node, index);
        }
        return;
    }
    auto label_override = node->parameter_label_overrides.find(index);
    const std::string& shown = label_override != node->parameter_label_overrides.end() ? label_override->second : info.label;
    // The cell is taken and pushed back so that the label is drawn in exactly the rectangle that
    // update_control then tests for clicks and hovering.
    const qui2::Rect cell = qui2::layout_next(ctx);
    qui2::layout_push_rect(qui2::get_layout(ctx), cell);
    qui2::label_with_line(ctx, shown, highlight);
    add_onboarding_rect_rect("node_details/first_parameter_name", cell, true);
    const uint64_t label_id = qui2::get_id(ctx, "#label");
    const Control_Result r = qui2::update_control(ctx, label_id, cell, Widget_Opt::None);
    if (has(r, Control_Result::Right_Click)) qui2::open_popup_at_mouse(ctx, "#context_menu");
    // The exact count of 2 starts the rename on the second press alone; a third quick press does
    // not match.
    if (ctx.active_id == label_id && (ctx.io.mouse_pressed & qui2::bit(qui2::Mouse_Button::Left)) != 0 &&
        ctx.io.click_count == 2) {
        rename_id = rid;
        rename_focus_pending = true;
    }
    if (!info.description.empty() && ctx.hover_id == label_id) qui2::tooltip(ctx, info.description, {}, false, false);
}

void context_menu(qui2::Context& ctx, graph::Node* node, int64_t index) {
    // The popup window has an id scope of its own: what concerns the row's
    // ids (rename, the bounds window) is done after it ends.
    const uint64_t row_rename_id = qui2::get_id(ctx, "#rename");
    bool rename = false, set_bounds = false;
    // Opened by a right click on the name here or on the value in ui_parameters_param_widget. Both
    // use the same text within the row's id scope, which has to be current at this call too.
    const bool began = qui2::begin_popup(ctx, "#context_menu");
    if (began) {
        const Widget_Opt opts = Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners;
        rename = has(qui2::menu_item(ctx, "Rename", {}, {}, opts), Control_Result::Submit);
        if (has(qui2::menu_item(ctx, "Copy", {}, {}, opts), Control_Result::Submit)) copy_parameter_to_clipboard(node, index);
        if (can_paste_parameter(node, index) && has(qui2::menu_item(ctx, "Paste", {}, {}, opts), Control_Result::Submit))
            paste_parameter_from_clipboard(node, index);
        // The bounds check comes first, so the item is not even drawn for a parameter that offers
        // none. "Paste" is hidden in the same way when the clipboard does not fit.
        set_bounds = parameter_offers_bounds(node, index) &&
                     has(qui2::menu_item(ctx, "Set Bounds", {}, {}, opts), Control_Result::Submit);
    }
    qui2::end_popup(ctx, began);
    if (rename) {
        rename_id = row_rename_id;
        rename_focus_pending = true;
    }
    if (set_bounds) qui2::open_popup_at_mouse(ctx, BOUNDS_POPUP_TITLE);
}

} // namespace

// Returns one width for every row of a node, in resolved pixels, so that the value widgets line
// up. Measuring all labels for each row would repeat the same work, hence the small cache.
int32_t parameter_name_width(qui2::Context& ctx, const graph::Node& node) {
    qui2::Font& font = *ctx.style.fonts[size_t(qui2::Font_Id::Font)];
    // The rows of one node follow each other: the widths of this frame's
    // last few nodes are kept.
    struct Kept {
        const graph::Node* node = nullptr;
        int64_t frame = -1;
        const qui2::Font* font = nullptr;
        int32_t widest = 0;
    };
    // A ring of four entries, matched by node, frame and font. A fifth node overwrites the first
    // slot, and the frame number makes every entry stale on the next frame, so a renamed label is
    // measured again.
    static std::array<Kept, 4> kept;
    static size_t next = 0;
    int32_t widest = -1;
    for (const Kept& k : kept)
        if (k.node == &node && k.frame == ctx.current_frame && k.font == &font) widest = k.widest;
    if (widest < 0) {
        widest = 0;
        if (node.info)
            for (const graph::Parameter_Info& info : node.info->parameters)
                widest = std::max(widest, qui2::get_text_width(info.label, font));
        // Renamed labels are measured in addition to the original ones. A short new name therefore
        // does not narrow the column, while a long one can widen it.
        for (const auto& [index, label] : node.parameter_label_overrides)
            widest = std::max(widest, qui2::get_text_width(label, font));
        kept[next] = {&node, ctx.current_frame, &font, widest};
        next = (next + 1) % kept.size();
    }
    // The text starts Padding_X into the cell; a dash of the line follows it.
    const int32_t needed = widest + ctx.style.size(Size_Id::Padding_X) + qui2::resolve_unit(ctx, Unit(12));
    const int32_t plain = qui2::resolve_unit(ctx, Unit(PARAMETER_NAME_UNITS));
    const int32_t most = int32_t(PARAMETER_NAME_MAX_SHARE * double(qui2::get_layout(ctx).body.w));
    // The plain width is the floor even when the layout is narrow. With plain 150 and most 200, a
    // need of 120 gives 150, 170 stays 170 and 260 is cut to 200; with most at 100 the result is
    // 150 throughout.
    return std::max(plain, std::min(needed, most));
}

void ui_parameters_param_row(qui2::Context& ctx, graph::Node* node, int64_t index,
                             std::span<const std::array<int64_t, 2>> highlight, Widget_Opt flags) {
    const graph::Parameter_Info& info = graph::parameter_info(node, index);
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    // The index is added to the node's address merely to get a distinct id per parameter; the
    // resulting pointer is never read through.
    qui2::push_id_raw(ctx, qui2::get_id_ptr(ctx, reinterpret_cast<const char*>(node) + index));

    qui2::layout_row(ctx, {Unit(22), Unit(-parameter_name_width(ctx, *node))}, {});
    qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    // A parameter that cannot be switched still uses up the cell, which keeps its name in the
    // second column, level with the other rows.
    if (has(flags, Widget_Opt::No_Interact) || info.is_static) qui2::layout_next(ctx);
    else override_button(ctx, node, index);
    qui2::pop_size(ctx);

    name_cell(ctx, node, index, highlight);
    ui_parameters_param_widget(ctx, node, index, flags);

    // Three columns of 22 units for reset, favourite and bounds. ui_parameters_param_widget
    // reserves the same 66 units when it sizes its cells, so the two numbers must stay equal.
    qui2::layout_row(ctx, {Unit(66)}, {}, false);
    qui2::layout_equal_columns(ctx, 3);
    ui_parameters_reset_button(ctx, node, index);
    add_onboarding_rect_rect("node_details/first_reset_icon", ctx.last_rect, true);

    auto fav = node->parameter_favorites.find(index);
    // The toggle works on a copy, because a missing entry and a stored false both mean not a
    // favourite. Switching it off erases the entry again instead of storing false.
    bool favorite = fav != node->parameter_favorites.end() && fav->second;
    if (has(qui2::icon_toggle(ctx, "favourite", &favorite, "star_outlined", "star_filled",
                              Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame | Widget_Opt::No_Highlight),
            Control_Result::Change)) {
        if (favorite) node->parameter_favorites[index] = true;
        else node->parameter_favorites.erase(index);
    }
    if (ctx.hover_id == ctx.last_id)
        qui2::tooltip(ctx, "Toggles whether this parameter appears on the favorites list", {}, false, false);

    if (node->bounds_overrides.contains(index)) {
        if (has(qui2::button(ctx, "##bounds_override", "bounds_override",
                             Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame | Widget_Opt::No_Highlight),
                Control_Result::Submit))
            qui2::open_popup_at_mouse(ctx, BOUNDS_POPUP_TITLE);
        if (ctx.hover_id == ctx.last_id)
            qui2::tooltip(ctx,
                          "Opens the \"Set Parameter Bounds\" window. The parameter's bounds effect the range of the "
                          "parameter's slider, modulation and timeline controls",
                          {}, false, false);
    } else {
        // Uses up the third icon column when there is no override to show.
        qui2::layout_next(ctx);
    }

    context_menu(ctx, node, index);
    // The bounds window draws widgets of its own. The last rectangle and id are put back
    // afterwards, so that what follows the row does not pick up values from inside that window.
    const qui2::Rect last = ctx.last_rect;
    const uint64_t last_id = ctx.last_id;
    ui_parameter_bounds_popup(ctx, BOUNDS_POPUP_TITLE, node, index);
    ctx.last_rect = last;
    ctx.last_id = last_id;
    qui2::pop_clip_rect(ctx);
    qui2::pop_id(ctx);
    qui2::pop_layout(ctx);
}

// [SECTION] Headings

Control_Result ui_parameters_node_group_header(qui2::Context& ctx, std::string_view label, std::string_view icon,
                                               Widget_Opt flags) {
    qui2::layout_row(ctx, {Unit(0)}, {Unit(34)});
    qui2::Rect cell = qui2::layout_next(ctx);
    qui2::draw_rect(ctx, cell, ctx.style.color(Color_Id::Background2));
    // Shifted after the band is painted, so the background keeps its place and only the button
    // moves left.
    cell.x -= qui2::resolve_unit(ctx, Unit(4));
    qui2::layout_push_rect(qui2::get_layout(ctx), cell);
    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Bold)]);
    const Control_Result r = qui2::button(ctx, label, icon, flags | Widget_Opt::No_Frame | Widget_Opt::No_Highlight);
    qui2::pop_font(ctx);
    // Sets the row height back from the 34 units of the band, so the rows after the heading do not
    // inherit it.
    qui2::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)});
    return r;
}

bool ui_parameters_cell_header(qui2::Context& ctx, std::string_view name, bool force_open) {
    qui2::layout_row(ctx, {Unit(0)}, {Unit(34)});
    const qui2::Rect cell = qui2::layout_next(ctx);
    // The band reaches 10000 pixels past the cell on both sides, so painting and clicking are not
    // limited to the cell's own width. The text and the icon below still use the cell.
    const qui2::Rect wide{cell.x - 10000, cell.y, cell.w + 20000, cell.h};
    // The open state is stored under this id, so two headings with the same name in one id scope
    // would fold together.
    const uint64_t id = qui2::get_id(ctx, name);
    const Control_Result r = qui2::update_control(ctx, id, wide, Widget_Opt::Hand_Cursor);
    // A heading without a stored state starts open.
    const bool stored = qui2::get_state_bool(ctx, id, true);
    bool open = force_open ? true : stored;
    if (has(r, Control_Result::Click)) open = !open;
    qui2::draw_rect(ctx, wide, ctx.style.color(Color_Id::Background3));
    const bool lit = ctx.hover_id == id || ctx.active_id == id;
    const int32_t inset = qui2::resolve_unit(ctx, Unit(2));
    // For a cell 34 high and an inset of 2 the text cell is 30 high, the icon is a 30 by 30 square
    // and the name starts 30 to the right. The maximum keeps the height from going negative in a
    // very low cell.
    const qui2::Rect text_cell{cell.x, cell.y + inset, cell.w, std::max(0, cell.h - 2 * inset)};
    const qui2::Rect icon_rect{text_cell.x, text_cell.y, text_cell.h, text_cell.h};
    const qui2::Color color = ctx.style.color(lit ? Color_Id::Text : Color_Id::Text_Dim);
    qui2::draw_icon(ctx, icon_rect, open ? "minimize_cell" : "expand_cell", color);
    qui2::draw_control_text(ctx, {text_cell.x + text_cell.h, text_cell.y, text_cell.w - text_cell.h, text_cell.h}, name,
                            color, qui2::Font_Id::Font_Bold, Widget_Opt::None);
    // The last widget rectangle stays the heading's, for the callers' scroll maths.
    ctx.last_rect = cell;
    qui2::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)});
    qui2::set_state(ctx, id, qui2::basic_bool(open));
    return force_open ? stored : open;
}

} // namespace app
