/*
 * Creates, attaches and frees the GL framebuffer and textures the viewport renders into. Textures
 * start without contents, and framebuffer_bind_texture makes them the target of the draws that
 * follow. Creation leaves the binding points it used at 0. Each created object belongs to the
 * caller until it is passed to the matching destroy function.
 */
#include "renderer/types.h"

#include <epoxy/gl.h>

#include "base/context.h"

namespace renderer {

namespace {

// Formats not listed, packed depth-stencil ones included, are treated as colour.
bool is_depth_format(uint32_t f) {
    return f == GL_DEPTH_COMPONENT || f == GL_DEPTH_COMPONENT16 || f == GL_DEPTH_COMPONENT24 ||
           f == GL_DEPTH_COMPONENT32F;
}

GLenum texture_target(const Render_Texture& t) { return t.target == 1 ? GL_TEXTURE_2D : GL_TEXTURE_2D_MULTISAMPLE; }

} // namespace

Framebuffer* framebuffer_create() {
    auto* f = new Framebuffer;
    glGenFramebuffers(1, &f->handle);
    glBindFramebuffer(GL_FRAMEBUFFER, f->handle);
    const GLenum buffers[] = {GL_COLOR_ATTACHMENT0};
    // The draw buffer list is stored in the framebuffer object, so setting it once outlasts later
    // changes of attachment.
    glDrawBuffers(1, buffers);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return f;
}

Render_Texture* texture_create(int32_t width, int32_t height, uint32_t internal_format) {
    auto* t = new Render_Texture;
    glGenTextures(1, &t->handle);
    glBindTexture(GL_TEXTURE_2D, t->handle);
    // GL's default minification filter expects mipmaps. Only level 0 is allocated, so without this
    // line the texture would be incomplete when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // No pixels are uploaded, yet GL still rejects a depth internal format paired with GL_RGBA.
    const GLenum format = is_depth_format(internal_format) ? GL_DEPTH_COMPONENT : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal_format), width, height, 0, format, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    t->width = width;
    t->height = height;
    t->ready = true;
    t->internal_format = internal_format;
    t->target = 1;
    return t;
}

void framebuffer_bind_texture(const Framebuffer& framebuffer, const Render_Texture& color, const Render_Texture* depth) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.handle);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture_target(color), color.handle, 0);
    // Attachments persist between calls, so a null depth must detach explicitly or the previous
    // depth texture would stay in use.
    if (depth) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, texture_target(*depth), depth->handle, 0);
    else glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) LOG_ERROR("Failed to bind framebuffer: %u", unsigned(status));
}

void texture_destroy(Render_Texture* texture) {
    if (!texture) return;
    glDeleteTextures(1, &texture->handle);
    delete texture;
}

void framebuffer_destroy(Framebuffer* framebuffer) {
    if (!framebuffer) return;
    glDeleteFramebuffers(1, &framebuffer->handle);
    delete framebuffer;
}

} // namespace renderer
