#include "simulator/volume_readback.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "simulator/context.h"
#include "simulator/shader_programs.h"
#include "simulator/texture.h"

namespace simulator {

namespace {

constexpr GLbitfield mapping = GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
constexpr std::string_view copy_shader = "shaders/Utils/cs_volume_readback.glsl";
constexpr uint32_t group_size = 8; // the shader's work group is 8 x 8 x 8

void delete_readback(Volume_Readback_Buffer& b) {
    if (b.buffer) glDeleteBuffers(1, &b.buffer); // unmaps it too
    b.buffer = 0;
    b.mapped = nullptr;
    b.bytes = 0;
}

bool make_readback(Volume_Readback_Buffer& b, int64_t bytes) {
    delete_readback(b);
    glCreateBuffers(1, &b.buffer);
    glNamedBufferStorage(b.buffer, GLsizeiptr(bytes), nullptr, mapping);
    b.mapped = static_cast<const float*>(glMapNamedBufferRange(b.buffer, 0, GLsizeiptr(bytes), mapping));
    if (!b.mapped) {
        delete_readback(b);
        return false;
    }
    b.bytes = bytes;
    return true;
}

bool ensure_copy_program(Simulator_Context& ctx) {
    Volume_Readbacks& r = ctx.volume_readbacks;
    if (r.program || r.unbuildable) return r.program != 0;
    r.unbuildable = true;
    const int32_t i = find_cached_shader(ctx.cached_shaders, copy_shader);
    if (i < 0 || !ctx.cached_shaders[size_t(i)].is_ready) return false;
    const uint32_t shader = gl_compile_shader(GL_COMPUTE_SHADER, ctx.cached_shaders[size_t(i)].final_source);
    if (!shader) return false;
    r.program = gl_link_program(std::span<const uint32_t>(&shader, 1));
    glDeleteShader(shader);
    r.unbuildable = r.program == 0;
    return r.program != 0;
}

} // namespace

Volume_Readback_Buffer* hold_volume_readback(Simulator_Context& ctx, int64_t bytes, int64_t largest_copy) {
    if (bytes <= 0 || !ensure_copy_program(ctx)) return nullptr;
    GLint64 limit = 0;
    glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &limit);
    GLint alignment = 0;
    glGetIntegerv(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, &alignment);
    // The shader indexes floats with 32 bits.
    if (largest_copy > int64_t(limit) || largest_copy >= (int64_t(1) << 34) ||
        volume_readback_alignment % std::max(1, alignment) != 0)
        return nullptr;
    for (Volume_Readback_Buffer& b : ctx.volume_readbacks.buffers) {
        if (b.held.load(std::memory_order_acquire)) continue;
        if (b.bytes < bytes && !make_readback(b, bytes)) return nullptr;
        b.held.store(true, std::memory_order_relaxed);
        return &b;
    }
    return nullptr;
}

void copy_volume(Simulator_Context& ctx, Volume_Readback_Buffer& buffer, const Texture_Swap_Chain& chain,
                 int64_t slot, int32_t components, std::array<int32_t, 3> axes, int64_t offset) {
    const GLint size[3] = {GLint(chain.size[0]), GLint(std::max(1u, chain.size[1])), GLint(std::max(1u, chain.size[2]))};
    const int64_t bytes = int64_t(size[0]) * size[1] * size[2] * components * int64_t(sizeof(float));
    MV_ASSERT(offset % volume_readback_alignment == 0 && offset + bytes <= buffer.bytes,
              "%s copied to bytes %lld to %lld of a %lld-byte buffer", texture_name_text(chain.name),
              (long long)offset, (long long)(offset + bytes), (long long)buffer.bytes);
    const GLuint program = ctx.volume_readbacks.program;
    glProgramUniform3i(program, glGetUniformLocation(program, "size"), size[0], size[1], size[2]);
    glProgramUniform3i(program, glGetUniformLocation(program, "axes"), axes[0], axes[1], axes[2]);
    glProgramUniform1i(program, glGetUniformLocation(program, "components"), components);
    // Image stores of earlier dispatches must land before the fetches.
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    glUseProgram(program);
    ctx.current_program = program;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_3D, GLuint(get_texture_chain_handle(chain, slot)));
    // Storage binding 0 is the simulator's (the emitters' shapes): it gets
    // back what it held.
    GLint held = 0;
    GLint64 held_start = 0, held_size = 0;
    glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, 0, &held);
    glGetInteger64i_v(GL_SHADER_STORAGE_BUFFER_START, 0, &held_start);
    glGetInteger64i_v(GL_SHADER_STORAGE_BUFFER_SIZE, 0, &held_size);
    glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 0, buffer.buffer, GLintptr(offset), GLsizeiptr(bytes));
    auto groups = [](GLint n) { return GLuint((uint32_t(n) + group_size - 1) / group_size); };
    glDispatchCompute(groups(size[0]), groups(size[1]), groups(size[2]));
    if (held != 0 && held_size > 0)
        glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 0, GLuint(held), GLintptr(held_start), GLsizeiptr(held_size));
    else
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, GLuint(held));
}

void finish_volume_copies() {
    glMemoryBarrier(GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT);
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The coherent mapping shows the copies once the fence has passed.
    while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000) == GL_TIMEOUT_EXPIRED) {
    }
    glDeleteSync(fence);
}

void release_volume_readback(Volume_Readback_Buffer* buffer) {
    if (buffer) buffer->held.store(false, std::memory_order_release);
}

void release_volume_readback_memory(Simulator_Context& ctx) {
    for (Volume_Readback_Buffer& b : ctx.volume_readbacks.buffers)
        if (!b.held.load(std::memory_order_acquire)) delete_readback(b);
}

void delete_volume_readbacks(Simulator_Context& ctx) {
    Volume_Readbacks& r = ctx.volume_readbacks;
    for (Volume_Readback_Buffer& b : r.buffers) {
        MV_ASSERT(!b.held.load(std::memory_order_acquire), "a volume read-back is deleted while a frame holds it");
        delete_readback(b);
    }
    if (r.program) glDeleteProgram(r.program);
    r.program = 0;
    r.unbuildable = false;
}

} // namespace simulator
