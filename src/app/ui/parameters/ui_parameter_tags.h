#pragma once
// The custom widgets of parameter tags (entries of a node's parameter list
// that begin with '#') and the plain computations behind them, kept apart
// from the drawing so that they can be checked on their own.
//
// [SECTION] Dispatch
// [SECTION] Vector-field files
// [SECTION] Simulation resolution and loop
// [SECTION] Export paths and texts
// [SECTION] MIDI
// [SECTION] Import
// [SECTION] Camera, render and value nodes
// [SECTION] Previews and ramps

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"
#include "graph/node_enums.h"
#include "qui2/qui.h"

namespace asset_cache {
struct Animation_Data;
}

namespace graph {
struct Node_Camera;
struct Node_Capture;
struct Node_Color_Gradient;
struct Node_Export_Image;
struct Node_Force_Vector_Field;
struct Node_Simulation;
} // namespace graph

namespace simulator {
struct Simulator_Context;
}

namespace app {

// [SECTION] Dispatch

// Draws the widget of one tag entry of `node`'s parameter list.
void ui_parameter_tag_dispatch(qui2::Context& ctx, graph::Node& node, std::string_view tag);

// The argument of a prefix tag ("#label " + text): the rest of the entry,
// untrimmed, when the entry begins with the prefix.
std::optional<std::string_view> tag_argument(std::string_view tag, std::string_view prefix);

// "#text " argument "label:value": the label before the first ':' and the
// value after it, trimmed of white space; nullopt without a ':'.
struct Text_Tag {
    std::string_view label;
    std::string_view value;
};
std::optional<Text_Tag> split_text_tag(std::string_view argument);

// "#attention " argument "name message": split at the first blank; nullopt
// when there is no message.
std::optional<Text_Tag> split_attention_tag(std::string_view argument);

// Whether the per-kind part of the dispatch knows `tag` for this kind.
bool tag_known_for_kind(graph::Node_Kind kind, std::string_view tag);

// [SECTION] Vector-field files

// Reads the FGA file at the node's `filename` into the node. A failed read
// or parse, and a grid larger than `max_3d_texture_size` cells along an axis
// (the GPU's 3D texture limit; 0: not known, not checked), clears the node's
// field (and its file name) and logs at debug level. Returns whether a field
// was loaded.
bool load_vector_field_file(graph::Node_Force_Vector_Field* field, int32_t max_3d_texture_size);
// Why the node's grid cannot be used on a GPU whose 3D textures hold
// `max_3d_texture_size` cells per axis (0: not known), or "".
std::string vector_field_refusal(const graph::Node_Force_Vector_Field& field, int32_t max_3d_texture_size);

// [SECTION] Simulation resolution and loop

// The voxel count as the simulation allocates it: every axis padded to a
// multiple of 32, at least 32.
int64_t padded_voxel_count(double n);
int64_t upscaler_factor(graph::Upscaler_Setting setting);
// "128 x 32 x 256 = 1048576 (1.05 million) voxels", with the upscaling
// named when it is not 1.
std::string voxel_count_text(const std::array<graph::Integer, 3>& voxels, graph::Upscaler_Setting upscaling);
// FNV-1 64 over the raw bytes of the requested voxel count, voxel size and
// upscaling, in that order.
uint64_t requested_resolution_hash(const graph::Node_Simulation& sim);

// The loop region in frames (rounded half away from zero) and back.
std::array<double, 2> loop_region_to_frames(const double region[2], double timestep);
// Writes the edited frames back into `region` only when they changed from
// `shown`; one divisor (the timestep, at least 1) converts both bounds.
// Returns whether the region was written.
bool loop_frames_to_region(const std::array<double, 2>& shown, const std::array<double, 2>& edited,
                           double timestep, double region[2]);

// [SECTION] Export paths and texts

// Appends `extension` when the file name part of *path has no '.'; an
// empty path stays empty.
void append_default_extension_if_not_present(std::string* path, std::string_view extension);
// The image export's extension for the filter index the dialog returned.
std::string_view image_export_default_extension(int64_t filter_index);
// Starts the desktop's file manager on the folder with an argument vector.
bool open_folder(qui2::Context& ctx, std::string_view folder);

// The sentences of "#info" on an image export node, in order.
std::vector<std::string> export_info_texts(const graph::Node_Export_Image& node);

// [SECTION] MIDI

std::string midi_message_text(const uint8_t message[3]);
// The five messages from the newest (`head`) on, as one paragraph.
std::string midi_last_messages_text(const uint8_t messages[5][3], int32_t head);

// [SECTION] Import

struct Master_Scale_Fit {
    graph::Master_Scale master_scale = graph::Master_Scale::X_1;
    float remainder = 0; // in (1, 10] for every factor above 0.0001
};
// The master scale step and remainder of a fit factor.
Master_Scale_Fit master_scale_for_factor(float factor);
// The fit factor of a simulation box and a scaled bounding box; nullopt
// when the divisor is not positive or the result is not finite.
std::optional<float> fit_factor(const std::array<float, 3>& sim_size, const std::array<float, 3>& scaled_bbox);

// The pivot "Center Pivot on character" moves to: the first-frame position
// of the bone that travels furthest (the first of equals; bones that never
// move are never chosen); the origin without skinned vertices.
graph::Vec3 character_pivot(const asset_cache::Animation_Data& data);
// Whether the Import node's scene has finished loading.
bool animation_asset_loaded(uint64_t node_id);
// Draws the Import node's tags (file, data summary, pivot and the lists).
void ui_import_tag(qui2::Context& ctx, graph::Node& node, std::string_view tag);

// [SECTION] Camera, render and value nodes

// What "Copy from Current Camera" copies: the user's camera values and the
// backplate settings, never the identity, lock or working values.
void copy_camera_from(graph::Node_Camera* to, const graph::Node_Camera& from);
// The Camera node the viewport looks through, else the project's default camera.
struct Project;
const graph::Node_Camera* current_camera_of(const Project& project);
// "All On" / "All Off": every HDR flag of the exported layers.
void set_all_hdr(graph::Node_Capture* capture, bool on);
// The capture list's names, by Capture_Type.
extern const std::array<std::string_view, 25> capture_type_names;
void ui_camera_render_tag(qui2::Context& ctx, graph::Node& node, std::string_view tag);
// The tags of the vector-field, simulation and export nodes.
void ui_simulation_node_tag(qui2::Context& ctx, graph::Node& node, std::string_view tag);
// The tags of the MIDI, colour-selector and oscillator nodes.
void ui_value_node_tag(qui2::Context& ctx, graph::Node& node, std::string_view tag);
void ui_modulator_output(qui2::Context& ctx, graph::Node& node);
void ui_color_gradient_tag(qui2::Context& ctx, graph::Node_Color_Gradient* node);

// [SECTION] Previews and ramps

// The preview programs' seed: ((u32)(i64)seed * 1622647863) >> 16.
uint32_t preview_seed_hash(double seed);

inline constexpr int32_t PREVIEW_WIDTH = 256;
inline constexpr int32_t PREVIEW_HEIGHT = 64;
inline constexpr int32_t COLOR_RAMP_TEXELS = 512;

// 512 RGBA texels from color_a to color_b, each channel along pow(t, ramp).
void build_color_ramp_pixels(const std::array<double, 3>& color_a, const std::array<double, 3>& color_b,
                             const std::array<double, 3>& ramp, uint8_t out[COLOR_RAMP_TEXELS * 4]);

struct Color_Ramp_State {
    std::array<uint8_t, COLOR_RAMP_TEXELS * 4> image{};
    uint32_t texture = 0;
    std::array<double, 3> color_a{}, color_b{}, ramp{};
    int64_t builds = 0; // how often the image was built
};
// Builds (first use) or rebuilds the ramp when an input changed; returns
// whether it was built this call. `upload` is null without a GL context.
bool update_color_ramp(Color_Ramp_State& state, bool existed, const std::array<double, 3>& color_a,
                       const std::array<double, 3>& color_b, const std::array<double, 3>& ramp, bool upload);

struct Shader_View_State {
    std::array<int32_t, 2> size{};
    uint16_t program = 0;
    uint32_t texture = 0;
};
// Makes the state's texture when it has none, then runs `program` into it
// over 256 x 64 texels with the ten uniforms.
void run_shader_view(simulator::Simulator_Context& sim, Shader_View_State& state, uint16_t program, double time,
                     const std::array<double, 10>& uniforms);

} // namespace app
