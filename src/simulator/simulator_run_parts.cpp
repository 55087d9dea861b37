#include "simulator/simulator_run_parts.h"

#include "simulator/shader.h"

namespace simulator {

namespace {

Int3 chain_size(const Simulator_Context& ctx, Texture_Name name) {
    const auto& s = ctx.textures[size_t(name)].size;
    return {int32_t(s[0]), int32_t(s[1]), int32_t(s[2])};
}

} // namespace

void do_set_value(Simulator_Context& ctx, Texture_Name name, int64_t slot, float value) {
    Profile_Zone zone(ctx.profiler, base::tprintf("Sim: Set Value Texture %s", texture_name_text(name)), MV_HERE);
    set_uniform_vec4(ctx, Program_Type::Init, "init_value", {value, value, value, value});
    const Texture_Ref images[] = {{name, slot}};
    bind_textures(ctx, {}, images);
    dispatch_compute(ctx, Program_Type::Init, chain_size(ctx, name), Gpu_Writes::Images);
}

void do_copy3D(Simulator_Context& ctx, Texture_Name source, int64_t source_slot, Texture_Name destination,
               int64_t destination_slot) {
    Profile_Zone zone(ctx.profiler,
                      base::tprintf("Sim: Copy3D %s %d ==> %s %d", texture_name_text(source), int(source_slot),
                                    texture_name_text(destination), int(destination_slot)),
                      MV_HERE);
    Int3 size = chain_size(ctx, destination);
    set_uniform_ivec3(ctx, Program_Type::Copy3D, "input_offset", {0, 0, 0});
    set_uniform_ivec3(ctx, Program_Type::Copy3D, "output_offset", {0, 0, 0});
    set_uniform_ivec3(ctx, Program_Type::Copy3D, "size", size);
    const Texture_Ref sampled[] = {{source, source_slot}};
    const Texture_Ref images[] = {{destination, destination_slot}};
    bind_textures(ctx, sampled, images);
    dispatch_compute(ctx, Program_Type::Copy3D, size, Gpu_Writes::Images);
}

void do_swap(Simulator_Context& ctx, Texture_Name a, Texture_Name b) {
    Profile_Zone zone(ctx.profiler,
                      base::tprintf("Sim: Swap Texture %s Slot %d <==> Texture %s Slot %d", texture_name_text(a), 0,
                                    texture_name_text(b), 0),
                      MV_HERE);
    Int3 size = chain_size(ctx, b);
    set_uniform_ivec3(ctx, Program_Type::Swap, "size", size);
    const Texture_Ref refs[] = {{a, 0}, {b, 0}};
    bind_textures(ctx, refs, refs);
    dispatch_compute(ctx, Program_Type::Swap, size, Gpu_Writes::Images);
}

void do_blend(Simulator_Context& ctx, Texture_Name a, Texture_Name b, Texture_Name out, float weight) {
    Profile_Zone zone(ctx.profiler, "Sim: Blend", MV_HERE);
    set_uniform_f32(ctx, Program_Type::Blend, "blend", weight);
    const Texture_Ref sampled[] = {{a, 0}, {b, 0}};
    const Texture_Ref images[] = {{out, 0}};
    bind_textures(ctx, sampled, images);
    dispatch_compute(ctx, Program_Type::Blend, chain_size(ctx, out), Gpu_Writes::Images);
}

} // namespace simulator
