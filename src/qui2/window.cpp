#include "qui2/window.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/context.h"

namespace qui2 {

// [SECTION] Finding, opening, beginning and ending

Window* get_window_by_id(Context& ctx, uint64_t id, Widget_Opt opts) {
    auto found = ctx.window_state.find(id);
    if (found != ctx.window_state.end()) return found->second;
    if (has(opts, Widget_Opt::Closed)) return nullptr;
    void* memory = base::mem_alloc(ctx.arena_allocator, sizeof(Window), alignof(Window));
    MV_ASSERT(memory != nullptr, "out of memory for a UI window");
    Window* window = new (memory) Window{};
    ctx.top_z_index += 1;
    window->z_index = ctx.top_z_index;
    window->open = true;
    ctx.window_state.emplace(id, window);
    return window;
}

void raise_window(Context& ctx, Window& window) {
    ctx.top_z_index += 1;
    window.z_index = ctx.top_z_index;
}

void raise_clicked_window(Context& ctx) {
    Window* window = ctx.hover_window;
    if (ctx.io.mouse_pressed == 0 || window == nullptr) return;
    if (window->z_index >= 0 && window->z_index < ctx.top_z_index) raise_window(ctx, *window);
}

// [SECTION] Geometry the window procedures share

std::string_view window_title(std::string_view label) {
    size_t cut = label.rfind("##");
    if (cut == std::string_view::npos) return label;
    if (cut > 0 && label[cut - 1] == '#') cut -= 1;
    return label.substr(0, cut);
}

Rect keep_inside(Rect r, Rect b) {
    r.x = std::min(std::max(r.x, b.x), b.x + b.w - r.w);
    r.y = std::min(std::max(r.y, b.y), b.y + b.h - r.h);
    return r;
}

Rect resize_by(Rect r, Vec2i delta) {
    r.w = std::max(r.w + delta.x, WINDOW_MIN_WIDTH);
    r.h = std::max(r.h + delta.y, WINDOW_MIN_HEIGHT);
    return r;
}

Rect scale_rect(Rect r, double ratio) {
    return {int32_t(double(r.x) * ratio), int32_t(double(r.y) * ratio), int32_t(double(r.w) * ratio),
            int32_t(double(r.h) * ratio)};
}

uint8_t modal_dim_alpha(uint8_t alpha, double since_open) {
    double fade = std::clamp(since_open / MODAL_FADE_SECONDS, 0.0, 1.0);
    return uint8_t(double(alpha) * fade);
}

Shadow_Look shadow_look(double since_open) {
    double t = std::clamp(since_open * 5, 0.0, 1.0);
    double a = 0.3 + 0.7 * std::pow(t, 0.3);
    return {int32_t(40 * a), uint8_t(90 * a)};
}

std::array<Shadow_Piece, 8> shadow_pieces(Rect b, int32_t s) {
    const int32_t X = b.x, Y = b.y, W = b.w, H = b.h;
    return {{
        {{X - s, Y - s, s, s}, {0, 1}, {1, 0}}, // top-left corner
        {{X + W, Y - s, s, s}, {1, 1}, {0, 0}}, // top-right corner
        {{X - s, Y + H, s, s}, {0, 0}, {1, 1}}, // bottom-left corner
        {{X + W, Y + H, s, s}, {1, 0}, {0, 1}}, // bottom-right corner
        {{X, Y - s, W, s}, {1, 1}, {1, 0}},     // top edge
        {{X, Y + H, W, s}, {1, 0}, {1, 1}},     // bottom edge
        {{X - s, Y, s, H}, {0, 0}, {1, 0}},     // left edge
        {{X + W, Y, s, H}, {1, 0}, {0, 0}},     // right edge
    }};
}

Widget_Opt tail_of(Widget_Opt opts) {
    for (Widget_Opt tail : {Widget_Opt::Tail_Top, Widget_Opt::Tail_Bottom, Widget_Opt::Tail_Left, Widget_Opt::Tail_Right})
        if (has(opts, tail)) return tail;
    return Widget_Opt::None;
}

Vec2i tail_point(Rect r, Widget_Opt tail, int32_t u) {
    switch (tail) {
    case Widget_Opt::Tail_Top: return {r.x + r.w / 2, r.y + u};
    case Widget_Opt::Tail_Bottom: return {r.x + r.w / 2, r.y + r.h - u};
    case Widget_Opt::Tail_Left: return {r.x + u, r.y + r.h / 2};
    case Widget_Opt::Tail_Right: return {r.x + r.w - u, r.y + r.h / 2};
    default: return {r.x, r.y};
    }
}

} // namespace qui2
