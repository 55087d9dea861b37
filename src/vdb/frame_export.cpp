// One VDB frame: GPU read-back, axis order, visibility cut, transform, and
// the hand-over to the bridge.
//
// [SECTION] Axes and matrix
// [SECTION] Read-back and volumes
// [SECTION] Frame

#include "vdb/frame_export.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "asset_cache/animation_data.h"
#include "base/context.h"
#include "base/half.h"
#include "base/transform.h"
#include "graph/node_export_vdb.h"
#include "simulator/context.h"
#include "simulator/simulator_animation.h"
#include "simulator/texture.h"
#include "vdb/bindings.h"

namespace vdb {

// [SECTION] Axes and matrix

std::array<int32_t, 3> axis_triple(graph::CoordinateSystem system) {
    switch (system) {
    case graph::CoordinateSystem::Y_Up_Left_Handed: return {0, 2, 1};
    case graph::CoordinateSystem::Y_Up_Right_Handed: return {1, 2, 0};
    case graph::CoordinateSystem::Z_Up_Left_Handed: return {1, 0, 2};
    case graph::CoordinateSystem::Z_Up_Right_Handed: break;
    }
    return {0, 1, 2};
}

namespace {

// The advection moves a voxel by velocity x 100 x dt voxels in a step of
// dt seconds (shaders/Simulation/cs_advect_only.glsl): one unit of the
// solver's velocity is 100 voxels per second.
constexpr double VELOCITY_VOXELS_PER_SECOND = 100.0;

} // namespace

void export_matrix(bool apply, const asset_cache::Animation_Data* animation, std::array<int32_t, 3> axes,
                   double out[16]) {
    for (int i = 0; i < 16; i++) out[i] = (i % 5 == 0) ? 1.0 : 0.0;
    if (!apply || !animation || !animation->has_animation) return;
    const asset_cache::Animation_Data& a = *animation;
    // An Import node whose file gave no mesh (not loaded yet, or refused)
    // places nothing the volume could be carried back to.
    if (asset_cache::array_count(a.serialized_fbx_mesh_nodes) == 0 &&
        asset_cache::array_count(a.serialized_fbx_skeleton_nodes) == 0)
        return;
    // The placement the simulation gave the meshes, inverted in double
    // precision: a scene point placed by the simulation comes back to
    // itself, to the placement's own single-precision rounding.
    simulator::Anim_Mat4 placement{};
    base::Mat4d inv;
    bool inverted = simulator::animation_placement_matrix(a, placement);
    if (inverted) {
        base::Mat4d m;
        for (size_t i = 0; i < 16; i++) m.m[i] = double(placement[i]);
        inverted = base::try_inverse(m, inv);
        for (size_t i = 0; inverted && i < 16; i++) inverted = std::isfinite(inv.m[i]);
    }
    if (!inverted) {
        LOG_WARN("the imported mesh's transform cannot be inverted (scale %g, scale factor %g): VDB written "
                 "without it",
                 double(a.scale), double(a.scaleFactor));
        return;
    }
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) out[r * 4 + c] = inv.at(axes[size_t(c)], axes[size_t(r)]);
        out[r * 4 + 3] = 0;
    }
    for (int c = 0; c < 3; c++) out[12 + c] = inv.at(axes[size_t(c)], 3);
    out[15] = 1;
}

// [SECTION] Read-back and volumes

namespace {

using Size3 = std::array<int64_t, 3>;

Size3 chain_size(const simulator::Texture_Swap_Chain& chain) {
    return {int64_t(chain.size[0]), int64_t(std::max(1u, chain.size[1])), int64_t(std::max(1u, chain.size[2]))};
}

bool permuted(std::array<int32_t, 3> axes) { return axes != std::array<int32_t, 3>{0, 1, 2}; }

// Moves each voxel of `src` (texture order, `components` floats each) to
// its place in file order in `dst`.
void permute_voxels(const float* src, float* dst, Size3 size, std::array<int32_t, 3> axes, int64_t components) {
    const int64_t s0 = size[size_t(axes[0])], s1 = size[size_t(axes[1])];
    int64_t c[3];
    int64_t n = 0;
    for (c[2] = 0; c[2] < size[2]; c[2]++)
        for (c[1] = 0; c[1] < size[1]; c[1]++)
            for (c[0] = 0; c[0] < size[0]; c[0]++, n++) {
                int64_t d = c[axes[0]] + s0 * (c[axes[1]] + s1 * c[axes[2]]);
                std::memcpy(dst + d * components, src + n * components, size_t(components) * sizeof(float));
            }
}

// Reads `slot` of the chain as `components` floats per voxel into `out`, in
// file order (through `staging` when the axes are permuted).
void read_volume(const simulator::Texture_Swap_Chain& chain, int64_t slot, simulator::Texture_Format format,
                 int64_t components, std::array<int32_t, 3> axes, float* out, float* staging) {
    Size3 size = chain_size(chain);
    int64_t bytes = size[0] * size[1] * size[2] * components * int64_t(sizeof(float));
    float* target = permuted(axes) ? staging : out;
    simulator::get_texture_slot_data(chain, slot, std::span<uint8_t>(reinterpret_cast<uint8_t*>(target), size_t(bytes)),
                                     format, simulator::Texture_Type::Float);
    if (permuted(axes)) permute_voxels(staging, out, size, axes, components);
}

// Whether the chain holds RGBA half floats, which are read back unconverted.
bool holds_halves(const simulator::Texture_Swap_Chain& chain) {
    return chain.internal == simulator::Internal_Texture_Format::RGBA16F;
}

// Reads `slot` of an RGBA half-float chain into `out` as it is stored:
// texture order, four halves a voxel.
void read_halves(const simulator::Texture_Swap_Chain& chain, int64_t slot, std::span<uint8_t> out) {
    simulator::get_texture_slot_data(chain, slot, out, simulator::Texture_Format::RGBA,
                                     simulator::Texture_Type::Half_Float);
}

// The float of every half bit pattern, as bits: the driver's own float
// read-back of a half-float texture gives these (a signalling NaN comes
// back quiet, its payload kept, as the conversion here does).
const uint32_t* half_widening_table() {
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(65536);
        for (uint32_t h = 0; h < 65536; h++) t[h] = std::bit_cast<uint32_t>(base::f16_to_f32(uint16_t(h)));
        return t;
    }();
    return table.data();
}

// Widens the RGBA half-float volume `src` (texture order) to `components`
// floats a voxel (the first channels) in file order in `dst`; the texture's
// layers are shared out among the CPUs.
void widen_halves(const uint16_t* src, float* dst, Size3 size, std::array<int32_t, 3> axes, int64_t components) {
    const uint32_t* table = half_widening_table();
    uint32_t* out = reinterpret_cast<uint32_t*>(dst);
    const int64_t s0 = size[size_t(axes[0])], s1 = size[size_t(axes[1])];
    // The destination steps of one texture-axis step.
    int64_t step[3];
    step[size_t(axes[0])] = 1;
    step[size_t(axes[1])] = s0;
    step[size_t(axes[2])] = s0 * s1;
    platform::parallel_ranges(size[2], 1, [&](int64_t z0, int64_t z1) {
        int64_t n = z0 * size[0] * size[1];
        for (int64_t z = z0; z < z1; z++)
            for (int64_t y = 0; y < size[1]; y++) {
                int64_t d = y * step[1] + z * step[2];
                for (int64_t x = 0; x < size[0]; x++, n++, d += step[0]) {
                    const uint16_t* h = src + n * 4;
                    uint32_t* o = out + d * components;
                    for (int64_t c = 0; c < components; c++) o[c] = table[h[c]];
                }
            }
    });
}

std::array<Vdb_Halves_Buffer, vdb_halves_buffer_count>& halves_buffers() {
    static std::array<Vdb_Halves_Buffer, vdb_halves_buffer_count> buffers;
    return buffers;
}

// A kept buffer of at least `count` halves, held for the caller (made, or
// made again larger, as needed); null when every buffer is held.
Vdb_Halves_Buffer* hold_halves_buffer(int64_t count) {
    for (Vdb_Halves_Buffer& b : halves_buffers()) {
        if (b.held.load(std::memory_order_acquire)) continue;
        if (int64_t(b.halves.size()) < count) {
            std::vector<uint16_t>().swap(b.halves);
            b.halves.resize(size_t(count));
        }
        b.held.store(true, std::memory_order_relaxed);
        return &b;
    }
    return nullptr;
}

// Whether the row-vector matrix turns or scales lengths: its upper 3 x 3
// is not the identity.
bool moves_lengths(const double m[16]) {
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            if (m[r * 4 + c] != (r == c ? 1.0 : 0.0)) return true;
    return false;
}

// Seconds between two monotonic readings.
double seconds(int64_t from, int64_t to) { return double(to - from) * 1e-9; }

} // namespace

// [SECTION] Frame

bool read_vdb_frame(simulator::Simulator_Context& ctx, const Frame_Export_Settings& settings,
                    const graph::Node_Export_VDB& node, Vdb_Frame& frame) {
    simulator::Profile_Zone zone(ctx.profiler, "Export: Dump VDB", MV_HERE);
    LOG_INFO("dump vdb");
    frame.t_setup = platform::monotonic_ns();
    frame.density_on = node.export_density;
    frame.temperature_on = node.export_temperature;
    frame.fuel_on = node.export_fuel;
    frame.flames_on = node.export_flames;
    frame.velocity_on = node.export_velocity;
    const bool any = frame.density_on || frame.temperature_on || frame.fuel_on || frame.flames_on || frame.velocity_on;
    const simulator::Upscaler_Setting upscaler = ctx.settings.upscaling;
    frame.velocity_factor = int64_t(upscaler) + 1;
    const simulator::Texture_Name scalar_name = upscaler != simulator::Upscaler_Setting::None
                                                    ? simulator::Texture_Name::Advection_Upscaled
                                                    : simulator::Texture_Name::Advection;
    const simulator::Texture_Swap_Chain& scalar_chain = ctx.textures[size_t(scalar_name)];
    const simulator::Texture_Swap_Chain& velocity_chain = ctx.textures[size_t(simulator::Texture_Name::Velocity)];
    const Size3 size = chain_size(scalar_chain), vsize = chain_size(velocity_chain);
    const int64_t n = size[0] * size[1] * size[2], nv = vsize[0] * vsize[1] * vsize[2];
    frame.voxels = n;
    frame.velocity_voxels = nv;

    frame.axes = axis_triple(node.coordinate_system);
    const std::array<int32_t, 3>& axes = frame.axes;
    frame.size = {size[size_t(axes[0])], size[size_t(axes[1])], size[size_t(axes[2])]};
    frame.velocity_size = {vsize[size_t(axes[0])], vsize[size_t(axes[1])], vsize[size_t(axes[2])]};
    for (size_t i = 0; i < 3; i++) frame.translation[i] = -double(settings.zero_position_in_units[size_t(axes[i])]);

    // A half-float volume is read back as the texture holds it, a plain
    // copy on this thread; the writer widens it (`widen_halves`).
    const bool scalar_halves = any && holds_halves(scalar_chain);
    const bool velocity_halves = node.export_velocity && holds_halves(velocity_chain);

    // One zeroed block for every working array (the velocity mask relies on
    // the zero fill). A part this frame does not need is -2; -1 is a size
    // that does not fit in 64 bits.
    platform::Aggregate& block = frame.block;
    platform::aggregate_init(block);
    auto part = [&](bool present, uint64_t element, uint64_t count) -> int64_t {
        return present ? platform::aggregate_insert(block, element, count) : -2;
    };
    const int64_t p_scalar = part(any && !scalar_halves, 16, uint64_t(n));
    const int64_t p_density = part(node.export_density, 4, uint64_t(n));
    const int64_t p_temperature = part(node.export_temperature, 4, uint64_t(n));
    const int64_t p_fuel = part(node.export_fuel, 4, uint64_t(n));
    const int64_t p_flames = part(node.export_flames, 4, uint64_t(n));
    const int64_t p_velocity = part(node.export_velocity, 12, uint64_t(nv));
    const int64_t p_vx = part(node.export_velocity, 4, uint64_t(nv));
    const int64_t p_vy = part(node.export_velocity, 4, uint64_t(nv));
    const int64_t p_vz = part(node.export_velocity, 4, uint64_t(nv));
    const int64_t scalar_count = scalar_halves ? 4 * n : 0, velocity_count = velocity_halves ? 4 * nv : 0;
    if (scalar_count + velocity_count > 0) frame.halves_buffer = hold_halves_buffer(scalar_count + velocity_count);
    const bool in_block = !frame.halves_buffer;
    const int64_t p_scalar_halves = part(scalar_halves && in_block, 8, uint64_t(n));
    const int64_t p_velocity_halves = part(velocity_halves && in_block, 8, uint64_t(nv));
    // Floats read in texture order are put in file order through this.
    const bool float_reads = (any && !scalar_halves) || (node.export_velocity && !velocity_halves);
    const uint64_t staging_count = node.export_velocity ? uint64_t(std::max(4 * n, 3 * nv)) : uint64_t(4 * n);
    const int64_t p_staging = part(permuted(axes) && float_reads, 4, staging_count);
    bool overflow = false;
    for (int64_t p : {p_scalar, p_density, p_temperature, p_fuel, p_flames, p_velocity, p_vx, p_vy, p_vz,
                      p_scalar_halves, p_velocity_halves, p_staging})
        if (p == -1) overflow = true;
    if (overflow || !settings.commit_block(block)) {
        LOG_ERROR("no memory for the VDB read-back of %lld + %lld voxels", (long long)n, (long long)nv);
        release_vdb_frame(frame);
        return false;
    }
    frame.parts = {p_scalar, p_density, p_temperature, p_fuel, p_flames, p_velocity, p_vx,
                   p_vy,     p_vz,      p_scalar_halves, p_velocity_halves};
    float* staging = p_staging >= 0 ? static_cast<float*>(platform::aggregate_part(block, p_staging)) : nullptr;
    uint16_t* halves_at[2] = {nullptr, nullptr}; // scalar, velocity
    if (frame.halves_buffer) {
        halves_at[0] = frame.halves_buffer->halves.data();
        halves_at[1] = halves_at[0] + scalar_count;
    } else {
        if (p_scalar_halves >= 0) halves_at[0] = static_cast<uint16_t*>(platform::aggregate_part(block, p_scalar_halves));
        if (p_velocity_halves >= 0)
            halves_at[1] = static_cast<uint16_t*>(platform::aggregate_part(block, p_velocity_halves));
    }
    if (scalar_halves) frame.scalar_halves = halves_at[0];
    if (velocity_halves) frame.velocity_halves = halves_at[1];

    frame.t_scalar = platform::monotonic_ns();
    if (any) {
        LOG_INFO("Getting voxel data %lld bytes", (long long)(n * 16));
        int64_t slot = 1 % std::max<int64_t>(1, scalar_chain.length);
        if (scalar_halves) {
            read_halves(scalar_chain, slot, {reinterpret_cast<uint8_t*>(halves_at[0]), size_t(n * 8)});
        } else {
            read_volume(scalar_chain, slot, simulator::Texture_Format::RGBA, 4, axes, vdb_frame_part(frame, 0), staging);
            frame.scalar = vdb_frame_part(frame, 0);
        }
    }
    frame.t_velocity = platform::monotonic_ns();
    if (node.export_velocity) {
        LOG_INFO("Getting velocity data %lld bytes", (long long)(nv * 12));
        if (velocity_halves) {
            read_halves(velocity_chain, 0, {reinterpret_cast<uint8_t*>(halves_at[1]), size_t(nv * 8)});
        } else {
            read_volume(velocity_chain, 0, simulator::Texture_Format::RGB, 3, axes, vdb_frame_part(frame, 5), staging);
            frame.velocity = vdb_frame_part(frame, 5);
        }
    }
    frame.t_read = platform::monotonic_ns();

    frame.threshold = node.threshold;
    frame.voxel_size = settings.voxel_size;
    frame.version = base::format("%d.%d.%d.%d", settings.version[0], settings.version[1], settings.version[2],
                                 settings.version[3]);
    export_matrix(node.apply_imported_mesh_transform, settings.animation, axes, frame.matrix);
    frame.names = {node.density_name, node.temperature_name, node.fuel_name, node.flames_name,
                   node.velocity_x_name, node.velocity_y_name, node.velocity_z_name};
    frame.timestep = int32_t(uint32_t(uint64_t(settings.simulation_frame) & 0xffffffffu));
    frame.simulation_time = float(settings.time_in_seconds);
    frame.compress = node.use_compression;
    frame.velocity_resample = node.velocity_resample;
    return true;
}

float* vdb_frame_part(const Vdb_Frame& frame, size_t index) {
    const int64_t p = frame.parts[index];
    return p >= 0 ? static_cast<float*>(platform::aggregate_part(frame.block, p)) : nullptr;
}

void release_vdb_frame(Vdb_Frame& frame) {
    platform::aggregate_fini(frame.block);
    if (frame.halves_buffer) frame.halves_buffer->held.store(false, std::memory_order_release);
    frame.halves_buffer = nullptr;
    frame.scalar = frame.velocity = nullptr;
    frame.scalar_halves = frame.velocity_halves = nullptr;
}

void release_vdb_readback_memory() {
    for (Vdb_Halves_Buffer& b : halves_buffers())
        if (!b.held.load(std::memory_order_acquire)) std::vector<uint16_t>().swap(b.halves);
}

bool write_vdb_frame(Vdb_Frame& frame, std::string_view path) {
    // The folder of the file; a folder that cannot be made shows when the
    // file is written below.
    std::string file_path(path);
    size_t slash = file_path.find_last_of("/\\");
    if (slash != std::string::npos) platform::make_directory_recursive(file_path.substr(0, slash));

    const bool any = frame.density_on || frame.temperature_on || frame.fuel_on || frame.flames_on || frame.velocity_on;
    const int64_t nv = frame.velocity_voxels;
    const Size3& s = frame.size;
    const std::array<int32_t, 3>& axes = frame.axes;
    // The velocity's half floats widened to RGB floats in file order.
    int64_t t_widen = platform::monotonic_ns();
    if (frame.velocity_halves && !frame.velocity) {
        Size3 texture_size{};
        for (size_t i = 0; i < 3; i++) texture_size[size_t(axes[i])] = frame.velocity_size[i];
        widen_halves(frame.velocity_halves, vdb_frame_part(frame, 5), texture_size, axes, 3);
        frame.velocity = vdb_frame_part(frame, 5);
    }
    const Size3& t_size = frame.velocity_size;
    float* density = vdb_frame_part(frame, 1);
    float* temperature = vdb_frame_part(frame, 2);
    float* fuel = vdb_frame_part(frame, 3);
    float* flames = vdb_frame_part(frame, 4);
    const float* velocity = frame.velocity;
    float* vel[3] = {vdb_frame_part(frame, 6), vdb_frame_part(frame, 7), vdb_frame_part(frame, 8)};

    // The scalar channels of file voxel v, at texel t of the half floats
    // (widened here, so no float copy of the volume is made) or from the
    // floats read back.
    const float* scalar = frame.scalar;
    const uint16_t* halves = scalar ? nullptr : frame.scalar_halves;
    const uint32_t* widening = half_widening_table();
    // The texels one step along each file axis moves (file axis i is
    // texture axis axes[i]).
    int64_t texel_step[3];
    {
        Size3 texture_size{};
        for (size_t i = 0; i < 3; i++) texture_size[size_t(axes[i])] = s[i];
        const int64_t texture_step[3] = {1, texture_size[0], texture_size[0] * texture_size[1]};
        for (size_t i = 0; i < 3; i++) texel_step[i] = texture_step[size_t(axes[i])];
    }
    auto channel = [&](int64_t v, int64_t t, int64_t c) {
        return halves ? std::bit_cast<float>(widening[halves[t * 4 + c]]) : scalar[v * 4 + c];
    };

    // Temperature only where the volume is visible: density or flames above
    // the threshold (strict, in double; NaN is not visible).
    int64_t t_split = platform::monotonic_ns();
    const double threshold = frame.threshold;
    auto visible = [&](int64_t v, int64_t t) {
        return double(channel(v, t, 0)) > threshold || double(channel(v, t, 3)) > threshold;
    };
    // These loops write every voxel once, the file's layers shared out
    // among the CPUs (the writer's first touch of the block's fresh pages
    // with them).
    if (any)
        platform::parallel_ranges(s[2], 1, [&](int64_t k0, int64_t k1) {
            for (int64_t k = k0, v = k0 * s[0] * s[1]; k < k1; k++)
                for (int64_t j = 0; j < s[1]; j++) {
                    int64_t t = j * texel_step[1] + k * texel_step[2];
                    for (int64_t i = 0; i < s[0]; i++, v++, t += texel_step[0]) {
                        if (density) density[v] = channel(v, t, 0);
                        if (temperature) temperature[v] = visible(v, t) ? channel(v, t, 1) : 0.0f;
                        if (fuel) fuel[v] = channel(v, t, 2);
                        if (flames) flames[v] = channel(v, t, 3);
                    }
                }
        });

    // Velocity only under visible scalar voxels: a velocity voxel covers d^3
    // scalar voxels when the scalar volume is upscaled.
    int64_t t_mask = platform::monotonic_ns();
    if (frame.velocity_on) {
        const int64_t d = frame.velocity_factor;
        std::atomic<int64_t> skipped{0};
        // Ranges of whole velocity layers (d scalar layers each), so that no
        // two ranges mark the same velocity voxel.
        platform::parallel_ranges(s[2], d, [&](int64_t k0, int64_t k1) {
            int64_t outside = 0;
            for (int64_t k = k0; k < k1; k++)
                for (int64_t j = 0; j < s[1]; j++)
                    for (int64_t i = 0; i < s[0]; i++) {
                        if (!visible(i + s[0] * (j + s[1] * k),
                                     i * texel_step[0] + j * texel_step[1] + k * texel_step[2]))
                            continue;
                        int64_t vi = i / d, vj = j / d, vk = k / d;
                        if (vi >= t_size[0] || vj >= t_size[1] || vk >= t_size[2]) {
                            outside++; // a scalar volume larger than d times the velocity volume
                            continue;
                        }
                        int64_t at = vi + t_size[0] * (vj + t_size[1] * vk);
                        vel[0][at] = vel[1][at] = vel[2][at] = 1.0f;
                    }
            skipped += outside;
        });
        if (skipped > 0) LOG_WARN("%lld visible voxels lie outside the velocity volume", (long long)skipped.load());
        // The solver's velocity moves VELOCITY_VOXELS_PER_SECOND voxels per
        // second per unit; the file holds world units per second.
        const float to_world = float(VELOCITY_VOXELS_PER_SECOND) * frame.voxel_size;
        if (moves_lengths(frame.matrix)) {
            // The matrix carries the volume into the imported scene, whose
            // world unit is the scene's: a velocity, a length per second, is
            // turned and scaled as the matrix does every length (its
            // translation aside), row vector times matrix as the points are.
            const double* m = frame.matrix;
            platform::parallel_ranges(nv, 1 << 14, [&](int64_t v0, int64_t v1) {
                for (int64_t v = v0; v < v1; v++) {
                    const float mask = vel[0][v]; // the same in all three parts
                    double w[3];
                    for (int r = 0; r < 3; r++) w[r] = double(velocity[v * 3 + axes[size_t(r)]] * mask * to_world);
                    for (int c = 0; c < 3; c++) vel[c][v] = float(w[0] * m[c] + w[1] * m[4 + c] + w[2] * m[8 + c]);
                }
            });
        } else {
            platform::parallel_ranges(nv, 1 << 14, [&](int64_t v0, int64_t v1) {
                for (int64_t v = v0; v < v1; v++)
                    for (int c = 0; c < 3; c++) vel[c][v] = velocity[v * 3 + axes[size_t(c)]] * vel[c][v] * to_world;
            });
        }
    }

    int64_t t_rest = platform::monotonic_ns();
    // Written under a temporary name and renamed over the final one only
    // once complete, so a failed write keeps an earlier file.
    platform::Atomic_Write write;
    if (!platform::begin_atomic_write(file_path, write, platform::Link_Rule::Refuse)) {
        LOG_ERROR("cannot create the VDB file %s", file_path.c_str());
        return false;
    }
    const std::string& short_path = write.temp;

    VDB_Export_Settings record{};
    record.path = short_path.c_str();
    record.version = frame.version.c_str();
    for (size_t i = 0; i < 3; i++) {
        record.resolution[i] = int32_t(s[i]);
        record.velocity_resolution[i] = int32_t(t_size[i]);
        record.translation[i] = frame.translation[i];
    }
    record.voxel_size = double(frame.voxel_size) / double(frame.velocity_factor);
    record.velocity_voxel_size = double(frame.voxel_size);
    std::memcpy(record.matrix, frame.matrix, sizeof record.matrix);
    record.density = density;
    record.temperature = temperature;
    record.fuel = fuel;
    record.flames = flames;
    record.velocity_x = vel[0];
    record.velocity_y = vel[1];
    record.velocity_z = vel[2];
    record.tolerance = float(threshold);
    record.density_name = frame.names[0].c_str();
    record.temperature_name = frame.names[1].c_str();
    record.fuel_name = frame.names[2].c_str();
    record.flames_name = frame.names[3].c_str();
    record.velocity_x_name = frame.names[4].c_str();
    record.velocity_y_name = frame.names[5].c_str();
    record.velocity_z_name = frame.names[6].c_str();
    record.timestep = frame.timestep;
    record.simulation_time = frame.simulation_time;
    record.compress = frame.compress ? 1 : 0;
    record.velocity_resample = frame.velocity_resample;

    errno = 0;
    bool ok = vdb_export(&record);
    if (!ok) {
        if (errno == 0) errno = EIO;
        platform::abort_atomic_write(write);
    } else {
        ok = platform::commit_atomic_write(write);
        if (!ok) LOG_ERROR("cannot write the VDB file %s: %s", file_path.c_str(), std::strerror(errno));
    }
    if (ok) {
        int64_t t_end = platform::monotonic_ns();
        LOG_DEBUG("%s setup %.6f s, voxels %.6f s, velocity %.6f s, widen %.6f s, split %.6f s, mask %.6f s, rest "
                  "%.6f s",
                  file_path.c_str(), seconds(frame.t_setup, frame.t_scalar), seconds(frame.t_scalar, frame.t_velocity),
                  seconds(frame.t_velocity, frame.t_read), seconds(t_widen, t_split), seconds(t_split, t_mask),
                  seconds(t_mask, t_rest), seconds(t_rest, t_end));
    }
    return ok;
}

bool dump_vdb(simulator::Simulator_Context& ctx, const Frame_Export_Settings& settings, graph::Node_Export_VDB& node,
              std::string_view path) {
    Vdb_Frame frame;
    if (!read_vdb_frame(ctx, settings, node, frame)) return false;
    const bool ok = write_vdb_frame(frame, path);
    release_vdb_frame(frame);
    if (ok) node.num_exported_frames++;
    return ok;
}

} // namespace vdb
