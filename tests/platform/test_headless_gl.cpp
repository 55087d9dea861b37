#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "support/gl_test.h"

namespace {

using Headless_Gl_Test = test_support::Gl_Test;

TEST_F(Headless_Gl_Test, ContextIsCore45WithCompute) {
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_GE(major * 10 + minor, 45);
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    GLint groups = 0;
    glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, 0, &groups);
    EXPECT_GT(groups, 0);
}

TEST_F(Headless_Gl_Test, ComputeShaderWritesA3DImage) {
    const char* source = R"(#version 450 core
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(r32f, binding = 0) uniform writeonly image3D dst;
void main() {
    ivec3 p = ivec3(gl_GlobalInvocationID);
    imageStore(dst, p, vec4(float(p.x + 16 * p.y + 256 * p.z), 0, 0, 0));
}
)";
    GLuint program = compile_compute(source);
    ASSERT_NE(program, 0u);
    const int N = 16;
    GLuint tex = 0;
    glCreateTextures(GL_TEXTURE_3D, 1, &tex);
    glTextureStorage3D(tex, 1, GL_R32F, N, N, N);
    glUseProgram(program);
    glBindImageTexture(0, tex, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R32F);
    glDispatchCompute(N / 4, N / 4, N / 4);
    glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    std::vector<float> out(N * N * N, -1.0f);
    glGetTextureImage(tex, 0, GL_RED, GL_FLOAT, GLsizei(out.size() * sizeof(float)), out.data());
    for (int z = 0; z < N; z++)
        for (int y = 0; y < N; y++)
            for (int x = 0; x < N; x++)
                ASSERT_EQ(out[size_t(x + N * y + N * N * z)], float(x + 16 * y + 256 * z)) << x << "," << y << "," << z;
    glDeleteTextures(1, &tex);
    glDeleteProgram(program);
}

TEST_F(Headless_Gl_Test, GlErrorsAreReported) {
    glBindTexture(GL_TEXTURE_2D, 123456); // not a texture name
    std::vector<std::string> errors = take_gl_errors();
    EXPECT_FALSE(errors.empty());
}

} // namespace
