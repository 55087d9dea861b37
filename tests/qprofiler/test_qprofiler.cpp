#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "qprofiler/qprofiler_internal.h"
#include "profiler_fixture.h"

namespace {

using namespace qprofiler;
using profiler_test::children;
using profiler_test::complete_frames;
using profiler_test::last_frame;
using profiler_test::restart_profiler;
using profiler_test::roots;

constexpr uint8_t RECORDING = Flag_Event_Recording;

struct Profiler : testing::Test {
    void SetUp() override { restart_profiler(RECORDING); }
    void TearDown() override { fini_global_state(); }
};

// One frame end folds the zones; the next folds its marker, which closes
// the frame.
void finish_frame() {
    end_frame(now());
    end_frame(now());
}

void nested_zones(int count, std::string_view outer, std::string_view inner) {
    for (int i = 0; i < count; i++) {
        begin_block(outer, MV_HERE);
        begin_block(inner, MV_HERE);
        end_block(inner, MV_HERE);
        end_block(outer, MV_HERE);
    }
}

TEST(Clock, TicksToNanosecondsDoesNotOverflow) {
    struct Case {
        int64_t ticks, frequency;
        Tick ns;
    } cases[] = {
        {0, 1'000'000'000, 0},
        {3'000'000'001, 1'000'000'000, 3'000'000'001},
        {10'000'000, 10'000'000, 1'000'000'000},         // a 10 MHz counter
        {9'000'000'000'000'000, 10'000'000, 900'000'000'000'000'000}, // ticks * 10^9 would overflow
        {5, 3, 1'666'666'666},
    };
    for (const Case& c : cases) EXPECT_EQ(ticks_to_ns(c.ticks, c.frequency), c.ns) << c.ticks << " / " << c.frequency;
}

// Zones opened at once on two threads land in one tree per thread, each
// nested as it was opened; the worker is the second thread seen.
TEST_F(Profiler, NestedZonesOfTwoThreadsBuildOneTreePerThread) {
    constexpr int N = 300;
    nested_zones(1, "Main Outer", "Main Inner"); // the main thread is seen first
    std::thread worker([] { nested_zones(N, "Worker Outer", "Worker Inner"); });
    nested_zones(N - 1, "Main Outer", "Main Inner");
    worker.join();
    finish_frame();

    const Profiler_Frame& frame = last_frame();
    EXPECT_EQ(frame.node_count, uint32_t(4 * N));
    EXPECT_EQ(frame.block_count, uint32_t(4 * N));
    std::vector<const Thread_Root*> threads = roots(frame);
    ASSERT_EQ(threads.size(), 2u);
    for (const Thread_Root* root : threads) {
        bool main = root->thread->index == 0;
        std::string_view outer = main ? "Main Outer" : "Worker Outer", inner = main ? "Main Inner" : "Worker Inner";
        EXPECT_EQ(root->current, &root->root) << "every zone closed";
        EXPECT_EQ(root->root.start, frame.start);
        std::vector<const Profile_Node*> tops = children(root->root);
        ASSERT_EQ(tops.size(), size_t(N));
        for (const Profile_Node* top : tops) {
            EXPECT_EQ(top->event.name, outer);
            EXPECT_EQ(top->parent, &root->root);
            EXPECT_EQ(top->kind, Node_Cpu);
            std::vector<const Profile_Node*> in = children(*top);
            ASSERT_EQ(in.size(), 1u);
            EXPECT_EQ(in[0]->event.name, inner);
            EXPECT_EQ(in[0]->parent, top);
            EXPECT_LE(top->start, in[0]->start);
            EXPECT_GE(top->end, in[0]->end);
            EXPECT_EQ(top->duration, top->end - top->start);
            // The copy names its own buffer, not the event array's slot.
            EXPECT_EQ(top->event.name.data(), top->event.name_buf);
        }
        // The same zone at the same place hashes alike; ids differ by node.
        EXPECT_EQ(tops[0]->hash, tops[1]->hash);
        EXPECT_NE(tops[0]->id, tops[1]->id);
        EXPECT_NE(tops[0]->hash, children(*tops[0])[0]->hash);
    }
    EXPECT_NE(threads[0]->thread->index, threads[1]->thread->index);
    EXPECT_EQ(profiler_state().thread_count, 2u);
}

// A worker records while the main thread ends frames: every event folded
// is a complete one (its slot may have been taken just before the swap).
// A zone open across a frame end starts the next frame's tree of that
// thread at the level where its end comes.
TEST_F(Profiler, FrameEndsWhileAnotherThreadRecords) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Fewer events than a half holds, however the frame ends fall.
        for (int i = 0; i < 3000; i++) nested_zones(1, "Worker Outer", "Worker Inner");
        done = true;
    });
    int frames = 0, frames_with_worker = 0;
    std::vector<std::string> bad;
    auto known = [](std::string_view n) { return n == "Main" || n == "Worker Outer" || n == "Worker Inner"; };
    int after_done = 0;
    while (after_done < 2) { // the frame holding the worker's last events closes two frame ends later
        after_done += done;
        begin_block("Main", MV_HERE);
        end_block("Main", MV_HERE);
        end_frame(now());
        frames++;
        const Profiler_State& s = profiler_state();
        if (s.last == s.current) continue;
        for (const Thread_Root* root : roots(last_frame())) {
            bool worker_root = false;
            for (const Profile_Node* n : children(root->root)) {
                if (!known(n->event.name)) bad.emplace_back(n->event.name);
                worker_root |= n->event.name != "Main";
                for (const Profile_Node* c : children(*n))
                    if (c->event.name != "Worker Inner") bad.emplace_back(c->event.name);
            }
            frames_with_worker += worker_root;
        }
    }
    worker.join();
    EXPECT_TRUE(bad.empty()) << bad.size() << " torn or misplaced names, first: " << bad[0];
    EXPECT_GT(frames_with_worker, 0);
    EXPECT_EQ(profiler_state().dropped_events.load(), 0u);
}

// Names: an empty end name, an over-long name, and an end with no zone open
// (it closes the thread's root; the thread records no more that frame).
TEST_F(Profiler, NamesAndUnbalancedEnds) {
    std::string long_name(300, 'x');
    begin_block(long_name, MV_HERE);
    Event* end = record_event(Event_Kind::End_Block, "", MV_HERE);
    ASSERT_NE(end, nullptr);
    end_block("", MV_HERE);
    end_block("", MV_HERE); // nothing open: closes the root
    begin_block("Lost", MV_HERE);
    end_block("Lost", MV_HERE);
    finish_frame();

    const Profiler_Frame& frame = last_frame();
    ASSERT_EQ(roots(frame).size(), 1u);
    const Thread_Root& root = *roots(frame)[0];
    std::vector<const Profile_Node*> tops = children(root.root);
    ASSERT_EQ(tops.size(), 1u) << "the zone after the root closed is not in the tree";
    EXPECT_EQ(tops[0]->event.name, std::string(MAX_NAME_BYTES, 'x'));
    EXPECT_EQ(root.current, nullptr);
    EXPECT_GE(root.root.end, tops[0]->end);
    EXPECT_EQ(frame.block_count, 2u) << "the lost begin still counts";
    EXPECT_EQ(frame.node_count, 1u);

    // The recorded end names.
    begin_block("Named", MV_HERE);
    end_block("", MV_HERE);
    Event* probe = record_event(Event_Kind::Unknown, "probe", MV_HERE);
    ASSERT_NE(probe, nullptr);
    const Event* ended = probe - 1;
    EXPECT_EQ(ended->kind, Event_Kind::End_Block);
    EXPECT_EQ(ended->name, "#END_BLOCK");
    EXPECT_EQ(ended->id + 1, probe->id);
    finish_frame();
}

// The ring holds 127 complete frames and the one being filled; wrapping
// frees the oldest tree, whose nodes are reused, and the window's frame is
// always a live one.
TEST_F(Profiler, RingKeeps127CompleteFrames) {
    std::set<const Profile_Node*> nodes;
    for (int f = 0; f < 400; f++) {
        begin_block("Frame Zone", MV_HERE);
        end_block("Frame Zone", MV_HERE);
        end_frame(now());
        const Profiler_State& s = profiler_state();
        if (f < 2) continue; // nothing complete yet
        EXPECT_NE(s.shown, s.current) << "frame " << f;
        EXPECT_NE(s.current, s.oldest) << "frame " << f;
        nodes.insert(last_frame().roots->root.first_child);
    }
    std::vector<const Profiler_Frame*> frames = complete_frames();
    ASSERT_EQ(frames.size(), size_t(FRAME_RING_SIZE - 1));
    for (size_t i = 0; i < frames.size(); i++) {
        if (i > 0) {
            EXPECT_EQ(frames[i]->number, frames[i - 1]->number + 1);
        }
        EXPECT_EQ(frames[i]->node_count, 1u);
        ASSERT_EQ(roots(*frames[i]).size(), 1u);
        EXPECT_EQ(children(roots(*frames[i])[0]->root).size(), 1u);
        EXPECT_GE(frames[i]->end, frames[i]->start);
        EXPECT_GE(frames[i]->duration, 0);
    }
    const Profiler_State& s = profiler_state();
    EXPECT_EQ(frames.back()->number + 1, s.frames[s.current].number);
    EXPECT_EQ(s.frames[s.shown].number + 1, frames.back()->number) << "the window shows the frame before the last";
    EXPECT_LE(nodes.size(), size_t(FRAME_RING_SIZE + 1)) << "the nodes of freed frames are reused";
}

// While paused the ring and the window's frame stay as they are; each new
// frame reuses the slot being filled, and the frame counter moves on.
// Recording off records no zones and closes no frames; `record_event`
// itself still records.
TEST_F(Profiler, PauseFreezesTheRingAndRecordingOffRecordsNothing) {
    for (int f = 0; f < 5; f++) {
        nested_zones(1, "A", "B");
        end_frame(now());
    }
    const Profiler_State& s = profiler_state();
    toggle_flags(Flag_Paused);
    end_frame(now()); // the pause takes the window's frame from here on
    const uint32_t shown = s.shown, last = s.last, current = s.current;
    const uint64_t shown_number = s.frames[shown].number;
    const uint64_t counter = s.frame_counter;
    for (int f = 0; f < 300; f++) {
        nested_zones(2, "A", "B");
        end_frame(now());
        ASSERT_EQ(s.shown, shown);
        ASSERT_EQ(s.last, last);
        ASSERT_EQ(s.current, current);
        ASSERT_EQ(s.frames[shown].number, shown_number);
        ASSERT_LE(s.frames[current].node_count, 4u) << "the reused slot holds one frame only";
    }
    EXPECT_EQ(s.frame_counter, counter + 300);
    toggle_flags(Flag_Paused);
    end_frame(now());
    end_frame(now());
    EXPECT_NE(s.shown, shown);
    EXPECT_EQ(s.frames[s.shown].number + 1, s.frames[s.last].number) << "the window follows again";

    set_flags(0);
    end_frame(now()); // folds the last marker recorded with recording on
    const uint32_t slots = s.slot_counter.load();
    const uint32_t closed = s.last;
    nested_zones(3, "A", "B");
    EXPECT_EQ(s.slot_counter.load(), slots) << "zones record nothing while recording is off";
    ASSERT_NE(record_event(Event_Kind::Unknown, "direct", MV_HERE), nullptr);
    EXPECT_EQ(s.slot_counter.load(), slots + 1);
    for (int f = 0; f < 3; f++) end_frame(now());
    EXPECT_EQ(s.last, closed) << "no frame marker, no closed frame";
}

// A frame with more events than a half holds drops the rest, counted,
// and still folds what it kept.
TEST_F(Profiler, OverfullFrameDropsEventsAndCountsThem) {
    const Profiler_State& s = profiler_state();
    const uint64_t dropped = s.dropped_events.load();
    for (uint32_t i = 0; i < EVENTS_PER_HALF / 2 + 10; i++) {
        begin_block("Zone", MV_HERE);
        end_block("Zone", MV_HERE);
    }
    EXPECT_EQ(record_event(Event_Kind::Unknown, "one more", MV_HERE), nullptr);
    EXPECT_EQ(s.dropped_events.load(), dropped + 21);
    finish_frame();
    EXPECT_EQ(last_frame().node_count, EVENTS_PER_HALF / 2);
    // The next frame records normally again.
    nested_zones(1, "A", "B");
    finish_frame();
    EXPECT_EQ(last_frame().node_count, 2u);
}

// Init twice keeps the first flags; fini then init starts a fresh ring.
TEST_F(Profiler, InitOnceAndRestart) {
    init_global_state(0);
    EXPECT_EQ(get_flags(), RECORDING);
    finish_frame();
    fini_global_state();
    EXPECT_FALSE(profiler_state().initialised);
    init_global_state(RECORDING | Flag_Gl_Debug_Groups);
    EXPECT_EQ(get_flags(), RECORDING | Flag_Gl_Debug_Groups);
    EXPECT_EQ(profiler_state().current, 0u);
    EXPECT_EQ(profiler_state().thread_count, 0u);
}

// The rolling average of a delayed query's answers.
TEST(Gpu_History, AveragesTheLast32Samples) {
    Gpu_Query_History h;
    EXPECT_EQ(average_duration(h), 0);
    add_gpu_sample(h, 7);
    EXPECT_EQ(average_duration(h), 7);
    h = {};
    for (Duration d = 1; d <= 40; d++) add_gpu_sample(h, d);
    EXPECT_EQ(h.sample_count, GPU_QUERY_HISTORY);
    EXPECT_EQ(average_duration(h), 24) << "mean of 9..40 is 24.5, truncated";
    EXPECT_EQ(get_average_duration("never queried"), 0);
}

} // namespace
