/*
 * Creates OpenGL 4.5 core contexts through EGL without a window or surface. Both creators open the
 * display and build contexts with the same two helpers. headless_gl_create leaves its one context
 * current on the calling thread and brackets the work with the capture of driver threads, while
 * worker_gl_create makes several contexts that worker_gl_make_current binds later. Only
 * headless_gl_destroy terminates the display, so worker contexts on the same display should be
 * destroyed before it runs.
 */
#include "platform/platform.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "base/context.h"

namespace platform {

namespace {

// The surfaceless display (or the default one), initialised and bound to
// OpenGL; EGL_NO_DISPLAY with `*what` set on failure.
EGLDisplay open_display(const char** what) {
    EGLDisplay display = EGL_NO_DISPLAY;
    // This is a client extension, so it is queried without a display, before one exists.
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) {
        *what = "no EGL display";
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        *what = "eglInitialize failed";
        return EGL_NO_DISPLAY;
    }
    // The bound API is state of the calling thread and starts as OpenGL ES; without this call
    // eglCreateContext would not make a desktop OpenGL context.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        *what = "eglBindAPI(OpenGL) failed";
        return EGL_NO_DISPLAY;
    }
    return display;
}

// An OpenGL 4.5 core context on `display`, current nowhere.
EGLContext create_context(EGLDisplay display, bool debug) {
    // EGL_SURFACE_TYPE is left out and then defaults to window support, which a surfaceless
    // display may not offer. Finding no config is therefore not an error: the context is then
    // requested without one.
    const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    bool have_config = eglChooseConfig(display, config_attribs, &config, 1, &count) && count > 0;

    EGLint flags = debug ? EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR : 0;
    const EGLint context_attribs[] = {
        EGL_CONTEXT_MAJOR_VERSION, 4,
        EGL_CONTEXT_MINOR_VERSION, 5,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_CONTEXT_FLAGS_KHR, flags,
        EGL_NONE,
    };
    // No share context is passed, so textures and buffers made in one context are not visible in
    // another.
    return eglCreateContext(display, have_config ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, context_attribs);
}

} // namespace

bool headless_gl_create(Headless_Gl& gl, bool debug, std::string* error) {
    auto fail = [&](const char* what) {
        // The EGL error is read first, because the clean-up below makes EGL calls that replace it.
        if (error) *error = base::format("%s (EGL error 0x%x)", what, unsigned(eglGetError()));
        headless_gl_destroy(gl);
        driver_threads_end_capture({});
        return false;
    };
    gl = Headless_Gl{};
    // The display's driver starts its threads in eglInitialize.
    driver_threads_begin_capture();
    const char* what = "";
    EGLDisplay display = open_display(&what);
    if (display == EGL_NO_DISPLAY) return fail(what);
    // Stored as soon as it exists, like the context below, so that a later failure can release it
    // through headless_gl_destroy.
    gl.display = display;
    EGLContext context = create_context(display, debug);
    if (context == EGL_NO_CONTEXT) return fail("could not create an OpenGL 4.5 core context");
    gl.context = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return fail("could not make the OpenGL context current");
    // epoxy encodes the version as major * 10 + minor, so 4.5 is 45. The query needs a current
    // context, hence its place after eglMakeCurrent.
    if (epoxy_gl_version() < 45) {
        if (error) *error = base::format("OpenGL 4.5 required, got %d.%d", epoxy_gl_version() / 10, epoxy_gl_version() % 10);
        headless_gl_destroy(gl);
        driver_threads_end_capture({});
        return false;
    }
    const GLubyte* renderer = glGetString(GL_RENDERER);
    driver_threads_end_capture(renderer ? reinterpret_cast<const char*>(renderer) : "");
    return true;
}

void headless_gl_destroy(Headless_Gl& gl) {
    if (gl.display) {
        // A context that is still current is destroyed only once it is released, so it is unbound
        // first.
        eglMakeCurrent(gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (gl.context) eglDestroyContext(gl.display, gl.context);
        eglTerminate(gl.display);
    }
    gl = Headless_Gl{};
}

bool worker_gl_create(Worker_Gl& gl, int32_t count, bool debug, std::string* error) {
    gl = Worker_Gl{};
    const char* what = "";
    EGLDisplay display = open_display(&what);
    if (display == EGL_NO_DISPLAY) {
        if (error) *error = base::format("%s (EGL error 0x%x)", what, unsigned(eglGetError()));
        return false;
    }
    gl.display = display;
    for (int32_t i = 0; i < count; i++) {
        EGLContext context = create_context(display, debug);
        if (context == EGL_NO_CONTEXT) {
            if (error) *error = base::format("could not create a worker OpenGL context (EGL error 0x%x)", unsigned(eglGetError()));
            worker_gl_destroy(gl);
            return false;
        }
        gl.contexts.push_back(context);
    }
    return true;
}

// A negative index releases the calling thread's context; an index past the end is refused. A
// context can be current on only one thread at a time.
bool worker_gl_make_current(const Worker_Gl& gl, int32_t index) {
    if (!gl.display || index >= int32_t(gl.contexts.size())) return false;
    EGLContext context = index < 0 ? EGL_NO_CONTEXT : gl.contexts[size_t(index)];
    return eglMakeCurrent(gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}

// The display is left running, since EGL hands out the same display to its other users in the
// process.
void worker_gl_destroy(Worker_Gl& gl) {
    for (void* context : gl.contexts) eglDestroyContext(gl.display, context);
    gl = Worker_Gl{};
}

} // namespace platform
