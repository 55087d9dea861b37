/*
 * Copies 3D textures into CPU-readable buffers with a compute shader. hold_volume_readback claims
 * a free buffer from the context's pool, building the copy program and enlarging the buffer if
 * needed. copy_volume then issues the dispatches, finish_volume_copies waits for the GPU, and the
 * holder reads the mapped memory until release_volume_readback. That order matters, because
 * copy_volume uses the program without building it. The atomic held flag is what hands a buffer
 * from one thread to another.
 */
#include "simulator/volume_readback.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "simulator/context.h"
#include "simulator/shader_programs.h"
#include "simulator/texture.h"

namespace simulator {

namespace {

// Used both to create the storage and to map it, since a mapping may only ask for access the
// storage was created with. The persistent bit lets the pointer stay valid while the GPU writes.
constexpr GLbitfield mapping = GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
constexpr std::string_view copy_shader = "shaders/Utils/cs_volume_readback.glsl";
constexpr uint32_t group_size = 8; // the shader's work group is 8 x 8 x 8

// Leaves the held flag alone, so callers must know that nobody is reading. Calling it on an empty
// entry does nothing harmful.
void delete_readback(Volume_Readback_Buffer& b) {
    if (b.buffer) glDeleteBuffers(1, &b.buffer); // unmaps it too
    b.buffer = 0;
    b.mapped = nullptr;
    b.bytes = 0;
}

// The old contents are lost. The size is recorded only once mapping has succeeded, so a failed
// entry stays at 0 bytes and the next hold tries to make it again.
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
    // Set before the attempt so that each early return below leaves the failure recorded, and
    // later calls give up at once instead of compiling again.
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

// The most bytes one slab's range may hold, and the alignment of its start.
struct Slab_Limits {
    int64_t block_bytes = 0;
    int64_t alignment = 1;
};

Slab_Limits slab_limits(const Simulator_Context& ctx) {
    GLint64 block = 0;
    glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &block);
    GLint alignment = 0;
    glGetIntegerv(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, &alignment);
    Slab_Limits l;
    l.block_bytes = int64_t(block);
    if (ctx.volume_readbacks.slab_bytes_cap > 0) l.block_bytes = std::min(l.block_bytes, ctx.volume_readbacks.slab_bytes_cap);
    // At least one float, so a driver that reports 1 still gets ranges starting on a whole float.
    l.alignment = std::max<int64_t>(int64_t(sizeof(float)), alignment);
    return l;
}

} // namespace

Volume_Readback_Buffer* hold_volume_readback(Simulator_Context& ctx, int64_t bytes, int64_t largest_slice) {
    if (bytes <= 0 || bytes >= volume_readback_max_bytes || !ensure_copy_program(ctx)) return nullptr;
    // The thinnest slab, bound from the aligned byte before it.
    const Slab_Limits limits = slab_limits(ctx);
    // Starts are multiples of 4 bytes, so the lead before a slab is at most the alignment less 4.
    // With an alignment of 256, a 1000-byte slice needs a limit of at least 1252.
    if (largest_slice + limits.alignment - int64_t(sizeof(float)) > limits.block_bytes) return nullptr;
    for (Volume_Readback_Buffer& b : ctx.volume_readbacks.buffers) {
        // Pairs with the release store in release_volume_readback: the last holder's reads are
        // finished before the buffer is remade or reused.
        if (b.held.load(std::memory_order_acquire)) continue;
        // The first free buffer is taken even if a later one is already big enough, and a failed
        // allocation ends the search.
        if (b.bytes < bytes && !make_readback(b, bytes)) return nullptr;
        b.held.store(true, std::memory_order_relaxed);
        return &b;
    }
    return nullptr;
}

void copy_volume(Simulator_Context& ctx, Volume_Readback_Buffer& buffer, const Texture_Swap_Chain& chain,
                 int64_t slot, int32_t components, std::array<int32_t, 3> axes, int64_t offset) {
    const GLint size[3] = {GLint(chain.size[0]), GLint(std::max(1u, chain.size[1])), GLint(std::max(1u, chain.size[2]))};
    const int64_t slice = int64_t(size[axes[0]]) * size[axes[1]] * components * int64_t(sizeof(float));
    const int32_t depth = size[axes[2]];
    const int64_t bytes = slice * depth;
    MV_ASSERT(offset % volume_readback_alignment == 0 && offset + bytes <= buffer.bytes,
              "%s copied to bytes %lld to %lld of a %lld-byte buffer", texture_name_text(chain.name),
              (long long)offset, (long long)(offset + bytes), (long long)buffer.bytes);
    const Slab_Limits limits = slab_limits(ctx);
    const GLuint program = ctx.volume_readbacks.program;
    glProgramUniform3i(program, glGetUniformLocation(program, "size"), size[0], size[1], size[2]);
    glProgramUniform3i(program, glGetUniformLocation(program, "axes"), axes[0], axes[1], axes[2]);
    glProgramUniform1i(program, glGetUniformLocation(program, "components"), components);
    const GLint origin_at = glGetUniformLocation(program, "origin");
    const GLint end_at = glGetUniformLocation(program, "end");
    const GLint first_at = glGetUniformLocation(program, "first");
    // Image stores of earlier dispatches must land before the fetches.
    glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    glUseProgram(program);
    // The program was bound directly, so the context's record has to follow.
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
    // Rounds up so a partial group is still dispatched: 17 voxels take 3 groups.
    auto groups = [](GLint n) { return GLuint((uint32_t(n) + group_size - 1) / group_size); };
    // Slabs of whole slices of the slowest buffer axis, each as thick as its
    // range (from the aligned byte at or before its first voxel) allows.
    for (int32_t z = 0; z < depth;) {
        const int64_t start = offset + slice * z;
        const int64_t bound = start / limits.alignment * limits.alignment;
        // With 400-byte slices, a limit of 1000, an alignment of 256, offset 0 and depth 5, z = 0
        // takes 2 slices. At z = 2 the start is 800 and the bound 768, so 968 bytes remain and 2
        // more fit. At z = 4 only 1 is left. The lower clamp of 1 keeps the loop advancing.
        const int32_t slices = int32_t(std::clamp<int64_t>((limits.block_bytes - (start - bound)) / slice, 1, depth - z));
        GLint origin[3] = {0, 0, 0}, end[3] = {size[0], size[1], size[2]}, count[3] = {size[0], size[1], size[2]};
        origin[axes[2]] = z;
        end[axes[2]] = z + slices;
        count[axes[2]] = slices;
        glProgramUniform3i(program, origin_at, origin[0], origin[1], origin[2]);
        glProgramUniform3i(program, end_at, end[0], end[1], end[2]);
        // The lead in floats, where the slab's first voxel lies within the bound range: 32 bytes
        // give 8.
        glProgramUniform1ui(program, first_at, GLuint((start - bound) / int64_t(sizeof(float))));
        glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 0, buffer.buffer, GLintptr(bound),
                          GLsizeiptr(start - bound + slice * slices));
        glDispatchCompute(groups(count[0]), groups(count[1]), groups(count[2]));
        z += slices;
    }
    // A size of 0 means the whole buffer was bound without a range, or nothing was, and
    // glBindBufferRange would reject that size for a real buffer.
    if (held != 0 && held_size > 0)
        glBindBufferRange(GL_SHADER_STORAGE_BUFFER, 0, GLuint(held), GLintptr(held_start), GLsizeiptr(held_size));
    else
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, GLuint(held));
}

void finish_volume_copies() {
    // Must come before the fence, so that the fence also covers making the shader's writes visible
    // through the mapping.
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
    // Lets a later hold try to build the program again.
    r.unbuildable = false;
}

} // namespace simulator
