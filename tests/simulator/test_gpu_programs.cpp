/*
 * Runs GoogleTest cases against a live GL context to check how shader programs are compiled,
 * replaced by override files, dispatched and released, and how balanced dispatches are laid out.
 * Tests that bring their own shaders follow one path: make_custom_context registers the texts,
 * init_shader_cache loads them, a borrowed slot of the program table gets a Program, and
 * build_program or init_programs compiles it. Results come back through a storage buffer at
 * binding 0 that the shader writes and the test reads. The simulator contexts share one GL state,
 * so a test that binds programs behind the shared context's back unbinds them and may have to zero
 * ctx().current_program too. Only the layout arithmetic test runs without the GL fixture.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "simulator/shader.h"
#include "simulator_gl_fixture.h"

namespace {

using namespace simulator;
using namespace simulator_test;

using Programs = Simulator_Gl_Test;

TEST_F(Programs, EveryProgramOfTheTableCompiles) {
    auto full = std::make_unique<Simulator_Context>();
    // No such directory exists, so no override file can be picked up and the built-in shader texts
    // are what gets compiled.
    full->shader_base_path = "/nonexistent-shader-root";
    Context_Options options = test_context_options();
    // An empty list means no restriction: the loop below expects each entry after the first to be
    // built.
    options.only_programs.clear();
    {
        test_support::Log_Capture quiet;
        init_context(*full, options);
    }
    const Simulator_Context& c = *full;
    EXPECT_EQ(c.programs[0].kind, Program_Kind::None);
    EXPECT_EQ(c.programs[0].handle, 0u);
    int compute = 0, raster = 0;
    // Starts at 1 because entry 0 is the Invalid placeholder, which has kind None and no GL
    // program.
    for (size_t i = 1; i < program_type_count; i++) {
        const Program& p = c.programs[i];
        SCOPED_TRACE(program_type_name(Program_Type(i)));
        EXPECT_TRUE(p.is_ready);
        EXPECT_NE(p.handle, 0u);
        EXPECT_TRUE(glIsProgram(GLuint(p.handle)));
        compute += p.kind == Program_Kind::Compute;
        raster += p.kind == Program_Kind::Raster;
    }
    // 119 compute and 3 raster programs plus the placeholder at entry 0 make the 123 entries that
    // the progress messages count. Adding a program to the table means raising one of these two
    // numbers and the 123s in the next test.
    EXPECT_EQ(compute, 119);
    EXPECT_EQ(raster, 3);

    // The label names the program for GL debuggers.
    char label[64] = {};
    glGetObjectLabel(GL_PROGRAM, GLuint(c.programs[size_t(Program_Type::Blend)].handle), sizeof label, nullptr, label);
    EXPECT_STREQ(label, "Program: \"Blend\"");
    const Uniform_Map& u = c.programs[size_t(Program_Type::Init2D)].uniforms;
    EXPECT_EQ(u.size(), 4u);
    // Together with the size check above, this pins the exact set: four entries, and these four
    // names among them.
    EXPECT_TRUE(u.count("init_value") && u.count("offset") && u.count("size") && u.count("output_image"));
    fini_context(*full);
    // GL only flags a deleted program while it is still current; unbinding lets it really go.
    glUseProgram(0);
}

TEST_F(Programs, StartUpReportsProgress) {
    // An ASSERT rather than an EXPECT, since front() and back() on an empty vector are undefined.
    ASSERT_FALSE(init_progress.empty());
    EXPECT_EQ(init_progress.front(), 0.0);
    EXPECT_EQ(init_progress.back(), 1.0);
    EXPECT_EQ(init_progress.size(), 1 + program_type_count + 1); // before the cache, per entry, at the end
    // Index 0 is the report before the cache and index 1 is entry 0 at 0/123, so index 2 is entry
    // 1 at 1/123.
    EXPECT_DOUBLE_EQ(init_progress[2], 1.0 / 123.0);
    // Compares whole messages, not parts, so leading spaces and zero padding in the expected texts
    // count.
    auto logged = [](std::string_view m) {
        for (const test_support::Log_Entry& e : init_log)
            if (e.message == m) return true;
        return false;
    };
    EXPECT_TRUE(logged("Loading shaders. This could take a while."));
    // The printed number is the entry's index plus one, padded to at least two digits: Invalid is
    // index 0 and prints 01, Velocity_Reduction is the last index, 122, and prints 123.
    EXPECT_TRUE(logged("Processing shader 01/123 Invalid"));
    EXPECT_TRUE(logged("Processing shader 116/123 Init2D"));
    EXPECT_TRUE(logged("Processing shader 123/123 Velocity_Reduction"));
    EXPECT_TRUE(logged("    Program:  Copy3D"));
    EXPECT_TRUE(logged("Init vorticles"));
    EXPECT_TRUE(check_and_fix_textures(ctx()).empty());
}

// The kernel reports what reached it. Only the invocation at the origin writes, so the result
// doesn't depend on how many groups run: the constant, the three group counts, the bool and the
// int go to values 0 to 5. The 4 x 2 x 1 local size is what the expected group counts below are
// worked out from.
const char* probe_source = R"(#version 440 core
layout(local_size_x = 4, local_size_y = 2, local_size_z = 1) in;
// COOL_COMPILE_TIME_CONSTANT0 also in a comment
layout(std430, binding = 0) buffer Out { int values[]; };
uniform bool flag;
uniform int extra;
void main() {
    if (gl_GlobalInvocationID != uvec3(0)) return;
    values[0] = COOL_COMPILE_TIME_CONSTANT0;
    values[1] = int(gl_NumWorkGroups.x);
    values[2] = int(gl_NumWorkGroups.y);
    values[3] = int(gl_NumWorkGroups.z);
    values[4] = flag ? 1 : 0;
    values[5] = extra;
}
)";

// Owns a storage buffer of eight ints bound at binding 0, where the probe shaders declare their
// output. It must be made before the dispatch, and while a GL context is current.
struct Probe_Buffer {
    GLuint buffer = 0;
    Probe_Buffer() {
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
        // Starting from -1 tells a value the shader never wrote from a genuine 0, such as a false
        // flag.
        std::vector<int32_t> zero(8, -1);
        glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(zero.size() * 4), zero.data(), GL_DYNAMIC_READ);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
    }
    ~Probe_Buffer() { glDeleteBuffers(1, &buffer); }
    std::vector<int32_t> read() const {
        std::vector<int32_t> v(8);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
        glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(v.size() * 4), v.data());
        return v;
    }
};

// Describes a compute program without building it; the caller stores it in a table slot first. The
// file name must match the key given to make_custom_context, and consts_cnt must cover the
// constant for it to take the place of COOL_COMPILE_TIME_CONSTANT0.
Program probe_program(int64_t constant) {
    Program p;
    p.kind = Program_Kind::Compute;
    p.filename_compute = "shaders/probe.glsl";
    p.consts[0] = constant;
    p.consts_cnt = 1;
    return p;
}

TEST_F(Programs, ConstantsAndDispatchReachTheKernel) {
    auto custom = make_custom_context({{"shaders/probe.glsl", probe_source}});
    init_shader_cache(*custom);
    // The two slots are borrowed: this context's entries are overwritten with the same shader file
    // and different constants, so the values 20 and 50 tell which program ran.
    custom->programs[size_t(Program_Type::Masking)] = probe_program(20);
    custom->programs[size_t(Program_Type::Masking_50)] = probe_program(50);
    ASSERT_TRUE(build_program(*custom, Program_Type::Masking));
    ASSERT_TRUE(build_program(*custom, Program_Type::Masking_50));
    // The cached text still holds the placeholder after both builds, so the constant is put in per
    // program and one cache entry can serve several programs.
    EXPECT_NE(custom->cached_shaders[0].final_source.find("COOL_COMPILE_TIME_CONSTANT0"), std::string::npos);

    // size counts invocations, not groups. Each axis is divided by the local size and rounded up,
    // and is at least one group: {17, 9, 0} over 4 x 2 x 1 gives 5, 5 and 1. expected lists the
    // constant, the three group counts, the flag and extra.
    struct Dispatch_Case {
        Program_Type program;
        Int3 size;
        bool flag;
        std::vector<int32_t> expected;
    };
    const Dispatch_Case cases[] = {
        {Program_Type::Masking, {17, 9, 0}, true, {20, 5, 5, 1, 1, 33}},
        {Program_Type::Masking_50, {0, 0, 0}, false, {50, 1, 1, 1, 0, 33}},
        {Program_Type::Masking, {4, 2, 3}, false, {20, 1, 1, 3, 0, 33}},
    };
    // Masking comes back in the last case with the flag false after it ran with true, so a uniform
    // value left over from the first case would show.
    for (const Dispatch_Case& c : cases) {
        Probe_Buffer out;
        set_uniform_bool(*custom, c.program, "flag", c.flag);
        set_uniform_i32(*custom, c.program, "extra", 33);
        set_uniform_f32(*custom, c.program, "no_such_uniform", 1.0f); // skipped silently
        dispatch_compute(*custom, c.program, c.size, Gpu_Writes::Buffers);
        std::vector<int32_t> v = out.read();
        // The buffer has eight ints but the kernel writes six; the two left at -1 are cut off
        // before comparing.
        v.resize(6);
        EXPECT_EQ(v, c.expected);
    }
    fini_programs(*custom);
    EXPECT_EQ(custom->programs[size_t(Program_Type::Masking)].handle, 0u);
    glUseProgram(0);
}

// VALUE falls back to 7 unless the build's defines set it first, so the sum written names both the
// build and the program. With the constant 100, the variant with VALUE 1 gives 101 and the table's
// build 107; with the constant 200 the table's build gives 207.
const char* first_use_source = R"(#version 440 core
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Out { int values[]; };
#ifndef VALUE
#define VALUE 7
#endif
void main() { values[0] = VALUE + COOL_COMPILE_TIME_CONSTANT0; }
)";

TEST_F(Programs, ProgramsBuiltAtFirstUseCompileOnlyTheBuildsThatRun) {
    auto custom = make_custom_context({{"shaders/probe.glsl", first_use_source}});
    init_shader_cache(*custom);
    custom->programs[size_t(Program_Type::Masking)] = probe_program(100);
    custom->programs[size_t(Program_Type::Masking_50)] = probe_program(200);
    // Afterwards each entry knows its cached compute shader by index but has no GL program, and
    // the build counter is still at 0: the compiling is left to the first use.
    prepare_programs(*custom);
    for (Program_Type t : {Program_Type::Masking, Program_Type::Masking_50}) {
        EXPECT_EQ(custom->programs[size_t(t)].handle, 0u);
        EXPECT_GE(custom->programs[size_t(t)].shader_compute, 0);
    }
    EXPECT_EQ(custom->program_builds, 0);

    // A pass either picks a build (defines, "" for the table's) or just
    // dispatches the entry.
    struct Use_Case {
        Program_Type program;
        bool pick_build;
        const char* defines;
        int32_t expected;
        // The context's running total of builds after this case, not the number this case adds.
        int64_t builds_after;
    };
    // The order matters, since each total includes the cases before it. A case that leaves the
    // total as it was, like the third at 2, shows that an earlier build was found again and not
    // compiled anew.
    const Use_Case cases[] = {
        {Program_Type::Masking, true, "#define VALUE 1\n", 101, 1}, // the variant alone
        {Program_Type::Masking, true, "", 107, 2},                  // the table's build, made now
        {Program_Type::Masking, true, "#define VALUE 1\n", 101, 2}, // both kept
        {Program_Type::Masking_50, false, "", 207, 3},              // made by its first dispatch
        {Program_Type::Masking, true, "", 107, 3},
        {Program_Type::Masking_50, false, "", 207, 3},
    };
    for (const Use_Case& c : cases) {
        SCOPED_TRACE(testing::Message() << program_type_name(c.program) << " \"" << c.defines << "\"");
        // When no build is picked, dispatch_compute has to make the program itself; Masking_50
        // relies on that in its first case.
        if (c.pick_build) {
            EXPECT_TRUE(use_program_variant(*custom, c.program, c.defines));
        }
        Probe_Buffer out;
        dispatch_compute(*custom, c.program, {1, 1, 1}, Gpu_Writes::Buffers);
        EXPECT_EQ(out.read()[0], c.expected);
        EXPECT_EQ(custom->program_builds, c.builds_after);
    }
    fini_programs(*custom);
    glUseProgram(0);
}

// Counts glUseProgram calls by swapping libepoxy's dispatch pointer.
PFNGLUSEPROGRAMPROC g_real_use_program = nullptr;
// The handles in call order, repeats included, so a needless switch shows up as an extra entry.
std::vector<GLuint> g_used;
// Forwards to the real function so that GL's state stays what the simulator believes it to be.
// GLAPIENTRY keeps the calling convention equal to that of the pointer it replaces.
void GLAPIENTRY counting_use_program(GLuint program) {
    g_used.push_back(program);
    g_real_use_program(program);
}

TEST_F(Programs, SettersSwitchProgramsOnlyWhenNeeded) {
    Simulator_Context& c = ctx();
    // Forgets the remembered program, so the first setter must issue a real glUseProgram whichever
    // program an earlier test left current.
    c.current_program = 0;
    // The real pointer has to be saved before the swap, as the counting function calls through it.
    g_real_use_program = epoxy_glUseProgram;
    epoxy_glUseProgram = counting_use_program;
    g_used.clear();
    const GLuint blend = GLuint(c.programs[size_t(Program_Type::Blend)].handle);
    const GLuint init = GLuint(c.programs[size_t(Program_Type::Init)].handle);
    set_uniform_f32(c, Program_Type::Blend, "blend", 0.5f);
    set_uniform_f32(c, Program_Type::Blend, "blend", 0.25f);
    // Two setters on the same program cause one switch: the second finds Blend already current.
    EXPECT_EQ(g_used, std::vector<GLuint>{blend});
    set_uniform_vec4(c, Program_Type::Init, "missing", {1, 2, 3, 4}); // still makes Init current
    set_uniform_f32(c, Program_Type::Blend, "blend", 0.25f);
    // The switch to Init happens although the uniform doesn't exist there, which forces a third
    // call to get back to Blend.
    EXPECT_EQ(g_used, (std::vector<GLuint>{blend, init, blend}));
    EXPECT_EQ(c.current_program, blend);
    // The pointer is shared by the whole process and must be put back for the tests that follow.
    // The checks above are EXPECTs, which don't leave the function, so this line is reached even
    // when one of them fails.
    epoxy_glUseProgram = g_real_use_program;

    GLfloat value = 0;
    // Reads the value from GL itself, which shows that the last setter wrote to Blend and not just
    // that the switches were counted.
    glGetUniformfv(blend, c.programs[size_t(Program_Type::Blend)].uniforms.at("blend").location, &value);
    EXPECT_EQ(value, 0.25f);
}

// Takes the same faulty shader down two paths: build_program reports it and returns false, while
// init_programs treats it as fatal and must not return.
TEST_F(Programs, BrokenShaderListsTheErrorAndEndsStartUp) {
    const char* broken = "#version 440 core\nlayout(local_size_x = 8, local_size_y = 1, local_size_z = 1) in;\n"
                         "void main() {\n    float x = undefined_thing;\n}\n";
    auto custom = make_custom_context({{"shaders/broken.glsl", broken}}, "/base");
    init_shader_cache(*custom);
    Program p;
    p.kind = Program_Kind::Compute;
    p.filename_compute = "shaders/broken.glsl";
    custom->programs[size_t(Program_Type::Blend)] = p;
    {
        test_support::Log_Capture log;
        EXPECT_FALSE(build_program(*custom, Program_Type::Blend));
        // The listing marks the offending line with an arrow. Either form passes: the source
        // line's indentation dropped, or its four spaces kept.
        EXPECT_TRUE(log.contains("00004: --> float x = undefined_thing;") ||
                    log.contains("00004: -->     float x = undefined_thing;"));
        EXPECT_TRUE(log.contains("00001:     #version 440 core"));
        bool location = false;
        for (const std::string& m : log.messages()) location |= m.starts_with("/base/shaders/broken.glsl(4:0) ");
        EXPECT_TRUE(location);
        EXPECT_NE(latest_compile_message().find("undefined_thing"), std::string::npos);
        EXPECT_EQ(latest_failure_stage(), int32_t(GL_COMPUTE_SHADER));
    }
    {
        // Turns a panic into a thrown Fatal for this scope, so that the test can catch it and go
        // on.
        Throwing_Assertions throwing;
        test_support::Log_Capture log;
        try {
            init_programs(*custom);
            ADD_FAILURE() << "init_programs returned";
        } catch (const Fatal& f) {
            EXPECT_EQ(f.message, "log.panicf");
        }
        EXPECT_TRUE(log.contains("Failed to compile shader 121"));
        EXPECT_TRUE(log.contains("Shader: Blend"));
    }
    take_gl_errors(); // the compile failure may be reported through the debug output as well
}

TEST_F(Programs, OverrideThatDoesNotCompileFallsBackToTheBuiltInText) {
    // The process id keeps test processes that run at the same time out of each other's
    // directories.
    const std::string dir = (std::filesystem::temp_directory_path() / ("mv-override-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir + "/shaders");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before init_shader_cache reads it. The layout line is valid and only the body is wrong,
    // so the override gets as far as the compiler.
    std::ofstream(dir + "/shaders/probe.glsl") << "#version 440 core\nlayout(local_size_x = 4, local_size_y = 2, "
                                                 "local_size_z = 1) in;\nvoid main() { nonsense; }\n";
    auto custom = make_custom_context({{"shaders/probe.glsl", probe_source}}, dir);
    init_shader_cache(*custom);
    ASSERT_TRUE(custom->cached_shaders[0].loaded_source_overridden);
    custom->programs[size_t(Program_Type::Masking)] = probe_program(20);
    {
        test_support::Log_Capture log;
        init_programs(*custom);
        EXPECT_TRUE(log.contains("Shader overrides of Masking do not compile; building it from the built-in shaders."));
    }
    // The flag was true after loading and is cleared by the fallback, so the cache entry now
    // stands for the built-in text.
    EXPECT_FALSE(custom->cached_shaders[0].loaded_source_overridden);
    EXPECT_TRUE(custom->programs[size_t(Program_Type::Masking)].is_ready);
    Probe_Buffer out;
    dispatch_compute(*custom, Program_Type::Masking, {1, 1, 1}, Gpu_Writes::Buffers);
    // 20 is the constant written by the built-in probe; the override's body never writes the
    // buffer, which would have left -1.
    EXPECT_EQ(out.read()[0], 20);
    fini_programs(*custom);
    glUseProgram(0);
    // The custom context bound programs in the same GL state and glUseProgram(0) was called
    // directly, so the shared context's remembered handle may no longer hold. With 0 there, its
    // next setter or dispatch binds again.
    ctx().current_program = 0;
    std::filesystem::remove_all(dir);
    take_gl_errors();
}

TEST_F(Programs, OverridesWithAnyValidLayoutAreUsedOrReplaced) {
    // The probe's body after its layout line, writing 1000 + the constant so
    // the override's text is told from the built-in one.
    std::string body = std::strstr(probe_source, "// COOL");
    const std::string store = "values[0] = COOL_COMPILE_TIME_CONSTANT0";
    // The search text includes the assignment, so it skips the shader's comment, which also names
    // the constant, and changes only the store.
    body.replace(body.find(store), store.size(), "values[0] = 1000 + COOL_COMPILE_TIME_CONSTANT0");
    struct Override_Case {
        const char* what;
        std::string head; // #version and layout lines
        int32_t first;    // what values[0] holds: 1020 from the override, 20 from the built-in text
        std::array<int32_t, 3> groups; // for a dispatch of 17 x 9 x 3
        const char* logged;
    };
    // Group counts are 17 x 9 x 3 divided by the local size, rounded up. The first override is 4 x
    // 2 x 1 and gives 5, 5, 3, with its size spelled as a macro and an unsigned literal. The
    // second is 8 x 3 x 1 and gives 3, 3, 3, so using the built-in text's size for it would show
    // as 5, 5, 3. The third is refused, so it reports the built-in text's 20 along with that
    // text's counts.
    const Override_Case cases[] = {
        {"a macro and an unsigned literal", "#version 440 core\n#define GX 4\nlayout(local_size_x = GX, local_size_y = 2u, local_size_z = 1) in;\n",
         1020, {5, 5, 3}, nullptr},
        {"no local_size_z (it is 1)", "#version 440 core\nlayout(local_size_x = 8, local_size_y = 3) in;\n", 1020,
         {3, 3, 3}, nullptr},
        {"no compute layout at all", "#version 440 core\n", 20, {5, 5, 3},
         "Shader override of shaders/probe.glsl declares no compute work-group size; using the built-in text instead."},
    };
    for (const Override_Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir =
            (std::filesystem::temp_directory_path() / ("mv-layout-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir + "/shaders");
        std::ofstream(dir + "/shaders/probe.glsl") << c.head << body;
        auto custom = make_custom_context({{"shaders/probe.glsl", probe_source}}, dir);
        init_shader_cache(*custom);
        // Even the override without a layout is loaded at this stage; it is turned down later, in
        // init_programs, where its log line is captured.
        ASSERT_TRUE(custom->cached_shaders[0].loaded_source_overridden);
        custom->programs[size_t(Program_Type::Masking)] = probe_program(20);
        {
            test_support::Log_Capture log;
            init_programs(*custom);
            if (c.logged) {
                EXPECT_TRUE(log.contains(c.logged));
            }
        }
        ASSERT_TRUE(custom->programs[size_t(Program_Type::Masking)].is_ready);
        Probe_Buffer out;
        dispatch_compute(*custom, Program_Type::Masking, {17, 9, 3}, Gpu_Writes::Buffers);
        std::vector<int32_t> v = out.read();
        EXPECT_EQ(v[0], c.first);
        EXPECT_EQ((std::array<int32_t, 3>{v[1], v[2], v[3]}), c.groups);
        fini_programs(*custom);
        glUseProgram(0);
        ctx().current_program = 0;
        // Each case writes the same path again, so the directory goes away before the next one
        // starts.
        std::filesystem::remove_all(dir);
    }
    take_gl_errors();
}

// Covers both kinds of entry that can't be dispatched: a raster program, and the Invalid
// placeholder, which has no program at all.
TEST_F(Programs, DispatchOfARasterProgramIsAnError) {
    Throwing_Assertions throwing;
    EXPECT_THROW(dispatch_compute(ctx(), Program_Type::Particles_Render, {1, 1, 1}, Gpu_Writes::None), Fatal);
    EXPECT_THROW(dispatch_compute(ctx(), Program_Type::Invalid, {1, 1, 1}, Gpu_Writes::None), Fatal);
    ctx().current_program = 0;
    glUseProgram(0);
}

} // namespace

namespace {

using namespace simulator;
using namespace simulator_test;

using Context_Lifecycle = Simulator_Gl_Test;

// A GL query that fails leaves its output alone, so an invalid name gives -1 and can't be mistaken
// for a buffer of size 0.
int64_t buffer_size(Handle buffer) {
    GLint64 size = -1;
    glGetNamedBufferParameteri64v(GLuint(buffer), GL_BUFFER_SIZE, &size);
    return size;
}

TEST_F(Context_Lifecycle, BuffersFramebuffersAndRelease) {
    const Simulator_Context& c = ctx();
    EXPECT_EQ(c.yield, &noop_yield);
    EXPECT_EQ(c.opaque_scale, 4.0f);
    EXPECT_EQ(c.vorticle_count, 512);
    EXPECT_EQ(c.settings.shape_limit, 20);
    // One size per simulation buffer, in index order. A 0 stands for a buffer that has a GL name
    // but no storage yet, which is why the loop checks the handle and the size separately. The
    // loop runs to sim_buffer_count, so a buffer added to the simulator needs its size added here
    // at the same index.
    const int64_t sizes[] = {65536, 49152, 32768, 32768, 32768, 4096, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                             24576};
    for (size_t i = 0; i < sim_buffer_count; i++) {
        ASSERT_NE(c.settings.buffers[i], 0u) << i;
        EXPECT_EQ(buffer_size(c.settings.buffers[i]), sizes[i]) << i;
    }
    EXPECT_EQ(buffer_size(c.soit_buffer), 64);

    // Both framebuffers use the one depth renderbuffer.
    for (uint32_t fb : {c.opaque_framebuffer, c.translucent_framebuffer}) {
        GLint name = 0;
        glGetNamedFramebufferAttachmentParameteriv(fb, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                                   &name);
        EXPECT_EQ(GLuint(name), c.depth_renderbuffer);
    }
    GLint draw4 = 0;
    // GL_DRAW_BUFFER4 is read from the framebuffer bound for drawing, so the translucent one has
    // to be bound for the query.
    glBindFramebuffer(GL_FRAMEBUFFER, c.translucent_framebuffer);
    glGetIntegerv(GL_DRAW_BUFFER4, &draw4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(draw4, GL_COLOR_ATTACHMENT4);

    // A second context, released again: every name it held is 0.
    auto second = std::make_unique<Simulator_Context>();
    second->shader_base_path = "/nonexistent-shader-root";
    Context_Options options = test_context_options();
    // A limit unlike any other value checked here. It must turn up as emission_capacity_limit
    // while the pool itself still has a capacity of 0.
    options.emission_capacity = 64;
    {
        test_support::Log_Capture quiet;
        init_context(*second, options);
    }
    // A fresh context has only the particle passes' small buffers; the pool
    // and the emission pool wait for particles (tests/simulator/test_gpu_particles.cpp).
    const std::pair<Particle_Buffer, int64_t> small[] = {
        {Particle_Buffer::Histogram, 1024}, {Particle_Buffer::Emitters, 800}, {Particle_Buffer::Emission_Counters, 32}};
    for (const auto& [b, size] : small) EXPECT_EQ(buffer_size(second->particles.buffers[size_t(b)]), size);
    for (Particle_Buffer b : {Particle_Buffer::Particles, Particle_Buffer::Limited, Particle_Buffer::Display,
                              Particle_Buffer::Sorted_Indices, Particle_Buffer::Emission_Pool})
        EXPECT_EQ(second->particles.buffers[size_t(b)], 0u) << int(b);
    EXPECT_EQ(second->particles.pool_size, 0);
    EXPECT_EQ(second->particles.emission_pool_capacity, 0);
    EXPECT_EQ(second->particles.emission_capacity_limit, 64);
    // The names are copied before the release because fini_context sets the context's own fields
    // to 0, and glIsTexture and the like need the old names to ask whether the objects are gone.
    const GLuint a_texture = GLuint(second->textures[size_t(Texture_Name::Velocity)].storage[0]);
    const GLuint a_program = GLuint(second->programs[size_t(Program_Type::Blend)].handle);
    const GLuint a_buffer = GLuint(second->settings.buffers[0]);
    fini_context(*second);
    EXPECT_FALSE(glIsTexture(a_texture));
    // GL keeps a deleted program alive while it is current, and glIsProgram would still say true,
    // so this also needs the program to be no longer in use.
    EXPECT_FALSE(glIsProgram(a_program));
    EXPECT_FALSE(glIsBuffer(a_buffer));
    for (const Texture_Swap_Chain& chain : second->textures) EXPECT_EQ(chain.current_handle, 0u);
    for (const Program& p : second->programs) EXPECT_EQ(p.handle, 0u);
    for (Handle b : second->settings.buffers) EXPECT_EQ(b, 0u);
    for (Handle b : second->particles.buffers) EXPECT_EQ(b, 0u);
    EXPECT_EQ(second->soit_buffer, 0u);
    EXPECT_EQ(second->depth_renderbuffer, 0u);
    EXPECT_TRUE(second->cached_shaders.empty());
}

TEST_F(Context_Lifecycle, TexturePassAndMissingLocalSize) {
    Simulator_Context& c = ctx();
    // Bloom chains ping-pong within one chain: slot 0 into slot 1.
    texture_change_size(c.textures, Texture_Name::Render_Bloom0, 8, 4, 0, MV_HERE);
    // 8 x 4 texels of four floats each.
    std::vector<float> data(8 * 4 * 4);
    // Every float is different, so a texel or channel copied to the wrong place makes the
    // comparison fail.
    for (size_t i = 0; i < data.size(); i++) data[i] = float(i);
    set_texture_data(c.textures, Texture_Name::Render_Bloom0, 0, 8, 4, 0, data.data());
    dispatch_texture_pass(c, Program_Type::Copy, Texture_Name::Render_Bloom0, 0, Texture_Name::Render_Bloom0, 1,
                          {8, 4, 1});
    // The pass wrote slot 1, and get_texture_data names a texture but no slot. The rotation brings
    // the written slot forward; slot 0 holds the same numbers as source, so reading that one would
    // prove nothing about the copy.
    rotate_texture_chain(c.textures[size_t(Texture_Name::Render_Bloom0)]);
    std::vector<float> out(data.size());
    get_texture_data(c.textures, Texture_Name::Render_Bloom0, {reinterpret_cast<uint8_t*>(out.data()), out.size() * 4},
                     Texture_Format::RGBA, Texture_Type::Float);
    EXPECT_EQ(out, data);

    auto custom = make_custom_context({{"shaders/no_size.glsl", "#version 440 core\nvoid main() {}\n"}});
    init_shader_cache(*custom);
    Program p;
    p.kind = Program_Kind::Compute;
    p.filename_compute = "shaders/no_size.glsl";
    custom->programs[size_t(Program_Type::Copy)] = p;
    // From here on a panic throws. Unlike a syntax error, for which build_program returns false, a
    // compute shader without a work-group size makes it panic with the file's name.
    Throwing_Assertions throwing;
    try {
        build_program(*custom, Program_Type::Copy);
        ADD_FAILURE();
    } catch (const Fatal& f) {
        EXPECT_EQ(f.message, "Can't compile shaders/no_size.glsl");
    }
}

} // namespace

namespace {

using namespace simulator;
using namespace simulator_test;

using Program_Failures = Simulator_Gl_Test;

// Puts each faulty program into an otherwise unused context and expects init_programs to panic, to
// log as the case says, and to leave the entry without a GL program.
TEST_F(Program_Failures, LinkAndRasterFailuresEndStartUp) {
    struct Failure_Case {
        const char* what;
        Program program;
        const char* panic;
        const char* fatal_prefix; // a fatal log line that starts so, or null
    };
    auto compute = [](const char* file) {
        Program p;
        p.kind = Program_Kind::Compute;
        p.filename_compute = file;
        return p;
    };
    auto raster = [](const char* vs, const char* fs) {
        Program p;
        p.kind = Program_Kind::Raster;
        p.filename_vertex = vs;
        p.filename_fragment = fs;
        return p;
    };
    // The first shader compiles, since a missing main is only found when linking, and its panic
    // follows a fatal line with the linker's text. The second fails in its fragment stage while
    // the vertex stage is valid, and ends in a different panic without such a line.
    const Failure_Case cases[] = {
        {"a compute shader without main links badly", compute("shaders/no_main.glsl"), "log.panic", "Linker Error: "},
        {"a broken fragment shader", raster("shaders/vs.glsl", "shaders/fs_broken.glsl"), "Invalid shader", nullptr},
    };
    for (const Failure_Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto custom = make_custom_context({
            {"shaders/no_main.glsl", "#version 440 core\nlayout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;\n"
                                     "void helper() {}\n"},
            {"shaders/vs.glsl", "#version 440 core\nvoid main() { gl_Position = vec4(0.0); }\n"},
            {"shaders/fs_broken.glsl", "#version 440 core\nout vec4 c;\nvoid main() { c = missing; }\n"},
        });
        init_shader_cache(*custom);
        custom->programs[size_t(Program_Type::Geometry_Render)] = c.program;
        Throwing_Assertions throwing;
        test_support::Log_Capture log;
        try {
            init_programs(*custom);
            ADD_FAILURE() << "init_programs returned";
        } catch (const Fatal& f) {
            EXPECT_EQ(f.message, c.panic);
        }
        bool fatal = false;
        // The prefix is tested for null before starts_with uses it, so a case without one leaves
        // the result false, as the check after the loop expects.
        for (const test_support::Log_Entry& e : log.entries)
            fatal |= e.level == base::Logger_Level::Fatal && c.fatal_prefix && e.message.starts_with(c.fatal_prefix);
        EXPECT_EQ(fatal, c.fatal_prefix != nullptr);
        EXPECT_EQ(custom->programs[size_t(Program_Type::Geometry_Render)].handle, 0u);
        // The failed build can leave GL errors behind; they are taken here so that they don't
        // count against the next case or test.
        take_gl_errors();
    }
}

// A vertex-shader override that declares a compute work-group size is
// refused with a line; the built-in text builds the program.
TEST_F(Program_Failures, AVertexOverrideWithAWorkGroupSizeIsReplaced) {
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("mv-vs-layout-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir + "/shaders");
    std::ofstream(dir + "/shaders/vs.glsl") << "#version 440 core\nlayout(local_size_x = 8) in;\nvoid main() {}\n";
    auto custom = make_custom_context({{"shaders/vs.glsl", "#version 440 core\nvoid main() { gl_Position = vec4(0.0); }\n"},
                                       {"shaders/fs.glsl", "#version 440 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n"}},
                                      dir);
    init_shader_cache(*custom);
    // The cache follows the order of the list above, so entry 0 is the vertex shader.
    ASSERT_TRUE(custom->cached_shaders[0].loaded_source_overridden);
    Program p;
    p.kind = Program_Kind::Raster;
    p.filename_vertex = "shaders/vs.glsl";
    p.filename_fragment = "shaders/fs.glsl";
    custom->programs[size_t(Program_Type::Geometry_Render)] = p;
    {
        test_support::Log_Capture log;
        init_programs(*custom);
        EXPECT_TRUE(log.contains("Shader override of shaders/vs.glsl declares a compute work-group size; using the "
                                 "built-in text instead."));
    }
    EXPECT_FALSE(custom->cached_shaders[0].loaded_source_overridden);
    EXPECT_NE(custom->programs[size_t(Program_Type::Geometry_Render)].handle, 0u);
    fini_programs(*custom);
    glUseProgram(0);
    ctx().current_program = 0;
    std::filesystem::remove_all(dir);
    take_gl_errors();
}

// [SECTION] Balanced dispatches

// llvmpipe ends every loop of an invocation once it has run 65,535 loop
// trips in all. The layout of a balanced dispatch keeps a group's trips
// within balanced_group_trips (one tile a group where one invocation alone
// needs more), and holds the slack's times the groups the grid needs, in
// group counts GL takes.
TEST(Balanced_Layout, GroupsStayFarBelowTheLoopCapAndHoldTheGridWithSlack) {
    // trips is the number of loop trips one texel is said to need, and threads the number of
    // worker threads the groups have to keep busy.
    struct Case {
        Int3 grid;
        int64_t trips;
        int32_t threads;
    };
    const Case cases[] = {
        {{127, 127, 64}, 0, 15},    {{127, 127, 255}, 16, 1},  {{128, 128, 256}, 16, 256}, {{256, 256, 1}, 1985, 3},
        {{63, 63, 127}, 505, 15},   {{1, 1, 1}, 16, 4},        {{9, 1, 1}, 100000, 2},     {{1024, 1024, 1024}, 16, 15},
        {{1280, 720, 1}, 20000, 8}, {{4096, 4096, 512}, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.grid[0] << " x " << c.grid[1] << " x " << c.grid[2] << ", " << c.trips
                                        << " trips, " << c.threads << " threads");
        const Balanced_Layout b = balanced_layout(c.grid, c.trips, c.threads);
        // A tile is a run of eight texels along x, with the last one in a row rounded up: 127 x
        // 127 x 64 gives 16 * 127 * 64 = 130,048 tiles. The sum is done in 64 bits because 4096 x
        // 4096 x 512 has 1,073,741,824 tiles, and twice that no longer fits in a signed 32-bit
        // int.
        const int64_t tiles = (int64_t(c.grid[0]) + 7) / 8 * c.grid[1] * c.grid[2];
        const int64_t per_group = int64_t(b.tiles_per_take) * b.takes_per_group;
        const int64_t groups = int64_t(b.groups[0]) * b.groups[1];
        ASSERT_GE(b.tiles_per_take, 1);
        ASSERT_GE(b.takes_per_group, 1);
        // Each take costs one trip of its own plus, for each tile in it, one trip and the texel's
        // loop; two more are added per group. One take of one tile with 100,000 trips comes to
        // 100,004.
        const int64_t group_trips = b.takes_per_group * (1 + b.tiles_per_take * (c.trips + 1)) + 2;
        // A group of one tile can't be made smaller, so it is let off the limit: the 9 x 1 x 1
        // case with 100,000 trips is above the driver's cap whatever the layout.
        if (per_group > 1) {
            EXPECT_LE(group_trips, balanced_group_trips);
        }
        EXPECT_GE(groups * per_group, balanced_slack * tiles) << "the groups hold the grid with the slack";
        // With fewer groups than threads, some threads would get nothing to run, even on the 1 x 1
        // x 1 grid.
        EXPECT_GE(groups, c.threads);
        // 65,535 per axis is the group count that GL guarantees at the least, which is why the
        // groups are spread over two axes.
        EXPECT_LE(b.groups[0], 65535u);
        EXPECT_LE(b.groups[1], 65535u);
        // Division rounded up: a last group that is only partly filled still counts as one.
        const int64_t needed = (tiles + per_group - 1) / per_group;
        // Filling up the last row of groups adds at most one less than the row's width. Ten groups
        // in rows of four become twelve, two over where three are allowed.
        EXPECT_LE(groups, std::max<int64_t>(balanced_slack * needed, c.threads) + b.groups[0] - 1)
            << "no more groups than the slack asks (the rows of groups rounded up)";
    }
}

using Balanced_Dispatch = Simulator_Gl_Test;

// A balanced kernel whose texels each run a loop of `trips` trips, counting
// each texel it ran in `runs` (1000 for a texel whose loop was ended early),
// dispatched with the shared context's own thread count: with the trips
// named, every texel runs once and no group runs out of loop trips, however
// long the loop; with them understated, the groups run out, the driver
// skips work, and the frame's check turns the balanced builds off.
TEST_F(Balanced_Dispatch, ALongLoopPerTexelRunsEveryTexelOnceWhenItsTripsAreNamed) {
    ASSERT_GT(ctx().balanced_threads, 0) << "llvmpipe with GL_ARB_shader_ballot balances the big passes";
    // Tiles can reach past the grid, so texel must check its id: at a width of 127 the last tile
    // also runs x = 127, whose index would be the first texel of the next row and would count that
    // texel twice. The sum shows whether the loop ran to its end, as 7 trips add up to 21. With
    // 30,000 trips, the longest used here, the product before halving is 899,970,000 and still
    // fits in a uint.
    const std::string body = R"(#version 450
#extension GL_ARB_shader_ballot : require
#define BALANCED_TILES 1
layout(local_size_x = 8) in;
#include "shaders/Common/balanced.glinc"
layout(std430, binding = 0) buffer Runs { uint runs[]; };
uniform ivec3 grid;
uniform int trips;
void texel(ivec3 id) {
    uint sum = 0u;
    for (int i = 0; i < trips; i++) sum += uint(i);
    if (all(lessThan(id, grid)))
        atomicAdd(runs[id.x + grid.x * (id.y + grid.y * id.z)], sum == uint(trips) * uint(trips - 1) / 2u ? 1u : 1000u);
}
BALANCED_MAIN(texel)
)";
    auto probe = compile_probe(body, Program_Type::Masking);
    Simulator_Context& p = *probe;
    p.balanced_threads = ctx().balanced_threads;
    // The groups must keep half the cap to spare: a layout that only just
    // fits fails too.
    p.balanced_spare_trips = 32768;
    struct Case {
        Int3 grid;
        int32_t trips;
    };
    // A grid of 127 x 127 x 32 (65,024 tiles) with loops from a stencil's
    // few trips to a raymarch's hundreds, and a loop far longer on a few
    // tiles.
    const Case cases[] = {{{127, 127, 32}, 7}, {{127, 127, 32}, 70}, {{127, 127, 32}, 700}, {{40, 3, 2}, 30000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trips << " trips");
        const size_t texels = size_t(c.grid[0]) * c.grid[1] * c.grid[2];
        std::vector<uint32_t> runs(texels, 0);
        Probe_Storage storage(0, runs.data(), runs.size() * 4);
        // The count of cut groups keeps growing over the context's dispatches, so each case
        // compares it with its value from just before.
        const int64_t cut_before = balanced_cut_groups(p);
        set_uniform_ivec3(p, Program_Type::Masking, "grid", c.grid);
        set_uniform_i32(p, Program_Type::Masking, "trips", c.trips);
        // The last argument names the loop trips per texel, from which the layout sizes its
        // groups; it has to agree with the uniform set above.
        dispatch_compute(p, Program_Type::Masking, c.grid, Gpu_Writes::Buffers, c.trips);
        storage.read(runs.data(), runs.size() * 4);
        size_t once = 0;
        // Only an exact 1 counts: 0 is a texel that was skipped, 2 one that ran twice, and 1000 or
        // more one whose loop was cut short.
        for (uint32_t r : runs) once += r == 1 ? 1 : 0;
        EXPECT_EQ(once, texels) << "texels run once, with their whole loop";
        EXPECT_EQ(balanced_cut_groups(p), cut_before) << "no group ran out of loop trips";
    }
    {
        // Understated: the takes come out far too long for the loop.
        const Int3 grid{127, 127, 32};
        std::vector<uint32_t> runs(size_t(grid[0]) * grid[1] * grid[2], 0);
        Probe_Storage storage(0, runs.data(), runs.size() * 4);
        // Lowered from 32768, so the groups counted below are ones that came to the very end of
        // the cap, not ones that merely used up half of it.
        p.balanced_spare_trips = 2;
        const int64_t cut_before = balanced_cut_groups(p);
        set_uniform_ivec3(p, Program_Type::Masking, "grid", grid);
        set_uniform_i32(p, Program_Type::Masking, "trips", 700);
        // Names 1 trip where the loop takes 700. By the formula in the layout test a tile is then
        // priced at 2 trips but costs 701, so 94 tiles are planned as 188 trips and really need
        // 65,894, more than the cap of 65,535.
        dispatch_compute(p, Program_Type::Masking, grid, Gpu_Writes::Buffers, 1);
        storage.read(runs.data(), runs.size() * 4);
        size_t once = 0;
        for (uint32_t r : runs) once += r == 1 ? 1 : 0;
        EXPECT_LT(once, runs.size()) << "the driver ended the loops of the long takes";
        EXPECT_GT(balanced_cut_groups(p), cut_before) << "the groups it stopped count themselves";
        test_support::Log_Capture log;
        // Reads the count that the dispatch left behind, so it has to come after it. Finding cut
        // groups, it sets balanced_threads to 0 and logs one line.
        check_balanced_dispatches(p);
        EXPECT_EQ(p.balanced_threads, 0) << "the big passes run as plain grids from then on";
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_NE(log.entries[0].message.find("ran out of the driver's loop iterations"), std::string::npos);
        // A second call, with the same groups still counted, must add nothing to the log.
        check_balanced_dispatches(p);
        EXPECT_EQ(log.entries.size(), 1u) << "said once";
    }
    fini_programs(p);
    // The counter buffer belongs to the context and not to a program, so the test deletes it
    // itself. glDeleteBuffers ignores a 0, should there be none.
    glDeleteBuffers(1, &p.balanced_counter_buffer);
    glUseProgram(0);
    ctx().current_program = 0;
}

} // namespace
