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

// What a UI frame run by a yield may leave bound, for tests of work that
// yields: a 4 x 4 RGBA8 texture, a framebuffer drawing into it, a buffer of
// large values and a vertex array (made by make_ui_leftovers), and a program
// the caller picks.
struct Ui_Leftovers {
    GLuint program = 0, buffer = 0, texture = 0, framebuffer = 0, vertex_array = 0;
};
void make_ui_leftovers(Ui_Leftovers& leftovers);
void delete_ui_leftovers(Ui_Leftovers& leftovers);
// Binds all of it: the texture on units 0 to 15, as image unit 0 and as the
// framebuffer's colour with a 3 x 5 viewport and blending on, the buffer at
// storage bindings 0 to 31, the vertex array and the program.
void bind_ui_leftovers(const Ui_Leftovers& leftovers);

} // namespace test_support
