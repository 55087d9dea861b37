#pragma once
// The viewport's framebuffer and render textures.

#include <cstdint>

namespace renderer {

struct Framebuffer {
    uint32_t handle = 0;
};

struct Render_Texture {
    uint32_t handle = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool ready = false; // set at creation; the panels show colour texture A only when set
    uint32_t internal_format = 0;
    int32_t target = 1; // 1: 2D texture; anything else is attached as 2D multisample
};

// A framebuffer whose draw buffers are colour attachment 0 alone.
Framebuffer* framebuffer_create();
// A linearly filtered 2D texture; depth formats get depth pixel storage.
Render_Texture* texture_create(int32_t width, int32_t height, uint32_t internal_format);
// Binds the framebuffer, attaches level 0 of the colour texture and of the
// depth texture (or detaches depth for null), and checks completeness
// ("Failed to bind framebuffer: %u"). The framebuffer stays bound.
void framebuffer_bind_texture(const Framebuffer& framebuffer, const Render_Texture& color, const Render_Texture* depth);
void texture_destroy(Render_Texture* texture);
void framebuffer_destroy(Framebuffer* framebuffer);

} // namespace renderer
