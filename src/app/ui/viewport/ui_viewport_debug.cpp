// The Debug tab's body: an inspector for the simulator's 3D textures. It
// shows one axis-aligned slice of a chosen texture chain, false-coloured by
// a range, a scale and a channel swizzle, with markers for clipped, NaN and
// infinite values, and the exact value of one voxel (the one under the
// mouse, or a locked one). The panel only edits the viewer's fields of the
// renderer state; the render callback draws the slice and reads the voxel
// after the frame, so what the panel shows is the previous frame's.

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <span>

#include "app/shell.h"
#include "app/ui/viewport/ui_viewport.h"
#include "app/ui/viewport/ui_viewport_preview.h"
#include "qui2/colorpicker.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/gl/renderer.h"
#include "qui2/layout.h"
#include "qui2/popup.h"
#include "qui2/qprofiler/qprofiler.h"
#include "qui2/renderer/draw.h"
#include "qui2/widgets.h"
#include "qui2/window.h"
#include "simulator/context.h"

namespace app {

using simulator::Texture_Name;

// The panel's dropdown lists these rows in order, and active_texture_choice is an index into them,
// not a Texture_Name value. do_floating_widgets copies the texts into an array of the same length,
// 11, so a row added here needs that array changed as well.
const std::array<Debug_Texture_Choice, 11> debug_texture_choices = {{
    {"Velocity", Texture_Name::Velocity},
    {"Advection", Texture_Name::Advection},
    {"Divergence", Texture_Name::Divergence},
    {"Pressure", Texture_Name::Pressure},
    {"Lighting", Texture_Name::Shadow},
    {"Scattering / Emissive", Texture_Name::Mip0},
    {"Animation SDF+Vel", Texture_Name::Animation_SDF_Velocity},
    {"Animation Mask", Texture_Name::Animation_Mask},
    {"Visibility", Texture_Name::Mip0_Adv},
    {"Upscaled Advection", Texture_Name::Advection_Upscaled},
    {"Upscaled Visibility", Texture_Name::Mip_Adv_Upscale},
}};

// Which row of debug_texture_choices the panel shows; 0 is Velocity. An index outside the table
// leaves the renderer state's active_texture as it was.
int64_t active_texture_choice = 0;

namespace {

using qui2::Widget_Opt;

constexpr Widget_Opt row_opts = Widget_Opt::Hand_Cursor | Widget_Opt::No_Round_Corners;
// The position is the slice_direction value, which is also the index into a texture's size: 0 is
// X, 1 is Y, 2 is Z.
constexpr std::string_view axis_names[] = {"X", "Y", "Z"};
// The position is the value the swizzle dropdowns write, so 0 .. 3 select R .. A.
constexpr std::string_view component_names[] = {"R", "G", "B", "A"};
// Reals on the sliders show three decimals.
constexpr std::string_view slider_format = "%.3f";
// One label per component, which is why the panel caps its component count at 4 before indexing
// here.
constexpr std::string_view readback_labels[] = {"Readback R", "Readback G", "Readback B", "Readback A"};

// Formats through a fixed buffer: text past 127 characters is cut off rather than overrun. The
// values go straight into snprintf's variadic arguments, so pass plain numbers that match the
// format, not class objects such as std::string.
template <class... T> std::string format(const char* fmt, T... values) {
    char text[128];
    std::snprintf(text, sizeof text, fmt, values...);
    return text;
}

// A voxel or pixel coordinate from a real: NaN gives 0, and the result lies
// in 0 .. count - 1.
int64_t index_in(double v, uint32_t count) {
    // The test is written as !(v > 0) so that NaN lands here too. An empty axis must also leave
    // now, because count - 1 would wrap around to the largest uint32_t.
    if (count == 0 || !(v > 0)) return 0;
    // The comparison is made on doubles, before the cast, so a huge or infinite value never
    // reaches the integer conversion. With 64 voxels, 63.9 and 64.0 both give 63, so a slice
    // position of exactly 1 still names the last layer.
    return v >= double(count - 1) ? int64_t(count - 1) : int64_t(v);
}

// [SECTION] Rows of the floating panel
//
// Each row fills its cell with the widget colour, shows its label in the
// first column and its control in the others.

qui2::Rect begin_row(qui2::Context& ctx, std::string_view label, std::initializer_list<qui2::Unit> widths) {
    // Pushes a layout for the inside of the cell and uses up its first column for the label. The
    // caller places its controls in the remaining columns and must then call pop_layout; each of
    // the row functions below does so.
    const qui2::Rect cell = qui2::layout_next(ctx);
    qui2::draw_rect(ctx, cell, ctx.style.color(qui2::Color_Id::Widget));
    qui2::push_layout(ctx, cell);
    qui2::layout_row(ctx, widths, {qui2::Unit(-std::max(cell.h, 1))}, true);
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), label, ctx.style.color(qui2::Color_Id::Text_Dim),
                            qui2::Font_Id::Font, Widget_Opt::None);
    return cell;
}

// Shows a text value beside its label. The width is held to at least 1 because a 0 in the row's
// widths stands for the remaining space, which is meant for the value.
void floating_widget_label(qui2::Context& ctx, std::string_view label, std::string_view value, qui2::Color_Id color) {
    // The label keeps its whole width; the value, right-aligned, the rest.
    begin_row(ctx, label, {qui2::Unit(-std::max(qui2::control_text_width(ctx, label, qui2::Font_Id::Font), 1)), 0});
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), value, ctx.style.color(color), qui2::Font_Id::Font,
                            Widget_Opt::Text_Align_Right);
    qui2::pop_layout(ctx);
}

void floating_widget_slider(qui2::Context& ctx, std::string_view label, double* value, double min, double max,
                            Widget_Opt extra = Widget_Opt::None) {
    begin_row(ctx, label, {0, 150});
    qui2::slider(ctx, label, value, min, max, 1, {}, slider_format, Widget_Opt::No_Round_Corners | extra);
    qui2::pop_layout(ctx);
}

// Two sliders from -1 to 1 in one row, used for the two ends of a range. Nothing here orders the
// ends, so a may be above b.
void floating_widget_slider2(qui2::Context& ctx, std::string_view label, double* a, double* b) {
    begin_row(ctx, label, {0, 75, 75});
    qui2::slider(ctx, label, a, -1, 1, 1, {}, slider_format, Widget_Opt::No_Round_Corners);
    // Both sliders carry the same label, so the second one needs an id scope of its own or the two
    // would share one identity.
    qui2::push_id_raw(ctx, 1);
    qui2::slider(ctx, label, b, -1, 1, 1, {}, slider_format, Widget_Opt::No_Round_Corners);
    qui2::pop_id(ctx);
    qui2::pop_layout(ctx);
}

void floating_widget_checkbox_colorpicker(qui2::Context& ctx, std::string_view label, bool* on,
                                          std::array<double, 3>* color) {
    // Each of these rows names its checkbox with the same text, so the address of its flag keeps
    // the rows apart. The flag must therefore stay at one address from frame to frame.
    qui2::push_id_ptr(ctx, on);
    begin_row(ctx, label, {0, 75, 75});
    qui2::checkbox(ctx, "##checkboxpicker", on, Widget_Opt::Hand_Cursor);
    qui2::push_id_raw(ctx, 1);
    qui2::color_picker_button(ctx, label, color, nullptr);
    qui2::pop_id(ctx);
    qui2::pop_layout(ctx);
    qui2::pop_id(ctx);
}

// A button with the current option that opens a popup with the whole list. The label doubles as
// the id scope and the popup's name, so two dropdowns in one scope need different labels.
void floating_widget_dropdown(qui2::Context& ctx, std::string_view label, std::span<const std::string_view> options,
                              int64_t* index) {
    qui2::push_id(ctx, label);
    begin_row(ctx, label, {0, 150});
    // An index outside the options shows an empty button and highlights no item; it is left
    // unchanged until an item is picked.
    const bool valid = *index >= 0 && size_t(*index) < options.size();
    const std::string_view current = valid ? options[size_t(*index)] : std::string_view();
    if (has(qui2::dropdown_button(ctx, current, {}, true, row_opts), qui2::Control_Result::Submit))
        toggle_popup_at_mouse(ctx, label);
    const bool open = qui2::open_popup(ctx, label);
    if (open) {
        for (size_t i = 0; i < options.size(); i++) {
            // Worked out once per item, before the click below can change *index. Testing *index
            // again at the pop would leave the colour stack unbalanced in the frame of a click.
            const bool selected = valid && size_t(*index) == i;
            if (selected) qui2::push_color(ctx, qui2::Color_Id::Widget, ctx.style.color(qui2::Color_Id::Selected));
            qui2::push_id_raw(ctx, uint64_t(i) + 1);
            if (has(qui2::menu_item(ctx, options[i], {}, "blank", row_opts), qui2::Control_Result::Submit))
                *index = int64_t(i);
            qui2::pop_id(ctx);
            if (selected) qui2::pop_color(ctx);
        }
    }
    qui2::end_popup(ctx, open);
    qui2::pop_layout(ctx);
    qui2::pop_id(ctx);
}

// The active texture's chain, or an empty one without a simulator.
const simulator::Texture_Swap_Chain& viewer_chain(const renderer::Renderer_State& s) {
    // The result is a reference, so the empty chain must outlive the call; a static one does. The
    // other results point into the simulator's own textures and should not be kept beyond its
    // lifetime.
    static const simulator::Texture_Swap_Chain none{};
    const App_State& app = app_state();
    const size_t t = size_t(s.active_texture);
    if (!app.simulator || t >= renderer::texture_name_count) return none;
    return app.simulator->textures[t];
}

// An invalid format, as in the empty chain, counts as 0 components, so the panel then shows no
// readback rows.
int64_t chain_components(const simulator::Texture_Swap_Chain& chain) {
    if (chain.format == simulator::Texture_Format::Invalid) return 0;
    return simulator::format_to_components(chain.format);
}

// Draws the panel and works out the slice's fields as it goes, so these updates do not run while
// the panel is hidden. The order of the rows matters: the texture is chosen first, then its chain
// and per-texture settings are looked up, then the slice axis, and last the voxel that depends on
// them.
void do_floating_widgets(qui2::Context& ctx, renderer::Renderer_State& s, qui2::Rect R) {
    qui2::push_clip_rect(ctx, R, true);
    const int32_t px = ctx.style.size(qui2::Size_Id::Content_Padding_X);
    const int32_t py = ctx.style.size(qui2::Size_Id::Content_Padding_Y);
    qui2::push_layout(ctx, {R.x + px, R.y + py, std::max(R.w - 2 * px, 0), std::max(R.h - 2 * py, 0)});
    qui2::layout_row(ctx, {qui2::Size_Id::Width, 0, 250}, {}, true);
    // The first two cells are skipped; the panel takes the third, 250 wide, at the right edge.
    qui2::layout_next(ctx);
    qui2::layout_next(ctx);
    const qui2::Rect cell = qui2::layout_next(ctx);
    qui2::Window* window = qui2::get_window_by_id(ctx, qui2::get_id(ctx, "##floating-right"), Widget_Opt::None);
    // The position and width are written again each frame, so the panel follows the view when it
    // is resized. The height is left as the window has it.
    window->rect.x = cell.x;
    window->rect.y = cell.y;
    window->rect.w = cell.w;
    if (qui2::begin_window(ctx, "##floating-right", window->rect, floating_window_options)) {
        push_floating_panel_style(ctx);

        std::array<std::string_view, 11> texts;
        for (size_t i = 0; i < texts.size(); i++) texts[i] = debug_texture_choices[i].text;
        floating_widget_dropdown(ctx, "Active Texture", texts, &active_texture_choice);
        // The choice is applied before t and the chain are read, so the rows below already
        // describe the new texture in the frame it is picked.
        if (active_texture_choice >= 0 && size_t(active_texture_choice) < debug_texture_choices.size())
            s.active_texture = debug_texture_choices[size_t(active_texture_choice)].texture;
        // The colour scale, range, swizzle and slice size are stored per texture, and t picks the
        // set for the active one. Switching textures and back brings the earlier settings back.
        const size_t t = size_t(s.active_texture);
        const simulator::Texture_Swap_Chain& chain = viewer_chain(s);
        const std::array<uint32_t, 3>& size = chain.size;

        floating_widget_label(ctx, "Sim Resolution", format("%u x %u x %u", size[0], size[1], size[2]),
                              qui2::Color_Id::Text);
        floating_widget_label(ctx, "Texture Format", simulator::internal_format_name(chain.internal),
                              qui2::Color_Id::Text);
        floating_widget_label(ctx, "Memory Size", debug_memory_text(chain.length, chain.data_size), qui2::Color_Id::Text);
        const int64_t components = std::min<int64_t>(chain_components(chain), 4);
        for (int64_t i = 0; i < components; i++) {
            const float v = s.readback[size_t(i)];
            const int64_t b = debug_readback_byte(v, s.color_scale[t], s.min_range[t], s.max_range[t]);
            floating_widget_label(ctx, readback_labels[i], debug_readback_text(v, b), qui2::Color_Id::Text);
        }

        floating_widget_dropdown(ctx, "Slice Direction", axis_names, &s.slice_direction);
        // Clamped because the axis indexes size below, while slice_direction itself is left as it
        // is.
        const int64_t axis = std::clamp<int64_t>(s.slice_direction, 0, 2);
        const std::array<int64_t, 2> slice = debug_slice_size(axis, size);
        // ui_debug_volume_viewer reads these sizes before it calls this function, so a new axis or
        // texture changes the image's placement one frame later.
        s.slice_width[t] = slice[0];
        s.slice_height[t] = slice[1];

        // The lock decides which way the data flows. Locked, the voxel is fixed and the slice
        // position is derived from it, also after a change of axis, so the slider is only a
        // display. Unlocked, the user sets the position, and the voxel follows from it and the
        // mouse.
        if (s.read_voxel_locked) {
            s.slice_position = debug_locked_slice_position(s.read_voxel, axis, size);
            floating_widget_slider(ctx, "Slice Position", &s.slice_position, 0, 1, Widget_Opt::No_Interact);
        } else {
            floating_widget_slider(ctx, "Slice Position", &s.slice_position, 0, 1);
            s.read_voxel = debug_read_voxel(s.mouse_uv, s.slice_position, axis, size);
        }
        floating_widget_label(ctx, "Read Voxel",
                              format("%" PRId64 " x %" PRId64 " x %" PRId64, s.read_voxel[0], s.read_voxel[1],
                                     s.read_voxel[2]),
                              s.read_voxel_locked ? qui2::Color_Id::Accent : qui2::Color_Id::Text);
        floating_widget_label(ctx, "Sliced Layer", debug_sliced_layer_text(size[size_t(axis)], s.slice_position),
                              qui2::Color_Id::Text);

        floating_widget_slider2(ctx, "Color Range", &s.min_range[t], &s.max_range[t]);
        // The slider edits the scale's logarithm; the field keeps the scale.
        double log_scale = std::log10(s.color_scale[t]);
        floating_widget_slider(ctx, "Color Scale", &log_scale, -5, 5);
        s.color_scale[t] = std::pow(10.0, log_scale);

        floating_widget_dropdown(ctx, "Color Swizzle R", component_names, &s.swizzle_r[t]);
        floating_widget_dropdown(ctx, "Color Swizzle G", component_names, &s.swizzle_g[t]);
        floating_widget_dropdown(ctx, "Color Swizzle B", component_names, &s.swizzle_b[t]);
        floating_widget_checkbox_colorpicker(ctx, "Show Clipped", &s.show_clipped, &s.clipped_color);
        floating_widget_checkbox_colorpicker(ctx, "Show NaN", &s.show_nan, &s.nan_color);
        floating_widget_checkbox_colorpicker(ctx, "Show Inf", &s.show_inf, &s.inf_color);

        pop_floating_panel_style(ctx);
        qui2::end_window(ctx);
    }
    qui2::pop_layout(ctx);
    qui2::pop_clip_rect(ctx);
}

} // namespace

// Gives the number of textures and the size of one of them, the total divided by the count. For 2
// textures and 3145728 bytes in all, each has 1572864, which reads "2x 1M 512K 0B". Negative
// inputs count as 0, and a count of 0 skips the division.
std::string debug_memory_text(int64_t textures, int64_t data_size) {
    const int64_t n = std::max<int64_t>(textures, 0);
    const int64_t s = n > 0 ? std::max<int64_t>(data_size, 0) / n : 0;
    // Gigabytes are not reduced modulo 1024, as there is no larger unit to carry into.
    const int64_t G = s >> 30, M = (s >> 20) % 1024, K = (s >> 10) % 1024, B = s % 1024;
    if (G > 0) return format("%" PRId64 "x %" PRId64 "G %" PRId64 "M %" PRId64 "K %" PRId64 "B", n, G, M, K, B);
    if (M > 0) return format("%" PRId64 "x %" PRId64 "M %" PRId64 "K %" PRId64 "B", n, M, K, B);
    if (K > 0) return format("%" PRId64 "x %" PRId64 "K %" PRId64 "B", n, K, B);
    return format("%" PRId64 "x %" PRId64 "B", n, B);
}

// Maps a voxel's value to the 0 .. 255 level of the colour range: divide by the scale, then
// stretch min_range .. max_range over 255. With v = 2, a scale of 4 and the range 0 .. 1 the level
// is 127.5, which gives 127.
int64_t debug_readback_byte(double v, double color_scale, double min_range, double max_range) {
    const double level = (v / color_scale - min_range) * 255.0 / (max_range - min_range);
    // Kept in range as a real first: NaN (a NaN voxel, or equal range ends
    // over a value on them) and every negative level give 0, infinities and
    // levels from 256 up give 255.
    if (!(level >= 0)) return 0;
    if (level >= 256) return 255;
    // The level is now at least 0 and below 256, so the cast truncates to a byte value and cannot
    // overflow.
    return int64_t(level);
}

// Shows the real value with its sign, then the byte in decimal and hexadecimal: 0.5 with byte 127
// reads "+0.500000 -> 127 = 0x7F".
std::string debug_readback_text(float v, int64_t byte) {
    return format("%+.6f -> %03d = 0x%2X", double(v), int(byte), unsigned(byte));
}

// Turns a point of the image and a slice position into a voxel. The axis takes the slice position,
// and the two other axes take u and v in the order debug_slice_size gives them. v counts down from
// the top of the image while the voxel rows count up, hence 1 - v. For axis 0, size 64 x 128 x 32,
// uv (0.5, 0.25) and slice 0.5, the voxel is 32, 64, 24.
std::array<int64_t, 3> debug_read_voxel(std::array<double, 2> uv, double slice, int64_t axis,
                                        std::array<uint32_t, 3> size) {
    const double u = uv[0], v = uv[1], s = slice;
    std::array<double, 3> at;
    switch (axis) {
    case 0: at = {size[0] * s, size[1] * u, size[2] * (1 - v)}; break;
    case 1: at = {size[0] * u, size[1] * s, size[2] * (1 - v)}; break;
    default: at = {size[0] * u, size[1] * (1 - v), size[2] * s}; break;
    }
    return {index_in(at[0], size[0]), index_in(at[1], size[1]), index_in(at[2], size[2])};
}

// The half aims at the middle of the layer, so that multiplying by the size and truncating finds
// the same layer again. Voxel 10 of 64 gives 10.5 / 64 = 0.1640625, and 64 times that is 10.5,
// layer 10. On the edge between two layers, rounding could pick the wrong one.
double debug_locked_slice_position(const std::array<int64_t, 3>& voxel, int64_t axis, std::array<uint32_t, 3> size) {
    const size_t a = size_t(std::clamp<int64_t>(axis, 0, 2));
    return (double(voxel[a]) + 0.5) / double(std::max<uint32_t>(size[a], 1));
}

std::string debug_sliced_layer_text(uint32_t axis_size, double slice) {
    const double L = double(axis_size) * slice;
    // A position that is not finite counts as layer 0, because casting it to an integer is
    // undefined. Otherwise the text splits the position into layer and remainder: 10.5 reads "10 +
    // 0.500000".
    const double layer = std::isfinite(L) ? std::trunc(L) : 0;
    return format("%" PRId64 " + %f", int64_t(layer), L - layer);
}

// Width and height of a slice in voxels: the two axes left over, in ascending order. Axis 1 of a
// 64 x 128 x 32 texture gives 64 x 32. debug_read_voxel relies on the same pairing.
std::array<int64_t, 2> debug_slice_size(int64_t axis, std::array<uint32_t, 3> size) {
    switch (axis) {
    case 0: return {size[1], size[2]};
    case 1: return {size[0], size[2]};
    default: return {size[0], size[1]};
    }
}

// Centres the image in R, shrunk if needed with its aspect kept. display_scale is a percentage.
// Fitting 128 x 64 into 800 x 600 starts at 128 million by 64 million; the width limit makes it
// 800 x 400, the height already fits, and the image sits 100 below the top of R.
qui2::Rect debug_image_placement(qui2::Rect R, std::array<int64_t, 2> native, bool scale_to_fit, double display_scale) {
    // Scale to fit blows the image up far past any panel; the fit below
    // then brings it back at its own aspect.
    const double factor = scale_to_fit ? 1e6 : display_scale * 0.01;
    auto scaled = [&](int64_t n) {
        const double v = std::trunc(double(n) * factor);
        return v > 0 && std::isfinite(v) ? v : 0.0; // NaN, negative and infinite scales show nothing
    };
    double w = scaled(native[0]), h = scaled(native[1]);
    if (w > R.w) {
        h = std::trunc(R.w * h / w);
        w = R.w;
    }
    // Runs after the width limit and on its result, so the height test sees the reduced height.
    // Shrinking here can only make the width smaller, so the first limit still holds.
    if (h > R.h) {
        w = std::trunc(R.h * w / h);
        h = R.h;
    }
    const int32_t iw = int32_t(w), ih = int32_t(h);
    return {R.x + (R.w - iw) / 2, R.y + (R.h - ih) / 2, iw, ih};
}

// The share of the render texture the image covers, as the far texture coordinates for drawing it.
// A used width of 400 in a texture 800 wide gives 0.5. The divisor is at least 1 for a texture
// without size, and the result stops at 1.
std::array<double, 2> debug_texture_extent(std::array<int32_t, 2> image, std::array<int32_t, 2> texture) {
    const std::array<int32_t, 2> used = renderer::volume_viewer_fit(image, texture);
    return {std::min(1.0, double(used[0]) / std::max(1, texture[0])),
            std::min(1.0, double(used[1]) / std::max(1, texture[1]))};
}

// Two bars per corner, t thick and a quarter of the shorter side long: 50 for a 400 x 200 image.
// The upright bars begin where the flat ones end, so no pixel of a corner is drawn twice as long
// as the image is large enough for them.
std::array<qui2::Rect, 8> debug_corner_brackets(qui2::Rect I, int32_t t) {
    const int32_t x = I.x, y = I.y, w = I.w, h = I.h, c = std::min(w / 4, h / 4);
    return {{{x, y, c, t},
             {x, y + t, t, c},
             {x + w - c, y, c, t},
             {x + w - t, y + t, t, c},
             {x, y + h - t, c, t},
             {x, y + h - t - c, t, c},
             {x + w - c, y + h - t, c, t},
             {x + w - t, y + h - t - c, t, c}}};
}

void ui_debug_volume_viewer(qui2::Context& ctx, qui2::Rect header) {
    qprofiler::begin_block("UI: Debug Volume Viewer", MV_HERE);
    App_State& app = app_state();
    renderer::Renderer_State* state = app.renderer;
    // Nothing is drawn without a renderer state and its colour texture, or when
    // ui_render_checklist returns true. This path has to close the profiler block itself.
    if (!state || !state->color_a || ui_render_checklist(ctx)) {
        qprofiler::end_block("UI: Debug Volume Viewer", MV_HERE);
        return;
    }
    renderer::Renderer_State& s = *state;

    qui2::layout_row(ctx, {0}, {0}, true);
    const qui2::Rect R = qui2::layout_next(ctx);
    // The view's rectangle and the header's are handed back to the layout, so that the strip and
    // the view's control take them instead of new cells.
    qui2::layout_push_rect(qui2::get_layout(ctx), R);
    qui2::layout_push_rect(qui2::get_layout(ctx), header);
    const View_Menu_Flag flags[] = {{"Boundary", &s.show_boundary}, {"Floating", &s.show_floating}};
    ui_view_header_strip(ctx, flags, &s.display_scale, &s.scale_to_fit, true);

    qui2::push_id_raw(ctx, qui2::get_id(ctx, "#debug_volume_viewer"));
    const qui2::Control control = qui2::get_control(ctx, "debug_volume_viewer");
    if (has(control.result, qui2::Control_Result::Click)) s.read_voxel_locked = !s.read_voxel_locked;

    const renderer::Render_Texture& texture = *s.color_a;
    // An active texture outside the names falls back to entry 0, which keeps the per-texture
    // arrays below in bounds.
    const size_t t = size_t(s.active_texture) < renderer::texture_name_count ? size_t(s.active_texture) : 0;
    // The slice is drawn into the render texture, so its native size cannot exceed that texture's.
    const std::array<int64_t, 2> native{std::min<int64_t>(texture.width, s.slice_width[t]),
                                        std::min<int64_t>(texture.height, s.slice_height[t])};
    const qui2::Rect I = debug_image_placement(R, native, s.scale_to_fit, s.display_scale);
    const qui2::Vec2i mouse = ctx.io.mouse_pos;
    auto uv = [](int32_t m, int32_t origin, int32_t size) {
        // Samples the middle of the mouse's pixel: at the left edge of an image 200 wide this is
        // 0.5 / 200 = 0.0025. A mouse outside the image is clamped to the nearest edge, and an
        // empty image gives 0 instead of a division by zero.
        return size > 0 ? std::clamp((m - origin + 0.5) / size, 0.0, 1.0) : 0.0;
    };
    // Has to be set before do_floating_widgets runs, which derives the voxel from it while the
    // lock is off.
    s.mouse_uv = {uv(mouse.x, I.x, I.w), uv(mouse.y, I.y, I.h)};
    s.viewer_image_size = {I.w, I.h};

    if (I.w > 0 && I.h > 0) {
        qui2::Texture_Id texture_id = qui2::Texture_Id::Error;
        if (app.platform && app.platform->renderer)
            texture_id = qui2::get_texture_id(app.platform->renderer->session, texture.handle).id;
        const std::array<double, 2> extent = debug_texture_extent({I.w, I.h}, {texture.width, texture.height});
        // The vertical texture coordinate runs from extent[1] down to 0, which turns the image
        // over. debug_read_voxel mirrors v to match, so change both together.
        qui2::draw_rect_textured(ctx, I, texture_id, {0, extent[1]}, {extent[0], 0}, qui2::Color{255, 255, 255, 255});
        if (s.show_boundary)
            for (const qui2::Rect& r : debug_corner_brackets(I, qui2::resolve_unit(ctx, 1)))
                qui2::draw_rect(ctx, r, qui2::Color{255, 255, 255, 255});
    }

    ctx.last_id = control.id;
    ctx.last_rect = control.rect;
    if (s.show_floating) do_floating_widgets(ctx, s, R);
    qui2::pop_id(ctx);
    qprofiler::end_block("UI: Debug Volume Viewer", MV_HERE);
}

} // namespace app
