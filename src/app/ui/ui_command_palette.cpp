/*
 * Shows a searchable list in a modal window and acts on the row picked; commands, node parameters
 * and recent projects share one window routine. A palette function first serves its opening
 * command, then, while its window is open, builds a fresh item list, passes it to
 * ui_palette_window and acts on the result in the same frame. Items carry an untyped pointer in
 * data, which the palette that built them casts back, so its target must outlive the pick. Query,
 * selection and open flag live in a Palette_State kept by the GUI context under the palette's
 * name.
 */
#include "app/ui/ui_command_palette.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "app/core/app_state.h"
#include "app/core/config.h"
#include "app/core/project_commands.h"
#include "app/core/ui_state.h"
#include "app/ui/default_shortcuts.h"
#include "app/ui/parameters/ui_parameters.h"
#include "graph/graph.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/renderer/draw.h"
#include "qui2/search.h"
#include "qui2/shortcuts.h"
#include "qui2/textbox.h"
#include "qui2/window.h"

// [SECTION] Matching and selection
// [SECTION] The palette window
// [SECTION] Command palette
// [SECTION] Parameter palette
// [SECTION] Project palette

namespace app {

using qui2::Color_Id;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

// [SECTION] Matching and selection

std::vector<Palette_Match> rank_palette_items(std::span<const Palette_Item> items, std::string_view query) {
    // Matches point into items, so that array must outlive the result.
    std::vector<Palette_Match> matches;
    for (const Palette_Item& item : items) {
        // An empty query keeps all items with score 0, and the stable sort then leaves them in the
        // order given.
        if (query.empty()) {
            matches.push_back({&item, 0, {}});
            continue;
        }
        qui2::Fuzzy_Match_Result m = qui2::fuzzy_match(query, item.label);
        if (m.matched) matches.push_back({&item, m.score, std::move(m.ranges)});
    }
    // Highest score first; items with equal scores stay in the order of the list.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Palette_Match& a, const Palette_Match& b) { return a.score > b.score; });
    return matches;
}

// Moves by one row and wraps: with 5 rows, down from row 4 goes to 0 and up from row 0 goes to 4.
// The flag asks ui_palette_window to bring the row into view when it next draws the list.
void move_palette_selection(Palette_State& state, int64_t match_count, bool down, bool up) {
    if (down) {
        state.selected += 1;
        if (state.selected >= match_count || state.selected < 0) state.selected = 0;
        state.scroll_to_selected = true;
    }
    if (up) {
        state.selected -= 1;
        // Below the first row, or from a selection past the end (the list
        // shrank): the last row; with no rows that is none (-1).
        if (state.selected < 0 || state.selected >= match_count) state.selected = match_count - 1;
        state.scroll_to_selected = true;
    }
}

// [SECTION] The palette window

namespace {

constexpr int32_t PALETTE_WIDTH = 600;
constexpr int32_t PALETTE_HEIGHT = 500;
constexpr int32_t SEARCH_ROW_HEIGHT = 40;
constexpr int32_t ITEM_ROW_HEIGHT = 34;
constexpr int32_t SHORTCUT_COLUMN_WIDTH = 160;
constexpr int32_t LIST_PADDING_X = 30;

bool key_pressed(const qui2::Context& ctx, qui2::Key key) { return ctx.io.key_pressed[size_t(key)]; }

} // namespace

Palette_Result ui_palette_window(qui2::Context& ctx, std::string_view name, std::span<const Palette_Item> items,
                                 std::string_view placeholder) {
    Palette_Result result;
    // The prefix keeps the state's id apart from the window's, which is made from the name alone.
    // Palettes with different names thus keep their own query and selection.
    const std::string state_label = "#palette_state_" + std::string(name);
    Palette_State& state = *qui2::get_state_object<Palette_State>(ctx, qui2::get_id(ctx, state_label)).first;

    const uint64_t window_id = qui2::get_id(ctx, name);
    const qui2::Rect rect{0, 0, qui2::resolve_unit(ctx, PALETTE_WIDTH), qui2::resolve_unit(ctx, PALETTE_HEIGHT)};
    if (qui2::Window* w = qui2::get_window_by_id(ctx, window_id, Widget_Opt::Closed)) {
        // Centred on the main window every frame.
        w->pending_position = true;
        w->pending_anchor = qui2::Anchor::Center;
        w->pending_offset = {0, 0};
        // A modal window dims the rectangle it is given, which is also its
        // default size: the palette takes its size here and gives the whole
        // main window to dim, not a patch of its own size in the corner.
        if (w->rect.w == 0) w->rect = rect;
    }
    // Pushed and popped outside the begin_window branch, so the stack stays balanced when the
    // window is closed.
    qui2::push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Background3));

    const qui2::Rect screen{0, 0, ctx.io.window_size.x, ctx.io.window_size.y};
    const Widget_Opt window_opts = Widget_Opt::Modal | Widget_Opt::Popup | Widget_Opt::Closed | Widget_Opt::No_Title;
    if (qui2::begin_window(ctx, name, screen, window_opts)) {
        qui2::Window& window = qui2::get_current_window(ctx);
        qui2::Font** fonts = ctx.style.fonts.data();
        qui2::push_font(ctx, qui2::Font_Id::Font, fonts[size_t(qui2::Font_Id::Font2)]);
        qui2::push_font(ctx, qui2::Font_Id::Font_Bold, fonts[size_t(qui2::Font_Id::Font2_Bold)]);

        // The search box; it takes the focus on the first frame after opening.
        qui2::layout_row(ctx, {Unit(0)}, {Unit(SEARCH_ROW_HEIGHT)});
        const qui2::Rect search_rect = qui2::layout_next(ctx);
        // The id is made from the state's address, which ties the search box to this palette's own
        // state object.
        const uint64_t search_id = qui2::get_id_ptr(ctx, &state);
        // state.open still holds the value from the end of the last call, so it is false on the
        // first frame. The focus is set before the text box runs, which lets the box see itself as
        // active in that same frame.
        if (!state.open) ctx.active_id = search_id;
        const qui2::Control_Result search = qui2::textbox_raw(
            ctx, search_id, search_rect, &state.query, placeholder,
            Widget_Opt::Update_On_Change | Widget_Opt::Search_Icon | Widget_Opt::Clear_Icon);
        const bool changed = qui2::has(search, qui2::Control_Result::Change);
        const bool submitted = qui2::has(search, qui2::Control_Result::Submit);

        // Ranked after the text box has run, so the list answers a keystroke in the frame it
        // arrives.
        const std::vector<Palette_Match> matches = rank_palette_items(items, state.query);

        // The clear background is needed only while the panel begins, and is popped right after;
        // the three sizes stay pushed until the list is done.
        qui2::push_color(ctx, Color_Id::Background, qui2::Color{0, 0, 0, 0});
        qui2::push_size(ctx, Size_Id::Content_Padding_Y, Unit(0));
        qui2::push_size(ctx, Size_Id::Content_Padding_X, Unit(LIST_PADDING_X));
        qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
        qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
        qui2::begin_panel(ctx, "#items", Widget_Opt::No_Scrollbar_X);
        qui2::Panel& list = qui2::get_current_panel(ctx);
        // A changed query gives a new list, so selection and scroll go back to the top. Both
        // scroll values are set, or the list would glide from its old place.
        if (changed) {
            state.selected = 0;
            list.scroll[1] = list.scroll_target[1] = 0;
        }
        qui2::pop_color(ctx);

        bool scroll_pending = false;
        int32_t scroll_to = 0;
        const qui2::Rect view = qui2::get_clip_rect(ctx);
        const int32_t shortcut_width = qui2::resolve_unit(ctx, SHORTCUT_COLUMN_WIDTH);
        for (size_t i = 0; i < matches.size(); i++) {
            const Palette_Match& match = matches[i];
            // The row number goes into the id, because two rows may carry the same label.
            qui2::push_id(ctx, std::to_string(i));
            qui2::layout_row(ctx, {Unit(0)}, {Unit(ITEM_ROW_HEIGHT)});
            const bool is_selected = int64_t(i) == state.selected;
            // The highlight is drawn before the row's text, which would otherwise be covered.
            if (is_selected) {
                const qui2::Rect visible = qui2::layout_next_visible(ctx);
                if (visible.h > 0) qui2::draw_rect(ctx, visible, ctx.style.color(Color_Id::Selected));
            }
            const qui2::Control row = qui2::get_control(ctx, match.item->label, Widget_Opt::Hand_Cursor);
            if (is_selected && state.scroll_to_selected) {
                if (row.rect.y < view.y) {
                    // A row at y 80 in a view starting at 100 is 20 px too high: a scroll of 200
                    // becomes 180.
                    scroll_to = list.scroll[1] - (view.y - row.rect.y);
                    scroll_pending = true;
                } else if (row.rect.y + row.rect.h > view.y + view.h) {
                    // A row ending at 640 in a view ending at 600 is 40 px too low: a scroll of
                    // 200 becomes 240.
                    scroll_to = list.scroll[1] + (row.rect.y + row.rect.h - (view.y + view.h));
                    scroll_pending = true;
                }
                // Cleared even if the row was in view already, so that a later scroll by hand
                // isn't pulled back to the selection.
                state.scroll_to_selected = false;
            }
            const bool hovered = qui2::has(row.result, qui2::Control_Result::Hover_Enter);
            // Hovering selects only while the mouse moves. Otherwise a resting pointer would take
            // the selection back from the arrow keys.
            if (hovered && ctx.io.mouse_delta != qui2::Vec2i{0, 0}) state.selected = int64_t(i);

            qui2::Rect label_rect = row.rect;
            if (!match.item->shortcut.empty()) {
                // The label gives up the shortcut column only in rows that have a shortcut, and
                // its width never falls below 0.
                label_rect.w = std::max(0, row.rect.w - shortcut_width);
                const qui2::Rect shortcut_rect{row.rect.x + row.rect.w - shortcut_width, row.rect.y, shortcut_width,
                                               row.rect.h};
                qui2::draw_control_text(ctx, shortcut_rect, match.item->shortcut, ctx.style.color(Color_Id::Text_Dim),
                                        qui2::Font_Id::Font, Widget_Opt::Text_Align_Right);
            }
            qui2::draw_control_frame_text(ctx, label_rect, match.item->label, match.ranges, Widget_Opt::None);

            const bool clicked = qui2::has(row.result, qui2::Control_Result::Click);
            // A click picks its own row, a submit in the search box the selected one. The first
            // pick in a frame stands, and with no matches a submit does nothing.
            if (!result.chosen && (clicked || (submitted && int64_t(i) == state.selected))) {
                // The loop goes on after a pick, so the remaining rows are drawn and the pushes of
                // this frame are still popped.
                window.open = false;
                result = {*match.item, true};
            }
            qui2::pop_id(ctx);
        }
        qui2::end_panel(ctx);
        if (scroll_pending) list.scroll[1] = list.scroll_target[1] = std::max(0, scroll_to);

        // Handled after the rows, so the new selection is drawn from the next frame on, and a
        // submit in this frame picks the row that was highlighted.
        move_palette_selection(state, int64_t(matches.size()), key_pressed(ctx, qui2::Key::Down),
                               key_pressed(ctx, qui2::Key::Up));
        // Closes the palette only if no control is active at this point, the search box included.
        if (key_pressed(ctx, qui2::Key::Escape) && ctx.active_id == 0) window.open = false;

        qui2::pop_size(ctx);
        qui2::pop_size(ctx);
        qui2::pop_size(ctx);
        qui2::pop_font(ctx);
        qui2::pop_font(ctx);
        qui2::end_window(ctx);
    }
    // Looked up again, since the window may not have existed before begin_window. The flag stored
    // here tells the next call whether that is the first frame after opening.
    qui2::Window* w = qui2::get_window_by_id(ctx, window_id, Widget_Opt::Closed);
    state.open = w && w->open;
    qui2::pop_color(ctx);
    return result;
}

// [SECTION] Command palette

std::vector<Palette_Item> command_palette_items(const qui2::Context& ctx, bool debug) {
    std::vector<Palette_Item> items;
    std::unordered_set<std::string_view> seen;
    auto add = [&](const std::string_view& command) {
        // The palette doesn't offer itself, and "toggle-debug" is listed only when debug is set.
        if (command == "open-command-palette" || (command == "toggle-debug" && !debug)) return;
        if (const Command_Entry* entry = find_command(command); entry && entry->internal) return;
        // A command listed in several rows, or in both tables, gets one item, at the place where
        // it was first met.
        if (!seen.insert(command).second) return;
        Palette_Item item;
        item.label = qui2::get_command_label(ctx, command);
        item.shortcut = qui2::command_chord_text(ctx.io.shortcuts, command);
        // Points at the table's own string_view, which ui_command_palette_window reads back after
        // the pick. This is why add takes a reference and both loops bind their rows by reference.
        item.data = &command;
        items.push_back(std::move(item));
    };
    for (const Default_Shortcut& row : default_shortcuts) add(row.command);
    // The commands without a default chord, which no menu shows either:
    // only here can they be found (config.ini may bind them); the
    // program's internal ones are left out.
    for (const Command_Entry& entry : command_index) add(entry.command);
    return items;
}

namespace {

// A palette's opening command, served where the palette is drawn.
void serve_open_command(qui2::Context& ctx, std::string_view command, std::string_view window) {
    // Only records a request by window name; the caller's check of w->open decides whether the
    // palette is drawn in this frame.
    if (qui2::shortcut_performed(ctx, command)) ui_state().window_open_request = std::string(window);
}

} // namespace

void ui_command_palette_window(qui2::Context& ctx) {
    // Must come before the early return below, or a closed palette could not be opened by its
    // command.
    serve_open_command(ctx, "open-command-palette", COMMAND_PALETTE_NAME);
    qui2::Window* w = qui2::get_window_by_id(ctx, qui2::get_id(ctx, COMMAND_PALETTE_NAME), Widget_Opt::Closed);
    if (!w || !w->open) return;
    const Config* config = app_state().config;
    const std::vector<Palette_Item> items = command_palette_items(ctx, config && config->debug);
    const Palette_Result pick = ui_palette_window(ctx, COMMAND_PALETTE_NAME, items, "Search Commands");
    if (pick.chosen) qui2::perform_shortcut(ctx, *static_cast<const std::string_view*>(pick.item.data));
}

// [SECTION] Parameter palette

namespace {

// The node's own label wins over the one of its type; with neither the name is empty.
std::string node_display_name(const graph::Node& node) {
    if (!node.label.empty()) return node.label;
    return node.info ? node.info->label : std::string();
}

constexpr std::string_view PATH_SEPARATOR = " \u203A ";

} // namespace

// The items' data points into records, so the caller must keep that vector alive and unchanged
// until the pick has been applied.
std::vector<Palette_Item> parameter_palette_items(graph::Graph_Context& graph, std::vector<Parameter_Pick>& records) {
    struct Pending {
        std::string label;
        Parameter_Pick pick;
    };
    std::vector<Pending> pending;
    for (graph::Node* node : graph.nodes) {
        if (!node || !node->info) continue;
        const std::string name = node_display_name(*node);
        // The node gets a row of its own; -1 marks a pick without a parameter, which
        // apply_parameter_pick tests for.
        pending.push_back({name, {node, -1}});
        for (const std::string& tab : graph::get_node_tabs(node)) {
            for (const std::string& parameter : graph::get_node_parameters(node, tab)) {
                auto found = node->info->parameter_name_map.find(parameter);
                // Names missing from the type's map, or mapped to an index outside its parameters,
                // get no row.
                if (found == node->info->parameter_name_map.end()) continue;
                const int64_t index = found->second;
                if (index < 0 || size_t(index) >= node->info->parameters.size()) continue;
                auto override_label = node->parameter_label_overrides.find(index);
                const std::string& label = override_label != node->parameter_label_overrides.end()
                                               ? override_label->second
                                               : node->info->parameters[size_t(index)].label;
                // A node "Emitter" with tab "Shape" and label "Radius" gives "Emitter › Shape ›
                // Radius"; with an empty tab name that part and its separator are left out.
                std::string text = name;
                text += PATH_SEPARATOR;
                if (!tab.empty()) {
                    text += tab;
                    text += PATH_SEPARATOR;
                }
                text += label;
                pending.push_back({std::move(text), {node, index}});
            }
        }
    }
    // The records are placed first so the items' pointers stay valid.
    records.clear();
    records.reserve(pending.size());
    for (const Pending& p : pending) records.push_back(p.pick);
    std::vector<Palette_Item> items;
    items.reserve(pending.size());
    for (size_t i = 0; i < pending.size(); i++) items.push_back({std::move(pending[i].label), {}, &records[i]});
    return items;
}

void apply_parameter_pick(qui2::Context& ctx, graph::Graph_Context& graph, const Parameter_Pick& pick) {
    // A pick without a node clears the selection by setting the id to 0.
    graph.selected_node_id = pick.node ? pick.node->id : 0;
    // Brings the node to the front: with a top of 7 and a node at 3, both become 8. A node already
    // at the top is left alone, so repeated picks don't raise the counter.
    if (pick.node && pick.node->z_index != graph.top_z_index) {
        graph.top_z_index += 1;
        pick.node->z_index = graph.top_z_index;
    }
    // Picking the node alone leaves the current highlight as it is.
    if (pick.parameter >= 0) parameter_highlight = {true, pick.parameter, ctx.current_time};
    qui2::perform_shortcut(ctx, "switch-tab-to-parameters");
}

void ui_parameter_palette_window(qui2::Context& ctx) {
    serve_open_command(ctx, "open-parameter-palette", PARAMETER_PALETTE_NAME);
    qui2::Window* w = qui2::get_window_by_id(ctx, qui2::get_id(ctx, PARAMETER_PALETTE_NAME), Widget_Opt::Closed);
    if (!w || !w->open) return;
    App_State& app = app_state();
    // Without a graph there is nothing to list, so the palette closes instead of showing an empty
    // window.
    if (!app.project || !app.project->graph) {
        w->open = false;
        return;
    }
    // Declared here so that it outlives both the items and the pick that point into it.
    std::vector<Parameter_Pick> records;
    const std::vector<Palette_Item> items = parameter_palette_items(*app.project->graph, records);
    const Palette_Result pick = ui_palette_window(ctx, PARAMETER_PALETTE_NAME, items, "Search Node Parameters");
    if (pick.chosen) apply_parameter_pick(ctx, *app.project->graph, *static_cast<const Parameter_Pick*>(pick.item.data));
}

// [SECTION] Project palette

std::string_view path_file_name(std::string_view path) {
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    // Both kinds of slash count as separators. "work/fire/" has lost its trailing slash by now and
    // gives "fire"; a path without a separator is returned whole.
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::vector<Palette_Item> project_palette_items(const Config& config) {
    std::vector<Palette_Item> items;
    // Walks the list from its end, so the last entry becomes the first row. Rows show the file
    // name alone, while data points at the full path inside config and holds only as long as that
    // list is unchanged.
    for (auto it = config.recent_projects.rbegin(); it != config.recent_projects.rend(); ++it)
        items.push_back({std::string(path_file_name(*it)), {}, &*it});
    return items;
}

void ui_project_palette_window(qui2::Context& ctx) {
    serve_open_command(ctx, "open-project-palette", PROJECT_PALETTE_NAME);
    qui2::Window* w = qui2::get_window_by_id(ctx, qui2::get_id(ctx, PROJECT_PALETTE_NAME), Widget_Opt::Closed);
    if (!w || !w->open) return;
    App_State& app = app_state();
    if (!app.config) return;
    const std::vector<Palette_Item> items = project_palette_items(*app.config);
    const Palette_Result pick = ui_palette_window(ctx, PROJECT_PALETTE_NAME, items, "Search Recent Projects");
    // A copy: opening the project reorders the recent list the item points into.
    if (pick.chosen) open_project(app, std::string(*static_cast<const std::string*>(pick.item.data)));
}

} // namespace app
