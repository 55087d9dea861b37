#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "qui2/qprofiler/qprofiler_internal.h"
#include "support/gl_test.h"
#include "profiler_fixture.h"

namespace {

using namespace qprofiler;
using profiler_test::children;
using profiler_test::last_frame;
using profiler_test::restart_profiler;
using profiler_test::roots;

constexpr uint8_t ALL = Flag_Event_Recording | Flag_Gl_Debug_Groups | Flag_Gpu_Queries;
constexpr int FEW_FRAMES = 20;

struct Profiler_Gl : test_support::Gl_Test {
    void SetUp() override {
        Gl_Test::SetUp();
        restart_profiler(ALL);
    }
    void TearDown() override {
        fini_global_state();
        Gl_Test::TearDown();
    }
    // A frame of a quick application: the work is sent, some time passes.
    void next_frame() {
        glFlush();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        end_frame(now());
    }
    // A little GPU work to time.
    void some_gpu_work() {
        GLuint buffer = 0;
        glCreateBuffers(1, &buffer);
        glNamedBufferData(buffer, 1 << 16, nullptr, GL_STATIC_DRAW);
        const uint32_t zero = 0;
        glClearNamedBufferData(buffer, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
        glDeleteBuffers(1, &buffer);
    }
    GLint debug_group_depth() {
        GLint depth = 0;
        glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
        return depth;
    }
};

// A GPU zone inside a CPU zone becomes a GPU node under the CPU node; its
// timestamps answer within a few frames and give its GPU time.
TEST_F(Profiler_Gl, GpuZoneResolvesWithinAFewFrames) {
    begin_block("Cpu", MV_HERE);
    begin_gpu_block("Gpu", MV_HERE);
    EXPECT_EQ(debug_group_depth(), 2);
    some_gpu_work();
    end_gpu_block("Gpu", MV_HERE);
    EXPECT_EQ(debug_group_depth(), 1);
    end_block("Cpu", MV_HERE);
    end_frame(now());
    end_frame(now());

    const Profiler_Frame& frame = last_frame();
    ASSERT_EQ(roots(frame).size(), 1u);
    std::vector<const Profile_Node*> tops = children(roots(frame)[0]->root);
    ASSERT_EQ(tops.size(), 1u);
    EXPECT_EQ(tops[0]->kind, Node_Cpu);
    std::vector<const Profile_Node*> inner = children(*tops[0]);
    ASSERT_EQ(inner.size(), 1u);
    auto* gpu = const_cast<Profile_Node*>(inner[0]);
    EXPECT_EQ(gpu->kind, Node_Gpu);
    EXPECT_EQ(gpu->parent, tops[0]);
    ASSERT_NE(gpu->gpu_begin_timestamp, nullptr);
    ASSERT_NE(gpu->gpu_end_timestamp, nullptr);
    OpenGL_Timestamp* begin = gpu->gpu_begin_timestamp;
    EXPECT_EQ(begin->expire_frames, TIMESTAMP_EXPIRE_FRAMES);

    int frames = 0;
    while (!resolve_gpu_node(*gpu) && frames < FEW_FRAMES) {
        next_frame();
        frames++;
    }
    ASSERT_LT(frames, FEW_FRAMES) << "the GPU never answered";
    EXPECT_GT(gpu->gpu_begin, 0);
    EXPECT_GE(gpu->gpu_end, gpu->gpu_begin);
    EXPECT_EQ(gpu->gpu_duration, gpu->gpu_end - gpu->gpu_begin);
    EXPECT_EQ(gpu->gpu_begin_timestamp, nullptr) << "the node lets its timestamps go";
    EXPECT_TRUE(begin->flags & Timestamp_Expired);
    EXPECT_FALSE(resolve_gpu_node(*gpu)) << "resolved once";
}

// Delayed queries: the answer arrives within a few frame ends; the queries
// of one name stop at the bound while unanswered; their timestamps are
// recycled; with Flag_Gpu_Queries off none is issued.
TEST_F(Profiler_Gl, DelayedQueryAnswersAndStaysBounded) {
    Delayed_Gpu_Query q = begin_delayed_gpu_query("Span");
    ASSERT_NE(q.begin, nullptr);
    some_gpu_work();
    end_delayed_gpu_query(std::move(q));
    const Gpu_Query_History* h = gpu_query_history("Span");
    ASSERT_NE(h, nullptr);
    int frames = 0;
    while (h->sample_count == 0 && frames < FEW_FRAMES) {
        next_frame();
        frames++;
    }
    ASSERT_LT(frames, FEW_FRAMES) << "the GPU never answered";
    EXPECT_TRUE(h->pending.empty());
    // The average of what was recorded: here the one answered span.
    ASSERT_EQ(h->sample_count, 1u);
    EXPECT_EQ(get_average_duration("Span"), h->durations[0]);
    EXPECT_EQ(get_average_duration("Other"), 0);

    for (size_t i = 0; i < MAX_PENDING_GPU_QUERIES + 5; i++) end_delayed_gpu_query(begin_delayed_gpu_query("Span"));
    EXPECT_EQ(h->pending.size(), MAX_PENDING_GPU_QUERIES);
    EXPECT_EQ(h->skipped, 5);
    glFinish();
    end_frame(now());
    EXPECT_TRUE(h->pending.empty());
    EXPECT_EQ(h->sample_count, GPU_QUERY_HISTORY);
    const size_t made = profiler_state().timestamps.size();
    for (int i = 0; i < 10; i++) end_delayed_gpu_query(begin_delayed_gpu_query("Span"));
    EXPECT_EQ(profiler_state().timestamps.size(), made) << "answered timestamps are reused";
    glFinish();
    end_frame(now());

    // With the flag off nothing is issued, and the name keeps what it had.
    set_flags(ALL & ~Flag_Gpu_Queries);
    Delayed_Gpu_Query quiet = begin_delayed_gpu_query("Quiet span");
    EXPECT_EQ(quiet.begin, nullptr);
    end_delayed_gpu_query(std::move(quiet));
    EXPECT_EQ(gpu_query_history("Quiet span"), nullptr);
    end_delayed_gpu_query(begin_delayed_gpu_query("Span"));
    EXPECT_TRUE(h->pending.empty());
    EXPECT_EQ(h->sample_count, GPU_QUERY_HISTORY);
    set_flags(ALL);
}

// Debug groups follow the flags at each begin, so switching them off
// inside a zone still pops what was pushed; with recording off a GPU zone
// issues no timestamp. Zones of the ring's freed frames give their
// timestamps back to the pool.
TEST_F(Profiler_Gl, FlagsAndTimestampRecycling) {
    begin_gpu_block("Outer", MV_HERE);
    set_flags(Flag_Event_Recording);
    begin_gpu_block("Inner", MV_HERE);
    EXPECT_EQ(debug_group_depth(), 2) << "the inner zone pushes nothing";
    set_flags(ALL);
    end_gpu_block("Inner", MV_HERE);
    EXPECT_EQ(debug_group_depth(), 2) << "nor pops";
    end_gpu_block("Outer", MV_HERE);
    EXPECT_EQ(debug_group_depth(), 1);
    end_gpu_block("Unopened", MV_HERE);
    EXPECT_EQ(debug_group_depth(), 1) << "an unbalanced end pops nothing";
    end_frame(now());
    end_frame(now());
    EXPECT_EQ(roots(last_frame())[0]->root.gpu_end_timestamp, nullptr)
        << "the unbalanced end closed the root, which keeps no timestamp";

    set_flags(Flag_Gl_Debug_Groups);
    const size_t made = profiler_state().timestamps.size();
    begin_gpu_block("Quiet", MV_HERE);
    end_gpu_block("Quiet", MV_HERE);
    EXPECT_EQ(profiler_state().timestamps.size(), made);

    set_flags(ALL);
    for (uint32_t f = 0; f < 3 * FRAME_RING_SIZE; f++) {
        begin_gpu_block("Zone", MV_HERE);
        end_gpu_block("Zone", MV_HERE);
        end_frame(now());
    }
    // Two per zone for each frame the ring holds, and a few in flight.
    EXPECT_LE(profiler_state().timestamps.size(), size_t(2 * FRAME_RING_SIZE + 8));
    glFinish();
}

} // namespace
