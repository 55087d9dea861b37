// The renderer state's passes against real textures: overlay accumulation,
// the viewport texture with and without the overlay, the volume viewer's
// false colours and voxel probe; and that every uniform the two programs
// declare and use is set by the host under that name.

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "renderer/render.h"
#include "renderer_gl_fixture.h"
#include "support/log_capture.h"

namespace renderer_test {
namespace {

using namespace renderer;
using simulator::Draw_Mode;

// Rendering tests fill a source with known values, run a pass and read the target back as bytes,
// so the expected colours can be worked out by hand. The fixtures build on each other: the base
// one owns the renderer state, and the two derived ones add a 4 x 4 x 4 voxel grid mixing NaN,
// infinity and ordinary values. The overlay pass runs before the viewport pass, because it writes
// color_b, which the viewport pass can blend into color_a. Viewer settings stay in the state
// between draws, so later expectations in a test depend on its earlier assignments. Sevens placed
// in readback are a sentinel that shows whether the voxel probe wrote anything.
constexpr int32_t W = 16, H = 8;

class Viewport_Textures_Test : public Renderer_Gl_Test {
protected:
    void SetUp() override {
        Renderer_Gl_Test::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here before anything is created. In that case state stays null.
        if (HasFatalFailure()) return;
        test_support::Log_Capture quiet; // the default program files are absent here
        state = create_renderer_state({W, H});
        // The rectangle lives outside the state and one test enlarges it, so it is set again
        // before each test to match the textures exactly.
        viewport_image_rect = {0, 0, W, H};
        glDisable(GL_BLEND); // the passes set the blending they need
    }
    void TearDown() override {
        destroy_renderer_state(state);
        glDisable(GL_BLEND);
        Renderer_Gl_Test::TearDown();
    }
    // Reads channel c of pixel (x, y) from tightly packed RGBA bytes, with row 0 first as OpenGL
    // returns it. For example (5, 5) channel 0 is byte (5 * 16 + 5) * 4 = 340. Coordinates are not
    // range checked.
    uint8_t at(const std::vector<uint8_t>& px, int x, int y, int c) const { return px[size_t((y * W + x) * 4 + c)]; }

    Renderer_State* state = nullptr;
};

// Layer k draws opaque white over the columns 0 .. k.
struct Stripes {
    // The scissor box is what limits the fill, because glClear ignores the viewport. It is
    // switched off again at the end, or later clears would also be cut to these columns.
    static void draw(void*, int32_t layer, double) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, layer + 1, H);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
};

TEST_F(Viewport_Textures_Test, DefaultsAndTextureSize) {
    EXPECT_EQ(state->active_texture, Texture_Name::Velocity);
    EXPECT_EQ(state->min_range[size_t(Texture_Name::Velocity)], -1.0);
    EXPECT_EQ(state->color_scale[size_t(Texture_Name::Velocity)], 0.1);
    // Pressure repeats channel 0 in green, while Shadow takes its own channel 1 there.
    EXPECT_EQ(state->swizzle_g[size_t(Texture_Name::Pressure)], 0);
    EXPECT_EQ(state->swizzle_g[size_t(Texture_Name::Shadow)], 1);
    EXPECT_EQ(state->color_scale[size_t(Texture_Name::Shadow)], 3.0);
    // Minus one on each axis lies outside any texture, so nothing is probed until a test picks a
    // voxel.
    EXPECT_EQ(state->read_voxel, (std::array<int64_t, 3>{-1, -1, -1}));
    EXPECT_TRUE(state->color_a->ready);

    using Mode = std::array<int32_t, 2>;
    EXPECT_EQ(renderer_texture_size({}), (Mode{1080, 1920}));
    // The largest width is 1280 and the largest height 1440, which come from different modes. That
    // pair is portrait, so the minimum is 1080 x 1920 and only the height is raised.
    const Mode two[] = {{1280, 1024}, {800, 1440}};
    EXPECT_EQ(renderer_texture_size(two), (Mode{1280, 1920})) << "largest of each side; portrait: at least 1080 x 1920";
    const Mode wide[] = {{2560, 1440}};
    EXPECT_EQ(renderer_texture_size(wide), (Mode{2560, 1440}));
    // A landscape mode below the minimum is raised on both sides, to 1920 x 1080.
    const Mode small[] = {{1024, 768}};
    EXPECT_EQ(renderer_texture_size(small), (Mode{1920, 1080}));
}

TEST_F(Viewport_Textures_Test, OverlayLayersAddAQuarterEach) {
    Overlay_Drawer drawer;
    drawer.texture_size = {W, H};
    drawer.draw = Stripes::draw;
    render_overlay_layers(*state, &drawer, 1.0, {});
    const auto px = read_rgba8(state->color_b->handle, W, H);
    // Column 0 is covered by all four layers, column 3 by one, column 4 by none.
    const int expected[] = {255, 191, 128, 64, 0};
    for (int x = 0; x < 5; x++) {
        for (int c = 0; c < 4; c++) EXPECT_NEAR(at(px, x, 3, c), expected[x], 1) << "column " << x << " channel " << c;
    }
    EXPECT_EQ(at(px, W - 1, H - 1, 3), 0);

    // A second frame starts from a cleared accumulation.
    render_overlay_layers(*state, &drawer, 1.0, {});
    EXPECT_NEAR(at(read_rgba8(state->color_b->handle, W, H), 0, 0, 0), 255, 1);
}

TEST_F(Viewport_Textures_Test, CompositeIsLimitedToTheTexture) {
    // A panel larger than the textures: the composite covers the texture only.
    Overlay_Drawer drawer;
    drawer.texture_size = {W, H};
    // No scissor is used, so each layer fills its whole target and four quarters add up to full
    // white.
    drawer.draw = [](void*, int32_t, double) {
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    viewport_image_rect = {0, 0, 4 * W, 4 * H};
    render_overlay_layers(*state, &drawer, 1.0, {});
    const auto px = read_rgba8(state->color_b->handle, W, H);
    EXPECT_NEAR(at(px, W - 1, H - 1, 0), 255, 1);
    EXPECT_NEAR(at(px, 0, 0, 3), 255, 1);
}

TEST_F(Viewport_Textures_Test, ViewportTextureCompositesTheOverlayInLinearLight) {
    // Render_Final holds 0.5 grey, B a quarter-covered white overlay.
    simulator::Simulator_Context& c = ctx();
    c.settings.image_size = {W, H};
    simulator::resize_render_final_texture(c, W, H);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glClearTexImage(GLuint(c.textures[size_t(Texture_Name::Render_Final)].current_handle), 0, GL_RGBA, GL_FLOAT, grey);
    Overlay_Drawer drawer;
    drawer.texture_size = {W, H};
    drawer.draw = [](void*, int32_t layer, double) {
        if (layer != 0) return;
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    render_overlay_layers(*state, &drawer, 1.0, {});

    struct Row {
        Draw_Mode mode;
        double expected;
    };
    // The grey is taken to linear light, 0.5 ^ 2.2 = 0.218, keeps three quarters of that, gains
    // 0.25 from the overlay and is encoded again: 0.413 becomes 0.669, about byte 171. Blending
    // the encoded values directly would give 0.625, about 159, well outside the tolerance. Preview
    // and Export leave the overlay out.
    const double with_overlay = std::pow(std::pow(0.5, 2.2) * 0.75 + 0.25, 1 / 2.2);
    const Row rows[] = {{Draw_Mode::Raytracer, with_overlay}, {Draw_Mode::Preview, 0.5}, {Draw_Mode::Export, 0.5}};
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.mode));
        render_viewport_textures(*state, c, 0, r.mode);
        const auto px = read_rgba8(state->color_a->handle, W, H);
        EXPECT_NEAR(at(px, 5, 5, 0), r.expected * 255, 1.5);
        EXPECT_EQ(at(px, 5, 5, 3), 255);
    }
}

TEST_F(Viewport_Textures_Test, WithoutAnOverlayTheViewportShowsTheCurrentRender) {
    // Frame after frame with no overlay state (how the program runs): each
    // viewport texture is that frame's render, never the last one's image
    // added back in as overlay.
    simulator::Simulator_Context& c = ctx();
    c.settings.image_size = {W, H};
    simulator::resize_render_final_texture(c, W, H);
    // The grey changes every frame, so a stale image shows up: at 0.5, anything left over from the
    // 0.25 frame would lift the result above byte 128.
    for (float g : {0.25f, 0.5f, 1.0f}) {
        SCOPED_TRACE(g);
        const float grey[4] = {g, g, g, 1.0f};
        glClearTexImage(GLuint(c.textures[size_t(Texture_Name::Render_Final)].current_handle), 0, GL_RGBA, GL_FLOAT,
                        grey);
        render_overlay_layers(*state, nullptr, 1.0, {});
        render_viewport_textures(*state, c, 0, Draw_Mode::Raytracer);
        const auto px = read_rgba8(state->color_a->handle, W, H);
        EXPECT_NEAR(at(px, 5, 5, 0), g * 255, 1.5);
    }
}

class Volume_Viewer_Test : public Viewport_Textures_Test {
protected:
    void SetUp() override {
        Viewport_Textures_Test::SetUp();
        if (HasFatalFailure()) return;
        simulator::texture_change_size(ctx().textures, Texture_Name::Velocity, 4, 4, 4, MV_HERE);
        // Slice z = 2, by column: NaN (with an infinity beside it), infinity,
        // 0.2 (clipped once scaled), 0.05.
        std::vector<float> voxels(4 * 4 * 4 * 4, 0.0f);
        for (int y = 0; y < 4; y++) {
            // Points at the four floats of voxel (x, y, 2), with x varying fastest. For y = 0 and
            // x = 0 the offset is (2 * 4 * 4) * 4 = 128. Every row gets the same values, so the
            // image row sampled later does not matter.
            auto texel = [&](int x) { return &voxels[size_t(((2 * 4 + y) * 4 + x) * 4)]; };
            texel(0)[0] = NAN;
            texel(0)[1] = INFINITY;
            texel(1)[2] = -INFINITY;
            for (int k = 0; k < 3; k++) texel(2)[k] = 0.2f, texel(3)[k] = 0.05f;
        }
        glBindTexture(GL_TEXTURE_3D, GLuint(ctx().textures[size_t(Texture_Name::Velocity)].current_handle));
        glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 4, 4, 4, GL_RGBA, GL_FLOAT, voxels.data());
        glBindTexture(GL_TEXTURE_3D, 0);
        state->active_texture = Texture_Name::Velocity;
        state->slice_direction = 2;
        // Along z, 0.6 * 4 = 2.4 falls in layer 2, the one filled above.
        state->slice_position = 0.6;
        state->viewer_image_size = {W, H};
    }
    // The colour of voxel column x (output pixels 4x .. 4x + 3).
    std::array<int, 3> column(int x) {
        render_viewport_textures(*state, ctx(), 3, Draw_Mode::Export);
        const auto px = read_rgba8(state->color_a->handle, W, H);
        return {at(px, 4 * x + 1, 3, 0), at(px, 4 * x + 1, 3, 1), at(px, 4 * x + 1, 3, 2)};
    }
};

TEST_F(Volume_Viewer_Test, FalseColoursNanBeforeInfinityBeforeClipping) {
    using C = std::array<int, 3>;
    state->show_clipped = true;
    EXPECT_EQ(column(0), (C{255, 0, 255})) << "NaN wins over the infinity beside it";
    // An infinity is also outside the range, so cyan here means its marker beats the yellow one
    // for clipping.
    EXPECT_EQ(column(1), (C{0, 255, 255}));
    // With a range of -1 to 1, 0.2 / 0.1 = 2 maps to (2 + 1) / 2 = 1.5, above the displayable 1.
    EXPECT_EQ(column(2), (C{255, 255, 0})) << "0.2 / 0.1 maps to 1.5";
    EXPECT_NEAR(column(3)[0], 191, 1) << "(0.05 / 0.1 + 1) / 2";

    state->show_nan = false;
    EXPECT_EQ(column(0), (C{0, 255, 255})) << "without NaN display the infinity shows";
    state->show_inf = false;
    state->show_clipped = false;
    EXPECT_NEAR(column(2)[1], 255, 1) << "unclipped values saturate";
}

// The result is the largest size with the viewer's aspect that fits the texture. An aspect of 4
// uses the full width, 16 / 4 = 4 rows; an aspect of 1 uses the full height of 8.
TEST_F(Volume_Viewer_Test, FitFollowsTheViewerAspect) {
    using S = std::array<int32_t, 2>;
    EXPECT_EQ(volume_viewer_fit({400, 100}, {W, H}), (S{16, 4})) << "wider than the texture";
    EXPECT_EQ(volume_viewer_fit({100, 100}, {W, H}), (S{8, 8})) << "narrower: full height";
    EXPECT_EQ(volume_viewer_fit({0, 100}, {W, H}), (S{0, 0})) << "no area, no aspect";
    EXPECT_EQ(volume_viewer_fit({100, 0}, {W, H}), (S{0, 0}));
}

TEST_F(Volume_Viewer_Test, AnImageWithoutAreaSkipsThePass) {
    column(0); // a slice drawn once
    const auto before = read_rgba8(state->color_a->handle, W, H);
    // This voxel is inside the texture, so the sevens would be overwritten if the probe still ran.
    state->read_voxel = {3, 1, 2};
    state->readback = {7, 7, 7, 7};
    for (std::array<int32_t, 2> size : {std::array<int32_t, 2>{0, 0}, {0, 8}, {16, 0}}) {
        state->viewer_image_size = size;
        render_viewport_textures(*state, ctx(), 3, Draw_Mode::Debug);
        EXPECT_EQ(read_rgba8(state->color_a->handle, W, H), before);
        EXPECT_EQ(state->readback, (std::array<float, 4>{7, 7, 7, 7}));
    }
}

// A 4 x 4 x 4 RGBA32F chain in place of the Debug chain; layer z = 1, row
// y = 2 holds, by column: (NaN, +inf, 0, 0), (+inf, 0, 0, 0),
// (0.1, 0.2, 0.3, 0.4) and (-0.5, 0.2, 0.5, 1).
class Volume_Viewer_Float_Test : public Viewport_Textures_Test {
protected:
    void SetUp() override {
        Viewport_Textures_Test::SetUp();
        if (HasFatalFailure()) return;
        chain = simulator::make_texture_chain(Texture_Name::Debug, simulator::Internal_Texture_Format::RGBA32F, 4, 4,
                                              4, simulator::Swap_Chain_Size::Single, true,
                                              simulator::Texture_Addressing_Mode::Clamp, false);
        // After the swap the context uses the test's chain and the member holds the context's own
        // one, kept for TearDown.
        std::swap(chain, ctx().textures[size_t(Texture_Name::Debug)]);
        std::vector<float> voxels(4 * 4 * 4 * 4, 0.0f);
        const float row[4][4] = {{NAN, INFINITY, 0, 0}, {INFINITY, 0, 0, 0}, {0.1f, 0.2f, 0.3f, 0.4f}, {-0.5f, 0.2f, 0.5f, 1}};
        // The offset counts whole layers, then rows, then voxels: layer 1, row 2 starts at voxel
        // 24, so column 2 begins at float 26 * 4 = 104.
        for (int x = 0; x < 4; x++)
            for (int c = 0; c < 4; c++) voxels[size_t(((1 * 4 + 2) * 4 + x) * 4 + c)] = row[x][c];
        glBindTexture(GL_TEXTURE_3D, GLuint(ctx().textures[size_t(Texture_Name::Debug)].current_handle));
        glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 4, 4, 4, GL_RGBA, GL_FLOAT, voxels.data());
        glBindTexture(GL_TEXTURE_3D, 0);
        state->active_texture = Texture_Name::Debug;
        state->slice_direction = 2;
        state->slice_position = 0.375; // layer 1
        state->viewer_image_size = {W, H};
    }
    void TearDown() override {
        // Swapping back comes first, so the delete hits the test's chain and the context gets its
        // own back before the base TearDown.
        std::swap(chain, ctx().textures[size_t(Texture_Name::Debug)]);
        simulator::delete_texture_chain(chain);
        Viewport_Textures_Test::TearDown();
    }
    // The colour shown for voxel column x of row 2 (pixels 4x .. 4x + 3, rows 4 and 5).
    std::array<int, 3> column(int x) {
        render_viewport_textures(*state, ctx(), 3, Draw_Mode::Debug);
        const auto px = read_rgba8(state->color_a->handle, W, H);
        return {at(px, 4 * x + 1, 4, 0), at(px, 4 * x + 1, 4, 1), at(px, 4 * x + 1, 4, 2)};
    }
    // The wanted values are fractions of full brightness, and the tolerance of 1.5 bytes absorbs
    // rounding.
    void expect_near(std::array<int, 3> got, std::array<double, 3> want) {
        for (int c = 0; c < 3; c++) EXPECT_NEAR(got[size_t(c)], want[size_t(c)] * 255, 1.5) << "channel " << c;
    }
    simulator::Texture_Swap_Chain chain;
};

TEST_F(Volume_Viewer_Float_Test, SwizzleRangeScaleAndMarkers) {
    const size_t t = size_t(Texture_Name::Debug);
    using C = std::array<int, 3>;
    EXPECT_EQ(column(0), (C{255, 0, 255})) << "NaN is painted before the infinity beside it";
    EXPECT_EQ(column(1), (C{0, 255, 255}));
    // The starting scale and range for this texture leave values unchanged, so the stored numbers
    // appear directly.
    expect_near(column(2), {0.1, 0.2, 0.3});

    // A swizzle entry names the voxel channel shown in that colour, so 2, 1, 0 swaps red and blue,
    // and 3 picks alpha.
    state->swizzle_r[t] = 2, state->swizzle_g[t] = 1, state->swizzle_b[t] = 0;
    expect_near(column(2), {0.3, 0.2, 0.1});
    state->swizzle_r[t] = 3;
    expect_near(column(2), {0.4, 0.2, 0.1});
    expect_near(column(3), {1.0, 0.2, 0.0}); // alpha, and a negative value saturated

    // Divided by the scale, then mapped over the range.
    state->swizzle_r[t] = 0, state->swizzle_g[t] = 1, state->swizzle_b[t] = 2;
    state->color_scale[t] = 0.5;
    state->min_range[t] = -1;
    // 0.1 / 0.5 = 0.2 maps to (0.2 + 1) / 2 = 0.6. In the next column -0.5 and 0.5 become -1 and
    // 1, exactly the range ends.
    expect_near(column(2), {0.6, 0.7, 0.8});
    expect_near(column(3), {0.0, 0.7, 1.0});
    state->show_clipped = true;
    expect_near(column(3), {0.0, 0.7, 1.0}); // both range ends are inside it
    state->color_scale[t] = 0.25;
    EXPECT_EQ(column(2), (C{255, 255, 0})) << "0.3 / 0.25 maps to 1.1";
    state->show_nan = false;
    EXPECT_EQ(column(0), (C{0, 255, 255})) << "without NaN markers the infinity shows";
}

TEST_F(Volume_Viewer_Float_Test, ReadsBackTheStoredFloats) {
    // The order is x, y, z, the reverse of the nesting in the upload offset.
    state->read_voxel = {0, 2, 1};
    column(0);
    EXPECT_TRUE(std::isnan(state->readback[0]));
    EXPECT_EQ(state->readback[1], INFINITY);
    EXPECT_EQ(state->readback[2], 0.0f);
    state->read_voxel = {2, 2, 1};
    column(0);
    // Exact equality works because the chain stores 32-bit floats and the probe returns them
    // without swizzle, scale or range.
    EXPECT_EQ(state->readback, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
}

TEST_F(Volume_Viewer_Test, ProbeReadsOnlyInsideTheTexture) {
    state->read_voxel = {3, 1, 2};
    column(0);
    // This is the 0.05 column of the filled slice. The tolerance leaves room for a storage format
    // narrower than the uploaded floats.
    EXPECT_NEAR(state->readback[0], 0.05f, 1e-3f);

    struct Row {
        std::array<int64_t, 3> read_voxel;
    };
    // Each axis is taken one past its end, and z also just below zero while x and y are valid, so
    // one unchecked axis is enough to fail.
    const Row outside[] = {{{-1, -1, -1}}, {{4, 0, 0}}, {{0, 4, 0}}, {{0, 0, 4}}, {{0, 0, -1}}};
    for (const Row& r : outside) {
        SCOPED_TRACE(testing::Message() << r.read_voxel[0] << " " << r.read_voxel[1] << " " << r.read_voxel[2]);
        state->read_voxel = r.read_voxel;
        state->readback = {7, 7, 7, 7};
        column(0);
        EXPECT_EQ(state->readback, (std::array<float, 4>{7, 7, 7, 7}));
    }
}

// Filters belong to the texture object, so any change the viewer left behind would alter how other
// users of the velocity texture sample it.
TEST_F(Volume_Viewer_Test, FiltersAreRestored) {
    const GLuint h = GLuint(ctx().textures[size_t(Texture_Name::Velocity)].current_handle);
    column(0);
    GLint min = 0, mag = 0;
    glBindTexture(GL_TEXTURE_3D, h);
    glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, &min);
    glGetTexParameteriv(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, &mag);
    glBindTexture(GL_TEXTURE_3D, 0);
    EXPECT_EQ(min, GL_LINEAR);
    EXPECT_EQ(mag, GL_LINEAR);
}

TEST_F(Volume_Viewer_Test, A2dChainShowsNothingAndRaisesNoError) {
    state->active_texture = Texture_Name::Render_Final;
    // Voxel (0, 0, 0) passes any bounds check, so the sevens survive only if the probe turns away
    // a chain that is not a volume.
    state->read_voxel = {0, 0, 0};
    state->readback = {7, 7, 7, 7};
    render_viewport_textures(*state, ctx(), 3, Draw_Mode::Debug);
    EXPECT_EQ(state->readback[0], 7.0f);
}

// Active uniforms that are not samplers: those the shader declares and uses.
std::set<std::string> used_uniforms(GLuint program) {
    std::set<std::string> out;
    for (const auto& [name, info] : simulator::get_uniforms_from_program(program))
        if (info.type != GL_SAMPLER_2D && info.type != GL_SAMPLER_3D) out.insert(name);
    return out;
}

// Collects the uniform names set per program handle, merged over every draw while the trace is
// installed. The callback is static and gets its object through the data pointer.
struct Traced {
    std::map<uint32_t, std::set<std::string>> names;
    static void record(void* data, uint32_t program, const char* name) {
        static_cast<Traced*>(data)->names[program].insert(name);
    }
};

TEST_F(Volume_Viewer_Test, EveryUsedUniformIsSetByName) {
    Traced traced;
    set_uniform_trace({Traced::record, &traced});
    // The three draws cover the overlay pass and the viewport program with both selector values, 0
    // for the composite and 3 for the slice, since one draw alone may not set every uniform.
    render_overlay_layers(*state, nullptr, 1.0, {});
    render_viewport_textures(*state, ctx(), 0, Draw_Mode::Raytracer);
    render_viewport_textures(*state, ctx(), 3, Draw_Mode::Raytracer);
    // The trace holds a pointer to a local object, so it is removed before that object goes out of
    // scope.
    set_uniform_trace({});
    for (const Render_Program* p : {state->placeholder, state->overlay_accum}) {
        SCOPED_TRACE(p->fragment_path);
        const std::set<std::string> used = used_uniforms(p->handle);
        // An empty set would let the loop below pass without checking anything.
        EXPECT_FALSE(used.empty());
        for (const std::string& name : used)
            EXPECT_TRUE(traced.names[p->handle].count(name)) << name << " is never set by the host";
    }
}

} // namespace
} // namespace renderer_test
