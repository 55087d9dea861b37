#pragma once
// The bodies of the viewport panel's Render and Debug tabs: the capture
// preview of a Render node with its crop frame, and the debug volume viewer
// that shows one slice of a simulator texture and reads one voxel back.
//
// [SECTION] Capture preview
// [SECTION] Crop frame
// [SECTION] Debug volume viewer

#include <array>
#include <cstdint>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "graph/graph.h"
#include "qui2/qui.h"
#include "renderer/render.h"

namespace graph {
struct Node_Camera;
struct Node_Capture;
} // namespace graph

namespace app {

// [SECTION] Capture preview

// The Render tab's body; `header` is the tab row right of the tabs.
void ui_capture_preview(qui2::Context& ctx, qui2::Rect header);

// The Render node the preview shows: the graph's selected node when it is a
// Render node (also a disabled one), else the only enabled Render node
// (null when there are none or several).
graph::Node_Capture* capture_preview_node(graph::Graph_Context* graph);
// What the node still lacks upstream, camera first; empty when it can render.
std::vector<std::string_view> capture_error_texts(graph::Node_Capture* node);

// Where the preview image sits in the body R for a camera display
// resolution, display scale (percent) and fit setting. A scale that leaves
// a side without pixels gives an empty image at R's centre.
qui2::Rect capture_image_rect(qui2::Rect R, std::array<double, 2> display_resolution, double display_scale,
                              bool scale_to_fit);

// The frameless tool windows over the preview and viewer images. They keep
// their background but cast no shadow, which would spill out of the panel
// that clips them.
inline constexpr qui2::Widget_Opt floating_window_options =
    qui2::Widget_Opt::No_Title | qui2::Widget_Opt::Size_To_Content | qui2::Widget_Opt::No_Content_Padding |
    qui2::Widget_Opt::Clip_To_Parent | qui2::Widget_Opt::No_Close | qui2::Widget_Opt::No_Drop_Shadow;

// The tool windows' rows: sizes and font, set and restored.
void push_floating_panel_style(qui2::Context& ctx);
void pop_floating_panel_style(qui2::Context& ctx);

// One entry of a tab row's "View" menu: a flag the entry flips.
struct View_Menu_Flag {
    std::string_view label;
    bool* flag = nullptr;
};
// A tab row's strip (the next layout cell): the "View" menu with its flags
// at the left end; at the right end, with a display scale, the scale field
// (only while the image is not scaled to fit) and the "Scale to Fit" check
// box. `halves` splits the strip into two equal columns, else the menu's
// column is the strip's left edge.
void ui_view_header_strip(qui2::Context& ctx, std::span<const View_Menu_Flag> flags, double* display_scale,
                          bool* scale_to_fit, bool halves);

// A toggled popup: closed when it is open, else opened at the mouse.
void toggle_popup_at_mouse(qui2::Context& ctx, std::string_view popup);

// [SECTION] Crop frame

// How far the dragged frame stands from the image outline, in pixels: the
// left and right edges sx beyond the image, the top and bottom edges sy
// inside it. Kept in the toolkit's state under "#crop".
struct Crop_State {
    int32_t sx = 0, sy = 0;
};

// A handle's two bars and its hit area for a handle at P: a side handle is a
// bar of length L along its edge, just outside it, with a tick of L / 2 into
// the frame; a corner handle an L of two bars. L is a third of the frame's
// smaller side less 1, at most `max_length` and at least 1.
struct Crop_Handle_Shape {
    qui2::Rect bar1, bar2, hit;
    int32_t length = 0;
};
Crop_Handle_Shape crop_handle_shape(qui2::Vec2i P, std::array<int32_t, 2> direction, Crop_State state,
                                    std::array<int32_t, 2> image, int32_t t2, int32_t max_length);

// One handle's frame of work after its interaction: the drag (`dragging`:
// it is active with exactly the left button held) moves the frame by the
// mouse delta along the direction (dx, dy: -1..1, y up); the frame is held
// to a display resolution of at least 8 x 8; on `released`, or at once
// while the camera does not scale to fit, the camera takes the change (its
// display resolution, and its field of view or orthographic width in
// proportion to the width) and the frame returns to the image outline. An
// image without area changes nothing.
void crop_handle_step(Crop_State& state, std::array<int32_t, 2> direction, qui2::Vec2i mouse_delta, bool dragging,
                      bool released, graph::Node_Camera& camera, std::array<int32_t, 2> image_size);

// The frame, the eight handles, the centre cross and the thirds over the
// image I of the control `control_id`.
void crop_overlay(qui2::Context& ctx, uint64_t control_id, qui2::Rect I, graph::Node_Camera& camera);

// [SECTION] Debug volume viewer

// The Debug tab's body; `header` is the tab row right of the tabs.
void ui_debug_volume_viewer(qui2::Context& ctx, qui2::Rect header);

struct Debug_Texture_Choice {
    std::string_view text;
    simulator::Texture_Name texture;
};
extern const std::array<Debug_Texture_Choice, 11> debug_texture_choices;
// The viewer's choice of texture, shared by every frame of the process.
extern int64_t active_texture_choice;

// "2x 128M 0K 0B": the number of textures and the bytes of one of them.
std::string debug_memory_text(int64_t textures, int64_t data_size);
// The 8-bit level at which the slice shows value v (0 for NaN).
int64_t debug_readback_byte(double v, double color_scale, double min_range, double max_range);
// "+0.500000 -> 127 = 0x7F".
std::string debug_readback_text(float v, int64_t byte);
// The voxel under image position uv on the slice at `slice` across `axis`,
// each coordinate within the size (the image's top row is the texture's
// last).
std::array<int64_t, 3> debug_read_voxel(std::array<double, 2> uv, double slice, int64_t axis,
                                        std::array<uint32_t, 3> size);
// The centre of the locked voxel's layer along the axis.
double debug_locked_slice_position(const std::array<int64_t, 3>& voxel, int64_t axis, std::array<uint32_t, 3> size);
// "38 + 0.400000": the layer and the fraction at the slice position.
std::string debug_sliced_layer_text(uint32_t axis_size, double slice);
// The slice's pixel size (width, height) across the axis.
std::array<int64_t, 2> debug_slice_size(int64_t axis, std::array<uint32_t, 3> size);
// Where the slice image of native size (w, h) sits in the viewer area R.
qui2::Rect debug_image_placement(qui2::Rect R, std::array<int64_t, 2> native, bool scale_to_fit, double display_scale);
// The part (umax, vmax) of the viewer texture that the render step fills for
// an image of this size.
std::array<double, 2> debug_texture_extent(std::array<int32_t, 2> image, std::array<int32_t, 2> texture);
// The eight corner brackets around the image, t pixels thick.
std::array<qui2::Rect, 8> debug_corner_brackets(qui2::Rect image, int32_t t);

} // namespace app
