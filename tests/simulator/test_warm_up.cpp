#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "simulator/shader.h"
#include "simulator/shader_programs.h"
#include "simulator/warm_programs.h"
#include "simulator_gl_fixture.h"

namespace {

using simulator::Program_Type;
using simulator_test::Simulator_Gl_Test;

// A context with the whole program table resolved from the built-in texts
// (nothing compiled), as the application's start-up leaves it.
std::unique_ptr<simulator::Simulator_Context> resolved_context() {
    auto ctx = std::make_unique<simulator::Simulator_Context>();
    ctx->shader_base_path = "/nonexistent-shader-root";
    ctx->cached_shaders = simulator::make_shader_cache();
    ctx->programs = simulator::make_program_table();
    simulator::init_shader_cache(*ctx);
    simulator::prepare_programs(*ctx);
    return ctx;
}

std::vector<simulator::Warm_Dispatch> builtin_list() {
    return simulator::parse_warm_list(simulator::builtin_warm_list(), nullptr);
}

class Warm_Up : public Simulator_Gl_Test {};

TEST_F(Warm_Up, EveryListedDispatchRunsOnAWorkerWithoutGlErrors) {
    auto ctx = resolved_context();
    const size_t listed = builtin_list().size();
    simulator::Warm_Up_Options options;
    options.threads = 2;
    options.debug_contexts = true;
    simulator::Warm_Up* w = simulator::start_warm_up(*ctx, builtin_list(), options);
    ASSERT_NE(w, nullptr);
    simulator::wait_for_warm_up(*w);
    // A main-thread dispatch after the end frees the workers' threads and
    // contexts at once; stopping later still ends cleanly.
    simulator::before_warm_dispatch(*w, Program_Type::Init, 0);
    const simulator::Warm_Up_Counts c = simulator::warm_up_counts(*w);
    simulator::stop_warm_up(w);
    EXPECT_TRUE(c.finished);
    EXPECT_EQ(c.entries, int64_t(listed));
    EXPECT_EQ(c.warmed, c.entries);
    EXPECT_EQ(c.failed, 0);
    EXPECT_EQ(c.gl_errors, 0);
}

// Stopping joins the workers with the list unfinished; the display they
// shared with this process's own context stays, so the main context and a
// second warm-up still work.
TEST_F(Warm_Up, StopMidWayLeavesTheMainContextWorking) {
    auto ctx = resolved_context();
    simulator::Warm_Up_Options options;
    options.threads = 2;
    simulator::stop_warm_up(simulator::start_warm_up(*ctx, builtin_list(), options));

    std::vector<simulator::Warm_Dispatch> two = builtin_list();
    two.resize(2);
    simulator::Warm_Up* w = simulator::start_warm_up(*ctx, two, options);
    ASSERT_NE(w, nullptr);
    simulator::wait_for_warm_up(*w);
    EXPECT_EQ(simulator::warm_up_counts(*w).warmed, 2);
    simulator::stop_warm_up(w);

    GLuint program = compile_compute("#version 450\nlayout(local_size_x = 1) in;\n"
                                     "layout(std430, binding = 0) buffer B { uint v; };\nvoid main() { v = 7u; }\n");
    simulator_test::Probe_Storage storage(0, std::array<uint32_t, 1>{0}.data(), 4);
    glUseProgram(program);
    glDispatchCompute(1, 1, 1);
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    uint32_t v = 0;
    storage.read(&v, 4);
    EXPECT_EQ(v, 7u);
    glUseProgram(0);
    glDeleteProgram(program);
}

// Without Mesa's disk cache the workers' code would reach no other context.
TEST_F(Warm_Up, NoneWhenTheDriverCacheIsOff) {
    auto ctx = resolved_context();
    for (const char* value : {"true", "1"}) {
        ::setenv("MESA_SHADER_CACHE_DISABLE", value, 1);
        simulator::Warm_Up* w = simulator::start_warm_up(*ctx, builtin_list(), {});
        ::unsetenv("MESA_SHADER_CACHE_DISABLE");
        EXPECT_EQ(w, nullptr) << value;
        simulator::stop_warm_up(w);
    }
}

// The main thread's first dispatch of a build no worker has reached takes
// it off the list; the workers then leave it alone.
TEST_F(Warm_Up, FirstDispatchOnTheMainThreadTakesItsBuild) {
    auto ctx = resolved_context();
    std::vector<simulator::Warm_Dispatch> list = builtin_list();
    const simulator::Warm_Dispatch last = list.back();
    simulator::Warm_Up_Options options;
    options.threads = 1;
    simulator::Warm_Up* w = simulator::start_warm_up(*ctx, list, options);
    ASSERT_NE(w, nullptr);
    simulator::before_warm_dispatch(*w, last.type, simulator::program_variant_key(last.defines));
    simulator::wait_for_warm_up(*w);
    const simulator::Warm_Up_Counts c = simulator::warm_up_counts(*w);
    simulator::stop_warm_up(w);
    EXPECT_GE(c.taken, 1);
    EXPECT_EQ(c.warmed + c.taken, c.entries);
}

// What a dispatch records is the line a worker replays: the program, its
// build's define lines and the bound image reduced to its kind.
TEST_F(Warm_Up, DispatchRecordsItsBindingsOnce) {
    simulator::Simulator_Context& c = ctx();
    GLuint texture = 0;
    glCreateTextures(GL_TEXTURE_3D, 1, &texture);
    glTextureStorage3D(texture, 1, GL_RGBA16F, 5, 4, 8);
    simulator::Warm_Recording recording;
    c.warm_recording = &recording;
    simulator::set_uniform_vec4(c, Program_Type::Init, "init_value", {0, 0, 0, 0});
    glBindImageTexture(0, texture, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RGBA16F);
    simulator::dispatch_compute(c, Program_Type::Init, {5, 4, 8}, simulator::Gpu_Writes::Images);
    simulator::dispatch_compute(c, Program_Type::Init, {5, 4, 8}, simulator::Gpu_Writes::Images);
    c.warm_recording = nullptr;
    glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8);
    glDeleteTextures(1, &texture);
    ASSERT_EQ(recording.lines.size(), 1u);
    EXPECT_EQ(recording.lines[0], "Init\t\ti output_image 0 32879 34842 3 1 1 1 0 0 0 0 0 0 0 1 0 35001 34842");
}

// What a worker binds for a listed dispatch is what the recording saw: the
// stand-ins, recorded again, give the line back. A sampler whose unit was
// left empty by a later stand-in (an image made through the same unit)
// would record as unbound, and the driver's code for it would be another.
TEST_F(Warm_Up, StandInsRecordAsTheLineTheyStandFor) {
    auto resolved = resolved_context();
    simulator::Simulator_Context& c = *resolved;
    int64_t compared = 0;
    for (const simulator::Warm_Dispatch& d : builtin_list()) {
        ASSERT_TRUE(simulator::ensure_program(c, d.type) && simulator::use_program_variant(c, d.type, d.defines))
            << simulator::program_type_name(d.type);
        const simulator::Program& p = c.programs[size_t(d.type)];
        const std::vector<uint32_t> textures = simulator::bind_warm_stand_ins(GLuint(p.handle), d);
        simulator::Warm_Recording recording;
        c.warm_recording = &recording;
        simulator::record_dispatch(c, d.type);
        c.warm_recording = nullptr;
        glUseProgram(0);
        c.current_program = 0;
        for (const simulator::Warm_Binding& b : d.bindings) {
            if (!b.target) continue;
            if (b.image) glBindImageTexture(GLuint(b.unit), 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R8);
            else glBindTextureUnit(GLuint(b.unit), 0);
        }
        glDeleteTextures(GLsizei(textures.size()), textures.data());
        ASSERT_EQ(recording.lines.size(), 1u);
        EXPECT_EQ(recording.lines[0], simulator::format_warm_dispatch(d));
        compared += 1;
    }
    EXPECT_GT(compared, 0);
    simulator::fini_programs(c);
}

} // namespace
