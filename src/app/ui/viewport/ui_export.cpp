/*
 * Shows the output of an image export node in a tab, as a whole flipbook sheet, one cell of it, or
 * a sequence's image. Each call picks the node, rounds its cached sizes into a grid, and turns the
 * project time into a cell index that drives the highlight, the single-cell crop and the frame
 * label. Clicking a cell runs the mapping backwards and writes the project time, so the highlight
 * follows on the next call. The sheet or single-cell choice lives in the toolkit's state store,
 * read before drawing and written back after the floating boxes have had a chance to change it.
 * With no node to show, help text or a list of export nodes takes the tab's place.
 */
#include "app/ui/viewport/ui_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "app/core/app_state.h"
#include "app/core/node_menu.h"
#include "app/core/project.h"
#include "app/export/export_progress.h"
#include "app/export/export_simulation.h"
#include "app/ui/viewport/ui_viewport.h"
#include "app/ui/widgets/ui_window_parts.h"
#include "graph/node_simulation.h"
#include "qui2/control.h"
#include "qui2/control_draw.h"
#include "qui2/gl/renderer.h"
#include "qui2/icons.h"
#include "qui2/layout.h"
#include "qui2/panel.h"
#include "qui2/renderer/draw.h"
#include "qui2/widgets.h"
#include "qui2/window.h"

namespace app {

using graph::Node;
using graph::Node_Export_Image;
using graph::Node_Kind;
using qui2::Color;
using qui2::Color_Id;
using qui2::Control_Result;
using qui2::Font_Id;
using qui2::Rect;
using qui2::Size_Id;
using qui2::Unit;
using qui2::Widget_Opt;

// [SECTION] Choosing the node

graph::Node* choose_export_node(const graph::Graph_Context& graph, uint64_t current_node_id) {
    // First pass: count the export nodes that are enabled and switched on. The pointer keeps the
    // last one found, so it means something only when the count is exactly 1.
    Node* single = nullptr;
    int count = 0;
    for (Node* n : graph.nodes) {
        if (!n || n->disabled || !n->on || n->variant.tag != Node_Kind::Export_Image) continue;
        single = n;
        count++;
    }
    // A lone active node wins whatever is selected. With none or several active, the selected id
    // decides, and that second search accepts a disabled or switched-off node too, so picking one
    // from the list still shows it.
    if (count == 1) return single;
    for (Node* n : graph.nodes)
        if (n && n->id == current_node_id && n->variant.tag == Node_Kind::Export_Image) return n;
    return nullptr;
}

// Unlike the first pass of choose_export_node, this keeps disabled and switched-off nodes, so they
// can be offered in the list. The order is that of the graph's node array.
std::vector<graph::Node*> export_image_nodes(const graph::Graph_Context& graph) {
    std::vector<Node*> out;
    for (Node* n : graph.nodes)
        if (n && n->variant.tag == Node_Kind::Export_Image) out.push_back(n);
    return out;
}

// [SECTION] Cells and frames

int64_t round_integer(double value) {
    // NaN has no integer value and converting it would be undefined, so it becomes 0.
    if (std::isnan(value)) return 0;
    const double r = std::round(value); // halves away from zero
    // 9.2e18 lies just inside the int64 limit of about 9.223e18, so whatever passes both tests can
    // be converted. Larger values and the infinities saturate instead of reaching an undefined
    // cast.
    if (r >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (r <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return int64_t(r);
}

namespace {

// Narrows by saturating rather than wrapping: 3,000,000,000 becomes 2,147,483,647, not a negative
// size. After round_integer, a huge parameter value is therefore clamped at both steps.
int32_t to_i32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

// Turns the node's floating-point parameters into the integers that the cell functions below work
// with. It is rebuilt on each draw, so edits to the node show at once. Both cell counts and the
// stride come out as at least 1, which the divisions elsewhere rely on.
Export_Grid export_grid(const graph::Node_Export_Image& node) {
    Export_Grid g;
    const graph::Node_Export_Image_Sizes& s = node.cached_sizes;
    g.flipbook = node.export_mode == graph::Export_Image_Mode::Flipbook;
    // A sheet of no columns or rows is shown as one cell rather than divided by zero.
    g.cells = {to_i32(std::max<int64_t>(1, round_integer(s.flipbook_columns.value))),
               to_i32(std::max<int64_t>(1, round_integer(s.flipbook_rows.value)))};
    g.sheet_size = {to_i32(round_integer(s.flipbook_size[0].value)), to_i32(round_integer(s.flipbook_size[1].value))};
    if (g.flipbook) {
        // Whole pixels only: a 1000 pixel wide sheet of 16 columns gives cells 62 wide, and the 8
        // left over belong to no cell.
        g.cell_size = {g.sheet_size[0] / g.cells[0], g.sheet_size[1] / g.cells[1]};
        // Widened before multiplying, since the product of two int32 counts may not fit in 32
        // bits.
        g.count = int64_t(g.cells[0]) * g.cells[1];
    } else {
        g.cell_size = {to_i32(round_integer(s.sprite_size[0].value)), to_i32(round_integer(s.sprite_size[1].value))};
        // A sequence has no cells to count, so its length comes from the frame count. No minimum
        // applies here, so this may be 0.
        g.count = round_integer(node.unbounded_num_frames.value);
    }
    g.first = round_integer(node.first_frame.value);
    // At least 1, because export_cell_index divides by it.
    g.stride = std::max<int64_t>(1, round_integer(node.stride_frames.value));
    return g;
}

// Frames per second come from the simulation found upstream of the export node, whose timestep is
// used here as a rate. A null node or one with no simulation attached falls back to 60.
double export_fps(graph::Node* export_node) {
    if (!export_node) return 60.0;
    graph::Node_Simulation* sim = graph::find_connected<graph::Node_Simulation>(export_node, graph::Node_Traversal_Direction::Upstream);
    return sim ? sim->timestep : 60.0;
}

// Maps a time to the exported cell it falls in. At 60 fps with first frame 10 and stride 2, 1.0 s
// is frame 60 and cell (60 - 10) / 2 = 25; a 16-cell sheet limits that to 15. Times before the
// first frame give cell 0. The upper limit is applied last, so a grid with a count of 0 gives -1.
int64_t export_cell_index(double time, double fps, const Export_Grid& grid) {
    const int64_t frame = round_integer(time * fps);
    const int64_t index = (frame - grid.first) / grid.stride;
    return std::min(grid.count - 1, std::max<int64_t>(index, 0));
}

// Gives the time of a cell's frame, going back the way export_cell_index came: cell 25 with stride
// 2 and first frame 10 is frame 60, or 1.0 s at 60 fps. Rates below 1 are taken as 1, which also
// rules out dividing by zero.
double export_cell_time(int64_t cell, double fps, const Export_Grid& grid) {
    return double(cell * grid.stride + grid.first) / std::max(fps, 1.0);
}

// Finds the cell under a point given relative to the image's corner, counting along rows from the
// top left. In a 400x200 image of 4x2 cells, each is 100x100, so the point (130, 170) is column 1
// of row 1: 1 + 4 * 1 = 5. A result of -1 means there is no cell to point at.
int64_t export_hovered_cell(std::array<int32_t, 2> rel, std::array<int32_t, 2> image_size, std::array<int32_t, 2> cells) {
    if (cells[0] < 1 || cells[1] < 1) return -1;
    const int32_t cw = image_size[0] / cells[0], ch = image_size[1] / cells[1];
    if (cw <= 0 || ch <= 0) return -1; // thinner than one pixel per cell: nothing to point at
    return int64_t(rel[0] / cw) + int64_t(cells[0]) * (rel[1] / ch);
}

// Places a cell inside the drawn image. The cell size stays fractional until the end so rounding
// does not add up across columns: in a 403x200 rectangle of 4x2 cells a column is 100.75 wide, and
// cell 7 (column 3, row 1) starts at x 302, not 300. Counts below 1 are taken as 1.
qui2::Rect export_cell_rect(qui2::Rect rect, std::array<int32_t, 2> cells, int64_t index) {
    const int32_t cols = std::max(cells[0], 1), rows = std::max(cells[1], 1);
    const double w = double(rect.w) / cols, h = double(rect.h) / rows;
    // Floor division keeps a negative index on the grid's rows above.
    int64_t row = index / cols, col = index % cols;
    // The % operator keeps the sign of the index: -1 with 4 columns gives row 0, column -1, which
    // becomes column 3 of row -1, just above the grid.
    if (col < 0) {
        col += cols;
        row -= 1;
    }
    return {int32_t(std::trunc(double(col) * w)) + rect.x, int32_t(std::trunc(double(row) * h)) + rect.y,
            int32_t(std::trunc(w)), int32_t(std::trunc(h))};
}

// Computes the size in pixels at which the picture is drawn, keeping its proportions and staying
// within the body in both modes. The multiplier is a percentage, so 50 halves the size; it is
// ignored when scaling to fit, and a value that is not finite counts as 100.
std::array<int32_t, 2> export_drawn_size(std::array<int32_t, 2> shown, std::array<int32_t, 2> body, bool scale_to_fit,
                                         double multiplier) {
    int64_t dw, dh;
    if (scale_to_fit) {
        // So large that both reductions below apply.
        dw = int64_t(shown[0]) * 1'000'000;
        dh = int64_t(shown[1]) * 1'000'000;
    } else {
        const double m = std::isfinite(multiplier) ? multiplier : 100.0;
        dw = round_integer(std::trunc(double(shown[0]) * m * 0.01));
        dh = round_integer(std::trunc(double(shown[1]) * m * 0.01));
    }
    // The proportions are taken before either limit changes the sizes. Raising both sides to at
    // least 1 avoids a division by zero for an empty picture.
    const double a = double(std::max<int64_t>(dw, 1)) / double(std::max<int64_t>(dh, 1));
    // Width is limited first, then height, and the second step can only narrow the width further.
    // Fitting 200x100 into 400x100: the width limit gives 400x200, then the height limit gives
    // 200x100, which satisfies both.
    if (dw > body[0]) {
        dw = body[0];
        dh = int64_t(std::trunc(double(body[0]) / a));
    }
    if (dh > body[1]) {
        dw = int64_t(std::trunc(a * double(body[1])));
        dh = body[1];
    }
    return {to_i32(dw), to_i32(dh)};
}

// Each wheel unit changes the zoom by 0.5 percent of its current value, so steps feel alike at any
// scale: 100 with a wheel delta of 10 becomes 105. The result stays within 0.1 to 500, and with
// the arguments in this order a NaN comes out as 0.1.
double export_wheel_zoom(double multiplier, double wheel_y) {
    return std::min(500.0, std::max(0.1, multiplier * (1.0 + 0.005 * wheel_y)));
}

// [SECTION] The tab

namespace {

constexpr Color BLACK{0, 0, 0, 255};
constexpr std::string_view NOT_EXPORTED_TEXT = "Not exported yet";

// The node's output image over `rect` (black where it leaves room). Before
// the node's first export there is no image: the place it will take is
// shown as an empty frame that says so, not as a black picture.
void draw_image(qui2::Context& ctx, qui2::Texture_Session* session, Export_State& exports, const Node_Export_Image& node,
                Rect rect, std::array<double, 2> uv_min, std::array<double, 2> uv_max) {
    if (!export_output_image_exists(exports, node)) {
        qui2::draw_rect(ctx, rect, ctx.style.color(Color_Id::Background3));
        qui2::draw_box(ctx, rect, ctx.style.color(Color_Id::Dimmer));
        qui2::draw_control_text(ctx, rect, NOT_EXPORTED_TEXT, ctx.style.color(Color_Id::Text_Dim), Font_Id::Font,
                                Widget_Opt::Text_Align_Center);
        return;
    }
    qui2::draw_rect(ctx, rect, BLACK);
    ui_export_preview_draw_image(ctx, session, exports, node, rect, uv_min, uv_max);
}

void draw_cell(qui2::Context& ctx, Rect rect, std::array<int32_t, 2> cells, int64_t index, Color color) {
    const Rect cell = export_cell_rect(rect, cells, index);
    Color fill = color;
    // The fill takes a fifth of the outline's opacity (255 becomes 51), so the picture stays
    // visible under the marked cell.
    fill.a = uint8_t(std::trunc(double(color.a) * 0.2));
    qui2::draw_rect(ctx, cell, fill);
    qui2::draw_box(ctx, cell, color);
}

// The sheet with its grid; a click on a cell moves the project time to
// its frame (the result then has Submit and Change added).
Control_Result frame_selector(qui2::Context& ctx, qui2::Texture_Session* session, Export_State& exports, Project& project,
                              const Node_Export_Image& node, const Export_Grid& grid, int64_t index, double fps) {
    const qui2::Control c = qui2::get_control(ctx, "#frame_selector");
    draw_image(ctx, session, exports, node, c.rect, {0, 0}, {1, 1});
    // A sequence has no cells to pick, so it returns before any click is looked at and the project
    // time stays as it is.
    if (!grid.flipbook) return Control_Result::None;
    // Drawn after the image so that it lies on top; the hovered cell comes later still and covers
    // this mark when both are the same cell.
    draw_cell(ctx, c.rect, grid.cells, index, ctx.style.color(Color_Id::Text));
    Control_Result result = c.result;
    if (ctx.hover_id == c.id) {
        const std::array<int32_t, 2> rel{ctx.io.mouse_pos.x - c.rect.x, ctx.io.mouse_pos.y - c.rect.y};
        const int64_t hovered = export_hovered_cell(rel, {c.rect.w, c.rect.h}, grid.cells);
        if (hovered >= 0) {
            draw_cell(ctx, c.rect, grid.cells, hovered, ctx.style.color(Color_Id::Accent));
            if (has(c.result, Control_Result::Click)) {
                project.time = export_cell_time(hovered, fps, grid);
                // Submit is what ui_export_preview checks to switch to the single-cell view, so a
                // click both moves the time and opens that cell.
                result |= Control_Result::Submit | Control_Result::Change;
            }
        }
    }
    return result;
}

// Draws one cell enlarged by cropping the sheet's texture coordinates, with no separate image.
// Cell 5 of a 4x2 sheet is column 1, row 1, so it spans (0.25, 0.5) to (0.5, 1.0). The caller
// treats a click as the way back to the sheet.
Control_Result preview_frame(qui2::Context& ctx, qui2::Texture_Session* session, Export_State& exports,
                             const Node_Export_Image& node, const Export_Grid& grid, int64_t index) {
    const qui2::Control c = qui2::get_control(ctx, "#frame_preview");
    const double cols = grid.cells[0], rows = grid.cells[1];
    const int64_t i = std::max<int64_t>(index, 0);
    const double col = double(i % grid.cells[0]), row = double(i / grid.cells[0]);
    const std::array<double, 2> uv_min{col / cols, row / rows};
    draw_image(ctx, session, exports, node, c.rect, uv_min, {uv_min[0] + 1.0 / cols, uv_min[1] + 1.0 / rows});
    return c.result;
}

// Used both when a floating window is looked up and when it is begun, so the two calls agree on
// its options.
constexpr Widget_Opt FLOATING_OPTS = Widget_Opt::No_Frame | Widget_Opt::No_Title | Widget_Opt::Size_To_Content |
                                     Widget_Opt::No_Content_Padding | Widget_Opt::Clip_To_Parent |
                                     Widget_Opt::No_Scrollbar_X | Widget_Opt::No_Scrollbar_Y;

// Fetches the window ahead of begin_window so its position can be set first. The id is derived
// from the label, so both calls need the same label within the same id scope.
qui2::Window* floating_window(qui2::Context& ctx, std::string_view label) {
    return qui2::get_window_by_id(ctx, qui2::get_id(ctx, label), FLOATING_OPTS);
}

// Takes two cells from the layout, label first and value second, so the caller must have set up a
// row of two columns.
void info_row(qui2::Context& ctx, std::string_view label, std::string_view value) {
    const Rect l = qui2::layout_next(ctx);
    qui2::draw_rect(ctx, l, ctx.style.color(Color_Id::Widget));
    qui2::draw_control_text(ctx, l, label, ctx.style.color(Color_Id::Text_Dim), Font_Id::Font, Widget_Opt::None);
    qui2::draw_control_text(ctx, qui2::layout_next(ctx), value, ctx.style.color(Color_Id::Text), Font_Id::Font,
                            Widget_Opt::Text_Align_Right);
}

// Lays the left and right boxes over the top corners of the preview. The left one holds the way
// back to the sheet, or the note for a sequence, and is skipped for a whole sheet; the right one
// is drawn in all three cases. Clearing single_frame here comes after the picture was drawn, so
// the sheet returns on the next call.
void floating_boxes(qui2::Context& ctx, Rect body, int32_t scroll_y, bool* single_frame, bool sequence, int64_t index,
                    std::array<int32_t, 2> shown) {
    const int32_t top = body.y + scroll_y;
    if (*single_frame || sequence) {
        qui2::Window* left = floating_window(ctx, "#floating_left");
        left->rect.x = body.x;
        left->rect.y = top;
        if (qui2::begin_window(ctx, "#floating_left", {}, FLOATING_OPTS)) {
            if (*single_frame) {
                qui2::Font* font = ctx.style.fonts[size_t(Font_Id::Font)];
                // Measured from the text plus padding on both sides, with 100 in place of the text
                // width when no font is loaded. The max below keeps the negated unit under zero.
                const int32_t w = (font ? qui2::get_text_width("Back to Flipbook", *font) : 100) +
                                  2 * ctx.style.size(Size_Id::Padding_X);
                qui2::layout_row(ctx, {Unit(-std::max(w, 1))}, {Unit(Size_Id::Height)});
                if (has(qui2::button(ctx, "Back to Flipbook", {}, Widget_Opt::Text_Align_Center | Widget_Opt::Hand_Cursor),
                        Control_Result::Click))
                    *single_frame = false;
            } else {
                // As wide as the note and its icon need: it is never cut.
                constexpr std::string_view note = "Note: Only the last frame of the sequence is previewed";
                const int32_t h = qui2::resolve_unit(ctx, Unit(30));
                qui2::layout_row(ctx, {Unit(-(h + qui2::control_text_width(ctx, note, Font_Id::Font)))}, {Unit(-h)});
                qui2::label(ctx, note, "info");
            }
            qui2::end_window(ctx);
        }
    }
    qui2::Window* right = floating_window(ctx, "#floating_right");
    // Right alignment uses the width the window already has, since this call's rows have not been
    // added yet.
    right->rect.x = body.x + body.w - right->rect.w;
    right->rect.y = top;
    if (qui2::begin_window(ctx, "#floating_right", {}, FLOATING_OPTS)) {
        qui2::push_size(ctx, Size_Id::Spacing_Y, Unit(-ctx.style.size(Size_Id::Divider)));
        qui2::layout_row(ctx, {Unit(50), Unit(90)}, {Unit(Size_Id::Height)});
        char text[64];
        // The cast matches %lld on platforms where int64_t is long rather than long long.
        std::snprintf(text, sizeof text, "# %lld", static_cast<long long>(index));
        info_row(ctx, "Frame", text);
        std::snprintf(text, sizeof text, "%dx%d px", shown[0], shown[1]);
        info_row(ctx, "Size", text);
        qui2::pop_size(ctx);
        qui2::end_window(ctx);
    }
}

// The node's own label comes first, then the label from its info, and a node with neither gives an
// empty view. The result owns no text, so use it only while the node lives and its label is
// unchanged.
std::string_view node_label(const Node& node) {
    if (!node.label.empty()) return node.label;
    return node.info ? std::string_view(node.info->label) : std::string_view();
}

} // namespace

// Fills the tab when choose_export_node finds nothing: instructions if the graph is missing or has
// no export node, otherwise a button for each one. Both branches must pop the text colour pushed
// here, or the dimmed colour would carry on into later widgets.
void ui_export_errors(qui2::Context& ctx, Project& project) {
    const std::vector<Node*> nodes = project.graph ? export_image_nodes(*project.graph) : std::vector<Node*>{};
    ui_error_row_layout(ctx, "empty_export_view");
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::push_color(ctx, Color_Id::Text, ctx.style.color(Color_Id::Text_Dim));
    if (nodes.empty()) {
        qui2::text_wrapped(ctx, "To enabled the export preview please do the following on the node graph:", Font_Id::Font);
        qui2::pop_color(ctx);
        qui2::layout_row(ctx, {Unit(16), Unit(0)}, {});
        qui2::draw_control_icon(ctx, 0, qui2::layout_next(ctx), "attention_color", Widget_Opt::None);
        Rect second = qui2::layout_next_visible(ctx);
        qui2::layout_next(ctx);
        second.y += qui2::resolve_unit(ctx, Unit(2));
        qui2::layout_push_rect(qui2::get_layout(ctx), second);
        qui2::text_wrapped(ctx, "Create an \"Export Image\" node and attach the output of the \"Capture\" node to its inputs.",
                           Font_Id::Font);
    } else {
        qui2::text_wrapped(ctx, "Select an export node to show the preview of:", Font_Id::Font);
        qui2::pop_color(ctx);
        qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
        qui2::begin_panel(ctx, "#export_nodes", Widget_Opt::No_Content_Padding);
        qui2::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)});
        for (Node* n : nodes) {
            // Scopes the ids by node address, so two nodes with the same label still get separate
            // buttons.
            qui2::push_id_ptr(ctx, n);
            const std::string icon = node_icon_small(node_icon_base_name(n->variant.tag));
            if (has(qui2::button(ctx, node_label(*n), icon,
                                 Widget_Opt::No_Highlight | Widget_Opt::No_Frame | Widget_Opt::Hand_Cursor),
                    Control_Result::Click)) {
                // This field is what ui_export_preview passes to choose_export_node as the
                // selected id, so the next call shows the clicked node.
                project.current_camera_id = n->id;
                // Raises the node above the others by giving it a new highest z index. A node
                // already on top is left alone, so repeated clicks do not keep raising the
                // counter.
                if (project.graph && n->z_index != project.graph->top_z_index) {
                    project.graph->top_z_index += 1;
                    n->z_index = project.graph->top_z_index;
                }
            }
            qui2::pop_id(ctx);
        }
        qui2::end_panel(ctx);
    }
    qui2::pop_layout(ctx);
}

// Gathers the application's globals for the overload below, which works only from its arguments.
// Without a project nothing is drawn, and without a platform or renderer the session is passed on
// as null.
void ui_export_preview(qui2::Context& ctx, qui2::Rect header_rect) {
    App_State& app = app_state();
    if (!app.project) return;
    qui2::Texture_Session* session = app.platform && app.platform->renderer ? &app.platform->renderer->session : nullptr;
    ui_export_preview(ctx, header_rect, *app.project, export_state(), session);
}

void ui_export_preview(qui2::Context& ctx, qui2::Rect header_rect, Project& project, Export_State& exports,
                       qui2::Texture_Session* session) {
    Node* chosen = project.graph ? choose_export_node(*project.graph, project.current_camera_id) : nullptr;
    if (!chosen) {
        ui_export_errors(ctx, project);
        return;
    }
    Node_Export_Image& node = *graph::node_cast<Node_Export_Image>(chosen);

    // Must stay ahead of the layout calls below, as it relies on the last rectangle the caller
    // left in the context. The wheel changes the stored zoom even while scaling to fit; it then
    // shows once that option is turned off.
    if (qui2::mouse_over(ctx, ctx.last_rect) && ctx.io.scroll_delta.y != 0)
        node.display_scale_multiplier = export_wheel_zoom(node.display_scale_multiplier, double(ctx.io.scroll_delta.y));

    qui2::push_id(ctx, "#export_preview");
    qui2::layout_push_rect(qui2::get_layout(ctx), header_rect);
    qui2::push_layout(ctx, qui2::layout_next(ctx));
    qui2::layout_row(ctx, {Unit(0), Unit(110), Unit(100)}, {Unit(0)});
    qui2::layout_next(ctx);
    // Taken even when the scale selector is hidden, so the checkbox keeps its place in the third
    // column.
    Rect scale_cell = qui2::layout_next(ctx);
    if (!node.scale_to_fit) {
        const int32_t inset = qui2::resolve_unit(ctx, Unit(qui2::resolve_unit(ctx, Unit(2))));
        scale_cell.y += inset;
        scale_cell.h = std::max(0, scale_cell.h - 2 * inset);
        qui2::push_layout(ctx, scale_cell);
        qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
        qui2::scale_selector(ctx, "##display_scale_multiplier", &node.display_scale_multiplier, 0.001, 500.0);
        qui2::pop_layout(ctx);
    }
    qui2::checkbox(ctx, "Scale to Fit", &node.scale_to_fit, Widget_Opt::Hand_Cursor);
    qui2::pop_layout(ctx);
    push_style_font(ctx, Font_Id::Font, Font_Id::Font_Small);
    const uint64_t state_id = qui2::get_id(ctx, "#export_preview_state");
    // The id does not include the node, so the sheet or single-cell choice carries over when
    // another export node is shown.
    bool single_frame = qui2::get_state_bool(ctx, state_id, false);

    const Export_Grid grid = export_grid(node);
    const double fps = export_fps(chosen);
    // Worked out before the click handling, so a click that moves the project time affects the
    // highlight and frame label from the next call on.
    const int64_t index = export_cell_index(project.time, fps, grid);

    qui2::layout_row(ctx, {Unit(0)}, {Unit(0)});
    const Rect panel_rect = qui2::layout_next(ctx);
    const uint64_t panel_id = qui2::get_id(ctx, "#export_preview_panel");
    qui2::Panel& panel = *qui2::get_panel_by_id(ctx, panel_id);
    qui2::begin_panel_raw(ctx, panel, panel_id, panel_rect, Widget_Opt::No_Round_Corners);
    const Rect body = qui2::get_layout(ctx).body;
    // The unscaled size, used for fitting and also reported in the Size row. A 1024x1024 sheet of
    // 8x8 cells shows as 1024x1024 whole and as 128x128 for a single cell.
    const std::array<int32_t, 2> shown = single_frame || !grid.flipbook ? grid.cell_size : grid.sheet_size;
    const std::array<int32_t, 2> drawn =
        export_drawn_size(shown, {body.w, body.h}, node.scale_to_fit, node.display_scale_multiplier);
    // Centres the picture in the body. The drawn size never exceeds the body, so the margins are
    // not negative.
    qui2::layout_push_rect(qui2::get_layout(ctx),
                           {body.x + (body.w - drawn[0]) / 2, body.y + (body.h - drawn[1]) / 2, drawn[0], drawn[1]});
    if (!grid.flipbook) {
        // Clears a choice left over from a flipbook. Otherwise floating_boxes would offer the way
        // back to a sheet instead of the note about sequences.
        single_frame = false;
        frame_selector(ctx, session, exports, project, node, grid, index, fps);
    } else if (!single_frame) {
        const Control_Result r = frame_selector(ctx, session, exports, project, node, grid, index, fps);
        if (has(r, Control_Result::Submit)) single_frame = !single_frame;
    } else {
        const Control_Result r = preview_frame(ctx, session, exports, node, grid, index);
        if (has(r, Control_Result::Click)) single_frame = !single_frame;
    }
    // A sequence shows the frame exported last, whatever the project time:
    // the box names that frame.
    const int64_t shown_index = !grid.flipbook && node.num_exported_frames > 0 && export_output_image_exists(exports, node)
                                    ? std::min(node.num_exported_frames, grid.count) - 1
                                    : index;
    // Has to run before the state is stored, because its button may clear single_frame. For a
    // sequence with 5 of 10 frames exported the index passed is 4; taking the smaller count
    // matters once the length is set below what was already exported.
    floating_boxes(ctx, body, panel.scroll[1], &single_frame, !grid.flipbook, shown_index, shown);
    qui2::set_state(ctx, state_id, qui2::basic_bool(single_frame));
    qui2::end_panel(ctx);
    qui2::pop_font(ctx);
    qui2::pop_id(ctx);
}

} // namespace app
