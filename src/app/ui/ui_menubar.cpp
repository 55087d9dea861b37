/*
 * Draws the bar along the top of the main window, with the logo, the home button, the menus, the
 * centred project title, the notes and update buttons and the window controls, and acts on clicks
 * in the same pass. ui_menu_bar lays out the cells from left to right, and each helper takes its
 * own cell from the shared layout, so the order of calls decides where things land. Menu items
 * mostly run named commands or write a window title into `ui_state().window_open_request`. Popup
 * windows keep their open state between frames, which menus and menu_bar_menu read and change to
 * toggle or switch menus.
 */
#include "app/ui/ui_menubar.h"

#include <SDL2/SDL.h>
#include <algorithm>

#include "app/core/app_state.h"
#include "app/core/config.h"
#include "app/core/project.h"
#include "app/core/project_commands.h"
#include "app/core/ui_state.h"
#include "app/core/update.h"
#include "app/ui/timeline/ui_timeline.h"
#include "app/ui/ui_command_palette.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/formatted_text.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using qui2::Color_Id;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

namespace {

constexpr Widget_Opt ITEM_OPTIONS = Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners;
// The menu widths are unscaled and go through resolve_unit before use. The File menu treats its
// width as a minimum.
constexpr int32_t FILE_MENU_WIDTH = 190;
constexpr int32_t MENU_WIDTH = 150;
constexpr int32_t RECENT_MENU_MIN_WIDTH = 90;

// The width of the Recent Projects submenu as the previous frame measured
// it, in pixels.
int32_t recent_menu_width = 0;

// Submit is one bit of the result, so it is tested with `has` and not by equality. The window
// controls test Click instead.
bool chosen(qui2::Control_Result r) { return qui2::has(r, qui2::Control_Result::Submit); }

bool item(qui2::Context& ctx, std::string_view label) { return chosen(qui2::menu_item(ctx, label, {}, {}, ITEM_OPTIONS)); }

// The label is looked up from the command's name. The result is dropped because menu_item_command
// runs the command itself; `extra` is how the Edit menu passes No_Interact.
void command_item(qui2::Context& ctx, std::string_view command, Widget_Opt extra = Widget_Opt::None) {
    qui2::menu_item_command(ctx, command, qui2::get_command_label(ctx, command), {}, ITEM_OPTIONS | extra);
}

// The submenu sizes itself over two frames: the row uses the width measured last time, while the
// loop measures the labels again for the next frame. While the submenu is closed, the early return
// keeps the last measurement.
void recent_projects_menu(qui2::Context& ctx, App_State& app) {
    Config& config = *app.config;
    if (config.recent_projects.empty()) return;
    if (!qui2::begin_submenu(ctx, "Recent Projects...", {})) return;
    // A negative Unit carries a width already in pixels. Before the first measurement the width is
    // 0, and the max makes it 1, since Unit(0) means a cell that fills the row.
    qui2::layout_row(ctx, {Unit(-std::max(recent_menu_width, 1))}, {}, true);
    // Restarts from the minimum after the row has used the old value, so the menu can also shrink
    // when a long name leaves the list.
    recent_menu_width = qui2::resolve_unit(ctx, Unit(RECENT_MENU_MIN_WIDTH));
    qui2::Font& font = *ctx.style.fonts[size_t(qui2::Font_Id::Font)];
    const int32_t pad = ctx.style.size(Size_Id::Padding_X);
    // A copy, not a reference into the list, so the path outlives the change that opening makes to
    // that list.
    std::string to_open;
    const std::vector<std::string>& paths = config.recent_projects;
    const size_t shown = std::min(paths.size(), RECENT_MENU_ENTRIES);
    for (size_t k = 0; k < shown; k++) {
        // Walks from the back, so the last entry comes first: with 12 paths, k = 0 takes index 11
        // and k = 1 takes index 10.
        const std::string& path = paths[paths.size() - 1 - k];
        // The full path goes into the id, so two projects with the same file name in different
        // folders remain separate items.
        qui2::push_id(ctx, path);
        const std::string_view label = path_file_name(path);
        if (chosen(qui2::menu_item(ctx, label, {}, {}, ITEM_OPTIONS | Widget_Opt::No_Ellipses))) to_open = path;
        recent_menu_width = std::max(recent_menu_width, qui2::get_text_width(label, font) + 2 * pad);
        qui2::pop_id(ctx);
    }
    qui2::end_popup(ctx, true);
    // Opened after the list: opening edits the recent-projects list.
    if (!to_open.empty()) open_project(app, to_open);
}

struct File_Item {
    std::string_view command;
    std::string_view label;
};
// In menu order; Recent Projects follows the first two.
constexpr File_Item FILE_ITEMS[] = {{"project-new", "New Project"},
                                    {"project-open", "Open Project..."},
                                    {"project-save", "Save"},
                                    {"project-save-as", "Save As..."},
                                    {"project-increment-and-save", "Increment and Save"},
                                    {"quit", "Quit"}};

// FILE_MENU_WIDTH, or wider when a label and its chord need more, so that
// neither runs into the other.
int32_t file_menu_width(qui2::Context& ctx) {
    // An item needs the sum of its bold label and its chord: if the minimum resolves to 190 and a
    // label of 150 has a chord of 60, the menu becomes 210 wide. Items without a chord are skipped
    // and never widen it.
    int32_t width = qui2::resolve_unit(ctx, Unit(FILE_MENU_WIDTH));
    for (const File_Item& item : FILE_ITEMS) {
        const std::string chord = qui2::command_chord_text(ctx.io.shortcuts, item.command);
        if (chord.empty()) continue;
        width = std::max(width, qui2::control_text_width(ctx, item.label, qui2::Font_Id::Font_Bold) +
                                    qui2::control_text_width(ctx, chord, qui2::Font_Id::Font));
    }
    return width;
}

// Each item shows its command's chord, as Edit and Simulation do.
void file_menu(qui2::Context& ctx, App_State& app) {
    for (size_t k = 0; k < std::size(FILE_ITEMS); k++) {
        qui2::menu_item_command(ctx, FILE_ITEMS[k].command, FILE_ITEMS[k].label, {}, ITEM_OPTIONS);
        // Index 1 is "Open Project...". Adding or moving entries before it means changing this
        // number too.
        if (k == 1) recent_projects_menu(ctx, app);
    }
}

// `current` is an index into the undo entries. With 3 entries, current 2 allows undo but not redo,
// and current 0 allows redo but not undo. Without a project both values are 0 and both items are
// disabled.
void edit_menu(qui2::Context& ctx, App_State& app) {
    const Undo_Context* undo = app.project ? &app.project->undo : nullptr;
    const int64_t current = undo ? undo->current : 0;
    // Signed on purpose: with no entries, count - 1 must be -1, whereas an unsigned size would
    // wrap to a huge value and enable redo.
    const int64_t count = undo ? int64_t(undo->entries.size()) : 0;
    command_item(ctx, "undo", current > 0 ? Widget_Opt::None : Widget_Opt::No_Interact);
    command_item(ctx, "redo", current < count - 1 ? Widget_Opt::None : Widget_Opt::No_Interact);
    // Delete, Cut and Copy act on selected nodes, groups or timeline keys.
    const bool selection =
        ui_state().graph_selection_size > 0 || !get_timeline_context(ctx).key_selection.selected.empty();
    for (std::string_view command : {"delete", "cut", "copy"})
        command_item(ctx, command, selection ? Widget_Opt::None : Widget_Opt::No_Interact);
    // Paste stays enabled whatever is selected, since it needs no selection.
    command_item(ctx, "paste");
}

void simulation_menu(qui2::Context& ctx, const App_State& app) {
    for (std::string_view command : {"hard-reset", "reset", "step-once"}) command_item(ctx, command);
    // The item says what it does now.
    const bool playing = app.project && app.project->playing;
    // Both labels run the same "pause" command; only the text follows the state. Without a project
    // it reads "Play".
    qui2::menu_item_command(ctx, "pause", playing ? "Pause" : "Play", {}, ITEM_OPTIONS);
}

// The request holds a single title, so a later write replaces an earlier one. The text must match
// the title of the window to open.
void settings_menu(qui2::Context& ctx) {
    if (item(ctx, "Project Settings...")) ui_state().window_open_request = "Project Settings";
    if (item(ctx, "Preferences...")) ui_state().window_open_request = "Preferences";
}

// Decides both the About menu's item and the notes button in the bar, so the two appear and vanish
// together.
bool has_notes(const App_State& app) { return app.project && !app.project->settings.notes_text.empty(); }

void about_menu(qui2::Context& ctx, App_State& app) {
    if (menu_item_link(ctx, WEB_SITE_LABEL)) open_web_page(ctx, WEB_SITE_URL);
    if (item(ctx, "Release Notes...")) ui_state().window_open_request = "Release Notes";
    if (has_notes(app) && item(ctx, "Project Notes...")) ui_state().window_open_request = "Project Notes";
    if (item(ctx, "About...")) ui_state().window_open_request = "About";
}

void help_menu(qui2::Context& ctx) {
    if (menu_item_link(ctx, "Documentation...")) open_web_page(ctx, DOCUMENTATION_URL);
    // Only turns the panel on; choosing the item again while the panel is showing does not hide
    // it.
    if (item(ctx, "Guided Tour...")) ui_state().show_onboarding_panel = true;
}

// The window of a menu of the bar; null before it was first opened.
qui2::Window* menu_window(qui2::Context& ctx, std::string_view title) {
    // Looking up the id must not disturb `last_id`, which other code reads as the id of the widget
    // just drawn.
    const uint64_t last = ctx.last_id;
    qui2::Window* w = qui2::get_window_by_id(ctx, qui2::get_id(ctx, title), Widget_Opt::Closed);
    ctx.last_id = last;
    return w;
}

void menus(qui2::Context& ctx, App_State& app) {
    struct Menu {
        const char* title;
        int32_t width;
    };
    // The position in this list selects the case in the switch below, so reordering or inserting a
    // menu means renumbering the cases. Each title is also the id of its button and its popup.
    static constexpr Menu list[] = {{"File", FILE_MENU_WIDTH}, {"Edit", MENU_WIDTH},  {"Simulation", MENU_WIDTH},
                                    {"Settings", MENU_WIDTH},  {"About", MENU_WIDTH}, {"Help", MENU_WIDTH}};
    qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    // While one menu is open, the pointer on another title opens that one
    // instead.
    qui2::Window* open_menu = nullptr;
    // Found before any title is drawn, because a click handled in the loop below can open or close
    // a popup.
    for (const Menu& m : list)
        if (qui2::Window* w = menu_window(ctx, m.title); w && w->open) open_menu = w;
    for (size_t k = 0; k < std::size(list); k++) {
        menu_bar_menu(ctx, list[k].title);
        // Looked up after menu_bar_menu, since a click there may just have opened the popup. It is
        // null for a menu never opened, which still counts as different from the open one.
        qui2::Window* w = menu_window(ctx, list[k].title);
        const uint64_t head = qui2::get_id(ctx, list[k].title);
        // With File open and the pointer on Edit, `open_menu` is File's window and `hover_id` is
        // Edit's id, so File closes and Edit opens. `open_menu` then moves to Edit, so the titles
        // still to come compare against the new menu. With no menu open, hovering does nothing.
        if (open_menu && open_menu != w && ctx.hover_id == head) {
            open_menu->open = false;
            qui2::open_popup_at_mouse(ctx, list[k].title);
            open_menu = menu_window(ctx, list[k].title);
        }
        const bool open = qui2::open_popup(ctx, list[k].title);
        if (open) {
            const int32_t width = k == 0 ? file_menu_width(ctx) : qui2::resolve_unit(ctx, Unit(list[k].width));
            qui2::layout_row(ctx, {Unit(-width)}, {}, true);
            switch (k) {
            case 0: file_menu(ctx, app); break;
            case 1: edit_menu(ctx, app); break;
            case 2: simulation_menu(ctx, app); break;
            case 3: settings_menu(ctx); break;
            case 4: about_menu(ctx, app); break;
            case 5: help_menu(ctx); break;
            }
        }
        // Called for closed menus too, with the flag telling which case it is.
        qui2::end_popup(ctx, open);
    }
    qui2::pop_size(ctx);
}

// Centred over the whole window, not over what the menus leave.
void title(qui2::Context& ctx, const Project& project, qui2::Rect bar) {
    const Project_Title t = project_title(project);
    if (!t.shown) return;
    qui2::Font& font = *ctx.style.fonts[size_t(qui2::Font_Id::Font)];
    const int32_t width = qui2::get_text_width(t.name, font);
    // Only the name is centred, so it does not shift when the edited suffix appears. In a window
    // 1000 wide, a name of 200 starts at 400.
    const int32_t x = (ctx.io.window_size.x - width) / 2;
    const int32_t pad = ctx.style.size(Size_Id::Padding_X);
    // draw_control_text starts Padding_X into its rectangle.
    qui2::draw_control_text(ctx, {x - pad, bar.y, width + 2 * pad, bar.h}, t.name, ctx.style.color(Color_Id::Text_Dim),
                            qui2::Font_Id::Font, Widget_Opt::No_Ellipses);
    if (!t.edited) return;
    const std::string_view suffix = " (Edited)";
    const int32_t suffix_width = qui2::get_text_width(suffix, font);
    // Starts one padding before the end of the name, so the text itself follows directly: for a
    // name from 400 to 600, the suffix is drawn from 600.
    qui2::draw_control_text(ctx, {x + width - pad, bar.y, suffix_width + 2 * pad, bar.h}, suffix,
                            ctx.style.color(Color_Id::Dimmer), qui2::Font_Id::Font, Widget_Opt::No_Ellipses);
}

void update_notice(qui2::Context& ctx, App_State& app) {
    // Puts the bold font in the regular font's slot, so the button, which draws with the regular
    // one, comes out bold. The pops below undo the pushes in reverse order.
    qui2::push_font(ctx, qui2::Font_Id::Font, ctx.style.fonts[size_t(qui2::Font_Id::Font_Bold)]);
    qui2::push_color(ctx, Color_Id::Widget, ctx.style.color(Color_Id::Accent));
    // Whole: in bold the label is a little wider than the cell less its
    // padding, and "Update Avail..." would not say what it offers.
    const bool clicked =
        chosen(qui2::button(ctx, "Update Available", {},
                            Widget_Opt::Hand_Cursor | Widget_Opt::Text_Align_Center | Widget_Opt::No_Ellipses));
    qui2::tooltip(ctx, "Click to update Mirevale", {}, false, false);
    qui2::pop_color(ctx);
    qui2::pop_font(ctx);
    // With unsaved changes the save prompt comes first.
    if (clicked) replace_project_after_asking(app, on_run_updater);
}

// Without a platform the buttons are still drawn and keep their cells, but minimize and maximize
// do nothing. That is why `window` is tested after the button call.
void window_buttons(qui2::Context& ctx, App_State& app) {
    qui2::Platform_State* platform = app.platform;
    SDL_Window* window = platform ? platform->window : nullptr;
    Window_Controls& controls = window_controls();
    if (window_control_button(ctx, "minimize", Color_Id::Background4) && window) controls.minimize(window);
    // Exactly one of restore and maximize is drawn, so this function takes three cells in either
    // state.
    if (platform && platform->maximized) {
        if (window_control_button(ctx, "restore", Color_Id::Background4) && window) controls.restore(window);
    } else {
        if (window_control_button(ctx, "maximize", Color_Id::Background4) && window) controls.maximize(window);
    }
    // The quit command asks about unsaved changes itself.
    if (window_control_button(ctx, "close", Color_Id::Error)) qui2::perform_shortcut(ctx, "quit");
}

} // namespace

// The table is built on the first call and returned by reference, so an entry replaced through it
// stays replaced for later calls.
Window_Controls& window_controls() {
    static Window_Controls controls{SDL_MinimizeWindow, SDL_MaximizeWindow, SDL_RestoreWindow};
    return controls;
}

Project_Title project_title(const Project& project) {
    Project_Title t;
    t.edited = project_has_unsaved_changes(project);
    // A project that has neither a path nor changes shows no title. One with changes but no path
    // shows as "Untitled" with the edited suffix.
    t.shown = !project.path.empty() || t.edited;
    t.name = project.path.empty() ? std::string("Untitled") : std::string(path_file_name(project.path));
    return t;
}

bool open_web_page(qui2::Context& ctx, std::string_view url) {
    // Anything but a web address could make the desktop open a local file
    // or run a handler.
    if (!url.starts_with("https://") && !url.starts_with("http://")) {
        LOG_WARN("Not opening %.*s: only http and https addresses are opened", int(url.size()), url.data());
        return false;
    }
    qui2::open_link(ctx, url);
    return true;
}

// Sets the quit flag directly, since the "quit" command would ask about unsaved changes a second
// time.
void on_run_updater(App_State& app) {
    if (app.config) launch_updater(app.config->app_folder);
    if (app.platform) app.platform->quit = true;
}

void menu_bar_menu(qui2::Context& ctx, std::string_view title) {
    qui2::push_color(ctx, Color_Id::Widget, ctx.style.color(Color_Id::Background));
    const int32_t width = qui2::control_text_width(ctx, title, qui2::Font_Id::Font);
    qui2::layout_row(ctx, {Unit(-std::max(width, 1))}, {}, false);
    if (chosen(qui2::dropdown_button(ctx, title, {}, false))) {
        const uint64_t last = ctx.last_id;
        qui2::Window* popup = qui2::get_window_by_id(ctx, qui2::get_id(ctx, title), Widget_Opt::Closed);
        ctx.last_id = last;
        // A click on the title of an open menu closes it. In menus, `open_menu` is then that same
        // window, so the hover switch does not reopen it in this frame.
        if (popup && popup->open) popup->open = false;
        else qui2::open_popup_at_mouse(ctx, title);
    }
    qui2::pop_color(ctx);
}

bool menu_item_link(qui2::Context& ctx, std::string_view label) {
    const bool clicked = item(ctx, label);
    const qui2::Rect r = ctx.last_rect;
    // Places a square as wide as the item is high at its right end: an item at x 10, 150 wide and
    // 20 high, gets its icon at x 140. The pushed rectangle is what the following layout_next
    // returns.
    qui2::layout_push_rect(qui2::get_layout(ctx), {r.x + r.w - r.h, r.y, r.h, r.h});
    qui2::draw_icon_state(ctx, qui2::layout_next(ctx), "external_link_small", qui2::Icon_State::Normal);
    return clicked;
}

bool window_control_button(qui2::Context& ctx, std::string_view icon, Color_Id hover) {
    const std::string label = "##" + std::string(icon);
    qui2::Rect r = qui2::layout_next(ctx);
    const int32_t pad_y = ctx.style.size(Size_Id::Padding_Y);
    // Undoes the inset that ui_menu_bar puts around the contents, so the highlight reaches the
    // bar's edges: with a vertical padding of 4, a cell at y 4 and 30 high becomes y 0 and 38
    // high. The shift to the right does the same for the right-hand edge.
    r.y -= pad_y;
    r.h += 2 * pad_y;
    r.x += ctx.style.size(Size_Id::Padding_X);
    // Hands the enlarged rectangle to the button, which would otherwise take the next cell.
    qui2::layout_push_rect(qui2::get_layout(ctx), r);
    const qui2::Control_Result result =
        qui2::button(ctx, label, {}, Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame | Widget_Opt::Text_Align_Center);
    const uint64_t id = ctx.last_id;
    // An id of 0 would equal a `hover_id` or `active_id` that is not set, and light the button for
    // no reason.
    const bool lit = id != 0 && (ctx.hover_id == id || ctx.active_id == id);
    // The frameless button leaves the background to this call, which must come before the icon so
    // as not to cover it.
    if (lit) qui2::draw_rect(ctx, r, ctx.style.color(hover));
    qui2::draw_icon(ctx, r, icon, ctx.style.color(lit ? Color_Id::Text : Color_Id::Text_Dim));
    return qui2::has(result, qui2::Control_Result::Click);
}

void ui_menu_bar(qui2::Context& ctx) {
    App_State& app = app_state();
    Config& config = *app.config;

    // The empty parts of the bar move the window: the hit test reads where
    // its widgets are.
    const qui2::Rect bar = qui2::layout_next(ctx);
    // Puts the rectangle back, so that the layout_next for `inner` below returns the same bar.
    qui2::layout_push_rect(qui2::get_layout(ctx), bar);
    qui2::Title_Bar_Area* drag_area = app.platform ? &app.platform->title_bar : nullptr;
    if (drag_area) {
        drag_area->bar = bar;
        drag_area->window = &qui2::get_current_window(ctx);
        // The places are gathered afresh each frame, from begin_widget_places to end_widget_places
        // near the end, so widgets drawn in the bar must stay between the two calls.
        drag_area->widgets.clear();
        qui2::begin_widget_places(ctx, drag_area->widgets);
    }

    qui2::Rect inner = qui2::layout_next(ctx);
    const int32_t pad_x = ctx.style.size(Size_Id::Padding_X), pad_y = ctx.style.size(Size_Id::Padding_Y);
    // The clamp keeps the size from going negative when the bar is smaller than its padding.
    inner = {inner.x + pad_x, inner.y + pad_y, std::max(0, inner.w - 2 * pad_x), std::max(0, inner.h - 2 * pad_y)};
    qui2::push_layout(ctx, inner);
    qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));

    qui2::layout_row(ctx, {Unit(26)}, {}, true);
    qui2::draw_icon_state(ctx, qui2::layout_next(ctx), "logo", qui2::Icon_State::Normal);

    qui2::layout_row(ctx, {Unit(26), Unit(122)}, {}, false);
    bool home_clicked = chosen(qui2::button(ctx, "##home", "home",
                                            Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame | Widget_Opt::No_Highlight));
    // The home screen replaces the menus with a single button that does the same as the home
    // button.
    if (config.show_preset_browser)
        home_clicked |= chosen(qui2::button(ctx, "Return to Project", "back",
                                            Widget_Opt::Hand_Cursor | Widget_Opt::No_Ellipses));
    else menus(ctx, app);

    // Read once, because the row's widths and the widgets that fill them must agree: nine cells
    // with the update button, seven without. A widget added or dropped below needs the same change
    // in both rows.
    const bool update = config.update_available;
    if (update)
        qui2::layout_row(ctx, {Unit(0), Unit(32), Unit(8), Unit(190), Unit(8), Unit(105), Unit(48), Unit(48), Unit(48)},
                         {}, false);
    else qui2::layout_row(ctx, {Unit(0), Unit(32), Unit(8), Unit(190), Unit(48), Unit(48), Unit(48)}, {}, false);
    // Drawn at a position worked out from the window, so it uses up no cell of the row.
    if (app.project) title(ctx, *app.project, bar);
    qui2::layout_next(ctx); // the fill
    if (has_notes(app)) {
        if (chosen(qui2::button(ctx, "###project_notes", "notes",
                                Widget_Opt::Hand_Cursor | Widget_Opt::No_Frame | Widget_Opt::No_Highlight |
                                    Widget_Opt::Text_Align_Center)))
            ui_state().window_open_request = "Project Notes";
    } else {
        // Uses up the notes button's cell, so the controls after it do not slide to the left.
        qui2::layout_next(ctx);
    }
    qui2::layout_next(ctx); // 8
    qui2::layout_next(ctx); // 190
    if (update) {
        qui2::layout_next(ctx); // 8
        update_notice(ctx, app);
    }
    window_buttons(ctx, app);

    if (drag_area) qui2::end_widget_places(ctx);
    // Flipped only after the bar is complete, so one frame does not mix the home screen's bar with
    // the project's.
    if (home_clicked) config.show_preset_browser = !config.show_preset_browser;
    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);
}

} // namespace app
