/*
 * Creates and releases the OpenGL objects a Simulator_Context owns. init_context builds the
 * program table, then the buffers, programs, textures and framebuffers, and ends with the vorticle
 * and particle set-up, which rely on what came before. It also finds out whether the driver can
 * run the balanced dispatches. fini_context deletes the objects and sets their handles to 0, the
 * value that means no object throughout. The calls need a current OpenGL context on the calling
 * thread.
 */
#include "simulator/context.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <thread>

#include "base/context.h"
#include "platform/platform.h"
#include "simulator/gpu_particles.h"
#include "simulator/shader.h"

namespace simulator {

void noop_yield(base::Context&) {}

// The answer latches: once true it stays so until frame_stopped is cleared elsewhere, so passes of
// one frame agree and the message is logged once. Without a stop_requested callback the frame runs
// on.
bool frame_stopping(Simulator_Context& ctx) {
    if (ctx.frame_stopped) return true;
    if (!ctx.stop_requested || !ctx.stop_requested()) return false;
    ctx.frame_stopped = true;
    LOG_INFO("The program is ending: the rest of the frame's passes are left out");
    return true;
}

namespace {

// Sizes of the settings-area buffers, in creation order (the 17 animation
// buffers start empty and are sized when an animation loads).
constexpr int64_t sim_buffer_sizes[] = {
    65536, 49152, 32768, 32768, 32768, 4096,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    512 * int64_t(sizeof(Vorticle)),
};
// The table is indexed by the enum's value, so a new buffer needs its size at the matching place.
static_assert(std::size(sim_buffer_sizes) == sim_buffer_count);

// Whether a work group of eight invocations runs as one subgroup whose
// first invocation is the group's first, as the balanced builds' hand-over
// of a take needs (shaders/Common/balanced.glinc): a probe dispatch of a
// few groups, each invocation writing 1 where it sees so.
bool subgroups_hold_groups_of_eight() {
    constexpr const char* source = R"(#version 450
#extension GL_ARB_shader_ballot : require
layout(local_size_x = 8) in;
layout(std430, binding = 0) writeonly buffer Seen { uint seen[]; };
void main() {
    bool one = gl_SubGroupSizeARB >= 8u && gl_SubGroupInvocationARB == gl_LocalInvocationIndex &&
               readFirstInvocationARB(gl_LocalInvocationIndex + 1u) == 1u;
    seen[gl_GlobalInvocationID.x] = one ? 1u : 0u;
}
)";
    GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    // ok carries the result through all stages: a failed compile skips the link and the dispatch,
    // and the function returns false.
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    if (ok) glLinkProgram(program);
    // Deleting an attached shader only marks it; it goes when the program is deleted.
    glDeleteShader(shader);
    if (ok) glGetProgramiv(program, GL_LINK_STATUS, &ok);
    constexpr GLuint groups = 4;
    // The zeros are uploaded as the buffer's first contents, so an invocation that never ran
    // counts as a failure.
    uint32_t seen[8 * groups] = {};
    if (ok) {
        GLuint buffer = 0;
        glCreateBuffers(1, &buffer);
        glNamedBufferStorage(buffer, sizeof seen, seen, GL_DYNAMIC_STORAGE_BIT);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
        glUseProgram(program);
        glDispatchCompute(groups, 1, 1);
        // Shader writes are not ordered with buffer reads by themselves; without this barrier the
        // read-back could see the old zeros.
        glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
        glGetNamedBufferSubData(buffer, 0, sizeof seen, seen);
        glUseProgram(0);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
        glDeleteBuffers(1, &buffer);
    }
    glDeleteProgram(program);
    // One of the 32 invocations answering 0 is enough to rule the balanced builds out.
    return ok && std::all_of(std::begin(seen), std::end(seen), [](uint32_t v) { return v == 1; });
}

} // namespace

// Gives the size at creation, so the animation buffers report 0 even after they were sized.
int64_t sim_buffer_capacity(Sim_Buffer buffer) {
    size_t i = size_t(buffer);
    return i < sim_buffer_count ? sim_buffer_sizes[i] : 0;
}

namespace {

// A size of 0 still creates a buffer object with a valid name. The buffer stays bound to the
// general storage target afterwards.
Handle make_buffer(int64_t size) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(size), nullptr, GL_STATIC_DRAW);
    return buffer;
}

// Clearing the handle makes a second call on it do nothing.
void delete_buffer(Handle& handle) {
    if (!handle) return;
    GLuint b = GLuint(handle);
    glDeleteBuffers(1, &b);
    handle = 0;
}

} // namespace

// An empty only_programs list keeps the whole table.
void init_context(Simulator_Context& ctx, const Context_Options& pool) {
    ctx.yield = noop_yield;
    if (ctx.shader_base_path.empty()) ctx.shader_base_path = platform::get_app_directory();
    ctx.cached_shaders = make_shader_cache();
    ctx.programs = make_program_table();
    if (!pool.only_programs.empty()) {
        for (size_t i = 0; i < program_type_count; i++) {
            bool wanted = false;
            for (Program_Type t : pool.only_programs) wanted |= size_t(t) == i;
            // An unwanted entry is blanked and not removed, because the table is indexed by
            // Program_Type.
            if (!wanted) ctx.programs[i] = Program{};
        }
    }
    // llvmpipe gives each of its threads a fixed share of a dispatch; the
    // balanced builds let a thread that is ahead take over work instead,
    // sized for the threads of the pool, or the CPUs where the pool was not
    // told apart.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString can return null, which a string_view must not be built from.
    const bool llvmpipe = renderer && std::string_view(renderer).find("llvmpipe") != std::string_view::npos;
    // llvmpipe waits for each compute dispatch's threads before returning.
    ctx.dispatches_finish_on_return = llvmpipe;
    if (pool.balanced_dispatches && llvmpipe &&
        epoxy_has_gl_extension("GL_ARB_shader_ballot")) {
        if (subgroups_hold_groups_of_eight()) {
            // Takes the larger of the two counts, since either can be 0 when unknown. A pool of 0
            // with 8 CPUs gives 8, and 300 threads are cut to 256.
            const int64_t threads = std::max<int64_t>(platform::driver_threads_state().pool_threads,
                                                      int64_t(std::thread::hardware_concurrency()));
            ctx.balanced_threads = int32_t(std::clamp<int64_t>(threads, 1, 256));
        } else {
            LOG_INFO("The driver's subgroups do not hold a work group of eight: the big passes run as plain grids");
        }
    }
    ctx.opaque_scale = 4.0f;
    // Matches the 512 records in the last entry of sim_buffer_sizes; raising one without the other
    // would let the vorticle passes run past the buffer.
    ctx.vorticle_count = 512;

    for (size_t i = 0; i < sim_buffer_count; i++) ctx.settings.buffers[i] = make_buffer(sim_buffer_sizes[i]);
    ctx.settings.num_voxels = {128, 128, 128};
    ctx.settings.accelerator = true;
    ctx.settings.mip_accelerator = true;
    ctx.settings.shape_limit = shape_limit_small;

    // The particle pool and the emission pool (hundreds of MiB at the sizes
    // a project may ask for) wait for the first frame with particles on;
    // the small buffers exist from the start, so binding them never fails.
    GPU_Particle_State& gp = ctx.particles;
    gp.pool_size = 0;
    gp.bucket_count = pool.bucket_count;
    gp.emission_capacity = gp.emission_pool_capacity = 0;
    gp.emission_capacity_limit = pool.emission_capacity;
    gp.pool_granularity = pool.pool_granularity;
    gp.buffers[size_t(Particle_Buffer::Histogram)] = make_buffer(1024);
    gp.buffers[size_t(Particle_Buffer::Emitters)] = make_buffer(800);
    gp.buffers[size_t(Particle_Buffer::Emission_Counters)] = make_buffer(32);
    ctx.lowres_soit_cooldown = 0;
    gp.burst_triggers = {};

    if (ctx.progress) ctx.progress(ctx.progress_data, 0.0);
    // The cache comes before the programs, and both come before init_vorticles, which already
    // dispatches one.
    init_shader_cache(ctx);
    if (pool.build_programs_on_first_use) prepare_programs(ctx);
    else init_programs(ctx);
    init_textures(ctx);

    glGenFramebuffers(1, &ctx.opaque_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, ctx.opaque_framebuffer);
    const GLenum opaque_draw = GL_COLOR_ATTACHMENT0;
    // The draw buffer list belongs to the bound framebuffer, so it has to be set while this one is
    // bound.
    glDrawBuffers(1, &opaque_draw);
    glGenRenderbuffers(1, &ctx.depth_renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, ctx.depth_renderbuffer);
    // The depth storage starts at 4 by 4 pixels. Both framebuffers attach this one renderbuffer,
    // so a change to its storage affects both.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, 4, 4);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, ctx.depth_renderbuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    glGenFramebuffers(1, &ctx.translucent_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, ctx.translucent_framebuffer);
    // The order matters: shader output n writes to the nth entry, here the attachment of the same
    // number.
    const GLenum translucent_draw[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                                       GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT4};
    glDrawBuffers(5, translucent_draw);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, ctx.depth_renderbuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    init_vorticles(ctx);
    init_GPU_particles(ctx);
}

void init_vorticles(Simulator_Context& ctx) {
    Profile_Zone zone(ctx.profiler, "Sim: Vorticles Init", MV_HERE);
    // The dispatch below writes through this binding point, so the buffer has to be bound first.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, GLuint(Buffer_Binding::Vorticles),
                     GLuint(ctx.settings.buffers[size_t(Sim_Buffer::Vorticles)]));
    LOG_INFO("Init vorticles");
    // Writes every vorticle record, which the update and injection passes read.
    dispatch_compute(ctx, Program_Type::Vorticles_Init, {int32_t(ctx.vorticle_count), 1, 1}, Gpu_Writes::Buffers);
}

// Returns an empty text when each texture has a handle. Otherwise the text lists the missing ones,
// goes to standard output as well, and nothing is created here. Invalid and External are skipped,
// as they are in fini_context.
std::string check_and_fix_textures(Simulator_Context& ctx) {
    std::string text;
    for (size_t i = 0; i < texture_name_count; i++) {
        Texture_Name name = Texture_Name(i);
        if (name == Texture_Name::Invalid || name == Texture_Name::External) continue;
        if (ctx.textures[i].current_handle != 0) continue;
        if (text.empty()) text = "There are uninitialized textures:";
        text = base::format("%s\n    %s", text.c_str(), texture_name_text(name));
    }
    if (text.empty()) return text;
    text = base::format("%s\n\nMake sure they are all properly initialized.", text.c_str());
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
    return text;
}

// Handles are tested before deletion and cleared after it, so a context that was only partly set
// up can be passed too.
void fini_context(Simulator_Context& ctx) {
    if (ctx.depth_renderbuffer) glDeleteRenderbuffers(1, &ctx.depth_renderbuffer);
    if (ctx.opaque_framebuffer) glDeleteFramebuffers(1, &ctx.opaque_framebuffer);
    if (ctx.translucent_framebuffer) glDeleteFramebuffers(1, &ctx.translucent_framebuffer);
    ctx.depth_renderbuffer = ctx.opaque_framebuffer = ctx.translucent_framebuffer = 0;

    for (size_t i = 0; i < texture_name_count; i++) {
        Texture_Name name = Texture_Name(i);
        if (name == Texture_Name::Invalid || name == Texture_Name::External) continue;
        if (ctx.textures[i].current_handle != 0) delete_texture_chain(ctx.textures[i]);
    }
    // Resets the remaining texture fields, and only after the chains are deleted, since the
    // handles would be lost otherwise.
    ctx.textures = {};
    delete_buffer(ctx.soit_buffer);
    ctx.soit_buffer_size = 0;
    if (ctx.limited_triangles_fence) glDeleteSync(GLsync(ctx.limited_triangles_fence));
    if (ctx.limited_triangles_buffer) glDeleteBuffers(1, &ctx.limited_triangles_buffer);
    ctx.limited_triangles_fence = nullptr;
    ctx.limited_triangles_buffer = 0;
    if (ctx.balanced_counter_buffer) glDeleteBuffers(1, &ctx.balanced_counter_buffer); // unmaps it too
    ctx.balanced_counter_buffer = 0;
    // The pointer led into the buffer's mapping, which ended with the deletion.
    ctx.balanced_counters = nullptr;
    if (ctx.fxaa_edge_buffer) glDeleteBuffers(1, &ctx.fxaa_edge_buffer);
    ctx.fxaa_edge_buffer = 0;
    ctx.fxaa_edge_buffer_bytes = 0;

    fini_programs(ctx);
    ctx.current_program = 0;

    for (Handle& b : ctx.settings.buffers) delete_buffer(b);
    for (Handle& b : ctx.particles.buffers) delete_buffer(b);
    // With the buffers gone, sizes left standing would make the pools look allocated.
    ctx.particles.pool_size = ctx.particles.emission_capacity = ctx.particles.emission_pool_capacity = 0;
    if (ctx.particles.vertex_array) glDeleteVertexArrays(1, &ctx.particles.vertex_array);
    ctx.particles.vertex_array = 0;
    ctx.settings.forces.clear();
    ctx.settings.ops_emit.clear();
    ctx.settings.ops_collide.clear();
    ctx.settings.ops_masks.clear();
    ctx.settings.shape_particles.clear();
    ctx.particles.emitter_parameters.clear();
    ctx.cached_shaders.clear();
}

} // namespace simulator
