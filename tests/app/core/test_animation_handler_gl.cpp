// The imported geometry on the GPU: the buffer uploads and their order, and
// whole imports of an OBJ and an FBX file through the asset cache, the
// animation loader thread and the real bridge, voxelised by the simulator.

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "fbxsdk/bridge_fixture.h"
#include "simulator/simulator_gl_fixture.h"
#include "app/core/animation_handler.h"
#include "app/core/project.h"
#include "asset_cache/asset_cache.h"
#include "asset_cache/loader_animation.h"
#include "fbxsdk/animloader_lib.h"
#include "graph/registry.h"
#include "platform/platform.h"
#include "sim_setup/node_value_copies.h"
#include "simulator/simulator_animation.h"
#include "simulator/texture.h"

namespace {

using namespace app;
using asset_cache::Animation_Data;
using asset_cache::Float4;
using simulator::Sim_Buffer;

// [SECTION] Uploads

// The buffer calls made while in scope: "bind <binding> <buffer>" and
// "data <bytes>".
struct Buffer_Call_Recorder {
    // The hooks are installed as plain GL function pointers and get no object to work on, so all
    // recorder state is static. It also outlives the recorder, which lets the test read the calls
    // after the scope has closed.
    static inline std::vector<std::string> calls;
    static inline const simulator::Simulation_Settings_Block* settings = nullptr;
    static inline PFNGLBINDBUFFERBASEPROC real_bind = nullptr;
    static inline PFNGLBUFFERDATAPROC real_data = nullptr;

    // Records the buffer's place in the settings table instead of its GL name, so the expected
    // text does not depend on the names the driver hands out. A buffer outside the table shows as
    // "?". The call is then forwarded, so uploads still take effect.
    static void EPOXY_CALLSPEC bind(GLenum target, GLuint index, GLuint buffer) {
        std::string name = "?";
        for (size_t i = 0; i < simulator::sim_buffer_count; i++)
            if (settings->buffers[i] == buffer) name = std::to_string(i);
        calls.push_back("bind " + std::to_string(index) + " " + name);
        real_bind(target, index, buffer);
    }
    // Only the size is recorded: glBufferData works on whatever is bound to the target, so the
    // "bind" line before it tells which buffer was filled.
    static void EPOXY_CALLSPEC data(GLenum target, GLsizeiptr size, const void* d, GLenum usage) {
        calls.push_back("data " + std::to_string(size));
        real_data(target, size, d, usage);
    }

    explicit Buffer_Call_Recorder(const simulator::Simulation_Settings_Block& s) {
        settings = &s;
        // Clears what an earlier recorder left. The resolving call below is not recorded either,
        // since the hooks go in after it.
        calls.clear();
        // Resolved first: epoxy's first call replaces the pointer.
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, 0);
        real_bind = epoxy_glBindBufferBase;
        real_data = epoxy_glBufferData;
        epoxy_glBindBufferBase = bind;
        epoxy_glBufferData = data;
    }
    // The epoxy pointers are shared by the whole process. Left in place, the hooks would go on
    // recording later tests and would read a settings block that may be gone.
    ~Buffer_Call_Recorder() {
        epoxy_glBindBufferBase = real_bind;
        epoxy_glBufferData = real_data;
    }
};

// Builds the text the recorder writes for the same call; the enum value is the index into the
// settings' buffer table.
std::string bind(int binding, Sim_Buffer buffer) {
    return "bind " + std::to_string(binding) + " " + std::to_string(size_t(buffer));
}

GLint buffer_size(const simulator::Simulation_Settings_Block& s, Sim_Buffer b) {
    // Starts at -1, which is no valid size, so a query that fails and writes nothing cannot pass
    // for an empty buffer.
    GLint size = -1;
    glGetNamedBufferParameteriv(GLuint(s.buffers[size_t(b)]), GL_BUFFER_SIZE, &size);
    return size;
}

using Import_Gl = simulator_test::Simulator_Gl_Test;

TEST_F(Import_Gl, GeometryGoesUpInItsOrderAndEmptyArraysKeepTheirStore) {
    simulator::Simulation_Settings_Block& s = ctx().settings;
    // Skinned buffers that hold something from before.
    const std::vector<Float4> old(2, Float4{9, 9, 9, 9});
    // Two Float4 of 16 bytes each make the 32 bytes that are looked for again at the end.
    for (Sim_Buffer b : {Sim_Buffer::Animation_Skin_Vertex_Data, Sim_Buffer::Animation_Skin_Color_Data})
        glNamedBufferData(GLuint(s.buffers[size_t(b)]), 32, old.data(), GL_STATIC_DRAW);

    Animation_Data a;
    const std::vector<Float4> corners = {{1, 2, 3, 1}, {4, 5, 6, 1}, {7, 8, 9, 1}};
    a.vertex_data = asset_cache::make_shared_array(corners);
    a.color_data = asset_cache::make_shared_array(std::vector<Float4>(3, Float4{1, 0, 0, 1}));
    a.matrix_index = asset_cache::make_shared_array(std::vector<int32_t>{0, 0, 0});
    // Twelve Float4 are 192 bytes, a size unlike the 48 of the corners and colours, so a mix-up of
    // the arrays would show in the recorded calls.
    a.vertex_data_transformed = asset_cache::make_shared_array(std::vector<Float4>(12));
    // An array made empty on purpose, while the skin colours, weights and indices are left as
    // default members. Both kinds must lead to a bind without data.
    a.skin_vertex_data = asset_cache::make_shared_array<Float4>();
    {
        // The inner block ends the recording before the checks make GL calls of their own.
        Buffer_Call_Recorder recorder(s);
        upload_imported_geometry(s, a);
    }
    // A bind with no "data" after it is an empty array: its binding point is still set, but its
    // store is not touched. Three Float4 give 48 bytes and three int32_t give 12. The comparison
    // is exact, so a changed order fails as well as a changed size.
    const std::vector<std::string> expected = {
        bind(23, Sim_Buffer::Animation_Color_Data), "data 48",
        bind(24, Sim_Buffer::Animation_Skin_Color_Data),
        bind(12, Sim_Buffer::Animation_Vertex_Data), "data 48",
        bind(13, Sim_Buffer::Animation_Vertex_Data_Transformed), "data 192",
        bind(16, Sim_Buffer::Animation_Matrix_Index_Data), "data 12",
        bind(19, Sim_Buffer::Animation_Skin_Vertex_Data),
        bind(20, Sim_Buffer::Animation_Skin_Vertex_Data_Transformed),
        bind(17, Sim_Buffer::Animation_Skin_Weight_Data),
        bind(18, Sim_Buffer::Animation_Skin_Index_Data),
    };
    EXPECT_EQ(Buffer_Call_Recorder::calls, expected);
    // Reads the third corner back from the GPU, as the recorded sizes alone would not show that
    // the right contents arrived.
    std::vector<Float4> stored(3);
    glGetNamedBufferSubData(GLuint(s.buffers[size_t(Sim_Buffer::Animation_Vertex_Data)]), 0, 48, stored.data());
    EXPECT_EQ(stored[2].x, 7);
    EXPECT_EQ(stored[2].w, 1);
    // Still the 32 bytes from before; an upload of zero bytes would have left a size of 0.
    EXPECT_EQ(buffer_size(s, Sim_Buffer::Animation_Skin_Vertex_Data), 32);
    EXPECT_EQ(buffer_size(s, Sim_Buffer::Animation_Skin_Color_Data), 32);
}

// [SECTION] Whole imports

constexpr int32_t n = 32; // voxels per side, 1 m each

// A flat square of side 24 units around the file's origin, in the plane of
// the first two axes; 100 units are 1 m (both files are in centimetres).
std::vector<std::array<double, 3>> square_points() { return {{-12, -12, 0}, {12, -12, 0}, {12, 12, 0}, {-12, 12, 0}}; }

struct Scene_File {
    const char* name;
    std::string text;
};

// The same single quad under the same node name in both formats, so one set of expectations serves
// both and the mask can select "Plate" in either.
std::vector<Scene_File> scene_files() {
    fixture::Fbx_Scene fbx;
    fbx.models = {{"Plate", fixture::Model_Kind::Mesh}};
    fixture::Fbx_Mesh plate;
    plate.points = square_points();
    plate.polygons = {{0, 1, 2, 3}};
    fbx.meshes = {plate};
    return {{"plate.obj", fixture::obj_text({{"Plate", square_points(), {}, {{0, 1, 2, 3}}}})},
            {"plate.fbx", fixture::fbx_ascii(fbx)}};
}

class Scene_Import_Gl : public simulator_test::Simulator_Gl_Test {
protected:
    static void SetUpTestSuite() {
        Simulator_Gl_Test::SetUpTestSuite();
        // The registry is global and may already have been filled by another suite in this
        // process, so it is set up only once.
        if (!graph::global_registry().completed) graph::init_registry();
        fixture::Bridge_Loader_Thread::start();
    }
    static void TearDownTestSuite() { fixture::Bridge_Loader_Thread::stop(); }
    void SetUp() override {
        Simulator_Gl_Test::SetUp();
        // A fatal failure in the base set-up returns only from that function; without this check
        // the lines below would go on without a usable context.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(fixture::Bridge_Loader_Thread::started);
        simulator::Simulation_Settings_Block& st = ctx().settings;
        saved_voxels = st.num_voxels;
        saved_domain = st.domain;
        saved_timestep = st.mode_shading.timestep;
        // One more than the voxels per side: 33 here for the 32 that mask1() reads along each
        // axis.
        st.num_voxels = {n + 1, n + 1, n + 1};
        st.domain = {};
        st.domain.voxel_size = 1;
        st.mode_shading.timestep = 30;
        // Comes after the new counts, because the call gets nothing but the context and has to
        // find the sizes there.
        simulator::resize_volume_textures(ctx());
    }
    void TearDown() override {
        simulator::Simulation_Settings_Block& st = ctx().settings;
        st.has_animation = false;
        // The settings point into the context's animation data during the test, so the pointer is
        // dropped before that data is reset. The textures are resized only once the old counts are
        // back.
        st.animation = nullptr;
        st.num_voxels = saved_voxels;
        st.domain = saved_domain;
        st.mode_shading.timestep = saved_timestep;
        ctx().animation_data = {};
        simulator::resize_volume_textures(ctx());
        Simulator_Gl_Test::TearDown();
    }

    // Mask 1's channel of every voxel, x fastest.
    std::vector<float> mask1() {
        // Four floats per voxel: 32 * 32 * 32 * 4 = 131072 floats, passed below as 524288 bytes.
        // The first of each four is mask 1.
        std::vector<float> texels(size_t(n) * n * n * 4);
        simulator::get_texture_data(ctx().textures, simulator::Texture_Name::Animation_Mask,
                                    {reinterpret_cast<uint8_t*>(texels.data()), texels.size() * 4},
                                    simulator::Texture_Format::RGBA, simulator::Texture_Type::Float);
        std::vector<float> channel(size_t(n) * n * n);
        for (size_t i = 0; i < channel.size(); i++) channel[i] = texels[i * 4];
        return channel;
    }

    std::array<int64_t, 3> saved_voxels{};
    simulator::Domain_Values saved_domain;
    float saved_timestep = 0;
};

TEST_F(Scene_Import_Gl, AnImportedFileVoxelisesIntoTheMaskOfItsMesh) {
    for (const Scene_File& scene : scene_files()) {
        SCOPED_TRACE(scene.name);
        // The process id keeps test runs going on at the same time from writing to each other's
        // file.
        const std::string path = "/tmp/mv_scene_import_" + std::to_string(getpid()) + "_" + scene.name;
        ASSERT_TRUE(fixture::write_text_file(path, scene.text));

        Project* project = new_project_with_graph(graph::new_context());
        auto* node = graph::node_cast<graph::Node_Animation>(
            graph::add_node_without_selecting(project->graph, graph::Node_Kind::Animation));
        node->filename = path;
        node->mesh_data_to_be_loaded = true;
        node->master_scale = graph::Master_Scale::X_100; // a file unit is one voxel
        // Moves the file's origin to the middle of the 32 voxel domain, so the plate's 24 units
        // reach from about 4 to 28 on its two wide axes.
        node->position = {16, 16, 16};
        node->masks[0].mode = graph::Animation_Mask_Mode::Transformed_Meshes;
        node->masks[0].transformed_selected_nodes["Plate"] = true;

        // The frames of the running program: the import, then the set-up's copy.
        ctx().animation_data = {};
        Animation_Import_Target target = animation_import_target(ctx());
        const int64_t deadline = platform::monotonic_ns() + 20'000'000'000;
        // The file is loaded on another thread and its result is picked up by update_project, so
        // the loop plays the part of the frames. It ends on success, on failure or after 20
        // seconds, and the assertion below tells these apart.
        while (!project->animation_import_states[node->node.id].imported &&
               !project->animation_import_states[node->node.id].failed && platform::monotonic_ns() < deadline) {
            update_project(*project, &target);
            platform::sleep_ms(1);
        }
        ASSERT_TRUE(project->animation_import_states[node->node.id].imported) << node->import_error;
        Animation_Data& live = ctx().animation_data;
        // One quad becomes two triangles of three indices each.
        EXPECT_EQ(live.accumulated_indices_no_skin, 6);
        EXPECT_FLOAT_EQ(live.scaleFactor, 0.01f);
        // Has to follow the import, as it writes the node's settings into the live data the import
        // has just filled.
        sim_setup::copy_animation_settings(*node, live);
        simulator::Simulation_Settings_Block& st = ctx().settings;
        st.has_animation = true;
        st.animation = &live;
        simulator::do_update_animations(st, 0.0);
        simulator::update_animation(ctx());
        const std::vector<float> selected = mask1();

        // The plate lies across the middle of the domain in one plane.
        int64_t inside = 0;
        // Counts the selected voxels by their x, y and z plane, which gives the plate's shape
        // along each axis without assuming which way the importer turned it.
        std::array<std::array<int64_t, n>, 3> per_plane{};
        for (int32_t z = 0; z < n; z++)
            for (int32_t y = 0; y < n; y++)
                for (int32_t x = 0; x < n; x++)
                    if (selected[(size_t(z) * n + y) * n + x] > 0.5f) {
                        inside++;
                        per_plane[0][size_t(x)]++;
                        per_plane[1][size_t(y)]++;
                        per_plane[2][size_t(z)]++;
                    }
        // The plate's own plane, grown by the mask's two voxels each side,
        // and across it its 24 units (at least the 20 inner ones).
        EXPECT_GE(inside, 20 * 20 * 5);
        // Exactly one axis has to be thin and the other two wide; which one is thin is left open.
        int flat_axes = 0, wide_axes = 0;
        for (const auto& axis : per_plane) {
            int64_t near_middle = 0, filled = 0;
            for (int32_t i = 0; i < n; i++) {
                if (i >= 14 && i <= 18) near_middle += axis[size_t(i)];
                if (axis[size_t(i)] > 0) filled++;
            }
            // Thin means that all selected voxels lie in planes 14 to 18, the middle plane 16 with
            // two on each side. With no voxel selected all three axes would count as thin, and the
            // test for exactly one would fail.
            flat_axes += near_middle == inside && filled <= 5;
            // Wide means at least 24 filled planes with the two outermost ones empty, so a mask
            // that fills the whole domain does not pass.
            wide_axes += filled >= 24 && axis[0] == 0 && axis[n - 1] == 0;
        }
        const bool flat = flat_axes == 1 && wide_axes == 2;
        std::string planes;
        for (const auto& axis : per_plane) {
            for (int64_t c : axis) planes += std::to_string(c) + " ";
            planes += "\n";
        }
        EXPECT_TRUE(flat) << inside << " voxels, not in one plane:\n" << planes;

        // Without the mesh in mask 1 its channel stays empty.
        node->masks[0].transformed_selected_nodes["Plate"] = false;
        // The node's settings are not copied again, so the check relies on the update seeing the
        // changed selection through the earlier copy.
        simulator::do_update_animations(st, 0.0);
        simulator::update_animation(ctx());
        const std::vector<float> unselected = mask1();
        // Stricter than the 0.5 used above: even a faint value left from the first pass would be
        // counted.
        EXPECT_EQ(std::count_if(unselected.begin(), unselected.end(), [](float v) { return v > 0; }), 0);

        delete_project(project);
        std::remove(path.c_str());
    }
}

} // namespace
