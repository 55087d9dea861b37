// Editing several selected nodes of one type at once: only what all of
// them have in common is listed; a value shared by all shows the first
// node's widget and spreads its edits, differing values show a "Multi"
// drop-down whose "Set All To..." entries copy one node's value to all.
//
// [SECTION] Helpers
// [SECTION] Values as text
// [SECTION] Rows
// [SECTION] View

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "app/ui/parameters/ui_parameters_internal.h"
#include "base/context.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/popup.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

// [SECTION] Helpers

std::vector<std::string> get_intersecting_strings(std::span<const std::vector<std::string>> lists) {
    // Counts how often each string occurs over all lists and keeps those whose count equals the
    // number of lists. Each list must name a string at most once, because the count is of
    // occurrences and not of lists. For {A, B, C} and {C, A} the counts are A 2, B 1, C 2, so the
    // result is {A, C}, in the order of the first list.
    MV_ASSERT(!lists.empty(), "get_intersecting_strings needs at least one list");
    // The keys are views into the caller's strings, which is fine because the map dies before the
    // lists do.
    std::unordered_map<std::string_view, size_t> counts;
    for (const std::vector<std::string>& list : lists)
        for (const std::string& s : list) counts[s] += 1;
    std::vector<std::string> out;
    for (const std::string& s : lists[0])
        if (counts[s] == lists.size()) out.push_back(s);
    return out;
}

namespace {

// Address of a parameter's raw storage inside the node's record. It carries no type, so the caller
// has to know how many bytes belong to the field.
const uint8_t* field_bytes(graph::Node* node, int64_t index) {
    return static_cast<const uint8_t*>(node->variant.record) + graph::parameter_info(node, index).offset;
}

} // namespace

// Compares every node with the first one and stops at the first mismatch, so a single node never
// differs. The nodes must be non-empty and of one type, since offset, size and default type are
// looked up once on the first node and used for all.
bool parameter_values_differ(std::span<graph::Node* const> nodes, int64_t index) {
    graph::Node* first = nodes[0];
    const graph::Parameter_Info& info = graph::parameter_info(first, index);
    const bool is_string = std::holds_alternative<std::string>(info.default_value);
    // Without a field type the size is 0, memcmp then finds nothing to compare and the values
    // count as equal.
    const size_t size = info.field_type ? info.field_type->size : 0;
    for (size_t n = 1; n < nodes.size(); n++) {
        // Strings need their own comparison: the bytes of a std::string object hold pointers and
        // capacity, so equal texts could look different. Everything else is compared bit by bit,
        // which makes 0 and -0 differ here, unlike in component().
        if (is_string) {
            if (graph::parameter_field<std::string>(nodes[n], index) != graph::parameter_field<std::string>(first, index))
                return true;
        } else if (std::memcmp(field_bytes(nodes[n], index), field_bytes(first, index), size) != 0) {
            return true;
        }
    }
    return false;
}

// [SECTION] Values as text

namespace {

// Maps a 0 to 1 colour channel to the 0 to 255 scale; 0.5 gives 127.5, which rounds up to 128.
double channel_255(double c) { return std::round(c * 255.0); }

// Formats the first n components and joins them with commas. The format must take a double and
// then a C string, and the suffix is repeated for each component: 1 and 2 with the suffix " m"
// become "1.000 m, 2.000 m".
template <class A> std::string join_components(const A& a, size_t n, const char* fmt, const std::string& suffix) {
    std::string out;
    for (size_t i = 0; i < n; i++) {
        if (i) out += ", ";
        out += base::format(fmt, double(a[i]), suffix.c_str());
    }
    return out;
}

} // namespace

std::string get_parameter_value_as_string(graph::Node* node, int64_t index) {
    const graph::Parameter_Info& info = graph::parameter_info(node, index);
    const graph::Value_Type type = graph::get_parameter_value_type(info);
    if (type == graph::Value_Type::Parameter_Enum) {
        const auto names = graph::get_parameter_array_info(node, index);
        const int64_t v = graph::get_parameter_enum_value(node, index);
        // A damaged project can hold a number past the names.
        if (v < 0 || v >= int64_t(names.size())) return "???";
        return graph::prettify_names(names[size_t(v)]);
    }
    // The blank belongs to the suffix, so a parameter without a unit gets no trailing space.
    const std::string suffix = info.unit.empty() ? std::string() : " " + info.unit;
    graph::Parameter_Value_Ptr ptr = graph::get_parameter_value_ptr(node, index);
    if (auto* p = std::get_if<bool*>(&ptr)) return **p ? "true" : "false";
    if (auto* p = std::get_if<double*>(&ptr)) return base::format("%.3f%s", **p, suffix.c_str());
    if (auto* p = std::get_if<graph::Vec2*>(&ptr)) return join_components(**p, 2, "%.3f%s", suffix);
    if (auto* p = std::get_if<graph::Vec3*>(&ptr)) return join_components(**p, 3, "%.3f%s", suffix);
    if (auto* p = std::get_if<graph::Vec4*>(&ptr)) return join_components(**p, 4, "%.3f%s", suffix);
    if (auto* p = std::get_if<std::string*>(&ptr)) return **p;
    if (auto* p = std::get_if<graph::Integer*>(&ptr)) return base::format("%.0f%s", (*p)->value, suffix.c_str());
    // Integer components are wrapped in a struct, so their numbers are first copied into plain
    // doubles that join_components can index. The buffer has four places, which is the largest n
    // passed below.
    auto integers = [&](const auto& a, size_t n) {
        std::array<double, 4> v{};
        for (size_t i = 0; i < n; i++) v[i] = a[i].value;
        return join_components(v, n, "%.0f%s", suffix);
    };
    if (auto* p = std::get_if<std::array<graph::Integer, 2>*>(&ptr)) return integers(**p, 2);
    if (auto* p = std::get_if<std::array<graph::Integer, 3>*>(&ptr)) return integers(**p, 3);
    if (auto* p = std::get_if<std::array<graph::Integer, 4>*>(&ptr)) return integers(**p, 4);
    // A range names its unit once, after the upper end: "1 .. 5 px".
    if (auto* p = std::get_if<graph::Min_Max_Int*>(&ptr))
        return base::format("%.0f .. %.0f%s", (**p)[0], (**p)[1], suffix.c_str());
    if (auto* p = std::get_if<graph::Min_Max_Float*>(&ptr))
        return base::format("%.3f .. %.3f%s", (**p)[0], (**p)[1], suffix.c_str());
    if (auto* p = std::get_if<graph::Image_Dimensions*>(&ptr))
        return base::format("%.0f x %.0f", (**p)[0].value, (**p)[1].value);
    if (auto* p = std::get_if<graph::Color_Rgb*>(&ptr))
        return base::format("rgb(%.0f, %.0f, %.0f)", channel_255((**p)[0]), channel_255((**p)[1]), channel_255((**p)[2]));
    // Only the colour channels are scaled to 255; alpha stays as stored and is printed with two
    // decimals.
    if (auto* p = std::get_if<graph::Color_Rgba*>(&ptr))
        return base::format("rgba(%.0f, %.0f, %.0f, %.2f)", channel_255((**p)[0]), channel_255((**p)[1]),
                            channel_255((**p)[2]), (**p)[3]);
    return "???";
}

// [SECTION] Rows

namespace {

// The button shown in place of a widget when values differ. It only toggles the popup: the caller
// must draw it with open_popup under the same name and the same id scope, or the id computed here
// will not match that window.
void ui_parameters_multi_button(qui2::Context& ctx, std::string_view popup) {
    qui2::Color selected = ctx.style.color(Color_Id::Selected);
    // Half the selection colour's alpha tints the button, and the colour is popped again before
    // returning so that later widgets keep their own.
    selected.a = uint8_t(selected.a * 0.5);
    qui2::push_color(ctx, Color_Id::Widget, selected);
    if (has(qui2::dropdown_button(ctx, "Multi", {}, true, Widget_Opt::Hand_Cursor), Control_Result::Submit)) {
        const uint64_t id = qui2::get_id(ctx, popup);
        qui2::Window* window = qui2::get_window_by_id(ctx, id, Widget_Opt::Closed);
        // A second click on the button closes the popup that the first one opened.
        if (window && window->open) window->open = false;
        else qui2::open_popup_at_mouse(ctx, popup);
    }
    qui2::pop_color(ctx);
}

// One axis of a Vec3 row, handled apart from the other two: X can show a slider while Y shows the
// drop-down. Takes two cells from the row, a narrow one for the letter and one for the control.
void component(qui2::Context& ctx, std::string_view label, std::span<graph::Node* const> nodes, int64_t index, int c,
               Widget_Opt opts) {
    qui2::Rect cell = qui2::layout_next(ctx);
    const int32_t sx = ctx.style.size(Size_Id::Spacing_X);
    // The letter's cell is too narrow for text, so it is widened by two spacings on each side,
    // which keeps its centre. With a spacing of 3, a cell at x 100 and width 4 becomes x 94 and
    // width 16, both centred on 102.
    qui2::layout_push_rect(qui2::get_layout(ctx), {cell.x - 2 * sx, cell.y, cell.w + 4 * sx, cell.h});
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), label, ctx.style.color(Color_Id::Text_Dim), qui2::Font_Id::Font,
                            Widget_Opt::Text_Align_Center);
    graph::Node* first = nodes[0];
    const graph::Parameter_Info& info = graph::parameter_info(first, index);
    const std::array<double, 2> bounds = graph::get_parameter_bounds(first, index);
    opts |= bounds_mode_options(info.bounds_mode);
    // A reference into the first node's record: the slider below edits that node in place, and the
    // other nodes are brought in line afterwards.
    graph::Vec3& v0 = graph::parameter_field<graph::Vec3>(first, index);
    bool equal = true;
    for (size_t n = 1; n < nodes.size(); n++) {
        const double other = graph::parameter_field<graph::Vec3>(nodes[n], index)[size_t(c)];
        // Ordered comparison: 0 and -0 are equal, a NaN counts as equal.
        if (other < v0[size_t(c)] || other > v0[size_t(c)]) equal = false;
    }
    if (equal) {
        // A power of 0 is replaced by 1 before it reaches the slider. Bounds, power and unit all
        // come from the first node.
        const Control_Result r = qui2::slider(ctx, label, &v0[size_t(c)], bounds[0], bounds[1],
                                              info.power == 0 ? 1.0 : info.power, info.unit, REAL_FORMAT, opts);
        // Copying on Change as well as on Submit keeps the nodes equal during a drag. Otherwise
        // the next frame would find a difference and swap the slider for the drop-down.
        if (has(r, Control_Result::Submit) || has(r, Control_Result::Change))
            for (size_t n = 1; n < nodes.size(); n++) graph::parameter_field<graph::Vec3>(nodes[n], index)[size_t(c)] = v0[size_t(c)];
        return;
    }
    // Gives each axis its own id scope, so the three "#dropdown" popups of a row stay separate.
    // The pointer is just a number that is never dereferenced, and c + 1 keeps it from being null
    // for X.
    qui2::push_id_raw(ctx, qui2::get_id_ptr(ctx, reinterpret_cast<const void*>(uintptr_t(c + 1))));
    ui_parameters_multi_button(ctx, "#dropdown");
    qui2::push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Widget));
    const bool began = qui2::open_popup(ctx, "#dropdown");
    if (began) {
        qui2::draw_control_text(ctx, qui2::layout_next(ctx), "Set All To...", ctx.style.color(Color_Id::Text_Dim),
                                qui2::Font_Id::Font, Widget_Opt::None);
        // The choice is only noted while the menu is drawn and applied after the loop. Writing
        // inside it would change the values that the remaining entries are about to show.
        double chosen = 0;
        bool picked = false;
        for (graph::Node* node : nodes) {
            // Nodes may share a value and so have the same entry text; the node's address keeps
            // their ids distinct.
            qui2::push_id_ptr(ctx, node);
            const double value = graph::parameter_field<graph::Vec3>(node, index)[size_t(c)];
            if (has(qui2::menu_item(ctx, base::format("%.3f %s", value, info.unit.c_str()), {}, {},
                                    Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners),
                    Control_Result::Submit)) {
                chosen = value;
                picked = true;
            }
            qui2::pop_id(ctx);
        }
        if (picked)
            for (graph::Node* node : nodes) graph::parameter_field<graph::Vec3>(node, index)[size_t(c)] = chosen;
    }
    // Called whether or not the popup began, with the flag passed along; the colour and id pushed
    // above are popped on both paths too.
    qui2::end_popup(ctx, began);
    qui2::pop_color(ctx);
    qui2::pop_id(ctx);
}

// Draws one parameter for the whole selection: override mark, name, control and reset button. The
// index is valid for every node because they share one type. A Vec3 is compared and edited per
// axis, any other type as a whole.
void multiedit_row(qui2::Context& ctx, std::span<graph::Node* const> nodes, int64_t index) {
    graph::Node* first = nodes[0];
    const graph::Parameter_Info& info = graph::parameter_info(first, index);
    bool overridden = false;
    for (graph::Node* node : nodes)
        if (graph::get_parameter_override(node, index) != graph::Parameter_Override::None) overridden = true;

    qui2::push_layout(ctx, qui2::layout_next(ctx));
    // Address plus index serves as a number only, giving each parameter of the first node its own
    // id scope and keeping the popups of different rows apart.
    qui2::push_id_raw(ctx, qui2::get_id_ptr(ctx, reinterpret_cast<const char*>(first) + index));
    qui2::layout_row(ctx, {Unit(22), Unit(-parameter_name_width(ctx, *first))}, {});
    // Spacing is taken away only while the mark's cell is laid out, and restored before the name
    // is drawn.
    qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    const qui2::Rect mark = qui2::layout_next(ctx);
    if (overridden) {
        qui2::draw_icon_state(ctx, mark, "attention_small", qui2::Icon_State::Normal);
        if (qui2::mouse_over(ctx, mark))
            qui2::tooltip(ctx, "One or more nodes are using an override on this parameter", {}, true, false);
    }
    qui2::pop_size(ctx);
    qui2::label_with_line(ctx, info.label);
    // One overridden node is enough to pass No_Interact to the value widgets of the entire row,
    // since an edit there would be spread to that node as well.
    const Widget_Opt opts = overridden ? Widget_Opt::No_Interact : Widget_Opt::None;

    if (std::holds_alternative<graph::Vec3>(info.default_value)) {
        qui2::layout_row(ctx, {Unit(4), Unit(126), Unit(4), Unit(126), Unit(4), Unit(126), Unit(4), Unit(126)}, {}, false);
        component(ctx, "X", nodes, index, 0, opts);
        component(ctx, "Y", nodes, index, 1, opts);
        component(ctx, "Z", nodes, index, 2, opts);
        qui2::layout_row(ctx, {Unit(21)}, {}, false);
        // Here each node is set to its default directly, so the axes need no copying from the
        // first node.
        if (has(ui_parameters_reset_button(ctx, first, index), Control_Result::Submit))
            for (graph::Node* node : nodes) graph::set_parameter_to_default(node, index);
    } else {
        Control_Result edit = Control_Result::None;
        // The check runs before the widget is drawn, so an edit made this frame still passes
        // through the shared-value branch and is copied below in the same frame.
        if (parameter_values_differ(nodes, index)) {
            qui2::layout_row(ctx, {Unit(4), Unit(272)}, {}, false);
            qui2::layout_next(ctx);
            ui_parameters_multi_button(ctx, "#dropdown");
            qui2::push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Widget));
            const bool began = qui2::open_popup(ctx, "#dropdown");
            if (began) {
                qui2::draw_control_text(ctx, qui2::layout_next(ctx), "Set All To...",
                                        ctx.style.color(Color_Id::Text_Dim), qui2::Font_Id::Font, Widget_Opt::None);
                // Remembers the picked node until all entries are drawn, so that no value changes
                // while the menu is still reading them.
                graph::Node* source = nullptr;
                for (graph::Node* node : nodes) {
                    qui2::push_id_ptr(ctx, node);
                    // The node's title stands beside the value, which tells apart entries of nodes
                    // that hold the same value.
                    if (has(qui2::menu_item(ctx, get_parameter_value_as_string(node, index), node_title(node), {},
                                            Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners),
                            Control_Result::Submit))
                        source = node;
                    qui2::pop_id(ctx);
                }
                if (source)
                    for (graph::Node* node : nodes) graph::copy_parameter(source, node, index);
            }
            qui2::end_popup(ctx, began);
            qui2::pop_color(ctx);
        } else {
            edit = ui_parameters_param_widget(ctx, first, index, opts);
        }
        qui2::layout_row(ctx, {Unit(21)}, {}, false);
        const Control_Result reset = ui_parameters_reset_button(ctx, first, index);
        // An edit or a reset reaches the other nodes as a copy of the first one's value, so the
        // reset button must already have changed the first node when it reports Submit. While
        // values differ, edit stays None and only a reset gets here.
        if (has(edit, Control_Result::Submit) || has(edit, Control_Result::Change) || has(reset, Control_Result::Submit))
            for (size_t n = 1; n < nodes.size(); n++) graph::copy_parameter(first, nodes[n], index);
    }
    qui2::pop_id(ctx);
    qui2::pop_layout(ctx);
}

} // namespace

// [SECTION] View

void ui_parameters_multiedit(qui2::Context& ctx, std::span<graph::Node* const> nodes) {
    // The single type is what allows labels, name map and parameter indices to be read from the
    // first node and applied to the rest.
    MV_ASSERT(!nodes.empty() && graph::are_all_nodes_the_same_type(nodes), "multi-edit needs nodes of one type");
    graph::Node* first = nodes[0];
    const uint64_t tab_state = qui2::get_id(ctx, "#tab_idx");
    // The highlighted tab is the one stored last frame: the tab bar is drawn before the sections,
    // whose positions decide which tab is current.
    const int64_t stored_tab = qui2::get_state_int(ctx, tab_state, 0);

    std::vector<std::vector<std::string>> tab_lists;
    for (graph::Node* node : nodes) {
        std::vector<std::string> tabs = graph::get_node_tabs(node);
        // A lone unnamed tab stands for no tabs at all. Clearing the list means one such node
        // empties the intersection, and the tab bar is left out for the whole selection.
        if (tabs.size() == 1 && tabs[0].empty()) tabs.clear();
        tab_lists.push_back(std::move(tabs));
    }
    const std::vector<std::string> tabs = get_intersecting_strings(tab_lists);
    const bool has_tabs = !tabs.empty();

    const int32_t px = ctx.style.size(Size_Id::Content_Padding_X), py = ctx.style.size(Size_Id::Padding_Y);
    // Takes the next cell and opens a layout inset by the paddings, never smaller than zero. Each
    // call needs a matching pop_layout.
    auto inset_layout = [&]() {
        qui2::Rect r = qui2::layout_next(ctx);
        qui2::push_layout(ctx, {r.x + px, r.y + py, std::max(0, r.w - 2 * px), std::max(0, r.h - 2 * py)});
    };
    qui2::push_size(ctx, Size_Id::Spacing_Y, has_tabs ? Unit(0) : Unit(-ctx.style.size(Size_Id::Spacing_Y)));
    inset_layout();
    qui2::header(ctx, first->info->label, base::format("(Editing %d Nodes)", int(nodes.size())),
                 get_node_icon_name(first, true), first->info->known_issues);
    qui2::pop_layout(ctx);
    qui2::pop_size(ctx);
    int64_t clicked = -1;
    if (has_tabs) {
        inset_layout();
        qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
        // These views point into tabs, which must stay unchanged while they are in use.
        std::vector<std::string_view> titles(tabs.begin(), tabs.end());
        const qui2::Tab_Result r = qui2::tab_group(ctx, "#node_tabs", titles, {}, stored_tab);
        if (has(r.result, Control_Result::Change)) clicked = r.index;
        qui2::pop_size(ctx);
        qui2::pop_layout(ctx);
    }

    qui2::push_id(ctx, "#multiedit");
    qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
    qui2::push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Background2));
    const qui2::Rect panel_rect = qui2::layout_next(ctx);
    // The cell was taken early because the scroll arithmetic below needs its position; pushing it
    // back hands the same rectangle to begin_panel.
    qui2::layout_push_rect(qui2::get_layout(ctx), panel_rect);
    qui2::push_size(ctx, Size_Id::Content_Padding_Y,
                    has_tabs ? Unit(0) : Unit(-ctx.style.size(Size_Id::Content_Padding_Y)));
    qui2::begin_panel(ctx, "#parameters", Widget_Opt::No_Round_Corners);
    qui2::pop_size(ctx);
    qui2::pop_color(ctx);
    qui2::Panel& panel = qui2::get_current_panel(ctx);
    const int32_t spacing_y = ctx.style.size(Size_Id::Spacing_Y);

    const std::vector<std::string> sections = has_tabs ? tabs : std::vector<std::string>{""};
    // Stays at the last section when no heading lies below the panel's top, as when everything has
    // been scrolled to the end.
    int64_t current = int64_t(sections.size()) - 1;
    bool settled = false;
    int32_t jump = -1;
    qui2::Rect heading{};
    for (size_t j = 0; j < sections.size(); j++) {
        const std::string& t = sections[j];
        std::vector<std::vector<std::string>> entry_lists;
        for (graph::Node* node : nodes) entry_lists.push_back(graph::get_node_parameters(node, t));
        // Nodes of one type can still list different parameters, so the entries are intersected
        // again for each section.
        const std::vector<std::string> entries = get_intersecting_strings(entry_lists);
        bool open = true;
        if (!t.empty()) {
            open = ui_parameters_cell_header(ctx, t, int64_t(j) == clicked);
            heading = ctx.last_rect;
            // The first heading clearly below the panel's top ends the search, and the section
            // before it is current. With the top at 100, a spacing of 4 and headings at 40, 90 and
            // 300, the third one settles it and current becomes 1.
            if (!settled && heading.y - spacing_y > panel_rect.y) {
                current = int64_t(j) - 1;
                settled = true;
            }
            // Turns the heading's screen position into a scroll offset: top 100, heading at 340
            // and scroll 60 give 300. This happens before the check for a collapsed section, so
            // those can be jumped to as well.
            if (int64_t(j) == clicked) jump = heading.y - panel_rect.y + panel.scroll[1];
        }
        if (!open) continue;
        for (const std::string& e : entries) {
            const std::string_view name = graph::strip_parameter_name_tags(e);
            // Entries starting with '#' name custom widgets, which are built for one node and have
            // no row here.
            if (!name.empty() && name[0] == '#') continue;
            auto found = first->info->parameter_name_map.find(name);
            // A name missing from the map is skipped quietly, whereas the single-node view asserts
            // on it.
            if (found == first->info->parameter_name_map.end()) continue;
            multiedit_row(ctx, nodes, found->second);
        }
    }
    // Has to run before end_panel, as it may add a last row to the panel and sets its scroll
    // position.
    finish_tab_sections(ctx, panel, panel_rect, has_tabs ? &heading : nullptr, jump);
    qui2::end_panel(ctx);
    qui2::pop_id(ctx);
    // A click wins over the measured section, because the headings were measured before the jump
    // took effect.
    qui2::set_state(ctx, tab_state, qui2::basic_int(clicked >= 0 ? clicked : current));
}

} // namespace app
