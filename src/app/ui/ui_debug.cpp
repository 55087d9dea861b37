/*
 * Draws the debug panel in immediate mode: each draw reads the figures again, turns them into text
 * rows and lays those out. `ui_debug_panel` drives the pass: `gather_debug_figures` copies values
 * out of the toolkit, project, simulator, asset cache and profiler into a plain `Debug_Figures`,
 * and `debug_rows` formats that struct without touching the program again. The check boxes work on
 * local copies of the profiler flags, which `apply_profiler_flag_boxes` compares with the value
 * read and writes back as bit flips. Between draws the only thing kept here is the time of the
 * previous one, from which the frame time comes.
 */
#include "app/ui/ui_debug.h"

#include <cstdio>

#include "app/core/project.h"
#include "app/shell.h"
#include "app/ui/viewport/ui_viewport.h"
#include "asset_cache/asset_cache.h"
#include "base/arena_usage.h"
#include "platform/platform.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/renderer/draw.h"
#include "qui2/renderer/font.h"
#include "qui2/widgets.h"
#include "simulator/context.h"

namespace app {

using qui2::Color_Id;
using qui2::Font_Id;
using qui2::Rect;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

namespace {

// The fixed base of the arena percentage, not the arena's real capacity: 1048576 bytes in use show
// as "1024 KiB (10.00%)", and a larger arena can go past 100%.
constexpr double ARENA_SIZE_FOR_PERCENT = 10485760.0;

// The arguments go through C varargs, so each must match its specifier exactly; that is why
// callers cast to `int`, `long long` or `unsigned long long` first. Results over 255 characters
// are cut off, so text of open length, such as the file name, is put in its row without passing
// through here.
template <typename... Args> std::string format(const char* fmt, Args... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, args...);
    return buf;
}

std::string yes_no(bool v) { return v ? "true" : "false"; }

} // namespace

double atlas_usage(const qui2::Font_Library& library) {
    if (library.atlases.empty()) return 0.0;
    double sum = 0;
    for (const qui2::Font_Atlas* atlas : library.atlases) {
        if (!atlas || atlas->lines.empty()) continue;
        const qui2::Font_Line* last = atlas->lines.back();
        const double w = atlas->bitmap.width, h = atlas->bitmap.height;
        // Keeps the two divisions below from dividing by zero. A skipped atlas still counts in the
        // divisor of the mean, so it pulls the result down as an empty one would.
        if (w <= 0 || h <= 0) continue;
        sum += double(last->y) / h + (double(last->x) * double(last->height)) / (w * h);
    }
    return sum / double(library.atlases.size());
}

std::vector<Debug_Row> debug_rows(const Debug_Figures& f) {
    std::vector<Debug_Row> rows;
    // A null section becomes an empty string, which tells the panel that the row continues the
    // section above it.
    auto row = [&](const char* section, const char* label, std::string value) {
        rows.push_back({section ? section : "", label, std::move(value)});
    };
    const double dt = f.frame_seconds;
    // A frame time of 0.02 s gives "50.0 fps (20.0 ms)". Zero or a clock that went backwards shows
    // 0.0 fps instead of dividing.
    row("UI", "FPS", format("%.1f fps (%.1f ms)", dt > 0 ? 1.0 / dt : 0.0, dt * 1000.0));
    row(nullptr, "Current Frame", format("%d", int(f.current_frame)));
    row(nullptr, "Arena Usage",
        format("%d KiB (%.2f%%)", int(f.arena_used_bytes / 1024),
               double(float(double(f.arena_used_bytes) * 100.0 / ARENA_SIZE_FOR_PERCENT))));
    row(nullptr, "Window Count", format("%d", int(f.window_count)));
    row(nullptr, "Panel Count", format("%d", int(f.panel_count)));
    row(nullptr, "Basic State Count", format("%d", int(f.basic_state_count)));
    row(nullptr, "Active Id", format("%llx", static_cast<unsigned long long>(f.active_id)));
    row(nullptr, "Hover Id", format("%llx", static_cast<unsigned long long>(f.hover_id)));
    row("Fonts", "Fonts", format("%d", int(f.font_count)));
    row(nullptr, "Atlases", format("%d", int(f.atlas_count)));
    row(nullptr, "Atlas Memory", format("%.3f MiB", f.atlas_memory_bytes / 1048576.0));
    row(nullptr, "Atlas Usage", format("%.3f %%", 100.0 * f.atlas_usage));
    // The project counts as changed when the undo serial it stands at differs from the one it was
    // saved at, so undoing back to the saved state makes it clean again.
    row("Project", "Dirty:", yes_no(f.clean_state_index != f.current_state_index));
    row(nullptr, "Current State Index:", format("%lld", static_cast<long long>(f.current_state_index)));
    row(nullptr, "Clean State Index:", format("%lld", static_cast<long long>(f.clean_state_index)));
    row(nullptr, "Filename", f.filename);
    row(nullptr, "Play Position", format("%g", f.play_position));
    row(nullptr, "Loop Region", format("[%g, %g]", f.loop_region[0], f.loop_region[1]));
    row("Simulation", "Time:", format("%g s", f.simulation_time));
    row(nullptr, "Steps:", format("%lld", static_cast<long long>(f.simulation_steps)));
    // With no current entry the index is -1; it is raised to 0 so that the counts below don't go
    // negative. With 5 entries and index 2 there are 2 undo states and 5 - 2 - 1 = 2 redo states;
    // with no entries both are 0.
    const int64_t current = std::max<int64_t>(f.undo_current, 0);
    row("Undo/Redo", "Memory Usage", format("%.3f KiB", double(f.undo_bytes) / 1024.0));
    row(nullptr, "Undo States", format("%lld", static_cast<long long>(current)));
    row(nullptr, "Redo States",
        format("%lld", static_cast<long long>(std::max<int64_t>(f.undo_entries - current - 1, 0))));
    row(nullptr, "Total States", format("%lld", static_cast<long long>(f.undo_entries)));
    row(nullptr, "Max States", format("%lld", static_cast<long long>(f.undo_limit + 1)));
    row("Graph", "Node Count", format("%d", int(f.node_count)));
    row(nullptr, "Link Count", format("%d", int(f.link_count)));
    row(nullptr, "Active Node", format("%llu", static_cast<unsigned long long>(f.active_node)));
    row("Asset Cache", "Asset Count", format("%lld", static_cast<long long>(f.asset_count)));
    row(nullptr, "Loaded Count", format("%lld", static_cast<long long>(f.loaded_count)));
    row("Profiler", "Pool: Total Memory Reserved",
        format("%.3f KiB",
               double((f.pool_unused_blocks + f.pool_used_blocks) * f.pool_block_size + f.pool_out_band_bytes) / 1024.0));
    row(nullptr, "Pool: Used Blocks", format("%d", int(f.pool_used_blocks)));
    row(nullptr, "Pool: Unused Blocks", format("%d", int(f.pool_unused_blocks)));
    row(nullptr, "Pool: Out Band", format("%d", int(f.pool_out_band)));
    return rows;
}

// Parts of the program that are absent, such as the project, its graph or the simulator, leave
// their figures at the defaults of the struct, so the rows are still drawn. `previous` is
// overwritten on each call, so a second call in the same frame would measure almost no time.
Debug_Figures gather_debug_figures(const App_State& app, const qui2::Context& ctx, double now, double* previous) {
    Debug_Figures f;
    f.frame_seconds = now - *previous;
    *previous = now;
    f.current_frame = ctx.current_frame;
    f.arena_used_bytes = int64_t(base::arena_usage(ctx.arena).used);
    f.window_count = int64_t(ctx.window_state.size());
    f.panel_count = int64_t(ctx.panel_state.size());
    f.basic_state_count = int64_t(ctx.basic_state.size());
    f.active_id = ctx.active_id;
    f.hover_id = ctx.hover_id;
    // The font library is reached through the main font, and its counts cover all fonts and
    // atlases it holds, not just that font's.
    const qui2::Font* font = ctx.style.fonts[size_t(Font_Id::Font)];
    if (font && font->library) {
        const qui2::Font_Library& lib = *font->library;
        f.font_count = int64_t(lib.fonts.size());
        f.atlas_count = int64_t(lib.atlases.size());
        for (const qui2::Font_Atlas* a : lib.atlases)
            if (a) f.atlas_memory_bytes += double(a->bitmap.size);
        f.atlas_usage = atlas_usage(lib);
    }
    if (const Project* p = app.project) {
        f.current_state_index = undo_current_serial(p->undo);
        f.clean_state_index = p->saved_serial;
        f.filename = p->path;
        f.play_position = p->time;
        f.loop_region[0] = p->settings.loop_region[0];
        f.loop_region[1] = p->settings.loop_region[1];
        f.undo_bytes = p->undo.total_bytes;
        f.undo_entries = int64_t(p->undo.entries.size());
        f.undo_current = p->undo.current;
        f.undo_limit = p->undo.max_history;
        f.active_node = p->current_camera_id;
        if (p->graph) {
            f.node_count = int64_t(p->graph->nodes.size());
            // Links are counted from the output pins alone, so the input end of a link adds
            // nothing. Null nodes and pins are passed over.
            for (const graph::Node* n : p->graph->nodes)
                if (n)
                    for (const graph::Output_Pin* out : n->outputs)
                        if (out) f.link_count += int64_t(out->links.size());
        }
    }
    if (app.simulator) {
        f.simulation_time = app.simulator->settings.loop.time_in_seconds;
        f.simulation_steps = app.simulator->settings.loop.frame;
    }
    const asset_cache::Asset_Cache_Stats assets = asset_cache::asset_cache_stats(); // takes the cache's lock
    f.asset_count = assets.asset_count;
    f.loaded_count = assets.loaded_count;
    const qprofiler::Profiler_State& ps = qprofiler::profiler_state();
    const base::Arena_Usage pool = base::arena_usage(ps.pool);
    f.pool_block_size = int64_t(ps.pool.block_size);
    f.pool_used_blocks = int64_t(pool.blocks);
    // What the pool holds beyond its regular blocks: a capacity of 10000 with 2 blocks of 4096
    // leaves 1808 bytes. The subtraction is done in signed numbers so that a negative result can
    // be caught below and set to 0.
    f.pool_out_band_bytes = int64_t(pool.capacity) - int64_t(pool.blocks * ps.pool.block_size);
    if (f.pool_out_band_bytes < 0) f.pool_out_band_bytes = 0;
    return f;
}

// `read_flags` must be the value the two boxes were filled from. A fresh read here could differ
// from the boxes because another thread changed a bit, and that would be taken for a click.
void apply_profiler_flag_boxes(uint8_t read_flags, bool paused, bool recording) {
    uint8_t flip = 0;
    if (paused != ((read_flags & qprofiler::Flag_Paused) != 0)) flip |= qprofiler::Flag_Paused;
    if (recording != ((read_flags & qprofiler::Flag_Event_Recording) != 0)) flip |= qprofiler::Flag_Event_Recording;
    // One atomic xor: a bit another thread changed meanwhile is not undone.
    if (flip != 0) qprofiler::toggle_flags(flip);
}

namespace {

// Sections after the first are set off by two thin empty rows. The last `layout_row` sets the
// height for the value rows that follow, since `row_label` passes no heights of its own.
void debug_section_header(qui2::Context& ctx, std::string_view title, bool first) {
    if (!first) {
        qui2::layout_row(ctx, {Unit(0)}, {Unit(1)});
        qui2::layout_next(ctx);
        qui2::layout_next(ctx);
    }
    qui2::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)});
    // The text is drawn with the `Font` slot, so the bold face is put into that slot for the title
    // and taken out again straight after.
    qui2::push_font(ctx, Font_Id::Font, ctx.style.fonts[size_t(Font_Id::Font2_Bold)]);
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), title, ctx.style.color(Color_Id::Text), Font_Id::Font,
                            Widget_Opt::None);
    qui2::pop_font(ctx);
    qui2::layout_row(ctx, {Unit(0)}, {Unit(1)});
    qui2::draw_rect(ctx, qui2::layout_next(ctx), ctx.style.color(Color_Id::Text_Dim));
    qui2::layout_row(ctx, {Unit(0)}, {Unit(14)});
}

// Fills only the first of the row's two cells; the caller has to take the second one, or the next
// row's label would land in it.
void row_label(qui2::Context& ctx, std::string_view label) {
    qui2::layout_row(ctx, {Unit(120), Unit(0)}, {});
    qui2::push_color(ctx, Color_Id::Text, ctx.style.color(Color_Id::Text_Dim));
    qui2::label_with_line(ctx, label);
    qui2::pop_color(ctx);
}

void debug_value_row(qui2::Context& ctx, std::string_view label, std::string_view value) {
    row_label(ctx, label);
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), value, ctx.style.color(Color_Id::Text), Font_Id::Font,
                            Widget_Opt::None);
}

// The label also identifies the control, so two check boxes of the panel must not share one. The
// icon is drawn after the click is handled and so shows the new state in the same frame.
void debug_checkbox_row(qui2::Context& ctx, std::string_view label, bool* value) {
    row_label(ctx, label);
    const qui2::Control c = qui2::get_control(ctx, label, Widget_Opt::Hand_Cursor);
    if (has(c.result, qui2::Control_Result::Click)) *value = !*value;
    const Rect icon{c.rect.x + qui2::resolve_unit(ctx, Unit(1)), c.rect.y, ctx.style.size(Size_Id::Checkbox_Size), c.rect.h};
    qui2::draw_control_icon(ctx, c.id, icon, *value ? "checkbox_true" : "checkbox_false", Widget_Opt::None);
}

// Lives outside the panel function so that it lasts from draw to draw. While the panel is hidden
// it stands still, so the first draw afterwards measures the whole gap.
double previous_draw_time = 0;

} // namespace

void ui_debug_panel(qui2::Context& ctx) {
    const uint64_t id = qui2::get_id(ctx, "#debug");
    qui2::begin_panel_raw(ctx, *qui2::get_panel_by_id(ctx, id), id, qui2::layout_next(ctx), Widget_Opt::No_Round_Corners);
    // Both text slots get the small fonts for the whole panel; the two pops before `end_panel`
    // undo exactly these pushes.
    qui2::push_font(ctx, Font_Id::Font, ctx.style.fonts[size_t(Font_Id::Font_Small)]);
    qui2::push_font(ctx, Font_Id::Font_Bold, ctx.style.fonts[size_t(Font_Id::Font_Small_Bold)]);
    // All figures are taken before the first row is drawn, so every row of a draw tells of the
    // same moment.
    const Debug_Figures figures = gather_debug_figures(app_state(), ctx, platform::unix_time_seconds(), &previous_draw_time);
    bool first = true;
    for (const Debug_Row& r : debug_rows(figures)) {
        if (!r.section.empty()) {
            debug_section_header(ctx, r.section, first);
            first = false;
        }
        debug_value_row(ctx, r.label, r.value);
    }
    // Read once and used both to fill the boxes and to compare them afterwards, as
    // `apply_profiler_flag_boxes` needs.
    const uint8_t flags = qprofiler::get_flags();
    bool paused = (flags & qprofiler::Flag_Paused) != 0;
    bool recording = (flags & qprofiler::Flag_Event_Recording) != 0;
    debug_checkbox_row(ctx, "Paused", &paused);
    debug_checkbox_row(ctx, "Event Recording", &recording);
    apply_profiler_flag_boxes(flags, paused, recording);
    // The developer's way into the viewport's fixed-size mode (a render view
    // of an exact pixel size, for comparing pictures): it has no chord.
    debug_checkbox_row(ctx, "Fixed-Size Viewport", &fixed_size_viewport);
    qui2::pop_font(ctx);
    qui2::pop_font(ctx);
    qui2::end_panel(ctx);
}

} // namespace app
