// The export's output texture on the GPU: made at the node's size, reused
// while the size holds, cleared at every preparation.

#include <gtest/gtest.h>

#include <epoxy/gl.h>
#include <memory>

#include "app/export_simulation.h"
#include "support/gl_test.h"
#include "simulator/context.h"

namespace {

// Takes one output image through its life on a real GL context: made at 5 x 3, prepared again,
// resized to 8 x 2 and destroyed, with pixels read back in between. The simulator context is
// static and built only once, after the base SetUp, because it needs GL ready.
struct Export_Output_Image : test_support::Gl_Test {
    static inline std::unique_ptr<simulator::Simulator_Context> ctx;
    void SetUp() override {
        Gl_Test::SetUp();
        if (ctx) return;
        ctx = std::make_unique<simulator::Simulator_Context>();
        ctx->shader_base_path = "/nonexistent-shader-root";
        simulator::Context_Options options;
        options.pool_size = 1024;
        options.emission_capacity = 4096;
        options.pool_granularity = 256;
        options.only_programs = {simulator::Program_Type::Init2D, simulator::Program_Type::Init,
                                 simulator::Program_Type::Vorticles_Init, simulator::Program_Type::Particles_Init};
        simulator::init_context(*ctx, options);
    }
    static std::vector<float> read(const app::Output_Image& image) {
        const auto& size = image.chain->size;
        // The -1 filler is neither of the cleared values 0 and 1, so a readback that wrote nothing
        // cannot pass.
        std::vector<float> pixels(size_t(size[0]) * size[1] * 4, -1.0f);
        glGetTextureImage(GLuint(image.chain->current_handle), 0, GL_RGBA, GL_FLOAT, GLsizei(pixels.size() * 4),
                          pixels.data());
        return pixels;
    }
};

TEST_F(Export_Output_Image, MadeReusedAndClearedByThePinsLinked) {
    app::Output_Image image;
    // White, so a clear that used this colour would fail the red check of 0 below.
    image.fill_color = {1, 1, 1, 1};
    app::init_output_texture(*ctx, image, 5, 3);
    ASSERT_NE(image.chain, nullptr);
    EXPECT_EQ(image.chain->name, simulator::Texture_Name::External);
    EXPECT_EQ(image.chain->internal, simulator::Internal_Texture_Format::RGBA16F);
    EXPECT_EQ(image.chain->size, (std::array<uint32_t, 3>{5, 3, 0}));
    for (size_t i = 0; i < 15; ++i) {
        std::vector<float> p = read(image);
        ASSERT_EQ(p[4 * i + 0], 0.0f);
        ASSERT_EQ(p[4 * i + 3], 1.0f) << "no A pin: opaque black";
    }

    simulator::Handle first = image.chain->current_handle;
    // Index 3 is alpha. The handle stays but the content is cleared anew, so alpha drops from 1 to
    // 0; 4 * 14 + 3 is the last of the 15 pixels.
    image.connected[3] = true;
    app::init_output_texture(*ctx, image, 5, 3);
    EXPECT_EQ(image.chain->current_handle, first) << "an unchanged size keeps the texture";
    std::vector<float> p = read(image);
    EXPECT_EQ(p[3], 0.0f);
    EXPECT_EQ(p[4 * 14 + 3], 0.0f) << "the A pin linked: transparent black";

    app::init_output_texture(*ctx, image, 8, 2);
    EXPECT_EQ(image.chain->size, (std::array<uint32_t, 3>{8, 2, 0}));
    // 8 * 2 pixels of 4 floats make 64.
    EXPECT_EQ(read(image).size(), 64u);

    app::destroy_output_texture(image);
    // Destroying zeroes the handle but leaves the chain object, which the test then deletes
    // itself.
    EXPECT_EQ(image.chain->current_handle, 0u);
    delete image.chain;
}

} // namespace
