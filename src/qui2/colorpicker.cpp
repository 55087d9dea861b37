// The colour picker: its slider rows, the picker window (hue ring,
// saturation-value triangle, hex text, RGB or HSV rows, colour lists) and
// the buttons that open it.
//
// [SECTION] Colour bytes, handles and slider rows
// [SECTION] Hex text and recent colours
// [SECTION] The picker window's steps
// [SECTION] The picker window

#include "qui2/colorpicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "qui2/control.h"
#include "qui2/common.h"
#include "qui2/control_draw.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/textbox.h"
#include "qui2/window.h"
#include "qui2/renderer/draw.h"
#include "qui2/widgets.h"

namespace qui2 {

// [SECTION] Colour bytes, handles and slider rows

uint8_t color_byte(double c) {
    // Written as a negated comparison so that NaN, for which every comparison is false, also gives
    // 0. Values from 1 up are caught next, since converting a double beyond the range of uint8_t
    // is undefined. 0.5 gives 127.
    if (!(c > 0)) return 0;
    if (c >= 1) return 255;
    return uint8_t(c * 255.0); // truncated
}

Color color_from_rgba(const std::array<double, 4>& c) {
    return {color_byte(c[0]), color_byte(c[1]), color_byte(c[2]), color_byte(c[3])};
}

// The disc in the handle's colour goes first and the white and dark rims go over it, so the handle
// stands out on both light and dark colours. Drawn in another order, the disc would cover the
// rims.
void draw_picker_handle(Draw_List& list, std::array<double, 2> centre, double radius, Color color) {
    const float r = float(radius);
    const Vec2f c{float(centre[0]), float(centre[1])};
    add_circle_ex(list, c, 0, r, color);
    add_circle_ex(list, c, r - 1, std::max(r - 2, 0.0f), Color{255, 255, 255, 255});
    add_circle_ex(list, c, std::max(r - 1, 0.0f), r, Color{50, 50, 50, 155});
}

void draw_slider_marker(Context& ctx, double t, Rect rect) {
    // The line is a whole number of pixels wide and at least one: a scale of 1.5 gives 2, and 0.3
    // gives 1. At scale 1 and t = 0.25, a bar from x = 100 and 200 wide puts the line's left edge
    // at 149.5, so that it is centred on 150.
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
    // Without padding the letter can start at the very edge of its cell, which the slider rows
    // make just 8 units wide. The size is popped at once, so the number box and the bar keep the
    // normal padding.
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
    // The active id, not hovering, decides, so a drag goes on after the mouse leaves the bar. -1
    // tells "not dragged" apart from a real position of 0, and the width test prevents a division
    // by zero. For a bar at x = 100 and 200 wide, a mouse at 150 gives 0.25 and one at 350 gives
    // 1.
    if (ctx.active_id != id || bar.w <= 0) return -1;
    return std::clamp(double(ctx.io.mouse_pos.x - bar.x) / double(bar.w), 0.0, 1.0);
}

} // namespace

// Takes three layout cells in a fixed order: letter, number box, bar. The caller must have set up
// a row with these columns. The component is edited as 0..255 and stored as 0..1.
void rgba_row(Context& ctx, std::string_view label, std::array<double, 4>* color, int32_t index) {
    MV_ASSERT(color != nullptr && index >= 0 && index < 4, "rgba_row: no colour or a bad component %d", index);
    push_id(ctx, label);
    double shown = (*color)[size_t(index)] * 255;
    row_label(ctx, label);
    number_box(ctx, label, &shown, 0, 255, "", "%.0f");
    const Rect bar = layout_next(ctx);
    std::array<double, 4> left = *color, right = *color;
    // The ends of the bar are the current colour with this one component at 0 and at 1, so each
    // point of the bar previews the colour that a click there would give.
    left[size_t(index)] = 0, right[size_t(index)] = 1;
    if (index < 3) left[3] = right[3] = 1; // an opaque bar
    Draw_List& list = window_layer(ctx);
    push_clip_rect(ctx, bar, true, Widget_Opt::No_Round_Corners);
    if (index == 3) add_rect_checkerboard(list, {float(bar.x), float(bar.y), float(bar.w - 3), float(bar.h)},
                                          Color{0, 0, 0, 0}, float(bar.h) / 3, {});
    add_rect_two_tone_horizontal(list, to_float(bar), color_from_rgba(left), color_from_rgba(right));
    pop_clip_rect(ctx);
    const double t = bar_drag(ctx, "rgba_slider", bar, nullptr);
    // The bar is read after the number box, so a drag overrides what the box returned. A position
    // of 0.5 gives 127.5, which is stored as 0.5 again.
    if (t >= 0) shown = t * 255;
    (*color)[size_t(index)] = std::clamp(shown, 0.0, 255.0) / 255;
    draw_slider_marker(ctx, (*color)[size_t(index)], bar);
    pop_id(ctx);
}

// Works on the caller's HSV copy and reports Change, because the caller converts back to RGB just
// when something changed. It uses the same three cells as rgba_row.
Control_Result hsv_row(Context& ctx, std::string_view label, std::array<double, 3>* hsv, int32_t index) {
    MV_ASSERT(hsv != nullptr && index >= 0 && index < 3, "hsv_row: no colour or a bad component %d", index);
    push_id(ctx, label);
    // Hue is shown in degrees and the other two in percent. The hue box stops at 359.99, just
    // short of the full turn that would be the same hue as 0.
    const double scale = index == 0 ? 360 : 100;
    double shown = (*hsv)[size_t(index)] * scale;
    row_label(ctx, label);
    Control_Result result = index == 0 ? number_box(ctx, label, &shown, 0, 359.99, "°", "%.0f")
                                       : number_box(ctx, label, &shown, 0.001, 100, "%", "%.0f");
    const Rect bar = layout_next(ctx);
    Hsva left{float((*hsv)[0]), float((*hsv)[1]), float((*hsv)[2]), 1}, right = left;
    // Picks the one member that differs between the two ends of the bar; the other two keep the
    // current colour's values on both sides.
    float* l = index == 0 ? &left.h : index == 1 ? &left.s : &left.v;
    float* r = index == 0 ? &right.h : index == 1 ? &right.s : &right.v;
    *l = 0, *r = 1;
    push_clip_rect(ctx, bar, true, Widget_Opt::No_Round_Corners);
    add_rect_two_tone_horizontal_hsv(window_layer(ctx), to_float(bar), left, right);
    pop_clip_rect(ctx);
    const double t = bar_drag(ctx, "hsv_slider", bar, &result);
    if (t >= 0) {
        shown = t * scale;
        // Change is reported for as long as the bar is held, even if the mouse rests. Without it
        // slider_rows would throw the dragged value away.
        result |= Control_Result::Change;
    }
    // Never 0: a hue, saturation or value of 0 would lose the others.
    (*hsv)[size_t(index)] = std::clamp(shown / scale, 0.001, 1.0);
    draw_slider_marker(ctx, (*hsv)[size_t(index)], bar);
    pop_id(ctx);
    return result;
}

} // namespace qui2

// [SECTION] Hex text and recent colours

namespace qui2 {

namespace {

// The component rounded to 0..255; negative and NaN components give 0.
int32_t round_byte(double c) { return c > 0 ? int32_t(std::round(std::min(c, 1.0) * 255)) : 0; }

// One hex pair: digits until another character; "+" and "_" skipped.
uint32_t read_hex_pair(std::string_view pair) {
    // The callers pass two characters at most, so the result stays within 0..255. "1G" gives 1,
    // "+F" gives 15, and a pair without a leading digit gives 0.
    uint32_t v = 0;
    size_t i = 0;
    if (i < pair.size() && pair[i] == '+') i++;
    for (; i < pair.size(); i++) {
        const char ch = pair[i];
        if (ch == '_') continue;
        uint32_t d;
        if (ch >= '0' && ch <= '9') d = uint32_t(ch - '0');
        else if (ch >= 'a' && ch <= 'f') d = uint32_t(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F') d = uint32_t(ch - 'A' + 10);
        else break;
        v = v * 16 + d;
    }
    return v;
}

std::array<double, 3> rgb_of(const std::array<double, 4>& c) { return {c[0], c[1], c[2]}; }
void set_rgb(std::array<double, 4>& c, const std::array<double, 3>& rgb) { c[0] = rgb[0], c[1] = rgb[1], c[2] = rgb[2]; }

Color_Picker_State& picker_state(Context& ctx) {
    // As the id is built from the plain offset basis, pickers in different id scopes share one
    // state: the mode, the hex text, the drag flags and the window's place. The caller's last id
    // is restored afterwards.
    const uint64_t last = ctx.last_id;
    push_id_raw(ctx, FNV_OFFSET_BASIS);
    Color_Picker_State* state = get_state_object<Color_Picker_State>(ctx, get_id(ctx, "##colorpicker_ctx")).first;
    pop_id(ctx);
    ctx.last_id = last;
    return *state;
}

bool in_triangle(std::array<double, 2> m, std::array<double, 2> a, std::array<double, 2> b, std::array<double, 2> c) {
    auto cross = [](std::array<double, 2> p, std::array<double, 2> q, std::array<double, 2> r) {
        return (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0]);
    };
    // Each product tells on which side of one edge the point lies; inside, no two signs disagree.
    // This holds for either winding, and a point on an edge gives 0 and counts as inside. For
    // (0,0), (4,0), (0,4) the point (1,1) gives 4, 8, 4, while (5,5) gives 20, -24, 20 and is
    // outside.
    const double d1 = cross(a, b, m), d2 = cross(b, c, m), d3 = cross(c, a, m);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

Color bytes_of(const std::array<double, 4>& c, bool opaque) {
    Color out = color_from_rgba(c);
    if (opaque) out.a = 255;
    return out;
}

} // namespace

std::string picker_hex_text(const std::array<double, 4>& c) {
    // The text fills the buffer exactly: "#", six digits and the terminating zero. round_byte
    // keeps each component within 255, so none needs a third digit. It rounds where color_byte
    // truncates: 0.5 is shown as 80, which is 128, but drawn as 127.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", round_byte(c[0]), round_byte(c[1]), round_byte(c[2]));
    return text;
}

bool apply_hex_text(std::string_view text, std::array<double, 4>* c) {
    // The first character is skipped whatever it is, so six digits without a "#" are refused.
    // Characters after the seventh are ignored, and a bad digit shortens its pair instead of
    // refusing the text. "#FF8000" gives 1, 128/255 and 0; alpha is left alone.
    if (text.size() <= 6) return false;
    for (int k = 0; k < 3; k++) (*c)[size_t(k)] = double(read_hex_pair(text.substr(size_t(1 + 2 * k), 2))) / 255;
    return true;
}

void record_recent_color(ini::Color_List& recent, const std::array<double, 4>& c) {
    // Slightly less than one byte step of 1/255, so colours a full step apart in some component
    // stay separate entries.
    constexpr double near = 1.0 / 256;
    // The newest colour is at the end. A near match is taken out before the colour is appended, so
    // using a colour again moves it to the end instead of listing it twice.
    for (size_t i = recent.size(); i-- > 0;) {
        const ini::Color& e = recent[i];
        if (std::fabs(e.r - c[0]) < near && std::fabs(e.g - c[1]) < near && std::fabs(e.b - c[2]) < near &&
            std::fabs(e.a - c[3]) < near) {
            recent.erase(recent.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    recent.push_back({c[0], c[1], c[2], c[3]});
    // What goes beyond the limit is cut from the front, where the oldest colours are.
    if (recent.size() > RECENT_COLORS_KEPT) recent.erase(recent.begin(), recent.end() - RECENT_COLORS_KEPT);
}

// [SECTION] The picker window's steps

namespace {

using Rgba = std::array<double, 4>;
using Point = std::array<double, 2>;

// The margin of the wheel within its cell and of the lower panel's rows.
constexpr int32_t picker_inset = 18;

// The picker's window, made closed: the picker never opens its window
// itself. The id counter is left as it was.
Window& picker_window(Context& ctx, std::string_view title) {
    const uint64_t last = ctx.last_id;
    const uint64_t window_id = get_id(ctx, title);
    // If the first lookup gives no window, the second makes one and it is marked closed. Merely
    // calling the picker therefore shows nothing; a button has to open the window under the same
    // title and id scope.
    Window* window = get_window_by_id(ctx, window_id, Widget_Opt::Closed);
    if (!window) {
        window = get_window_by_id(ctx, window_id, Widget_Opt::None);
        window->open = false;
    }
    ctx.last_id = last;
    return *window;
}

// Begins an open window, without divider and with a clear background.
bool begin_picker_window(Context& ctx, std::string_view title, const Window& window) {
    // On false no window was begun, so the caller must return without end_window.
    if (!window.open) return false;
    // The clear colours apply just while the window itself begins. They are popped before the
    // body, which paints its lower panel in the real Background2.
    push_color(ctx, Color_Id::Divider, Color{0, 0, 0, 0});
    push_color(ctx, Color_Id::Background2, Color{0, 0, 0, 0});
    const bool began = begin_window(ctx, title, {}, Widget_Opt::Wide_Round_Corners | Widget_Opt::Size_To_Content |
                                                        Widget_Opt::No_Content_Padding | Widget_Opt::Closed);
    pop_color(ctx);
    pop_color(ctx);
    return began;
}

// The reset button sits in the title bar, outside the body's clip: the
// clip is taken off for it and put back with the window's wide corners.
void reset_button(Context& ctx, const Window& window, const Color_Picker_State& st, Rgba& c) {
    const Rect clip = get_clip_rect(ctx);
    pop_clip_rect(ctx);
    const Rect wr = window.rect;
    // The button is a square of 32 units centred in the title bar's height: with a title height of
    // 40 pixels at scale 1 it starts (40 - 32) / 2 = 4 pixels down. Pushing the rectangle makes
    // the next widget use it instead of a layout cell.
    const int32_t u32 = resolve_unit(ctx, 32), title_h = ctx.style.size(Size_Id::Title_Height);
    layout_push_rect(get_layout(ctx),
                     {wr.x + wr.w - resolve_unit(ctx, 24) - title_h, wr.y + (title_h - u32) / 2, u32, u32});
    if (has(button(ctx, "##reset", "reset", Widget_Opt::No_Highlight | Widget_Opt::No_Frame | Widget_Opt::Hand_Cursor),
            Control_Result::Submit))
        c = st.reset_color;
    // This clip stays in force when the function returns. The wheel and the upper rows are drawn
    // inside it, and the picker function pops it before the slider rows.
    push_clip_rect(ctx, clip, true, Widget_Opt::Wide_Round_Corners);
}

// A press outside the window closes the picker.
void close_on_outside_press(Context& ctx, Window& window) {
    const Io& io = ctx.io;
    const Vec2i mp = io.mouse_pos;
    const Rect wr = window.rect;
    // The right and bottom edges are exclusive. The hover test is needed too: both must say that
    // the press was elsewhere. Clearing open does not stop the frame; the picker function notices
    // it at its end and submits the colour.
    const bool outside = mp.x < wr.x || mp.x >= wr.x + wr.w || mp.y < wr.y || mp.y >= wr.y + wr.h;
    if (io.mouse_pressed != 0 && outside && ctx.hover_window != &window) window.open = false;
}

// The hue ring and the saturation-value triangle inside it.
struct Wheel {
    Rect square;   // the wheel's square in its cell
    Point centre{};
    double r_in = 0, r_out = 0; // the ring's radii
    double w = 0;               // half the ring's width: the handles' radius
    double r_t = 0;             // the triangle's corners' radius
};

Wheel lay_out_wheel(Context& ctx) {
    layout_row(ctx, {270}, {170}, true);
    const Rect cell = layout_next(ctx);
    // The largest square that fits is centred and then inset on all sides. A cell of 270 x 170 at
    // scale 1 gives a side of 170 and a wheel square of 134, with its centre 67 pixels in.
    const int32_t side = std::min(cell.w, cell.h), inset = resolve_unit(ctx, picker_inset);
    Wheel wh;
    wh.square = {cell.x + (cell.w - side) / 2 + inset, cell.y + (cell.h - side) / 2 + inset, side - 2 * inset,
                 side - 2 * inset};
    const int32_t s = wh.square.w;
    wh.centre = {double(wh.square.x + s / 2), double(wh.square.y + s / 2)};
    // The radii build on each other. With a half side of 67, a padding of 10 and scale 1, the ring
    // runs from 57 to 75, its handles have radius 9, and the triangle's corners lie at 48, so a
    // handle on a corner just touches the ring.
    wh.r_in = double(s / 2 - ctx.style.size(Size_Id::Padding_X));
    wh.r_out = wh.r_in + 18 * ctx.style.scale;
    wh.w = (wh.r_out - wh.r_in) / 2;
    wh.r_t = wh.r_in - wh.w;
    return wh;
}

Point on_wheel(const Wheel& wh, double angle, double radius) {
    // Screen y grows downwards, so a positive angle turns clockwise. hue_angle negates the hue:
    // 0.25 becomes minus a quarter turn, which is straight above the centre.
    return {wh.centre[0] + radius * std::cos(angle), wh.centre[1] + radius * std::sin(angle)};
}

// The hue's angle (clockwise on the screen).
double hue_angle(double hue) { return hue * -6.283185307179585; }

// The triangle's corners for a hue: the pure colour, black, white.
std::array<Point, 3> triangle_corners(const Wheel& wh, double hue) {
    // The corners are a third of a turn apart and rotate with the hue, so the pure-colour corner
    // points at the ring's handle. Dragging and drawing both rely on the order of the three.
    const double theta = hue_angle(hue);
    return {on_wheel(wh, theta, wh.r_t), on_wheel(wh, theta - 2.0943951023931953, wh.r_t),
            on_wheel(wh, theta - 4.1887902047863905, wh.r_t)};
}

// A press on the ring drags the hue, one in the triangle the saturation and
// value, until the release.
void drag_wheel(Context& ctx, const Wheel& wh, Color_Picker_State& st, std::array<double, 3>& hsv, Rgba& c) {
    // The corners come from the hue at the start of the frame, so a press is tested against the
    // triangle as it was last shown, before a ring drag turns it.
    const auto [p0, p1, p2] = triangle_corners(wh, hsv[0]);
    const Vec2i mp = ctx.io.mouse_pos;
    const Point mouse{double(mp.x), double(mp.y)};
    const double dx = mouse[0] - wh.centre[0], dy = mouse[1] - wh.centre[1];
    const uint64_t wheel_id = get_id(ctx, "color_picker_interaction");
    // The ring's outer edge passes the wheel square by 18 units less the
    // padding: the control covers the whole ring, so a press on any part of
    // it that shows grabs it.
    const Rect sq = wh.square;
    // For a half side of 67 and an outer radius of 75, the control extends 8 pixels past the
    // square on each side.
    const int32_t reach = int32_t(std::ceil(wh.r_out));
    const int32_t wx = std::min(sq.x, int32_t(wh.centre[0]) - reach);
    const int32_t wy = std::min(sq.y, int32_t(wh.centre[1]) - reach);
    const Rect wheel_rect{wx, wy, std::max(sq.x + sq.w, int32_t(wh.centre[0]) + reach) - wx,
                          std::max(sq.y + sq.h, int32_t(wh.centre[1]) + reach) - wy};
    const Control_Result wheel = update_control(ctx, wheel_id, wheel_rect, Widget_Opt::None);
    // What is dragged is decided once, at the press. Later frames follow the flag, so the mouse
    // may leave the ring or the triangle without switching between them. A press in the gap
    // between the two sets neither flag.
    if (has(wheel, Control_Result::Activate)) {
        const double d = std::sqrt(dx * dx + dy * dy);
        if (wh.r_in < d && d < wh.r_out) st.dragging_ring = true;
        if (in_triangle(mouse, p0, p1, p2)) st.dragging_triangle = true;
    } else if (has(wheel, Control_Result::Deactivate)) {
        st.dragging_ring = st.dragging_triangle = false;
    }
    if (st.dragging_ring) {
        // The inverse of hue_angle. The result lies between -0.5 and 0.5: a mouse straight below
        // the centre gives -0.25, the same angle as a hue of 0.75.
        hsv[0] = std::atan2(dy, dx) / -6.283185307179585;
        // Saturation and value are kept above 0 because the colour is stored as RGB. A grey or
        // black has no hue, so the next frame, which works out HSV from RGB again, would lose the
        // hue just chosen.
        hsv[1] = std::clamp(hsv[1], 0.0001, 1.0), hsv[2] = std::clamp(hsv[2], 0.0001, 1.0);
        set_rgb(c, hsv_to_rgb(hsv));
    } else if (st.dragging_triangle) {
        // Turns the mouse into two coordinates: a runs from the black corner (0) to the edge
        // between white and the pure colour (1), and b runs along that edge from white to pure.
        // The origin is shifted so that the black corner has b = 0.5.
        const double ox = p1[0] - 0.5 * p0[0] + 0.5 * p2[0], oy = p1[1] - 0.5 * p0[1] + 0.5 * p2[1];
        const double ax = mouse[0] - ox, ay = mouse[1] - oy;
        const double ux = p0[0] - p2[0], uy = p0[1] - p2[1];
        const double vx = 0.5 * ux - (p1[0] - p2[0]), vy = 0.5 * uy - (p1[1] - p2[1]);
        const double a = (ax * vx + ay * vy) / (vx * vx + vy * vy);
        const double b = (ax * ux + ay * uy) / (ux * ux + uy * uy);
        // At a <= 0 (on or past the black corner) the saturation formula
        // divides by zero or flips sign: keep the saturation then.
        const double sat = a > 0 ? (b - 0.5) / a + 0.5 : hsv[1];
        hsv[1] = std::isfinite(sat) ? std::clamp(sat, 0.0001, 1.0) : hsv[1];
        hsv[2] = std::clamp(a, 0.0001, 1.0);
        set_rgb(c, hsv_to_rgb(hsv));
    }
}

// The ring, the triangle and their handles; the handle being dragged on top.
void draw_wheel(Context& ctx, const Wheel& wh, const Color_Picker_State& st, const std::array<double, 3>& hsv,
                const Rgba& c) {
    if (get_clip_rect(ctx).w <= 0) return;
    const auto [p0, p1, p2] = triangle_corners(wh, hsv[0]);
    Draw_List& list = window_layer(ctx);
    const Vec2f cf{float(wh.centre[0]), float(wh.centre[1])};
    add_color_ring(list, cf, float(wh.r_in), float(wh.r_out), 0);
    add_color_picker_triangle(list, cf, float(wh.r_in), float(hsv[0]));
    const Point ring_at = on_wheel(wh, hue_angle(hsv[0]), (wh.r_in + wh.r_out) / 2);
    const std::array<double, 3> pure = hsv_to_rgb({hsv[0], 1, 1});
    // The three corner weights are s * v, 1 - v and (1 - s) * v, and they add up to 1. This undoes
    // the mapping in drag_wheel, so the handle sits under the mouse. With s = 0.5 and v = 0.8 the
    // weights are 0.4 for pure, 0.2 for black and 0.4 for white.
    const double sv = hsv[1] * hsv[2];
    const Point tri_at{p0[0] * sv + p1[0] * (1 - hsv[2]) + p2[0] * ((1 - hsv[1]) * hsv[2]),
                       p0[1] * sv + p1[1] * (1 - hsv[2]) + p2[1] * ((1 - hsv[1]) * hsv[2])};
    const double big = std::ceil(1.75 * wh.w);
    // The ring's handle shows the hue at full saturation and value, the triangle's handle the
    // working colour. Both are opaque, so a low alpha does not hide them.
    auto ring_handle = [&] {
        draw_picker_handle(list, ring_at, st.dragging_ring ? big : wh.w,
                           bytes_of({pure[0], pure[1], pure[2], 1}, true));
    };
    auto tri_handle = [&] { draw_picker_handle(list, tri_at, st.dragging_triangle ? big : wh.w, bytes_of(c, true)); };
    if (st.dragging_ring) tri_handle(), ring_handle();
    else ring_handle(), tri_handle();
}

// The lower panel's background, and its layout within the margin.
void begin_lower_panel(Context& ctx) {
    const Rect lower = layout_next(ctx);
    const int32_t inset = resolve_unit(ctx, picker_inset);
    layout_push_rect(get_layout(ctx), lower);
    // Far larger than the window on purpose: the clip that reset_button put back cuts it, so the
    // background reaches the window's edges although the rows are inset.
    draw_rect(ctx, {0, lower.y, 10000, 10000}, ctx.style.color(Color_Id::Background2));
    layout_next(ctx);
    push_layout(ctx, {lower.x + inset, lower.y + inset, lower.w - 2 * inset, lower.h - 2 * inset});
}

void end_lower_panel(Context& ctx) {
    // An empty row that leaves a gap under the last list. It is taken before the layout is popped,
    // so it counts as part of the panel's content.
    layout_row(ctx, {0}, {10}, true);
    layout_next(ctx);
    pop_layout(ctx);
}

// The preview (with the alpha's checkerboard when there is one) and the
// hex text, applied when it is submitted or left.
void preview_and_hex(Context& ctx, Color_Picker_State& st, bool alpha, Rgba& c) {
    const Style& style = ctx.style;
    const int32_t height = style.size(Size_Id::Height);
    // With alpha the preview is twice as wide, because it then shows an opaque and a translucent
    // half side by side.
    layout_row(ctx, {Unit(-(alpha ? 2 : 1) * height), 0, 120}, {Size_Id::Height}, true);
    if (alpha) {
        // The preview is a picker button too, and such a button writes its colour back. Giving it
        // a copy keeps that away from the working colour.
        Rgba shown = c;
        color_picker_button4(ctx, "#preview", &shown, nullptr, Widget_Opt::No_Interact);
    } else {
        const Control preview = get_control(ctx, "#preview", Widget_Opt::No_Interact);
        add_rect_rounded(window_layer(ctx), to_float(preview.rect), bytes_of(c, true),
                         corner_rounding(ctx, Widget_Opt::None, preview.rect), ALL_CORNERS);
        draw_control_frame(ctx, preview.id, preview.rect, Widget_Opt::No_Interact);
    }
    // Skips the stretching middle column, so the hex field lands in the right-hand one.
    layout_next(ctx);
    push_layout(ctx, layout_next(ctx));
    layout_row(ctx, {32, 0}, {}, true);
    draw_control_text(ctx, layout_next(ctx), "HEX", style.color(Color_Id::Text_Dim), Font_Id::Font,
                      Widget_Opt::No_Ellipses);
    const std::string hex = picker_hex_text(c);
    if (hex != st.hex_text) replace_string(st.hex_text, hex);
    const uint64_t hex_id = get_id_ptr(ctx, &st.hex_text);
    const Control_Result typed = textbox_raw(ctx, hex_id, layout_next(ctx), &st.hex_text, "", Widget_Opt::None);
    // Text that is too short is refused by apply_hex_text and leaves the colour alone; the next
    // frame then writes the colour's own text over it.
    if (has(typed, Control_Result::Submit) || has(typed, Control_Result::Deactivate)) apply_hex_text(st.hex_text, &c);
    pop_layout(ctx);
}

// The RGB and HSV buttons; the mode shown is bold on the accent.
void mode_buttons(Context& ctx, Color_Picker_State& st) {
    const Style& style = ctx.style;
    layout_row(ctx, {0}, {Size_Id::Height}, true);
    layout_equal_columns(ctx, 2);
    const std::string_view modes[2] = {"RGB", "HSV"};
    for (int64_t k = 0; k < 2; k++) {
        // Read once per button, so the pushes before it and the pops after it stay paired. The
        // mode is changed after the pops for the same reason.
        const bool on = st.mode == k;
        if (on) {
            push_font(ctx, Font_Id::Font, style.fonts[size_t(Font_Id::Font_Bold)]);
            push_color(ctx, Color_Id::Widget, style.color(Color_Id::Accent));
        }
        const Control_Result r = button(ctx, modes[k], {}, Widget_Opt::Text_Align_Center | Widget_Opt::No_Round_Corners);
        if (on) {
            pop_color(ctx);
            pop_font(ctx);
        }
        if (has(r, Control_Result::Submit)) st.mode = k;
    }
}

// The mode's slider rows (HSV from the colour the frame began with), the
// alpha row, and the rule under them.
void slider_rows(Context& ctx, const Color_Picker_State& st, const Rgba& c0, bool alpha, Rgba& c) {
    // Three columns for the letter, the number and the bar, in the order in which the row
    // functions take their cells. RGB rows write straight into the working colour, while HSV rows
    // edit a copy.
    layout_row(ctx, {8, 50, 0}, {}, true);
    if (st.mode == 0) {
        rgba_row(ctx, "R", &c, 0);
        rgba_row(ctx, "G", &c, 1);
        rgba_row(ctx, "B", &c, 2);
    } else if (st.mode == 1) {
        std::array<double, 3> rows = rgb_to_hsv(rgb_of(c0));
        Control_Result any = hsv_row(ctx, "H", &rows, 0);
        any |= hsv_row(ctx, "S", &rows, 1);
        any |= hsv_row(ctx, "V", &rows, 2);
        // The copy is written back just on a change. hsv_row raises small values to 0.001, so an
        // untouched black would otherwise drift, and a colour picked on the wheel in this same
        // frame would be overwritten by the one the frame began with.
        if (has(any, Control_Result::Change)) set_rgb(c, hsv_to_rgb(rows));
    }
    if (alpha) rgba_row(ctx, "A", &c, 3);
    layout_row(ctx, {0}, {1}, true);
    const Rect rule = layout_next(ctx);
    draw_rect(ctx, {0, rule.y, 10000, rule.h}, ctx.style.color(Color_Id::Divider));
}

// One swatch of a colour list: a click takes its colour; true when its
// context menu removed it.
bool swatch(Context& ctx, const ini::Color& e, size_t i, Rgba& c) {
    // The swatches have an empty label, so the index is mixed into the id scope to tell them and
    // their menus apart.
    push_id_raw(ctx, (uint64_t(i) ^ id_seed(ctx)) * FNV_PRIME);
    const Control sw = get_control(ctx, "", Widget_Opt::Hand_Cursor);
    const Rgba ec{e.r, e.g, e.b, e.a};
    push_clip_rect(ctx, sw.rect, true, Widget_Opt::No_Round_Corners);
    // The checkerboard is left out for nearly opaque colours, where it would hardly show.
    if (e.a < 0.98)
        add_rect_checkerboard(window_layer(ctx), to_float(sw.rect), Color{0, 0, 0, 0}, float(sw.rect.h) / 3, {});
    draw_rect(ctx, sw.rect, bytes_of(ec, false));
    pop_clip_rect(ctx);
    draw_control_frame(ctx, sw.id, sw.rect, Widget_Opt::Hand_Cursor);
    if (has(sw.result, Control_Result::Click)) c = ec;
    if (has(sw.result, Control_Result::Right_Click)) open_popup_at_mouse(ctx, "context_menu");
    const bool menu = begin_popup(ctx, "context_menu");
    // Removal is just reported, because e refers into the caller's list and erasing it there would
    // leave the reference dangling.
    bool removed = false;
    if (menu && has(menu_item(ctx, "Remove", {}, {}, Widget_Opt::No_Round_Corners | Widget_Opt::Hand_Cursor),
                    Control_Result::Submit))
        removed = true;
    end_popup(ctx, menu);
    pop_id(ctx);
    return removed;
}

// The recent or saved colours, chosen by the dropdown; the saved list has a
// button that adds the current colour.
void color_lists(Context& ctx, Color_Presets* presets, Rgba& c) {
    // The lists are optional, but they need all of these pointers. The choice between them is
    // stored with the caller, not in the picker's own state.
    if (!presets || !presets->recent || !presets->saved || !presets->show_saved) return;
    layout_row(ctx, {115}, {Size_Id::Height}, true);
    const std::string_view lists[2] = {"Recent Colors", "Saved Colors"};
    dropdown(ctx, "#preset_selector", presets->show_saved, lists, Widget_Opt::Hand_Cursor);
    layout_row(ctx, {0}, {Size_Id::Height}, true);
    push_layout(ctx, layout_next(ctx));
    push_size(ctx, Size_Id::Spacing_X, 4);
    push_size(ctx, Size_Id::Spacing_Y, 4);
    const Unit h = Unit(-ctx.style.size(Size_Id::Height));
    layout_row(ctx, {h, h, h, h, h, h, h, h, h}, {}, true);
    // Chosen after the dropdown has run, so switching lists takes effect in the same frame.
    ini::Color_List& list = *presets->show_saved == 0 ? *presets->recent : *presets->saved;
    for (size_t i = 0; i < list.size(); i++) {
        if (swatch(ctx, list[i], i, c)) {
            list.erase(list.begin() + std::ptrdiff_t(i));
            // The next colour has moved into this index and must not be skipped. For index 0 the
            // unsigned counter wraps round, and the loop's increment brings it back to 0.
            i--;
        }
    }
    if (*presets->show_saved != 0) {
        if (has(button(ctx, "", "add_button", Widget_Opt::No_Highlight | Widget_Opt::No_Frame | Widget_Opt::Hand_Cursor),
                Control_Result::Submit))
            presets->saved->push_back({c[0], c[1], c[2], c[3]});
        tooltip(ctx, "Add the current color to presets", {}, false, false);
    }
    pop_size(ctx);
    pop_size(ctx);
    pop_layout(ctx);
}

} // namespace

// [SECTION] The picker window

Control_Result color_picker_window_alpha(Context& ctx, std::string_view title, std::array<double, 3>* color,
                                         double* alpha, Color_Presets* presets) {
    // Meant to be called in each frame, with the window open or closed. The steps below share the
    // working colour c in turn, so a later step sees and may override an earlier one. A null alpha
    // leaves out the alpha row and counts as 1.
    MV_ASSERT(color != nullptr, "color_picker_window_alpha: no colour");
    Color_Picker_State& st = picker_state(ctx);
    Window& window = picker_window(ctx, title);
    // The place is shared: each picker takes over the rectangle the previous one left. An empty
    // rectangle means that none was stored yet, and the window keeps its own.
    if (st.window_rect != Rect{}) window.rect = st.window_rect;
    // Read before the window begins, to tell a picker that was also shown in the last frame from
    // one that has just opened.
    const int64_t last_frame = window.last_update_frame;
    if (!begin_picker_window(ctx, title, window)) {
        st.window_rect = window.rect;
        return Control_Result::None;
    }

    // The working colour: scaled down so that no component passes 1. The
    // wheel works from the hue of the colour the frame began with.
    const double m = std::max({(*color)[0], (*color)[1], (*color)[2], 1.0});
    // For {2, 1, 0.5} the divisor is 2 and the working colour {1, 0.5, 0.25}; writing back
    // multiplies by 2 again. The divisor is at least 1, so colours within range are not scaled and
    // black does not divide by zero.
    Rgba c{(*color)[0] / m, (*color)[1] / m, (*color)[2] / m, alpha ? *alpha : 1.0};
    const Rgba c0 = c;
    std::array<double, 3> hsv = rgb_to_hsv(rgb_of(c));
    // A gap in the frames means that the picker was just opened, so the reset button returns to
    // the colour from that moment.
    if (last_frame != ctx.current_frame - 1) st.reset_color = c;

    reset_button(ctx, window, st, c);
    // Even if this closes the window, the remaining steps still run, so the pushed layouts, clips
    // and the window itself are ended properly.
    close_on_outside_press(ctx, window);
    const Wheel wheel = lay_out_wheel(ctx);
    drag_wheel(ctx, wheel, st, hsv, c);
    draw_wheel(ctx, wheel, st, hsv, c);
    begin_lower_panel(ctx);
    preview_and_hex(ctx, st, alpha != nullptr, c);
    mode_buttons(ctx, st);
    pop_clip_rect(ctx); // the body's clip the reset button put back
    slider_rows(ctx, st, c0, alpha != nullptr, c);
    color_lists(ctx, presets, c);
    end_lower_panel(ctx);

    // Write back, scaled up again; closing submits the colour and records it.
    for (int k = 0; k < 3; k++) (*color)[size_t(k)] = c[size_t(k)] * m;
    if (alpha) *alpha = c[3];
    Control_Result result = Control_Result::None;
    // The function returns early for a closed window, so getting here with open cleared means that
    // it closed during this frame. Submit is therefore reported once per closing, together with
    // Change even if the colour stayed the same.
    if (!window.open) {
        result = Control_Result::Submit | Control_Result::Change;
        if (presets && presets->recent) record_recent_color(*presets->recent, c);
    }
    // A bitwise comparison, which also covers alpha and takes the smallest edit as a change.
    if (std::memcmp(c.data(), c0.data(), sizeof c) != 0) result |= Control_Result::Change;
    end_window(ctx);
    // Stored after the window has ended, so whatever moved or resized it in this frame is kept for
    // the next call.
    st.window_rect = window.rect;
    return result;
}

Control_Result color_picker_button(Context& ctx, std::string_view label, std::array<double, 3>* color,
                                   Color_Presets* presets) {
    const Control control = get_control(ctx, label, Widget_Opt::Hand_Cursor);
    // The picker's window is looked up by title within this scope, so each button gets its own.
    // Opening it and running it must happen in the same scope and under the same title, or the
    // click would open a window nobody draws.
    push_id_raw(ctx, control.id);
    if (has(control.result, Control_Result::Click)) open_popup_at_mouse(ctx, "Color Picker");
    add_rect_rounded(window_layer(ctx), to_float(control.rect), bytes_of({(*color)[0], (*color)[1], (*color)[2], 1}, true),
                     corner_rounding(ctx, Widget_Opt::None, control.rect), ALL_CORNERS);
    draw_control_frame(ctx, control.id, control.rect, Widget_Opt::Hand_Cursor);
    const Control_Result result = color_picker_window_alpha(ctx, "Color Picker", color, nullptr, presets);
    pop_id(ctx);
    return result;
}

// The left half shows the colour opaque, the right half with its alpha over a checkerboard. The
// picker may be opened by a click in this same call, and its result is written back after the
// button has been drawn.
Control_Result color_picker_button4(Context& ctx, std::string_view label, std::array<double, 4>* color,
                                    Color_Presets* presets, Widget_Opt opts) {
    MV_ASSERT(color != nullptr, "color_picker_button4: no colour");
    const Control control = get_control(ctx, label, opts);
    push_id_raw(ctx, control.id);
    if (has(control.result, Control_Result::Click)) open_popup_at_mouse(ctx, "Color Picker");
    const Rect r = control.rect;
    const int32_t radius = corner_radius(ctx, opts);
    // The right half takes the odd pixel: a width of 25 splits into 12 and 13, without a gap.
    const Rect left{r.x, r.y, r.w / 2, r.h}, right{r.x + r.w / 2, r.y, r.w - r.w / 2, r.h};
    // Expresses the corner as a share of the shorter side: a radius of 4 on a 12 x 20 half gives 8
    // / 12, about 0.67. An empty half gives 0 instead of dividing by zero.
    auto rounding = [&](Rect q) { return q.w > 0 && q.h > 0 ? float(2.0 * radius / std::min(q.w, q.h)) : 0.0f; };
    Draw_List& list = window_layer(ctx);
    constexpr uint8_t LEFT_CORNERS = 9, RIGHT_CORNERS = 6;
    add_rect_rounded(list, to_float(left), bytes_of(*color, true), rounding(left), LEFT_CORNERS);
    auto push_right_clip = [&](Rect q) {
        const Rect_F f = to_float(q);
        _internal_add_clip_rect_rounded(list, {f.x, f.y, f.w, f.h}, rounding(right), RIGHT_CORNERS, true);
    };
    // The checkerboard's clip ends one pixel earlier on the right, so it does not show past the
    // rounded edge of the colour drawn over it with the full clip.
    push_right_clip({right.x, right.y, right.w - 1, right.h});
    add_rect_checkerboard(list, to_float(right), Color{0, 0, 0, 0}, float(right.h) / 3, {});
    pop_clip_rect(list);
    push_right_clip(right);
    draw_rect(ctx, right, bytes_of(*color, false));
    pop_clip_rect(list);
    // The dividing line is centred on the split and at least one pixel wide, so it does not vanish
    // at scales below 1.
    const float width = float(std::max(1.0, ctx.style.scale));
    if (right.h >= 1) {
        const float x = float(right.x);
        add_quad(list, {x - width / 2, float(right.y)}, {x + width / 2, float(right.y)},
                 {x + width / 2, float(right.y + right.h)}, {x - width / 2, float(right.y + right.h)},
                 Color{0, 0, 0, 255});
    }
    draw_control_frame(ctx, control.id, r, opts);
    // The picker takes the colour without alpha, so three components go through a copy, while
    // alpha is edited in place through its address.
    std::array<double, 3> rgb{(*color)[0], (*color)[1], (*color)[2]};
    const Control_Result result = color_picker_window_alpha(ctx, "Color Picker", &rgb, &(*color)[3], presets);
    (*color)[0] = rgb[0], (*color)[1] = rgb[1], (*color)[2] = rgb[2];
    pop_id(ctx);
    return result;
}

} // namespace qui2
