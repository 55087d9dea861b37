#pragma once
// The renderer state: one framebuffer, two colour textures and a depth
// texture sized for the largest display, and the two raster programs with
// which each frame's result reaches the screen.
//
// Per frame, after the simulator frame and the exports:
//   1. the overlay is drawn four times with sub-pixel offsets into colour
//      texture A and each image is added with weight 1/4 into B
//      (render_overlay_layers);
//   2. colour texture A is overwritten with what the viewport panel shows:
//      the finished render with the overlay over it, or, in the Debug tab,
//      a slice of a simulation volume (render_viewport_textures).

#include <array>
#include <cstdint>
#include <span>

#include "renderer/render_program.h"
#include "renderer/types.h"
#include "simulator/context.h"
#include "simulator/render_settings.h"

namespace renderer {

using simulator::Texture_Name;
inline constexpr size_t texture_name_count = simulator::texture_name_count;

template <typename T> using Per_Texture = std::array<T, texture_name_count>;

struct Renderer_State {
    Framebuffer* framebuffer = nullptr;
    Render_Texture* color_a = nullptr; // overlay layer target, then the viewport texture
    Render_Texture* color_b = nullptr; // overlay accumulation
    Render_Texture* depth = nullptr;
    Render_Program* placeholder = nullptr;   // viewport texture and volume viewer
    Render_Program* overlay_accum = nullptr; // overlay accumulation

    // The debug volume viewer; the panel writes the fields marked "panel".
    std::array<int32_t, 2> viewer_image_size{0, 0}; // panel: the image as displayed
    int64_t slice_direction = 0;                    // 0 X, 1 Y, 2 Z
    double slice_position = 0.5;                    // 0 .. 1 along the slice axis
    bool scale_to_fit = true;                       // panel
    double display_scale = 100;                     // panel: percent, without scale_to_fit
    bool show_boundary = true;                      // panel
    bool show_floating = true;                      // panel
    Texture_Name active_texture = Texture_Name::Velocity;
    Per_Texture<int64_t> slice_width{};  // panel
    Per_Texture<int64_t> slice_height{}; // panel
    std::array<int64_t, 3> read_voxel{-1, -1, -1};
    bool read_voxel_locked = false; // panel
    Per_Texture<double> min_range{};
    Per_Texture<double> max_range{};
    Per_Texture<double> color_scale{}; // samples are divided by it first
    Per_Texture<int64_t> swizzle_r{};
    Per_Texture<int64_t> swizzle_g{};
    Per_Texture<int64_t> swizzle_b{};
    std::array<double, 2> mouse_uv{0, 0}; // panel
    std::array<float, 4> readback{};      // the voxel at read_voxel, last frame
    bool show_clipped = false;
    bool show_nan = true;
    bool show_inf = true;
    std::array<double, 3> clipped_color{1, 1, 0};
    std::array<double, 3> nan_color{1, 0, 1};
    std::array<double, 3> inf_color{0, 1, 1};
};

// The panel's image rectangle in pixels (x, y, width, height), written each
// frame by the viewport panel and the capture preview.
struct Image_Rect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
extern Image_Rect viewport_image_rect;

// The texture size for the current display modes (width, height of each):
// the largest width and height, raised to 1920 x 1080 (or 1080 x 1920 for a
// portrait size); 1080 x 1920 without a display.
std::array<int32_t, 2> renderer_texture_size(std::span<const std::array<int32_t, 2>> display_modes);

// The state with its GL objects at `size` and the viewer defaults.
Renderer_State* create_renderer_state(std::array<int32_t, 2> size);
void destroy_renderer_state(Renderer_State* state);

// What render_overlay needs of the viewport's manipulators and gizmos: their
// programs are polled for changes, then `draw` renders one layer into the
// bound framebuffer (depth test on) with the layer's sub-pixel offset.
struct Overlay_Drawer {
    void* data = nullptr;
    std::array<int32_t, 2> texture_size{}; // recorded at the overlay's creation
    void (*update_programs)(void* data) = nullptr;
    void (*draw)(void* data, int32_t layer, double ui_scale) = nullptr;
    // What `draw` would draw, as one number (after `update_programs`):
    // equal numbers draw the same layers. Null: unknown, always drawn.
    uint64_t (*fingerprint)(void* data) = nullptr;
};

// One overlay layer into colour texture A with depth; without an overlay
// only the target is bound.
void render_overlay(Renderer_State& state, const Overlay_Drawer* overlay, double ui_scale, int32_t layer);
// Adds colour texture A times 1/4 into B over (min(w, B width), min(h, B height)).
void composite_overlay(Renderer_State& state, int32_t width, int32_t height, bool clear);
// The four layers, each rendered and composited (the first clears B).
void render_overlay_layers(Renderer_State& state, const Overlay_Drawer* overlay, double ui_scale,
                           const simulator::Profiler_Interface& profiler);

// Colour texture A := the viewport's image: in the Debug tab (3) the volume
// viewer, otherwise render_simulator.
void render_viewport_textures(Renderer_State& state, simulator::Simulator_Context& ctx, int64_t viewport_tab,
                              simulator::Draw_Mode mode);
void render_simulator(Renderer_State& state, simulator::Simulator_Context& ctx, simulator::Draw_Mode mode);
void render_volume_viewer(Renderer_State& state, simulator::Simulator_Context& ctx);

// The viewer's image size inside colour texture A for the image's aspect
// (the lower-left part of the texture the pass fills); 0 x 0 for an image
// without area, for which the pass draws and reads nothing.
std::array<int32_t, 2> volume_viewer_fit(std::array<int32_t, 2> image_size, std::array<int32_t, 2> texture_size);

// Every uniform name the renderer's passes set, reported to `trace` while
// one is installed (tests check them against the shaders).
struct Uniform_Trace {
    void (*record)(void* data, uint32_t program, const char* name) = nullptr;
    void* data = nullptr;
};
void set_uniform_trace(Uniform_Trace trace);

// The built-in texts of the two programs.
extern const char* const fullscreen_vertex_text;
extern const char* const placeholder_fragment_text;
extern const char* const overlay_accum_fragment_text;

} // namespace renderer
