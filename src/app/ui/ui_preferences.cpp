/*
 * Draws the preferences window and holds the rules behind its settings. Each call of
 * ui_preferences draws one frame: it shows a section selector in a split view and hands the other
 * pane to the function of the chosen section. The widgets write straight into Config or the UI
 * context, so there is no apply step. What must last between frames, such as the search text, the
 * command waiting for a chord and the restart notice, sits in one shared Preferences_State. Pushes
 * of layouts, colours, sizes and ids have to be matched by pops on the way out.
 */
#include "app/ui/ui_preferences.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "app/core/app_commands.h"
#include "app/core/config.h"
#include "app/ui/default_shortcuts.h"
#include "app/core/dialog.h"
#include "app/core/panel_layout.h"
#include "app/shell.h"
#include "app/ui/viewport/ui_camera.h"
#include "app/ui/ui_project_settings.h"
#include "app/core/ui_state.h"
#include "app/ui/widgets/ui_widgets.h"
#include "base/context.h"
#include "midi/midi.h"
#include "platform/platform.h"
#include "qui2/common.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/formatted_text.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/popup.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/renderer/draw.h"
#include "qui2/reorderable/reorderable.h"
#include "qui2/search.h"
#include "qui2/search_box.h"
#include "qui2/shortcuts.h"
#include "qui2/split_view.h"
#include "qui2/textbox.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

// [SECTION] State and helpers
// [SECTION] General
// [SECTION] Viewport quality
// [SECTION] Shortcuts
// [SECTION] Camera
// [SECTION] User variables
// [SECTION] The window

namespace app {

using qui2::Color_Id;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

// [SECTION] State and helpers

Preferences_State& preferences_state() {
    // One state for the whole run, made on the first call. The sections, the capture window and
    // ui_preferences all reach it through this function, so each sees what another stored in an
    // earlier frame.
    static Preferences_State state;
    return state;
}

namespace {

constexpr Widget_Opt BUTTON_OPTS = Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor;
constexpr Widget_Opt ICON_BUTTON_OPTS = Widget_Opt::No_Highlight | Widget_Opt::No_Frame | Widget_Opt::Hand_Cursor;

bool changed(qui2::Control_Result r) { return qui2::has(r, qui2::Control_Result::Change); }
// A typed value is reported by its commit (Submit), a changed one by Change.
bool edited(qui2::Control_Result r) { return changed(r) || qui2::has(r, qui2::Control_Result::Submit); }
// For the buttons, menu items and dropdown button used here a press arrives as Submit, the same
// flag that edited accepts for a typed value.
bool clicked(qui2::Control_Result r) { return qui2::has(r, qui2::Control_Result::Submit); }

// Takes the margin off both sides, so the size shrinks by twice the amount. A width of 10 with a
// margin of 8 gives 0 and not -6, though the corner still moves by the full margin.
qui2::Rect inset(qui2::Rect r, int32_t x, int32_t y) {
    return {r.x + x, r.y + y, std::max(0, r.w - 2 * x), std::max(0, r.h - 2 * y)};
}

void hover_tooltip(qui2::Context& ctx, std::string_view text) { qui2::tooltip(ctx, text, {}, false, false); }

// The tooltip of the label cell laid out last, while the mouse is over it.
void label_tooltip(qui2::Context& ctx, qui2::Rect label_rect, std::string_view text) {
    if (qui2::mouse_over(ctx, label_rect)) qui2::tooltip(ctx, text, {}, true, false);
}

} // namespace

// [SECTION] General

int apply_vsync(bool vsync, int (*set_swap_interval)(int interval)) {
    // The result is the interval settled on: -1 for adaptive, 1 for every frame, 0 for off.
    // Without a setter nothing is set and the wish itself is answered, with -1 standing for on. A
    // setter reports success with 0, as SDL's does, so when it refuses both -1 and 1 the answer is
    // 0 although vsync was asked for.
    if (!set_swap_interval) return vsync ? -1 : 0;
    if (!vsync) {
        set_swap_interval(0);
        return 0;
    }
    if (set_swap_interval(-1) == 0) return -1;
    // Adaptive synchronisation refused by the driver: wait for every frame.
    return set_swap_interval(1) == 0 ? 1 : 0;
}

// Limits above 0 but under 20 are raised to 20, while 0 and below pass unchanged because they mean
// no limit. So 12 becomes 20, 60 stays 60 and 0 stays 0.
double floor_frame_limit(double fps) { return fps > 0 && fps < 20 ? 20 : fps; }

std::string_view frame_limit_suffix(double fps) { return fps <= 0 ? "fps (unlimited)" : "fps"; }
std::string_view autosave_suffix(double seconds) { return seconds <= 0 ? "s (disabled)" : "s"; }

int64_t checked_midi_port(int64_t port, size_t port_count) {
    // An index outside the list falls back to the first port. With 2 ports, 1 stays 1, while 2 and
    // -1 both become 0. With no ports the result is also 0, which is no valid index then, so a
    // caller has to test for an empty list itself.
    return port < 0 || uint64_t(port) >= port_count ? 0 : port;
}

namespace {

constexpr int32_t LABEL_COLUMN_WIDTH = 220;

// SDL declares its functions with its own calling convention macro; this wrapper has exactly the
// plain pointer type that apply_vsync takes.
int sdl_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval); }

// A check row's widget: "Enable##<id>".
bool enable_box(qui2::Context& ctx, std::string_view label, bool* value) {
    return changed(qui2::checkbox(ctx, label, value, Widget_Opt::Hand_Cursor));
}

void layout_preset_row(qui2::Context& ctx, Config& config) {
    const std::string name(layout_preset_name(config.panel_tree));
    if (clicked(qui2::dropdown_button(ctx, name, {}, true, Widget_Opt::Hand_Cursor)))
        qui2::open_popup_at_mouse(ctx, "#layout_preset_dropdown");
    // end_popup below is given the result whether or not the popup began, so no return may be
    // added between the two calls.
    const bool began = qui2::begin_popup(ctx, "#layout_preset_dropdown");
    if (began) {
        for (const Layout_Preset& preset : layout_presets) {
            qui2::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Menu_Item_Height)});
            if (!clicked(qui2::menu_item(ctx, preset.name, {}, {}, Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor)))
                continue;
            // The dragged leaf is reset before the preset is loaded, so it is cleared even when
            // the load fails and only a warning is logged.
            config.panel_tree.dragged_leaf = 0;
            std::string why;
            if (!load_panel_layout(config.panel_tree, preset.text, &why))
                LOG_WARN("The layout preset %s is not usable (%s)", std::string(preset.name).c_str(), why.c_str());
        }
    }
    qui2::end_popup(ctx, began);
}

void midi_port_row(qui2::Context& ctx, App_State& app, Config& config) {
    const midi::Midi_Input_State* midi = app.midi;
    const size_t port_count = midi ? midi->port_names.size() : 0;
    if (port_count == 0) {
        // The dropdown needs a value to point at even when it has only the placeholder to offer. A
        // scratch value is used for it, so the port stored in the config is left alone while no
        // ports are present.
        static int64_t scratch = 0;
        const std::string_view none[] = {NO_MIDI_PORT_TEXT};
        qui2::dropdown(ctx, "#value", &scratch, none, Widget_Opt::Hand_Cursor);
        return;
    }
    // The stored port is corrected on each draw, before the dropdown uses it as an index. If 3 was
    // stored and only 2 ports exist now, the first port is selected and the config keeps 0 from
    // then on.
    config.midi_port = checked_midi_port(config.midi_port, port_count);
    // These are views into the strings of the MIDI state, so they are rebuilt on each call and
    // must not be kept beyond it.
    std::vector<std::string_view> names(midi->port_names.begin(), midi->port_names.end());
    if (changed(qui2::dropdown(ctx, "#value", &config.midi_port, names, Widget_Opt::Hand_Cursor)))
        std::printf("Selected port %lld\n", (long long)config.midi_port);
}

void general_section(qui2::Context& ctx, App_State& app, Config& config) {
    Preferences_State& state = preferences_state();
    if (state.restart_required) {
        qui2::layout_row(ctx, {Unit(0)}, {Unit(40)});
        qui2::label(ctx, RESTART_REQUIRED_TEXT, "attention_color");
    }
    // Starts a row of two columns and fills the first with the label, so the next widget called
    // lands in the second. The label's rectangle is returned by value because ctx.last_rect moves
    // on with the next widget; label_tooltip needs it.
    auto row = [&](std::string_view label) -> qui2::Rect {
        qui2::layout_row(ctx, {Unit(LABEL_COLUMN_WIDTH), Unit(0)}, {Unit(Size_Id::Height)});
        qui2::label_with_line(ctx, label);
        return ctx.last_rect;
    };

    row("UI Scale");
    // The selector works on a percentage and the style on a factor: a scale of 1.25 is shown as
    // 125, and an entry of 150 is passed on as 1.5. The local copy is thrown away unless the
    // selector reports an edit, so an untouched row never calls set_ui_scale.
    double percent = ctx.style.scale * 100.0;
    if (edited(qui2::scale_selector(ctx, "#ui_scale", &percent, 50, 250))) set_ui_scale(ctx.style, percent / 100.0);

    row("Vsync");
    // The new interval is set at once. The config keeps the user's wish, not the interval the
    // driver accepted, since the result of apply_vsync is not stored.
    if (enable_box(ctx, "Enable##vsync", &config.vsync)) apply_vsync(config.vsync, sdl_swap_interval);

    row("Unlit");
    enable_box(ctx, "Enable##unlit", &config.unlit);

    row("Smooth UI");
    {
        // The second column is split once more, so that the checkbox and the warning icon share
        // the one cell of the row. The nested layout has to be popped before the next row is
        // started.
        const qui2::Rect cell = qui2::layout_next(ctx);
        qui2::push_layout(ctx, cell);
        qui2::layout_row(ctx, {Unit(70), Unit(20)}, {Unit(0)});
        enable_box(ctx, "Enable##smooth_ui", &config.enable_smooth_ui);
        const qui2::Rect icon = qui2::layout_next(ctx);
        qui2::draw_control_icon(ctx, 0, icon, "attention_color", Widget_Opt::No_Interact);
        if (qui2::mouse_over(ctx, icon))
            qui2::tooltip(ctx,
                          "Smooth UI is currently an experimental feature and may result in unexpected behaviour. "
                          "Use with caution",
                          {}, true, false);
        qui2::pop_layout(ctx);
    }

    row("Play Project On Load");
    enable_box(ctx, "Enable##play_on_load", &config.play_on_load);
    hover_tooltip(ctx, "If enabled projects will start playing immediately when they are loaded");

    row("Export Warn On Overwrite");
    enable_box(ctx, "Enable##export_warn_on_overwrite", &config.export_warn_on_overwrite);
    hover_tooltip(ctx, "If enabled export will show a warning if it would result in files being overwritten");

    row("UI Layout");
    layout_preset_row(ctx, config);

    {
        const qui2::Rect label = row("Middle-Click Emulation");
        label_tooltip(ctx, label, "Remaps Alt+LeftClick to act as MiddleClick if enabled");
        // Unlike the settings around it, this one is held in the input state of the UI context and
        // not in the config object.
        enable_box(ctx, "Enable##middle_click_emulation", &ctx.io.use_middle_click_emulation);
    }

    row("Max Undo History");
    {
        // The box clamps its own copy; the setting changes only on an edit,
        // so a value config.ini allowed outside the row's bounds stays until
        // the user sets another.
        double v = double(config.max_undo_history);
        if (edited(qui2::number_box(ctx, "#undo_history", &v, 256, 32000, "steps", "%.0f"))) {
            config.max_undo_history = int64_t(v);
            // The notice stands at the top of this section, which is already drawn by now, so it
            // first appears on the next draw.
            state.restart_required = true;
        }
    }

    row("Recovery Autosave Interval");
    {
        double v = config.recovery_autosave_interval;
        // The suffix is chosen from the value before the box handles input, so a change to 0 shows
        // as disabled on the next draw. The stored value changes only on an edit.
        if (edited(qui2::number_box(ctx, "#autosave_interval", &v, 0, 600, autosave_suffix(v), "%.0f")))
            config.recovery_autosave_interval = v;
    }

    row("Frame Limiter");
    {
        double v = config.frame_limit;
        // The box accepts the whole range from 0 to 1000, and the lower bound is applied
        // afterwards. Typing 12 therefore stores 20, which the box shows on the next draw, while 0
        // is stored as it is and means unlimited.
        if (edited(qui2::number_box(ctx, "#frame_limiter", &v, 0, 1000, frame_limit_suffix(v), "%.0f")))
            config.frame_limit = floor_frame_limit(v);
    }

    row("Show Floating Viewport");
    enable_box(ctx, "Enable##floating_viewport", &config.show_floating_viewport);

    row("Create Key When Parameter Exposed");
    enable_box(ctx, "Enable##add_key_on_timeline_override", &config.add_key_on_timeline_override);
    hover_tooltip(ctx, "Automatically creates a key at the current playhead position when that parameter is exposed to "
                       "the timeline");

    row("Show Modulator Output On Timeline");
    enable_box(ctx, "Enable##show_modulator_output", &config.show_modulator_output);
    hover_tooltip(ctx, "Adds lanes to the timeline for each output of each modulator node");

    row("Manipulator scale");
    qui2::scale_selector(ctx, "Slide##Manipulator scale", &config.manip_scale, 0, 1000);

    row("Template Project");
    {
        static const std::string filters[] = {"Mirevale Project", "*.mrv"};
        ui_file_path_input(ctx, &config.template_project, "Set Template Project...", filters, nullptr, "", {}, false);
    }

    {
        const qui2::Rect label = row("Post-Export Command");
        label_tooltip(ctx, label,
                      "A command that will be run after an export has finished \u2014 this can be useful for "
                      "automatically performing a task after a long export. The '$' prefix can be used to perform an "
                      "mirevale shortcut, eg. '$quit'");
        // The box has no text label to make an id from, so the address of the string serves
        // instead. The id stays the same for as long as the config object stays where it is.
        qui2::textbox_raw(ctx, qui2::get_id_ptr(ctx, &config.post_export_command), qui2::layout_next(ctx),
                          &config.post_export_command, "", Widget_Opt::None);
    }

    row("Enable MIDI support");
    enable_box(ctx, "Enable##midi_support", &config.enable_midi_support);

    // Tested after the checkbox above has run, so the port row appears or goes in the same frame
    // as the click. Hiding it leaves the stored port unchanged.
    if (config.enable_midi_support) {
        row("MIDI port");
        midi_port_row(ctx, app, config);
    }
}

// [SECTION] Viewport quality

void viewport_quality_section(qui2::Context& ctx, Config& config) {
    const std::string filter = preferences_state().search_text;
    Render_Quality_Settings& quality = config.viewport_render_quality;
    qui2::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)});
    qui2::layout_equal_columns(ctx, 3);
    constexpr std::string_view preset_names[] = {"Low", "Medium", "High"};
    // The index into the names is cast to the enum below, so the names have to stand in the enum's
    // order. The assertion catches a difference in number, but not a wrong order.
    static_assert(std::size(preset_names) == size_t(Render_Quality_Preset_Type::Count));
    for (size_t i = 0; i < std::size(preset_names); i++) {
        const Render_Quality_Settings& preset = render_quality_preset(Render_Quality_Preset_Type(i));
        // A preset is lit when the current settings equal it in full; no separate choice is
        // stored. Changing one row below so that the settings match no preset leaves all three
        // unlit. The colour is picked before the button runs, so a click lights its button on the
        // next draw.
        const Color_Id fill = quality == preset ? Color_Id::Accent : Color_Id::Widget;
        qui2::push_color(ctx, Color_Id::Widget, ctx.style.color(fill));
        // Assigning the preset replaces the whole settings object, including what the user set row
        // by row.
        if (clicked(qui2::button(ctx, preset_names[i], {}, BUTTON_OPTS | Widget_Opt::No_Round_Corners))) quality = preset;
        qui2::pop_color(ctx);
    }
    qui2::pop_clip_rect(ctx);
    for (const Settings_Row& row : viewport_quality_rows()) {
        qui2::layout_row(ctx, {Unit(0), Unit(200)}, {Unit(Size_Id::Height)});
        draw_settings_row(ctx, row, &quality, filter);
    }
}

} // namespace

// [SECTION] Shortcuts

void clear_mapping_for_command(qui2::Shortcuts& shortcuts, std::string_view command) {
    auto& list = shortcuts.registered;
    // Runs from the back, since erasing an entry shifts only those behind it, which have been
    // visited already. With three entries the order is 2, 1, 0, and two neighbouring bindings of
    // one command are both removed. The command must not be a view into text held by this list,
    // because it is compared again after an erase.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i].command == command) list.erase(list.begin() + std::ptrdiff_t(i));
}

std::vector<Shortcut_Row> shortcut_editor_rows(const qui2::Shortcuts& shortcuts, std::string_view filter) {
    std::vector<Shortcut_Row> rows;
    std::unordered_set<std::string_view> seen;
    // The default table decides which commands are listed and in which order, so a binding of a
    // command outside it gets no row. A command with several defaults is listed once, at its first
    // place.
    for (const Default_Shortcut& entry : default_shortcuts) {
        if (seen.count(entry.command)) continue;
        qui2::Search_Match_Result match = qui2::search_match(entry.command, filter);
        if (!match.matched) continue;
        seen.insert(entry.command);
        Shortcut_Row row{entry.command, qui2::title_case(entry.command), {}, std::move(match.ranges)};
        // Collects the chords now registered, not the default ones. Two bindings are joined with
        // CHORD_SEPARATOR, and a command without any keeps its row with empty text, so that it can
        // still be given a chord.
        for (const qui2::Shortcut_Item& binding : shortcuts.registered) {
            if (binding.command != entry.command) continue;
            if (!row.chord_text.empty()) row.chord_text += CHORD_SEPARATOR;
            row.chord_text += qui2::key_stroke_to_string(binding.key_stroke);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void bind_captured_stroke(qui2::Shortcuts& shortcuts, std::string_view command, qui2::Key_Stroke stroke) {
    // The stroke is turned into text because add_shortcut takes the chord in written form. It is
    // the same form that shortcut_editor_rows shows.
    qui2::add_shortcut(shortcuts, qui2::key_stroke_to_string(stroke), command);
}

void on_confirm_reset_shortcuts(int64_t button, base::Context&) {
    // The value is the place in the button list passed by ask_reset_shortcuts, where Confirm is 0.
    // Changing the order there without changing this test would make Cancel reset the shortcuts.
    if (button != 0) return;
    App_State& app = app_state();
    // The answer arrives after the drawing call that asked, and the callback receives no UI
    // context, so it looks the context up again and does nothing if there is none.
    if (!app.platform || !app.platform->ctx) return;
    reset_all_shortcuts(app.platform->ctx->io.shortcuts);
}

void ask_reset_shortcuts() {
    // This only puts the question; the shortcuts stay as they are until on_confirm_reset_shortcuts
    // receives the answer.
    show_dialog("Reset To Default", "Are you sure you want to reset all the keyboard shortcuts to the defaults?",
                "This will remove all your custom keyboard shortcuts.", "", {"Confirm", "Cancel"},
                on_confirm_reset_shortcuts);
}

namespace {

// The reserved widget id that holds the input while a chord is captured.
constexpr uint64_t CAPTURE_ACTIVE_ID = 1;

} // namespace

// Has to be called on every draw of the shortcut list, not just when a capture starts. The call
// with open_now set opens and places the window, and the later ones keep it on screen until a key
// arrives.
void ui_shortcut_capture_window(qui2::Context& ctx, bool open_now) {
    Preferences_State& state = preferences_state();
    const uint64_t id = qui2::get_id(ctx, CAPTURE_WINDOW_NAME);
    if (open_now) {
        qui2::Window* w = qui2::get_window_by_id(ctx, id, Widget_Opt::None);
        w->open = true;
        // Placed one above the highest window so far, so that it comes up over the preferences
        // window it was opened from. The pending position centres it again each time it is opened.
        w->z_index = ctx.top_z_index + 1;
        w->pending_position = true;
        w->pending_anchor = qui2::Anchor::Center;
        w->pending_offset = {0, 0};
    }
    const Widget_Opt opts = Widget_Opt::No_Title | Widget_Opt::Size_To_Content | Widget_Opt::Closed |
                            Widget_Opt::Popup | Widget_Opt::Modal;
    if (!qui2::begin_window(ctx, CAPTURE_WINDOW_NAME, {0, 0, 0, 0}, opts)) return;
    // No other widget takes input and no chord fires while it waits.
    ctx.active_id = CAPTURE_ACTIVE_ID;
    qui2::layout_row(ctx, {Unit(200)}, {Unit(0)});
    const std::string prompt = "Press shortcut to map to \"" + qui2::title_case(state.capture_command) + "\"...";
    qui2::text_wrapped(ctx, prompt, qui2::Font_Id::Font);
    const qui2::Key_Stroke stroke = ctx.io.pressed_key_stroke;
    // Invalid means that no key was pressed in this frame, so the window goes on waiting. Any
    // other key is bound at once, then the window is closed and the active id released; without
    // the release other widgets would stay shut out.
    if (stroke.key != qui2::Key::Invalid) {
        bind_captured_stroke(ctx.io.shortcuts, state.capture_command, stroke);
        qui2::get_current_window(ctx).open = false;
        ctx.active_id = 0;
    }
    qui2::end_window(ctx);
}

namespace {

void shortcuts_section(qui2::Context& ctx, qui2::Rect area) {
    Preferences_State& state = preferences_state();
    qui2::Shortcuts& shortcuts = ctx.io.shortcuts;
    // The button row takes 30 units from the bottom and the list gets the rest. Where these
    // resolve to 30 pixels, an area 400 high gives a list of 370 with the buttons starting 370
    // below its top. In an area lower than the button row the list height becomes 0.
    const int32_t button_row = qui2::resolve_unit(ctx, 30);
    const qui2::Rect list_rect{area.x, area.y, area.w, std::max(0, area.h - button_row)};
    const qui2::Rect button_rect{area.x, area.y + list_rect.h, area.w, button_row};

    qui2::layout_push_rect(qui2::get_layout(ctx), list_rect);
    qui2::begin_panel(ctx, "#panel", Widget_Opt::No_Round_Corners | Widget_Opt::No_Content_Padding);
    const int32_t pad = ctx.style.size(Size_Id::Padding_X);
    const qui2::Rect body = qui2::layout_next(ctx);
    qui2::push_layout(ctx, {body.x + pad, body.y, std::max(0, body.w - 2 * pad), body.h});
    const std::vector<Shortcut_Row> rows = shortcut_editor_rows(shortcuts, state.search_text);
    // Without spacing the striped rows touch each other. Both sizes are popped again after the
    // capture window has been drawn.
    qui2::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    // Clicks are only noted inside the loop and acted on after it. The row texts were built
    // beforehand, so a reset or removal shows on the next draw. The noted commands stay readable
    // because the rows live until the end of the function.
    bool open_capture = false;
    std::string_view reset_command, delete_command;
    for (size_t i = 0; i < rows.size(); i++) {
        const Shortcut_Row& row = rows[i];
        // The three buttons have the same labels in each row, and the command in the id stack is
        // what tells them apart.
        qui2::push_id(ctx, row.command);
        qui2::layout_row(ctx, {Unit(190), Unit(0), Unit(22), Unit(22), Unit(22)}, {Unit(Size_Id::Menu_Item_Height)});
        if (i % 2 == 0) {
            // Looks at the coming cell without using it up, as the five widgets below still fill
            // all five columns. The stripe is drawn first to lie under the text, spans the full
            // width of the layout body, and is skipped when no part of the row is visible.
            const qui2::Rect visible = qui2::layout_next_visible(ctx);
            const qui2::Layout& layout = qui2::get_layout(ctx);
            if (visible.h > 0)
                qui2::draw_rect(ctx, {layout.body.x, visible.y, layout.body.w, visible.h},
                                ctx.style.color(Color_Id::Background3));
        }
        // Title case keeps the id's bytes in place, so the id's ranges fit it.
        qui2::draw_control_frame_text(ctx, qui2::layout_next(ctx), row.title, row.ranges, Widget_Opt::None);
        qui2::draw_control_text(ctx, qui2::layout_next(ctx), row.chord_text, ctx.style.color(Color_Id::Text_Dim),
                                qui2::Font_Id::Font, Widget_Opt::None);
        if (clicked(qui2::button(ctx, "##add", "add_button", ICON_BUTTON_OPTS))) {
            // Copied into the shared state because the capture usually ends in a later frame, when
            // this list of rows no longer exists.
            state.capture_command = std::string(row.command);
            open_capture = true;
        }
        hover_tooltip(ctx, "Add a new shortcut for this command");
        if (clicked(qui2::button(ctx, "##reset", "reset", ICON_BUTTON_OPTS))) reset_command = row.command;
        hover_tooltip(ctx, "Reset shortcut to default");
        if (clicked(qui2::button(ctx, "##delete", "delete", ICON_BUTTON_OPTS))) delete_command = row.command;
        hover_tooltip(ctx, "Remove all shortcuts for this command");
        qui2::pop_id(ctx);
    }
    if (!reset_command.empty()) reset_command_shortcuts(shortcuts, reset_command);
    if (!delete_command.empty()) clear_mapping_for_command(shortcuts, delete_command);
    ui_shortcut_capture_window(ctx, open_capture);
    qui2::pop_size(ctx);
    qui2::pop_size(ctx);
    qui2::pop_layout(ctx);
    qui2::end_panel(ctx);

    qui2::push_layout(ctx, {button_rect.x + pad, button_rect.y, std::max(0, button_rect.w - 2 * pad), button_rect.h});
    qui2::layout_row(ctx, {Unit(0), Unit(140)}, {Unit(0)});
    // An empty cell uses up the flexible first column, which pushes the button to the right edge.
    qui2::layout_next(ctx);
    if (clicked(qui2::button(ctx, "Reset To Defaults", "reset", BUTTON_OPTS))) ask_reset_shortcuts();
    qui2::pop_layout(ctx);
}

} // namespace

// [SECTION] Camera

void reset_camera_settings(Camera_Control_Settings& camera) { camera = default_camera_control_settings; }

namespace {

constexpr std::string_view zoom_axis_titles[] = {"Vertical", "Horizontal"};
static_assert(std::size(zoom_axis_titles) == size_t(Camera_Zoom_Axis::Count));

void camera_section(qui2::Context& ctx, Config& config, qui2::Rect area) {
    Camera_Control_Settings& camera = config.camera;
    qui2::draw_rect(ctx, area, ctx.style.color(Color_Id::Background3));
    qui2::layout_row(ctx, {Unit(13), Unit(0), Unit(240)}, {Unit(Size_Id::Height)});
    qui2::layout_next(ctx);
    qui2::label_with_line(ctx, "Control Mapping");
    // The dropdown edits an integer, so the enum goes through a local copy and is written back
    // only on a change. The titles must therefore follow the order of the enum values.
    int64_t kind = int64_t(camera.control_kind);
    if (changed(qui2::dropdown(ctx, "#default_camera_control_strings", &kind, camera_control_kind_titles,
                               Widget_Opt::Hand_Cursor)))
        camera.control_kind = Camera_Control_Kind(kind);

    // Stays in force for both tree nodes and is popped after the second one. It must be popped
    // even when the nodes are shut, so the pop stands outside their blocks.
    qui2::push_color(ctx, Color_Id::Treenode_Background, ctx.style.color(Color_Id::Background));
    auto tree_node = [&](std::string_view label) {
        qui2::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)});
        return qui2::begin_treenode(ctx, label, {}, true, {}, {}, {},
                                    Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor);
    };
    auto row = [&](std::string_view label) {
        qui2::layout_row(ctx, {Unit(240), Unit(0)}, {Unit(Size_Id::Height)});
        qui2::label_with_line(ctx, label);
    };
    // The node is ended only when it began open, so its end call belongs inside the block.
    if (bool open = tree_node("Orbit & Pan")) {
        row("Orbit/Rotation Sensitivity");
        qui2::number_drag(ctx, "#turntable_sensitivity", &camera.orbit_sensitivity_degrees, 0.001, 15.0, 0.01,
                          "\u00B0", "%v");
        row("Invert Direction");
        qui2::checkbox(ctx, "Mouse-Y", &camera.invert_mouse_y, Widget_Opt::Hand_Cursor);
        // The row is shown only with the Default control mapping. Switching to another mapping
        // hides it but keeps the stored sensitivity.
        if (camera.control_kind == Camera_Control_Kind::Default) {
            row("First Person Pan Sensitivity");
            qui2::number_drag(ctx, "#pan_sensitivity", &camera.pan_sensitivity, 1.0, 100.0, 10.0, "", "%v");
        }
        qui2::end_treenode(ctx, open);
    }
    if (bool open = tree_node("Zoom")) {
        row("Zoom Axis");
        int64_t axis = int64_t(camera.zoom_axis);
        if (changed(qui2::dropdown(ctx, "#zoom_axis", &axis, zoom_axis_titles, Widget_Opt::Hand_Cursor)))
            camera.zoom_axis = Camera_Zoom_Axis(axis);
        row("Invert Zoom Direction");
        const qui2::Rect cell = qui2::layout_next(ctx);
        qui2::push_layout(ctx, cell);
        qui2::layout_row(ctx, {Unit(90), Unit(0)}, {Unit(0)});
        qui2::checkbox(ctx, "Mouse", &camera.zoom_invert_direction_mouse, Widget_Opt::Hand_Cursor);
        qui2::checkbox(ctx, "Wheel", &camera.zoom_invert_direction_wheel, Widget_Opt::Hand_Cursor);
        qui2::pop_layout(ctx);
        qui2::end_treenode(ctx, open);
    }
    qui2::pop_color(ctx);

    const int32_t h = ctx.style.size(Size_Id::Height);
    const int32_t strip = qui2::resolve_unit(ctx, 8);
    // The button is placed from the bottom of the area, with a strip above and below it. With an
    // area 400 high, a widget height of 24 and strips of 8, it starts at 368 and its background
    // covers 360 to 400. Being drawn last, that background hides settings that reach down so far.
    const qui2::Rect last{area.x, area.y + area.h - h - strip, area.w, h};
    qui2::draw_rect(ctx, {last.x, last.y - strip, last.w, last.h + 2 * strip}, ctx.style.color(Color_Id::Background2));
    qui2::push_layout(ctx, last);
    qui2::layout_row(ctx, {Unit(0), Unit(140)}, {Unit(0)});
    qui2::layout_next(ctx);
    if (clicked(qui2::button(ctx, "Reset To Defaults", "reset", BUTTON_OPTS))) reset_camera_settings(camera);
    qui2::pop_layout(ctx);
}

} // namespace

// [SECTION] User variables

void ui_preferences_user_variabales(qui2::Context& ctx, Config& config) {
    qui2::layout_row(ctx, {Unit(20), Unit(0)}, {Unit(20)});
    qui2::draw_control_icon(ctx, 0, qui2::layout_next(ctx), "info_small", Widget_Opt::No_Interact);
    qui2::push_color(ctx, Color_Id::Text, ctx.style.color(Color_Id::Text_Dim));
    qui2::markup_text(ctx, "Custom variables can be added for use with export node filepaths. For example, adding the "
                           "variable with the name $code{bring_back} and the value $code{firefly} will replace all "
                           "instances of $code{$(bring_back)} with $code{firefly} in all export node filepaths.");
    qui2::pop_color(ctx);

    qui2::layout_row(ctx, {Unit(0)}, {Unit(12)});
    {
        const qui2::Rect line = qui2::layout_next(ctx);
        const int32_t d = ctx.style.size(Size_Id::Divider);
        qui2::draw_rect(ctx, {line.x, line.y + (line.h - d) / 2, line.w, d}, ctx.style.color(Color_Id::Dimmer));
    }

    std::vector<User_Variable>& variables = config.user_variables;
    const int32_t spacing = ctx.style.size(Size_Id::Spacing_X);
    // -1 stands for no deletion. The erase waits until the loop is over, because v refers into the
    // vector and removing an element would shift the rows still to be drawn.
    int64_t remove = -1;
    qui2::reorderable_begin(ctx, "#user_variable_reorderable");
    for (size_t i = 0; i < variables.size(); i++) {
        User_Variable& v = variables[i];
        // The index keeps the drag and delete buttons of different rows apart; the names cannot do
        // so, as they may be empty or equal.
        qui2::push_id(ctx, std::to_string(i));
        qui2::layout_row(ctx, {Unit(16), Unit(12), Unit(120), Unit(8), Unit(0), Unit(24)}, {Unit(Size_Id::Height)});
        qui2::button(ctx, "###" + std::string("#drag_section"), "section_drag",
                     Widget_Opt::No_Highlight | Widget_Opt::No_Frame);
        const qui2::Rect row_start = ctx.last_rect;
        auto bracket = [&](std::string_view text, Widget_Opt align) {
            qui2::Rect r = qui2::layout_next(ctx);
            // The bracket cells are narrow, so the text area is widened by two spacings on each
            // side. With a spacing of 4, a cell at x 20 and 12 wide becomes one at x 12 and 28
            // wide. Only the drawing is widened; the layout of the row stays the same.
            r.x -= 2 * spacing;
            r.w += 4 * spacing;
            qui2::draw_control_text(ctx, r, text, ctx.style.color(Color_Id::Text_Dim), qui2::Font_Id::Font,
                                    align | Widget_Opt::No_Ellipses);
        };
        bracket("$( ", Widget_Opt::Text_Align_Right);
        qui2::textbox_raw(ctx, qui2::get_id_ptr(ctx, &v.name), qui2::layout_next(ctx), &v.name, "Variable Name",
                          Widget_Opt::None);
        bracket(" ) =", Widget_Opt::None);
        qui2::textbox_raw(ctx, qui2::get_id_ptr(ctx, &v.value), qui2::layout_next(ctx), &v.value, "Value",
                          Widget_Opt::None);
        if (clicked(qui2::button(ctx, "##delete", "delete", BUTTON_OPTS))) remove = int64_t(i);
        const qui2::Rect row_end = ctx.last_rect;
        // Makes the whole row count as the last item, where otherwise it would be the delete
        // button alone. The rectangle starts at x 0, so its width equals the button's right edge:
        // a button at x 500 and 24 wide gives 524. It has to be set right before reorderable_item.
        ctx.last_rect = {0, row_start.y, row_end.x + row_end.w, row_end.y + row_end.h - row_start.y};
        qui2::pop_id(ctx);
        qui2::reorderable_item(ctx);
    }
    qui2::move_element(ctx, &variables);
    if (remove >= 0 && size_t(remove) < variables.size()) variables.erase(variables.begin() + remove);

    qui2::layout_row(ctx, {Unit(16), Unit(12), Unit(100)}, {Unit(Size_Id::Height)});
    // Two empty cells with the widths of the drag and bracket columns line the button up with the
    // name boxes. The new variable is added empty at the end, after the loop, and gets its row on
    // the next draw.
    qui2::layout_next(ctx);
    qui2::layout_next(ctx);
    if (clicked(qui2::button(ctx, "Add Variable", {}, BUTTON_OPTS))) variables.push_back({});
}

// [SECTION] The window

namespace {

// The position in this list is the section number that ui_preferences switches on and that
// SECTION_SHORTCUTS repeats. Moving or inserting an entry means changing both.
const qui2::Panel_Selector_Item section_items[] = {
    {"General", "settings_general"},         {"Viewport Quality", "settings_viewport"},
    {"Shortcuts", "settings_shortcuts"},     {"Camera", "settings_camera"},
    {"User Variables", "settings_variables"},
};
const qui2::Panel_Selector_Group section_groups[] = {section_items};

constexpr int64_t SECTION_SHORTCUTS = 2;

} // namespace

void ui_preferences(qui2::Context& ctx, std::string_view name) {
    qprofiler::Cpu_Zone zone("UI: Preferences", MV_HERE);
    // Checked before begin_window, so the shortcut works while the window is closed. It only
    // leaves a request with the window's name in the UI state.
    if (qui2::shortcut_performed(ctx, "open-preferences")) ui_state().window_open_request = std::string(name);
    const qui2::Rect rect{0, 0, qui2::resolve_unit(ctx, 700), qui2::resolve_unit(ctx, 500)};
    Preferences_State& state = preferences_state();
    if (!qui2::begin_window(ctx, name, rect, Widget_Opt::No_Content_Padding | Widget_Opt::Closed | Widget_Opt::Resizable)) {
        // Records the change from shown to not shown. closed is set on the first call that finds
        // the window gone, and since shown is cleared right after, later calls with the window
        // still closed do not set it again.
        if (state.shown) state.closed = true;
        state.shown = false;
        return;
    }
    state.shown = true;
    App_State& app = app_state();
    if (!app.config) {
        // The window has begun at this point, so it must be ended here too before leaving without
        // a config.
        qui2::end_window(ctx);
        return;
    }
    Config& config = *app.config;
    qui2::split_view(ctx, "#split", 160, false, nullptr, qui2::Split_Axis::Horizontal);
    const int32_t px = ctx.style.size(Size_Id::Padding_X);
    const int32_t py = ctx.style.size(Size_Id::Padding_Y);
    qui2::push_layout(ctx, inset(qui2::layout_next(ctx), px, py));
    const int64_t section = qui2::panel_selector(ctx, "#sections", section_groups).index;
    qui2::pop_layout(ctx);
    // Both sections use the same search text, so a filter typed in one still applies after
    // switching to the other.
    if (section == 1 || section == SECTION_SHORTCUTS) qui2::search_textbox(ctx, &preferences_state().search_text);

    const qui2::Rect pane = qui2::layout_next(ctx);
    if (section == SECTION_SHORTCUTS) {
        // The shortcut list scrolls in its own panel above its button row.
        qui2::push_layout(ctx, pane);
        qui2::push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Background2));
        shortcuts_section(ctx, pane);
        qui2::pop_color(ctx);
        qui2::pop_layout(ctx);
        qui2::end_window(ctx);
        return;
    }
    qui2::push_layout(ctx, pane);
    qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
    qui2::push_color(ctx, Color_Id::Background, ctx.style.color(Color_Id::Background2));
    qui2::begin_panel(ctx, "#panel", Widget_Opt::No_Round_Corners | Widget_Opt::No_Content_Padding);
    // The colour is needed only while the panel begins. Popping it here gives the widgets inside
    // the usual Background again, which camera_section reads for its tree nodes.
    qui2::pop_color(ctx);
    qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
    const qui2::Rect cell = inset(qui2::layout_next(ctx), px, py);
    qui2::push_layout(ctx, cell);
    // The shortcuts section has returned above and so has no case here. The camera section also
    // gets the cell itself, because it paints its background and places its button by absolute
    // position.
    switch (section) {
    case 0: general_section(ctx, app, config); break;
    case 1: viewport_quality_section(ctx, config); break;
    case 3: camera_section(ctx, config, cell); break;
    case 4: ui_preferences_user_variabales(ctx, config); break;
    default: break;
    }
    qui2::pop_layout(ctx);
    qui2::end_panel(ctx);
    qui2::pop_layout(ctx);
    qui2::end_window(ctx);
}

} // namespace app
