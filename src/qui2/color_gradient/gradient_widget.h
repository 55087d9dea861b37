#pragma once
// The colour-gradient editor: the gradient as a bar, a row of draggable
// stop handles under it (a click on the bar adds a stop, a double click on
// a handle opens the colour picker, Delete removes the selected stop), the
// context menus (Reset, Equally Distribute, Reverse; Change Color, delete),
// a row of preset thumbnails (at most 16) and Load / Save of .mrvcg files.
// Stops are never sorted: a new stop is appended, a dragged one keeps its
// index, a deleted one is replaced by the last.
//
// Gradients are drawn from one program-wide cache of 32 textures of 512 x 1
// RGBA texels, keyed by the FNV-1 hash of the colour space, positions and
// colours; new gradients fill empty entries first, then replace the entry
// filled longest ago. The textures come from a backend the renderer sets.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "color_gradient/color_gradient.h"
#include "qui2/colorpicker.h"
#include "qui2/qui.h"
#include "qui2/renderer/image.h"

namespace qui2 {

// [SECTION] Texture cache

struct Gradient_Texture_Backend {
    uint32_t (*create)(const Image& image, void* data) = nullptr; // a new nearest-filtered texture
    void (*update)(uint32_t texture, const Image& image, void* data) = nullptr;
    Texture_Id (*slot)(uint32_t texture, void* data) = nullptr;  // the frame's sampler slot
    void* data = nullptr;
};

inline constexpr size_t GRADIENT_CACHE_ENTRIES = 32;
inline constexpr int32_t GRADIENT_TEXELS = 512;

struct Gradient_Texture_Cache_Entry {
    uint64_t hash = 0;
    uint64_t tick = 0; // fill counter when last filled; 0: never
    uint32_t texture = 0;
};
struct Gradient_Texture_Cache {
    std::array<Gradient_Texture_Cache_Entry, GRADIENT_CACHE_ENTRIES> entries{};
    uint64_t fill_counter = 0;
    Gradient_Texture_Backend backend;
};

// The cache under "#color_gradient_tex_cache" in the root scope.
Gradient_Texture_Cache& gradient_texture_cache(Context& ctx);
// FNV-1 64 over the colour-space byte, the positions and the colours
// (little-endian f64s).
uint64_t gradient_hash(const color_gradient::Color_Gradient& gradient);
// 512 x 1 RGBA texels sampled at i / 511, each channel trunc(c x 255)
// saturated; the pixels from the allocator (the frame's temporary memory in
// the cache). An allocator that gives nothing gives an image without data.
Image make_gradient_image(const color_gradient::Color_Gradient& gradient, base::Allocator allocator);
uint32_t get_texture_from_cache(Context& ctx, const color_gradient::Color_Gradient& gradient);
// The texture over the rectangle (position 0 at the left edge), rounded by
// the style's corner radius, over a checkerboard that shows through
// translucent stops; on the current window's draw command.
void draw_gradient_texture(Context& ctx, Rect rect, uint32_t texture);

// [SECTION] Stops

// Black at 0 and white at 1 when the gradient has no stops.
void ensure_default_stops(color_gradient::Color_Gradient& gradient);
// Appends a stop at p in the colour of the bar's texel there; false (no
// stop) when a stop sits exactly at p.
bool add_stop_at(color_gradient::Color_Gradient& gradient, double p);
// The stops in position order get the positions j / (n - 1).
void equally_distribute(color_gradient::Color_Gradient& gradient);
// The j-th and (n - 1 - j)-th stops in position order swap positions.
void reverse_stops(color_gradient::Color_Gradient& gradient);
// The last stop moves into index k; false for an index outside the stops.
bool delete_stop(color_gradient::Color_Gradient& gradient, int64_t k);

// [SECTION] Widget

inline constexpr size_t MAX_GRADIENT_PRESETS = 16;
// Gradient files larger than this are refused unread.
inline constexpr size_t MAX_GRADIENT_FILE_BYTES = 64 * 1024;

// What the widget shares with the application's configuration.
struct Gradient_Widget_Env {
    std::vector<color_gradient::Color_Gradient>* presets = nullptr;
    std::string* last_directory = nullptr; // of the gradient file dialogs
    Color_Presets* colors = nullptr;       // the colour picker's lists
};

void color_gradient_with_presets(Context& ctx, std::string_view label, color_gradient::Color_Gradient* gradient,
                                 const Gradient_Widget_Env& env);

// The file actions of the Load and Save buttons (the dialogs through the
// platform's file dialog). Loading decodes into a temporary, so a file that
// is not a gradient (or too large) changes nothing; a failed write is
// logged. The last directory is stored as soon as a dialog gives a path.
bool save_gradient_with_dialog(const color_gradient::Color_Gradient& gradient, std::string* last_directory);
bool load_gradient_with_dialog(color_gradient::Color_Gradient& gradient, std::string* last_directory);

} // namespace qui2
