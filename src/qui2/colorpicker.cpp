#include "qui2/colorpicker.h"

#include <algorithm>
#include <cmath>

#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/layout.h"
#include "qui2/renderer/draw.h"
#include "qui2/widgets.h"

namespace qui2 {

uint8_t color_byte(double c) {
    if (!(c > 0)) return 0;
    if (c >= 1) return 255;
    return uint8_t(c * 255.0); // truncated
}

Color color_from_rgba(const std::array<double, 4>& c) {
    return {color_byte(c[0]), color_byte(c[1]), color_byte(c[2]), color_byte(c[3])};
}

void draw_picker_handle(Draw_List& list, std::array<double, 2> centre, double radius, Color color) {
    const float r = float(radius);
    const Vec2f c{float(centre[0]), float(centre[1])};
    add_circle_ex(list, c, 0, r, color);
    add_circle_ex(list, c, r - 1, std::max(r - 2, 0.0f), Color{255, 255, 255, 255});
    add_circle_ex(list, c, std::max(r - 1, 0.0f), r, Color{50, 50, 50, 155});
}

void draw_slider_marker(Context& ctx, double t, Rect rect) {
    const double rounded = std::round(ctx.style.scale); // half away from zero
    const float w = float(std::max(1.0, std::fabs(rounded)) * (rounded < 0 ? -1.0 : 1.0));
    Draw_List& list = window_layer(ctx);
    const Color color = ctx.style.color(Color_Id::Text);
    const float x = float(rect.x + t * rect.w) - w / 2;
    add_rect(list, {x, float(rect.y), w, float(rect.h)}, color);
    add_rect(list, {x - w, float(rect.y) - w, 3 * w, w}, color);
    add_rect(list, {x - w, float(rect.y + rect.h), 3 * w, w}, color);
}

namespace {

Rect_F to_float(Rect r) { return {float(r.x), float(r.y), float(r.w), float(r.h)}; }

// The letter cell.
void row_label(Context& ctx, std::string_view label) {
    push_size(ctx, Size_Id::Padding_X, 0);
    draw_control_text(ctx, layout_next(ctx), label, ctx.style.color(Color_Id::Text_Dim), Font_Id::Font,
                      Widget_Opt::No_Ellipses);
    pop_size(ctx);
}

// The bar's control: while it is dragged, where the mouse is along it
// (0..1, also outside the bar); a negative value otherwise.
double bar_drag(Context& ctx, std::string_view name, Rect bar, Control_Result* result) {
    const uint64_t id = get_id(ctx, name);
    const Control_Result r = update_control(ctx, id, bar, Widget_Opt::None);
    if (result) *result |= r;
    if (ctx.active_id != id || bar.w <= 0) return -1;
    return std::clamp(double(ctx.io.mouse_pos.x - bar.x) / double(bar.w), 0.0, 1.0);
}

} // namespace

void rgba_row(Context& ctx, std::string_view label, std::array<double, 4>* color, int32_t index) {
    MV_ASSERT(color != nullptr && index >= 0 && index < 4, "rgba_row: no colour or a bad component %d", index);
    push_id(ctx, label);
    double shown = (*color)[size_t(index)] * 255;
    row_label(ctx, label);
    number_box(ctx, label, &shown, 0, 255, "", "%.0f");
    const Rect bar = layout_next(ctx);
    std::array<double, 4> left = *color, right = *color;
    left[size_t(index)] = 0, right[size_t(index)] = 1;
    if (index < 3) left[3] = right[3] = 1; // an opaque bar
    Draw_List& list = window_layer(ctx);
    push_clip_rect(ctx, bar, true, Widget_Opt::No_Round_Corners);
    if (index == 3) add_rect_checkerboard(list, {float(bar.x), float(bar.y), float(bar.w - 3), float(bar.h)},
                                          Color{0, 0, 0, 0}, float(bar.h) / 3, {});
    add_rect_two_tone_horizontal(list, to_float(bar), color_from_rgba(left), color_from_rgba(right));
    pop_clip_rect(ctx);
    const double t = bar_drag(ctx, "rgba_slider", bar, nullptr);
    if (t >= 0) shown = t * 255;
    (*color)[size_t(index)] = std::clamp(shown, 0.0, 255.0) / 255;
    draw_slider_marker(ctx, (*color)[size_t(index)], bar);
    pop_id(ctx);
}

Control_Result hsv_row(Context& ctx, std::string_view label, std::array<double, 3>* hsv, int32_t index) {
    MV_ASSERT(hsv != nullptr && index >= 0 && index < 3, "hsv_row: no colour or a bad component %d", index);
    push_id(ctx, label);
    const double scale = index == 0 ? 360 : 100;
    double shown = (*hsv)[size_t(index)] * scale;
    row_label(ctx, label);
    Control_Result result = index == 0 ? number_box(ctx, label, &shown, 0, 359.99, "°", "%.0f")
                                       : number_box(ctx, label, &shown, 0.001, 100, "%", "%.0f");
    const Rect bar = layout_next(ctx);
    Hsva left{float((*hsv)[0]), float((*hsv)[1]), float((*hsv)[2]), 1}, right = left;
    float* l = index == 0 ? &left.h : index == 1 ? &left.s : &left.v;
    float* r = index == 0 ? &right.h : index == 1 ? &right.s : &right.v;
    *l = 0, *r = 1;
    push_clip_rect(ctx, bar, true, Widget_Opt::No_Round_Corners);
    add_rect_two_tone_horizontal_hsv(window_layer(ctx), to_float(bar), left, right);
    pop_clip_rect(ctx);
    const double t = bar_drag(ctx, "hsv_slider", bar, &result);
    if (t >= 0) {
        shown = t * scale;
        result |= Control_Result::Change;
    }
    // Never 0: a hue, saturation or value of 0 would lose the others.
    (*hsv)[size_t(index)] = std::clamp(shown / scale, 0.001, 1.0);
    draw_slider_marker(ctx, (*hsv)[size_t(index)], bar);
    pop_id(ctx);
    return result;
}

} // namespace qui2
