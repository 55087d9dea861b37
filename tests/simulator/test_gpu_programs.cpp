#include <gtest/gtest.h>

#include <epoxy/gl.h>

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
    const Simulator_Context& c = ctx();
    EXPECT_EQ(c.programs[0].kind, Program_Kind::None);
    EXPECT_EQ(c.programs[0].handle, 0u);
    int compute = 0, raster = 0;
    for (size_t i = 1; i < program_type_count; i++) {
        const Program& p = c.programs[i];
        SCOPED_TRACE(program_type_name(Program_Type(i)));
        EXPECT_TRUE(p.is_ready);
        EXPECT_NE(p.handle, 0u);
        EXPECT_TRUE(glIsProgram(GLuint(p.handle)));
        compute += p.kind == Program_Kind::Compute;
        raster += p.kind == Program_Kind::Raster;
    }
    EXPECT_EQ(compute, 119);
    EXPECT_EQ(raster, 3);

    // The label names the program for GL debuggers.
    char label[64] = {};
    glGetObjectLabel(GL_PROGRAM, GLuint(c.programs[size_t(Program_Type::Blend)].handle), sizeof label, nullptr, label);
    EXPECT_STREQ(label, "Program: \"Blend\"");
    const Uniform_Map& u = c.programs[size_t(Program_Type::Init2D)].uniforms;
    EXPECT_EQ(u.size(), 4u);
    EXPECT_TRUE(u.count("init_value") && u.count("offset") && u.count("size") && u.count("output_image"));
}

TEST_F(Programs, StartUpReportsProgress) {
    ASSERT_FALSE(init_progress.empty());
    EXPECT_EQ(init_progress.front(), 0.0);
    EXPECT_EQ(init_progress.back(), 1.0);
    EXPECT_EQ(init_progress.size(), 1 + program_type_count + 1); // before the cache, per entry, at the end
    EXPECT_DOUBLE_EQ(init_progress[2], 1.0 / 123.0);
    auto logged = [](std::string_view m) {
        for (const test_support::Log_Entry& e : init_log)
            if (e.message == m) return true;
        return false;
    };
    EXPECT_TRUE(logged("Loading shaders. This could take a while."));
    EXPECT_TRUE(logged("Processing shader 01/123 Invalid"));
    EXPECT_TRUE(logged("Processing shader 116/123 Init2D"));
    EXPECT_TRUE(logged("Processing shader 123/123 Velocity_Reduction"));
    EXPECT_TRUE(logged("    Program:  Copy3D"));
    EXPECT_TRUE(logged("Init vorticles"));
    EXPECT_TRUE(check_and_fix_textures(ctx()).empty());
}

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

struct Probe_Buffer {
    GLuint buffer = 0;
    Probe_Buffer() {
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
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
    custom->programs[size_t(Program_Type::Masking)] = probe_program(20);
    custom->programs[size_t(Program_Type::Masking_50)] = probe_program(50);
    ASSERT_TRUE(build_program(*custom, Program_Type::Masking));
    ASSERT_TRUE(build_program(*custom, Program_Type::Masking_50));
    EXPECT_NE(custom->cached_shaders[0].final_source.find("COOL_COMPILE_TIME_CONSTANT0"), std::string::npos);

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
    for (const Dispatch_Case& c : cases) {
        Probe_Buffer out;
        set_uniform_bool(*custom, c.program, "flag", c.flag);
        set_uniform_i32(*custom, c.program, "extra", 33);
        set_uniform_f32(*custom, c.program, "no_such_uniform", 1.0f); // skipped silently
        dispatch_compute(*custom, c.program, c.size, Gpu_Writes::Buffers);
        std::vector<int32_t> v = out.read();
        v.resize(6);
        EXPECT_EQ(v, c.expected);
    }
    fini_programs(*custom);
    EXPECT_EQ(custom->programs[size_t(Program_Type::Masking)].handle, 0u);
    glUseProgram(0);
}

// Counts glUseProgram calls by swapping libepoxy's dispatch pointer.
PFNGLUSEPROGRAMPROC g_real_use_program = nullptr;
std::vector<GLuint> g_used;
void GLAPIENTRY counting_use_program(GLuint program) {
    g_used.push_back(program);
    g_real_use_program(program);
}

TEST_F(Programs, SettersSwitchProgramsOnlyWhenNeeded) {
    Simulator_Context& c = ctx();
    c.current_program = 0;
    g_real_use_program = epoxy_glUseProgram;
    epoxy_glUseProgram = counting_use_program;
    g_used.clear();
    const GLuint blend = GLuint(c.programs[size_t(Program_Type::Blend)].handle);
    const GLuint init = GLuint(c.programs[size_t(Program_Type::Init)].handle);
    set_uniform_f32(c, Program_Type::Blend, "blend", 0.5f);
    set_uniform_f32(c, Program_Type::Blend, "blend", 0.25f);
    EXPECT_EQ(g_used, std::vector<GLuint>{blend});
    set_uniform_vec4(c, Program_Type::Init, "missing", {1, 2, 3, 4}); // still makes Init current
    set_uniform_f32(c, Program_Type::Blend, "blend", 0.25f);
    EXPECT_EQ(g_used, (std::vector<GLuint>{blend, init, blend}));
    EXPECT_EQ(c.current_program, blend);
    epoxy_glUseProgram = g_real_use_program;

    GLfloat value = 0;
    glGetUniformfv(blend, c.programs[size_t(Program_Type::Blend)].uniforms.at("blend").location, &value);
    EXPECT_EQ(value, 0.25f);
}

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
    const std::string dir = (std::filesystem::temp_directory_path() / ("mv-override-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir + "/shaders");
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
    EXPECT_FALSE(custom->cached_shaders[0].loaded_source_overridden);
    EXPECT_TRUE(custom->programs[size_t(Program_Type::Masking)].is_ready);
    Probe_Buffer out;
    dispatch_compute(*custom, Program_Type::Masking, {1, 1, 1}, Gpu_Writes::Buffers);
    EXPECT_EQ(out.read()[0], 20);
    fini_programs(*custom);
    glUseProgram(0);
    ctx().current_program = 0;
    std::filesystem::remove_all(dir);
    take_gl_errors();
}

TEST_F(Programs, DispatchOfARasterProgramIsAnError) {
    Throwing_Assertions throwing;
    EXPECT_THROW(dispatch_compute(ctx(), Program_Type::Particles_Render, {1, 1, 1}, Gpu_Writes::None), Fatal);
    EXPECT_THROW(dispatch_compute(ctx(), Program_Type::Invalid, {1, 1, 1}, Gpu_Writes::None), Fatal);
    ctx().current_program = 0;
    glUseProgram(0);
}

} // namespace
