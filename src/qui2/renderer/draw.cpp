/*
 * Turns integer-pixel window coordinates into float shapes in the context's draw list, and
 * measures text and node links. The drawing procedures go through window_layer first, which puts
 * the list's last command at the depth of the top window. The primitive writers then append at
 * that depth, so skipping this step would leave shapes at whatever depth was used last. The
 * measuring functions do not touch the draw list.
 */
#include "qui2/renderer/draw.h"

#include <algorithm>
#include <cmath>

#include "qui2/renderer/draw_list.h"

namespace qui2 {

namespace {

Rect_F to_float(Rect r) { return {float(r.x), float(r.y), float(r.w), float(r.h)}; }

// A size in unscaled pixels at the style's scale, rounded half away from
// zero, never below 1.
int32_t scaled_unit(const Context& ctx, int32_t value) {
    if (ctx.style.scale == 1.0) return value;
    // With 30 at scale 1.25 this gives round(37.5) = 38; a 1 at scale 0.3 rounds to 0 and is
    // lifted to 1.
    return std::max<int32_t>(1, int32_t(std::round(double(value) * ctx.style.scale)));
}

} // namespace

Draw_List& window_layer(Context& ctx) {
    MV_ASSERT(!ctx.window_stack.empty(), "window stack is empty");
    MV_ASSERT(ctx.draw_list != nullptr, "the UI renderer has no draw list yet");
    add_draw_command_on_change(*ctx.draw_list, ctx.window_stack.back()->z_index);
    return *ctx.draw_list;
}

float text_line_width(Font& font, std::string_view line) {
    convert_to_temp_glyphs(&font, line);
    set_pixel_sizes_for_font(font);
    float width = 0;
    const std::vector<Glyph_Data*>& run = font.temp_glyphs;
    for (size_t k = 0; k < run.size(); k++) {
        // A null glyph adds no width, and kerning starts at the second glyph because the first has
        // no left neighbour.
        if (!run[k]) continue;
        width += run[k]->horizontal_advance;
        if (k > 0) width += get_kerning(font, run[k - 1], run[k]).x;
    }
    return width;
}

void draw_rect(Context& ctx, Rect rect, Color color) { add_rect(window_layer(ctx), to_float(rect), color); }

void draw_rect_rounded(Context& ctx, Rect rect, Color color, float rounding, uint8_t corners) {
    add_rect_rounded(window_layer(ctx), to_float(rect), color, rounding, corners);
}

void draw_rect_textured(Context& ctx, Rect rect, Texture_Id texture, std::array<double, 2> uv0,
                        std::array<double, 2> uv1, Color color) {
    add_rect_textured(window_layer(ctx), texture, to_float(rect), {float(uv0[0]), float(uv0[1])},
                      {float(uv1[0]), float(uv1[1])}, color);
}

void draw_box(Context& ctx, Rect rect, Color color) {
    Draw_List& list = window_layer(ctx);
    Rect_F r = to_float(rect);
    float l = std::min(std::max(float(ctx.style.scale), 0.0f), std::max(r.w, r.h));
    if (l <= 0) return;
    // The strips chase each other round the box, each leaving its far corner to the next. For a 10
    // x 6 box with l = 1, the top covers x 0 to 9 and the right column takes the corner at x 9.
    // Overlapping corners would blend a translucent colour twice.
    add_rect(list, {r.x, r.y, r.w - l, l}, color);
    add_rect(list, {r.x + r.w - l, r.y, l, r.h - l}, color);
    add_rect(list, {r.x + l, r.y + r.h - l, r.w - l, l}, color);
    add_rect(list, {r.x, r.y + l, l, r.h - l}, color);
}

void draw_dashed_rect(Context& ctx, Vec2i a, Vec2i b, Color color, int32_t dash, int32_t gap) {
    Draw_List& list = window_layer(ctx);
    double s = ctx.style.scale;
    // Each length is rounded to whole pixels separately: at scale 1.25 the thickness stays 1 and a
    // dash of 6 becomes 8.
    float thickness = float(std::round(s));
    float dash_px = float(std::round(double(dash) * s));
    float gap_px = float(std::round(double(gap) * s));
    add_dashed_line(list, {float(a.x), float(a.y)}, {float(b.x), float(b.y)}, thickness, dash_px, gap_px, color);
}

int32_t draw_text(Context& ctx, Vec2i position, std::string_view text, Color color, Font_Id font_id) {
    Draw_List& list = window_layer(ctx);
    Font* font = ctx.style.fonts[size_t(font_id)];
    MV_ASSERT(font != nullptr, "draw_text: the style font %d is not loaded", int(font_id));
    return int32_t(add_text(list, *font, text, {float(position.x), float(position.y)}, color));
}

int32_t link_tangent_length(Vec2i a, Vec2i b, double base, double scale) {
    const double dx = double(a.x - b.x), dy = double(a.y - b.y);
    // dx is positive when b lies left of a, so only a link looping back gets extra length. With
    // scale 1, base 30, dx = 50 and dy = 100, back is 1, rise is 1 and g is 60.
    const double back = std::clamp(dx * 0.02 / scale, 0.0, 1.8);
    const double rise = std::clamp(std::fabs(dy) * 0.01 / scale, 0.0, 1.0);
    int32_t g = int32_t(std::trunc((back + 1) * rise * base));
    // Ends nearer than the tangent: smoothstep down to the distance, so
    // short links do not overshoot into loops.
    if (g > 0 && dx * dx + dy * dy < double(g) * double(g)) {
        // l is below 1 here and the factor reaches 1 at l = 1, so there is no jump at the
        // threshold. A tangent of 40 with ends 20 apart gives l = 0.5 and g = 10.
        const double h = std::sqrt(dx * dx + dy * dy);
        const double l = h / g;
        g = int32_t(std::trunc((3 - 2 * l) * l * l * h + 0.5));
    }
    return g;
}

std::pair<Vec2i, Vec2i> link_control_points(const Context& ctx, Vec2i a, Vec2i b) {
    const int32_t g = link_tangent_length(a, b, scaled_unit(ctx, 30), ctx.style.scale);
    return {{a.x + g, a.y}, {b.x - g, b.y}};
}

int32_t get_text_width(std::string_view text, Font& font) {
    if (text.find('\n') == std::string_view::npos) return int32_t(text_line_width(font, text));
    float widest = 0;
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        // For the last line end is npos, which makes substr take the rest of the text.
        widest = std::max(widest, text_line_width(font, text.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return int32_t(widest + text_line_width(font, "\n"));
}

} // namespace qui2
