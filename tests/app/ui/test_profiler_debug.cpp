// The profiler window (frame choice, the per-node history and its
// statistics, the bar colours, Pause/Resume, the focus and the editor
// command) and the debug panel's rows.

#include <gtest/gtest.h>

#include <map>

#include "qprofiler/profiler_fixture.h"
#include "qui2/font_fixture.h"
#include "qui2/frame_script.h"
#include "app/ui/ui_debug.h"
#include "app/ui/ui_profiler.h"
#include "qui2/renderer/font.h"
#include "qui2/shortcuts.h"
#include "qui2/window.h"

namespace {

TEST(Profiler_Window, FrameChoice) {
    struct Case {
        uint32_t display, offset, oldest, slot;
    };
    // The slot is display minus offset in a ring of 128, but never before the oldest retained
    // frame. For 2 and 5 that is -3, which wraps to 125; the oldest, 100, lies 30 steps back and
    // does not limit it. For 10 and 62 only two older frames exist, so the answer is 8.
    const Case cases[] = {
        {10, 0, 0, 10},   // the first draw: the display frame itself
        {10, 4, 0, 6},
        {2, 5, 100, 125}, // slot 0 steps to slot 127
        {10, 62, 8, 8},   // more than is retained: the oldest
        {10, 4, 10, 10},
        {127, 62, 0, 65},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::profiler_pick_frame(c.display, c.offset, c.oldest), c.slot) << c.display << " " << c.offset;
}

TEST(Profiler_Window, HistoryAndStatistics) {
    app::Node_History h;
    app::add_history_sample(h, 5, 10, 1);
    app::add_history_sample(h, 6, 20, 2);
    app::add_history_sample(h, 6, 999, 999); // not newer: nothing added
    app::add_history_sample(h, 4, 999, 999);
    app::add_history_sample(h, 7, 30, 3);
    EXPECT_EQ(h.count, 3u);
    // The index is the slot written next. It equals the count until the ring is full, then starts
    // again at 0 while the count stays at 128.
    EXPECT_EQ(h.index, 3u);
    EXPECT_EQ(h.last_frame, 7);
    // The samples are 10, 20 and 30. The squared distances from the mean add up to 200 and are
    // divided by 3, not 2; the root is 8.16, cut to 8.
    const app::Sample_Stats cpu = app::history_stats(h.cpu, h.count);
    EXPECT_EQ(cpu.mean, 20);
    EXPECT_EQ(cpu.stddev, 8) << "trunc(sqrt(200 / 3))";
    EXPECT_EQ(app::history_stats(h.gpu, h.count).mean, 2);

    // With the three samples above this makes 129 for 128 slots. Frames 8 to 132 fill slots 3 to
    // 127, and frame 133 wraps to slot 0, so slot 1 still holds the 20 of frame 6.
    for (int64_t f = 8; f < 8 + 126; f++) app::add_history_sample(h, f, 100, 0);
    EXPECT_EQ(h.count, 128u);
    EXPECT_EQ(h.index, 1u);
    EXPECT_EQ(h.cpu[0], 100) << "the oldest sample is overwritten";
    EXPECT_EQ(h.cpu[1], 20);

    // With no samples the statistics must be zero and must not divide by the count.
    const app::Sample_Stats none = app::history_stats(app::Node_History{}.cpu, 0);
    EXPECT_EQ(none.mean, 0);
    EXPECT_EQ(none.stddev, 0);
}

// The expected colours agree with a palette index of id modulo 17: 16 stays 16, and 32768 is 17 *
// 1927 + 9, which gives entry 9 and its neighbour 10.
TEST(Profiler_Window, BarColours) {
    EXPECT_EQ(app::profiler_bar_color(0), (qui2::Color{0x78, 0x90, 0x9c, 102}));
    EXPECT_EQ(app::profiler_bar_color(16), (qui2::Color{0xef, 0x53, 0x50, 102})) << "index 16, its neighbour wraps to 0";
    // 128 << 8 = 32768: palette 9 and 10 mixed half and half.
    EXPECT_EQ(app::profiler_bar_color(uint64_t(128) << 8), (qui2::Color{0x26, (0xa6 + 0xc6) / 2, (0x9a + 0xda) / 2, 102}));
}

TEST(Profiler_Window, PauseIsSharedWithTheDebugPanel) {
    profiler_test::restart_profiler(qprofiler::Flag_Event_Recording);
    EXPECT_FALSE(app::profiler_paused());
    app::toggle_profiler_pause();
    EXPECT_TRUE(app::profiler_paused());
    // The debug panel's box reads the same bit and clears it.
    app::apply_profiler_flag_boxes(qprofiler::get_flags(), false, true);
    // The call asked for pause off and recording on. Recording was on already, so only the pause
    // bit had to flip.
    EXPECT_FALSE(app::profiler_paused());
    EXPECT_EQ(qprofiler::get_flags(), qprofiler::Flag_Event_Recording);
    // A changed box flips only its own bit, whatever changed meanwhile.
    const uint8_t read = qprofiler::get_flags();
    qprofiler::toggle_flags(qprofiler::Flag_Gl_Debug_Groups); // another user
    app::apply_profiler_flag_boxes(read, true, true);
    // The boxes are compared with the flags read earlier, where only pause differs from what is
    // asked, so only that bit is toggled. Writing back a whole value built from the earlier read
    // would lose the debug-groups bit set in between.
    EXPECT_EQ(qprofiler::get_flags(),
              qprofiler::Flag_Event_Recording | qprofiler::Flag_Paused | qprofiler::Flag_Gl_Debug_Groups);
    qprofiler::fini_global_state();
}

TEST(Profiler_Window, EditorCommandIsAnArgumentVectorStartedDetached) {
    // Path and line number form one element of the vector, so a space in the path does not split
    // it.
    EXPECT_EQ(app::editor_command("/src/a b.cpp", 42), (std::vector<std::string>{"subl.exe", "/src/a b.cpp:42"}));
    frame_script::Driver d;
    static std::vector<std::vector<std::string>> started;
    started.clear();
    d.ctx->io.start_process = [](void*, const std::vector<std::string>& argv) { started.push_back(argv); };
    // The hook only records, so nothing is started here. The spaces, the semicolon and the tilde
    // must all arrive inside the one file argument.
    app::open_in_editor(*d.ctx, "/src/x.cpp;rm -rf ~", 7);
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"subl.exe", "/src/x.cpp;rm -rf ~:7"}}));
}

// The window over frames the profiler really recorded.
struct Profiler_Window_Frames : test_fonts::Font_Test {
    // The profiler and the window state are both global, so each test starts with fresh ones;
    // otherwise frames, histories or a focus from an earlier test would carry over.
    void SetUp() override {
        Font_Test::SetUp();
        profiler_test::restart_profiler(qprofiler::Flag_Event_Recording);
        app::profiler_window_state() = {};
    }
    // The histories are keyed by node ids of the profiler that has just ended, so the window state
    // is emptied along with it. The font fixture was set up first and goes last.
    void TearDown() override {
        qprofiler::fini_global_state();
        app::profiler_window_state() = {};
        Font_Test::TearDown();
    }
    // Records one frame with Inner nested in Outer. The blocks must end in the reverse order of
    // their beginning, and the nesting gives the parent and child that the focus steps below
    // climb.
    static void record_frame() {
        qprofiler::begin_block("Outer", MV_HERE);
        qprofiler::begin_block("Inner", MV_HERE);
        qprofiler::end_block("Inner", MV_HERE);
        qprofiler::end_block("Outer", MV_HERE);
        qprofiler::end_frame(qprofiler::now());
    }
};

TEST_F(Profiler_Window_Frames, OffsetHistoryAndFocus) {
    // Gives the window a stock of frames, so that looking four frames back has something to land
    // on.
    for (int i = 0; i < 12; i++) record_frame();
    frame_script::Driver d({1000, 900});
    d.load_fonts(library);
    app::Profiler_Window_State& state = app::profiler_window_state();
    // The window is opened inside a frame, just before it is drawn, and only on request; later
    // draws find it open.
    auto draw = [&](bool open = false) {
        d.frame_raw(frame_script::Input(), [&](qui2::Context& ctx) {
            if (open) qui2::open_window(ctx, "Profiler");
            app::ui_profiler(ctx);
        });
    };
    draw(true);
    EXPECT_EQ(state.viewing_frame_offset, 4u) << "clamped to 4..62 by the first draw";

    const qprofiler::Profile_Node* outer = nullptr;
    const qprofiler::Profile_Node* inner = nullptr;
    // Each draw follows a newly recorded frame, because a history takes a sample only from a frame
    // newer than its last one.
    for (int i = 0; i < 3; i++) {
        record_frame();
        draw();
    }
    const qprofiler::Profiler_State& ps = qprofiler::profiler_state();
    // Finds the frame with the same picking rule and the offset of 4 confirmed above, so the nodes
    // looked up here are those of the frame on show.
    const qprofiler::Profiler_Frame& shown = ps.frames[app::profiler_pick_frame(ps.shown, 4, ps.oldest)];
    // Each recorded thread has its own root, so all of them are searched at their top level. If
    // Outer occurred more than once, the last one found would be used.
    for (const qprofiler::Thread_Root* t = shown.roots; t; t = t->next)
        for (const qprofiler::Profile_Node* n = t->root.first_child; n; n = n->next_sibling)
            if (n->event.name == "Outer") {
                outer = n;
                inner = n->first_child;
            }
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    ASSERT_TRUE(state.node_history.count(outer->id)) << "every node of the shown frame gets a history";
    EXPECT_GE(state.node_history[outer->id].last_frame, int64_t(shown.number));

    // Up one level from the inner zone focuses the outer one.
    state.focus_id = inner->id;
    state.focus_kind = 0;
    // The command is posted before the window is drawn in the same frame, so the window can act on
    // it at once.
    d.frame_raw(frame_script::Input(), [&](qui2::Context& ctx) {
        qui2::perform_shortcut(ctx, "ui-profiler-up-parent");
        app::ui_profiler(ctx);
    });
    EXPECT_EQ(state.focus_id, outer->id);
    // A focus missing from the frame ends as no focus.
    state.focus_id = 12345;
    d.frame_raw(frame_script::Input(), [&](qui2::Context& ctx) {
        qui2::perform_shortcut(ctx, "ui-profiler-up-parent");
        app::ui_profiler(ctx);
    });
    EXPECT_EQ(state.focus_id, 0u);

    // Paused, the shown frame and the history stay as they are.
    app::toggle_profiler_pause();
    record_frame();
    record_frame();
    // Copies the number of samples per node id, so comparing two copies catches an added sample as
    // well as a node that is new to the map.
    auto counts = [&] {
        std::map<uint64_t, uint32_t> out;
        for (const auto& [id, h] : state.node_history) out[id] = h.count;
        return out;
    };
    const std::map<uint64_t, uint32_t> before = counts();
    // Two frames were recorded during the pause. The counts are far below their limit of 128, so
    // any sample taken by these draws would show as a difference.
    draw();
    draw();
    EXPECT_EQ(counts(), before);
}

// [SECTION] Debug panel

std::string value_of(const std::vector<app::Debug_Row>& rows, std::string_view label) {
    // The first row with the label wins. A missing row gives a text that no expected value equals,
    // so the check fails with a readable message.
    for (const app::Debug_Row& r : rows)
        if (r.label == label) return r.value;
    return "<missing>";
}

TEST(Debug_Panel, RowsFromFakeState) {
    app::Debug_Figures f;
    f.frame_seconds = 0.016;
    f.arena_used_bytes = 1572864;
    f.current_frame = 77;
    f.active_id = 0xbeef;
    f.atlas_memory_bytes = 2 * 1048576.0;
    f.undo_entries = 1;
    f.undo_current = 0;
    f.undo_limit = 1024;
    f.current_state_index = 3;
    f.clean_state_index = 3;
    f.pool_block_size = 4096;
    f.pool_used_blocks = 2;
    // The figures work out by hand: 1 / 0.016 is 62.5 frames a second, 1572864 / 1024 is 1536 KiB,
    // and two blocks of 4096 bytes are 8 KiB. The 15 percent means a capacity of 10485760 bytes.
    std::vector<app::Debug_Row> rows = app::debug_rows(f);
    EXPECT_EQ(value_of(rows, "FPS"), "62.5 fps (16.0 ms)");
    EXPECT_EQ(value_of(rows, "Arena Usage"), "1536 KiB (15.00%)");
    EXPECT_EQ(value_of(rows, "Current Frame"), "77");
    EXPECT_EQ(value_of(rows, "Active Id"), "beef");
    EXPECT_EQ(value_of(rows, "Atlas Memory"), "2.000 MiB");
    EXPECT_EQ(value_of(rows, "Atlas Usage"), "0.000 %");
    EXPECT_EQ(value_of(rows, "Dirty:"), "false");
    // The rows agree with undo_current as the index of the present state. The states before it can
    // be undone, and entries - current - 1 can be redone: 1 - 0 - 1 = 0 here, and 2 - 0 - 1 = 1
    // below.
    EXPECT_EQ(value_of(rows, "Undo States"), "0");
    EXPECT_EQ(value_of(rows, "Redo States"), "0");
    EXPECT_EQ(value_of(rows, "Total States"), "1");
    // One more than the limit of 1024, since the present state is counted besides the undo steps.
    EXPECT_EQ(value_of(rows, "Max States"), "1025");
    EXPECT_EQ(value_of(rows, "Pool: Total Memory Reserved"), "8.000 KiB");

    f.undo_entries = 2; // one step undone
    // The current state index is still 3, so it no longer equals the clean one and the project
    // counts as dirty.
    f.clean_state_index = 2;
    rows = app::debug_rows(f);
    EXPECT_EQ(value_of(rows, "Undo States"), "0");
    EXPECT_EQ(value_of(rows, "Redo States"), "1");
    EXPECT_EQ(value_of(rows, "Total States"), "2");
    EXPECT_EQ(value_of(rows, "Dirty:"), "true");

    // Each section name occurs on one row only, so collecting the names that are not empty gives
    // the sections in the order of the rows.
    std::vector<std::string> sections;
    for (const app::Debug_Row& r : rows)
        if (!r.section.empty()) sections.push_back(r.section);
    EXPECT_EQ(sections, (std::vector<std::string>{"UI", "Fonts", "Project", "Simulation", "Undo/Redo", "Graph",
                                                  "Asset Cache", "Profiler"}));
}

TEST(Debug_Panel, AtlasUsage) {
    qui2::Font_Library library;
    EXPECT_EQ(app::atlas_usage(library), 0.0) << "no atlases at all";
    qui2::Font_Atlas empty, filled;
    empty.bitmap.width = empty.bitmap.height = 4096;
    filled.bitmap.width = filled.bitmap.height = 4096;
    // The line starts at 1024 of 4096, so the quarter above it counts as full. The line itself
    // adds 2048 x 64 pixels, or 0.0078125 of the atlas, which makes 0.2578125; averaged with the
    // empty atlas this is 0.12890625.
    qui2::Font_Line line;
    line.x = 2048;
    line.y = 1024;
    line.height = 64;
    filled.lines.push_back(&line);
    library.atlases = {&empty};
    EXPECT_EQ(app::atlas_usage(library), 0.0) << "an atlas without lines counts as 0";
    library.atlases = {&empty, &filled};
    EXPECT_DOUBLE_EQ(app::atlas_usage(library), (0.25 + 2048.0 * 64 / (4096.0 * 4096)) / 2);
    // The library was declared before the atlases and so is destroyed after them. Emptying the
    // list keeps it from holding pointers to atlases that are gone.
    library.atlases.clear();
}

} // namespace
