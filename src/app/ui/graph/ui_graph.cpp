// The graph section and the graph panel.
//
// [SECTION] Selection key and state
// [SECTION] Kept pointers
// [SECTION] Geometry helpers
// [SECTION] Comment groups
// [SECTION] View commands
// [SECTION] Panel
// [SECTION] Section

#include "app/ui/graph/ui_graph.h"

#include "app/ui/graph/ui_graph_menus.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "app/core/app_state.h"
#include "app/core/config.h"
#include "app/core/node_menu.h"
#include "app/core/panel_layout.h"
#include "app/core/ui_state.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/popup.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/reorderable/reorderable.h"
#include "qui2/search.h"
#include "qui2/shortcuts.h"
#include "qui2/split_view.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using qui2::Color;
using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Rect;
using qui2::Size_Id;
using qui2::Widget_Opt;

namespace {

// The mask of the left button alone. Comparing with `==` demands that no other button is involved,
// so a left press together with the right one does not count, and `begin_item_drag` ends a drag
// once another button joins. The resize handle tests with `&` instead and tolerates other buttons.
constexpr qui2::Mouse_Buttons LEFT = qui2::bit(qui2::Mouse_Button::Left);
// Room left around the graph when a newly shown project is framed.
constexpr int32_t GRAPH_FRAME_MARGIN = 20;

// `color_idx` 1 to 9 of a comment group.
constexpr Color group_colors[9] = {
    {0x22, 0x2C, 0x63, 255}, {0x35, 0x25, 0x5D, 255}, {0x6A, 0x1F, 0x37, 255},
    {0x4A, 0x2E, 0x25, 255}, {0x4C, 0x39, 0x19, 255}, {0x46, 0x41, 0x14, 255},
    {0x1F, 0x47, 0x20, 255}, {0x18, 0x43, 0x3F, 255}, {0x10, 0x34, 0x38, 255},
};

// True when `r` lies wholly in `g`, touching edges included. With g = {0, 0, 100, 50}, r = {60,
// 10, 40, 40} ends at 100 and 50 and is inside; moved to x = 61 it ends at 101 and is not. A
// rectangle is therefore inside itself.
bool inside(Rect r, Rect g) { return r.x >= g.x && r.y >= g.y && r.x + r.w <= g.x + g.w && r.y + r.h <= g.y + g.h; }

} // namespace

// Indices 1 to 9 map to entries 0 to 8 of the table. Every other value, 0 and negatives included,
// falls back to the style's header colour, so no stored index can read outside the array.
Color group_color(const qui2::Context& ctx, int64_t color_idx) {
    if (color_idx >= 1 && color_idx <= 9) return group_colors[color_idx - 1];
    return ctx.style.color(Color_Id::Group_Header);
}

// [SECTION] Selection key and state

uint64_t hash_ui_graph_node_group(const Ui_Graph_Node_Group& key, uint64_t seed) {
    // FNV-1a over the eight bytes of the pointer, low byte first. The tag does not enter the hash
    // beyond this test: an empty key (tag 0) hashes to the bare seed. As addresses differ between
    // runs, the result is only good for tables in memory.
    if (key.tag == 0) return seed;
    uint64_t h = qui2::FNV_OFFSET_BASIS + seed;
    const uint64_t value = uint64_t(reinterpret_cast<uintptr_t>(key.pointer));
    for (int i = 0; i < 8; i++) {
        h ^= (value >> (8 * i)) & 0xff;
        h *= qui2::FNV_PRIME;
    }
    return h;
}

// Tag 1 stands for nodes and tag 2 for comment groups. The order is that of the container, not the
// order of selecting; `publish_selection` keeps `selection_order` for that. The pointers are
// copied without being followed, so this also works on a selection that still holds removed items.
std::vector<void*> get_selected_items_of_type(const Ui_Graph_Selection& selection, uint8_t tag) {
    std::vector<void*> out;
    for (const auto& [key, _] : selection.selected)
        if (key.tag == tag) out.push_back(const_cast<void*>(key.pointer));
    return out;
}

// The cast relies on tag 1 keys being made from nodes only. Until `ui_graph_forget_removed_items`
// has run, a result may point to a node that is gone: compare such pointers, but do not follow
// them.
std::vector<graph::Node*> get_selected_nodes(const Ui_Graph_Selection& selection) {
    std::vector<graph::Node*> out;
    for (void* p : get_selected_items_of_type(selection, 1)) out.push_back(static_cast<graph::Node*>(p));
    return out;
}

std::vector<graph::Group*> get_selected_groups(const Ui_Graph_Selection& selection) {
    std::vector<graph::Group*> out;
    for (void* g : get_selected_items_of_type(selection, 2)) out.push_back(static_cast<graph::Group*>(g));
    return out;
}

// One string shared by the section's search box, the tree's filter and `select_search_matches`.
// Being a function static it keeps one address for the whole run, and `ui_graph_section` derives
// the search box's id from that address.
std::string& ui_graph_search_text() {
    static std::string text;
    return text;
}

// Finds or makes the editor's state, which lasts from frame to frame. `last_id` is put back after
// the id is computed, so that asking for the state does not change which control the caller sees
// as the last one. `created` may be null; it becomes true only on the call that makes the object,
// which `ui_graph` uses to set starting values.
Ui_Graph_State& ui_graph_state(qui2::Context& ctx, bool* created) {
    const uint64_t last = ctx.last_id;
    const uint64_t id = qui2::get_id(ctx, "#graph_ctx");
    ctx.last_id = last;
    auto [state, existed] = qui2::get_state_object<Ui_Graph_State>(ctx, id);
    if (created) *created = !existed;
    return *state;
}

// [SECTION] Kept pointers

void ui_graph_forget_removed_items(Ui_Graph_State& state, const graph::Graph_Context& graph) {
    // The live items are collected by address first, and every kept pointer is then looked up in
    // these sets without being followed, since it may point to freed memory. Run this after
    // anything that may have removed nodes, pins or groups and before code that dereferences the
    // state's pointers.
    std::unordered_set<const void*> nodes, inputs, outputs, groups;
    for (const graph::Node* n : graph.nodes) {
        nodes.insert(n);
        for (const graph::Input_Pin* p : n->inputs) inputs.insert(p);
        for (const graph::Output_Pin* p : n->outputs) outputs.insert(p);
    }
    for (const graph::Group* g : graph.groups) groups.insert(g);
    // Takes the pointer by reference and nulls it in place when its address is no longer live; a
    // null pointer stays null.
    auto keep = [](auto*& pointer, const std::unordered_set<const void*>& live) {
        if (pointer && !live.contains(pointer)) pointer = nullptr;
    };
    keep(state.link_drag_output, outputs);
    keep(state.link_drag_input, inputs);
    keep(state.link_target_input, inputs);
    keep(state.link_target_output, outputs);
    keep(state.dropped_output_pin, outputs);
    keep(state.dropped_input_pin, inputs);
    keep(state.hovered_link_output, outputs);
    keep(state.hovered_link_input, inputs);
    // A link is known by both of its ends. If either pin is gone the other says nothing, so both
    // are cleared and the distance returns to its "no link" value; the pressed link below follows
    // the same rule.
    if (!state.hovered_link_output || !state.hovered_link_input) {
        state.hovered_link_output = nullptr;
        state.hovered_link_input = nullptr;
        state.hovered_link_distance = NO_HOVERED_LINK;
    }
    keep(state.pressed_link_output, outputs);
    keep(state.pressed_link_input, inputs);
    if (!state.pressed_link_output || !state.pressed_link_input) {
        state.pressed_link_output = nullptr;
        state.pressed_link_input = nullptr;
    }
    // `menu_pin` holds either an input or an output pin, so each alternative is checked against
    // its own set. A pin that is gone resets the variant to its default value.
    if (auto* in = std::get_if<graph::Input_Pin*>(&state.menu_pin); in && !inputs.contains(*in)) state.menu_pin = {};
    if (auto* out = std::get_if<graph::Output_Pin*>(&state.menu_pin); out && !outputs.contains(*out)) state.menu_pin = {};
    keep(state.menu_group, groups);
    keep(state.hovered_group, groups);
    keep(state.rename_node, nodes);
    keep(ui_graph_tooltip_node(), nodes);
    // A key is live only if its pointer is in the set its tag names. Any other tag, such as the
    // empty key's 0, counts as dead and is erased.
    auto live_key = [&](const Ui_Graph_Node_Group& key) {
        return key.tag == 1 ? nodes.contains(key.pointer) : key.tag == 2 && groups.contains(key.pointer);
    };
    std::erase_if(state.drag_items, [&](const auto& entry) { return !live_key(entry.first); });
    std::erase_if(state.selection_order, [&](const graph::Node* n) { return !nodes.contains(n); });
    std::erase_if(state.selection.selected, [&](const auto& entry) { return !live_key(entry.first); });
    std::erase_if(state.selection.box_base, [&](const auto& entry) { return !live_key(entry.first); });
    std::erase_if(state.selection.touched, [&](const auto& entry) { return !live_key(entry.first); });
    // The cached rectangles are keyed by bare address for all four kinds of item, so an entry goes
    // only when no set knows it. Otherwise an item later allocated at the same address would start
    // with a stranger's rectangle.
    std::erase_if(state.rects, [&](const auto& entry) {
        return !nodes.contains(entry.first) && !inputs.contains(entry.first) && !outputs.contains(entry.first) &&
               !groups.contains(entry.first);
    });
}

// [SECTION] Geometry helpers

std::vector<graph::Node*> ui_graph_get_nodes_in_group(const graph::Graph_Context& graph, const Ui_Graph_State& state,
                                                      const graph::Group* group) {
    // Membership is not stored anywhere: it is worked out from the cached screen rectangles, so
    // the cache must be current. A node that sticks out of the group by one pixel does not belong
    // to it.
    const Rect g = ui_graph_rect(state, group);
    std::vector<graph::Node*> out;
    for (graph::Node* n : graph.nodes)
        if (inside(ui_graph_rect(state, n), g)) out.push_back(n);
    return out;
}

// The group itself is skipped because its rectangle is inside itself. Groups nested at any depth
// are found in one pass, since containment carries through: a group inside an inner group is
// inside the outer one too.
std::vector<graph::Group*> ui_graph_get_groups_in_group(const graph::Graph_Context& graph,
                                                        const Ui_Graph_State& state, const graph::Group* group) {
    const Rect g = ui_graph_rect(state, group);
    std::vector<graph::Group*> out;
    for (graph::Group* other : graph.groups)
        if (other != group && inside(ui_graph_rect(state, other), g)) out.push_back(other);
    return out;
}

// Returns the zoom, at most 1, at which `extent`, measured at `zoom`, fits the view less a margin
// on both sides. An extent of 1600 x 600 at zoom 0.5 is 3200 x 1200 at zoom 1; a 1000 x 800 view
// with margin 20 leaves 960 x 760, so the ratios are 0.3 and 0.633 and the smaller wins. A view
// smaller than its margins gives a negative ratio, which the clamp lifts to `GRAPH_ZOOM_MIN`.
double graph_fit_zoom(std::array<int32_t, 2> extent, double zoom, std::array<int32_t, 2> view, int32_t margin) {
    double fit = 1.0;
    for (int k = 0; k < 2; k++) {
        const double natural = double(extent[k]) / zoom; // the extent at zoom 1
        const double room = double(view[k] - 2 * margin);
        if (natural > 0 && natural > room) fit = std::min(fit, room / natural);
    }
    return std::clamp(fit, GRAPH_ZOOM_MIN, 1.0);
}

// `m` is the fixed point, measured from the content origin, and scroll + m is its place in the
// zoomed content. Going from zoom 1 to 2 with scroll 100 and m 50, the point at 150 moves to 300,
// so the scroll becomes 250. The ratio uses the clamped zoom, so at a zoom limit it is 1 and the
// view does not creep. `zoom` must not be 0.
Zoom_Step zoom_about(double zoom, double new_zoom, std::array<int32_t, 2> scroll, std::array<int32_t, 2> m) {
    const double z = std::clamp(new_zoom, GRAPH_ZOOM_MIN, GRAPH_ZOOM_MAX);
    const double ratio = z / zoom;
    Zoom_Step out{z, {}};
    for (int k = 0; k < 2; k++) out.scroll[k] = int32_t(std::trunc((double(scroll[k]) + m[k]) * ratio - m[k]));
    return out;
}

// The selection is not cleared first, so the nodes found join what is already selected.
void ui_graph_select_all_connected_nodes(Ui_Graph_State& state, graph::Node* node,
                                         graph::Node_Traversal_Direction direction) {
    std::vector<graph::Node*> found;
    graph::get_all_connected_graph_nodes(node, direction, &found, true);
    for (graph::Node* n : found) qui2::select(state.selection, Ui_Graph_Node_Group::of(n));
}

namespace {

// [SECTION] Comment groups

void draw_group(qui2::Context& ctx, Ui_Graph_State& state, graph::Group* group, bool* header_pressed) {
    qui2::Io& io = ctx.io;
    const Rect R = ui_graph_rect(state, group);
    const Color C = group_color(ctx, group->color_idx);
    // Every group uses the same labels for its header and its resize handle; the group's address
    // on the id stack keeps their ids apart. The id, font and colour pushed here stay in force
    // until the pops at the end, so an early return in between would leave the stacks unbalanced.
    qui2::push_id_raw(ctx, qui2::get_id_ptr(ctx, group));
    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Bold)]);
    qui2::push_color(ctx, Color_Id::Widget, C);
    qui2::push_clip_rect(ctx, R, true);

    qui2::layout_push_rect(qui2::get_layout(ctx), {R.x, R.y, R.w, ctx.style.size(Size_Id::Height)});
    const Control_Result r = qui2::button(ctx, group->comment + "###header", {}, Widget_Opt::No_Round_Corners);
    // Read right after the button, before other calls can change `last_id`; the tests below
    // compare against this copy.
    const uint64_t header_id = ctx.last_id;
    qui2::update_item(ctx, state.selection, Ui_Graph_Node_Group::of(group));
    // A press of any button on the header, or a right click, makes this the group the menus act
    // on. The flag is only ever raised, so it tells `ui_graph` whether any header was hit; without
    // it the press would count as one on empty space and clear `menu_group` again.
    if ((ctx.active_id == header_id && io.mouse_pressed != 0) || has(r, Control_Result::Right_Click)) {
        state.menu_group = group;
        *header_pressed = true;
    }
    // This must follow the block above, which needs the press to set `menu_group`. Zeroing
    // `mouse_pressed` then uses the double click up: later code in this frame sees no press.
    if (ctx.active_id == header_id && io.mouse_pressed == LEFT && io.click_count == 2) {
        state.edit_group_comment = true;
        io.mouse_pressed = 0;
    }
    Color body = C;
    // A tenth of the header's opacity, cut to a whole number: 255 becomes 25.
    body.a = uint8_t(body.a * 0.1);
    qui2::draw_rect(ctx, R, body);
    const bool selected = state.selection.selected.contains(Ui_Graph_Node_Group::of(group));
    const int32_t radius = ctx.style.size(Size_Id::Corner_Radius2);
    // The rounding is passed as a share of half the shorter side: a radius of 6 on a 200 x 120
    // group gives 12 / 120 = 0.1. An empty rectangle gets 0, which avoids dividing by zero.
    qui2::add_rect_rounded_outline(qui2::window_layer(ctx), {float(R.x), float(R.y), float(R.w), float(R.h)},
                                   selected ? ctx.style.color(Color_Id::Accent) : C,
                                   R.w > 0 && R.h > 0 ? float(2.0 * radius / std::min(R.w, R.h)) : 0.f,
                                   float(ctx.style.scale));
    // Records the group under the mouse while no control is held. `hovered_group_set` tells
    // `ui_graph` that a group claimed the hover in this frame; if none did, it clears
    // `hovered_group` after the tooltip step.
    if (ctx.hover_id == header_id && ctx.active_id == 0 && !group->comment.empty()) {
        state.hovered_group = group;
        state.hovered_group_set = true;
    }
    // The clip ends before the handle because the handle's 16 x 16 square is centred on the lower
    // right corner and reaches 8 pixels out of the group on both axes.
    qui2::pop_clip_rect(ctx);

    if (io.mouse_released == 0) {
        const uint64_t handle_id = qui2::get_id(ctx, "#resize_handle");
        const Control_Result h =
            qui2::update_control(ctx, handle_id, {R.x + R.w - 8, R.y + R.h - 8, 16, 16}, Widget_Opt::None);
        if (ctx.hover_id == handle_id || ctx.active_id == handle_id) io.mouse_cursor = qui2::Mouse_Cursor::Nwse_Resize;
        if (ctx.active_id == handle_id && (io.mouse_down & LEFT)) {
            // The group's size is in graph units and the mouse moves in screen pixels: at a view
            // scale of 2, a move of 30 pixels adds 15 units. The rectangles of this frame are
            // already computed, so the new size shows in the next one.
            group->size[0] = std::max(GROUP_MIN_SIZE, group->size[0] + io.mouse_delta.x / state.view_scale);
            group->size[1] = std::max(GROUP_MIN_SIZE, group->size[1] + io.mouse_delta.y / state.view_scale);
        }
        (void)h;
    }
    qui2::pop_color(ctx);
    qui2::pop_font(ctx);
    qui2::pop_id(ctx);
}

// [SECTION] View commands

// The mean of the node centres to the middle of the view.
void center_on_nodes(Ui_Graph_State& state, const std::vector<graph::Node*>& nodes) {
    // With no nodes, for instance when centring on an empty selection, the view stays where it is;
    // this also keeps the divisions below from dividing by zero.
    if (nodes.empty() || !state.panel) return;
    int64_t sx = 0, sy = 0;
    for (graph::Node* n : nodes) {
        const Rect r = ui_graph_rect(state, n);
        sx += r.x + r.w / 2;
        sy += r.y + r.h / 2;
    }
    const int64_t mx = sx / int64_t(nodes.size()), my = sy / int64_t(nodes.size());
    const Rect v = state.view_rect;
    auto& scroll = state.panel->scroll;
    // v.x - scroll is where the content begins on screen, so the first difference is the mean's
    // place in the content. With v.x = 100, v.w = 800, scroll 50 and the mean at screen x 700, the
    // new scroll is 700 - 50 - 400 = 250: 200 more than before, just what takes 700 to the middle
    // at 500.
    scroll = {int32_t(mx - (v.x - scroll[0]) - v.w / 2), int32_t(my - (v.y - scroll[1]) - v.h / 2)};
    // The panel eases its scroll towards the target; a jump keeps both.
    state.panel->scroll_target = scroll;
}

// The screen bounds of every node and group by this frame's rectangles;
// false when the graph holds neither.
bool graph_screen_bounds(const Ui_Graph_State& state, const graph::Graph_Context& graph, Rect* bounds) {
    bool any = false;
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // The first item sets the bounds outright. Merging it with the initial zeros would stretch
    // them to the screen's corner.
    auto take = [&](const void* item) {
        const Rect r = ui_graph_rect(state, item);
        x0 = any ? std::min(x0, r.x) : r.x;
        y0 = any ? std::min(y0, r.y) : r.y;
        x1 = any ? std::max(x1, r.x + r.w) : r.x + r.w;
        y1 = any ? std::max(y1, r.y + r.h) : r.y + r.h;
        any = true;
    };
    for (const graph::Node* n : graph.nodes) take(n);
    for (const graph::Group* g : graph.groups) take(g);
    *bounds = {x0, y0, x1 - x0, y1 - y0};
    return any;
}

// The first time the editor shows a project, all of its nodes and groups
// come into view: the zoom that fits them (at most 1) is set about the
// view's middle and the middle of their bounds, as it will lie at that
// zoom, goes to the middle of the view. Node sizes do not follow the zoom
// exactly (text is measured at whole font sizes), so the next frame, with
// rectangles at the new zoom, centres the bounds once more. This runs after
// "center-graph", which the opening posts, and so decides the view.
void frame_new_project(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph, Project& project) {
    if (!state.panel) return;
    const Rect v = state.view_rect;
    const std::array<int32_t, 2> middle{v.x + v.w / 2, v.y + v.h / 2};
    auto& scroll = state.panel->scroll;
    Rect b;
    // The second pass of the framing. It has to stand before the `graph_view_framed` return,
    // because by this frame the project is already marked as framed. The flag is cleared first, so
    // the correction happens once.
    if (state.recentre_framed_graph) {
        state.recentre_framed_graph = false;
        if (graph_screen_bounds(state, graph, &b)) {
            scroll[0] += b.x + b.w / 2 - middle[0];
            scroll[1] += b.y + b.h / 2 - middle[1];
            state.panel->scroll_target = scroll;
        }
    }
    if (project.graph_view_framed) return;
    if (v.w <= 0 || v.h <= 0) return; // not laid out yet
    // Set before the bounds are asked for, so an empty project counts as framed too, and nodes
    // added to it later do not make the view jump.
    project.graph_view_framed = true;
    if (!graph_screen_bounds(state, graph, &b)) return;
    const int32_t margin = qui2::resolve_unit(ctx, GRAPH_FRAME_MARGIN);
    const double z = graph_fit_zoom({b.w, b.h}, state.zoom, {v.w, v.h}, margin);
    const std::array<int32_t, 2> origin = state.content_origin;
    // Relative to the current zoom, not to 1, since the bounds `b` were measured at `state.zoom`.
    const double ratio = z / state.zoom;
    // Zooming about the view's middle scales every point's offset from it
    // by the ratio.
    const Zoom_Step step = zoom_about(state.zoom, z, scroll, {middle[0] - origin[0], middle[1] - origin[1]});
    state.zoom = step.zoom;
    scroll = step.scroll;
    // After the zoom about the middle, the centre of the bounds lies at its old offset times the
    // ratio. With the view's middle at 500, the bounds' at 900 and a ratio of 0.5, the offset of
    // 400 has become 200, which the scroll takes up.
    scroll[0] += int32_t(std::trunc((b.x + b.w / 2 - middle[0]) * ratio));
    scroll[1] += int32_t(std::trunc((b.y + b.h / 2 - middle[1]) * ratio));
    state.panel->scroll_target = scroll;
    // At a ratio of 1 the rectangles do not change, so there is nothing to correct in the next
    // frame.
    state.recentre_framed_graph = ratio != 1.0;
}

// Runs after the graph is drawn, so the centring commands use this frame's rectangles. The
// section's buttons and the key chords both arrive here as posted commands.
void view_commands(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph) {
    if (!state.panel) return;
    if (qui2::shortcut_performed(ctx, "reset-graph-zoom")) {
        const Rect v = state.view_rect;
        const std::array<int32_t, 2> origin = state.content_origin;
        // `zoom_about` measures from the content origin, hence the subtraction: the graph point in
        // the middle of the view stays there while the zoom returns to 1.
        const Zoom_Step z = zoom_about(state.zoom, 1.0, state.panel->scroll,
                                       {v.x + v.w / 2 - origin[0], v.y + v.h / 2 - origin[1]});
        state.zoom = z.zoom;
        state.panel->scroll = state.panel->scroll_target = z.scroll;
    }
    if (qui2::shortcut_performed(ctx, "center-graph")) center_on_nodes(state, graph.nodes);
    if (qui2::shortcut_performed(ctx, "center-graph-on-selection"))
        center_on_nodes(state, get_selected_nodes(state.selection));
    // The panel test comes first on purpose: asking for a command takes its posting, so while
    // another panel is the keyboard target "rename" must not be asked for here.
    if (ctx.io.shortcuts.active_panel == state.panel && qui2::shortcut_performed(ctx, "rename")) {
        const std::vector<graph::Node*> selected = get_selected_nodes(state.selection);
        // Only a single selected node can be renamed; with none or several selected the command
        // has no effect.
        if (selected.size() == 1) {
            state.rename_node = selected[0];
            state.rename_requested = true;
        }
    }
}

// [SECTION] Panel

void zoom_style(qui2::Context& ctx, double zoom) {
    // Changes the shared style in place, so the caller must save it before and restore it after.
    // From here on `style.scale` equals `state.view_scale`.
    qui2::Style& style = ctx.style;
    style.scale *= zoom;
    // Sizes are rounded but never fall below 1: a spacing of 2 at zoom 0.2 would be 0.4 and round
    // to nothing.
    for (int32_t& size : style.sizes) size = std::max<int32_t>(1, int32_t(std::round(size * zoom)));
    // A font needs at least one pixel; sizes are looked up in the font
    // library, so each zoom level's glyphs are rasterised once.
    for (int64_t& size : style.font_sizes) size = std::max<int64_t>(1, int64_t(std::round(double(size) * zoom)));
    qui2::update_fonts(ctx);
}

void deferred_tooltip(qui2::Context& ctx, Ui_Graph_State& state) {
    Ui_Graph_Tooltip& t = state.deferred_tooltip;
    // No id, text, callback or icon means that nothing asked for a tooltip in this frame.
    if (t.id == 0 && t.text.empty() && !t.callback && t.icon.empty()) return;
    // The tooltip calls below take no control as an argument; they go by the last one. Its id and
    // rectangle are therefore set back to those recorded when the tooltip was asked for.
    ctx.last_id = t.id;
    ctx.last_rect = t.rect;
    if (t.callback) {
        // A callback takes precedence over the text. `end_tooltip` is called even when the tooltip
        // did not begin and is told so by `began`, so the two calls stay paired.
        const bool began = qui2::begin_tooltip(ctx, {}, t.immediate, false);
        if (began) t.callback(ctx);
        qui2::end_tooltip(ctx, began);
    } else {
        qui2::tooltip(ctx, t.text, t.icon, t.immediate, false);
    }
    // Emptied after use, so a control has to ask again each frame to keep its tooltip.
    t = {};
}

void graph_tree(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph) {
    qui2::begin_panel(ctx, "#node_graph_tree",
                      Widget_Opt::No_Round_Corners | Widget_Opt::No_Content_Padding | Widget_Opt::Edge_Auto_Scroll);
    qui2::layout_row(ctx, {qui2::Unit(0), qui2::Unit(20)}, {qui2::Unit(0)});
    Rect cell = qui2::layout_next(ctx);
    const int32_t sx = ctx.style.size(Size_Id::Spacing_X);
    // Insets the list by the spacing on both sides; the width stops at 0 in a very narrow split.
    cell.x += sx;
    cell.w = std::max(0, cell.w - 2 * sx);
    qui2::push_layout(ctx, cell);
    qui2::push_size(ctx, Size_Id::Spacing_Y, qui2::Unit(0));
    qui2::reorderable_begin(ctx, "#graph_tree_reorderable");
    for (graph::Node* node : graph.nodes) {
        ui_graph_tree_node(ctx, state, node, 0, ui_graph_search_text());
        qui2::reorderable_item(ctx);
    }
    // The reordering is applied after the loop, because moving elements of `graph.nodes` while it
    // is being walked would skip or repeat nodes. It changes the order of the list only; what
    // covers what in the graph goes by `z_index`.
    qui2::move_element(ctx, &graph.nodes);
    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);
    qui2::end_panel(ctx);
}

// A linear search. An id that no node has gives null, which the callers take as nothing to select
// or to remove.
graph::Node* node_by_id(graph::Graph_Context& graph, uint64_t id) {
    for (graph::Node* n : graph.nodes)
        if (n->id == id) return n;
    return nullptr;
}

// Steps 3 and 4: the selection asked for by another panel, and a single
// selected node moved onto the live record of its id. Both compare the kept
// pointers but never follow them; only then is what no longer exists
// dropped.
void sync_selection(Ui_Graph_State& state, graph::Graph_Context& graph) {
    // `publish_selection` leaves both ids equal at the end of each frame, so a difference here
    // means that something else has set the graph's selected node since. An id without a node then
    // empties the selection.
    if (graph.selected_node_id != state.synced_selected_node_id) {
        state.selection.selected.clear();
        if (graph::Node* n = node_by_id(graph, graph.selected_node_id))
            qui2::select(state.selection, Ui_Graph_Node_Group::of(n));
        state.synced_selected_node_id = graph.selected_node_id;
    }
    const std::vector<graph::Node*> selected = get_selected_nodes(state.selection);
    graph::Node* live = node_by_id(graph, graph.selected_node_id);
    // The same id may now belong to another record, in which case the kept pointer is stale and
    // the selection moves to the live one. If the node is gone, nothing stays selected.
    if (selected.size() == 1 && live != selected[0]) {
        state.selection.selected.clear();
        if (live) qui2::select(state.selection, Ui_Graph_Node_Group::of(live));
    }
    // Last for a reason: run earlier, it would erase the stale pointer from the selection, and the
    // step above could no longer tell that one node was selected.
    ui_graph_forget_removed_items(state, graph);
}

// Steps 7 and 8: resizing keeps the view's centre, and a UI scale change
// keeps the same graph region in view.
void keep_view_on_resize(const qui2::Context& ctx, Ui_Graph_State& state, qui2::Panel& panel, Rect area, bool created) {
    const std::array<int32_t, 2> size{area.w, area.h};
    // On creation there is no earlier size to compare with.
    if (size != state.last_panel_size && !created) {
        for (int k = 0; k < 2; k++) {
            // When the width goes from 800 to 600 the shift is 400 - 300 = 100, and the content at
            // scroll + 400 is still in the middle at scroll + 100 + 300. Each size is halved on
            // its own, so the shifts of many small resizes add up without rounding drift.
            const int32_t shift = state.last_panel_size[k] / 2 - size[k] / 2;
            panel.scroll[k] += shift;
            panel.scroll_target[k] += shift;
        }
    }
    state.last_panel_size = size;
    // This must see the plain UI scale, so it runs before `zoom_style` multiplies it. Going from
    // scale 1 to 1.5 moves a scroll of 200 to 300.
    if (ctx.style.scale != state.last_ui_scale) {
        for (int k = 0; k < 2; k++) {
            panel.scroll[k] = int32_t(std::trunc(panel.scroll[k] * ctx.style.scale / state.last_ui_scale));
            panel.scroll_target[k] = panel.scroll[k];
        }
        state.last_ui_scale = ctx.style.scale;
    }
}

// Step 10.
void draw_dot_grid(qui2::Context& ctx, const qui2::Panel& panel, Rect clip) {
    // Resolved under the zoomed style, so the spacing and the dots grow and shrink with the graph.
    const int32_t S = qui2::resolve_unit(ctx, 14), D = qui2::resolve_unit(ctx, 2);
    const Color dot = ctx.style.color(Color_Id::Grid_Dot);
    // The remainder ties the dots to the content. With a step of 14 and a scroll of 30 the first
    // column starts 2 pixels left of the clip; at 31 it starts 3 left, moving with the nodes. The
    // loops run one step past the far edges to cover this offset.
    const int32_t rx = panel.scroll[0] % S, ry = panel.scroll[1] % S;
    qui2::Draw_List& list = qui2::window_layer(ctx);
    for (int32_t y = clip.y - ry; y < clip.y + S + clip.h; y += S)
        for (int32_t x = clip.x - rx; x < clip.x + S + clip.w; x += S)
            qui2::add_rect(list, {float(x), float(y), float(D), float(D)}, dot);
}

// Step 12: while the search box is active the matching nodes are the
// selection, and a single match is scrolled into the middle.
void select_search_matches(Ui_Graph_State& state, graph::Graph_Context& graph, qui2::Panel& panel, Rect clip) {
    // The selection is rebuilt every frame while the box is active, so an empty search leaves
    // nothing selected.
    state.selection.selected.clear();
    const std::string& search = ui_graph_search_text();
    if (!search.empty())
        for (graph::Node* n : graph.nodes)
            if (qui2::search_match(node_title(n), search).matched)
                qui2::select(state.selection, Ui_Graph_Node_Group::of(n));
    const std::vector<graph::Node*> found = get_selected_nodes(state.selection);
    if (found.size() == 1) {
        const Rect r = ui_graph_rect(state, found[0]);
        // Adds the distance from the clip's middle to the match's centre. The rectangles of this
        // frame keep the old scroll, so the view moves in the next one, where the distance is then
        // 0 and the view rests.
        panel.scroll[0] += (r.x + r.w / 2 - clip.x) - clip.w / 2;
        panel.scroll[1] += (r.y + r.h / 2 - clip.y) - clip.h / 2;
        panel.scroll_target = panel.scroll;
    }
}

// Step 21: the nodes in draw order, each with its outline (the accent when
// selected, blended towards it when hovered, the error colour when
// disabled); a node pressed with the left or right button comes to the top.
void draw_nodes(qui2::Context& ctx, Ui_Graph_State& state, graph::Graph_Context& graph,
                const std::vector<graph::Node*>& order, Rect clip) {
    const qui2::Io& io = ctx.io;
    for (graph::Node* node : order) {
        qui2::layout_push_rect(qui2::get_layout(ctx), ui_graph_rect(state, node));
        const uint16_t bits = ui_graph_node(ctx, state, node);
        // Done for nodes outside the clip as well: `purge_untouched_items` later drops every item
        // that was not updated in this frame, so skipping them would deselect nodes that are
        // merely scrolled out of view.
        qui2::update_item(ctx, state.selection, Ui_Graph_Node_Group::of(node));
        const Rect r = ctx.last_rect;
        Color outline = ctx.style.color(Color_Id::Background);
        if (state.selection.selected.contains(Ui_Graph_Node_Group::of(node))) {
            outline = ctx.style.color(Color_Id::Accent);
        } else {
            if (ctx.hover_id == ctx.last_id) {
                const Color a = ctx.style.color(Color_Id::Accent);
                // Seven parts of the first colour to three of the second: 100 and 200 give 130.
                auto blend = [](uint8_t x, uint8_t y) { return uint8_t(std::trunc(0.7 * x + 0.3 * y)); };
                outline = {blend(outline.r, a.r), blend(outline.g, a.g), blend(outline.b, a.b), blend(outline.a, a.a)};
            }
            if (node->disabled) outline = ctx.style.color(Color_Id::Error);
        }
        // Only the outline is skipped for a node out of view.
        if (qui2::rects_overlap(r, clip)) {
            const int32_t radius = ctx.style.size(Size_Id::Corner_Radius2);
            qui2::add_rect_rounded_outline(qui2::window_layer(ctx), {float(r.x), float(r.y), float(r.w), float(r.h)},
                                           outline, r.w > 0 && r.h > 0 ? float(2.0 * radius / std::min(r.w, r.h)) : 0.f,
                                           float(ctx.style.scale));
        }
        const qui2::Mouse_Buttons right = qui2::bit(qui2::Mouse_Button::Right);
        // The draw order was sorted before this loop, so the raised node comes to the top in the
        // next frame.
        if ((bits & uint16_t(Control_Result::Activate)) && (io.mouse_pressed == LEFT || io.mouse_pressed == right))
            node->z_index = ++graph.top_z_index;
        if (node->info) add_onboarding_rect_rect("graph/nodes/" + node->info->label, r, true);
    }
}

// Steps 24 and 25: the drag state; a drag that starts takes the selected
// nodes and comment groups with the groups and nodes inside them.
void begin_item_drag(const qui2::Io& io, Ui_Graph_State& state, graph::Graph_Context& graph) {
    const bool was_dragging = state.selection.item_drag;
    // A click on an item becomes a drag once the mouse's drag protection is lifted. The next line
    // runs after it, so a button released in the same frame still ends the drag.
    if (state.selection.item_clicked && !io.mouse_drag_protection) state.selection.item_drag = true;
    if (io.mouse_down != LEFT) state.selection.item_clicked = state.selection.item_drag = false;
    // The items are gathered once, when the drag starts. Gathering them every frame would make a
    // moving group pick up each node it passes over.
    if (!state.selection.item_drag || was_dragging) return;
    state.drag_items.clear();
    for (graph::Node* n : get_selected_nodes(state.selection)) state.drag_items[Ui_Graph_Node_Group::of(n)] = true;
    std::vector<graph::Group*> groups;
    for (void* g : get_selected_items_of_type(state.selection, 2)) {
        groups.push_back(static_cast<graph::Group*>(g));
        for (graph::Group* inner : ui_graph_get_groups_in_group(graph, state, static_cast<graph::Group*>(g)))
            groups.push_back(inner);
    }
    // `groups` may hold a group twice, and a node may be both selected and inside several groups.
    // As `drag_items` is keyed by item, each is entered once and so moves only once per frame.
    for (graph::Group* g : groups) {
        state.drag_items[Ui_Graph_Node_Group::of(g)] = true;
        for (graph::Node* n : ui_graph_get_nodes_in_group(graph, state, g)) state.drag_items[Ui_Graph_Node_Group::of(n)] = true;
    }
}

// Step 26: a bar above every node whose export is under way.
void draw_export_progress(qui2::Context& ctx, const Ui_Graph_State& state, const std::vector<graph::Node*>& order) {
    for (graph::Node* node : order) {
        // Exactly 0 and exactly 1 mean that no export is running, so neither draws a bar.
        if (node->export_progress == 0 || node->export_progress == 1) continue;
        const int32_t h = qui2::resolve_unit(ctx, 4);
        const Rect r = ui_graph_rect(state, node);
        const float radius = float(ctx.style.size(Size_Id::Corner_Radius));
        Color back = ctx.style.color(Color_Id::Text);
        back.a = uint8_t(back.a * 0.2);
        // The bar sits one bar height above the node: with h = 4 it covers y - 8 to y - 4.
        const Rect bar{r.x, r.y - 2 * h, r.w, h};
        const float rounding = bar.w > 0 && bar.h > 0 ? 2 * radius / float(std::min(bar.w, bar.h)) : 0.f;
        qui2::draw_rect_rounded(ctx, bar, back, rounding, qui2::ALL_CORNERS);
        qui2::draw_rect_rounded(ctx, {bar.x, bar.y, int32_t(std::trunc(node->export_progress * r.w)), h},
                                ctx.style.color(Color_Id::Success), rounding, qui2::ALL_CORNERS);
    }
}

// Step 27: the dragged items follow the mouse, in graph units.
void move_dragged_items(const qui2::Io& io, Ui_Graph_State& state) {
    if (!state.selection.item_drag) return;
    // Positions are in graph units, so the pixel movement is divided by the view scale: 30 pixels
    // at a scale of 1.5 move an item by 20. The nodes are already drawn, so the move shows in the
    // next frame.
    const double dx = io.mouse_delta.x / state.view_scale, dy = io.mouse_delta.y / state.view_scale;
    for (const auto& [key, _] : state.drag_items) {
        if (graph::Node* n = key.node()) { n->pos[0] += dx; n->pos[1] += dy; }
        else if (graph::Group* g = key.group()) { g->pos[0] += dx; g->pos[1] += dy; }
    }
}

// Zoom with the wheel about the mouse, measured from the content origin
// (inside the panel's padding), so the graph point under the mouse stays
// exactly there.
void wheel_zoom(const qui2::Io& io, Ui_Graph_State& state, qui2::Panel& panel) {
    const std::array<int32_t, 2> origin = state.content_origin;
    // A wheel delta of 30 multiplies the zoom by 1.1 and one of -30 by 0.9. At -300 and below the
    // factor is 0 or negative, which `zoom_about` clamps to the smallest zoom.
    const Zoom_Step z = zoom_about(state.zoom, (io.scroll_delta.y / 300.0 + 1) * state.zoom, panel.scroll,
                                   {io.mouse_pos.x - origin[0], io.mouse_pos.y - origin[1]});
    state.zoom = z.zoom;
    panel.scroll = panel.scroll_target = z.scroll;
}

// Removals asked for during the frame, now that nothing walks the graph.
void remove_pending_nodes(Ui_Graph_State& state, graph::Graph_Context& graph) {
    if (state.pending_node_deletions.empty()) return;
    // Deletions are queued as ids rather than pointers, so an id queued twice, or one whose node
    // is already gone, finds null and is skipped.
    for (uint64_t id : state.pending_node_deletions)
        if (graph::Node* n = node_by_id(graph, id)) graph::remove_node(&graph, n, true);
    state.pending_node_deletions.clear();
    // Needed before `publish_selection`, which follows the selected pointers.
    ui_graph_forget_removed_items(state, graph);
}

// The active node for the other panels: the selection in the order the
// nodes were selected (those still selected keep their place, newly
// selected ones follow); a single selected node is the graph's selected
// node and comes to the top.
void publish_selection(Ui_Graph_State& state, graph::Graph_Context& graph) {
    const std::vector<graph::Node*> selected = get_selected_nodes(state.selection);
    // With the order A, B, C, deselecting A and selecting D gives B, C, D; selecting A again later
    // puts it at the end.
    std::erase_if(state.selection_order, [&](const graph::Node* n) {
        return !state.selection.selected.contains(Ui_Graph_Node_Group::of(const_cast<graph::Node*>(n)));
    });
    for (graph::Node* n : selected)
        if (std::find(state.selection_order.begin(), state.selection_order.end(), n) == state.selection_order.end())
            state.selection_order.push_back(n);
    std::vector<uint64_t>& ids = ui_state().graph_selected_node_ids;
    ids.clear();
    for (const graph::Node* n : state.selection_order) ids.push_back(n->id);
    // Counts the selected comment groups too, so it can be larger than the list of node ids.
    ui_state().graph_selection_size = state.selection.selected.size();
    uint64_t active = 0;
    if (selected.size() == 1) {
        active = selected[0]->id;
        // Raised only when the node is not on top already; otherwise the counter would climb in
        // every frame the selection lasts.
        if (selected[0]->z_index != graph.top_z_index) selected[0]->z_index = ++graph.top_z_index;
    }
    // With none or several nodes selected the graph's selected id is 0. Writing the same value to
    // the synced id keeps `sync_selection` from taking the editor's own change for a request by
    // another panel.
    graph.selected_node_id = active;
    state.synced_selected_node_id = active;
}

} // namespace

// One frame of the editor. Selection and kept pointers are brought up to date first, since
// everything after follows them. Then the panel opens, rectangles are computed under the zoomed
// style, and groups, links and nodes are drawn and take input. The plain style returns for tooltip
// and menus. Zoom, commands and removals come last, so a single zoom and a stable graph hold
// throughout the drawing, and the resulting selection is published for the other panels.
void ui_graph(qui2::Context& ctx, bool search_active) {
    qprofiler::Cpu_Zone zone("UI: Graph", MV_HERE);
    App_State& app = app_state();
    if (!app.project || !app.project->graph) {
        // The cell is taken even when there is nothing to show, so the caller's layout advances as
        // usual.
        qui2::layout_next(ctx);
        return;
    }
    graph::Graph_Context& graph = *app.project->graph;
    qui2::Io& io = ctx.io;

    // 1. State.
    bool created = false;
    Ui_Graph_State& state = ui_graph_state(ctx, &created);
    if (created) {
        state.zoom = 1.0;
        state.last_ui_scale = 1.0;
        state.hovered_link_distance = NO_HOVERED_LINK;
        qui2::perform_shortcut(ctx, "center-graph");
    }
    state.hovered_group_set = false;
    // 2.
    state.press_fade = std::min((ctx.current_time - io.last_mouse_press_time) / 0.15, 1.0);
    sync_selection(state, graph);

    // 5. Graph tree.
    Config* config = app.config;
    if (config && config->show_graph_tree) {
        // The split comes before the graph area asks for its cell, so the tree takes the first
        // part and the graph the next. A stored share of 0 or less falls back to 0.2.
        qui2::split_view(ctx, "#graph_tree_split", config->graph_tree_split > 0 ? config->graph_tree_split : 0.2, false,
                         &config->graph_tree_split, qui2::Split_Axis::Horizontal);
        graph_tree(ctx, state, graph);
    }

    // 6. The graph area.
    const Rect area = qui2::layout_next(ctx);
    const uint64_t last = ctx.last_id;
    const uint64_t panel_id = qui2::get_id(ctx, "#node_graph");
    ctx.last_id = last;
    qui2::Panel* panel = qui2::get_panel_by_id(ctx, panel_id);
    state.panel = panel;
    keep_view_on_resize(ctx, state, *panel, area, created);
    const Widget_Opt panel_opts = Widget_Opt::Drag_To_Scroll | Widget_Opt::Edge_Auto_Scroll |
                                  Widget_Opt::No_Scrollbar_X | Widget_Opt::No_Scrollbar_Y;
    const std::array<int32_t, 2> scroll_at_begin = panel->scroll;
    qui2::begin_panel_raw(ctx, *panel, panel_id, area, panel_opts);
    const Rect clip = qui2::get_clip_rect(ctx);
    state.view_rect = clip;
    const qui2::Layout& layout = qui2::get_layout(ctx);
    state.body_origin = {layout.body.x, layout.body.y};
    // The layout's body moves with the scroll. Adding back the scroll the panel began with gives a
    // point that stays put while scrolling, from which `zoom_about` measures.
    state.content_origin = {layout.body.x + scroll_at_begin[0], layout.body.y + scroll_at_begin[1]};
    const bool over_area = qui2::mouse_over(ctx, clip);

    // 9. Zoomed style until step 29.
    state.view_scale = state.zoom * ctx.style.scale;
    const qui2::Style saved_style = ctx.style;
    zoom_style(ctx, state.zoom);
    draw_dot_grid(ctx, *panel, clip);
    // 11.
    ui_graph_update_rects_cache(ctx, state, graph);
    // Uses the rectangles just computed, and has to set the selection before the groups and nodes
    // are drawn with it.
    if (search_active) select_search_matches(state, graph, *panel, clip);

    // 13, 14.
    qui2::begin_items(ctx, state.selection);

    // 15, 16. Comment groups.
    bool header_pressed = false;
    // Groups are drawn before links and nodes and so lie beneath them.
    for (graph::Group* group : graph.groups) draw_group(ctx, state, group, &header_pressed);
    // A press in the graph that hits no group header ends the hold of the menus on a group.
    if (io.mouse_pressed != 0 && over_area && !header_pressed) state.menu_group = nullptr;

    // 17. Draw order.
    std::vector<graph::Node*> order = graph.nodes;
    // Lowest first, so that the highest `z_index` is drawn last and covers the rest. The sort
    // works on a copy, which leaves the order of the graph tree alone.
    std::sort(order.begin(), order.end(), [](const graph::Node* a, const graph::Node* b) { return a->z_index < b->z_index; });

    // 18, 19. Links and previews.
    const bool hover_search = over_area && ctx.hover_id == 0 && !state.selection.box_active;
    Link_Hover hover = ui_graph_draw_links(ctx, state, order, hover_search);
    ui_graph_draw_link_previews(ctx, state);
    // 20.
    state.open_output_pin_menu = state.open_input_pin_menu = false;
    // Cleared before the nodes are drawn, so a link target from an earlier frame does not linger;
    // from here on they hold only what this frame sets.
    state.link_target_input = nullptr;
    state.link_target_output = nullptr;

    draw_nodes(ctx, state, graph, order, clip);

    // 22, 23. Box selection; items not drawn leave the selection.
    qui2::selection_box(ctx, &state.selection.box, &state.selection.box_active);
    // Must follow the drawing of all groups and nodes, whose `update_item` calls mark them as
    // present.
    qui2::purge_untouched_items(state.selection);

    begin_item_drag(io, state, graph);
    draw_export_progress(ctx, state, order);
    move_dragged_items(io, state);

    // 28. Link release, cancel, click, double click and pull-off.
    ui_graph_link_interaction(ctx, state, hover);

    // 29, 30. Normal style; the deferred tooltip at normal size.
    ctx.style = saved_style;
    // The fonts follow the style's sizes, so restoring the style alone would leave the zoomed
    // fonts in use.
    qui2::update_fonts(ctx);
    deferred_tooltip(ctx, state);
    if (!state.hovered_group_set) state.hovered_group = nullptr;

    // 31. Menus, then the menu point and the keyboard target.
    ui_graph_menus(ctx, state, graph);
    if (io.mouse_released != 0 && over_area) state.menu_pos = {io.mouse_pos.x, io.mouse_pos.y};
    // Makes the graph the keyboard target, which `view_commands` requires for "rename".
    if (io.mouse_pressed != 0 && over_area) io.shortcuts.active_panel = panel;
    qui2::end_panel(ctx);

    if (io.scroll_delta.y != 0 && over_area) wheel_zoom(io, state, *panel);

    // Commands.
    view_commands(ctx, state, graph);
    frame_new_project(ctx, state, graph, *app.project);
    ui_graph_commands(ctx, state, graph);
    remove_pending_nodes(state, graph);
    publish_selection(state, graph);
}

// [SECTION] Section

void ui_graph_section(qui2::Context& ctx, qui2::panel_tree::Panel_Tree* tree) {
    const qui2::panel_tree::Handle leaf = ui_begin_panel_by_name(ctx, tree, PANEL_GRAPH);
    ui_panel_fullscreen_under_mouse(ctx, FULLSCREEN_GRAPH);
    // Passes the graph's own search command on to the general one, before `begin_section` sets up
    // the search box.
    if (qui2::shortcut_performed(ctx, "search-node-graph")) qui2::perform_shortcut(ctx, "search-section");

    Config* config = app_state().config;
    const bool tree_shown = config && config->show_graph_tree;
    const bool fullscreen = ui_state().fullscreen_panel_id == FULLSCREEN_GRAPH;
    // The positions matter: `r.index` counts along this array, so a button added or moved here
    // needs the cases of the switch below changed to match.
    const qui2::Section_Button buttons[] = {
        {tree_shown ? "graph_tree_active" : "graph_tree", "Toggle graph tree"},
        {"center_view", "Move view to center of nodes"},
        {"center_view_selection", "Move view to center of selected nodes"},
        {"default_zoom", "Reset zoom to default"},
        {fullscreen ? "exit_fullscreen" : "enter_fullscreen", "Toggle panel fullscreen"},
    };
    std::string& search = ui_graph_search_text();
    const qui2::Section_Result r = qui2::begin_section(ctx, "Node Graph", &search, buttons);
    // The section's search box is keyed on the string it edits.
    const uint64_t box_id = (qui2::id_seed(ctx) ^ uint64_t(reinterpret_cast<uintptr_t>(&search))) * qui2::FNV_PRIME;

    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Small)]);
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), "Node Graph", ctx.style.color(Color_Id::Text),
                            qui2::Font_Id::Font, Widget_Opt::None);
    Rect body = qui2::layout_next(ctx);
    const int32_t inset = qui2::resolve_unit(ctx, 0);
    body = {body.x + inset, body.y + inset, std::max(0, body.w - 2 * inset), std::max(0, body.h - 2 * inset)};
    qui2::push_layout(ctx, body);
    qui2::layout_row(ctx, {qui2::Unit(0)}, {qui2::Unit(0)});
    // The small font is for the title only and must be gone before the graph is drawn.
    qui2::pop_font(ctx);

    if (has(r.result, Control_Result::Submit)) {
        switch (r.index) {
        // The index -1 belongs to none of the buttons; it hands this panel's leaf to the tree as
        // the one being dragged. Without a tree nothing happens.
        case -1:
            if (tree) tree->dragged_leaf = leaf;
            break;
        // The buttons post the same commands as the key chords, so each action has one
        // implementation. They are posted before `ui_graph` runs and asks for the view commands.
        case 0: qui2::perform_shortcut(ctx, "toggle-node-graph-tree"); break;
        case 1: qui2::perform_shortcut(ctx, "center-graph"); break;
        case 2: qui2::perform_shortcut(ctx, "center-graph-on-selection"); break;
        case 3: qui2::perform_shortcut(ctx, "reset-graph-zoom"); break;
        case 4: ui_state().fullscreen_panel_id = fullscreen ? FULLSCREEN_NONE : FULLSCREEN_GRAPH; break;
        default: break;
        }
    }

    // While the search box is the active control, its matches replace the selection; once it loses
    // focus the last matches stay selected and can be edited as usual.
    ui_graph(ctx, ctx.active_id == box_id);
    qui2::pop_layout(ctx);
    qui2::end_section(ctx);
}

} // namespace app
