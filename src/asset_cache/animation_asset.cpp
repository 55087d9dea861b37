/*
 * Indexes a scene's cameras by name and builds complete scenes in memory from plain descriptions.
 * `make_stub_asset` copies the description into storage owned by the `Stub_Asset`, fills bridge
 * records that point into that storage, and publishes the records through the asset's scene.
 * Bridge arrays own nothing, so the stub must outlive every use of its scene, and a vector must
 * stop growing before its address is taken.
 */
#include "asset_cache/animation_asset.h"

#include <algorithm>
#include <cstring>

namespace asset_cache {

namespace {

// A null pointer or a count of zero or less becomes an empty span, so callers can loop without
// checks. The span borrows the bridge's memory.
template <typename T>
std::span<const T> view(const Bridge_Array<T>& a) {
    if (!a.data || a.count <= 0) return {};
    return {a.data, size_t(a.count)};
}

} // namespace

// Starts from an empty map, so it can be run again after the scene changes. The entries hold views
// into the scene's arrays and are valid only as long as those are. A null name is filed under "",
// and of two cameras with the same name the later one wins.
void build_camera_map(Animation_Asset& asset) {
    asset.cameras_by_name.clear();
    for (const FBXCameraNodeData& c : view(asset.scene.cameras)) {
        Animation_Camera camera;
        camera.values_are_fov = int64_t(c.values_are_fov);
        camera.film_width = c.film_width;
        camera.film_height = c.film_height;
        camera.film_aspect = c.film_aspect;
        camera.anim_world_matrix = view(c.anim_world_matrix);
        camera.anim_values = view(c.anim_values);
        asset.cameras_by_name.insert_or_assign(std::string_view(c.name ? c.name : ""), camera);
    }
}

// [SECTION] In-memory scenes

namespace {

// Copies each piece of data into `out` and hands back pointers to the copy, so the description may
// be destroyed once the stub is built.
struct Stub_Builder {
    Stub_Asset& out;

    const char* name(const std::string& text) {
        // One extra byte holds the terminating zero. The returned pointer addresses the heap
        // block, so it survives later growth of `names`.
        auto block = std::make_unique<char[]>(text.size() + 1);
        std::memcpy(block.get(), text.c_str(), text.size() + 1);
        out.names.push_back(std::move(block));
        return out.names.back().get();
    }

    // The bridge stores at least one frame per element.
    Bridge_Array<Matrix> frames(const std::vector<Matrix>& m) {
        // An empty list becomes a single `Matrix{}`, so readers may use `data[0]` without a check,
        // as the bone loop does.
        out.matrices.push_back(m.empty() ? std::vector<Matrix>(1, Matrix{}) : m);
        return {out.matrices.back().data(), int64_t(out.matrices.back().size())};
    }

    // Unlike `frames`, an empty list stays empty here: null with count 0.
    Bridge_Array<Matrix> matrices(const std::vector<Matrix>& m) {
        if (m.empty()) return {nullptr, 0};
        out.matrices.push_back(m);
        return {out.matrices.back().data(), int64_t(m.size())};
    }

    Bridge_Array<float> floats(const std::vector<float>& f) {
        out.floats.push_back(f);
        return {out.floats.back().data(), int64_t(f.size())};
    }

    // The fields every element record begins with.
    template <typename Record>
    Record node(const Stub_Node& n) {
        Record r{};
        r.name = name(n.name);
        r.parent_name = name(n.parent_name);
        r.anim_world_matrix = frames(n.anim_world_matrix);
        return r;
    }
};

// Borrows the vector's storage without copying it. Adding elements afterwards could move the
// storage and leave the array dangling.
template <typename T>
Bridge_Array<T> array_of(std::vector<T>& v) {
    return {v.empty() ? nullptr : v.data(), int64_t(v.size())};
}

} // namespace

std::unique_ptr<Stub_Asset> make_stub_asset(std::string_view path, const Stub_Scene& scene) {
    auto stub = std::make_unique<Stub_Asset>();
    // The element arrays live in heap blocks of their own, which stay put
    // while the lists that own them grow.
    Stub_Builder b{*stub};

    for (const Stub_Camera& c : scene.cameras) {
        auto r = b.node<FBXCameraNodeData>(c.node);
        r.values_are_fov = c.values_are_fov;
        r.film_width = c.film_width;
        r.film_height = c.film_height;
        r.film_aspect = c.film_aspect;
        r.anim_values = b.floats(c.anim_values);
        stub->camera_records.push_back(r);
    }
    // Meshes are copied as a whole first, and the records then point into the copies. The list
    // must not change after this loop.
    stub->meshes = scene.meshes;
    for (Stub_Mesh& m : stub->meshes) {
        auto r = b.node<FBXMeshNodeData>(m.node);
        // A mesh without colours gets one `Float4{}` entry. This has to come before `array_of`
        // takes the address.
        if (m.colors.empty()) m.colors.push_back(Float4{});
        r.vertices = array_of(m.vertices);
        r.colors = array_of(m.colors);
        r.indices = array_of(m.indices);
        r.skin_weight = array_of(m.skin_weight);
        r.skin_index = array_of(m.skin_index);
        r.isSkinned = !m.skin_weight.empty();
        r.isEmpty = m.vertices.empty();
        if (!m.vertices.empty()) {
            // Seeded from the first vertex, not from zero: x values 2 and 5 must give 2 to 5, not
            // 0 to 5. A mesh without vertices keeps the zeroed box.
            r.bbox_min = {m.vertices[0].x, m.vertices[0].y, m.vertices[0].z, 0.0f};
            r.bbox_max = r.bbox_min;
            for (const Float3& v : m.vertices) {
                r.bbox_min = {std::min(r.bbox_min.x, v.x), std::min(r.bbox_min.y, v.y), std::min(r.bbox_min.z, v.z), 0.0f};
                r.bbox_max = {std::max(r.bbox_max.x, v.x), std::max(r.bbox_max.y, v.y), std::max(r.bbox_max.z, v.z), 0.0f};
            }
        }
        stub->mesh_records.push_back(r);
    }
    for (const Stub_Node& l : scene.lights) stub->light_records.push_back(b.node<FBXLightNodeData>(l));
    for (const Stub_Node& o : scene.others) stub->other_records.push_back(b.node<FBXOtherNodeData>(o));
    for (const Stub_Bone& bone : scene.bones) {
        auto r = b.node<FBXSkeletonNodeData>(bone.node);
        r.anim_combined_matrix = b.matrices(bone.anim_combined_matrix);
        const Matrix& m0 = r.anim_world_matrix.data[0];
        // The translation sits in the fourth column, rows 0 to 2, matching `translation_matrix`.
        r.position_frame0 = {m0.a[0][3], m0.a[1][3], m0.a[2][3], 0.0f};
        r.position_min = r.position_frame0;
        r.position_max = r.position_frame0;
        // Widens the range over all frames: x translations 1, -2 and 4 give a minimum of -2 and a
        // maximum of 4, while `position_frame0` stays 1.
        for (int64_t i = 0; i < r.anim_world_matrix.count; i++) {
            const Matrix& m = r.anim_world_matrix.data[i];
            r.position_min = {std::min(r.position_min.x, m.a[0][3]), std::min(r.position_min.y, m.a[1][3]),
                              std::min(r.position_min.z, m.a[2][3]), 0.0f};
            r.position_max = {std::max(r.position_max.x, m.a[0][3]), std::max(r.position_max.y, m.a[1][3]),
                              std::max(r.position_max.z, m.a[2][3]), 0.0f};
        }
        stub->bone_records.push_back(r);
    }

    FBXSceneData& s = stub->asset.scene;
    s.ok = 1;
    s.fps = scene.fps;
    s.duration = scene.duration;
    // The record arrays are taken only now, after the last `push_back`, because growth would have
    // moved the records.
    s.cameras = array_of(stub->camera_records);
    s.meshes = array_of(stub->mesh_records);
    s.lights = array_of(stub->light_records);
    s.others = array_of(stub->other_records);
    s.bones = array_of(stub->bone_records);
    s.bbox_min = scene.bbox_min;
    s.bbox_max = scene.bbox_max;
    s.bbox_center = scene.bbox_center;
    s.meters_per_unit = scene.meters_per_unit;
    stub->asset.path = std::string(path);
    // Needs the scene's camera array to be set already.
    build_camera_map(stub->asset);
    // Stored last with release order, so a thread that reads `loaded` as true with acquire order
    // also sees the finished scene and camera map.
    stub->asset.loaded.store(true, std::memory_order_release);
    return stub;
}

Matrix matrix_from_rows(const float (&rows)[4][4]) {
    Matrix m{};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) m.a[r][c] = rows[r][c];
    return m;
}

Matrix identity_matrix() {
    Matrix m{};
    for (int i = 0; i < 4; i++) m.a[i][i] = 1.0f;
    return m;
}

// Puts the offset in the last column, so (1, 2, 3) lands in `a[0][3]`, `a[1][3]` and `a[2][3]`.
Matrix translation_matrix(float x, float y, float z) {
    Matrix m = identity_matrix();
    m.a[0][3] = x;
    m.a[1][3] = y;
    m.a[2][3] = z;
    return m;
}

} // namespace asset_cache
