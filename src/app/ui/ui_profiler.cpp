// The "Profiler" window (see ui_profiler.h): one frame of the profiler's
// ring as a flame graph per thread, CPU zones and GPU zones apart.
//
// [SECTION] Samples, colours and the editor
// [SECTION] The flame graphs
// [SECTION] The window's steps
// [SECTION] The window

#include "app/ui/ui_profiler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/formatted_text.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/renderer/draw.h"
#include "qui2/shortcuts.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using qprofiler::Profile_Node;
using qui2::Color;
using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Font_Id;
using qui2::Rect;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

// [SECTION] Samples, colours and the editor

namespace {

constexpr Color PALETTE[17] = {
    {0x78, 0x90, 0x9c, 255}, {0x8d, 0x6e, 0x63, 255}, {0xff, 0x70, 0x43, 255}, {0xff, 0xa7, 0x26, 255},
    {0xff, 0xca, 0x28, 255}, {0xff, 0xee, 0x58, 255}, {0xd4, 0xe1, 0x57, 255}, {0x9c, 0xcc, 0x65, 255},
    {0x66, 0xbb, 0x6a, 255}, {0x26, 0xa6, 0x9a, 255}, {0x26, 0xc6, 0xda, 255}, {0x42, 0xa5, 0xf5, 255},
    {0x5c, 0x6b, 0xc0, 255}, {0x7e, 0x57, 0xc2, 255}, {0xab, 0x47, 0xbc, 255}, {0xec, 0x40, 0x7a, 255},
    {0xef, 0x53, 0x50, 255},
};

// Room for a usual frame's zones, so the maps do not rehash while the
// window draws.
constexpr size_t MAP_RESERVE = 2048;

double to_ms(int64_t ns) { return double(ns / 1'000'000'000) * 1000.0 + double(ns % 1'000'000'000) / 1e6; }

} // namespace

Profiler_Window_State& profiler_window_state() {
    static Profiler_Window_State state;
    return state;
}

uint32_t profiler_pick_frame(uint32_t display, uint32_t offset, uint32_t oldest) {
    uint32_t slot = display % qprofiler::FRAME_RING_SIZE;
    for (uint32_t i = 0; i < offset && slot != oldest; i++)
        slot = slot == 0 ? qprofiler::FRAME_RING_SIZE - 1 : slot - 1;
    return slot;
}

void add_history_sample(Node_History& h, int64_t frame_number, int64_t cpu_ns, int64_t gpu_ns) {
    // The window draws the frame it shows again every UI frame (and the
    // same one all through a pause): each profiler frame counts once.
    if (h.last_frame >= frame_number) return;
    h.last_frame = frame_number;
    h.cpu[h.index] = cpu_ns;
    h.gpu[h.index] = gpu_ns;
    h.index = (h.index + 1) % PROFILER_HISTORY;
    h.count = std::min(h.count + 1, PROFILER_HISTORY);
}

Sample_Stats history_stats(const std::array<int64_t, PROFILER_HISTORY>& samples, uint32_t count) {
    count = std::min(count, PROFILER_HISTORY);
    const int64_t n = std::max<int64_t>(count, 1);
    int64_t sum = 0;
    for (uint32_t i = 0; i < count; i++) sum += samples[i];
    Sample_Stats s;
    s.mean = sum / n;
    double squares = 0;
    for (uint32_t i = 0; i < count; i++) {
        const double d = double(s.mean - samples[i]);
        squares += d * d;
    }
    s.stddev = int64_t(std::trunc(std::sqrt(squares / double(n))));
    return s;
}

qui2::Color profiler_bar_color(uint64_t h) {
    const Color c0 = PALETTE[h % 17], c1 = PALETTE[(h + 1) % 17];
    const double t = double((h >> 8) & 255) / 256.0;
    auto mix = [t](uint8_t a, uint8_t b) { return uint8_t(std::trunc(double(a) * (1 - t) + double(b) * t)); };
    Color c{mix(c0.r, c1.r), mix(c0.g, c1.g), mix(c0.b, c1.b), mix(c0.a, c1.a)};
    c.a = 102;
    return c;
}

bool profiler_paused() { return (qprofiler::get_flags() & qprofiler::Flag_Paused) != 0; }
void toggle_profiler_pause() { qprofiler::toggle_flags(qprofiler::Flag_Paused); }

std::vector<std::string> editor_command(const char* file_path, int32_t line) {
    return {"subl.exe", std::string(file_path ? file_path : "") + ":" + std::to_string(line)};
}

void open_in_editor(qui2::Context& ctx, const char* file_path, int32_t line) {
    const std::vector<std::string> argv = editor_command(file_path, line);
    if (!qui2::start_detached_process(ctx, argv))
        LOG_ERROR("Failed to launch process %s %s", argv[0].c_str(), argv[1].c_str());
}

// [SECTION] The flame graphs

namespace {

// Every node of the frame shown, by id. The focus and the clicks name nodes
// by id: an id is made of the zone's location and name and its place in
// its frame, so a zone keeps its id from frame to frame while the frames
// record the same zones.
using Node_Map = std::unordered_map<uint64_t, Profile_Node*>;

struct Row {
    Profile_Node* node = nullptr;
    Rect rect;
    int32_t depth = 0;
    int64_t range_start = 0, range_end = 0;
};

struct Draw_Result {
    uint64_t clicked = 0;
    int32_t bottom = 0;
};

void add_nodes_to_map(Profiler_Window_State& state, Node_Map& map, Profile_Node* node, int64_t frame_number) {
    for (; node; node = node->next_sibling) {
        map[node->id] = node;
        qprofiler::resolve_gpu_node(*node);
        add_history_sample(state.node_history[node->id], frame_number, node->duration, node->gpu_duration);
        add_nodes_to_map(state, map, node->first_child, frame_number);
    }
}

// The subtree of `node` only (not its siblings).
void add_subtree(Profiler_Window_State& state, Node_Map& map, Profile_Node* node, int64_t frame_number) {
    map[node->id] = node;
    qprofiler::resolve_gpu_node(*node);
    add_history_sample(state.node_history[node->id], frame_number, node->duration, node->gpu_duration);
    add_nodes_to_map(state, map, node->first_child, frame_number);
}

void range_of(const Profile_Node* node, uint64_t kind, int64_t& lo, int64_t& hi) {
    if (node->kind == kind) {
        lo = std::min(lo, kind == qprofiler::Node_Gpu ? node->gpu_begin : node->start);
        hi = std::max(hi, kind == qprofiler::Node_Gpu ? node->gpu_end : node->end);
    }
    for (const Profile_Node* c = node->first_child; c; c = c->next_sibling) range_of(c, kind, lo, hi);
}

std::array<int64_t, 2> profile_node_range(const Profile_Node* node, uint64_t kind) {
    int64_t lo = std::numeric_limits<int64_t>::max(), hi = std::numeric_limits<int64_t>::min();
    range_of(node, kind, lo, hi);
    return {lo, hi};
}

void tooltip_row(qui2::Context& ctx, std::string_view label, const char* value) {
    qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(4));
    qui2::push_size(ctx, Size_Id::Padding_X, Unit(0));
    qui2::Font* font = ctx.style.fonts[size_t(Font_Id::Font)];
    const int32_t w = font ? qui2::get_text_width(value, *font) : 100;
    qui2::layout_row(ctx, {Unit(70), Unit(-std::max(w, 1))}, {Unit(Size_Id::Height)});
    qui2::push_color(ctx, Color_Id::Text, ctx.style.color(Color_Id::Text_Dim));
    qui2::text_wrapped(ctx, label, Font_Id::Font);
    qui2::pop_color(ctx);
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), value, ctx.style.color(Color_Id::Text), Font_Id::Font,
                            Widget_Opt::No_Ellipses);
    qui2::pop_size(ctx);
    qui2::pop_size(ctx);
}

void node_tooltip(qui2::Context& ctx, Profiler_Window_State& state, const Profile_Node& n, Rect rect, bool gpu) {
    if (!qui2::begin_tooltip(ctx, rect, false, false)) return;
    const auto found = state.node_history.find(n.id);
    const Node_History history = found != state.node_history.end() ? found->second : Node_History{};
    char text[256];
    std::snprintf(text, sizeof text, "%.*s", int(n.event.name.size()), n.event.name.data());
    tooltip_row(ctx, "Event", text);
    if (n.kind == qprofiler::Node_Gpu) {
        const Sample_Stats s = history_stats(history.gpu, history.count);
        std::snprintf(text, sizeof text, "%.3f ms", to_ms(n.gpu_duration));
        tooltip_row(ctx, "GPU", text);
        std::snprintf(text, sizeof text, "%.3f \u00b1 %.3f ms", to_ms(s.mean), to_ms(s.stddev));
        tooltip_row(ctx, "Mean GPU", text);
    }
    if (!gpu) {
        const Sample_Stats s = history_stats(history.cpu, history.count);
        std::snprintf(text, sizeof text, "%.3f ms", to_ms(n.duration));
        tooltip_row(ctx, "CPU", text);
        std::snprintf(text, sizeof text, "%.3f \u00b1 %.3f ms", to_ms(s.mean), to_ms(s.stddev));
        tooltip_row(ctx, "Mean CPU", text);
    }
    const base::Source_Location& loc = n.event.location;
    std::snprintf(text, sizeof text, "%s:%d:%d", loc.file_path ? loc.file_path : "", loc.line, loc.column);
    tooltip_row(ctx, "Location", text);
    std::snprintf(text, sizeof text, "%s", loc.procedure ? loc.procedure : "");
    tooltip_row(ctx, "Procedure", text);
    qui2::end_tooltip(ctx, true);
}

bool profiler_node(qui2::Context& ctx, const Profile_Node& n) {
    qui2::push_id_raw(ctx, n.id);
    qui2::push_color(ctx, Color_Id::Widget, profiler_bar_color(n.hash));
    const bool clicked = has(qui2::button(ctx, n.event.name, {}, Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners),
                             Control_Result::Click);
    if (clicked && (ctx.io.modifiers & qui2::bit(qui2::Modifier_Key::Ctrl)) != 0)
        open_in_editor(ctx, n.event.location.file_path, n.event.location.line);
    qui2::pop_color(ctx);
    qui2::pop_id(ctx);
    return clicked;
}

void up_parent_button(qui2::Context& ctx, const Profiler_Window_State& state, Rect r) {
    if (state.focus_id == 0) return;
    const Rect b{r.x - r.h - 4, r.y, r.h, r.h};
    qui2::layout_push_rect(qui2::get_layout(ctx), b);
    const Control_Result res =
        qui2::button(ctx, "###", "arrow_up",
                     Widget_Opt::Text_Align_Center | Widget_Opt::No_Highlight | Widget_Opt::No_Frame | Widget_Opt::Hand_Cursor);
    if (has(res, Control_Result::Click)) qui2::perform_shortcut(ctx, "ui-profiler-up-parent");
    if (qui2::begin_tooltip(ctx, b, false, false)) {
        qui2::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)});
        qui2::label(ctx, "Up Parent");
        qui2::end_tooltip(ctx, true);
    }
}

bool hovered(qui2::Context& ctx) { return ctx.hover_id == ctx.last_id && ctx.last_id != 0; }

Draw_Result draw_cpu(qui2::Context& ctx, Profiler_Window_State& state, const Row& row) {
    Profile_Node& n = *row.node;
    qprofiler::resolve_gpu_node(n);
    Draw_Result out;
    const Rect r = row.rect;
    out.bottom = r.y + r.h;
    if (row.depth >= 0) {
        if (row.depth == 0) up_parent_button(ctx, state, r);
        qui2::layout_push_rect(qui2::get_layout(ctx), r);
        if (profiler_node(ctx, n)) out.clicked = n.id;
        if (hovered(ctx)) node_tooltip(ctx, state, n, r, false);
    }
    const double span = double(std::max<int64_t>(n.end - n.start, 1));
    const int32_t div = ctx.style.size(Size_Id::Divider);
    for (Profile_Node* c = n.first_child; c; c = c->next_sibling) {
        Row child;
        child.node = c;
        child.rect = {r.x + int32_t(std::trunc(std::clamp(double(c->start - n.start) / span, 0.0, 1.0) * r.w)),
                      r.y + div + r.h, int32_t(std::trunc(std::clamp(double(c->duration) / span, 0.0, 1.0) * r.w)), r.h};
        child.depth = row.depth + 1;
        const Draw_Result d = draw_cpu(ctx, state, child);
        if (out.clicked == 0) out.clicked = d.clicked;
        out.bottom = std::max(out.bottom, d.bottom);
    }
    return out;
}

Draw_Result draw_gpu(qui2::Context& ctx, Profiler_Window_State& state, const Row& row) {
    Profile_Node& n = *row.node;
    qprofiler::resolve_gpu_node(n);
    Draw_Result out;
    const Rect r = row.rect;
    out.bottom = r.y + r.h;
    const bool gpu = n.kind == qprofiler::Node_Gpu;
    if (row.depth >= 0 && gpu) {
        if (row.depth == 0) up_parent_button(ctx, state, r);
        qui2::layout_push_rect(qui2::get_layout(ctx), r);
        if (profiler_node(ctx, n)) out.clicked = n.id;
        if (hovered(ctx)) node_tooltip(ctx, state, n, r, true);
    }
    // GPU times run on the GPU's clock: a GPU node spans its children; a
    // CPU node between GPU nodes draws nothing and hands its children the
    // range, the rectangle and the depth of the GPU row it sits in.
    const int64_t range_start = gpu ? n.gpu_begin : row.range_start;
    const int64_t range_end = gpu ? n.gpu_end : row.range_end;
    const double span = double(std::max<int64_t>(range_end - range_start, 1));
    const int32_t div = ctx.style.size(Size_Id::Divider);
    for (Profile_Node* c = n.first_child; c; c = c->next_sibling) {
        Row child;
        child.node = c;
        if (c->kind == qprofiler::Node_Gpu) {
            child.rect = {r.x + int32_t(std::trunc(std::clamp(double(c->gpu_begin - range_start) / span, 0.0, 1.0) * r.w)),
                          r.y + div + r.h,
                          int32_t(std::trunc(std::clamp(double(c->gpu_duration) / span, 0.0, 1.0) * r.w)), r.h};
            child.depth = row.depth + 1;
        } else {
            child.rect = r;
            child.depth = row.depth;
        }
        child.range_start = range_start;
        child.range_end = range_end;
        const Draw_Result d = draw_gpu(ctx, state, child);
        if (out.clicked == 0) out.clicked = d.clicked;
        out.bottom = std::max(out.bottom, d.bottom);
    }
    return out;
}

// One thread's (or the focus's) CPU or GPU section: a tree node with the
// section's span, then its flame graph; the id of a clicked bar, or 0. A
// focus picked in one kind of section shows only that kind.
uint64_t draw_kind_tree(qui2::Context& ctx, Profiler_Window_State& state, Profile_Node* node, uint32_t thread_id,
                        uint64_t kind, int32_t depth) {
    if (kind > 1) return 0;
    if (state.focus_id != 0 && kind != state.focus_kind) return 0;
    qui2::push_id_raw(ctx, kind + 1);
    const std::array<int64_t, 2> span = profile_node_range(node, kind);
    const bool show_elapsed = kind == 0 ? span[1] - span[0] > 0 : profiler_paused();
    qui2::draw_rect(ctx, qui2::layout_next_visible(ctx), ctx.style.color(Color_Id::Widget));
    const Rect header = qui2::layout_next_visible(ctx);
    const bool open = qui2::begin_treenode(ctx, kind == 0 ? "CPU" : "GPU", {}, true, {}, {},
                                           {}, Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners);
    uint64_t clicked = 0;
    if (open) {
        if (show_elapsed) {
            char text[96];
            std::snprintf(text, sizeof text, "%.3f ms    ID: %d", to_ms(span[1] - span[0]), int(thread_id));
            qui2::draw_control_text(ctx, {header.x + qui2::resolve_unit(ctx, Unit(310)), header.y, header.w, header.h}, text,
                                    ctx.style.color(Color_Id::Text_Dim), Font_Id::Font, Widget_Opt::No_Ellipses);
        }
        qui2::layout_row(ctx, {Unit(0)}, {Unit(4)});
        qui2::layout_next(ctx);
        qui2::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)});
        Rect first = qui2::layout_next(ctx);
        if (depth < 0) first.y -= first.h;
        Row row;
        row.node = node;
        row.rect = first;
        row.depth = depth;
        if (span[1] > span[0]) {
            row.range_start = span[0];
            row.range_end = span[1];
        }
        clicked = kind == 0 ? draw_cpu(ctx, state, row).clicked : draw_gpu(ctx, state, row).clicked;
    }
    qui2::end_treenode(ctx, open);
    qui2::pop_id(ctx);
    return clicked;
}

void header_text(qui2::Context& ctx, std::string_view text) {
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), text, ctx.style.color(Color_Id::Text), Font_Id::Font,
                            Widget_Opt::None);
}

Rect grown(Rect r, int32_t by) { return {r.x, r.y - by, r.w, r.h + 2 * by}; }

} // namespace

// [SECTION] The window's steps

namespace {

// The window's area less the padding each side.
void push_padded_layout(qui2::Context& ctx) {
    Rect area = qui2::layout_next(ctx);
    const int32_t pad = ctx.style.size(Size_Id::Padding_X);
    area.x += pad;
    area.w = std::max(0, area.w - 2 * pad);
    qui2::push_layout(ctx, area);
}

// The frame's nodes by id, with their GPU times resolved and a history
// sample each. The ring itself is only read. The trees its frames point to
// belong to the main thread, which builds and recycles them in end_frame
// and draws this window between: the window fills them in, each root's span
// with the frame's and each GPU node's times once the GPU has answered.
Node_Map map_frame(Profiler_Window_State& state, const qprofiler::Profiler_Frame& frame) {
    Node_Map map;
    map.reserve(MAP_RESERVE);
    for (qprofiler::Thread_Root* t = frame.roots; t; t = t->next) {
        t->root.start = frame.start;
        t->root.end = frame.end;
        t->root.duration = frame.end - frame.start;
        add_subtree(state, map, &t->root, int64_t(frame.number));
    }
    return map;
}

// The frame's number, the Reset button of a focus and the Pause button.
void frame_header(qui2::Context& ctx, Profiler_Window_State& state, const qprofiler::Profiler_Frame& frame) {
    char text[64];
    qui2::layout_row(ctx, {Unit(270), Unit(0)}, {Unit(16)});
    header_text(ctx, "Frame");
    std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(frame.number));
    header_text(ctx, text);
    qui2::layout_row(ctx, {Unit(0), Unit(70), Unit(70)}, {Unit(16)}, false);
    qui2::layout_next(ctx);
    const int32_t g = qui2::resolve_unit(ctx, Unit(3));
    const Rect reset_cell = grown(qui2::layout_next(ctx), g);
    if (state.focus_id != 0) {
        qui2::layout_push_rect(qui2::get_layout(ctx), reset_cell);
        if (has(qui2::button_outline(ctx, "Reset", {}, Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor),
                Control_Result::Click))
            state.focus_id = 0;
    }
    qui2::layout_push_rect(qui2::get_layout(ctx), grown(qui2::layout_next(ctx), g));
    qui2::push_font(ctx, Font_Id::Font, ctx.style.fonts[size_t(Font_Id::Font_Bold)]);
    qui2::push_color(ctx, Color_Id::Widget, ctx.style.color(Color_Id::Accent));
    if (has(qui2::button(ctx, profiler_paused() ? "Resume" : "Pause", {},
                         Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor),
            Control_Result::Click))
        toggle_profiler_pause();
    qui2::pop_color(ctx);
    qui2::pop_font(ctx);
}

// How many frames back the window looks, held to the ring's range.
void frame_offset_row(qui2::Context& ctx, Profiler_Window_State& state) {
    qui2::layout_row(ctx, {Unit(270), Unit(100)}, {Unit(16)});
    header_text(ctx, "Viewing Frame Offset");
    double offset = state.viewing_frame_offset;
    qui2::number_box(ctx, "#viewing-frame-offset", &offset, PROFILER_MIN_FRAME_OFFSET, PROFILER_MAX_FRAME_OFFSET, "",
                     "%.0f");
    offset = std::clamp(offset, double(PROFILER_MIN_FRAME_OFFSET), double(PROFILER_MAX_FRAME_OFFSET));
    state.viewing_frame_offset = uint32_t(std::trunc(offset));
}

// The frame's CPU time and the GL timestamp queries made, waiting and free.
void frame_counts(qui2::Context& ctx, const qprofiler::Profiler_State& ps, const qprofiler::Profiler_Frame& frame) {
    char text[64];
    qui2::layout_row(ctx, {Unit(270), Unit(0)}, {Unit(16)});
    const int64_t created = int64_t(ps.timestamps.size()), free_count = int64_t(ps.free_timestamps.size());
    header_text(ctx, "Elapsed (CPU)");
    std::snprintf(text, sizeof text, "%.3f ms", to_ms(frame.duration));
    header_text(ctx, text);
    header_text(ctx, "OpenGL Timestamp Query Used");
    std::snprintf(text, sizeof text, "%d", int(created - free_count));
    header_text(ctx, text);
    header_text(ctx, "OpenGL Timestamp Query Created");
    std::snprintf(text, sizeof text, "%d", int(created));
    header_text(ctx, text);
    header_text(ctx, "OpenGL Timestamp Query Expired");
    std::snprintf(text, sizeof text, "%d", int(free_count));
    header_text(ctx, text);
}

// "ui-profiler-up-parent": the focus goes to its parent; a focus picked in a
// GPU section to the nearest GPU node above it (its CPU parents draw no
// bar there), or the outermost node when there is none. No focus without a
// parent.
void up_parent_on_command(qui2::Context& ctx, Profiler_Window_State& state, const Node_Map& map) {
    if (!qui2::shortcut_performed(ctx, "ui-profiler-up-parent")) return;
    const auto found = map.find(state.focus_id);
    state.focus_id = 0;
    if (found == map.end() || !found->second->parent) return;
    Profile_Node* p = found->second->parent;
    if (state.focus_kind == 1) {
        for (; p; p = p->parent) {
            state.focus_id = p->id;
            if (p->kind == qprofiler::Node_Gpu) break;
        }
    } else {
        state.focus_id = p->id;
    }
}

// The CPU and GPU sections of the focus, or of every thread; a clicked bar
// (the first drawn) becomes the focus, in the kind of section it was
// clicked in.
void draw_sections(qui2::Context& ctx, Profiler_Window_State& state, const qprofiler::Profiler_Frame& frame,
                   const Node_Map& map) {
    qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    qui2::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Content_Padding_Y)});
    qui2::layout_next(ctx);
    qui2::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)});
    const Rect band = qui2::layout_next_visible(ctx);
    qui2::draw_rect(ctx, {0, band.y, 10000, 10000}, ctx.style.color(Color_Id::Background2));

    uint64_t clicked = 0;
    uint64_t clicked_kind = 0;
    auto take = [&](uint64_t id, uint64_t kind) {
        if (id != 0 && clicked == 0) {
            clicked = id;
            clicked_kind = kind;
        }
    };
    if (state.focus_id != 0) {
        const auto found = map.find(state.focus_id);
        if (found != map.end()) {
            Profile_Node* focus = found->second;
            const uint32_t tid = focus->owner && focus->owner->thread ? focus->owner->thread->thread_id : 0;
            take(draw_kind_tree(ctx, state, focus, tid, 0, 0), 0);
            take(draw_kind_tree(ctx, state, focus, tid, 1, 0), 1);
        }
    } else {
        // Depth -1: each thread's root is drawn as no bar of its own.
        for (qprofiler::Thread_Root* t = frame.roots; t; t = t->next) {
            const uint32_t tid = t->thread ? t->thread->thread_id : 0;
            take(draw_kind_tree(ctx, state, &t->root, tid, 0, -1), 0);
            take(draw_kind_tree(ctx, state, &t->root, tid, 1, -1), 1);
        }
    }
    if (clicked != 0) {
        state.focus_id = clicked;
        state.focus_kind = clicked_kind;
        if (map.find(clicked) == map.end()) state.focus_id = state.focus_kind = 0;
    }
    qui2::pop_size(ctx);
}

} // namespace

// [SECTION] The window

void ui_profiler(qui2::Context& ctx) {
    if (!qui2::begin_window(ctx, "Profiler", {240, 240, 640, 640}, Widget_Opt::Closed | Widget_Opt::Resizable)) return;
    const bool recording = (qprofiler::get_flags() & qprofiler::Flag_Event_Recording) != 0;
    if (recording) qprofiler::begin_block("UI: Profiler", MV_HERE);
    Profiler_Window_State& state = profiler_window_state();
    state.node_history.reserve(MAP_RESERVE);
    push_padded_layout(ctx);

    const qprofiler::Profiler_State& ps = qprofiler::profiler_state();
    const uint32_t slot = profiler_pick_frame(ps.shown, state.viewing_frame_offset, ps.oldest);
    const qprofiler::Profiler_Frame& frame = ps.frames[slot];
    if (frame.number != 0) {
        const Node_Map map = map_frame(state, frame);
        frame_header(ctx, state, frame);
        frame_offset_row(ctx, state);
        frame_counts(ctx, ps, frame);
        up_parent_on_command(ctx, state, map);
        draw_sections(ctx, state, frame, map);
    } else {
        // Before the first draw shows a frame the offset is 0; from then on 4..62.
        state.viewing_frame_offset =
            std::clamp(state.viewing_frame_offset, PROFILER_MIN_FRAME_OFFSET, PROFILER_MAX_FRAME_OFFSET);
    }
    qui2::pop_layout(ctx);
    if (recording) qprofiler::end_block("UI: Profiler", MV_HERE);
    qui2::end_window(ctx);
}

} // namespace app
