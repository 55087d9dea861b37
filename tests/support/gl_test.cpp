/*
 * Gives GL tests one headless debug context per process and turns driver messages into test
 * failures. The first suite to run creates the context, and later suites reuse it or the
 * remembered failure. During a test the debug callback fills a shared list, which TearDown reports
 * unless take_gl_errors has emptied it. The other helpers count glFinish calls by swapping epoxy's
 * function pointer, and fill the GL bindings with unrelated objects.
 */
#include "support/gl_test.h"

#include "platform/platform.h"

namespace test_support {

namespace {

platform::Headless_Gl g_gl;
bool g_gl_ready = false;
std::string g_gl_failure;
std::vector<std::string> g_errors;

void GLAPIENTRY debug_callback(GLenum, GLenum type, GLuint, GLenum severity, GLsizei length, const GLchar* message,
                               const void*) {
    // Errors count at any severity, other messages only at high severity.
    if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH)
        g_errors.emplace_back(message, length > 0 ? size_t(length) : std::char_traits<char>::length(message));
}

} // namespace

void Gl_Test::SetUpTestSuite() {
    if (g_gl_ready || !g_gl_failure.empty()) return;
    std::string error;
    if (!platform::headless_gl_create(g_gl, true, &error)) {
        // The text must not be empty: an empty g_gl_failure means that nothing has failed, and the
        // next suite would try again.
        g_gl_failure = error.empty() ? "unknown failure" : error;
        return;
    }
    g_gl_ready = true;
}

void Gl_Test::SetUp() {
    ASSERT_TRUE(g_gl_ready) << "no headless OpenGL 4.5 context: " << g_gl_failure;
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    ASSERT_TRUE(flags & GL_CONTEXT_FLAG_DEBUG_BIT) << "the test context is not a debug context";
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output runs the callback inside the GL call that caused it, so g_errors needs no
    // lock.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(debug_callback, nullptr);
    g_errors.clear();
}

void Gl_Test::TearDown() {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, when there may be no context
    // to finish.
    if (!g_gl_ready) return;
    glFinish();
    for (const std::string& e : g_errors) ADD_FAILURE() << "GL error: " << e;
    g_errors.clear();
}

std::vector<std::string> Gl_Test::take_gl_errors() {
    glFinish();
    std::vector<std::string> out = std::move(g_errors);
    // A moved-from vector has no specified contents; clearing it keeps TearDown from reporting
    // errors already handed to the caller.
    g_errors.clear();
    return out;
}

// The caller must delete the returned program; 0 means that a test failure has been recorded.
GLuint Gl_Test::compile_compute(const char* source) {
    GLuint shader = glCreateShader(GL_COMPUTE_SHADER);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        ADD_FAILURE() << "compute shader did not compile:\n" << log;
        glDeleteShader(shader);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // The shader is still attached, so this only marks it, and it goes when the program is
    // deleted.
    glDeleteShader(shader);
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[4096];
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        ADD_FAILURE() << "compute program did not link:\n" << log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

namespace {
Finish_Counter* finish_counter = nullptr;
decltype(epoxy_glFinish) real_finish = nullptr;
void EPOXY_CALLSPEC counting_finish() {
    finish_counter->count += 1;
    real_finish();
}
} // namespace

Finish_Counter::Finish_Counter() {
    // The first call resolves epoxy's entry point; only a resolved one can
    // be wrapped (the resolver would call the wrapper again).
    glFinish();
    // Counters must not overlap: a second one would save the wrapper as real_finish, and the
    // wrapper would then call itself.
    finish_counter = this;
    real_finish = epoxy_glFinish;
    epoxy_glFinish = counting_finish;
}

Finish_Counter::~Finish_Counter() {
    // Restored first, so that no call reaches the wrapper once finish_counter is null.
    epoxy_glFinish = real_finish;
    finish_counter = nullptr;
}

void make_ui_leftovers(Ui_Leftovers& l) {
    glCreateBuffers(1, &l.buffer);
    const std::vector<float> junk(4096, 1e6f);
    glNamedBufferData(l.buffer, GLsizeiptr(junk.size() * sizeof(float)), junk.data(), GL_STATIC_DRAW);
    glCreateTextures(GL_TEXTURE_2D, 1, &l.texture);
    glTextureStorage2D(l.texture, 1, GL_RGBA8, 4, 4);
    glCreateFramebuffers(1, &l.framebuffer);
    glNamedFramebufferTexture(l.framebuffer, GL_COLOR_ATTACHMENT0, l.texture, 0);
    glCreateVertexArrays(1, &l.vertex_array);
}

void delete_ui_leftovers(Ui_Leftovers& l) {
    glDeleteVertexArrays(1, &l.vertex_array);
    glDeleteFramebuffers(1, &l.framebuffer);
    glDeleteTextures(1, &l.texture);
    glDeleteBuffers(1, &l.buffer);
    // The reset also forgets l.program, which is not deleted here, so whoever made it must keep
    // its name.
    l = {};
}

// Besides the bindings, this leaves texture unit 15 active, blending on and a 3 by 5 viewport that
// does not match the 4 by 4 attachment.
void bind_ui_leftovers(const Ui_Leftovers& l) {
    for (GLuint unit = 0; unit < 16; unit++) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, l.texture);
    }
    glBindImageTexture(0, l.texture, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RGBA8);
    for (GLuint binding = 0; binding < 32; binding++) glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, l.buffer);
    glBindFramebuffer(GL_FRAMEBUFFER, l.framebuffer);
    glViewport(0, 0, 3, 5);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(l.vertex_array);
    glUseProgram(l.program);
}

} // namespace test_support
