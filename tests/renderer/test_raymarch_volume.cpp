// The volume raymarch: program choice, tiles and the SOIT entry layout on
// the CPU; on the GPU a 16^3 volume seen by an orthographic camera looking
// down +z, so every ray crosses the same column of voxels and a 1D CPU
// integration with the same Runge-Kutta rule gives the expected image.

#include <cmath>
#include <vector>

#include "base/context.h"
#include "renderer_gl_fixture.h"
#include "simulator/raymarch_volume.h"
#include "simulator/shader.h"
#include "simulator/shader_programs.h"

namespace renderer_test {
namespace {

using namespace simulator;
using N = Texture_Name;
using P = Program_Type;

// [SECTION] Host arithmetic

TEST(Raymarch_Program, ChoiceByKindModeAndSoit) {
    struct Case {
        Raymarch_Kind kind;
        int64_t mode;
        bool soit;
        P expected;
    };
    // Mode 0 selects combustion and mode 1 coloured smoke; 2, -1 and 7 stand for modes outside
    // that pair and must give Invalid, one for each kind. For the Unlit kind the soit flag picks
    // no separate program: mode 1 with soit set still gives the ordinary unlit coloured smoke
    // program.
    const Case cases[] = {
        {Raymarch_Kind::Full, 0, false, P::Raytrace_Raymarch_Combustion},
        {Raymarch_Kind::Full, 1, false, P::Raytrace_Raymarch_Colored_Smoke},
        {Raymarch_Kind::Full, 0, true, P::Raytrace_Raymarch_Combustion_SOIT},
        {Raymarch_Kind::Full, 1, true, P::Raytrace_Raymarch_Colored_Smoke_SOIT},
        {Raymarch_Kind::Lightweight, 0, false, P::Raytrace_Raymarch_LW_Combustion},
        {Raymarch_Kind::Lightweight, 1, false, P::Raytrace_Raymarch_LW_Colored_Smoke},
        {Raymarch_Kind::Lightweight, 0, true, P::Raytrace_Raymarch_LW_Combustion_SOIT},
        {Raymarch_Kind::Lightweight, 1, true, P::Raytrace_Raymarch_LW_Colored_Smoke_SOIT},
        {Raymarch_Kind::Unlit, 0, false, P::Raytrace_Raymarch_Unlit_LW_Combustion},
        {Raymarch_Kind::Unlit, 1, true, P::Raytrace_Raymarch_Unlit_LW_Colored_Smoke},
        {Raymarch_Kind::Full, 2, false, P::Invalid},
        {Raymarch_Kind::Lightweight, -1, true, P::Invalid},
        {Raymarch_Kind::Unlit, 7, false, P::Invalid},
    };
    for (const Case& c : cases)
        EXPECT_EQ(raymarch_program(c.kind, c.mode, c.soit), c.expected)
            << int(c.kind) << " mode " << c.mode << " soit " << c.soit;
    // The numeric values are pinned too, so an enumerator added or moved ahead of these programs
    // fails here even though the choice above would still agree with itself.
    EXPECT_EQ(int(P::Raytrace_Raymarch_Combustion), 48);
    EXPECT_EQ(int(P::Raytrace_Raymarch_LW_Combustion), 56);
    EXPECT_EQ(int(P::Raytrace_Raymarch_Unlit_LW_Colored_Smoke), 61);
}

// Checks the two steps that turn an image size into dispatches: raymarch_area reduces the size for
// the checkerboard or the low-resolution pass, and raymarch_tiles cuts the result into pieces of
// at most 256 x 256, the last column and row keeping the remainder. A width of 300 gives 256 + 44.
TEST(Raymarch_Tiles, AreaAndTiles) {
    EXPECT_EQ(raymarch_tiles(raymarch_area({300, 70}, false, false)),
              (std::vector<Raymarch_Tile>{{{0, 0}, {256, 70}}, {{256, 0}, {44, 70}}}));
    // Integer halving of an odd width: one column of 256.
    EXPECT_EQ(raymarch_area({513, 10}, true, false), (Int2{256, 10}));
    // Half of 513 would be 256.5; the integer 256 fits one tile exactly, where rounding up to 257
    // would add a second tile one pixel wide.
    EXPECT_EQ(raymarch_tiles(raymarch_area({513, 10}, true, false)).size(), 1u);
    EXPECT_EQ(raymarch_area({1920, 1080}, false, true), (Int2{240, 135}));
    // The low-resolution flag divides by 8 and overrides the checkerboard flag: 1920 / 8 = 240 and
    // 1080 / 8 = 135 with either setting, not 120 columns.
    EXPECT_EQ(raymarch_area({1920, 1080}, true, true), (Int2{240, 135}));
    // Rows are the outer loop.
    EXPECT_EQ(raymarch_tiles({257, 257}),
              (std::vector<Raymarch_Tile>{
                  {{0, 0}, {256, 256}}, {{256, 0}, {1, 256}}, {{0, 256}, {256, 1}}, {{256, 256}, {1, 1}}}));
    // An area with a zero side gives no tiles at all, so nothing is dispatched for it. The next
    // case gets there by arithmetic: a 7 x 7 image divided by 8 is 0 x 0.
    EXPECT_TRUE(raymarch_tiles({0, 70}).empty());
    EXPECT_TRUE(raymarch_tiles(raymarch_area({7, 7}, false, true)).empty());
}

// The bands of a tile: as few as the pixel budget allows, whole multiples
// of 16 rows but the last, covering every row once.
TEST(Raymarch_Tiles, BandsOfATile) {
    using B = std::vector<Raymarch_Band>;
    struct Case {
        const char* what;
        Int2 tile;
        int64_t band_pixels;
        B bands;
    };
    // The expected bands follow from counting first and rounding second. For 168 x 136 with a
    // budget of 16384: 22848 pixels need 2 bands, 136 / 2 = 68 rows round up to 80, and 56 remain.
    // For 40 x 37 with 640: 1480 pixels need 3 bands, 13 rows round up to 16, leaving 5. Because
    // of the rounding a band may exceed the budget, as 256 x 3 with a budget of 1 shows: one band
    // of 768 pixels. A budget of 0 means no splitting.
    const Case cases[] = {
        {"no budget: the whole tile", {256, 256}, 0, B{{0, 256}}},
        {"a budget the tile fits", {256, 64}, 256 * 64, B{{0, 64}}},
        {"a full tile in four", {256, 256}, 256 * 64, B{{0, 64}, {64, 64}, {128, 64}, {192, 64}}},
        {"rows rounded up to 16", {168, 136}, 256 * 64, B{{0, 80}, {80, 56}}},
        {"the last band the rest", {40, 37}, 40 * 16, B{{0, 16}, {16, 16}, {32, 5}}},
        {"fewer rows than bands", {256, 3}, 1, B{{0, 3}}},
        {"empty", {44, 0}, 100, B{}},
    };
    for (const Case& c : cases) EXPECT_EQ(raymarch_bands(c.tile, c.band_pixels), c.bands) << c.what;
}

// Checks the second 32-bit word of an entry: depth 4 in byte 0, depth 5 in byte 1, then the 16-bit
// alpha with its high byte in byte 2 and its low byte in byte 3. So 0x12, 0x34 and 0xABCD give
// 0xCDAB3412, with the two alpha bytes swapped against plain little-endian order.
TEST(Soit_Entry, PackingPutsAlphaHighByteInByte2) {
    struct Case {
        int32_t d4, d5, alpha16;
        uint32_t expected;
    };
    // Besides the mixed pattern, each field is set alone so that a wrong shift shows up as a value
    // in the wrong byte. The last row sets every bit, which also makes the signed result negative;
    // the comparison therefore goes through uint32_t.
    const Case cases[] = {
        {0, 0, 0, 0x00000000u},
        {0x12, 0x34, 0xABCD, 0xCDAB3412u},
        {255, 0, 0, 0x000000FFu},
        {0, 255, 0, 0x0000FF00u},
        {0, 0, 0xFF00, 0x00FF0000u},
        {0, 0, 0x00FF, 0xFF000000u},
        {255, 255, 65535, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        int32_t v = soit_pack_second(c.d4, c.d5, c.alpha16);
        EXPECT_EQ(uint32_t(v), c.expected) << c.d4 << " " << c.d5 << " " << c.alpha16;
        // The first word holds depths 0 to 3 from the lowest byte up, so 0x04030201 must come back
        // as 1 at index 0 and 4 at index 3.
        Soit_Entry_Fields f = soit_unpack(0x04030201, v);
        EXPECT_EQ(f.alpha16, c.alpha16);
        EXPECT_EQ(f.depths[4], c.d4);
        EXPECT_EQ(f.depths[5], c.d5);
        EXPECT_EQ(f.depths[0], 1);
        EXPECT_EQ(f.depths[3], 4);
    }
    // Two words of all ones are the mark of a cleared entry. Alpha 65534 packs to 0xFEFFFFFF, a
    // single bit away from the mark, and must already count as a written entry.
    EXPECT_TRUE(soit_unpack(-1, -1).cleared);
    EXPECT_FALSE(soit_unpack(-1, soit_pack_second(255, 255, 65534)).cleared);
    // The buffer holds one entry per pixel followed by one per pixel of the image at an eighth of
    // its size: 2073600 + 32400 = 2106000 for this size.
    EXPECT_EQ(soit_entry_count(1920, 1080), 1920 * 1080 + 240 * 135);
}

// [SECTION] GPU fixture

constexpr int32_t volume_side = 16;
// Eight pixels a side repeat the 4 x 4 dither matrix twice in each direction and leave exactly one
// pixel at an eighth of the resolution, so the hand-over buffer has 64 + 1 entries.
constexpr int32_t image_side = 8;

// One density per z layer, shared by each voxel of that layer. The GPU volume and the CPU
// reference are both filled from the same Column, so the two sides can't drift apart in their
// input.
struct Column {
    std::vector<float> density = std::vector<float>(volume_side, 0.0f); // per z layer
};

// Fixture that puts the shared context into a known scene before each test: a 16^3 box centred on
// the origin, an orthographic camera at z -100, uniform light and a background without shapes. A
// test changes what it needs, uploads its voxels, and calls render(), which runs the pass and
// returns one pixel to compare with reference_march().
class Raymarch_Gl_Test : public Renderer_Gl_Test {
protected:
    void SetUp() override {
        Renderer_Gl_Test::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so it has to be
        // checked here before the context is used.
        if (HasFatalFailure()) return;
        Simulator_Context& c = ctx();
        // Programs stay in the shared context once built, so a later test finds is_ready set and
        // skips the compile. The entry is copied fresh from the program table before building, and
        // a build failure ends SetUp with the compiler's message.
        for (P p : {P::Raytrace_Raymarch_Combustion, P::Raytrace_Raymarch_Colored_Smoke,
                    P::Raytrace_Raymarch_LW_Combustion, P::Raytrace_Raymarch_LW_Colored_Smoke,
                    P::Raytrace_Raymarch_LW_Combustion_SOIT, P::Raytrace_Raymarch_Unlit_LW_Combustion,
                    P::Raytrace_Pre_Raymarch})
            if (!c.programs[size_t(p)].is_ready) {
                // The shared context compiles only the utility kernels.
                c.programs[size_t(p)] = make_program_table()[size_t(p)];
                ASSERT_TRUE(build_program(c, p)) << program_type_name(p) << "\n" << latest_compile_message();
            }
        // The grid has 16 cells a side, one world unit each with scaling 1, which is what lets the
        // CPU reference use layer numbers and distances interchangeably.
        for (N n : {N::Advection, N::Shadow, N::Mip0, N::Mip1, N::Velocity, N::Mip0_Adv})
            texture_change_size(c.textures, n, volume_side, volume_side, volume_side, MV_HERE);
        texture_change_size(c.textures, N::Render, image_side, image_side, 0, MV_HERE);
        // The accelerator texture has half the image's side, 4 x 4 for 8 x 8 pixels. Tests that
        // upload or read it rely on this size.
        texture_change_size(c.textures, N::Render_Accelerator, 4, 4, 0, MV_HERE);
        c.settings.image_size = {image_side, image_side};
        c.settings.upscaling = Upscaler_Setting::None;
        c.settings.opaque_upscale = 1.0;
        // The render chain and the shading block are reset to their defaults first, because the
        // context outlives a test and would otherwise carry over layers, flags or blend modes that
        // an earlier test set.
        c.settings.render_chain = {};
        Shading_Uniforms& s = c.settings.shading;
        s = {};
        s.cam_f = {0, 0, 1};
        s.cam_r = {1, 0, 0};
        s.cam_u = {0, 1, 0};
        // With the box centred on the origin, the shrunk entry lies at distance 0.5 - 8 + 100 =
        // 92.5 and the exit at 107.5. Many expected values below rest on these two distances.
        s.cam_pos = {0, 0, -100};
        s.use_orthographic = true;
        s.orthographic_width = 2;
        s.scaling = 1;
        // The reference calls in the tests mostly pass the same step of 2; a test that changes
        // this setting has to pass its own value to reference_march() as well.
        s.raymarch_step_len = 2;
        s.element_smoke_level = 1;
        s.element_flames_level = 1;
        s.element_fuel_level = 1;
        s.color_dense_smoke = {1, 1, 1, 1};
        s.smoke_coloring_source = 0;
        s.flames_masking_by_density = 0;
        s.flames_masking_by_flames = 0;
        // The depth range brackets the box, whose distances run from 92.5 to 107.5, so a hit
        // inside it never lands on a clamped end of the grey scale.
        s.depth_min = 90;
        s.depth_max = 110;
        // The three light channels differ so that a swapped or repeated channel shows. Zero
        // scattered light, zero velocity and an occupancy of 1 everywhere keep the other inputs
        // neutral, and the background distance of 100000 is above the limit that means no shape.
        fill_volume(N::Shadow, 0, {0.5f, 0.25f, 1.0f, 0.0f});
        fill_volume(N::Mip0, 0, {0, 0, 0, 0});
        fill_volume(N::Velocity, 0, {0, 0, 0, 0});
        fill_volume(N::Mip0_Adv, 0, {1, 1, 1, 1});
        fill_background(Vec4{0, 0, 0, 100000});
    }

    // Replaces the whole first mip level of one slot of a texture chain. The vector must hold four
    // floats for each texel of the chain's current size, since GL reads from the bare pointer and
    // checks no length; call texture_change_size first when the size changes. GL converts the
    // floats to the texture's own format.
    static void upload(N name, int64_t slot, const std::vector<float>& rgba) {
        const Texture_Swap_Chain& ch = ctx().textures[size_t(name)];
        GLenum target = gl_target(ch.target);
        glBindTexture(target, GLuint(get_texture_chain_handle(ch, slot)));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The chain's own target decides between the 3D and the 2D call, so volumes and images
        // share this helper.
        if (ch.target == Texture_Target::Texture_3D)
            glTexSubImage3D(target, 0, 0, 0, 0, GLsizei(ch.size[0]), GLsizei(ch.size[1]), GLsizei(ch.size[2]), GL_RGBA,
                            GL_FLOAT, rgba.data());
        else
            glTexSubImage2D(target, 0, 0, 0, GLsizei(ch.size[0]), GLsizei(ch.size[1]), GL_RGBA, GL_FLOAT, rgba.data());
        glBindTexture(target, 0);
    }

    // Gives every voxel the same four channels, which makes filtering and sample position
    // irrelevant for that volume.
    static void fill_volume(N name, int64_t slot, Vec4 v) {
        const size_t n = size_t(volume_side) * volume_side * volume_side;
        std::vector<float> data(n * 4);
        for (size_t i = 0; i < n; i++)
            for (size_t k = 0; k < 4; k++) data[i * 4 + k] = v[k];
        upload(name, slot, data);
    }

    // The voxel data: channel x = the column's density per z layer, the other
    // channels `rest`.
    static void fill_voxels(const Column& col, Vec3 rest) {
        // The size_t cast comes first so that the whole product is computed in size_t: 4096
        // voxels, 16384 floats.
        const size_t n = size_t(volume_side) * volume_side * volume_side;
        std::vector<float> data(n * 4);
        for (size_t i = 0; i < n; i++) {
            // Texels run x first, then y, then z, so a layer is 256 voxels long: voxel 1030 lies
            // in layer 4.
            size_t z = i / (volume_side * volume_side);
            data[i * 4 + 0] = col.density[z];
            data[i * 4 + 1] = rest[0];
            data[i * 4 + 2] = rest[1];
            data[i * 4 + 3] = rest[2];
        }
        // The march takes its voxels from slot 1 of this chain. The three other channels are
        // constant over the whole box, also where the density is zero.
        upload(N::Advection, 1, data);
    }

    // Slot 1 of Render is the input image of the pass, slot 0 its output. The first three channels
    // are the colour behind the volume, the fourth the distance of the shape at that pixel.
    static void fill_background(Vec4 v) {
        std::vector<float> data(size_t(image_side) * image_side * 4);
        for (size_t i = 0; i < data.size(); i++) data[i] = v[i % 4];
        upload(N::Render, 1, data);
    }

    // Bytes of a SOIT buffer for the test image, allocated when smaller.
    static int64_t ensure_soit_buffer() {
        Simulator_Context& c = ctx();
        // Two 32-bit words make 8 bytes per entry: 65 entries, 520 bytes for the 8 x 8 image.
        const int64_t bytes = soit_entry_count(image_side, image_side) * 8;
        // The buffer only grows here. glBufferData discards its contents, so a test that checks
        // untouched entries must write its own start values after this call, and the recorded size
        // has to follow the new allocation.
        if (c.soit_buffer_size < bytes) {
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, GLuint(c.soit_buffer));
            glBufferData(GL_SHADER_STORAGE_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
            c.soit_buffer_size = bytes;
        }
        return bytes;
    }

    // Arguments for a plain full-resolution pass: rays through pixel centres, and no background
    // mixed in, so that the result is the volume's colour alone. Tests change the returned copy.
    static Raymarch_Volume_Args args(P program) {
        Raymarch_Volume_Args a;
        a.program = program;
        a.image_size_full = {float(image_side), float(image_side)};
        a.camera_pixel_offset = {0.5f, 0.5f};
        a.composite_background = 0.0f;
        return a;
    }

    // Pixel (x, y) of Render slot 0 after the pass.
    static Vec4 render(const Raymarch_Volume_Args& a, int x = 3, int y = 4) {
        // A null pointer clears the texture to zeros. Tests that expect no write depend on it: a
        // pixel the pass leaves alone reads back as exactly 0 in all four channels.
        glClearTexImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(N::Render)], 0)), 0, GL_RGBA, GL_FLOAT,
                        nullptr);
        do_raymarch_volume(ctx(), a);
        std::vector<float> px(size_t(image_side) * image_side * 4);
        const Texture_Swap_Chain& ch = ctx().textures[size_t(N::Render)];
        get_texture_slot_data(ch, 0, std::span<uint8_t>(reinterpret_cast<uint8_t*>(px.data()), px.size() * 4),
                              Texture_Format::RGBA, Texture_Type::Float);
        // The image is read row by row, so the default pixel (3, 4) starts at float (4 * 8 + 3) *
        // 4 = 140.
        size_t i = (size_t(y) * image_side + size_t(x)) * 4;
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }
};

// [SECTION] CPU reference

// The density of the column at box depth z: linear between layer centres,
// zero beyond the volume (border addressing).
float column_at(const Column& col, float z) {
    // Position z = 0.5 reads half of layer 0 and half of layer 1, and z = 15.5 half of layer 15
    // and half of the zero border.
    float t = z; // texel space: (z + 0.5) / B * V - 0.5 with B = V
    // The floor matters for a negative position, which the dither can produce: at -0.25 it gives
    // layer -1 with a fraction of 0.75, hence three quarters of layer 0. A plain cast would
    // truncate to 0 and leave a negative fraction.
    int i = int(std::floor(t));
    float f = t - float(i);
    auto layer = [&](int k) { return k < 0 || k >= volume_side ? 0.0f : col.density[size_t(k)]; };
    return layer(i) * (1 - f) + layer(i + 1) * f;
}

// Result of the CPU march: the accumulated colour and opacity, the transmittance left at the end,
// and the camera distance of the first step end with visible density. The start value 10000 stands
// for no hit.
struct Reference {
    Vec4 colour{};
    float tau = 1;
    float first_hit = 10000;
};

// The march along +z from the box's shrunk entry (0.5) to its exit (15.5),
// the camera `camera_z` below the box centre, with a sample rule giving
// (rgb light x density, density) for combustion (plain accumulation) or the
// transmittance-weighted rule of coloured smoke. `offset` shifts the data
// samples along the ray (the dither offset); `first_light`, when given, lights
// the first sample (the march's later samples may be dimmed by occlusion).
Reference reference_march(const Column& col, Vec3 light, float step, float max_distance, bool colored_smoke,
                          float camera_z = -100.0f, float offset = 0.0f, const Vec3* first_light = nullptr) {
    // The ray is marched half a unit inside each face of the box, 15 units in all.
    const float entry = 0.5f, exit = float(volume_side) - 0.5f;
    const float centre = float(volume_side) / 2;
    auto lit_sample = [&](float z, Vec3 l) {
        // Only the data lookup is shifted. The position used for step lengths, the exit and the
        // distance stays unshifted, so a dithered march takes the same steps over displaced
        // samples.
        float d = column_at(col, z + offset);
        // Coloured smoke carries its colour unweighted by density.
        float w = colored_smoke ? 1.0f : std::clamp(d, 0.0f, 1.0f);
        return Vec4{l[0] * w, l[1] * w, l[2] * w, std::clamp(d, 0.0f, 1.0f)};
    };
    auto sample = [&](float z) { return lit_sample(z, light); };
    Reference r;
    float z = entry;
    // The sample at the entry is the start value of the first step. It may have a light of its
    // own, because the tests with scattered light or occlusion expect those terms to begin with
    // the second sample.
    Vec4 prev = lit_sample(z, first_light ? *first_light : light);
    Vec4& c = r.colour;
    for (;;) {
        float dist = z - centre - camera_z;
        // The march ends past the exit, beyond the distance limit, or once the opacity is
        // practically full. The test comes before the step and a step is not shortened at the
        // exit: with step 2 the positions run 0.5, 2.5 up to 14.5, and the last step ends at 16.5,
        // outside the box.
        if (z - entry >= exit - entry || dist > max_distance || c[3] >= 0.9999f) break;
        // A step is cut to what is left before the distance limit but is at least 0.1, which also
        // guarantees progress. With a limit of 96 the distances are 92.5, 94.5 and 96; 96 is not
        // beyond the limit, so one more step of 0.1 follows and the march stops at 96.1.
        float h = std::max(0.1f, std::min(step, max_distance - dist));
        float mid = z + h / 2, end = z + h;
        // Both middle stages use the same midpoint sample, and the end sample becomes the start of
        // the next step, so each step needs two new samples for its four stages.
        Vec4 s2 = sample(mid), s3 = sample(end);
        Vec4 k1, k2, k3, k4, dc;
        // Fourth-order Runge-Kutta on dc/dz = sample * (1 - opacity). Each stage has a loop of its
        // own because all four channels need the opacity channel of the stage before, index 3,
        // which must be finished first.
        for (int i = 0; i < 4; i++) k1[i] = prev[i] * (1 - c[3]);
        for (int i = 0; i < 4; i++) k2[i] = s2[i] * (1 - (c[3] + 0.5f * h * k1[3]));
        for (int i = 0; i < 4; i++) k3[i] = s2[i] * (1 - (c[3] + 0.5f * h * k2[3]));
        for (int i = 0; i < 4; i++) k4[i] = s3[i] * (1 - (c[3] + h * k3[3]));
        // Traced for a density of 0.125 and a step of 2 from zero opacity: the stages give 0.125,
        // 0.1094, 0.1113 and 0.0972, and their weighted sum 0.2212, the same to four places as 1 -
        // exp(-0.25).
        for (int i = 0; i < 4; i++) dc[i] = h / 6 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
        // The transmittance is reduced before the colour is added, so the coloured smoke rule
        // below weights a step by what is left behind it, not in front of it.
        r.tau *= 1 - dc[3];
        if (colored_smoke) {
            // Only the three colour channels are accumulated here. The opacity stays 0 through the
            // whole march, so each step starts unattenuated, the opacity stop above does not
            // trigger, and the dimming comes from the transmittance alone. The division is by the
            // nominal step, not by the shortened one.
            for (int i = 0; i < 3; i++) c[i] += dc[i] * dc[3] * r.tau / step;
        } else {
            for (int i = 0; i < 4; i++) c[i] += dc[i];
        }
        // Only step ends are tested, not midpoints or the entry, so the recorded distance is
        // quantised to the step. The equality test keeps the first hit and ignores later ones.
        if (r.first_hit == 10000 && column_at(col, end + offset) > 0.0025f) r.first_hit = end - centre - camera_z;
        prev = s3;
        z = end;
    }
    // For coloured smoke the opacity was left at 0 during the march and is derived here from the
    // transmittance.
    if (colored_smoke) c[3] = 1 - r.tau;
    for (int i = 0; i < 3; i++) c[i] = std::clamp(c[i], 0.0f, 1000.0f);
    c[3] = std::clamp(c[3], 0.0f, 1.0f);
    return r;
}

// A column with constant density from layer z0 to z1, both included, and zero elsewhere. The
// bounds have to lie within 0 to 15; they are used as indices directly.
Column slab(int z0, int z1, float density) {
    Column c;
    for (int z = z0; z <= z1; z++) c.density[size_t(z)] = density;
    return c;
}

// Compares the channels one by one and reports each that is off, naming the case. A tolerance of 0
// demands exact equality, which the tests for unwritten pixels use.
void expect_near4(Vec4 got, Vec4 want, float tol, const char* what) {
    for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], want[i], tol) << what << " channel " << i;
}

// [SECTION] Final colour

TEST_F(Raymarch_Gl_Test, ConstantSlabMatchesRungeKuttaReference) {
    // The same values SetUp writes into the lighting volume; the reference has no other way to
    // know them.
    const Vec3 light{0.5f, 0.25f, 1.0f};
    struct Case {
        const char* what;
        Column column;
        float step;
    };
    const Case cases[] = {
        {"whole column, step 2", slab(0, 15, 0.125f), 2.0f},
        {"slab z 4..11, step 1", slab(4, 11, 0.25f), 1.0f},
        {"dense slab, step 0.5", slab(6, 9, 1.0f), 0.5f},
    };
    for (const Case& c : cases) {
        fill_voxels(c.column, {0, 0, 0});
        ctx().settings.shading.raymarch_step_len = c.step;
        // A limit of 1e9 is far beyond the box and stands for a ray that no shape cuts off.
        Reference ref = reference_march(c.column, light, c.step, 1e9f, false);
        Vec4 got = render(args(P::Raytrace_Raymarch_LW_Combustion));
        // Not an edge pixel: the stored alpha carries the +1.5 marker.
        Vec4 want = ref.colour;
        // The opacity lies in 0..1, so a marked alpha lies in 1.5..2.5 and can't be mistaken for
        // an unmarked one. Many expected values below add 1.5 for this reason.
        want[3] += 1.5f;
        EXPECT_GT(ref.colour[3], 0.3f) << c.what;
        expect_near4(got, want, 0.01f, c.what);
    }
}

// For coloured smoke the three channels beside the density are the smoke's own colour. The light
// reaching the camera is the lighting volume times that colour, here 0.4, 0.1 and 0.2, and the
// lightweight and the full program must agree on it.
TEST_F(Raymarch_Gl_Test, ColoredSmokeAlphaIsOneMinusTransmittance) {
    const Column col = slab(3, 12, 0.2f);
    fill_voxels(col, {0.8f, 0.4f, 0.2f});
    Reference ref = reference_march(col, {0.5f * 0.8f, 0.25f * 0.4f, 1.0f * 0.2f}, 2.0f, 1e9f, true);
    for (P p : {P::Raytrace_Raymarch_LW_Colored_Smoke, P::Raytrace_Raymarch_Colored_Smoke}) {
        Vec4 got = render(args(p));
        Vec4 want = ref.colour;
        want[3] += 1.5f;
        expect_near4(got, want, 0.01f, program_type_name(p));
    }
}

// Goes through the cases in which the ray sees something other than the whole volume: no box at
// all, a shape that cuts the march short, and a background distance that means no shape. The
// settings carry over from step to step, so the order of the blocks matters.
TEST_F(Raymarch_Gl_Test, MissesShapesAndBackground) {
    fill_voxels(slab(0, 15, 0.125f), {0, 0, 0});
    // A camera beside the box: transparent black, or grey while masking is shown.
    ctx().settings.shading.cam_pos = {40, 0, -100};
    expect_near4(render(args(P::Raytrace_Raymarch_LW_Combustion)), {0, 0, 0, 1.5f}, 1e-5f, "miss");
    Raymarch_Volume_Args masking = args(P::Raytrace_Raymarch_LW_Combustion);
    masking.show_masking = true;
    // The grey of 0.6 comes with an opacity of 0.6, stored as 0.6 + 1.5 = 2.1.
    expect_near4(render(masking), {0.6f, 0.6f, 0.6f, 2.1f}, 1e-5f, "miss with masking");
    // The background shows through where the volume is missed.
    fill_background({0.2f, 0.3f, 0.4f, 100000});
    Raymarch_Volume_Args bg = args(P::Raytrace_Raymarch_LW_Combustion);
    bg.composite_background = 1.0f;
    expect_near4(render(bg), {0.2f, 0.3f, 0.4f, 1.5f}, 1e-5f, "background");

    // A shape at distance 96 ends the march 3.5 units into the box and covers
    // what lies behind; alpha above 50000 means no shape.
    ctx().settings.shading.cam_pos = {0, 0, -100};
    ctx().settings.shading.show_shapes = true;
    const Column col = slab(0, 15, 0.125f);
    fill_background({0.2f, 0.3f, 0.4f, 96.0f});
    // The limit of 96 makes the reference take steps of 2, 1.5 and 0.1 and stop shortly behind the
    // shape.
    Reference ref = reference_march(col, {0.5f, 0.25f, 1.0f}, 2.0f, 96.0f, false);
    Vec4 got = render(args(P::Raytrace_Raymarch_LW_Combustion));
    const float a = ref.colour[3];
    // The volume's colour is already weighted by its opacity, so the background only gets the
    // factor 1 - a. The shape makes the pixel opaque: alpha is 1 + 1.5.
    Vec4 want{0.2f * (1 - a) + ref.colour[0], 0.3f * (1 - a) + ref.colour[1], 0.4f * (1 - a) + ref.colour[2], 2.5f};
    expect_near4(got, want, 0.01f, "shape cut-off");
    Reference full = reference_march(col, {0.5f, 0.25f, 1.0f}, 2.0f, 1e9f, false);
    // Without a clear difference between the cut and the full march, a shader that ignored the
    // shape could pass within the tolerance.
    EXPECT_LT(a, full.colour[3] - 0.2f);
    // The colour stays out of the expected value because args() sets the background blend to 0; at
    // 60000 the shape neither covers nor shortens anything.
    fill_background({0.2f, 0.3f, 0.4f, 60000.0f});
    Vec4 no_shape = render(args(P::Raytrace_Raymarch_LW_Combustion));
    expect_near4(no_shape, {full.colour[0], full.colour[1], full.colour[2], full.colour[3] + 1.5f}, 0.01f, "no shape");
}

// With shape antialiasing on, a pixel at a shape's outline keeps its alpha in 0..1, while other
// pixels get the +1.5. The difference is what tells the two kinds of pixel apart in the stored
// image.
TEST_F(Raymarch_Gl_Test, EdgeFlagLeavesAlphaUnmarked) {
    fill_voxels(slab(0, 15, 0.125f), {0, 0, 0});
    ctx().settings.render_chain.shape_fxaa = true;
    // A shape edge beside pixel 3: left half shape, right half none.
    std::vector<float> data(size_t(image_side) * image_side * 4);
    for (int i = 0; i < image_side * image_side; i++) {
        // Columns 0 to 3 have a shape at distance 50 and columns 4 to 7 none. Pixel 3 touches the
        // change, while pixel 6 has neighbours of its own kind on both sides.
        data[size_t(i) * 4 + 3] = (i % image_side) < 4 ? 50.0f : 100000.0f;
    }
    upload(N::Render, 1, data);
    Vec4 edge = render(args(P::Raytrace_Raymarch_LW_Combustion), 3, 4);
    Vec4 inside = render(args(P::Raytrace_Raymarch_LW_Combustion), 6, 4);
    EXPECT_LE(edge[3], 1.0f);
    EXPECT_GE(inside[3], 1.5f);
    EXPECT_LE(inside[3], 2.5f);
}

TEST_F(Raymarch_Gl_Test, UnlitIgnoresTheLightingVolume) {
    const Column col = slab(0, 15, 0.125f);
    fill_voxels(col, {0, 0, 0});
    // With the lighting volume at zero and no scattered light, the lit program can only return
    // black, so any colour in the unlit image must come from its own rule.
    fill_volume(N::Shadow, 0, {0, 0, 0, 0});
    Vec4 lit = render(args(P::Raytrace_Raymarch_LW_Combustion));
    Vec4 unlit = render(args(P::Raytrace_Raymarch_Unlit_LW_Combustion));
    EXPECT_NEAR(lit[0], 0.0f, 1e-6f);
    // Self-lit smoke: grey, no edge marker, the same opacity as the lit march
    // up to the one-sample-per-step rule.
    EXPECT_GT(unlit[0], 0.01f);
    EXPECT_NEAR(unlit[0], unlit[1], 1e-5f);
    EXPECT_LE(unlit[3], 1.0f);
    // The lit alpha carries the marker and the unlit one does not, so 1.5 is taken off before the
    // two opacities are compared.
    EXPECT_NEAR(unlit[3], lit[3] - 1.5f, 0.01f);
}

TEST_F(Raymarch_Gl_Test, EmptySpaceSkipChangesNothingWhereTheMaskIsEmpty) {
    // Smoke from layer 8 on, the occupancy mask from layer 7 on: the skipped
    // steps lie where the data is zero, so the image must not change.
    fill_voxels(slab(8, 15, 0.25f), {0, 0, 0});
    const size_t n = size_t(volume_side) * volume_side * volume_side;
    std::vector<float> occ(n * 4, 0.0f);
    // The mask starts one layer before the smoke because linear filtering spreads the smoke's
    // density down to just above layer 7. A mask starting at layer 8 would leave no margin for
    // that blend.
    for (size_t i = 0; i < n; i++) occ[i * 4] = i / (volume_side * volume_side) >= 7 ? 1.0f : 0.0f;
    upload(N::Mip0_Adv, 0, occ);
    Shading_Uniforms& s = ctx().settings.shading;
    // Returns the whole image instead of one pixel, since under perspective each ray crosses the
    // mask's border at a different place.
    auto image = [&](P program) {
        glClearTexImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(N::Render)], 0)), 0, GL_RGBA, GL_FLOAT,
                        nullptr);
        do_raymarch_volume(ctx(), args(program));
        std::vector<float> px(size_t(image_side) * image_side * 4);
        get_texture_slot_data(ctx().textures[size_t(N::Render)], 0,
                              std::span<uint8_t>(reinterpret_cast<uint8_t*>(px.data()), px.size() * 4),
                              Texture_Format::RGBA, Texture_Type::Float);
        return px;
    };
    // The orthographic rays run straight along z in whole steps. The perspective camera adds
    // slanted rays and a step of 0.7, so the sample positions no longer line up with the layers.
    for (bool perspective : {false, true}) {
        s.use_orthographic = !perspective;
        s.cam_pos = perspective ? Vec3{0.5f, 0.25f, -20.0f} : Vec3{0, 0, -100};
        s.cam_r = perspective ? Vec3{0.4f, 0, 0} : Vec3{1, 0, 0};
        s.cam_u = perspective ? Vec3{0, 0.4f, 0} : Vec3{0, 1, 0};
        s.raymarch_step_len = perspective ? 0.7f : 1.0f;
        for (P p : {P::Raytrace_Raymarch_LW_Combustion, P::Raytrace_Raymarch_Combustion,
                    P::Raytrace_Raymarch_Unlit_LW_Combustion}) {
            s.raymarch_accelerator_mip = false;
            std::vector<float> marched = image(p);
            s.raymarch_accelerator_mip = true;
            std::vector<float> skipped = image(p);
            float worst = 0, alpha = 0;
            // The largest difference over all pixels and channels counts, so a single pixel that
            // skipped too far is enough to fail.
            for (size_t i = 0; i < marched.size(); i++) worst = std::max(worst, std::abs(marched[i] - skipped[i]));
            for (size_t i = 3; i < marched.size(); i += 4) alpha = std::max(alpha, marched[i]);
            EXPECT_LE(worst, 1e-5f) << program_type_name(p) << (perspective ? " perspective" : " orthographic");
            EXPECT_GT(alpha, 0.2f) << program_type_name(p);
        }
    }
}

// [SECTION] Capture layers

TEST_F(Raymarch_Gl_Test, CaptureLayerMissValues) {
    // Each capture layer has its own value for a ray that misses the box, and these are checked to
    // 1e-4 with the full program.
    Shading_Uniforms& s = ctx().settings.shading;
    fill_voxels(slab(0, 15, 0.125f), {0, 0, 0});
    s.cam_pos = {40, 0, -100}; // misses the box
    struct Case {
        const char* what;
        int32_t layer;
        float depth_min, depth_max;
        Vec4 want;
    };
    // The depth rows fit a very large distance put through 1 - clamp((d - min) / (max - min)).
    // With 90..110 the quotient clamps to 1 and gives black; with 110..90 the divisor is negative,
    // the quotient clamps to 0 and the result is white. For motion, 0.5 in the first two channels
    // means no movement, and its alpha stays far below the marker.
    const Case cases[] = {
        {"motion", 15, 90, 110, {0.5f, 0.5f, 0.0f, 0.00101f}},
        {"depth", 17, 90, 110, {0, 0, 0, 2.5f}},
        {"depth, empty range", 17, 100, 100, {0, 0, 0, 2.5f}},
        {"depth, reversed range", 17, 110, 90, {1, 1, 1, 2.5f}},
        {"derivative normal", 22, 90, 110, {0.5f, 0.5f, 1.0f, 2.5f}},
        {"normal", 21, 90, 110, {1, 1, 1, 1.5f}},
    };
    for (const Case& c : cases) {
        s.render_layer = c.layer;
        s.depth_min = c.depth_min;
        s.depth_max = c.depth_max;
        Vec4 got = render(args(P::Raytrace_Raymarch_Combustion));
        // Rounds to three decimals, because the normalised component may differ from 1 by more
        // than the tolerance of 1e-4.
        if (c.layer == 22) got[2] = std::round(got[2] * 1000) / 1000; // normalised (0,0,1) after 2x-1
        expect_near4(got, c.want, 1e-4f, c.what);
    }
}

TEST_F(Raymarch_Gl_Test, DepthLayerAndAcceleratorMiss) {
    Shading_Uniforms& s = ctx().settings.shading;
    // With step 2 the step ends are 2.5, 4.5 and 6.5. The density is still zero at 4.5, between
    // layers 4 and 5, so the first hit falls at 6.5.
    const Column col = slab(6, 15, 0.5f);
    fill_voxels(col, {0, 0, 0});
    s.render_layer = 17;
    s.depth_min = 90;
    s.depth_max = 110;
    Reference ref = reference_march(col, {0.5f, 0.25f, 1.0f}, 2.0f, 1e9f, false);
    // Without a hit the distance would still be 10000 and the expected grey below would mean
    // nothing.
    ASSERT_LT(ref.first_hit, 10000.0f);
    // The hit at 6.5 has distance 98.5, so t = 8.5 / 20 = 0.425 and the expected grey is 0.575:
    // near is bright, far is dark.
    const float t = (ref.first_hit - 90.0f) / 20.0f;
    Vec4 got = render(args(P::Raytrace_Raymarch_Combustion));
    expect_near4(got, {1 - t, 1 - t, 1 - t, 2.5f}, 0.01f, "depth");
    // Nothing above the threshold: the colour of a distance of 10000, clamped.
    fill_voxels(Column{}, {0, 0, 0});
    expect_near4(render(args(P::Raytrace_Raymarch_Combustion)), {0, 0, 0, 2.5f}, 1e-4f, "empty");

    // Accelerator miss (all taps at 1e6): black for a proper range, white when
    // the range is empty (the box miss gives black there).
    s.raymarch_accelerator = true;
    // Sixteen texels with four floats each, all at the value the pre-pass stores when it finds
    // nothing. The voxels were emptied just before, but with the accelerator on the miss is
    // decided by this texture.
    std::vector<float> acc(4 * 4 * 4, 1e6f);
    upload(N::Render_Accelerator, 0, acc);
    expect_near4(render(args(P::Raytrace_Raymarch_Combustion)), {0, 0, 0, 2.5f}, 1e-4f, "accelerator miss");
    // This is where the two kinds of miss part: an empty range gives black when the ray misses the
    // box and white when the accelerator reports the miss.
    s.depth_min = s.depth_max = 100;
    expect_near4(render(args(P::Raytrace_Raymarch_Combustion)), {1, 1, 1, 2.5f}, 1e-4f, "accelerator miss, empty range");
    s.render_layer = 15;
    Vec4 motion = render(args(P::Raytrace_Raymarch_Combustion));
    // The alpha of 0.00001 differs from the 0.00101 of a box miss, and the tolerance of 1e-5 is
    // narrow enough to tell one from the other.
    expect_near4(motion, {0.5f, 0.5f, 0, 0.00001f}, 1e-5f, "motion, accelerator miss");
}

TEST_F(Raymarch_Gl_Test, CaptureLayersOnASlab) {
    Shading_Uniforms& s = ctx().settings.shading;
    const Column col = slab(4, 11, 0.25f);
    // A range of 0..1 leaves the density unchanged by the remap, so the layer can be compared with
    // the reference's opacity directly. The temperature range of 0..2 holds the temperature of 1
    // in its middle.
    s.smoke_range_min = 0;
    s.smoke_range_max = 1;
    s.temperature_range_min = 0;
    s.temperature_range_max = 2;
    // Combustion data: temperature 1, fuel 0, flames 0.5.
    fill_voxels(col, {1.0f, 0.0f, 0.5f});
    Reference ref = reference_march(col, {1, 1, 1}, 2.0f, 1e9f, false);

    s.render_layer = 18; // density, remapped grey, alpha 1
    Vec4 density = render(args(P::Raytrace_Raymarch_Combustion));
    EXPECT_NEAR(density[0], ref.colour[3], 0.02f);
    EXPECT_NEAR(density[3], 2.5f, 1e-5f);

    s.render_layer = 19; // temperature: black for coloured smoke
    // The coloured smoke program has a colour where combustion data has temperature, fuel and
    // flames, so its temperature and flames captures are black although the same voxels are bound.
    EXPECT_NEAR(render(args(P::Raytrace_Raymarch_Colored_Smoke))[0], 0.0f, 1e-6f);
    EXPECT_GT(render(args(P::Raytrace_Raymarch_Combustion))[0], 0.0f);
    s.render_layer = 20; // flames: black for coloured smoke
    EXPECT_NEAR(render(args(P::Raytrace_Raymarch_Colored_Smoke))[0], 0.0f, 1e-6f);

    // Motion: a velocity along the camera's right gives red above 0.5, and
    // never the edge marker.
    fill_volume(N::Velocity, 0, {1.0f, 0.0f, 0.0f, 0.0f});
    s.render_layer = 15;
    // The velocity points along +x, which is the camera's right, so the first channel rises above
    // the neutral 0.5 while the second stays there.
    Vec4 motion = render(args(P::Raytrace_Raymarch_Combustion));
    EXPECT_GT(motion[0], 0.5f);
    EXPECT_NEAR(motion[1], 0.5f, 1e-3f);
    EXPECT_LE(motion[3], 1.0f);

    // A normal capture with fuel everywhere is driven to black, alpha 1.
    fill_voxels(col, {1.0f, 1.0f, 0.0f});
    s.render_layer = 21;
    Vec4 normal = render(args(P::Raytrace_Raymarch_Combustion));
    expect_near4(normal, {0, 0, 0, 2.5f}, 0.02f, "normal with fuel");
}

// One slab, seen through the layers whose expected values can be written with two references: the
// slab under the scene's light and the slab under white light. Both have the same opacity a.
TEST_F(Raymarch_Gl_Test, AlphaShadowAlbedoAndSixPointLayers) {
    Shading_Uniforms& s = ctx().settings.shading;
    const Column col = slab(4, 11, 0.25f);
    fill_voxels(col, {0, 0, 0});
    const Reference lit = reference_march(col, {0.5f, 0.25f, 1.0f}, 2.0f, 1e9f, false);
    const Reference white = reference_march(col, {1, 1, 1}, 2.0f, 1e9f, false);
    const Vec4 c = lit.colour, w = white.colour;
    const float a = c[3];
    ASSERT_GT(a, 0.3f);
    struct Case {
        const char* what;
        int32_t layer;
        float invert_alpha;
        bool black_background;
        Vec4 want;
    };
    // Light is constant along the ray, so the accumulated colour is the light times the opacity.
    // Dividing by the opacity gives back (0.5, 0.25, 1), which the six-point layer shows, while
    // the black-background variant keeps the product. The shadow layer is one minus the product,
    // per channel.
    const Case cases[] = {
        {"render alpha", 6, 0, false, {a, a, a, 2.5f}},
        {"render alpha, inverted", 6, 1, false, {1 - a, 1 - a, 1 - a, 2.5f}},
        {"shapes alpha", 14, 0, false, {a, a, a, 2.5f}},
        {"shapes shadow", 13, 0, false, {1 - c[0], 1 - c[1], 1 - c[2], a + 1.5f}},
        {"albedo: the colour under white light", 16, 0, false, {w[0], w[1], w[2], w[3] + 1.5f}},
        {"six-point: the light's colour", 23, 0, false, {0.5f, 0.25f, 1.0f, a + 1.5f}},
        {"six-point on black: premultiplied", 24, 0, true, {c[0], c[1], c[2], a + 1.5f}},
    };
    // Set once for all cases; the per-call argument is what differs between them, so the first six
    // rows also show that the setting alone does not blacken their result.
    ctx().settings.render_chain.six_points_black_background = true;
    for (const Case& k : cases) {
        s.render_layer = k.layer;
        Raymarch_Volume_Args ra = args(P::Raytrace_Raymarch_Combustion);
        ra.invert_alpha = k.invert_alpha;
        ra.six_points_background = k.black_background;
        expect_near4(render(ra), k.want, 0.01f, k.what);
    }
}

TEST_F(Raymarch_Gl_Test, DerivativeNormalFollowsTheDensityGradient) {
    // Density rising (falling) along +x in layers 4..11: the normal leans
    // toward -x (+x), and not at all along y.
    Shading_Uniforms& s = ctx().settings.shading;
    s.render_layer = 22;
    // Scale of the finest normal term. The expected lean below depends on it as well as on the
    // gradient, so the two have to be changed together.
    s.derivative_normal_high = 0.1f;
    const size_t n = size_t(volume_side) * volume_side * volume_side;
    for (bool rising : {true, false}) {
        std::vector<float> data(n * 4, 0.0f);
        for (size_t i = 0; i < n; i++) {
            const size_t x = i % volume_side, z = i / (volume_side * volume_side);
            // The density changes by 0.05 per voxel and runs from 0 to 0.75 across the box, in one
            // direction or the other. It doesn't depend on y, which is why the second channel must
            // stay at 0.5.
            if (z >= 4 && z <= 11) data[i * 4] = 0.05f * float(rising ? x : volume_side - 1 - x);
        }
        upload(N::Advection, 1, data);
        Vec4 got = render(args(P::Raytrace_Raymarch_Combustion));
        // Pixel 3's ray meets a density of about 0.39 either way: a lean of
        // about 0.2 after the remap 0.5 + 0.5 x.
        if (rising) {
            // The windows lie on opposite sides of 0.5, so a normal with the wrong sign fails in
            // both directions of the gradient, and a missing or doubled lean falls outside them.
            EXPECT_LT(got[0], 0.4f);
            EXPECT_GT(got[0], 0.2f);
        } else {
            EXPECT_GT(got[0], 0.6f);
            EXPECT_LT(got[0], 0.8f);
        }
        EXPECT_NEAR(got[1], 0.5f, 1e-3f) << rising;
        EXPECT_GT(got[2], 0.8f) << rising;
        EXPECT_NEAR(got[3], 2.5f, 1e-5f) << rising;
    }
}

// Checks how masking changes two layers of the full program. On the combined layer a masked pixel
// falls back to the march without scattered light; on the emissive layer, which shows scattered
// light alone, nothing is left but the opacity.
TEST_F(Raymarch_Gl_Test, FullProgramMaskingTurnsToTheUnlitColourOrToBlack) {
    // Scattered light E = 0.2 with gain 10^0.30103 - 1 = 1 lights the smoke
    // beside the lighting volume's L; the masking term r is 1 here (no
    // occlusion in the lighting volume, reference far above it).
    Shading_Uniforms& s = ctx().settings.shading;
    const Column col = slab(4, 11, 0.25f);
    fill_voxels(col, {0, 0, 0});
    // Scattered light sits in the last three channels of this volume; the first is not part of its
    // colour.
    fill_volume(N::Mip0, 0, {0, 0.2f, 0.2f, 0.2f});
    s.scattering_intensity = 0.30103f;
    s.masking_intensity = 1;
    s.masking_ramp = 1;
    s.masking_reference = 1;
    s.masking_width = 0.5f;
    const Vec3 L{0.5f, 0.25f, 1.0f}, E{0.2f, 0.2f, 0.2f};
    const Vec3 LE{L[0] + E[0], L[1] + E[1], L[2] + E[2]};
    // The first sample of a march has no scattered light.
    const Vec4 combined = reference_march(col, LE, 2.0f, 1e9f, false, -100.0f, 0.0f, &L).colour;
    const Vec4 unlit = reference_march(col, L, 2.0f, 1e9f, false).colour;
    const Vec3 none{0, 0, 0};
    const Vec4 emissive = reference_march(col, E, 2.0f, 1e9f, false, -100.0f, 0.0f, &none).colour;
    struct Case {
        const char* what;
        int32_t layer;
        bool masking;
        Vec4 want;
    };
    const Case cases[] = {
        {"combined", 0, false, combined},
        {"combined, masked: the unlit colour", 0, true, unlit},
        {"emissive: scattered light only", 3, false, emissive},
        {"emissive, masked: black", 3, true, {0, 0, 0, emissive[3]}},
    };
    // Makes sure that scattered light shifts the colour by more than the tolerance of 0.01;
    // otherwise the masked and the unmasked case could not be told apart.
    ASSERT_GT(combined[0] - unlit[0], 0.02f);
    for (const Case& k : cases) {
        s.render_layer = k.layer;
        s.masking_active = k.masking;
        Vec4 want = k.want;
        want[3] += 1.5f;
        expect_near4(render(args(P::Raytrace_Raymarch_Combustion)), want, 0.01f, k.what);
    }
}

TEST_F(Raymarch_Gl_Test, AmbientOcclusionDimsEveryStepAfterTheFirst) {
    // Occlusion far beyond the limit: both factors fall to the soft maximum
    // of 0 and 0, 0.1 ln 2; the first sample of the march is not occluded.
    Shading_Uniforms& s = ctx().settings.shading;
    const Column col = slab(0, 15, 0.125f);
    fill_voxels(col, {0, 0, 0});
    s.ao_active = true;
    s.ao_radius = 1;
    s.ao_intensity_em = {1000, 1000, 1000};
    s.ao_intensity_dl = {1000, 1000, 1000};
    s.ao_max_attenuation_em = s.ao_max_attenuation_dl = 1;
    // The soft maximum of two zeros with sharpness 0.1 is 0.1 * ln(1 + 1), about 0.069, so even
    // full occlusion leaves about 7 percent of the light.
    const float k = 0.1f * std::log(2.0f);
    const Vec3 L{0.5f, 0.25f, 1.0f}, dim{0.5f * k, 0.25f * k, 1.0f * k};
    // Occlusion dims the light and not the density: the opacity in the expected value is that of
    // the unoccluded march.
    Vec4 want = reference_march(col, dim, 2.0f, 1e9f, false, -100.0f, 0.0f, &L).colour;
    want[3] += 1.5f;
    // The tolerance is half the usual one because the dimmed colours are small and a relative
    // error would hide more easily.
    expect_near4(render(args(P::Raytrace_Raymarch_LW_Combustion)), want, 0.005f, "occluded");
}

TEST_F(Raymarch_Gl_Test, DitherShiftsTheSamplesByTheOrderedMatrix) {
    Shading_Uniforms& s = ctx().settings.shading;
    // Smoke from the entry on: a shift into the box leaves part of it unseen.
    const Column col = slab(0, 7, 0.1f);
    fill_voxels(col, {0, 0, 0});
    s.raymarch_dithering = true;
    s.raymarch_dithering_intensity = 1.5f;
    const float M[4][4] = {{0, 12, 3, 15}, {8, 4, 11, 7}, {2, 14, 1, 13}, {10, 6, 9, 5}};
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{2, 5}, std::pair{7, 3}}) {
        // The matrix entry becomes a shift in world units around zero. Pixel (0, 0) has entry 0
        // and gets -0.75, pixel (1, 0) has 12 and gets 0.375, and pixel (7, 3) wraps to row 3,
        // column 3 with entry 5 and gets -0.28125. Row is y and column is x.
        const float o = (M[y % 4][x % 4] / 16.0f - 0.5f) * 1.5f;
        Vec4 want = reference_march(col, {0.5f, 0.25f, 1.0f}, 2.0f, 1e9f, false, -100.0f, o).colour;
        want[3] += 1.5f;
        expect_near4(render(args(P::Raytrace_Raymarch_LW_Combustion), x, y), want, 0.01f,
                     ("pixel " + std::to_string(x) + "," + std::to_string(y)).c_str());
    }
    // The smallest and the largest threshold give images the tolerance tells apart.
    Vec4 a = render(args(P::Raytrace_Raymarch_LW_Combustion), 0, 0);
    Vec4 b = render(args(P::Raytrace_Raymarch_LW_Combustion), 3, 0);
    EXPECT_GT(std::abs(a[3] - b[3]), 0.03f);
}

TEST_F(Raymarch_Gl_Test, CheckerboardWritesEveryOtherColumnByRowAndFrame) {
    Shading_Uniforms& s = ctx().settings.shading;
    const Column col = slab(0, 15, 0.125f);
    fill_voxels(col, {0, 0, 0});
    // The setting and the argument of the pass are both needed: one is part of the shading block,
    // the other of the call.
    s.checkerboard_rendering = true;
    Vec4 want = reference_march(col, {0.5f, 0.25f, 1.0f}, 2.0f, 1e9f, false).colour;
    want[3] += 1.5f;
    Raymarch_Volume_Args a = args(P::Raytrace_Raymarch_LW_Combustion);
    a.checkerboard = true;
    for (int32_t oddness : {0, 1}) {
        s.frame_oddness = oddness;
        for (int y : {0, 1, 4}) {
            // Row and frame parity together select the column. In row 1 of an even frame the odd
            // columns are written, so the test reads column 5 as written and column 2 as skipped;
            // adding 4 or 2 keeps the parity and moves the pixel into the image.
            const int written = (y + oddness) % 2, skipped = 1 - written;
            expect_near4(render(a, written + 4, y), want, 0.01f, "written column");
            // A skipped pixel must hold exactly the zeros that render() cleared it to, hence the
            // tolerance of 0.
            expect_near4(render(a, skipped + 2, y), {0, 0, 0, 0}, 0, "skipped column");
        }
    }
}

TEST_F(Raymarch_Gl_Test, OpaqueParticlesCoverTheVolumeInFront) {
    const Column col = slab(0, 15, 0.125f);
    fill_voxels(col, {0, 0, 0});
    texture_change_size(ctx().textures, N::Render_Opaque, image_side, image_side, 0, MV_HERE);
    // The particle image has the colour in the first three channels and the distance in the
    // fourth, and the pass reads it from slot 0.
    auto fill_opaque = [](Vec4 v) {
        std::vector<float> data(size_t(image_side) * image_side * 4);
        for (size_t i = 0; i < data.size(); i++) data[i] = v[i % 4];
        upload(N::Render_Opaque, 0, data);
    };
    Raymarch_Volume_Args a = args(P::Raytrace_Raymarch_LW_Combustion);
    a.blend_opaque_particles = true;
    // Particles at distance 50, in front of the box (entry at 92.5): their
    // colour, opaque, and the march ends before the volume.
    fill_opaque({0.3f, 0.6f, 0.9f, 50});
    expect_near4(render(a), {0.3f, 0.6f, 0.9f, 2.5f}, 1e-3f, "particles in front");
    // No particles (distance 0): the volume as without them.
    fill_opaque({0, 0, 0, 0});
    // A distance of 0 must count as no particle and not as one at the camera, which would end each
    // march at once.
    Vec4 want = reference_march(col, {0.5f, 0.25f, 1.0f}, 2.0f, 1e9f, false).colour;
    want[3] += 1.5f;
    expect_near4(render(a), want, 0.01f, "no particles");
}

TEST_F(Raymarch_Gl_Test, SoitSecondPassDimsTheVolumeBehindParticles) {
    const Column col = slab(0, 15, 0.125f);
    fill_voxels(col, {0, 0, 0});
    Simulator_Context& c = ctx();
    const int64_t bytes = ensure_soit_buffer();
    texture_change_size(c.textures, N::Render_Particles_Occl, image_side, image_side, 0, MV_HERE);
    // Bins 0..13 the particles' optical depth per slice, bin 14 (third
    // channel of the fourth texture) the coverage budget.
    auto fill_bins = [](float first_bin, float budget) {
        // Four textures with four channels make sixteen values per pixel: slot 3, channel 2 is
        // index 3 * 4 + 2 = 14. Everything but the first bin and the budget is zero.
        for (int64_t slot = 0; slot < 4; slot++) {
            std::vector<float> data(size_t(image_side) * image_side * 4, 0.0f);
            for (size_t i = 0; i < data.size(); i += 4) {
                if (slot == 0) data[i] = first_bin;
                if (slot == 3) data[i + 2] = budget;
            }
            upload(N::Render_Particles_Occl, slot, data);
        }
    };
    const Vec4 plain = reference_march(col, {0.5f, 0.25f, 1.0f}, 2.0f, 1e9f, false).colour;
    const float a = plain[3];
    Raymarch_Volume_Args second = args(P::Raytrace_Raymarch_LW_Combustion_SOIT);
    second.volume_and_particles = true;
    struct Case {
        const char* what;
        float first_bin, budget;
        Particle_Blend_Type blend;
        Vec4 want;
    };
    // The opacity a of this slab is about 0.85. With dense particles and no budget the hidden
    // colour comes back scaled by a, and the opacity a + a * a is above 1 and is capped. With a
    // large budget the colour stays hidden and the opacity unchanged. Additive particles leave the
    // plain image whatever the bins say.
    const Case cases[] = {
        {"no particles: the plain image", 0, 0, Particle_Blend_Type::Translucent_Oldest_First,
         {plain[0], plain[1], plain[2], a}},
        // Dense particles in front of every step: the colour is hidden and the
        // renormalisation gives back c.a x the unoccluded colour (no budget).
        {"dense particles, no budget", 10, 0, Particle_Blend_Type::Translucent_Oldest_First,
         {a * plain[0], a * plain[1], a * plain[2], std::min(1.0f, a + a * a)}},
        {"dense particles covering all", 10, 100, Particle_Blend_Type::Translucent_Oldest_First, {0, 0, 0, a}},
        {"additive particles occlude nothing", 10, 100, Particle_Blend_Type::Additive,
         {plain[0], plain[1], plain[2], a}},
    };
    for (const Case& k : cases) {
        fill_bins(k.first_bin, k.budget);
        c.settings.render_chain.part_blend_type = k.blend;
        Vec4 want = k.want;
        want[3] += 1.5f;
        expect_near4(render(second), want, 0.01f, k.what);
    }
    // The second pass also leaves its summary in the buffer.
    std::vector<int32_t> out(size_t(bytes / 4));
    // The pass may have changed the binding, so the buffer is bound again before it is read.
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, GLuint(c.soit_buffer));
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, bytes, out.data());
    // Pixel (3, 4) is entry 4 * 8 + 3 = 35, two words per entry, so words 70 and 71.
    Soit_Entry_Fields f = soit_unpack(out[(4 * image_side + 3) * 2], out[(4 * image_side + 3) * 2 + 1]);
    EXPECT_FALSE(f.cleared);
}

TEST_F(Raymarch_Gl_Test, SoitFirstPassWritesAlphaAndClearsEntries) {
    const Column col = slab(0, 15, 0.125f);
    fill_voxels(col, {0, 0, 0});
    Simulator_Context& c = ctx();
    const int64_t bytes = ensure_soit_buffer();
    // Zeros are neither a cleared entry, which is all ones, nor a plausible summary, so what the
    // pass wrote can be told from what it left alone.
    std::vector<int32_t> zeros(size_t(bytes / 4), 0);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, GLuint(c.soit_buffer));
    glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, bytes, zeros.data());
    Raymarch_Volume_Args a = args(P::Raytrace_Raymarch_LW_Combustion_SOIT);
    a.enable_rendering = false;
    a.volume_and_particles = true;
    Vec4 untouched = render(a);
    // With rendering disabled the pass fills the hand-over buffer only; the image must keep the
    // zeros it was cleared to.
    expect_near4(untouched, {0, 0, 0, 0}, 0, "no image written");
    std::vector<int32_t> out(size_t(bytes / 4));
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, GLuint(c.soit_buffer));
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, bytes, out.data());
    Reference ref = reference_march(col, {0.5f, 0.25f, 1.0f}, 2.0f, 1e9f, false);
    Soit_Entry_Fields f = soit_unpack(out[(4 * image_side + 3) * 2], out[(4 * image_side + 3) * 2 + 1]);
    EXPECT_FALSE(f.cleared);
    // The stored alpha is scaled by 256 / 255 against the march's opacity: about 0.847 is stored
    // as 0.850 of the 16-bit range.
    EXPECT_NEAR(f.alpha16 / 65535.0, ref.colour[3] * 256.0 / 255.0, 0.01);
    // The depths of the intervals grow along the ray.
    EXPECT_LE(f.depths[0], f.depths[1]);
    // The low-resolution part of the buffer is not touched by a full pass.
    EXPECT_EQ(out[size_t(image_side * image_side * 2)], 0);
}

// [SECTION] Specialised builds

TEST(Raymarch_Variant, KeyFollowsTheSettings) {
    Simulation_Settings_Block st;
    st.shading = {};
    st.render_chain = {};
    Raymarch_Volume_Args a;
    const uint32_t plain = raymarch_variant_key(st, a);
    // Bit 0 marks a specialised build. It keeps the key of default settings apart from 0, the key
    // of the plain build.
    EXPECT_EQ(plain & 1u, 1u);
    struct Case {
        const char* what;
        void (*change)(Simulation_Settings_Block&, Raymarch_Volume_Args&);
        uint32_t bits;
    };
    // Each row changes one setting and names the bits it must add. From bit 7 on the fields are
    // wider: two bits each for the flames source, the smoke source and the gradients, five for the
    // layer at bit 13, and two for SOIT at bit 18, where the upper one is set only for particles
    // that occlude. A smoke source of 9 is folded to 3 so that it cannot spill into the gradient
    // bits.
    const Case cases[] = {
        {"tricubic smoke", [](Simulation_Settings_Block& s, Raymarch_Volume_Args&) { s.shading.raymarch_tricubic_smoke = true; }, 1u << 1},
        {"tricubic shadows", [](Simulation_Settings_Block& s, Raymarch_Volume_Args&) { s.shading.raymarch_tricubic_shadows = true; }, 1u << 2},
        {"tricubic ambient", [](Simulation_Settings_Block& s, Raymarch_Volume_Args&) { s.shading.raymarch_tricubic_ambient = true; }, 1u << 3},
        {"ambient occlusion", [](Simulation_Settings_Block& s, Raymarch_Volume_Args&) { s.shading.ao_active = true; }, 1u << 4},
        {"empty-space skip", [](Simulation_Settings_Block& s, Raymarch_Volume_Args&) { s.shading.raymarch_accelerator_mip = true; }, 1u << 5},
        {"show masking", [](Simulation_Settings_Block&, Raymarch_Volume_Args& a) { a.show_masking = true; }, 1u << 6},
        {"flames ramp", [](Simulation_Settings_Block& s, Raymarch_Volume_Args&) { s.shading.flames_coloring_source = 2; }, 2u << 7},
        {"unknown smoke source", [](Simulation_Settings_Block& s, Raymarch_Volume_Args&) { s.shading.smoke_coloring_source = 9; }, 3u << 9},
        {"fire gradient", [](Simulation_Settings_Block& s, Raymarch_Volume_Args&) { s.render_chain.gradient_flags = 2; }, 2u << 11},
        {"layer 24", [](Simulation_Settings_Block& s, Raymarch_Volume_Args&) { s.shading.render_layer = 24; }, 24u << 13},
        {"SOIT, translucent", [](Simulation_Settings_Block&, Raymarch_Volume_Args& a) { a.volume_and_particles = true; }, 3u << 18},
        {"SOIT, additive", [](Simulation_Settings_Block& s, Raymarch_Volume_Args& a) {
             a.volume_and_particles = true;
             s.render_chain.part_blend_type = Particle_Blend_Type::Additive;
         }, 1u << 18},
    };
    for (const Case& c : cases) {
        // Each row starts from fresh defaults, so no change carries over into the next key.
        Simulation_Settings_Block changed;
        changed.shading = {};
        changed.render_chain = {};
        Raymarch_Volume_Args ca;
        c.change(changed, ca);
        // The comparison is with the whole key, so a setting that also disturbed another field
        // would fail.
        EXPECT_EQ(raymarch_variant_key(changed, ca), plain | c.bits) << c.what;
    }
    // A layer the shader does not know keeps the plain build.
    st.shading.render_layer = 31;
    // A layer of 31 would fit into the five bits, but it still has to give key 0, as the negative
    // layer does.
    EXPECT_EQ(raymarch_variant_key(st, a), 0u);
    st.shading.render_layer = -1;
    EXPECT_EQ(raymarch_variant_key(st, a), 0u);
}

// Fixture for comparing builds with each other instead of with the CPU reference. The scene
// therefore has no simple expected image; it only has to make a difference in any optional path
// visible.
class Raymarch_Variant_Gl_Test : public Raymarch_Gl_Test {
protected:
    void SetUp() override {
        Raymarch_Gl_Test::SetUp();
        if (HasFatalFailure()) return;
        // A perspective camera, structured data, light and scattered light,
        // and an occupancy mask that leaves the front half of the box empty,
        // so that every optional path has something to change.
        Shading_Uniforms& s = ctx().settings.shading;
        s.use_orthographic = false;
        s.cam_pos = {1.5f, -1.0f, -30.0f};
        s.cam_r = {0.3f, 0, 0};
        s.cam_u = {0, 0.3f, 0};
        s.raymarch_step_len = 0.75f;
        s.scattering_intensity = 0.3f;
        s.flames_alpha = 0.5f;
        s.flames_masking_by_flames = 1;
        s.flames_remap_max = 1;
        s.flames_remap_ramp = 1;
        s.blackbody_scale = 1;
        s.color_thin_smoke = {0.2f, 0.4f, 0.9f, 1};
        s.flames_Ramp_color = {1, 0.5f, 0.2f, 1};
        s.flames_R_ramp = s.flames_G_ramp = s.flames_B_ramp = 1;
        s.smoke_R_ramp = s.smoke_G_ramp = s.smoke_B_ramp = 2;
        s.smoke_remap_max = 1;
        s.smoke_remap_ramp = 1;
        s.translucency_scale = -1;
        s.translucency_min = 10;
        const size_t n = size_t(volume_side) * volume_side * volume_side;
        std::vector<float> voxels(n * 4), light(n * 4), scattered(n * 4), occupancy(n * 4, 0.0f);
        for (size_t i = 0; i < n; i++) {
            const size_t x = i % volume_side, y = (i / volume_side) % volume_side, z = i / (volume_side * volume_side);
            // A fixed pattern of eleven values from 0 to 1 that varies along all three axes. Voxel
            // (1, 2, 3) gives (7 + 26 + 15) % 11 = 4, so 0.4. Being computed from the position, it
            // is the same in each run.
            const float f = float((x * 7 + y * 13 + z * 5) % 11) / 10.0f;
            // Smoke and flames begin at layer 7 and the occupancy at layer 6, one layer earlier,
            // so linear filtering finds no smoke where the mask reads zero.
            voxels[i * 4 + 0] = z >= 7 ? 0.3f * f : 0.0f;
            voxels[i * 4 + 1] = 0.5f + 0.5f * f;
            voxels[i * 4 + 2] = 0.2f * float(y % 3);
            voxels[i * 4 + 3] = z >= 7 ? 0.6f * (1 - f) : 0.0f;
            light[i * 4 + 0] = 0.5f + 0.05f * float(x);
            light[i * 4 + 1] = 0.25f + 0.03f * float(y);
            light[i * 4 + 2] = 1.0f - 0.04f * float(z);
            light[i * 4 + 3] = 0.1f * float(z % 4);
            scattered[i * 4 + 1] = 0.2f;
            scattered[i * 4 + 2] = 0.1f * f;
            scattered[i * 4 + 3] = 0.3f;
            occupancy[i * 4] = z >= 6 ? 1.0f : 0.0f;
        }
        upload(N::Advection, 1, voxels);
        upload(N::Shadow, 0, light);
        upload(N::Mip0, 0, scattered);
        upload(N::Mip0_Adv, 0, occupancy);
        fill_volume(N::Velocity, 0, {0.4f, -0.3f, 0.2f, 0});
        fill_background({0.1f, 0.2f, 0.3f, 100000});
    }
    void TearDown() override {
        // The tests switch specialisation off on the shared context. Restoring it here takes
        // effect even when a test stops at a failed assertion.
        ctx().specialise_raymarch = true;
        Raymarch_Gl_Test::TearDown();
    }

    // Like render(), but returns all pixels, so that two runs can be compared as a whole.
    static std::vector<float> render_image(const Raymarch_Volume_Args& a) {
        glClearTexImage(GLuint(get_texture_chain_handle(ctx().textures[size_t(N::Render)], 0)), 0, GL_RGBA, GL_FLOAT,
                        nullptr);
        do_raymarch_volume(ctx(), a);
        std::vector<float> px(size_t(image_side) * image_side * 4);
        get_texture_slot_data(ctx().textures[size_t(N::Render)], 0,
                              std::span<uint8_t>(reinterpret_cast<uint8_t*>(px.data()), px.size() * 4),
                              Texture_Format::RGBA, Texture_Type::Float);
        return px;
    }
};

TEST_F(Raymarch_Variant_Gl_Test, SpecialisedBuildsRenderLikeThePlainOne) {
    struct Case {
        const char* what;
        P program;
        // A plain function pointer is enough because the lambdas capture nothing; what they change
        // comes in as arguments.
        void (*change)(Shading_Uniforms&, Raymarch_Volume_Args&);
    };
    const Case cases[] = {
        {"nothing optional", P::Raytrace_Raymarch_LW_Combustion, [](Shading_Uniforms&, Raymarch_Volume_Args&) {}},
        {"tricubic everything", P::Raytrace_Raymarch_LW_Combustion, [](Shading_Uniforms& s, Raymarch_Volume_Args&) {
             s.raymarch_tricubic = s.raymarch_tricubic_shadows = s.raymarch_tricubic_ambient = true;
             s.raymarch_tricubic_intensity = 0.7f;
         }},
        {"ambient occlusion, dithering", P::Raytrace_Raymarch_LW_Combustion, [](Shading_Uniforms& s, Raymarch_Volume_Args&) {
             s.ao_active = true;
             s.ao_radius = 1;
             s.ao_intensity_em = {0.5f, 0.5f, 0.5f};
             s.ao_intensity_dl = {0.3f, 0.2f, 0.1f};
             s.ao_max_attenuation_em = s.ao_max_attenuation_dl = 0.8f;
             s.raymarch_dithering = true;
             s.raymarch_dithering_intensity = 0.5f;
         }},
        {"empty-space skip and masking", P::Raytrace_Raymarch_LW_Combustion, [](Shading_Uniforms& s, Raymarch_Volume_Args&) {
             s.raymarch_accelerator_mip = true;
             s.masking_active = true;
             s.masking_intensity = 0.5f;
             s.masking_ramp = 1;
             s.masking_reference = 0.2f;
             s.masking_width = 0.3f;
         }},
        {"shown masking", P::Raytrace_Raymarch_LW_Combustion, [](Shading_Uniforms& s, Raymarch_Volume_Args& a) {
             s.raymarch_accelerator_mip = true;
             s.masking_intensity = 0.5f;
             s.masking_ramp = 2;
             s.masking_width = 0.5f;
             a.show_masking = true;
         }},
        {"colour ramps", P::Raytrace_Raymarch_LW_Combustion, [](Shading_Uniforms& s, Raymarch_Volume_Args&) {
             s.flames_coloring_source = 1;
             s.smoke_coloring_source = 1;
         }},
        {"exposed ramps without gradients", P::Raytrace_Raymarch_LW_Combustion, [](Shading_Uniforms& s, Raymarch_Volume_Args&) {
             s.flames_coloring_source = 2;
             s.smoke_coloring_source = 2;
         }},
        {"coloured smoke", P::Raytrace_Raymarch_LW_Colored_Smoke, [](Shading_Uniforms& s, Raymarch_Volume_Args&) {
             s.raymarch_accelerator_mip = true;
         }},
        {"unlit", P::Raytrace_Raymarch_Unlit_LW_Combustion, [](Shading_Uniforms& s, Raymarch_Volume_Args&) {
             s.raymarch_accelerator_mip = true;
         }},
        {"SOIT hand-over", P::Raytrace_Raymarch_LW_Combustion_SOIT, [](Shading_Uniforms&, Raymarch_Volume_Args& a) {
             a.volume_and_particles = true;
         }},
    };
    Simulator_Context& c = ctx();
    ensure_soit_buffer();
    // A copy, not a reference: it is put back before each case so that changes do not pile up.
    const Shading_Uniforms base = c.settings.shading;
    // Renders the same arguments with the plain and with the specialised build and compares all
    // pixels. The key installed after each run is checked too, since two runs of the same build
    // would agree without proving anything.
    auto compare = [&](const char* what, const Raymarch_Volume_Args& a) {
        c.specialise_raymarch = false;
        std::vector<float> plain = render_image(a);
        EXPECT_EQ(c.programs[size_t(a.program)].variant_key, 0u) << what;
        c.specialise_raymarch = true;
        std::vector<float> special = render_image(a);
        EXPECT_NE(c.programs[size_t(a.program)].variant_key, 0u) << what;
        float worst = 0, sum = 0;
        for (size_t i = 0; i < plain.size(); i++) {
            worst = std::max(worst, std::abs(plain[i] - special[i]));
            sum += std::abs(plain[i]);
        }
        EXPECT_LE(worst, 1e-5f) << what;
        // An image of zeros from both builds would also agree; the sum rules that out.
        EXPECT_GT(sum, 0.0f) << what;
    };
    for (const Case& k : cases) {
        c.settings.shading = base;
        Raymarch_Volume_Args a = args(k.program);
        a.composite_background = 1.0f;
        k.change(c.settings.shading, a);
        compare(k.what, a);
    }
    // The capture layers of the full program, each in its own build.
    for (int32_t layer : {0, 3, 6, 15, 16, 17, 18, 19, 20, 21, 22, 23}) {
        c.settings.shading = base;
        c.settings.shading.render_layer = layer;
        c.settings.shading.masking_active = true;
        c.settings.shading.masking_width = 0.5f;
        // From the camera at z -30 the box spans distances of roughly 22 to 38, so the range of
        // 20..40 holds the whole volume.
        c.settings.shading.depth_min = 20;
        c.settings.shading.depth_max = 40;
        c.settings.shading.smoke_range_max = 1;
        c.settings.shading.flames_range_max = 1;
        c.settings.shading.temperature_range_max = 2;
        c.settings.shading.derivative_normal_high = c.settings.shading.derivative_normal_med =
            c.settings.shading.derivative_normal_low = 1;
        // The string needs a name of its own, because compare() only takes a pointer to its
        // characters.
        const std::string what = "full program, layer " + std::to_string(layer);
        compare(what.c_str(), args(P::Raytrace_Raymarch_Combustion));
    }
}

TEST_F(Raymarch_Variant_Gl_Test, KeptBuildsAreReusedWhenSettingsComeBack) {
    Simulator_Context& c = ctx();
    const Raymarch_Volume_Args a = args(P::Raytrace_Raymarch_LW_Combustion);
    // A reference to the context's slot, so it shows whichever build the latest render installed.
    // The handle and the key below are copies for that reason.
    const Program& installed = c.programs[size_t(a.program)];
    c.settings.shading.ao_active = false;
    std::vector<float> before = render_image(a);
    const Handle first = installed.handle;
    const uint64_t first_key = installed.variant_key;
    c.settings.shading.ao_active = true;
    render_image(a);
    EXPECT_NE(installed.handle, first);
    EXPECT_NE(installed.variant_key, first_key);
    // Back to the first settings: the kept build, not a new one.
    c.settings.shading.ao_active = false;
    EXPECT_EQ(render_image(a), before);
    // An equal image alone could come from a rebuilt program; the equal handle shows that the
    // first build was kept and installed again.
    EXPECT_EQ(installed.handle, first);
    EXPECT_EQ(installed.variant_key, first_key);
    c.specialise_raymarch = false;
    render_image(a);
    EXPECT_EQ(installed.variant_key, 0u);
}

// The balanced builds (the CPU driver's threads taking tiles of pixels from a
// counter) render every pixel as the plain builds do, bit for bit, and leave
// the same particle hand-over: each pixel must see its own position, the
// dither and the hash of its own pixel, and start from fresh per-ray state.
TEST_F(Raymarch_Variant_Gl_Test, BalancedBuildsRenderLikeThePlainOneBitForBit) {
    struct Case {
        const char* what;
        P program;
        void (*change)(Shading_Uniforms&, Raymarch_Volume_Args&);
    };
    const Case cases[] = {
        {"dithering, ambient occlusion", P::Raytrace_Raymarch_LW_Combustion, [](Shading_Uniforms& s, Raymarch_Volume_Args&) {
             s.raymarch_dithering = true;
             s.raymarch_dithering_intensity = 0.5f;
             s.ao_active = true;
             s.ao_radius = 1;
             s.ao_intensity_em = {0.5f, 0.5f, 0.5f};
             s.ao_max_attenuation_em = 0.8f;
         }},
        // Half as many columns as pixels: tiles run past the area's edge.
        {"checkerboard, dithering", P::Raytrace_Raymarch_LW_Combustion, [](Shading_Uniforms& s, Raymarch_Volume_Args& a) {
             s.raymarch_dithering = true;
             s.raymarch_dithering_intensity = 0.5f;
             a.checkerboard = true;
         }},
        {"full program, masking", P::Raytrace_Raymarch_Combustion, [](Shading_Uniforms& s, Raymarch_Volume_Args&) {
             s.masking_active = true;
             s.masking_width = 0.5f;
         }},
        // The depth of a ray's first hit: a pixel that kept the last one's
        // would show it.
        {"full program, depth layer", P::Raytrace_Raymarch_Combustion, [](Shading_Uniforms& s, Raymarch_Volume_Args&) {
             s.render_layer = 17;
             s.depth_min = 20;
             s.depth_max = 40;
         }},
        {"coloured smoke", P::Raytrace_Raymarch_LW_Colored_Smoke, [](Shading_Uniforms& s, Raymarch_Volume_Args&) {
             s.raymarch_accelerator_mip = true;
         }},
        {"unlit", P::Raytrace_Raymarch_Unlit_LW_Combustion, [](Shading_Uniforms& s, Raymarch_Volume_Args&) {
             s.raymarch_dithering = true;
             s.raymarch_dithering_intensity = 0.5f;
         }},
        // A wide view, so that some rays miss the box and hand nothing over.
        {"particle hand-over", P::Raytrace_Raymarch_LW_Combustion_SOIT, [](Shading_Uniforms& s, Raymarch_Volume_Args& a) {
             s.cam_r = {1.2f, 0, 0};
             s.cam_u = {0, 1.2f, 0};
             a.volume_and_particles = true;
         }},
        // One pixel of a whole tile.
        {"particle hand-over, low resolution", P::Raytrace_Raymarch_LW_Combustion_SOIT,
         [](Shading_Uniforms&, Raymarch_Volume_Args& a) {
             a.volume_and_particles = true;
             a.lowres_soit = true;
         }},
    };
    Simulator_Context& c = ctx();
    const int64_t bytes = ensure_soit_buffer();
    texture_change_size(c.textures, N::Render_Particles_Occl, image_side, image_side, 0, MV_HERE);
    const Shading_Uniforms base = c.settings.shading;
    // The two settings belong to the shared context and are saved here so that each case can put
    // them back after its runs.
    const int32_t threads = c.balanced_threads;
    const int64_t smallest = c.balanced_min_invocations;
    // The image, then the particle hand-over buffer.
    auto run = [&](const Raymarch_Volume_Args& a) {
        // The buffer is filled with 7 before each run. Entries that a build does not write stay 7
        // in both results, so a build that writes too many or too few entries is noticed.
        std::vector<int32_t> soit(size_t(bytes / 4), 7);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, GLuint(c.soit_buffer));
        glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, bytes, soit.data());
        std::vector<float> image = render_image(a);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, GLuint(c.soit_buffer));
        glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, bytes, soit.data());
        return std::pair{image, soit};
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.settings.shading = base;
        Raymarch_Volume_Args a = args(k.program);
        a.composite_background = 1.0f;
        k.change(c.settings.shading, a);
        // Zero threads selects the plain build. The uniform named in the check exists only in the
        // balanced one, so its absence or presence proves which of the two ran.
        c.balanced_threads = 0;
        const auto plain = run(a);
        EXPECT_FALSE(c.programs[size_t(a.program)].uniforms.contains("balanced_invocations"));
        c.balanced_threads = 3;
        // A minimum of 0 lets even this 8 x 8 image, or the single pixel of the low-resolution
        // case, use the balanced build.
        c.balanced_min_invocations = 0;
        const auto balanced = run(a);
        EXPECT_TRUE(c.programs[size_t(a.program)].uniforms.contains("balanced_invocations"))
            << "the balanced build did not run";
        c.balanced_threads = threads;
        c.balanced_min_invocations = smallest;
        // The vectors are compared inside EXPECT_TRUE, so a failure prints the message and not
        // thousands of numbers.
        EXPECT_TRUE(plain.first == balanced.first) << "the image differs";
        EXPECT_TRUE(plain.second == balanced.second) << "the particle hand-over differs";
        float sum = 0;
        for (float v : plain.first) sum += std::abs(v);
        EXPECT_GT(sum, 0.0f);
    }
}


// A raymarch run in bands, with a call between two bands (where the
// viewport's render yields), writes every pixel and the particle hand-over
// as whole tiles do, bit for bit: each pixel keeps its invocation of the
// tile (the dither, the checkerboard's column, the hand-over's hash). A
// call that says stop leaves the bands after it unrun.
TEST_F(Raymarch_Variant_Gl_Test, BandsRenderLikeWholeTilesBitForBit) {
    struct Case {
        const char* what;
        Int2 size;
        int64_t band_pixels;
        bool balanced;
        P program;
        void (*change)(Shading_Uniforms&, Raymarch_Volume_Args&);
        int32_t calls; // between the bands
    };
    // The number of calls is the number of bands over all tiles, minus one. For 600 x 270 with
    // checkerboard the area is 300 x 270 and has four tiles: 256 x 256 in 4 bands, the other three
    // in 1 each, so 7 bands and 6 calls. For 37 x 53 with 740 pixels, 3 bands of 18 rows round up
    // to 32 rows, which leaves 2 bands and 1 call.
    const Case cases[] = {
        {"one tile in three bands, dithering", {40, 37}, 40 * 16, false, P::Raytrace_Raymarch_LW_Combustion,
         [](Shading_Uniforms& s, Raymarch_Volume_Args&) {
             s.raymarch_dithering = true;
             s.raymarch_dithering_intensity = 0.5f;
         },
         2},
        // Four tiles, the first in four bands, the others in one.
        {"tiles past 256, checkerboard, balanced", {600, 270}, 256 * 64, true, P::Raytrace_Raymarch_LW_Combustion,
         [](Shading_Uniforms& s, Raymarch_Volume_Args& a) {
             s.raymarch_dithering = true;
             s.raymarch_dithering_intensity = 0.5f;
             s.checkerboard_rendering = true;
             a.checkerboard = true;
         },
         6},
        {"full program, odd rows", {37, 53}, 37 * 20, false, P::Raytrace_Raymarch_Combustion,
         [](Shading_Uniforms& s, Raymarch_Volume_Args&) {
             s.masking_active = true;
             s.masking_width = 0.5f;
         },
         1},
        {"particle hand-over, balanced", {300, 20}, 256 * 8, true, P::Raytrace_Raymarch_LW_Combustion_SOIT,
         [](Shading_Uniforms& s, Raymarch_Volume_Args& a) {
             s.cam_r = {1.2f, 0, 0};
             s.cam_u = {0, 1.2f, 0};
             a.volume_and_particles = true;
         },
         2},
    };
    Simulator_Context& c = ctx();
    const Shading_Uniforms base = c.settings.shading;
    const int32_t threads = c.balanced_threads;
    const int64_t smallest = c.balanced_min_invocations;
    // State shared with the callback through its data pointer. It must stay alive for as long as
    // the pass runs.
    struct Calls {
        int32_t made = 0;
        int32_t stop_at = -1; // the call that says stop; -1: none
    };
    // Between two bands a UI frame binds its own program, textures, images
    // and buffers, as here.
    auto between = [](Simulator_Context& cx, void* data) {
        Calls& calls = *static_cast<Calls*>(data);
        glUseProgram(0);
        // The context keeps its own record of the bound program. It has to follow the GL call, or
        // the next bind of the same program could be taken for already done.
        cx.current_program = 0;
        for (GLuint unit = 0; unit < 20; unit++) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindTexture(GL_TEXTURE_3D, 0);
            glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
        }
        glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA32F);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 31, 0);
        // Compares the count before raising it, so stop_at = 0 stops at the first call, and -1
        // never matches.
        return calls.made++ == calls.stop_at;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const int32_t w = k.size[0], h = k.size[1];
        c.settings.shading = base;
        c.settings.image_size = {w, h};
        texture_change_size(c.textures, N::Render, w, h, 0, MV_HERE);
        texture_change_size(c.textures, N::Render_Particles_Occl, w, h, 0, MV_HERE);
        std::vector<float> background(size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < background.size(); i++) background[i] = i % 4 == 3 ? 100000.0f : 0.1f * float(i % 4 + 1);
        upload(N::Render, 1, background);
        // The sizes differ between cases, so the buffer is allocated anew for each, and the
        // recorded size is updated with it.
        const int64_t bytes = soit_entry_count(w, h) * 8;
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, GLuint(c.soit_buffer));
        glBufferData(GL_SHADER_STORAGE_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
        c.soit_buffer_size = bytes;
        c.balanced_threads = k.balanced ? 3 : 0;
        c.balanced_min_invocations = 0;

        Raymarch_Volume_Args a = args(k.program);
        // args() fills in the side of the small test image, which does not hold here.
        a.image_size_full = {float(w), float(h)};
        a.composite_background = 1.0f;
        k.change(c.settings.shading, a);
        // The image, then the particle hand-over buffer.
        auto run = [&](const Raymarch_Volume_Args& r) {
            std::vector<int32_t> soit(size_t(bytes / 4), 7);
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, GLuint(c.soit_buffer));
            glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, bytes, soit.data());
            glClearTexImage(GLuint(get_texture_chain_handle(c.textures[size_t(N::Render)], 0)), 0, GL_RGBA, GL_FLOAT,
                            nullptr);
            do_raymarch_volume(c, r);
            std::vector<float> image(size_t(w) * size_t(h) * 4);
            get_texture_slot_data(c.textures[size_t(N::Render)], 0,
                                  std::span<uint8_t>(reinterpret_cast<uint8_t*>(image.data()), image.size() * 4),
                                  Texture_Format::RGBA, Texture_Type::Float);
            glBindBuffer(GL_SHADER_STORAGE_BUFFER, GLuint(c.soit_buffer));
            glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, bytes, soit.data());
            return std::pair{image, soit};
        };
        // The run without a callback and with the default band size is the yardstick; the check
        // below it confirms that the case used the kind of build it names.
        const auto whole = run(a);
        EXPECT_EQ(c.programs[size_t(a.program)].uniforms.contains("balanced_invocations"), k.balanced);

        Calls calls;
        Raymarch_Volume_Args banded = a;
        banded.between_bands = between;
        banded.between_bands_data = &calls;
        banded.band_pixels = k.band_pixels;
        const auto bands = run(banded);
        // Also shows that calls are made between the last band of one tile and the first of the
        // next, not just inside a tile, and none after the final band.
        EXPECT_EQ(calls.made, k.calls);
        EXPECT_TRUE(whole.first == bands.first) << "the image differs";
        EXPECT_TRUE(whole.second == bands.second) << "the particle hand-over differs";
        float sum = 0;
        for (float v : whole.first) sum += std::abs(v);
        EXPECT_GT(sum, 0.0f);

        // Stopped at the first call: the first band's rows of the first
        // tile are written, the rest of the image is not.
        calls = {0, 0};
        const auto stopped = run(banded);
        // One call and no more: after it said stop, neither another band nor another callback may
        // follow.
        EXPECT_EQ(calls.made, 1);
        // Works out the rows of the first band with the same functions the pass is tested on
        // above: 16, 64, 32 and 16 rows for the four cases.
        const int32_t first_rows = raymarch_bands(raymarch_tiles(raymarch_area(k.size, a.checkerboard, false))[0].size,
                                                  k.band_pixels)[0].rows;
        int64_t written_outside = 0, unlike_inside = 0;
        for (int32_t y = 0; y < h; y++)
            for (int32_t x = 0; x < w; x++) {
                const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
                // With the checkerboard, two image columns share one column of the area, so the
                // first tile covers image columns 0 to 511 instead of 0 to 255.
                const int32_t column = a.checkerboard ? x / 2 : x;
                const bool inside = y < first_rows && column < 256;
                for (size_t ch = 0; ch < 4; ch++) {
                    // Inside the first band each value must equal the whole run, including the
                    // zeros of skipped checkerboard columns. Outside it the cleared zeros must
                    // still be there.
                    if (inside) unlike_inside += stopped.first[i + ch] != whole.first[i + ch];
                    else written_outside += stopped.first[i + ch] != 0.0f;
                }
            }
        EXPECT_EQ(unlike_inside, 0);
        EXPECT_EQ(written_outside, 0);
    }
    // Puts back the shared settings and the small image, which the cases replaced.
    c.balanced_threads = threads;
    c.balanced_min_invocations = smallest;
    c.settings.image_size = {image_side, image_side};
    texture_change_size(c.textures, N::Render, image_side, image_side, 0, MV_HERE);
}

// [SECTION] Accelerator pre-pass

TEST_F(Raymarch_Gl_Test, PrePassFindsFrontAndBackOfOccupiedVoxels) {
    Simulator_Context& c = ctx();
    // Occupancy only in layers z 6..9: from the entry at 0.5 the march steps
    // 1.0 and tests each step's midpoint, from the exit at 15.5 likewise.
    const size_t n = size_t(volume_side) * volume_side * volume_side;
    std::vector<float> occ(n * 4, 0.0f);
    for (size_t i = 0; i < n; i++) {
        size_t z = i / (volume_side * volume_side);
        if (z >= 6 && z <= 9) occ[i * 4] = 1.0f;
    }
    upload(N::Mip0_Adv, 0, occ);
    // Runs the pre-pass and returns the two values of texel (1, 1) of the 4 x 4 result: the empty
    // distance from the entry forward and from the exit backward.
    auto read = [&]() {
        do_preraymarch_volume(c);
        std::vector<float> px(4 * 4 * 2);
        get_texture_slot_data(c.textures[size_t(N::Render_Accelerator)], 0,
                              std::span<uint8_t>(reinterpret_cast<uint8_t*>(px.data()), px.size() * 4),
                              Texture_Format::RG, Texture_Type::Float);
        return std::array<float, 2>{px[(1 * 4 + 1) * 2], px[(1 * 4 + 1) * 2 + 1]};
    };
    // Linear filtering: the front march's step 5 has its midpoint at z 6.0,
    // half in layer 6; the back march's step 5 (midpoint 10.0) is half in
    // layer 9.
    std::array<float, 2> acc = read();
    // Both values are the distance to the start of the first occupied step. Step 5 begins after
    // five empty steps of 1.0, so the front gives 5 and, the layers being symmetric in the box,
    // the back gives 5 too.
    EXPECT_FLOAT_EQ(acc[0], 5.0f);
    EXPECT_FLOAT_EQ(acc[1], 5.0f);
    // A camera beside the box (parallel to a face) and an empty volume: 1e6.
    c.settings.shading.cam_pos = {40, 0, -100};
    EXPECT_FLOAT_EQ(read()[0], 1e6f);
    c.settings.shading.cam_pos = {0, 0, -100};
    fill_volume(N::Mip0_Adv, 0, {0, 0, 0, 0});
    EXPECT_FLOAT_EQ(read()[1], 1e6f);
    // Particles only: the volume is not drawn, 1e9.
    c.settings.render_chain.main_rendering_mode = Main_Rendering_Mode::Particles_Experimental;
    EXPECT_FLOAT_EQ(read()[0], 1e9f);
    // ... and the raymarch draws no volume either.
    fill_voxels(slab(0, 15, 0.125f), {0, 0, 0});
    // With the accelerator off, the empty image has to come from the rendering mode itself and not
    // from the 1e9 stored by the pre-pass.
    c.settings.shading.raymarch_accelerator = false;
    expect_near4(render(args(P::Raytrace_Raymarch_LW_Combustion)), {0, 0, 0, 1.5f}, 1e-6f, "particles only");
}

} // namespace
} // namespace renderer_test
