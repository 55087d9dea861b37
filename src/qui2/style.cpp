// The clip-rectangle stack with its corner rules, and keeping the loaded
// style fonts at the style's font sizes. (The size, colour and font stacks
// are plain save-and-restore, next to the context in qui.cpp.)

#include <algorithm>
#include <cmath>

#include "qui2/qui.h"
#include "qui2/renderer/draw_list.h"
#include "qui2/renderer/font.h"

namespace qui2 {

namespace {

constexpr uint8_t corner_bit(Rounded_Corner c) { return uint8_t(1u << c); }
constexpr uint8_t top_corners = corner_bit(Top_Left) | corner_bit(Top_Right);
constexpr uint8_t bottom_corners = corner_bit(Bottom_Left) | corner_bit(Bottom_Right);
constexpr uint8_t left_corners = corner_bit(Top_Left) | corner_bit(Bottom_Left);
constexpr uint8_t right_corners = corner_bit(Top_Right) | corner_bit(Bottom_Right);

} // namespace

uint8_t corner_mask(Widget_Opt opts) {
    if (has(opts, Widget_Opt::No_Round_Corners)) return 0;
    // Each "only" option narrows what the ones before it left, so Top and
    // Left together keep the top-left corner alone.
    uint8_t mask = ALL_CORNERS;
    if (has(opts, Widget_Opt::Round_Top_Corners_Only)) mask &= top_corners;
    if (has(opts, Widget_Opt::Round_Bottom_Corners_Only)) mask &= bottom_corners;
    if (has(opts, Widget_Opt::Round_Left_Corners_Only)) mask &= left_corners;
    if (has(opts, Widget_Opt::Round_Right_Corners_Only)) mask &= right_corners;
    return mask;
}

int32_t corner_radius(const Context& ctx, Widget_Opt opts) {
    if (has(opts, Widget_Opt::No_Round_Corners)) return 0;
    return ctx.style.size(has(opts, Widget_Opt::Wide_Round_Corners) ? Size_Id::Corner_Radius2 : Size_Id::Corner_Radius);
}

float corner_rounding(const Context& ctx, Widget_Opt opts, Rect rect) {
    int32_t r = corner_radius(ctx, opts);
    int32_t shorter = std::min(rect.w, rect.h);
    // An empty rectangle draws nothing; 0 keeps 0 / 0 out of the records.
    if (r <= 0 || shorter <= 0) return 0;
    return float(2.0 * r / shorter);
}

void push_clip_rect(Context& ctx, Rect rect, bool intersect, Widget_Opt opts) {
    uint8_t corners = corner_mask(opts);
    if (intersect && !ctx.clip_stack.empty()) {
        const Rect c = ctx.clip_stack.back();
        // A corner the parent cuts away would show a rounding that is not
        // the rectangle's edge any more.
        if (rect.x < c.x) corners &= uint8_t(~left_corners);
        if (rect.y < c.y) corners &= uint8_t(~top_corners);
        if (rect.x + rect.w > c.x + c.w) corners &= uint8_t(~right_corners);
        if (rect.y + rect.h > c.y + c.h) corners &= uint8_t(~bottom_corners);
        const int32_t x = std::max(rect.x, c.x), y = std::max(rect.y, c.y);
        const int32_t right = std::min(rect.x + rect.w, c.x + c.w), bottom = std::min(rect.y + rect.h, c.y + c.h);
        rect = {x, y, std::max(right, x) - x, std::max(bottom, y) - y};
    }
    ctx.clip_stack.push_back(rect);
    if (!ctx.draw_list) return; // no renderer yet: only the context's clip
    const Clip_Rect r{float(rect.x), float(rect.y), float(rect.w), float(rect.h)};
    if (has(opts, Widget_Opt::No_Round_Corners)) _internal_add_clip_rect(*ctx.draw_list, r);
    else _internal_add_clip_rect_rounded(*ctx.draw_list, r, corner_rounding(ctx, opts, rect), corners, false);
}

void pop_clip_rect(Context& ctx) {
    if (ctx.draw_list) pop_clip_rect(*ctx.draw_list);
    MV_ASSERT(!ctx.clip_stack.empty(), "clip stack pop with no push");
    ctx.clip_stack.pop_back();
}

Rect get_clip_rect(const Context& ctx) {
    MV_ASSERT(!ctx.clip_stack.empty(), "clip stack is empty");
    return ctx.clip_stack.back();
}

void update_fonts(Context& ctx) {
    for (size_t i = 0; i < font_id_count; i++) {
        Font*& font = ctx.style.fonts[i];
        MV_ASSERT(font != nullptr, "Font is not loaded");
        const int64_t size = ctx.style.font_sizes[i];
        if (int64_t(font->character_height) == size) continue;
        // The old font stays with the library, which owns every font.
        Font* reloaded = internal_load_font(*font->library, font->path, font->name, size, font->file_memory);
        MV_ASSERT(reloaded != nullptr, "failed to load font: %s", font->name.c_str());
        font = reloaded;
    }
}

} // namespace qui2
