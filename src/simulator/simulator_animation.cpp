/*
 * Plays an imported mesh animation into the simulation volumes, in two stages per frame.
 * do_update_animations turns the time into a frame position, interpolates the node and bone
 * matrices on the CPU and uploads them with the mask tables. update_animation then moves the
 * corners on the GPU, scatters the triangles into the velocity and mask volumes and spreads them
 * outward. The first stage must run first, because the second reads the whole frame and the matrix
 * arrays it stored. The volumes alternate between two slots, and the finished result ends in slot
 * 0.
 */
#include "simulator/simulator_animation.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/transform.h"
#include "simulator/shader.h"
#include "simulator/simulator_run_parts.h"

namespace simulator {

using asset_cache::Animation_Data;
using asset_cache::Float4;
using asset_cache::Matrix;

namespace {

// x for x > 0, else 0 (NaN included).
double non_negative(double x) { return x > 0 ? x : 0; }

// A frame position's whole part, kept where frame + 1 still fits an i32.
int64_t whole_frames(double f) {
    // This is INT32_MAX - 1. A NaN fails the comparison below and gives this value too, so the
    // cast to int64_t only sees a finite number in range.
    constexpr double top = 2147483646.0;
    return f < top ? int64_t(std::trunc(f)) : int64_t(top);
}

// The shared matrix product, on the column-major arrays the GPU takes.
Anim_Mat4 mul(const Anim_Mat4& a, const Anim_Mat4& b) { return (base::Mat4f{a} * base::Mat4f{b}).m; }

// Rotation about X, then Y, then Z (qz . qy . qx), angles in radians; the
// quaternion is narrowed to f32 before the matrix is formed.
Anim_Mat4 rotation(double rx, double ry, double rz) {
    return base::quaternion_matrix(base::to_f32(base::quat_from_euler({rx, ry, rz}))).m;
}

// Copies the 16 floats as they lie, so the result holds columns one after the other. The imported
// frames are read as a[row][column] in interpolate_frame_matrix, so a matrix made here must not be
// fed back in as a frame.
Matrix to_matrix(const Anim_Mat4& m) {
    Matrix out;
    std::memcpy(out.a, m.data(), sizeof out.a);
    return out;
}

// Creates the array on first use and sets its length. The returned pointer holds only until that
// same array is resized again.
template <typename T>
T* grown(asset_cache::Shared_Array<T>& a, size_t count) {
    if (!a) a = asset_cache::make_shared_array<T>();
    a->resize(count);
    return a->data();
}

// A null array counts as zero bytes: the buffer still gets bound, but its contents stay.
template <typename T>
void upload_array(const Simulation_Settings_Block& s, Sim_Buffer buffer, uint32_t binding,
                  const asset_cache::Shared_Array<T>& a) {
    upload_animation_buffer(s, buffer, binding, a ? a->data() : nullptr, a ? a->size() * sizeof(T) : 0);
}

template <typename T>
void upload_vector(const Simulation_Settings_Block& s, Sim_Buffer buffer, uint32_t binding, const std::vector<T>& v) {
    upload_animation_buffer(s, buffer, binding, v.data(), v.size() * sizeof(T));
}

// Index k means the same mask in all three arrays: its mode, its mesh selection and its bone
// selection. The maps are borrowed from the Animation_Data and may be null.
struct Mask_Channels {
    graph::Animation_Mask_Mode modes[4];
    const asset_cache::Selection_Map* meshes[4];
    const asset_cache::Selection_Map* bones[4];
};

Mask_Channels mask_channels(const Animation_Data& a) {
    return {{a.mask1_mode, a.mask2_mode, a.mask3_mode, a.mask4_mode},
            {a.selected_transformed_mesh_masks1, a.selected_transformed_mesh_masks2,
             a.selected_transformed_mesh_masks3, a.selected_transformed_mesh_masks4},
            {a.selected_skinned_mesh_masks1, a.selected_skinned_mesh_masks2, a.selected_skinned_mesh_masks3,
             a.selected_skinned_mesh_masks4}};
}

// Gives 1 in channel k when mask k has the asked mode and its map marks the name as selected, else
// 0. For a name selected in masks 1 and 3, both of the asked mode, the entry is {1, 0, 1, 0}.
// Masks of the other mode leave their channel at 0 even if their map holds the name.
Float4 mask_entry(const char* name, graph::Animation_Mask_Mode mode, const graph::Animation_Mask_Mode (&modes)[4],
                  const asset_cache::Selection_Map* const (&maps)[4]) {
    // A string_view must not be made from a null pointer, so a nameless node is looked up with an
    // empty key.
    const std::string_view key = name ? name : "";
    float channel[4] = {};
    for (int k = 0; k < 4; k++) {
        if (modes[k] != mode || !maps[k]) continue;
        auto it = maps[k]->find(key);
        // Being in the map is not enough; the stored value must be true as well.
        if (it != maps[k]->end() && it->second) channel[k] = 1.0f;
    }
    return {channel[0], channel[1], channel[2], channel[3]};
}

// The world matrices of one node or bone at both times into `current` and
// `previous`; unchanged without per-frame matrices or without a placement
// (an unknown axis conversion).
void write_world_matrices(const asset_cache::Bridge_Array<Matrix>& frames, const Anim_Mat4* placement,
                          const Animation_Frame_Times& t, Matrix& current, Matrix& previous) {
    // interpolate_frame_matrix needs at least one frame, and this test is what guarantees it.
    if (!frames.data || frames.count <= 0 || !placement) return;
    const std::span<const Matrix> w(frames.data, size_t(frames.count));
    current = to_matrix(mul(*placement, interpolate_frame_matrix(w, t.current_frame, t.current_subframe)));
    previous = to_matrix(mul(*placement, interpolate_frame_matrix(w, t.previous_frame, t.previous_subframe)));
}

} // namespace

// Replaces the whole contents of the buffer and leaves it bound at the given storage binding. With
// no data it only binds, so the buffer keeps its previous size and contents.
void upload_animation_buffer(const Simulation_Settings_Block& s, Sim_Buffer buffer, uint32_t binding,
                             const void* data, size_t bytes) {
    // Binding an indexed slot also binds the buffer to the general target, which is the one
    // glBufferData below writes to.
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, GLuint(s.buffers[size_t(buffer)]));
    if (bytes == 0 || !data) return;
    glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
}

// Both stages test this before they dereference settings.animation, which may be null.
bool animation_active(const Simulation_Settings_Block& settings) {
    return settings.has_animation && settings.animation && settings.animation->has_animation;
}

Animation_Frame_Times animation_frame_times(const Animation_Data& a, double time, float timestep) {
    Animation_Frame_Times t;
    const double r = double(a.replay_speed) * 0.01;
    // Before the offset has passed, the animation waits on its first frame.
    double c = non_negative(time * r - double(a.time_offset));
    double p = non_negative((time - 1.0 / double(timestep)) * r - double(a.time_offset));
    const float fps = a.override_original_fps ? a.original_fps : a.frame_rate;
    if (a.loop_animation) {
        // The length is already the playing length at the rate in force
        // (the import divided the file's duration by it).
        const float period = a.animation_length_in_seconds;
        // A zero, negative or NaN length has no cycle to wrap into, and fmod by zero would give
        // NaN. With a length of 2 s, 5.5 s wraps to 1.5 s.
        if (period > 0) {
            c = std::fmod(c, double(period));
            p = std::fmod(p, double(period));
        } else {
            c = p = 0;
        }
    }
    // A rate that is not a positive number counts every time as frame 0.
    t.fps = non_negative(double(fps));
    t.current = c;
    t.previous = p;
    const double fc = non_negative(c) * t.fps, fp = non_negative(p) * t.fps;
    t.current_frame = whole_frames(fc);
    t.previous_frame = whole_frames(fp);
    // The difference is taken in double, so a large frame number does not eat up the digits of the
    // fraction.
    t.current_subframe = float(fc - double(t.current_frame));
    t.previous_subframe = float(fp - double(t.previous_frame));
    // Keeps the fraction in [0, 1). It can fall outside when narrowing rounds it up to 1, when
    // whole_frames capped the frame, or when it is NaN; the negated test catches NaN as well.
    if (!(t.current_subframe >= 0 && t.current_subframe < 1)) t.current_subframe = 0;
    if (!(t.previous_subframe >= 0 && t.previous_subframe < 1)) t.previous_subframe = 0;
    return t;
}

float master_scale_factor(graph::Master_Scale scale) {
    switch (scale) {
    case graph::Master_Scale::X_0_0001: return 0.0001f;
    case graph::Master_Scale::X_0_001: return 0.001f;
    case graph::Master_Scale::X_0_01: return 0.01f;
    case graph::Master_Scale::X_0_1: return 0.1f;
    case graph::Master_Scale::X_1: return 1.0f;
    case graph::Master_Scale::X_10: return 10.0f;
    case graph::Master_Scale::X_100: return 100.0f;
    case graph::Master_Scale::X_1000: return 1000.0f;
    case graph::Master_Scale::X_10000: return 10000.0f;
    }
    // A value outside the enum leaves the scale as it is.
    return 1.0f;
}

// Builds post translation * rotation * scale * pre translation, so a point is first moved by the
// pre position, then scaled, rotated and moved by the post position. The scale member is a
// percentage and is multiplied by the master scale and the file's unit factor.
Anim_Mat4 animation_global_matrix(const Animation_Data& a) {
    constexpr double degrees = base::deg_to_rad;
    const float s = a.scale * 0.01f * master_scale_factor(a.master_scale) * a.scaleFactor;
    // Without a unit factor the scale is 0 and the pivot offset has no effect.
    const float unit = a.scaleFactor != 0 && std::isfinite(a.scaleFactor) ? a.scaleFactor : 1.0f;
    const Anim_Mat4 scaling = base::scaling(s).m;
    const Anim_Mat4 r = rotation(a.rotation[0] * degrees, a.rotation[1] * degrees, a.rotation[2] * degrees);
    // Dividing the pre position by the unit factor cancels that factor in the scale. With scale
    // 100, master scale 1 and unit factor 0.01, the scale is 0.01; a pre position of 5 becomes 500
    // and ends up as 5 again. The percentage and the master scale still act on it.
    return mul(mul(mul(base::translation(a.post_position[0], a.post_position[1], a.post_position[2]).m, r), scaling),
               base::translation(a.pre_position[0] / unit, a.pre_position[1] / unit, a.pre_position[2] / unit).m);
}

// Returns false and leaves out untouched for a conversion outside the enum;
// update_animation_matrices then passes no placement on.
bool animation_placement_matrix(const Animation_Data& a, Anim_Mat4& out) {
    switch (a.axis_conversion) {
    case graph::Axis_Conversion_Type::None: out = animation_global_matrix(a); return true;
    case graph::Axis_Conversion_Type::Y_Up_To_Z_Up:
        // The axis change stands on the right, so it acts on the imported coordinates before
        // pivot, scale and rotation.
        out = mul(animation_global_matrix(a), animation_axis_matrix(graph::Axis_Conversion_Type::Y_Up_To_Z_Up));
        return true;
    }
    return false;
}

Anim_Mat4 animation_axis_matrix(graph::Axis_Conversion_Type conversion) {
    Anim_Mat4 m = base::identity<float>().m;
    if (conversion == graph::Axis_Conversion_Type::Y_Up_To_Z_Up) {
        // Columns: x stays, y goes to z, z goes to -y.
        m[5] = 0;
        // Column-major storage puts column c, row r at m[c * 4 + r], so this is column 1, row 2.
        // The point (1, 2, 3) becomes (1, -3, 2).
        m[6] = 1;
        m[9] = -1;
        m[10] = 0;
    }
    return m;
}

// Blends a frame with its successor, element by element, and turns the [row][column] source into a
// column-major result. The span must not be empty, since the clamp range would then be reversed.
Anim_Mat4 interpolate_frame_matrix(std::span<const Matrix> frames, int64_t frame, float t) {
    const int64_t last = int64_t(frames.size()) - 1;
    const Matrix& w0 = frames[size_t(std::clamp<int64_t>(frame, 0, last))];
    // Both indices are clamped on their own, so past the end the last frame blends with itself:
    // with 10 frames, frame 9 and t = 0.5 give frame 9 unchanged.
    const Matrix& w1 = frames[size_t(std::clamp<int64_t>(frame + 1, 0, last))];
    Anim_Mat4 m{};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) m[size_t(c * 4 + r)] = w0.a[r][c] * (1 - t) + w1.a[r][c] * t;
    return m;
}

// Sizes the current and previous matrix arrays to the node and bone counts, then fills them and
// builds one mask entry per mesh node and per bone. Array position follows node order in all of
// them. The matrices stay in the Animation_Data for upload, while the masks are returned.
Animation_Mask_Tables update_animation_matrices(Animation_Data& a, const Animation_Frame_Times& times) {
    const int64_t mesh_count = asset_cache::array_count(a.serialized_fbx_mesh_nodes);
    const int64_t bone_count = asset_cache::array_count(a.serialized_fbx_skeleton_nodes);
    Matrix* current = grown(a.matrix_data, size_t(mesh_count));
    Matrix* previous = grown(a.previous_matrix_data, size_t(mesh_count));
    Matrix* skin_current = grown(a.skin_matrix_data, size_t(bone_count));
    Matrix* skin_previous = grown(a.skin_previous_matrix_data, size_t(bone_count));

    Animation_Mask_Tables tables;
    tables.meshes.resize(size_t(mesh_count));
    tables.bones.resize(size_t(bone_count));
    const Mask_Channels ch = mask_channels(a);
    Anim_Mat4 placed{};
    // Null for an unknown axis conversion: the masks are still filled below, but the matrices keep
    // what they held.
    const Anim_Mat4* placement = animation_placement_matrix(a, placed) ? &placed : nullptr;

    for (int64_t i = 0; i < mesh_count; i++) {
        const asset_cache::FBXMeshNodeData& m = (*a.serialized_fbx_mesh_nodes)[size_t(i)];
        tables.meshes[size_t(i)] = mask_entry(m.name, graph::Animation_Mask_Mode::Transformed_Meshes, ch.modes, ch.meshes);
        write_world_matrices(m.anim_world_matrix, placement, times, current[i], previous[i]);
    }
    for (int64_t j = 0; j < bone_count; j++) {
        const asset_cache::FBXSkeletonNodeData& b = (*a.serialized_fbx_skeleton_nodes)[size_t(j)];
        tables.bones[size_t(j)] = mask_entry(b.name, graph::Animation_Mask_Mode::Skinned_Meshes, ch.modes, ch.bones);
        // Bones use their combined matrices where mesh nodes use plain world matrices; placement
        // and interpolation are the same.
        write_world_matrices(b.anim_combined_matrix, placement, times, skin_current[j], skin_previous[j]);
    }
    return tables;
}

// Runs the CPU stage: static geometry if it is still unsized, then the frame position, the
// matrices and their uploads. Needs a current GL context. Besides the matrices it stores the whole
// frame and subframe in the Animation_Data, where the cached-vertex pass picks up the frame.
void do_update_animations(Simulation_Settings_Block& s, double time, const Profiler_Interface& profiler) {
    if (!animation_active(s)) return;
    Profile_Zone zone(profiler, "Animation: Update Buffers + Interpolate", MV_HERE);
    Animation_Data& a = *s.animation;

    // The import normally uploads the static geometry; repeat it when it
    // left the transformed arrays unsized.
    if (asset_cache::array_count(a.vertex_data_transformed) == 0 && a.accumulated_indices_no_skin > 0) {
        // Sizing the array makes the test above false from now on, so these uploads are not
        // repeated each frame. Uploading the transformed array also gives its GPU buffer storage
        // for the vertex passes to write into.
        grown(a.vertex_data_transformed, size_t(a.accumulated_indices_no_skin) * 4);
        upload_array(s, Sim_Buffer::Animation_Vertex_Data, 12, a.vertex_data);
        upload_array(s, Sim_Buffer::Animation_Vertex_Data_Transformed, 13, a.vertex_data_transformed);
        upload_array(s, Sim_Buffer::Animation_Color_Data, 23, a.color_data);
        LOG_DEBUG("Updating animation node not skinned");
    }
    if (asset_cache::array_count(a.skin_vertex_data_transformed) == 0 && a.accumulated_indices_skin > 0) {
        // Same one-time set-up for the skinned corners, which also need their bone weights and
        // bone indices.
        grown(a.skin_vertex_data_transformed, size_t(a.accumulated_indices_skin) * 4);
        upload_array(s, Sim_Buffer::Animation_Skin_Vertex_Data, 19, a.skin_vertex_data);
        upload_array(s, Sim_Buffer::Animation_Skin_Vertex_Data_Transformed, 20, a.skin_vertex_data_transformed);
        upload_array(s, Sim_Buffer::Animation_Skin_Weight_Data, 17, a.skin_weight_data);
        upload_array(s, Sim_Buffer::Animation_Skin_Index_Data, 18, a.skin_index_data);
        upload_array(s, Sim_Buffer::Animation_Skin_Color_Data, 24, a.skin_color_data);
        LOG_DEBUG("Updating animation node skinned");
    }
    upload_array(s, Sim_Buffer::Animation_Matrix_Index_Data, 16, a.matrix_index);

    const Animation_Frame_Times times = animation_frame_times(a, time, s.mode_shading.timestep);
    // The narrowing cannot overflow, because whole_frames caps the frame below INT32_MAX.
    a.current_frame = int32_t(times.current_frame);
    a.current_subframe = times.current_subframe;

    // Has to come before the uploads below, which send the arrays it fills. The returned tables
    // may be local: glBufferData copies them before they go out of scope.
    const Animation_Mask_Tables tables = update_animation_matrices(a, times);
    upload_vector(s, Sim_Buffer::Animation_Mask_Data, 25, tables.meshes);
    upload_array(s, Sim_Buffer::Animation_Matrix_Data, 14, a.matrix_data);
    upload_array(s, Sim_Buffer::Animation_Previous_Matrix_Data, 15, a.previous_matrix_data);
    upload_vector(s, Sim_Buffer::Animation_Skin_Mask_Data, 26, tables.bones);
    upload_array(s, Sim_Buffer::Animation_Skin_Matrix_Data, 21, a.skin_matrix_data);
    upload_array(s, Sim_Buffer::Animation_Skin_Previous_Matrix_Data, 22, a.skin_previous_matrix_data);
}

// [SECTION] Voxelisation

namespace {

using N = Texture_Name;

Int3 volume_size(const Simulator_Context& ctx, Texture_Name name) {
    const auto& s = ctx.textures[size_t(name)].size;
    return {int32_t(s[0]), int32_t(s[1]), int32_t(s[2])};
}

// Binds only; the contents are whatever the uploads or an earlier pass put there.
void bind_buffer(const Simulator_Context& ctx, uint32_t binding, Sim_Buffer buffer) {
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, GLuint(ctx.settings.buffers[size_t(buffer)]));
}

// Pins the value to 0..INT32_MAX, since the shaders take counts as 32-bit integers.
int32_t to_i32(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX)); }

// Fills one slot of the volume with zeros by running the Init program over its full size. The
// other slot keeps its contents, so a caller that needs both cleared calls this twice.
void clear_slot(Simulator_Context& ctx, Texture_Name name, int64_t slot, const char* zone_name) {
    Profile_Zone zone(ctx.profiler, zone_name, MV_HERE);
    set_uniform_vec4(ctx, Program_Type::Init, "init_value", {0, 0, 0, 0});
    const Texture_Ref images[] = {{name, slot}};
    bind_textures(ctx, {}, images);
    dispatch_compute(ctx, Program_Type::Init, volume_size(ctx, name), Gpu_Writes::Images);
}

// The skipped-triangle count only feeds a displayed number, so it comes
// back a frame late instead of stalling the frame: after the triangle passes
// the counter is copied into a pack buffer behind a fence and zeroed; the
// next frame takes the copy once its fence has passed.
//
//   frame k:   triangle passes count -> send: copy, fence, counter := 0
//   frame k+1: take: fence passed -> readback := frame k's count
//              (not yet: the last count stays; the counter keeps counting
//              and goes back with the next copy)
//              no copy on its way: nothing counted in frame k -> 0

// Frame start: the count of the last copy whose fence has passed.
void take_limited_triangles(Simulator_Context& ctx) {
    // Without a copy on its way there is no count to show, so the number drops to 0 rather than
    // repeating an old one.
    if (!ctx.limited_triangles_fence) {
        ctx.settings.limited_triangles_readback = 0;
        return;
    }
    const GLsync fence = GLsync(ctx.limited_triangles_fence);
    // A timeout of 0 polls instead of waiting. The flush bit gets the fence submitted to the GPU,
    // so a later frame can see it pass.
    const GLenum state = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return;
    glDeleteSync(fence);
    ctx.limited_triangles_fence = nullptr;
    uint32_t count = 0;
    // The fence has passed, so the copy is complete and this read does not have to wait for it.
    glGetNamedBufferSubData(ctx.limited_triangles_buffer, 0, sizeof count, &count);
    ctx.settings.limited_triangles_readback = count;
}

// After the triangle passes: the counter into the pack buffer, then back to 0.
void send_limited_triangles(Simulator_Context& ctx) {
    // Only a triangle pass with the limit on counts; while a copy is still
    // on its way the counter goes on counting for the next one.
    if (!ctx.settings.limited_triangles_counted || ctx.limited_triangles_fence) return;
    // Cleared only once a copy is really started; when the function returned above because of a
    // pending fence, the flag stays set and the next frame tries again.
    ctx.settings.limited_triangles_counted = false;
    if (!ctx.limited_triangles_buffer) {
        glCreateBuffers(1, &ctx.limited_triangles_buffer);
        // Flags of 0 make the storage fixed in size and closed to mapping and client updates. The
        // GPU can still copy into it, and glGetNamedBufferSubData can still read it.
        glNamedBufferStorage(ctx.limited_triangles_buffer, sizeof(uint32_t), nullptr, 0);
        glObjectLabel(GL_BUFFER, ctx.limited_triangles_buffer, -1, "Limited_Triangles_Readback");
    }
    const Texture_Swap_Chain& counter = ctx.textures[size_t(N::Limited_Triangles_Counter)];
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT); // the passes' atomic adds
    glBindBuffer(GL_PIXEL_PACK_BUFFER, ctx.limited_triangles_buffer);
    // With a pack buffer bound, the null pointer means offset 0 in that buffer, so this queues a
    // copy on the GPU instead of returning the value to the CPU.
    glGetTextureImage(GLuint(get_texture_chain_handle(counter, 0)), 0, GL_RED_INTEGER, GL_UNSIGNED_INT,
                      sizeof(uint32_t), nullptr);
    // Left bound, the buffer would make later texture reads take their memory pointers as offsets
    // into it.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Placed after the copy, so once it has passed the copied count is complete.
    ctx.limited_triangles_fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    const uint32_t zero = 0;
    // GL keeps command order, so the copy above still sees the old count, and counting starts
    // again from 0.
    set_texture_data(ctx.textures, N::Limited_Triangles_Counter, 0, 1, 1, 1, &zero);
}

struct Buffer_Binding {
    uint32_t binding;
    Sim_Buffer buffer;
};

// The buffers of one section of the geometry: skinned or rigid meshes.
struct Section {
    // The imported corners and the moved ones. The cached-vertex pass binds both buffers, and the
    // triangle pass works from the moved ones.
    Sim_Buffer vertices, transformed;
    Program_Type program;
    std::array<Buffer_Binding, 8> program_buffers; // what its vertex pass reads and writes
    // How many entries of the array are in use. The rigid section fills 7 of the 8, and the spare
    // entry must not be bound.
    size_t program_buffer_count;
    // Only mesh nodes whose own cache_type equals this value have their cached vertices written
    // into the section.
    int32_t cache_type;
    const char* zone;
    const char* blend_zone;
    const char* vertex_zone;
};

constexpr Section skinned_section{Sim_Buffer::Animation_Skin_Vertex_Data,
                                  Sim_Buffer::Animation_Skin_Vertex_Data_Transformed,
                                  Program_Type::Animation_Skin_Vertex,
                                  {{{19, Sim_Buffer::Animation_Skin_Vertex_Data},
                                    {20, Sim_Buffer::Animation_Skin_Vertex_Data_Transformed},
                                    {21, Sim_Buffer::Animation_Skin_Matrix_Data},
                                    {22, Sim_Buffer::Animation_Skin_Previous_Matrix_Data},
                                    {17, Sim_Buffer::Animation_Skin_Weight_Data},
                                    {18, Sim_Buffer::Animation_Skin_Index_Data},
                                    {23, Sim_Buffer::Animation_Skin_Color_Data},
                                    {26, Sim_Buffer::Animation_Skin_Mask_Data}}},
                                  8,
                                  2,
                                  "Animation: Skinned Mesh",
                                  "Animation: Skinned Mesh Animation_Blend_Vertex",
                                  "Animation: Animation_Skin_Vertex"};
// Differs from the skinned section in its buffers, its program and its cache type, so
// voxelise_section can treat both alike.
constexpr Section rigid_section{Sim_Buffer::Animation_Vertex_Data,
                                Sim_Buffer::Animation_Vertex_Data_Transformed,
                                Program_Type::Animation_Transform_Vertex,
                                {{{12, Sim_Buffer::Animation_Vertex_Data},
                                  {13, Sim_Buffer::Animation_Vertex_Data_Transformed},
                                  {14, Sim_Buffer::Animation_Matrix_Data},
                                  {15, Sim_Buffer::Animation_Previous_Matrix_Data},
                                  {16, Sim_Buffer::Animation_Matrix_Index_Data},
                                  {23, Sim_Buffer::Animation_Color_Data},
                                  {25, Sim_Buffer::Animation_Mask_Data}}},
                                7,
                                1,
                                "Animation: Normal Mesh",
                                "Animation: Animation_Blend_Vertex",
                                "Animation: Animation_Transform_Vertex"};

constexpr Gpu_Writes vertex_writes = Gpu_Writes::Buffers | Gpu_Writes::Images;

// The cached positions of one mesh node at the current whole frame (and the
// next one, for the velocity) into the section's vertices.
void blend_cached_vertices(Simulator_Context& ctx, const Section& section, const asset_cache::FBXMeshNodeData& node,
                           int64_t corners, int32_t current_frame) {
    // n is the vertex count of one frame, m the count over all cached frames, and count the number
    // of corners that index into them.
    const int64_t n = node.vertices.count, m = node.vertices_cache.count, count = node.indices.count;
    // A cache without vertices, or shorter than one frame, has no frames.
    if (n <= 0 || n > INT32_MAX || m < n || !node.vertices_cache.data) return;
    // The count is narrowed to a 32-bit uniform and dispatch size below, hence the upper limit.
    if (count <= 0 || count > INT32_MAX || !node.indices.data) return;
    // Corners outside the section are never written.
    if (node.vertex_offset < 0 || int64_t(node.vertex_offset) + count > corners) return;
    // Frames lie one after the other, and a partial one at the end is ignored: n = 100 and m = 250
    // give 2 frames, so last = 1. A playing position past the cache holds its last frame.
    const int64_t last = m / n - 1;
    const int64_t f = std::clamp<int64_t>(current_frame, 0, last);
    // The last frame has no successor, so only one frame is sent; reading two would run past the
    // cache.
    const int64_t frames = f < last ? 2 : 1;
    Profile_Zone zone(ctx.profiler, section.blend_zone, MV_HERE);
    // Only the needed frames go up, starting at vertex f * n. In the uploaded buffer the current
    // frame therefore begins at 0, and the shader needs no frame number, only frame_count.
    upload_animation_buffer(ctx.settings, Sim_Buffer::Animation_Blend_Vertex_Data, 27, node.vertices_cache.data + f * n,
                            size_t(frames * n) * sizeof(Float4));
    upload_animation_buffer(ctx.settings, Sim_Buffer::Animation_Index_Data, 28, node.indices.data,
                            size_t(count) * sizeof(int32_t));
    // This pass uses bindings 12 and 13 for both sections, even though the skinned vertex pass has
    // its corners at 19 and 20.
    bind_buffer(ctx, 12, section.vertices);
    bind_buffer(ctx, 13, section.transformed);
    const Program_Type p = Program_Type::Animation_Blend_Vertex;
    set_uniform_f32(ctx, p, "sub_frame", 0.0f); // cached positions snap to whole frames
    set_uniform_i32(ctx, p, "index_count", int32_t(count));
    set_uniform_i32(ctx, p, "vertex_count", int32_t(n));
    set_uniform_i32(ctx, p, "write_offset", node.vertex_offset);
    set_uniform_i32(ctx, p, "frame_count", int32_t(frames));
    dispatch_compute(ctx, p, {int32_t(count), 1, 1}, vertex_writes);
}

// Sends modes and reference values in mask order, so maskType1 and minWeight1 belong to channel 0
// of the entries that mask_entry builds.
void set_mask_uniforms(Simulator_Context& ctx, Program_Type p, const Animation_Data& a) {
    const graph::Animation_Mask_Mode modes[4] = {a.mask1_mode, a.mask2_mode, a.mask3_mode, a.mask4_mode};
    const float refs[4] = {a.mask1_ref_value, a.mask2_ref_value, a.mask3_ref_value, a.mask4_ref_value};
    static constexpr const char* type_names[4] = {"maskType1", "maskType2", "maskType3", "maskType4"};
    static constexpr const char* weight_names[4] = {"minWeight1", "minWeight2", "minWeight3", "minWeight4"};
    for (int k = 0; k < 4; k++) {
        set_uniform_i32(ctx, p, type_names[k], int32_t(modes[k]));
        set_uniform_f32(ctx, p, weight_names[k], refs[k]);
    }
}

// Writes the triangles into slot 1 of the velocity volume and slot 0 of the mask volume, the two
// slots update_animation cleared. The caller must have the moved corners bound at 13 and a
// positive voxel size, which is divided by here.
void render_triangles(Simulator_Context& ctx, int32_t triangles) {
    const Simulation_Settings_Block& s = ctx.settings;
    const Animation_Data& a = *s.animation;
    Profile_Zone zone(ctx.profiler, "Animation: Animation_Render_Triangles", MV_HERE);
    const Program_Type p = Program_Type::Animation_Render_Triangles;
    const Texture_Ref images[] = {{N::Animation_SDF_Velocity, 1}, {N::Animation_Mask, 0}};
    bind_textures(ctx, {}, images);
    const Texture_Swap_Chain& counter = ctx.textures[size_t(N::Limited_Triangles_Counter)];
    // Bound directly as read-write r32ui, because the pass adds to the counter atomically.
    glBindImageTexture(2, GLuint(get_texture_chain_handle(counter, 0)), 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);
    set_uniform_i32(ctx, p, "triangle_count", triangles);
    // Scales lengths into voxels: a voxel size of 0.05 gives 20 voxels per unit.
    set_uniform_f32(ctx, p, "to_voxel_scale", 1.0f / s.domain.voxel_size);
    set_uniform_vec3(ctx, p, "to_voxel_offset",
                     {s.domain.zero_position_in_units[0], s.domain.zero_position_in_units[1],
                      s.domain.zero_position_in_units[2]});
    set_uniform_vec3(ctx, p, "voxel_size", {float(s.num_voxels[0]), float(s.num_voxels[1]), float(s.num_voxels[2])});
    set_uniform_bool(ctx, p, "no_scale_limit", a.no_voxel_scale_limit);
    // Tells send_limited_triangles that the counter may have changed; with the limit off no copy
    // is made for this pass.
    if (!a.no_voxel_scale_limit) ctx.settings.limited_triangles_counted = true;
    set_uniform_i32(ctx, p, "sample_limit", animation_triangle_sample_limit);
    set_uniform_i32(ctx, p, "sample_cap", animation_triangle_sample_cap);
    dispatch_compute(ctx, p, {triangles, 1, 1}, Gpu_Writes::Images);
}

// Transforms or skins one section's corners and scatters its triangles.
void voxelise_section(Simulator_Context& ctx, const Section& section, int64_t corner_count, int64_t node_count) {
    const Animation_Data& a = *ctx.settings.animation;
    const int32_t corners = to_i32(corner_count);
    Profile_Zone zone(ctx.profiler, section.zone, MV_HERE);
    {
        Profile_Zone reset(ctx.profiler, "Animation: Animation_Reset_Vertex", MV_HERE);
        bind_buffer(ctx, 13, section.transformed);
        set_uniform_i32(ctx, Program_Type::Animation_Reset_Vertex, "vertex_count", corners);
        dispatch_compute(ctx, Program_Type::Animation_Reset_Vertex, {corners, 1, 1}, vertex_writes);
    }
    const int64_t mesh_nodes = asset_cache::array_count(a.serialized_fbx_mesh_nodes);
    for (int64_t i = 0; i < mesh_nodes; i++) {
        const asset_cache::FBXMeshNodeData& node = (*a.serialized_fbx_mesh_nodes)[size_t(i)];
        // Comes before the vertex pass, which takes the section's vertices as its input;
        // a.current_frame was stored by do_update_animations this frame.
        if (node.cache_type == section.cache_type) blend_cached_vertices(ctx, section, node, corners, a.current_frame);
    }
    {
        Profile_Zone vertex(ctx.profiler, section.vertex_zone, MV_HERE);
        const Program_Type p = section.program;
        // Bound after the cached-vertex pass, which has put its own buffers at 12 and 13.
        for (size_t i = 0; i < section.program_buffer_count; i++)
            bind_buffer(ctx, section.program_buffers[i].binding, section.program_buffers[i].buffer);
        set_uniform_i32(ctx, p, "vertex_count", corners);
        // Matrices that exist this frame: an imported index past them is
        // never read.
        set_uniform_i32(ctx, p, "matrix_count", to_i32(node_count));
        set_mask_uniforms(ctx, p, a);
        // The dispatch size counts triangles, while vertex_count counts corners: 300 corners give
        // 100. Corners that do not fill a triangle are dropped by the division.
        dispatch_compute(ctx, p, {corners / 3, 1, 1}, vertex_writes);
    }
    // The skinned vertex pass has its moved corners at binding 20, so binding 13 is set here for
    // the triangle pass that both sections share.
    bind_buffer(ctx, 13, section.transformed);
    // Guards the 1 / voxel_size in render_triangles; without a positive size the section draws
    // nothing.
    if (ctx.settings.domain.voxel_size > 0) render_triangles(ctx, corners / 3);
}

// Spreads the drawn surface data outward through the volume. It expects the triangles in slot 1 of
// the velocity volume and slot 0 of the mask, and leaves both results in slot 0. The reach halves
// from pass to pass, so a few passes cover a long distance.
void jump_flood(Simulator_Context& ctx) {
    Profile_Zone zone(ctx.profiler, "Animation: Jump flooding", MV_HERE);
    {
        Profile_Zone masks(ctx.profiler, "Animation: Animation_Mask_Expand", MV_HERE);
        const Int3 size = volume_size(ctx, N::Animation_Mask);
        // Two passes, 0 to 1 and back to 0, so the widened mask ends in the slot it started in.
        dispatch_texture_pass(ctx, Program_Type::Animation_Mask_Expand, N::Animation_Mask, 0, N::Animation_Mask, 1, size);
        dispatch_texture_pass(ctx, Program_Type::Animation_Mask_Expand, N::Animation_Mask, 1, N::Animation_Mask, 0, size);
    }
    // The gather pass below writes only the even voxels of slot 0, so the odd ones must already
    // hold the drawn values.
    do_copy3D(ctx, N::Animation_SDF_Velocity, 1, N::Animation_SDF_Velocity, 0);
    const Int3 size = volume_size(ctx, N::Animation_SDF_Velocity);
    // Rounds up so that the last even voxel is included: a size of 5 has the even voxels 0, 2 and
    // 4, which is 3.
    const Int3 half{(size[0] + 1) / 2, (size[1] + 1) / 2, (size[2] + 1) / 2};
    const Program_Type p = Program_Type::Animation_Expand;
    {
        // The coarse passes stand on the even voxels only: first each even
        // voxel takes the best of its neighbours, so that surfaces on odd
        // voxels enter the coarse lattice; both slots then hold that.
        Profile_Zone gather(ctx.profiler, "Animation: Animation_Expand Gather", MV_HERE);
        set_uniform_i32(ctx, p, "scale", 2);
        set_uniform_bool(ctx, p, "gather", true);
        set_uniform_i32(ctx, p, "stepSize", 0);
        set_uniform_f32(ctx, p, "stepWeight", 0.0f);
        dispatch_texture_pass(ctx, p, N::Animation_SDF_Velocity, 1, N::Animation_SDF_Velocity, 0, half);
        // Both slots now agree on the odd voxels too. The coarse passes skip those, so the fine
        // passes still find the drawn values there whichever slot was written last.
        do_copy3D(ctx, N::Animation_SDF_Velocity, 0, N::Animation_SDF_Velocity, 1);
    }
    {
        // Half resolution: the even voxels, reaches of 32 down to 2 voxels.
        Profile_Zone coarse(ctx.profiler, "Animation: Animation_Expand 0", MV_HERE);
        set_uniform_bool(ctx, p, "gather", false);
        int64_t read = 1;
        // Runs five passes, with reaches 32, 16, 8, 4 and 2. Reading starts at slot 1 and
        // alternates, so the last one writes slot 0, where the fine passes begin. Adding or
        // removing a single reach would leave the result in slot 1.
        for (int32_t reach = 32; reach >= 2; reach /= 2, read = 1 - read) {
            set_uniform_i32(ctx, p, "scale", 2);
            // The step counts cells of the half-resolution lattice, so a reach of 32 voxels is a
            // step of 16.
            set_uniform_i32(ctx, p, "stepSize", reach / 2);
            set_uniform_f32(ctx, p, "stepWeight", float(reach) / 64.0f);
            dispatch_texture_pass(ctx, p, N::Animation_SDF_Velocity, read, N::Animation_SDF_Velocity, 1 - read, half);
        }
    }
    {
        Profile_Zone fine(ctx.profiler, "Animation: Animation_Expand 1", MV_HERE);
        // gather is still false from the coarse block, because uniform values stay with the
        // program between dispatches.
        set_uniform_i32(ctx, p, "scale", 1);
        set_uniform_i32(ctx, p, "stepSize", 1);
        // This is 1 / 64, the coarse formula reach / 64 continued for a reach of 1.
        set_uniform_f32(ctx, p, "stepWeight", 0.015625f);
        dispatch_texture_pass(ctx, p, N::Animation_SDF_Velocity, 0, N::Animation_SDF_Velocity, 1, size);
        // The second pass at the same step brings the result back to slot 0.
        dispatch_texture_pass(ctx, p, N::Animation_SDF_Velocity, 1, N::Animation_SDF_Velocity, 0, size);
    }
}

} // namespace

// Runs the GPU stage: clear the target slots, fetch an earlier triangle count, draw the skinned
// and then the rigid section, send the new count and flood. Call it after do_update_animations for
// the same frame, so that matrices, masks and current_frame belong together.
void update_animation(Simulator_Context& ctx) {
    if (!animation_active(ctx.settings)) return;
    const Animation_Data& a = *ctx.settings.animation;
    Profile_Zone zone(ctx.profiler, "Animation: Update Vertices + Render To Voxels + Jump flooding", MV_HERE);
    clear_slot(ctx, N::Animation_SDF_Velocity, 1, "Animation: Init Animation_SDF_Velocity");
    clear_slot(ctx, N::Animation_Mask, 0, "Animation: Init Animation_Mask");
    // Comes before send_limited_triangles, which starts no copy while a fence is pending. It also
    // runs when nothing is drawn, so the displayed count falls back to 0.
    take_limited_triangles(ctx);

    const int64_t skinned = asset_cache::array_count(a.skin_vertex_data);
    const int64_t rigid = asset_cache::array_count(a.vertex_data);
    if (skinned <= 0 && rigid <= 0) {
        // Nothing to draw: the flood of cleared volumes leaves every slot
        // cleared, so clearing the other slots gives the same state sooner.
        clear_slot(ctx, N::Animation_SDF_Velocity, 0, "Animation: Init Animation_SDF_Velocity");
        clear_slot(ctx, N::Animation_Mask, 1, "Animation: Init Animation_Mask");
        return;
    }
    // The matrix count comes from the array update_animation_matrices sized, which gives the
    // vertex pass its limit for imported matrix indices.
    if (skinned > 0) voxelise_section(ctx, skinned_section, skinned, asset_cache::array_count(a.skin_matrix_data));
    if (rigid > 0) voxelise_section(ctx, rigid_section, rigid, asset_cache::array_count(a.matrix_data));
    // Waits until both sections are drawn, so one copy carries their combined count.
    send_limited_triangles(ctx);
    jump_flood(ctx);
}

} // namespace simulator
