#pragma once
// Compute dispatch and uniform setters. Both make the program current first
// and remember it in ctx.current_program, so consecutive calls on one
// program issue a single glUseProgram. Code that calls glUseProgram itself
// must set ctx.current_program to 0 afterwards.

#include <array>
#include <cstdint>
#include <string_view>

#include "simulator/context.h"

namespace simulator {

// What a dispatch wrote that later work reads; each names the barrier that
// orders those reads after the dispatch.
enum class Gpu_Writes : uint32_t {
    None = 0,
    // Images read afterwards through samplers or image loads.
    Images = 1u << 0,
    // Shader-storage buffers or atomics read by a later dispatch, draw or by
    // the CPU (storage barrier plus buffer-update barrier).
    Buffers = 1u << 1,
    // Images read back to the CPU (texture-update barrier).
    Images_Read_Back = 1u << 2,
};
constexpr Gpu_Writes operator|(Gpu_Writes a, Gpu_Writes b) { return Gpu_Writes(uint32_t(a) | uint32_t(b)); }
constexpr bool has(Gpu_Writes set, Gpu_Writes bit) { return (uint32_t(set) & uint32_t(bit)) != 0; }

// The GL barrier bits for what a dispatch wrote.
uint32_t barrier_bits(Gpu_Writes writes);

using Int2 = std::array<int32_t, 2>;
using Int3 = std::array<int32_t, 3>;
using Int4 = std::array<int32_t, 4>;
using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;
using Mat4 = std::array<float, 16>;

// Makes the program current unless it already is.
void use_program(Simulator_Context& ctx, Program_Type type);

// Work groups per axis: max(1, ceil(size / local size)) in unsigned 32-bit
// arithmetic, so a size of 0 still runs one group.
std::array<uint32_t, 3> work_group_counts(std::array<uint32_t, 3> local_size, Int3 size);

// Runs a compute program over `size`, then issues the barriers for `writes`.
// A raster or empty entry ends the program.
void dispatch_compute(Simulator_Context& ctx, Program_Type type, Int3 size, Gpu_Writes writes);

// Each makes the program current, then sets the uniform when the program has
// it; a name the program lacks is skipped silently.
void set_uniform_mat4(Simulator_Context& ctx, Program_Type type, std::string_view name, const Mat4& value);
void set_uniform_f32(Simulator_Context& ctx, Program_Type type, std::string_view name, float value);
void set_uniform_vec2(Simulator_Context& ctx, Program_Type type, std::string_view name, Vec2 value);
void set_uniform_vec3(Simulator_Context& ctx, Program_Type type, std::string_view name, Vec3 value);
void set_uniform_vec4(Simulator_Context& ctx, Program_Type type, std::string_view name, Vec4 value);
void set_uniform_i32(Simulator_Context& ctx, Program_Type type, std::string_view name, int32_t value);
void set_uniform_ivec2(Simulator_Context& ctx, Program_Type type, std::string_view name, Int2 value);
void set_uniform_ivec3(Simulator_Context& ctx, Program_Type type, std::string_view name, Int3 value);
void set_uniform_ivec3_b(Simulator_Context& ctx, Program_Type type, std::string_view name, Int3 value);
void set_uniform_ivec4(Simulator_Context& ctx, Program_Type type, std::string_view name, Int4 value);
void set_uniform_u32(Simulator_Context& ctx, Program_Type type, std::string_view name, uint32_t value);
void set_uniform_bool(Simulator_Context& ctx, Program_Type type, std::string_view name, bool value);
// Always on the Init2D program (the export clears its images with it).
void set_uniform_ivec2_init2d(Simulator_Context& ctx, std::string_view name, Int2 value);

} // namespace simulator
