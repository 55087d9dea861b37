/*
 * Gives the GL tests one simulator context that the first SetUp builds and later tests reuse,
 * along with helpers that build separate contexts from given shader texts. The callbacks at the
 * top are plain functions that get their target through a void pointer or, for assertions, turn
 * the failure into an exception. compile_probe builds on make_custom_context, and both rely on
 * g_texts to keep shader texts alive. The GL calls need a current GL context, which the test base
 * class must have set up first.
 */
#include "simulator_gl_fixture.h"

#include <deque>

#include <epoxy/gl.h>

namespace simulator_test {

namespace {

// Leaves by exception, so the failed assertion never resumes. The texts are copied into Fatal
// because the views may refer to storage that is gone once the stack unwinds.
[[noreturn]] void throw_fatal(std::string_view prefix, std::string_view message, const base::Source_Location&) {
    throw Fatal{std::string(prefix), std::string(message)};
}

// `data` must be the Recording_Profiler whose interface() supplied this callback, since the cast
// is unchecked.
void record_begin(void* data, std::string_view name, const base::Source_Location&) {
    static_cast<Recording_Profiler*>(data)->events.push_back({true, std::string(name)});
}

void record_end(void* data, std::string_view name, const base::Source_Location&) {
    static_cast<Recording_Profiler*>(data)->events.push_back({false, std::string(name)});
}

void record_progress(void* data, double progress) { static_cast<std::vector<double>*>(data)->push_back(progress); }

// Texts of custom caches; they outlive every context of the binary.
std::deque<std::string> g_texts;

} // namespace

// The old handler is saved in the initialiser list, before the body replaces it. Nested scopes
// therefore restore correctly as long as they end in reverse order.
Throwing_Assertions::Throwing_Assertions() : previous(base::context().assertion_failure_proc) {
    base::context().assertion_failure_proc = throw_fatal;
}

// Also runs while a thrown Fatal unwinds the scope, so the handler does not leak into later tests.
Throwing_Assertions::~Throwing_Assertions() { base::context().assertion_failure_proc = previous; }

// The result holds a raw pointer to this recorder, which must stay at its address for as long as
// the interface is in use.
simulator::Profiler_Interface Recording_Profiler::interface() { return {record_begin, record_end, this}; }

void Simulator_Gl_Test::SetUp() {
    Gl_Test::SetUp();
    if (HasFatalFailure()) return;
    if (shared) {
        // Tests with contexts of their own change the current program.
        shared->current_program = 0;
        return;
    }
    // Reached by the first test only; the context then stays in the static member for the rest of
    // the process.
    shared = std::make_unique<simulator::Simulator_Context>();
    shared->shader_base_path = "/nonexistent-shader-root";
    shared->progress = record_progress;
    shared->progress_data = &init_progress;
    // The capture ends with this function, so its entries are copied to init_log for tests that
    // inspect the start-up messages.
    test_support::Log_Capture log;
    simulator::init_context(*shared, test_context_options());
    init_log = log.entries;
}

simulator::Context_Options test_context_options() {
    using simulator::Program_Type;
    simulator::Context_Options options;
    options.emission_capacity = 4096;
    options.pool_granularity = 256; // the Volume node's default 4 gives the same 1,024
    // A test that dispatches a further program has to add it to one of these lists.
    options.only_programs = {Program_Type::Init, Program_Type::Init2D, Program_Type::Copy3D,
                             Program_Type::Copy, Program_Type::Image_Pack, Program_Type::Swap,
                             Program_Type::Difference, Program_Type::Blend, Program_Type::Vorticles_Init,
                             Program_Type::Particles_Render, Program_Type::Diffusion, Program_Type::Divergence,
                             Program_Type::Pressure, Program_Type::Residual, Program_Type::Restrict_2x2x2,
                             Program_Type::Prolongate_Single, Program_Type::Gradient, Program_Type::AdvectOnly,
                             Program_Type::Advect_Combustion, Program_Type::Advect_Colored_Smoke};
    for (Program_Type t : {Program_Type::Particles_Init, Program_Type::Particles_Spawn, Program_Type::Particles_Physics,
                           Program_Type::Particles_Presort_Radix, Program_Type::Particles_Sort_Radix,
                           Program_Type::Particles_Soit_Merge, Program_Type::Velocity_Reduction,
                           Program_Type::Vorticity, Program_Type::Vorticity_Confinement, Program_Type::Vorticles_Update,
                           Program_Type::Vorticles_Injection, Program_Type::Masking, Program_Type::Masking_Upscaled,
                           Program_Type::Vorticles_Render})
        options.only_programs.push_back(t);
    for (Program_Type t : {Program_Type::Animation_Reset_Vertex, Program_Type::Animation_Blend_Vertex,
                           Program_Type::Animation_Transform_Vertex, Program_Type::Animation_Skin_Vertex,
                           Program_Type::Animation_Render_Triangles, Program_Type::Animation_Mask_Expand,
                           Program_Type::Animation_Expand})
        options.only_programs.push_back(t);
    return options;
}

std::unique_ptr<simulator::Simulator_Context> make_custom_context(
    const std::vector<std::pair<std::string, std::string>>& files, std::string base) {
    auto ctx = std::make_unique<simulator::Simulator_Context>();
    ctx->shader_base_path = std::move(base);
    // Growing a deque at its end leaves references to its elements valid, so earlier shader
    // entries keep their texts as more are added. A vector could move the strings.
    for (const auto& [name, text] : files) {
        simulator::Cached_Shader& s = ctx->cached_shaders.emplace_back();
        s.filename = g_texts.emplace_back(name);
        s.embedded = g_texts.emplace_back(text);
    }
    return ctx;
}

std::unique_ptr<simulator::Simulator_Context> compile_probe(const std::string& body, simulator::Program_Type slot,
                                                            int64_t shape_limit) {
    using namespace simulator;
    std::vector<std::pair<std::string, std::string>> files;
    // Copies the built-in shaders first, so that includes in the probe resolve against the same
    // texts.
    for (const Cached_Shader& s : make_shader_cache()) files.emplace_back(std::string(s.filename), std::string(s.embedded));
    files.emplace_back("shaders/probe.glsl", body);
    auto custom = make_custom_context(files);
    init_shader_cache(*custom);
    Program p;
    p.kind = Program_Kind::Compute;
    p.filename_compute = "shaders/probe.glsl";
    p.consts[0] = shape_limit;
    p.consts_cnt = 1;
    custom->programs[size_t(slot)] = p;
    // A failed build is reported with the compile and link messages but does not stop the
    // function, so the caller still receives the context.
    EXPECT_TRUE(build_program(*custom, slot)) << latest_compile_message() << latest_link_message();
    return custom;
}

// glBufferData copies `bytes` bytes, so the caller's array may go away afterwards. A null `data`
// only allocates, leaving the contents undefined.
Probe_Storage::Probe_Storage(uint32_t binding, const void* data, size_t bytes) {
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(bytes), data, GL_DYNAMIC_READ);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, buffer);
}

Probe_Storage::~Probe_Storage() { glDeleteBuffers(1, &buffer); }

// Reads from the start of the buffer, so `bytes` must not exceed the size given at construction.
// Shader writes need a glMemoryBarrier for buffer updates before this call, which issues none
// itself.
void Probe_Storage::read(void* data, size_t bytes) const {
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(bytes), data);
}

} // namespace simulator_test
