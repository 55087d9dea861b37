#include "simulator/shader.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "base/context.h"
#include "simulator/warm_programs.h"

namespace simulator {

uint32_t barrier_bits(Gpu_Writes writes) {
    uint32_t bits = 0;
    if (has(writes, Gpu_Writes::Images)) bits |= GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT;
    if (has(writes, Gpu_Writes::Buffers)) bits |= GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT;
    if (has(writes, Gpu_Writes::Images_Read_Back)) bits |= GL_TEXTURE_UPDATE_BARRIER_BIT;
    return bits;
}

void memory_barrier(Simulator_Context& ctx, uint32_t bits) {
    if (bits == 0) return;
    if (ctx.compute_only_passes && ctx.dispatches_finish_on_return) ctx.deferred_barrier_bits |= bits;
    else glMemoryBarrier(bits);
}

void issue_held_barriers(Simulator_Context& ctx) {
    const uint32_t bits = ctx.deferred_barrier_bits;
    ctx.deferred_barrier_bits = 0;
    if (bits) glMemoryBarrier(bits);
}

Compute_Only_Passes::Compute_Only_Passes(Simulator_Context& c) : ctx(c), outer(!c.compute_only_passes) {
    ctx.compute_only_passes = true;
}

Compute_Only_Passes::~Compute_Only_Passes() {
    if (!outer) return;
    ctx.compute_only_passes = false;
    issue_held_barriers(ctx);
}

Passes_That_Draw::Passes_That_Draw(Simulator_Context& c) : ctx(c), resume(c.compute_only_passes) {
    ctx.compute_only_passes = false;
    issue_held_barriers(ctx);
}

Passes_That_Draw::~Passes_That_Draw() { ctx.compute_only_passes = resume; }

void use_program(Simulator_Context& ctx, Program_Type type) {
    const Program& p = ctx.programs[size_t(type)];
    if (!p.handle && p.kind != Program_Kind::None) ensure_program(ctx, type);
    Handle handle = p.handle; // 0 for the empty entry
    if (handle == ctx.current_program) return;
    glUseProgram(GLuint(handle));
    ctx.current_program = handle;
}

std::array<uint32_t, 3> work_group_counts(std::array<uint32_t, 3> local_size, Int3 size) {
    std::array<uint32_t, 3> groups{};
    for (size_t i = 0; i < 3; i++) {
        uint32_t l = local_size[i];
        uint32_t g = (uint32_t(size[i]) + l - 1) / l;
        groups[i] = g < 1 ? 1 : g;
    }
    return groups;
}

namespace {

// The balanced dispatches' counters, made (both 0) and mapped at the first.
void ensure_balanced_counters(Simulator_Context& ctx) {
    if (ctx.balanced_counter_buffer) return;
    constexpr GLbitfield mapping = GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    const uint32_t zeros[2] = {0, 0};
    glCreateBuffers(1, &ctx.balanced_counter_buffer);
    glNamedBufferStorage(ctx.balanced_counter_buffer, sizeof zeros, zeros, GL_DYNAMIC_STORAGE_BIT | mapping);
    ctx.balanced_counters =
        static_cast<const volatile uint32_t*>(glMapNamedBufferRange(ctx.balanced_counter_buffer, 0, sizeof zeros, mapping));
}

} // namespace

Balanced_Layout balanced_layout(Int3 grid, int64_t loop_trips, int32_t threads) {
    const int64_t tiles = (int64_t(std::max(grid[0], 1)) + 7) / 8 * std::max(grid[1], 1) * std::max(grid[2], 1);
    const int64_t shares = std::max<int32_t>(threads, 1);
    // A tile costs its invocation's trips and a trip of the loop over the
    // take's tiles; a take a trip of the loop over takes; the group's check
    // at its end two.
    const int64_t tile_trips = std::max<int64_t>(loop_trips, 0) + 1;
    const int64_t budget = balanced_group_trips - 2;
    int64_t per_take = std::clamp<int64_t>(tiles / (shares * 32), 1, 256);
    per_take = std::min(per_take, std::max<int64_t>(1, (budget - 1) / tile_trips));
    const int64_t takes = std::max<int64_t>(1, budget / (1 + per_take * tile_trips));
    const int64_t needed = (tiles + per_take * takes - 1) / (per_take * takes);
    const int64_t groups = std::max(needed * balanced_slack, shares);
    const int64_t across = std::min<int64_t>(groups, 65535);
    Balanced_Layout b;
    b.tiles_per_take = int32_t(per_take);
    b.takes_per_group = int32_t(std::min<int64_t>(takes, INT32_MAX));
    b.groups = {uint32_t(across), uint32_t((groups + across - 1) / across)};
    return b;
}

namespace {

// Makes `type` current for a dispatch: it must be a compute program.
const Program& use_compute_program(Simulator_Context& ctx, Program_Type type) {
    use_program(ctx, type);
    const Program& p = ctx.programs[size_t(type)];
    MV_ASSERT(p.kind == Program_Kind::Compute && p.shader_compute >= 0, "%s is not a compute program",
              program_type_name(type));
    return p;
}

// What every dispatch does just before it: the warm-up's hand-over of the
// program and the recording of the warm-up list.
void before_dispatch(Simulator_Context& ctx, Program_Type type, const Program& p) {
    if (ctx.warm_up) before_warm_dispatch(*ctx.warm_up, type, p.variant_key);
    if (ctx.warm_recording) record_dispatch(ctx, type);
}

// And just after it: the trace of the passes and the barriers for `writes`.
void after_dispatch(Simulator_Context& ctx, Program_Type type, Gpu_Writes writes) {
    if (ctx.warm_recording) record_dispatch_end(ctx);
    if (ctx.dispatch_trace) ctx.dispatch_trace->push_back(type);
    memory_barrier(ctx, barrier_bits(writes));
}

} // namespace

void dispatch_compute(Simulator_Context& ctx, Program_Type type, Int3 size, Gpu_Writes writes, int64_t loop_trips) {
    const Program& p = use_compute_program(ctx, type);
    // The linked program's size; before a link, the declared one, with an
    // axis the text leaves out counting 1 as in GLSL.
    std::array<uint32_t, 3> local = p.local_size;
    if (local[0] == 0) {
        local = ctx.cached_shaders[size_t(p.shader_compute)].local_size;
        for (uint32_t& l : local) l = std::max<uint32_t>(l, 1);
    }
    std::array<uint32_t, 3> g = work_group_counts(local, size);
    // A balanced build (shaders/Common/balanced.glinc) stands for the grid
    // `size` (an axis of 0 counting 1, as it gets one group above): its
    // groups take the grid's tiles from the counter, cleared first.
    if (p.uniforms.contains("balanced_invocations")) {
        const Int3 grid{std::max(size[0], 1), std::max(size[1], 1), std::max(size[2], 1)};
        const Balanced_Layout b = balanced_layout(grid, loop_trips, ctx.balanced_threads);
        ensure_balanced_counters(ctx);
        // The last balanced dispatch's takes land before the clear.
        memory_barrier(ctx, GL_ATOMIC_COUNTER_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);
        const uint32_t zero = 0;
        glNamedBufferSubData(ctx.balanced_counter_buffer, 0, sizeof zero, &zero);
        glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, ctx.balanced_counter_buffer);
        set_uniform_ivec3(ctx, type, "balanced_invocations", grid);
        set_uniform_i32(ctx, type, "balanced_tiles_per_take", b.tiles_per_take);
        set_uniform_i32(ctx, type, "balanced_takes_per_group", b.takes_per_group);
        set_uniform_i32(ctx, type, "balanced_spare_trips", std::max(ctx.balanced_spare_trips, 2));
        g = {b.groups[0], b.groups[1], 1};
    }
    before_dispatch(ctx, type, p);
    glDispatchCompute(g[0], g[1], g[2]);
    after_dispatch(ctx, type, writes);
}

void dispatch_compute_indirect(Simulator_Context& ctx, Program_Type type, uint32_t buffer, int64_t offset,
                               Gpu_Writes writes) {
    before_dispatch(ctx, type, use_compute_program(ctx, type));
    glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, buffer);
    glDispatchComputeIndirect(GLintptr(offset));
    glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    after_dispatch(ctx, type, writes);
}

namespace {

// The location of `name` in the current program after making it current; -1
// when the program lacks it.
int32_t current_location(Simulator_Context& ctx, Program_Type type, std::string_view name) {
    use_program(ctx, type);
    const Uniform_Map& uniforms = ctx.programs[size_t(type)].uniforms;
    auto it = uniforms.find(name);
    return it == uniforms.end() ? -1 : it->second.location;
}

} // namespace

// The setters share one shape: make current, look up, call GL when found.
template <typename Call>
void set_uniform(Simulator_Context& ctx, Program_Type type, std::string_view name, Call&& call) {
    int32_t loc = current_location(ctx, type, name);
    if (loc >= 0) call(loc);
}

void set_uniform_mat4(Simulator_Context& ctx, Program_Type type, std::string_view name, const Mat4& v) {
    set_uniform(ctx, type, name, [&](int32_t l) { glUniformMatrix4fv(l, 1, GL_FALSE, v.data()); });
}

void set_uniform_f32(Simulator_Context& ctx, Program_Type type, std::string_view name, float v) {
    set_uniform(ctx, type, name, [&](int32_t l) { glUniform1f(l, v); });
}

void set_uniform_vec2(Simulator_Context& ctx, Program_Type type, std::string_view name, Vec2 v) {
    set_uniform(ctx, type, name, [&](int32_t l) { glUniform2f(l, v[0], v[1]); });
}

void set_uniform_vec3(Simulator_Context& ctx, Program_Type type, std::string_view name, Vec3 v) {
    set_uniform(ctx, type, name, [&](int32_t l) { glUniform3f(l, v[0], v[1], v[2]); });
}

void set_uniform_vec4(Simulator_Context& ctx, Program_Type type, std::string_view name, Vec4 v) {
    set_uniform(ctx, type, name, [&](int32_t l) { glUniform4f(l, v[0], v[1], v[2], v[3]); });
}

void set_uniform_i32(Simulator_Context& ctx, Program_Type type, std::string_view name, int32_t v) {
    set_uniform(ctx, type, name, [&](int32_t l) { glUniform1i(l, v); });
}

void set_uniform_ivec2(Simulator_Context& ctx, Program_Type type, std::string_view name, Int2 v) {
    set_uniform(ctx, type, name, [&](int32_t l) { glUniform2i(l, v[0], v[1]); });
}

void set_uniform_ivec3(Simulator_Context& ctx, Program_Type type, std::string_view name, Int3 v) {
    set_uniform(ctx, type, name, [&](int32_t l) { glUniform3i(l, v[0], v[1], v[2]); });
}

void set_uniform_ivec3_b(Simulator_Context& ctx, Program_Type type, std::string_view name, Int3 v) {
    set_uniform_ivec3(ctx, type, name, v);
}

void set_uniform_ivec4(Simulator_Context& ctx, Program_Type type, std::string_view name, Int4 v) {
    set_uniform(ctx, type, name, [&](int32_t l) { glUniform4i(l, v[0], v[1], v[2], v[3]); });
}

void set_uniform_u32(Simulator_Context& ctx, Program_Type type, std::string_view name, uint32_t v) {
    set_uniform(ctx, type, name, [&](int32_t l) { glUniform1ui(l, v); });
}

void set_uniform_bool(Simulator_Context& ctx, Program_Type type, std::string_view name, bool v) {
    set_uniform(ctx, type, name, [&](int32_t l) { glUniform1i(l, v ? 1 : 0); });
}

void set_uniform_ivec2_init2d(Simulator_Context& ctx, std::string_view name, Int2 value) {
    set_uniform_ivec2(ctx, Program_Type::Init2D, name, value);
}

int64_t balanced_cut_groups(Simulator_Context& ctx) {
    if (!ctx.balanced_counters) return 0;
    glMemoryBarrier(GL_CLIENT_MAPPED_BUFFER_BARRIER_BIT);
    glFinish();
    return ctx.balanced_counters[1];
}

namespace {

// Once a group was cut: plain grids from now on, said once.
void stop_balanced_dispatches(Simulator_Context& ctx, int64_t cut) {
    if (ctx.balanced_threads == 0 || cut == 0) return;
    LOG_ERROR("%lld balanced work groups ran out of the driver's loop iterations, which skipped part of their work: "
              "the big passes run as plain grids from now on",
              (long long)cut);
    ctx.balanced_threads = 0;
}

} // namespace

void check_balanced_dispatches(Simulator_Context& ctx) {
    // Whatever the last dispatches have written so far: a later frame sees
    // the rest.
    if (!ctx.balanced_counters) return;
    stop_balanced_dispatches(ctx, int64_t(ctx.balanced_counters[1]));
}

int64_t settle_balanced_dispatches(Simulator_Context& ctx) {
    if (!ctx.balanced_counters) return 0;
    const int64_t cut = balanced_cut_groups(ctx);
    stop_balanced_dispatches(ctx, cut);
    return cut;
}

} // namespace simulator
