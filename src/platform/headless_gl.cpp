#include "platform/platform.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "base/context.h"

namespace platform {

bool headless_gl_create(Headless_Gl& gl, bool debug, std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = base::format("%s (EGL error 0x%x)", what, unsigned(eglGetError()));
        headless_gl_destroy(gl);
        driver_threads_end_capture({});
        return false;
    };
    gl = Headless_Gl{};
    // The display's driver starts its threads in eglInitialize.
    driver_threads_begin_capture();
    EGLDisplay display = EGL_NO_DISPLAY;
    if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) return fail("no EGL display");
    gl.display = display;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return fail("eglInitialize failed");
    if (!eglBindAPI(EGL_OPENGL_API)) return fail("eglBindAPI(OpenGL) failed");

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
    EGLContext context = eglCreateContext(display, have_config ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                          context_attribs);
    if (context == EGL_NO_CONTEXT) return fail("could not create an OpenGL 4.5 core context");
    gl.context = context;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return fail("could not make the OpenGL context current");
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
        eglMakeCurrent(gl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (gl.context) eglDestroyContext(gl.display, gl.context);
        eglTerminate(gl.display);
    }
    gl = Headless_Gl{};
}

} // namespace platform
