// The mesh pass on a 16 x 16 opaque layer. The camera's PVM is the identity,
// so world x and y are clip coordinates and world z the depth; quads of two
// triangles stand in for the imported meshes. Checks the colour and the
// camera distance in alpha, the depth test, the volume's light on the
// meshes, the ground and mask discards and the once-per-frame clear shared
// with the opaque particles.

#include <cmath>
#include <vector>

#include "asset_cache/animation_data.h"
#include "renderer_gl_fixture.h"
#include "simulator/render_geometry.h"
#include "simulator/shader.h"
#include "simulator/shader_programs.h"

namespace renderer_test {
namespace {

using namespace simulator;
using asset_cache::Float4;
using N = Texture_Name;
using P = Program_Type;

// Sixteen pixels over clip -1 to 1 put the pixel centres beside the quads' edges and never on
// them: pixel 7 is centred at -0.0625 and pixel 8 at 0.0625. Which half a pixel belongs to
// therefore does not hang on rounding.
constexpr int32_t side = 16;
constexpr float voxel = 0.5f;
// The camera 20 voxels below the domain centre: world (0, 0, -10) with a
// 16-voxel grid of 0.5 m whose offset is 4 m (the floor at world z = -4).
constexpr float camera_z = -10.0f;

// A rectangle at one constant world z. The w of `colour` is not used, since records() writes 1 in
// its place. `masks` goes unchanged to all six corners, and its component at index 1 is the one
// render_mask2 selects.
struct Quad {
    float x0, x1, y0, y1, z;
    Float4 colour{1, 1, 1, 0};
    Float4 masks{0, 0, 0, 0};
};

// Four records per corner, three corners per triangle, two per quad; normal +z.
std::vector<Float4> records(const std::vector<Quad>& quads) {
    // A quad becomes 6 corners x 4 = 24 records in the order position, a zero record, masks,
    // colour. The order is the vertex layout, so it must not change on its own, and meshes()
    // divides the total by 4 to get the vertex count. Both triangles run counter-clockwise seen
    // from +z.
    std::vector<Float4> out;
    for (const Quad& q : quads) {
        const float corners[6][2] = {{q.x0, q.y0}, {q.x1, q.y0}, {q.x1, q.y1}, {q.x0, q.y0}, {q.x1, q.y1}, {q.x0, q.y1}};
        for (const auto& c : corners) {
            out.push_back({c[0], c[1], q.z, 0});
            out.push_back({0, 0, 0, 0});
            out.push_back(q.masks);
            out.push_back({q.colour.x, q.colour.y, q.colour.z, 1});
        }
    }
    return out;
}

// Depth and camera distance rank these quads the same way: from the camera at z = -10, z = 0.25 is
// 10.25 m away along z and z = 0.5 is 10.5 m. Each z lies between -1 and 1, so clipping removes
// none of them.
const Quad left_near{-1, 0, -1, 1, 0.25f, {0.5f, 0.25f, 1.0f, 0}};
const Quad right_low{0, 1, -1, 1, -0.75f, {0.5f, 0.25f, 1.0f, 0}};
const Quad full_far{-1, 1, -1, 1, 0.5f, {1, 1, 1, 0}};

class Geometry_Gl_Test : public Renderer_Gl_Test {
protected:
    void SetUp() override {
        Renderer_Gl_Test::SetUp();
        if (HasFatalFailure()) return;
        Simulator_Context& c = ctx();
        // Both blocks are copied before the first change below, so that TearDown can put back what
        // the shared context held.
        saved_settings = c.settings;
        saved_environment = c.shading_environment;
        // The program is built once and then stays ready in the context for later tests. Its entry
        // is first reset from the program table, so the build starts from the table's own
        // description.
        if (!c.programs[size_t(P::Geometry_Render)].is_ready) {
            c.programs[size_t(P::Geometry_Render)] = make_program_table()[size_t(P::Geometry_Render)];
            ASSERT_TRUE(build_program(c, P::Geometry_Render)) << latest_compile_message();
        }
        // Colour layer and depth buffer get the same 16 x 16 size. The framebuffer's drawable area
        // is the overlap of its attachments, so a smaller one would cut off pixels the tests read.
        texture_change_size(c.textures, N::Render_Opaque, side, side, 0, MV_HERE);
        glNamedRenderbufferStorage(c.depth_renderbuffer, GL_DEPTH_COMPONENT, side, side);

        Simulation_Settings_Block& s = c.settings;
        s.domain.voxel_size = voxel;
        s.domain.zero_position_in_units[0] = s.domain.zero_position_in_units[1] = s.domain.zero_position_in_units[2] = 4;
        s.num_voxels = {16, 16, 16};
        s.camera.camera_position[0] = s.camera.camera_position[1] = 0;
        // The camera position is given in voxels: -10 m / 0.5 m = -20.
        s.camera.camera_position[2] = camera_z / voxel;
        s.render_chain.view_projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        s.render_chain.lighting_quality_multiplier = 1;
        s.shading.scattering_intensity_shapes = 0;
        c.shading_environment.ground_present = false;
        anim = {};
        anim.has_animation = true;
        s.has_animation = true;
        // The settings point at the fixture's own member. TearDown restores the saved settings
        // before the fixture is destroyed, so the context does not keep this pointer past the
        // test.
        s.animation = &anim;
        fill(N::Shadow, {0, 0, 0, 0});
        fill(N::Mip0, {0, 0, 0, 0});
        args = {};
        // Three different factors show a swapped channel. The near quad's colour {0.5, 0.25, 1}
        // times this gives 0.5 in each channel, while the white far quad gives the albedo itself.
        args.render_albedo = {1, 2, 0.5f};
        args.lighting = true;
        args.scattering = false;
    }

    void TearDown() override {
        fill(N::Shadow, {0, 0, 0, 0});
        fill(N::Mip0, {0, 0, 0, 0});
        ctx().settings = saved_settings;
        ctx().shading_environment = saved_environment;
        Renderer_Gl_Test::TearDown();
    }

    static void fill(N name, std::array<float, 4> v) {
        const Texture_Swap_Chain& ch = ctx().textures[size_t(name)];
        glClearTexImage(GLuint(get_texture_chain_handle(ch, 0)), 0, GL_RGBA, GL_FLOAT, v.data());
    }

    // The skinned and the rigid meshes of the frame.
    void meshes(const std::vector<Quad>& skinned, const std::vector<Quad>& rigid) {
        // Fills one vertex stream in two places that have to agree: the shared array, of which the
        // tests set only the length as the vertex count, and the GL buffer, which holds the four
        // records of each vertex.
        auto section = [&](const std::vector<Quad>& quads, asset_cache::Shared_Array<Float4>& corners, Sim_Buffer b) {
            const std::vector<Float4> r = records(quads);
            corners = asset_cache::make_shared_array(std::vector<Float4>(r.size() / 4));
            const GLuint buffer = GLuint(ctx().settings.buffers[size_t(b)]);
            // An empty mesh still gets room for one record, so the buffer never has size 0 here;
            // its vertex count of 0 comes from the array above.
            glNamedBufferData(buffer, GLsizeiptr(std::max<size_t>(r.size(), 1) * sizeof(Float4)), r.data(),
                              GL_STATIC_DRAW);
        };
        section(skinned, anim.skin_vertex_data, Sim_Buffer::Animation_Skin_Vertex_Data_Transformed);
        section(rigid, anim.vertex_data, Sim_Buffer::Animation_Vertex_Data_Transformed);
    }

    std::vector<float> draw(bool cleared_before = false) {
        // The flag goes in as "an earlier pass has cleared the layer" and comes back true in
        // either case: the pass clears if nobody has, then reports it to the next one.
        bool cleared = cleared_before;
        {
            // The counter's scope ends right after the pass, so the readback further down is
            // outside of what it measures.
            test_support::Finish_Counter finishes;
            do_render_geometry(ctx(), args, cleared);
            EXPECT_EQ(finishes.count, 0) << "the pass waits for the GPU";
        }
        EXPECT_TRUE(cleared);
        GLint bound = -1;
        // The pass has to leave the default framebuffer bound, or whatever is drawn next would
        // land in the opaque layer.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(bound, 0);
        std::vector<float> px(size_t(side * side * 4));
        glGetTextureImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(N::Render_Opaque)], 0)), 0, GL_RGBA,
                          GL_FLOAT, GLsizei(px.size() * 4), px.data());
        return px;
    }

    static std::array<float, 4> at(const std::vector<float>& px, int x, int y) {
        // Rows run from the bottom up as GL returns them, four floats a pixel: pixel (3, 8) starts
        // at (8 x 16 + 3) x 4 = 524.
        const size_t i = (size_t(y) * side + size_t(x)) * 4;
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }

    // World x or y of a pixel centre.
    static float world(int p) { return 2.0f * (float(p) + 0.5f) / side - 1.0f; }

    // Camera distance in voxels of the surface at depth z under pixel (x, y).
    static float distance(int x, int y, float z) {
        // For pixel (3, 8) at z = 0.25 the offsets are -0.5625, 0.0625 and 10.25 m, a length of
        // 10.266 m or about 20.53 voxels. The result is above 0 for every surface here, so the
        // tests read alpha > 0 as "a mesh was drawn".
        const float dx = world(x), dy = world(y), dz = z - camera_z;
        return std::sqrt(dx * dx + dy * dy + dz * dz) / voxel;
    }

    Geometry_Pass_Args args;
    asset_cache::Animation_Data anim;
    Simulation_Settings_Block saved_settings;
    Shading_Environment_Block saved_environment;
};

// Pixels sampled in the left and the right half.
constexpr int left_x[] = {1, 5}, right_x[] = {10, 14}, rows[] = {2, 13};

TEST_F(Geometry_Gl_Test, SurfacesCarryAlbedoTimesColourAndTheNearestDistance) {
    // The far quad is drawn after the near one and still stays behind it.
    meshes({}, {left_near, full_far});
    const std::vector<float> px = draw();
    struct Half {
        const int* xs;
        float z;
        std::array<float, 3> rgb;
    };
    // On the left the near quad must win although the far one comes later in the stream. On the
    // right only the far quad exists, which shows that it was drawn at all and not lost as a
    // whole.
    for (const Half& h : {Half{left_x, 0.25f, {0.5f, 0.5f, 0.5f}}, Half{right_x, 0.5f, {1, 2, 0.5f}}}) {
        for (int y : rows) {
            for (int i = 0; i < 2; i++) {
                const int x = h.xs[i];
                const auto c = at(px, x, y);
                for (size_t k = 0; k < 3; k++) EXPECT_NEAR(c[k], h.rgb[k], 1e-5f) << x << "," << y;
                EXPECT_NEAR(c[3], distance(x, y, h.z), 1e-3f) << x << "," << y;
            }
        }
    }
}

TEST_F(Geometry_Gl_Test, VolumeLightAndScatteringShadeTheMesh) {
    struct Case {
        const char* name;
        bool force_volumetric, mesh_volumetric, lighting, scattering;
        // The surface at z = 0.25 lies at voxel (0.25 + 4) / 0.5 = 8.5. A bias of 2 samples at
        // 10.5, still inside the 16 voxels, while 20 samples at 28.5, outside, where full light is
        // expected.
        float bias;          // voxels along the normal
        std::array<float, 3> colour; // before the albedo
    };
    const float shadow[3] = {0.2f, 0.4f, 0.6f};
    const float scattered[3] = {0.1f, 0.2f, 0.3f};
    const Case cases[] = {
        {"own colour", false, false, true, false, 0, {0.5f, 0.25f, 1.0f}},
        {"own colour and scattered light", false, false, true, true, 0, {0.6f, 0.45f, 1.3f}},
        {"lighting volume", true, false, true, false, 0, {0.2f, 0.4f, 0.6f}},
        {"the mesh asks for volume shading", false, true, true, false, 2, {0.2f, 0.4f, 0.6f}},
        {"volume shading unlit is full light", true, false, false, false, 0, {1, 1, 1}},
        {"biased out of the domain is full light", true, false, true, false, 20, {1, 1, 1}},
        {"lighting volume and scattered light", true, false, true, true, 0, {0.3f, 0.6f, 0.9f}},
    };
    fill(N::Shadow, {shadow[0], shadow[1], shadow[2], 1});
    // Mip0 keeps its light in channels 1 to 3, one further than the lighting volume, so the
    // scattered colour starts at the second value.
    fill(N::Mip0, {0, scattered[0], scattered[1], scattered[2]});
    // 10^s - 1 = 1: the scattered light is added once.
    ctx().settings.shading.scattering_intensity_shapes = std::log10(2.0f);
    args.render_albedo = {1, 1, 1};
    meshes({}, {left_near});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        args.force_volumetric_shading = c.force_volumetric;
        anim.volumetric_shading = c.mesh_volumetric;
        anim.lighting_bias = c.bias;
        args.lighting = c.lighting;
        args.scattering = c.scattering;
        // Both volumes are uniform, so the exact sampling position has no influence and one pixel
        // well inside the left quad is enough.
        const auto p = at(draw(), 3, 8);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(p[k], c.colour[size_t(k)], 2e-3f) << k;
    }
}

TEST_F(Geometry_Gl_Test, GroundPlaneCutsWhatLiesBelowIt) {
    struct Case {
        const char* name;
        bool ground;
        // The plane lies at world z = -4 - ground_distance: -3.5 gives -0.5, between the quads at
        // 0.25 and -0.75, and -4.5 gives 0.5, above both.
        float ground_distance; // metres below the floor at world z = -4
        bool near_kept, low_kept;
    };
    const Case cases[] = {
        {"no ground cuts nothing above -5000", false, -3.5f, true, true},
        {"plane at z = -0.5", true, -3.5f, true, false},
        {"plane at z = 0.5", true, -4.5f, false, false},
        {"plane far below", true, 10.0f, true, true},
    };
    meshes({}, {left_near, right_low});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx().shading_environment.ground_present = c.ground;
        ctx().shading_environment.ground_distance = c.ground_distance;
        const std::vector<float> px = draw();
        EXPECT_EQ(at(px, 3, 8)[3] > 0, c.near_kept);
        EXPECT_EQ(at(px, 12, 8)[3] > 0, c.low_kept);
    }
}

TEST_F(Geometry_Gl_Test, MasksSelectSkinnedTrianglesAndTheRigidOnesFollow) {
    struct Case {
        const char* name;
        bool skinned, render_all;
        std::array<bool, 4> masks;
        bool left_kept, right_kept, rigid_kept;
    };
    // The rigid mesh has no choice of its own: it is drawn with render_all or when the frame has
    // no skinned mesh, and it disappears as soon as masks select among skinned triangles, even if
    // some of those are kept.
    const Case cases[] = {
        {"render all", true, true, {false, false, false, false}, true, true, true},
        {"mask 2 keeps its triangles", true, false, {false, true, false, false}, true, false, false},
        {"masks 1 and 2", true, false, {true, true, false, false}, true, true, false},
        {"no mask on discards every skinned triangle", true, false, {false, false, false, false}, false, false,
         false},
        {"rigid meshes alone are not masked", false, false, {false, false, false, false}, false, false, true},
    };
    Quad left = left_near, right = left_near;
    left.masks = {0, 1, 0, 0};
    right.x0 = 0, right.x1 = 1, right.masks = {1, 0, 0, 0};
    // The rigid quad covers only the top rows, behind the skinned ones.
    Quad rigid = full_far;
    // World y from 0.5 up covers rows 12 to 15. Row 4 then shows the skinned quads alone, and row
    // 14 shows which of the two surfaces is in front.
    rigid.y0 = 0.5f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        meshes(c.skinned ? std::vector<Quad>{left, right} : std::vector<Quad>{}, {rigid});
        anim.render_all = c.render_all;
        anim.render_mask1 = c.masks[0], anim.render_mask2 = c.masks[1];
        anim.render_mask3 = c.masks[2], anim.render_mask4 = c.masks[3];
        const std::vector<float> px = draw();
        EXPECT_EQ(at(px, 3, 4)[3] > 0, c.left_kept);
        EXPECT_EQ(at(px, 12, 4)[3] > 0, c.right_kept);
        // Top rows: the skinned surface where kept, else the rigid one.
        const auto top = at(px, 12, 14);
        // The distance tells the surfaces apart, as the rigid one lies about half a voxel further.
        // Where the right skinned quad is kept it hides the rigid one, so rigid_kept can only be
        // checked where that quad is gone.
        if (c.right_kept) EXPECT_NEAR(top[3], distance(12, 14, 0.25f), 1e-3f);
        else if (c.rigid_kept) EXPECT_NEAR(top[3], distance(12, 14, 0.5f), 1e-3f);
        else EXPECT_EQ(top[3], 0.0f);
    }
}

TEST_F(Geometry_Gl_Test, LayerIsClearedOncePerFrameSharedWithTheOpaqueParticles) {
    struct Case {
        const char* name;
        bool animation, cleared_before;
        bool right_kept; // the earlier pass's texel where no mesh is drawn
    };
    const Case cases[] = {
        {"first opaque pass clears", true, false, false},
        {"after the opaque particles", true, true, true},
        {"no animation still clears once", false, false, false},
        {"no animation after the particles", false, true, true},
    };
    // The alpha of 7 cannot be taken for a mesh: the nearest surface drawn here is more than 20
    // voxels from the camera.
    const std::array<float, 4> earlier{0.1f, 0.2f, 0.3f, 7.0f};
    meshes({}, {left_near});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        anim.has_animation = c.animation;
        fill(N::Render_Opaque, earlier);
        // What the earlier pass left in the depth buffer stays too.
        if (c.cleared_before) {
            // With the pass told not to clear, the depth left by the previous case would still be
            // there and could reject the same quad at equal depth. Clearing to 1, the far end,
            // gives the mesh a known start.
            glBindFramebuffer(GL_FRAMEBUFFER, ctx().opaque_framebuffer);
            glClearDepth(1.0);
            glClear(GL_DEPTH_BUFFER_BIT);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        const std::vector<float> px = draw(c.cleared_before);
        const auto right = at(px, 12, 8);
        if (c.right_kept) {
            for (int k = 0; k < 4; k++) EXPECT_EQ(right[size_t(k)], earlier[size_t(k)]);
        } else {
            for (int k = 0; k < 4; k++) EXPECT_EQ(right[size_t(k)], 0.0f);
        }
        // The left pixel must hold neither the cleared 0 nor the earlier 7. Without an animation
        // it holds one of these, depending on cleared_before, and the condition is false both
        // times.
        EXPECT_EQ(at(px, 3, 8)[3] > 0 && at(px, 3, 8)[3] != earlier[3], c.animation);
    }
}

TEST_F(Geometry_Gl_Test, CountsBeyondTheStreamDrawOnlyWhatItHolds) {
    // The vertex count comes from the import, the buffer from the upload.
    struct Case {
        const char* name;
        size_t buffer_quads;
        bool left_drawn;
    };
    for (const Case& c : {Case{"one quad held, two counted", 1, true}, Case{"empty buffer", 0, false}}) {
        SCOPED_TRACE(c.name);
        meshes({}, {left_near});
        if (c.buffer_quads == 0)
            glNamedBufferData(GLuint(ctx().settings.buffers[size_t(Sim_Buffer::Animation_Vertex_Data_Transformed)]), 0,
                              nullptr, GL_STATIC_DRAW);
        // The array now counts 12 vertices, two quads, while the buffer still holds the 6 of one
        // quad or nothing. The draw has to be limited by the buffer's size, not by this count.
        anim.vertex_data = asset_cache::make_shared_array(std::vector<Float4>(12));
        const std::vector<float> px = draw();
        EXPECT_EQ(at(px, 3, 8)[3] > 0, c.left_drawn);
        // The surplus vertices must not show up as stray triangles in the empty half.
        EXPECT_EQ(at(px, 12, 8)[3], 0.0f);
    }
}

} // namespace
} // namespace renderer_test
