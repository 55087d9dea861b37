/*
 * Checks the texture chains of a simulator against a live GL context, then the compute programs
 * that read and write them. A chain groups one or more GL textures under one name, and slot
 * numbers count from the current one, so rotating a chain changes what slot 0 means. The first
 * group of tests covers creation, size rules, resizing and rotation; the second uploads known
 * texels, dispatches a program, reads slot 0 back and compares it with values worked out on the
 * CPU. Both suite names are aliases of one fixture, whose context holds the texture table,
 * settings and programs the tests change.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "base/half.h"
#include "simulator/shader.h"
#include "simulator/shader_programs.h"
#include "simulator/simulator_run_parts.h"
#include "simulator_gl_fixture.h"

namespace {

using namespace simulator;
using namespace simulator_test;

using Chains = Simulator_Gl_Test;
using Kernels = Simulator_Gl_Test;


TEST_F(Chains, StartUpTableAndTargets) {
    const Texture_Chain_Table& t = ctx().textures;
    EXPECT_EQ(t[size_t(Texture_Name::Invalid)].current_handle, 0u);
    EXPECT_EQ(t[size_t(Texture_Name::External)].current_handle, 0u);
    // The loop leaves out the first and last entries of the table, the two that hold no texture of
    // their own. For the others the stored name must equal the index, since the table is looked up
    // by casting a name to size_t.
    for (size_t i = 1; i + 1 < texture_name_count; i++) {
        SCOPED_TRACE(texture_name_text(Texture_Name(i)));
        EXPECT_EQ(size_t(t[i].name), i);
        EXPECT_NE(t[i].current_handle, 0u);
    }
    const Texture_Swap_Chain& counter = t[size_t(Texture_Name::Limited_Triangles_Counter)];
    EXPECT_EQ(counter.target, Texture_Target::Texture_1D);
    EXPECT_EQ(counter.data_size, 4);
    EXPECT_EQ(t[size_t(Texture_Name::Gradient_Array_Texture)].target, Texture_Target::Texture_1D_Array);
    EXPECT_EQ(t[size_t(Texture_Name::Gradient_Texture)].target, Texture_Target::Texture_2D);
    EXPECT_EQ(t[size_t(Texture_Name::Velocity)].target, Texture_Target::Texture_3D);
    EXPECT_EQ(t[size_t(Texture_Name::Render_Flipbook_Lightdir)].length, 7);

    char label[64] = {};
    // The label carries the chain's name and the texture's position in storage, so storage[1] ends
    // in 1. The position is fixed at creation and does not follow rotation.
    glGetObjectLabel(GL_TEXTURE, GLuint(t[size_t(Texture_Name::Velocity)].storage[1]), sizeof label, nullptr, label);
    EXPECT_STREQ(label, "MVS Texture: \"Velocity\" 1");

    // A chain never created is listed by check_and_fix_textures.
    Simulator_Context& c = ctx();
    // A zero handle is what marks a chain as not created. The real handles are kept aside and put
    // back after the check, because the edit is made in the context's own table and losing them
    // would orphan the textures.
    Handle saved = c.textures[size_t(Texture_Name::Debug)].current_handle;
    Handle saved2 = c.textures[size_t(Texture_Name::K0_Texture)].current_handle;
    c.textures[size_t(Texture_Name::Debug)].current_handle = 0;
    c.textures[size_t(Texture_Name::K0_Texture)].current_handle = 0;
    EXPECT_EQ(check_and_fix_textures(c),
              "There are uninitialized textures:\n    Debug\n    K0_Texture\n\nMake sure they are all properly "
              "initialized.");
    c.textures[size_t(Texture_Name::Debug)].current_handle = saved;
    c.textures[size_t(Texture_Name::K0_Texture)].current_handle = saved2;
}

TEST_F(Chains, MakeTargetsAndSizeMessages) {
    struct Target_Case {
        int32_t nx, ny, nz;
        bool array;
        Texture_Target target;
    };
    // A zero count, not a count of one, drops an axis: 256 x 1 x 0 is a 2D texture while 256 x 0 x
    // 0 is a 1D one. With the array flag the last non-zero count becomes the layers, so 256 x 64
    // is 64 layers of a 1D array and 4 x 4 x 2 is two layers of a 2D array.
    const Target_Case targets[] = {
        {256, 64, 0, true, Texture_Target::Texture_1D_Array}, {256, 1, 0, false, Texture_Target::Texture_2D},
        {256, 0, 0, false, Texture_Target::Texture_1D},       {4, 4, 4, false, Texture_Target::Texture_3D},
        {4, 4, 2, true, Texture_Target::Texture_2D_Array},
    };
    for (const Target_Case& c : targets) {
        Texture_Swap_Chain chain = make_texture_chain(Texture_Name::Debug, Internal_Texture_Format::R8, c.nx, c.ny, c.nz,
                                                      Swap_Chain_Size::Single, false, Texture_Addressing_Mode::Clamp,
                                                      c.array);
        EXPECT_EQ(chain.target, c.target);
        // Deleting resets the caller's chain as well as releasing the textures, so a deleted chain
        // reads as not created: handle 0 and size 0 x 0 x 0.
        delete_texture_chain(chain);
        EXPECT_EQ(chain.current_handle, 0u);
        EXPECT_EQ(chain.size, (std::array<uint32_t, 3>{0, 0, 0}));
    }

    struct Message_Case {
        int32_t nx, ny, nz;
        const char* message;
    };
    const Message_Case messages[] = {
        {0, 4, 4, "Nx must be positive, got 0"},
        {4, -1, 0, "Ny must be non-negative, got -1"},
        {4, 4, -2, "Mz must be non-negative, got -2"},
        {4, 0, 3, "Nz cannot be non-zero while Ny is zero."},
    };
    // While this object lives, a failed runtime assertion arrives as a Fatal exception that can be
    // caught and its text compared. It stays in scope to the end of the test, and the later try
    // blocks and the final EXPECT_THROW depend on it too.
    Throwing_Assertions throwing;
    for (const Message_Case& c : messages) {
        try {
            make_texture_chain(Texture_Name::Debug, Internal_Texture_Format::R8, c.nx, c.ny, c.nz,
                               Swap_Chain_Size::Single, false, Texture_Addressing_Mode::Clamp, false);
            // Reached when the call returned normally, which would mean the bad size was accepted.
            // Without this line a missing exception would pass unnoticed.
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const Fatal& f) {
            EXPECT_EQ(f.prefix, "Runtime assertion");
            EXPECT_EQ(f.message, c.message);
        }
    }
    // Each axis the target uses is held to the implementation's limit.
    struct Limit_Case {
        int32_t nx, ny, nz;
        bool array;
        Texture_Target target;
        int axis;
    };
    // The limits depend on the driver, so they are asked for rather than written down. The second
    // argument is the axis: for a 2D array, axis 2 is the layer count, which has a limit of its
    // own.
    const int32_t limit_2d = gl_texture_size_limit(Texture_Target::Texture_2D, 0);
    const int32_t limit_3d = gl_texture_size_limit(Texture_Target::Texture_3D, 0);
    const int32_t layers = gl_texture_size_limit(Texture_Target::Texture_2D_Array, 2);
    // A limit of zero would make limit + 1 equal to 1, a size that is allowed, and the cases below
    // would then test nothing. ASSERT stops the test here instead of letting it go on.
    ASSERT_GT(limit_2d, 0);
    ASSERT_GT(limit_3d, 0);
    ASSERT_GT(layers, 0);
    // One axis of each case is a single step over its limit and the others are small, so the axis
    // named in the message can be predicted. The 3D target is tried on axis 2 and on axis 0.
    const Limit_Case limits[] = {
        {limit_2d + 1, 0, 0, false, Texture_Target::Texture_1D, 0},
        {4, limit_2d + 1, 0, false, Texture_Target::Texture_2D, 1},
        {4, 4, limit_3d + 1, false, Texture_Target::Texture_3D, 2},
        {limit_3d + 1, 4, 4, false, Texture_Target::Texture_3D, 0},
        {4, 4, layers + 1, true, Texture_Target::Texture_2D_Array, 2},
    };
    for (const Limit_Case& c : limits) {
        // Picks the limit the message must quote. The 1D case shares the 2D limit. With a 3D limit
        // of 2048, for example, the fourth case asks for 2049 x 4 x 4 and expects "axis 0 is
        // outside 1 ... 2048".
        const int32_t limit = c.target == Texture_Target::Texture_3D                      ? limit_3d
                              : c.target == Texture_Target::Texture_2D_Array && c.axis == 2 ? layers
                                                                                            : limit_2d;
        const std::string want = "Texture \"Debug\" of " + std::to_string(c.nx) + " x " + std::to_string(c.ny) +
                                 " x " + std::to_string(c.nz) + ": axis " + std::to_string(c.axis) +
                                 " is outside 1 ... " + std::to_string(limit);
        try {
            make_texture_chain(Texture_Name::Debug, Internal_Texture_Format::R8, c.nx, c.ny, c.nz,
                               Swap_Chain_Size::Single, false, Texture_Addressing_Mode::Clamp, c.array);
            ADD_FAILURE() << "no failure for " << want;
        } catch (const Fatal& f) {
            EXPECT_EQ(f.message, want);
        }
    }
    // The largest size each axis takes is made (a 1D texture: nothing large is allocated per axis beyond it).
    {
        Texture_Swap_Chain chain = make_texture_chain(Texture_Name::Debug, Internal_Texture_Format::R8, limit_2d, 0,
                                                      0, Swap_Chain_Size::Single, false,
                                                      Texture_Addressing_Mode::Clamp, false);
        EXPECT_EQ(chain.size[0], uint32_t(limit_2d));
        delete_texture_chain(chain);
    }
    try {
        internal_format_to_format(Internal_Texture_Format::Invalid);
        ADD_FAILURE();
    } catch (const Fatal& f) {
        EXPECT_EQ(f.message, "Unknown texture format.");
    }
    try {
        get_texture_chain_handle(ctx().textures[size_t(Texture_Name::External)], 0);
        ADD_FAILURE();
    } catch (const Fatal& f) {
        EXPECT_TRUE(f.message.starts_with("Incorrect type! Texture_Swap_Chain.handle_storage_variant must be"));
    }
    // Velocity holds three textures, so slots 0 to 2 exist and 3 is the first one past the end. It
    // must throw and not wrap round to slot 0.
    EXPECT_THROW(get_texture_chain_handle(ctx().textures[size_t(Texture_Name::Velocity)], 3), Fatal);
}

TEST_F(Chains, RotationCyclesTheSlots) {
    // Rotation changes only the index and current handle of the chain it is given, so working on a
    // copy leaves the table as it was. Index and handle are set together because they must agree:
    // the handle is the storage entry at the index.
    Texture_Swap_Chain c = ctx().textures[size_t(Texture_Name::Velocity)]; // a copy: three textures
    c.current_index = 0;
    c.current_handle = c.storage[0];
    const Handle t0 = c.storage[0], t1 = c.storage[1], t2 = c.storage[2];
    rotate_texture_chain(c);
    // Slot k resolves to storage[(current_index + k) % length]. After one rotation the index is 1,
    // so slot 2 gives (1 + 2) % 3 = 0, the texture that was current before.
    EXPECT_EQ(get_texture_chain_handle(c, 0), t1);
    EXPECT_EQ(get_texture_chain_handle(c, 1), t2);
    EXPECT_EQ(get_texture_chain_handle(c, 2), t0);
    EXPECT_EQ(c.current_handle, t1);
    rotate_texture_chain(c);
    rotate_texture_chain(c);
    EXPECT_EQ(c.current_index, 0);
    EXPECT_EQ(get_texture_chain_handle(c, 0), t0);
    // With a single texture the index wraps straight back to 0, so callers can rotate a chain
    // without first asking how long it is.
    Texture_Swap_Chain single = ctx().textures[size_t(Texture_Name::Shadow)];
    rotate_texture_chain(single);
    EXPECT_EQ(single.current_handle, single.storage[0]);
}

TEST_F(Chains, DataSizesAndVolumeSizing) {
    Texture_Swap_Chain velocity = ctx().textures[size_t(Texture_Name::Velocity)];
    velocity.size = {127, 127, 255};
    // The size counts all textures of the chain: 127 * 127 * 255 texels, times 8 bytes for four
    // halves, times 3 textures, is 98709480.
    EXPECT_EQ(chain_data_size(velocity), 98709480);

    Simulation_Settings_Block s;
    s.num_voxels = {128, 128, 256};
    s.upscaling = Upscaler_Setting::X3;
    auto sizes_of = [](const Simulation_Settings_Block& settings) {
        std::map<Texture_Name, std::array<int32_t, 3>> m;
        Volume_Sizes v = volume_texture_sizes(settings);
        // Only the first count items are filled in. Indexing the map with a name that was not
        // listed inserts 0 x 0 x 0, which then fails against the expected sizes below.
        for (size_t i = 0; i < v.count; i++) m[v.items[i].name] = v.items[i].size;
        return m;
    };
    auto m = sizes_of(s);
    using A3 = std::array<int32_t, 3>;
    // Volumes have one cell fewer than voxels per axis, so 128 gives 127. X3 upscaling multiplies
    // that to 381, and the first mip of the upscaled volume halves it, rounding down, to 190.
    // Further levels keep halving: 127 becomes 15 after three steps for Mip2 and 7 after four for
    // X4. Volumes the settings do not need, such as Velocity_Sync here, drop to 8 x 8 x 8.
    EXPECT_EQ(m[Texture_Name::Advection], (A3{127, 127, 255}));
    EXPECT_EQ(m[Texture_Name::Advection_Upscaled], (A3{381, 381, 765}));
    EXPECT_EQ(m[Texture_Name::Mip_Adv_Upscale], (A3{190, 190, 382}));
    EXPECT_EQ(m[Texture_Name::X4], (A3{7, 7, 15}));
    EXPECT_EQ(m[Texture_Name::Mip2], (A3{15, 15, 31}));
    EXPECT_EQ(m[Texture_Name::Velocity_Sync], (A3{8, 8, 8}));

    s.upscaling = Upscaler_Setting::None;
    s.looping_mode = Simulation_Looping_Mode::Loop_Simulation;
    s.blending_mode = Blending_Mode::Static_Blend;
    m = sizes_of(s);
    // Without upscaling the upscaled volume falls back to the 8 x 8 x 8 size, while looping with a
    // static blend brings the sync, blend and cache volumes up to full size. A dynamic blend below
    // shrinks the blend volumes again but keeps Advection_Sync full.
    EXPECT_EQ(m[Texture_Name::Advection_Upscaled], (A3{8, 8, 8}));
    for (Texture_Name n : {Texture_Name::Velocity_Sync, Texture_Name::Advection_Blend, Texture_Name::Velocity_Cache})
        EXPECT_EQ(m[n], (A3{127, 127, 255}));
    s.blending_mode = Blending_Mode::Dynamic_Blend;
    m = sizes_of(s);
    EXPECT_EQ(m[Texture_Name::Velocity_Blend], (A3{8, 8, 8}));
    EXPECT_EQ(m[Texture_Name::Advection_Blend], (A3{8, 8, 8}));
    EXPECT_EQ(m[Texture_Name::Advection_Sync], (A3{127, 127, 255}));
    EXPECT_EQ(m[Texture_Name::Mip0_Ext], m[Texture_Name::Mip0]) << "the ambient term is sized with level 0";
    EXPECT_EQ(volume_texture_sizes(s).count, 35u);
}

TEST_F(Chains, ResizingLogsOnceAndKeepsNames) {
    Simulator_Context& c = ctx();
    c.settings.num_voxels = {17, 17, 33};
    // The last of the three textures is watched, so a resize that handled just the current one
    // would be noticed. Its GL name has to survive the resize, which means new storage is
    // specified under the same name.
    const Handle before = c.textures[size_t(Texture_Name::Velocity)].storage[2];
    {
        test_support::Log_Capture log;
        resize_volume_textures(c);
        int changing = 0;
        // A prefix is compared, leaving the rest of the line after the second "from" open. One
        // line is expected for the whole chain, not one for each of its three textures.
        for (const std::string& m : log.messages()) changing += m.starts_with("Changing Velocity from 8 8 8 to 16 16 32 from ");
        EXPECT_EQ(changing, 1);
    }
    EXPECT_EQ(c.textures[size_t(Texture_Name::Velocity)].storage[2], before);
    EXPECT_EQ(c.textures[size_t(Texture_Name::Velocity)].data_size, 16 * 16 * 32 * 8 * 3);
    EXPECT_EQ(c.textures[size_t(Texture_Name::X2)].size, (std::array<uint32_t, 3>{4, 4, 8}));
    GLint depth = 0;
    glBindTexture(GL_TEXTURE_3D, GLuint(before));
    // Asks GL for the depth of the third texture itself, since the size kept in the chain could be
    // right while a texture was left behind.
    glGetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &depth);
    EXPECT_EQ(depth, 32);
    {
        test_support::Log_Capture log;
        // The same settings a second time: the sizes already match, so nothing is changed and
        // nothing is logged. This is what makes the call cheap to repeat.
        resize_volume_textures(c);
        EXPECT_TRUE(log.entries.empty());
    }
}

// A size GL would refuse never reaches it: the chain keeps its textures and
// its size, with one line, and no GL error follows.
TEST_F(Chains, SizesOutsideTheGlLimitsAreRefused) {
    Simulator_Context& c = ctx();
    const int32_t limit = gl_texture_size_limit(Texture_Target::Texture_3D, 0);
    EXPECT_EQ(c.max_3d_texture_size, limit);
    Texture_Swap_Chain& chain = c.textures[size_t(Texture_Name::Debug)];
    const std::array<uint32_t, 3> kept = chain.size;
    const int64_t kept_bytes = chain.data_size;
    // One step over the limit, a negative count, a zero on an axis the target uses, and a huge
    // depth. The last asks for 8 * 8 * 2147483647 = 137438953408 texels, more than 32 bits can
    // count, so the axes have to be judged before any such product is relied on.
    const int32_t refused[][3] = {{limit + 1, 8, 8}, {8, -2, 8}, {0, 8, 8}, {8, 8, INT32_MAX}};
    for (const auto& r : refused) {
        SCOPED_TRACE(testing::Message() << r[0] << " " << r[1] << " " << r[2]);
        EXPECT_FALSE(texture_size_fits(chain.target, r[0], r[1], r[2]));
        test_support::Log_Capture log;
        texture_chain_change_size(chain, r[0], r[1], r[2], MV_HERE);
        EXPECT_EQ(chain.size, kept);
        EXPECT_EQ(chain.data_size, kept_bytes);
        EXPECT_EQ(log.entries.size(), 1u);
    }
    EXPECT_TRUE(texture_size_fits(Texture_Target::Texture_3D, limit, 1, 1));
    EXPECT_TRUE(texture_size_fits(Texture_Target::Texture_2D, 16, 16, 0)) << "a 2D texture has no depth";
}

TEST_F(Chains, ImageSizing) {
    Simulator_Context& c = ctx();
    c.settings.image_size = {1920, 1080};
    resize_bloom_textures(c);
    // Each level is half the one before, starting from half the image and rounding down: 1080
    // gives 540, 270, 135, 67, 33, 16. The loop below relies on the six bloom names being
    // consecutive enum values.
    const std::array<uint32_t, 3> expected[] = {{960, 540, 0}, {480, 270, 0}, {240, 135, 0},
                                                {120, 67, 0},  {60, 33, 0},   {30, 16, 0}};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(c.textures[size_t(Texture_Name::Render_Bloom0) + size_t(k)].size, expected[k]);
    c.settings.image_size = {8, 8};
    resize_bloom_textures(c);
    // Halving 8 gives 4, 2, 1 and then 0, and a zero would drop an axis, so every level is held at
    // 4 or more.
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(c.textures[size_t(Texture_Name::Render_Bloom0) + size_t(k)].size, (std::array<uint32_t, 3>{4, 4, 0}));

    // The scale multiplies both sides, 64 x 30 by 2.0 giving 128 x 60, and is kept in the context.
    // The depth renderbuffer must come out the same size as the colour texture it is used with.
    resize_render_opaque_texture(c, 64, 30, 2.0);
    EXPECT_EQ(c.textures[size_t(Texture_Name::Render_Opaque)].size, (std::array<uint32_t, 3>{128, 60, 0}));
    EXPECT_EQ(c.opaque_scale, 2.0f);
    GLint w = 0, h = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, c.depth_renderbuffer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 60);

    resize_image_textures(c, 2, 40);
    // The width of 2 is raised to the minimum of 4. The accelerator texture is a quarter of the
    // image per axis with the same minimum, so 40 gives 10 and the width stays at 4.
    EXPECT_EQ(c.textures[size_t(Texture_Name::Render)].size, (std::array<uint32_t, 3>{4, 40, 0}));
    EXPECT_EQ(c.textures[size_t(Texture_Name::Render_Accelerator)].size, (std::array<uint32_t, 3>{4, 10, 0}));
    resize_render_final_texture(c, 100, 3);
    EXPECT_EQ(c.textures[size_t(Texture_Name::Render_Final)].size, (std::array<uint32_t, 3>{100, 4, 0}));
    EXPECT_EQ(c.textures[size_t(Texture_Name::Render_Extra)].size, (std::array<uint32_t, 3>{100, 4, 0}));

    c.soit_enabled = true;
    resize_SOIT_textures(c, 16, 8);
    EXPECT_EQ(c.textures[size_t(Texture_Name::Render_Particles)].size, (std::array<uint32_t, 3>{16, 8, 0}));
    EXPECT_EQ(c.soit_size, (std::array<int64_t, 2>{16, 8}));
    GLint64 bytes = 0;
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, GLuint(c.soit_buffer));
    glGetBufferParameteri64v(GL_SHADER_STORAGE_BUFFER, GL_BUFFER_SIZE, &bytes);
    // The buffer holds 32 layers of bits for each pixel, grouped by 64, at 65 bytes a group: 32 *
    // 16 * 8 / 64 = 64 groups, or 4160 bytes. At 4 x 4 it is 8 groups and 520 bytes.
    EXPECT_EQ(bytes, 65 * ((32 * 16 * 8) / 64));
    // Switched off, the textures and the buffer shrink to 4 x 4; the last
    // size in use is remembered.
    c.soit_enabled = false;
    resize_SOIT_textures(c, 16, 8);
    EXPECT_EQ(c.textures[size_t(Texture_Name::Render_Particles)].size, (std::array<uint32_t, 3>{4, 4, 0}));
    EXPECT_EQ(c.textures[size_t(Texture_Name::Render_Particles_Occl)].size, (std::array<uint32_t, 3>{4, 4, 0}));
    EXPECT_EQ(c.soit_size, (std::array<int64_t, 2>{16, 8}));
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, GLuint(c.soit_buffer));
    glGetBufferParameteri64v(GL_SHADER_STORAGE_BUFFER, GL_BUFFER_SIZE, &bytes);
    EXPECT_EQ(bytes, 65 * ((32 * 4 * 4) / 64));
    // Frame after frame with the switch off: the buffer is not reallocated.
    const GLuint soit = GLuint(c.soit_buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, soit);
    // Reallocating a buffer without data leaves its contents undefined, so a marker written
    // beforehand shows whether the storage was left alone. The size by itself would not tell, as
    // it would be 520 bytes either way.
    const int32_t marker[4] = {1, 2, 3, 4};
    glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof marker, marker);
    resize_SOIT_textures(c, 16, 8);
    int32_t back[4] = {};
    // Bound again before reading, since the resize may have changed what this binding point refers
    // to.
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, soit);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, sizeof back, back);
    EXPECT_EQ(back[3], 4);
    c.soit_enabled = true;
    resize_SOIT_textures(c, 32, 8);
    glGetBufferParameteri64v(GL_SHADER_STORAGE_BUFFER, GL_BUFFER_SIZE, &bytes);
    EXPECT_EQ(bytes, 65 * ((32 * 32 * 8) / 64));
    EXPECT_EQ(c.textures[size_t(Texture_Name::Render_Particles_Occl)].size, (std::array<uint32_t, 3>{32, 8, 0}));
}

// [SECTION] Kernels

// RGBA16F volume data round-trips through halves; the values used are exact.
std::vector<uint16_t> halves(const std::vector<float>& f) {
    std::vector<uint16_t> h;
    for (float v : f) h.push_back(base::f32_to_f16(v));
    return h;
}

// Reads the current slot of a chain as four floats per texel, whatever its storage format. Unused
// axes are stored as 0 and counted here as 1, so a 32 x 32 x 0 texture gives 1024 texels and 4096
// floats. The buffer must match the texture exactly, or get_texture_data fails its assertion.
std::vector<float> read_rgba_float(Simulator_Context& c, Texture_Name name) {
    const Texture_Swap_Chain& t = c.textures[size_t(name)];
    size_t texels = size_t(t.size[0]) * std::max(1u, t.size[1]) * std::max(1u, t.size[2]);
    std::vector<float> out(texels * 4);
    get_texture_data(c.textures, name, {reinterpret_cast<uint8_t*>(out.data()), out.size() * 4}, Texture_Format::RGBA,
                     Texture_Type::Float);
    return out;
}

void fill_volume(Simulator_Context& c, Texture_Name name, float base_value) {
    const auto& s = c.textures[size_t(name)].size;
    std::vector<float> v;
    for (uint32_t i = 0; i < s[0] * s[1] * s[2]; i++)
        for (int k = 0; k < 4; k++) v.push_back(base_value + float(i % 64) + 0.25f * float(k));
    std::vector<uint16_t> h = halves(v);
    set_texture_data(c.textures, name, 0, int32_t(s[0]), int32_t(s[1]), int32_t(s[2]), h.data());
}

// The three sides differ, so a mix-up of axes shows in the results, and 512 texels are quick to
// read back.
void use_small_volumes(Simulator_Context& c) {
    for (Texture_Name n : {Texture_Name::Velocity, Texture_Name::Advection, Texture_Name::Velocity_Sync})
        texture_change_size(c.textures, n, 16, 8, 4, MV_HERE);
}

TEST_F(Kernels, SwapTwiceIsTheIdentityAndBlendMixes) {
    Simulator_Context& c = ctx();
    use_small_volumes(c);
    fill_volume(c, Texture_Name::Velocity, 1.0f);
    fill_volume(c, Texture_Name::Advection, 100.0f);
    const std::vector<float> a = read_rgba_float(c, Texture_Name::Velocity);
    const std::vector<float> b = read_rgba_float(c, Texture_Name::Advection);
    ASSERT_NE(a, b);
    // Records the begin and end events of the passes run below. It is a local object, so the
    // context's profiler is cleared again once the last pass has run, before the recorder goes out
    // of scope.
    Recording_Profiler profiler;
    c.profiler = profiler.interface();
    do_swap(c, Texture_Name::Velocity, Texture_Name::Advection);
    EXPECT_EQ(read_rgba_float(c, Texture_Name::Velocity), b);
    EXPECT_EQ(read_rgba_float(c, Texture_Name::Advection), a);
    do_swap(c, Texture_Name::Velocity, Texture_Name::Advection);
    EXPECT_EQ(read_rgba_float(c, Texture_Name::Velocity), a);
    EXPECT_EQ(read_rgba_float(c, Texture_Name::Advection), b);

    do_blend(c, Texture_Name::Velocity, Texture_Name::Advection, Texture_Name::Velocity_Sync, 0.25f);
    std::vector<float> mixed = read_rgba_float(c, Texture_Name::Velocity_Sync);
    // The factor weights the second input. The first texel has a = 1 and b = 100, so the mix is
    // 0.75 + 25 = 25.75, which a half holds exactly.
    for (size_t i = 0; i < mixed.size(); i++) ASSERT_FLOAT_EQ(mixed[i], 0.75f * a[i] + 0.25f * b[i]) << i;

    // Difference: no pass dispatches it, but it must compute in1 - in2.
    const Texture_Ref pair[] = {{Texture_Name::Velocity, 0}, {Texture_Name::Advection, 0}};
    const Texture_Ref sync[] = {{Texture_Name::Velocity_Sync, 0}};
    bind_textures(c, pair, sync);
    dispatch_compute(c, Program_Type::Difference, {16, 8, 4}, Gpu_Writes::Images);
    std::vector<float> difference = read_rgba_float(c, Texture_Name::Velocity_Sync);
    for (size_t i = 0; i < difference.size(); i++) ASSERT_FLOAT_EQ(difference[i], a[i] - b[i]) << i;

    do_set_value(c, Texture_Name::Velocity, 1, 5.0f);
    EXPECT_EQ(read_rgba_float(c, Texture_Name::Velocity), a); // slot 0 untouched
    // Reading back works on slot 0, so slot 1 is first copied into another volume to see that the
    // fill reached it.
    do_copy3D(c, Texture_Name::Velocity, 1, Texture_Name::Velocity_Sync, 0);
    for (float v : read_rgba_float(c, Texture_Name::Velocity_Sync)) ASSERT_EQ(v, 5.0f);
    c.profiler = {};

    // The Difference dispatch above was made directly, without one of the do_ passes, and so has
    // no entry here. Five passes give ten events, with the begin of pass i at 2 * i and its end
    // right after it; passes do not nest.
    const std::vector<std::string> names = {"Sim: Swap Texture Velocity Slot 0 <==> Texture Advection Slot 0",
                                            "Sim: Swap Texture Velocity Slot 0 <==> Texture Advection Slot 0",
                                            "Sim: Blend", "Sim: Set Value Texture Velocity",
                                            "Sim: Copy3D Velocity 1 ==> Velocity_Sync 0"};
    ASSERT_EQ(profiler.events.size(), names.size() * 2);
    for (size_t i = 0; i < names.size(); i++) {
        EXPECT_TRUE(profiler.events[2 * i].begin);
        EXPECT_EQ(profiler.events[2 * i].name, names[i]);
        EXPECT_FALSE(profiler.events[2 * i + 1].begin);
        EXPECT_EQ(profiler.events[2 * i + 1].name, names[i]);
    }
}

TEST_F(Kernels, Copy3DMovesASubBlock) {
    Simulator_Context& c = ctx();
    use_small_volumes(c);
    fill_volume(c, Texture_Name::Velocity, 1.0f);
    // The source starts at 1 and goes up, so -1 cannot come from it and marks each texel the copy
    // must leave alone.
    do_set_value(c, Texture_Name::Advection, 0, -1.0f);
    const std::vector<float> src = read_rgba_float(c, Texture_Name::Velocity);
    use_program_variant(c, Program_Type::Copy3D, {}); // the table build, which reads the sampler
    // Uniform values belong to the GL program object, so the variant has to be chosen before they
    // are set. Set earlier, they could land in a program that is not the one dispatched.
    set_uniform_ivec3(c, Program_Type::Copy3D, "input_offset", {2, 1, 0});
    set_uniform_ivec3(c, Program_Type::Copy3D, "output_offset", {8, 4, 1});
    set_uniform_ivec3(c, Program_Type::Copy3D, "size", {3, 2, 2});
    const Texture_Ref sampled[] = {{Texture_Name::Velocity, 0}};
    const Texture_Ref images[] = {{Texture_Name::Advection, 0}};
    bind_textures(c, sampled, images);
    // The dispatch covers the whole volume although the block is 3 x 2 x 2; the program has to
    // restrict its writes by the size uniform.
    dispatch_compute(c, Program_Type::Copy3D, {16, 8, 4}, Gpu_Writes::Images);
    const std::vector<float> dst = read_rgba_float(c, Texture_Name::Advection);
    // Index of a texel's red value, with x running fastest: (8, 4, 1) is ((1 * 8 + 4) * 16 + 8) *
    // 4 = 800.
    auto at = [](int x, int y, int z) { return size_t(((z * 8 + y) * 16 + x) * 4); };
    for (int z = 0; z < 4; z++)
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 16; x++) {
                bool inside = x >= 8 && x < 11 && y >= 4 && y < 6 && z >= 1 && z < 3;
                // The shift is output offset minus input offset, (6, 3, 1). The first copied texel
                // (8, 4, 1) comes from (2, 1, 0), which is texel 18 of the source and holds 1 + 18
                // = 19.
                float want = inside ? src[at(x - 6, y - 3, z - 1)] : -1.0f;
                ASSERT_EQ(dst[at(x, y, z)], want) << x << " " << y << " " << z;
            }
}

// The copy's builds read the source as an image, and they and the fill's run
// in groups along the grid's rows. Over a grid of odd sides holding random
// bits (negative zeros, subnormals, infinities and NaNs among them) in each
// storage format, one without an image format too (its copy keeps the
// fetches), the copied and the filled slot hold the table builds' bytes.
TEST_F(Kernels, CopyAndFillBuildsMatchTheTableBuildsBitForBit) {
    Simulator_Context& c = ctx();
    struct Case {
        Texture_Name name;
        Texture_Format format;
        Texture_Type type;
        size_t bytes;
    };
    // Format and type name each chain's own storage layout, so texels pass both ways without
    // conversion and their bits can be compared. The byte count must agree with them, as it sizes
    // the transfer buffers.
    const Case cases[] = {{Texture_Name::Velocity, Texture_Format::RGBA, Texture_Type::Half_Float, 8},
                          {Texture_Name::Pressure, Texture_Format::R, Texture_Type::Float, 4},
                          {Texture_Name::X1, Texture_Format::R, Texture_Type::Half_Float, 2},
                          {Texture_Name::Mip0_Adv, Texture_Format::R, Texture_Type::Unsigned_Byte, 1}};
    // A fixed seed gives the same bits on every run, so a failure can be repeated.
    std::mt19937 rng(17);
    for (const Case& k : cases) {
        SCOPED_TRACE(texture_name_text(k.name));
        texture_change_size(c.textures, k.name, 19, 7, 5, MV_HERE);
        // 19 * 7 * 5 is 665 texels, packed tightly. In the one-byte format a row is 19 bytes, with
        // no padding to a multiple of four.
        std::vector<uint8_t> bits(19 * 7 * 5 * k.bytes);
        for (uint8_t& b : bits) b = uint8_t(rng());
        // Slot 1 of the chain (slot 0 once rotated), as the builds leave it.
        auto slot_1 = [&] {
            // One rotation brings slot 1 to the front, where it can be read; length - 1 more
            // complete the cycle. The chain ends up as it began, so slot numbers mean the same in
            // the next pass.
            rotate_texture_chain(c.textures[size_t(k.name)]);
            std::vector<uint8_t> out(bits.size());
            get_texture_data(c.textures, k.name, out, k.format, k.type);
            const size_t length = c.textures[size_t(k.name)].length;
            for (size_t i = 1; i < length; i++) rotate_texture_chain(c.textures[size_t(k.name)]);
            return out;
        };
        auto run = [&](bool builds) {
            c.program_variants = builds;
            set_texture_data(c.textures, k.name, 0, 19, 7, 5, bits.data());
            do_copy3D(c, k.name, 0, k.name, 1);
            // Kept before the fill, which writes over the same slot.
            const std::vector<uint8_t> copied = slot_1();
            // Negative zero equals zero as a number but differs in its sign bit, so the comparison
            // of bytes catches a fill that loses the sign.
            do_set_value(c, k.name, 1, -0.0f);
            return std::pair{copied, slot_1()};
        };
        const auto table = run(false);
        // The build has to run last: the uniform lookup below inspects whichever program the table
        // then holds. A location of -1 means the program has no such active uniform.
        const auto built = run(true);
        EXPECT_TRUE(table.first == built.first) << "the copies differ";
        EXPECT_TRUE(table.second == built.second) << "the fills differ";
        EXPECT_EQ(glGetUniformLocation(GLuint(c.programs[size_t(Program_Type::Copy3D)].handle), "x_read") >= 0,
                  k.type != Texture_Type::Unsigned_Byte)
            << "the build reads an image exactly where the storage has an image format";
    }
}

TEST_F(Kernels, Init2DFillsABlockAndImagePackSwizzles) {
    Simulator_Context& c = ctx();
    const Texture_Ref k0[] = {{Texture_Name::K0_Texture, 0}};
    auto init2d = [&](Vec4 value, Int2 offset, Int2 size) {
        set_uniform_vec4(c, Program_Type::Init2D, "init_value", value);
        set_uniform_ivec2(c, Program_Type::Init2D, "offset", offset);
        set_uniform_ivec2_init2d(c, "size", size);
        bind_textures(c, {}, k0);
        dispatch_compute(c, Program_Type::Init2D, {32, 32, 0}, Gpu_Writes::Images);
    };
    // The whole texture is cleared first, so that texels outside the next block have a known value
    // of 0.
    init2d({0, 0, 0, 0}, {0, 0}, {32, 32});
    init2d({1, 2, 3, 4}, {20, 0}, {10, 10});
    std::vector<float> k = read_rgba_float(c, Texture_Name::K0_Texture);
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            bool inside = x >= 20 && x < 30 && y < 10;
            // The + 2 picks the third channel, which the block sets to 3. The block covers columns
            // 20 to 29 and rows 0 to 9.
            ASSERT_EQ(k[size_t((y * 32 + x) * 4 + 2)], inside ? 3.0f : 0.0f) << x << " " << y;
        }

    // Image_Pack: input Mask_Texture, output Backplate_Texture (RGBA8, 32 x 32).
    std::vector<uint8_t> in(32 * 32 * 4), out(32 * 32 * 4);
    for (int i = 0; i < 32 * 32; i++) {
        uint8_t row = uint8_t(i / 32);
        in[size_t(i * 4 + 0)] = row, in[size_t(i * 4 + 1)] = 100, in[size_t(i * 4 + 2)] = 200, in[size_t(i * 4 + 3)] = 7;
        out[size_t(i * 4 + 0)] = 1, out[size_t(i * 4 + 1)] = 2, out[size_t(i * 4 + 2)] = 3, out[size_t(i * 4 + 3)] = 99;
    }
    set_texture_data(c.textures, Texture_Name::Mask_Texture, 0, 32, 32, 0, in.data());
    set_texture_data(c.textures, Texture_Name::Backplate_Texture, 0, 32, 32, 0, out.data());
    struct Pack_Case {
        Int4 connected;
        Vec4 disconnected;
        uint8_t alpha;
    };
    // The mapping used below gives output channels 0 to 2 the input channels 2, 1 and 0, and alpha
    // no input at all (-1). A connected alpha then keeps the 99 already in the output; a
    // disconnected one takes the colour's alpha of 1, stored as 255.
    const Pack_Case cases[] = {{{1, 1, 1, 1}, {0, 0, 0, 0}, 99}, {{1, 1, 1, 0}, {0, 0, 0, 1}, 255}};
    for (const Pack_Case& pc : cases) {
        // Uploaded again for each case, because the previous dispatch wrote over it and the first
        // expected alpha is the old value of 99.
        set_texture_data(c.textures, Texture_Name::Backplate_Texture, 0, 32, 32, 0, out.data());
        set_uniform_ivec4(c, Program_Type::Image_Pack, "mapping", {2, 1, 0, -1});
        set_uniform_ivec4(c, Program_Type::Image_Pack, "connected_channels", pc.connected);
        set_uniform_vec4(c, Program_Type::Image_Pack, "disconnected_color", pc.disconnected);
        set_uniform_ivec2(c, Program_Type::Image_Pack, "input_offset", {0, 0});
        set_uniform_ivec2(c, Program_Type::Image_Pack, "output_offset", {0, 0});
        set_uniform_ivec2(c, Program_Type::Image_Pack, "size", {32, 32});
        // The output is bound for sampling as well as for writing, since the alpha kept in the
        // first case is its own earlier content.
        const Texture_Ref sampled[] = {{Texture_Name::Mask_Texture, 0}, {Texture_Name::Backplate_Texture, 0}};
        const Texture_Ref images[] = {{Texture_Name::Backplate_Texture, 0}};
        bind_textures(c, sampled, images);
        dispatch_compute(c, Program_Type::Image_Pack, {32, 32, 0}, Gpu_Writes::Images | Gpu_Writes::Images_Read_Back);
        std::vector<uint8_t> got(32 * 32 * 4);
        get_texture_data(c.textures, Texture_Name::Backplate_Texture, got, Texture_Format::RGBA,
                         Texture_Type::Unsigned_Byte);
        for (int y = 0; y < 32; y++) {
            const uint8_t* p = &got[size_t(y * 32 * 4)];
            ASSERT_EQ(p[0], 200) << y;
            ASSERT_EQ(p[1], 100) << y;
            ASSERT_EQ(p[2], 31 - y) << y; // rows flipped: output row y holds input row 31 - y
            ASSERT_EQ(p[3], pc.alpha) << y;
        }
    }
    Throwing_Assertions throwing;
    // The texture needs 32 * 32 * 4 = 4096 bytes. A buffer of any other size has to be turned down
    // before GL writes into it.
    std::vector<uint8_t> wrong(17);
    EXPECT_THROW(get_texture_data(c.textures, Texture_Name::Backplate_Texture, wrong, Texture_Format::RGBA,
                                  Texture_Type::Unsigned_Byte),
                 Fatal);
}

TEST_F(Kernels, BindingUsesTheCurrentSlots) {
    Simulator_Context& c = ctx();
    Texture_Swap_Chain& v = c.textures[size_t(Texture_Name::Velocity)];
    const Texture_Ref sampled[] = {{Texture_Name::Velocity, 0}, {Texture_Name::Advection, 0}};
    const Texture_Ref images[] = {{Texture_Name::Velocity, 1}};
    bind_textures(c, sampled, images);
    GLint bound = 0;
    // The binding query answers for the active texture unit, so the unit is selected first. The
    // position in the sampled list is the unit: Velocity is on 0 and Advection on 1, while images
    // count from 0 separately.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
    EXPECT_EQ(Handle(bound), v.current_handle);
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
    EXPECT_EQ(Handle(bound), c.textures[size_t(Texture_Name::Advection)].current_handle);
    glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 0, &bound);
    EXPECT_EQ(Handle(bound), get_texture_chain_handle(v, 1));
    // The texture written as slot 1 becomes slot 0 after the rotation, so the same two lists now
    // sample what the last pass wrote. Slots are resolved at each bind, which is why passes must
    // bind again after a rotation.
    const Handle written = get_texture_chain_handle(v, 1);
    rotate_texture_chain(v);
    bind_textures(c, sampled, images);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &bound);
    EXPECT_EQ(Handle(bound), written);

    // One gradient row replaces only its layer.
    std::vector<float> row(256 * 4, 0.5f);
    set_texture_data(c.textures, Texture_Name::Gradient_Array_Texture, 34, 256, 1, 0, row.data());
    std::vector<float> all = read_rgba_float(c, Texture_Name::Gradient_Array_Texture);
    // Layer 34, second texel, green: 34 * 256 texels of four floats come before the layer, then 4
    // + 1.
    EXPECT_EQ(all[34 * 256 * 4 + 5], 0.5f);
    // The counter is read back as one unsigned integer.
    uint32_t counter = 7;
    get_texture_data(c.textures, Texture_Name::Limited_Triangles_Counter,
                     {reinterpret_cast<uint8_t*>(&counter), sizeof counter}, Texture_Format::RI,
                     Texture_Type::Unsigned_Int);
}

} // namespace
