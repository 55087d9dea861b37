#pragma once
// The viewport's Export tab: the output image of an Export: Image node
// (the flipbook sheet with its cell grid, or the last frame of a sequence),
// scaled into the tab, with the display-scale controls in the panel's
// header line, a single-cell view, and two floating boxes with the cell
// number and the pixel size. Without a node to show it explains how to make
// one or lists the candidates. The viewport panel calls `ui_export_preview`
// once per frame while the tab is selected.

#include <array>
#include <cstdint>
#include <vector>

#include "graph/graph.h"
#include "graph/node_export_image.h"
#include "qui2/qui.h"

namespace qui2 {
struct Texture_Session;
}

namespace app {

struct Export_State;
struct Project;

// [SECTION] Choosing the node

// The one enabled, switched-on Export: Image node; otherwise the node named
// by `current_node_id` when it is an Export: Image node (whatever its
// flags); otherwise null.
graph::Node* choose_export_node(const graph::Graph_Context& graph, uint64_t current_node_id);
// Every Export: Image node of the graph, in graph order, whatever its flags.
std::vector<graph::Node*> export_image_nodes(const graph::Graph_Context& graph);

// [SECTION] Cells and frames

// Nearest whole number, halves away from zero; values beyond the 64-bit
// range are cut to it and NaN gives 0.
int64_t round_integer(double value);

struct Export_Grid {
    bool flipbook = true;
    std::array<int32_t, 2> cells{1, 1};     // columns, rows; at least 1 each
    std::array<int32_t, 2> cell_size{};     // pixels of one frame
    std::array<int32_t, 2> sheet_size{};    // pixels of the whole image shown when not single-frame
    int64_t count = 0;                      // cells (Flipbook) or frames (Sequence)
    int64_t first = 0;                      // first frame
    int64_t stride = 1;                     // frames between cells; at least 1
};
// From the node's sizes of its current or last run. Columns or rows that
// round below 1 count as 1 (a 1 x 1 sheet), and so does a stride below 1.
Export_Grid export_grid(const graph::Node_Export_Image& node);

// Frames per second: the timestep of the enabled Simulation node upstream
// of the export node, or 60 when there is none.
double export_fps(graph::Node* export_node);

// The cell the project time falls in, clamped to the cells (-1 for a
// sequence of no frames).
int64_t export_cell_index(double time, double fps, const Export_Grid& grid);
// The project time of a cell's frame (the inverse of `export_cell_index`).
double export_cell_time(int64_t cell, double fps, const Export_Grid& grid);

// The cell under a point `rel` of an image of `image_size` pixels: column
// plus columns x row, by whole-pixel cells, not clamped to the grid. -1
// when the image is smaller than one pixel per cell.
int64_t export_hovered_cell(std::array<int32_t, 2> rel, std::array<int32_t, 2> image_size, std::array<int32_t, 2> cells);
// The rectangle of cell `index` of a grid laid over `rect`.
qui2::Rect export_cell_rect(qui2::Rect rect, std::array<int32_t, 2> cells, int64_t index);

// The drawn size of an image of `shown` pixels in a body of `body` pixels:
// scaled to fit, or by `multiplier` percent, never past what fits.
std::array<int32_t, 2> export_drawn_size(std::array<int32_t, 2> shown, std::array<int32_t, 2> body, bool scale_to_fit,
                                         double multiplier);
// The display scale after a vertical wheel movement of `wheel_y` pixels.
double export_wheel_zoom(double multiplier, double wheel_y);

// [SECTION] The tab

// The body of the Export tab for the open project. `header_rect` is the
// free part of the panel's header line; the preview fills the rest of the
// current layout, whose rectangle the caller leaves as the last one.
void ui_export_preview(qui2::Context& ctx, qui2::Rect header_rect);
void ui_export_preview(qui2::Context& ctx, qui2::Rect header_rect, Project& project, Export_State& exports,
                       qui2::Texture_Session* session);

// The view shown when no node can be chosen.
void ui_export_errors(qui2::Context& ctx, Project& project);

} // namespace app
