#pragma once
// Fixture for tests that need OpenGL: one headless OpenGL 4.5 core debug
// context per test binary (EGL surfaceless; Mesa llvmpipe here). Every GL
// error message reported through KHR_debug during a test fails that test.

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace test_support {

class Gl_Test : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // GL error messages seen since the test began; a test that provokes
    // errors on purpose takes them here, so they do not fail it.
    std::vector<std::string> take_gl_errors();
    // Compiles and links a compute shader; fails the test with the info log.
    GLuint compile_compute(const char* source);
};

// Counts glFinish calls while in scope (one counter at a time).
struct Finish_Counter {
    int count = 0;
    Finish_Counter();
    ~Finish_Counter();
    Finish_Counter(const Finish_Counter&) = delete;
    Finish_Counter& operator=(const Finish_Counter&) = delete;
};

} // namespace test_support
