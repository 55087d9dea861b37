#pragma once
// The scene bridge's plain arithmetic, free of the import library: 64-bit
// matrices, the axis-system conversion, the frame rates of the file time
// modes, the triangle fan, the vertex-colour merge, the skin-weight slots
// and the blend-shape mix. The bridge's loading code and its tests share it.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "asset_cache/scene_records.h"
#include "base/transform.h"

namespace fbxsdk {

using asset_cache::Float4;
using asset_cache::Int4;
using asset_cache::Matrix;

// 64-bit 4 x 4 acting on column vectors (base/transform.h): the
// translation is at(r, 3).
using M4d = base::Mat4d;

// Narrowed to 32 bits, element for element: a[r][c] = at(r, c) (the record
// keeps the translation in a[0][3], a[1][3], a[2][3]).
Matrix to_matrix(const M4d& m);

// The file's axis system: axis 0..2 (x, y, z) and sign of its up, front and
// right ("coord") directions.
struct Axis_System {
    int up_axis = 1, up_sign = 1;
    int front_axis = 2, front_sign = 1;
    int coord_axis = 0, coord_sign = 1;
};

// The rotation (or mirror, for a left-handed file) that carries the file's
// axes onto up +Z, front -Y, right +X. Identity for an axis system that is
// not a signed permutation of the three axes.
M4d axis_conversion(const Axis_System& file);

// Frames per second of a file time mode (0 default, 1 120 fps ... 14 custom,
// ... 18 119.88 fps). The custom mode takes `custom_rate` when it is
// positive; every unknown mode and a custom mode without a rate give 30.
double time_mode_frame_rate(int mode, double custom_rate);

// Frames of a sampled element: max(1, trunc(duration * fps)), at most
// `max_frames` (over nine hours at 30 frames per second).
constexpr int64_t max_frames = 1'000'000;
int64_t frame_count(double duration, double fps);

// What one load may take: the bytes of every frame sampled for the whole
// scene (each element's matrices, the skinning matrices, the points of the
// blend shapes and vertex caches), the corners of a polygon the import
// library triangulates itself (larger ones are cut into fans first), and
// the stack the load runs on, which holds the deepest file the scene check
// accepts.
constexpr int64_t max_sample_bytes = int64_t(1) << 30;
constexpr unsigned max_clipped_corners = 1024;
constexpr size_t load_stack_bytes = size_t(256) << 20;

// The one budget of a load, `max_sample_bytes`: the frames sampled for the
// whole scene and the geometry made for every mesh node. A geometry that
// several models use (or one model reached along several paths of the node
// tree) is made once for each, so its corners count once for each. It is
// checked twice: from the file's own records before the import library
// converts anything (FBX), and from the library's scene before the frames
// are sampled. A mesh that a blend shape or a vertex cache deforms gets its
// points every frame: its corners count again per frame, once (a cache's
// points replace the blend shape's). A cache that reaches past the frames
// counted here takes its further frames from what is left of the budget.
struct Scene_Budget {
    int64_t frames = 1;
    int64_t nodes = 0;              // elements sampled per frame (world matrices)
    int64_t cameras = 0;            // their lens values per frame
    int64_t skinned_bones = 0;      // skinning matrices per frame
    int64_t blend_shape_points = 0; // points a blend shape deforms, per frame
    int64_t cached_points = 0;      // points a vertex cache gives, per frame
    int64_t corners = 0;            // mesh corners over every mesh node
};
// What a mesh corner costs from the library's vertex to the program's
// upload: the welded control point, the triangle index, colour and skin
// slots, and the importer's per-corner copies.
constexpr int64_t geometry_bytes_per_corner = 64;
double scene_budget_bytes(const Scene_Budget& b);
// Why a scene of this budget is not read, naming the figures ("" within it).
std::string scene_budget_refusal(const Scene_Budget& b);

// The triangle fan of each polygon of three or more corners: corners
// (s, s + k + 1, s + k + 2) for k = 0 .. size - 3. Polygons of fewer
// corners add nothing (and take nothing from the others' count).
std::vector<int32_t> fan_triangles(std::span<const uint32_t> sizes, std::span<const int32_t> corners);

// Merges one read colour into a control point's colour: per component, the
// stored value is raised to the read one when it is larger and below 100.
void merge_color(Float4& stored, const Float4& read);

// Offers one skin weight to a control point's four slots. The slot to
// replace is the first whose weight is not greater than the other three;
// the weight goes in (with its bone) only when it beats that slot's weight.
void place_weight(Float4& weights, Int4& bones, double weight, int32_t bone);

// The targets a blend-shape channel blends between at `weight_percent`,
// given its targets' full weights (percent, ascending). Up to the first full
// weight the points move from the base (`start` -1) towards target 0; between
// two full weights W[j] < weight <= W[j + 1] from target j towards target
// j + 1, so at each full weight the points are that target's. `fraction` is
// how far along (0, 1]. A weight of 0 or less, past the last full weight, or
// not a number, and a channel without targets: `end` is -1 and the channel
// does not contribute.
struct Shape_Span {
    int64_t start = -1, end = -1;
    double fraction = 0;
};
Shape_Span shape_span(double weight_percent, std::span<const double> full_weights);

// `out` = `from` + (`to` - `from`) x `fraction`, point by point (as many as
// all three hold).
void blend_points(std::span<const std::array<double, 3>> from, std::span<const std::array<double, 3>> to,
                  double fraction, std::span<std::array<double, 3>> out);

} // namespace fbxsdk
