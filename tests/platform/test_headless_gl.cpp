/*
 * Checks the GL context that the shared fixture provides, from its version up to real compute
 * work. One test runs a shader over a small volume and reads every voxel back, which exercises
 * compile, image binding, dispatch, barrier and readback together. Another compares the platform
 * layer's view of the llvmpipe threads with what /proc and the scheduler report, and skips itself
 * on other drivers or when the driver has no threads. The last provokes a GL error on purpose to
 * show that the fixture collects it.
 */
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "support/gl_test.h"

namespace {

using Headless_Gl_Test = test_support::Gl_Test;

TEST_F(Headless_Gl_Test, ContextIsCore45WithCompute) {
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Version 4.5 becomes 45 and 4.6 becomes 46, so a newer context passes too.
    EXPECT_GE(major * 10 + minor, 45);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    GLint groups = 0;
    glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, 0, &groups);
    EXPECT_GT(groups, 0);
}

TEST_F(Headless_Gl_Test, ComputeShaderWritesA3DImage) {
    // Each voxel gets a value of its own, from 0 to 15 + 240 + 3840 = 4095, so swapped axes or a
    // missing slice show up. Floats hold these integers exactly, which allows the exact comparison
    // below.
    const char* source = R"(#version 450 core
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(r32f, binding = 0) uniform writeonly image3D dst;
void main() {
    ivec3 p = ivec3(gl_GlobalInvocationID);
    imageStore(dst, p, vec4(float(p.x + 16 * p.y + 256 * p.z), 0, 0, 0));
}
)";
    GLuint program = compile_compute(source);
    ASSERT_NE(program, 0u);
    const int N = 16;
    GLuint tex = 0;
    glCreateTextures(GL_TEXTURE_3D, 1, &tex);
    glTextureStorage3D(tex, 1, GL_R32F, N, N, N);
    glUseProgram(program);
    // GL_TRUE binds the texture as layered, so the shader can reach every z slice; otherwise a
    // single layer would be bound. The format has to agree with r32f in the shader.
    glBindImageTexture(0, tex, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R32F);
    // Each group covers 4 voxels per axis, so 16 / 4 = 4 groups per axis fill the volume. An N
    // that is not a multiple of 4 would leave a border unwritten.
    glDispatchCompute(N / 4, N / 4, N / 4);
    // Image stores are not ordered against later reads by themselves; without this bit the
    // readback could return old contents.
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    // The shader writes no negative value, so -1 left in the buffer means that the readback did
    // not fill it.
    std::vector<float> out(N * N * N, -1.0f);
    glGetTextureImage(tex, 0, GL_RED, GL_FLOAT, GLsizei(out.size() * sizeof(float)), out.data());
    for (int z = 0; z < N; z++)
        for (int y = 0; y < N; y++)
            for (int x = 0; x < N; x++)
                ASSERT_EQ(out[size_t(x + N * y + N * N * z)], float(x + 16 * y + 256 * z)) << x << "," << y << "," << z;
    glDeleteTextures(1, &tex);
    glDeleteProgram(program);
}

// The compute threads llvmpipe starts with the context are found by the
// name they inherit while it is made; the creating thread gets its own name
// back, and the threads are either each bound to a CPU of their own or all
// free, whichever the machine's load made them at the last look.
TEST_F(Headless_Gl_Test, TheCpuDriversComputeThreadsAreFoundAndBoundOnePerCpuOrLeftFree) {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer || std::string_view(renderer).find("llvmpipe") == std::string_view::npos) GTEST_SKIP() << "not the CPU driver";
    struct Thread {
        pid_t id;
        std::string name;
    };
    std::vector<Thread> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        threads.push_back({pid_t(std::stol(entry.path().filename().string())), name});
    }
    size_t rasterisers = 0;
    std::vector<pid_t> pool;
    for (const Thread& t : threads) {
        EXPECT_NE(t.name, "mv-gl-start") << "thread " << t.id << " kept the capture's name";
        // The longer prefix is tested first, because a compute thread's name also starts with
        // "llvmpipe-" and would be counted as a rasteriser.
        if (t.name.starts_with("llvmpipe-cs-")) pool.push_back(t.id);
        else if (t.name.starts_with("llvmpipe-")) rasterisers++;
    }
    if (rasterisers == 0) GTEST_SKIP() << "the driver runs without threads (LP_NUM_THREADS=0)";
    const platform::Driver_Threads_State before = platform::driver_threads_state();
    ASSERT_GT(before.pool_threads, 0);
    EXPECT_EQ(size_t(before.pool_threads), pool.size());
    EXPECT_EQ(pool.size(), rasterisers);

    // Two looks at the load a little apart decide the binding.
    platform::driver_threads_update();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    platform::driver_threads_update();
    const bool bound = platform::driver_threads_state().bound;
    cpu_set_t allowed;
    // Id 0 means the calling thread; its mask is the reference that a free pool thread must equal.
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::set<int> cpus_taken;
    for (pid_t id : pool) {
        cpu_set_t set;
        ASSERT_EQ(sched_getaffinity(id, sizeof set, &set), 0);
        if (bound) {
            ASSERT_EQ(CPU_COUNT(&set), 1) << "thread " << id;
            for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
                if (!CPU_ISSET(cpu, &set)) continue;
                // insert reports false in second when the CPU is already in the set, that is, when
                // an earlier thread is bound to it.
                EXPECT_TRUE(cpus_taken.insert(cpu).second) << "two threads on CPU " << cpu;
            }
        } else {
            EXPECT_TRUE(CPU_EQUAL(&set, &allowed)) << "thread " << id << " is not free";
        }
    }
}

TEST_F(Headless_Gl_Test, GlErrorsAreReported) {
    // A core profile accepts only names that GL itself generated, so binding this one raises an
    // error.
    glBindTexture(GL_TEXTURE_2D, 123456); // not a texture name
    std::vector<std::string> errors = take_gl_errors();
    EXPECT_FALSE(errors.empty());
}

} // namespace
