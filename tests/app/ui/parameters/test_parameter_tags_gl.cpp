// The tag previews on the GPU: one 256 x 64 dispatch of each noise preview
// program writes a picture that varies across the texture.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "simulator/simulator_gl_fixture.h"
#include "app/core/app_state.h"
#include "app/ui/parameters/ui_parameter_tags.h"
#include "qui2/sdl/main.h"
#include "simulator/context.h"
#include "simulator/program_table.h"
#include "support/gl_test.h"
#include "support/log_capture.h"

namespace {

using simulator::Program_Type;

class Tag_Preview_Gl : public test_support::Gl_Test {
protected:
    static inline std::unique_ptr<simulator::Simulator_Context> sim;
    void SetUp() override {
        Gl_Test::SetUp();
        if (sim) return;
        sim = std::make_unique<simulator::Simulator_Context>();
        sim->shader_base_path = "/nonexistent-shader-root";
        simulator::Context_Options options = simulator_test::test_context_options();
        for (Program_Type t : {Program_Type::Noise_Viewer, Program_Type::Noise_Viewer2, Program_Type::Noise_Force_Viewer})
            options.only_programs.push_back(t);
        test_support::Log_Capture log;
        simulator::init_context(*sim, options);
        for (const test_support::Log_Entry& e : log.entries)
            if (e.level >= base::Logger_Level::Warning) ADD_FAILURE() << e.message;
    }
    static std::vector<uint8_t> read_back(uint32_t texture) {
        std::vector<uint8_t> pixels(size_t(app::PREVIEW_WIDTH) * app::PREVIEW_HEIGHT * 4);
        glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(pixels.size()), pixels.data());
        return pixels;
    }
};

TEST_F(Tag_Preview_Gl, EachProgramWritesAVaryingPicture) {
    // Modulation 0's curves as the set-up uploads them: row 0 remaps along
    // a ramp, row 8 weighs every octave 1.
    const simulator::Texture_Swap_Chain& curves = sim->textures[size_t(simulator::Texture_Name::Curve_Array_Texture)];
    ASSERT_GT(curves.length, 0);
    std::vector<float> ramp(256), ones(256, 1.0f);
    for (size_t i = 0; i < ramp.size(); i++) ramp[i] = float(i) / 255.0f;
    glTextureSubImage2D(GLuint(curves.storage[0]), 0, 0, 0, 256, 1, GL_RED, GL_FLOAT, ramp.data());
    glTextureSubImage2D(GLuint(curves.storage[0]), 0, 0, 8, 256, 1, GL_RED, GL_FLOAT, ones.data());
    struct Case {
        Program_Type program;
        std::array<double, 10> p;
    };
    const Case cases[] = {
        // seed, octaves, lacunarity, gain, amplitude, bias, speed, scale, -, sharp edge
        {Program_Type::Noise_Viewer, {double(app::preview_seed_hash(3)), 4, 2, 0.5, 1, 0, 1, 0.2, 0, 1}},
        // ... then modulation 0's curves
        {Program_Type::Noise_Viewer2, {double(app::preview_seed_hash(3)), 4, 2, 0.5, 1, 0, 1, 0.2, 0, 0}},
        // seed, octaves, lacunarity, gain, amplitude, bias xyz, speed, scale
        {Program_Type::Noise_Force_Viewer, {double(app::preview_seed_hash(3)), 4, 2, 0.5, 1, 0, 0, 0, 1, 0.2}},
    };
    // Each picture written counts as one the window must show.
    qui2::Platform_State platform;
    app::app_state().platform = &platform;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.program));
        const int64_t pictures = platform.picture_writes;
        app::Shader_View_State state;
        app::run_shader_view(*sim, state, uint16_t(c.program), 1.5, c.p);
        ASSERT_NE(state.texture, 0u);
        EXPECT_EQ(state.size, (std::array<int32_t, 2>{256, 64}));
        EXPECT_EQ(sim->current_program, 0u); // the simulator rebinds its program next time
        const std::vector<uint8_t> pixels = read_back(state.texture);
        std::set<uint8_t> reds;
        for (size_t i = 0; i < pixels.size(); i += 4) reds.insert(pixels[i]);
        EXPECT_GE(reds.size(), 2u) << "the preview is one flat colour";
        // The same call again reuses the texture.
        const uint32_t texture = state.texture;
        app::run_shader_view(*sim, state, uint16_t(c.program), 1.5, c.p);
        EXPECT_EQ(state.texture, texture);
        EXPECT_EQ(platform.picture_writes - pictures, 2);
        glDeleteTextures(1, &state.texture);
    }
    app::app_state().platform = nullptr;
}

} // namespace
