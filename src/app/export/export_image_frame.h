#pragma once
// One exported frame of the Export: Image nodes of the running export: the
// due nodes' Render nodes and captures become render jobs (one render per
// distinct picture), each render is packed channel by channel into the
// output image of every node that uses it (a whole sprite, or one cell of a
// flipbook sheet), and the finished images are written as PNG, TGA or EXR.
//
// [SECTION] Jobs
// [SECTION] Channel packing
// [SECTION] Image files
// [SECTION] The frame

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/export_simulation.h"
#include "graph/node_camera.h"
#include "graph/node_enums.h"

namespace simulator {
struct Simulator_Context;
}

namespace app {

struct Export_Writer;

// [SECTION] Jobs

// One destination of a render: a rectangle of an output image and, per
// output channel (the node's input pin i), the component of the render to
// copy into it or -1. Only entries 0 to 3 are used.
struct Image_Copy {
    std::array<int32_t, 2> output_offset{}; // texture rows, row 0 first
    std::array<int32_t, 6> mapping{-1, -1, -1, -1, -1, -1};
    Output_Image* output_image = nullptr;
};

// One picture to render. Two jobs are the same job when every field but
// `copies` is equal (floats exactly, the camera by identity).
struct Image_Capture_Job {
    graph::Capture_Type capture_type = graph::Capture_Type::Render_All;
    std::array<int32_t, 2> size{};      // render width and height in pixels
    std::array<float, 2> cell_size{};   // output pixels the render stands for (fractional in a flipbook)
    std::array<float, 2> subpixel_offset{}; // first pixel's centre from the region's exact corner
    graph::Export_Blending_Mode blend_mode = graph::Export_Blending_Mode::Premultiplied_Alpha;
    graph::Node_Camera* camera = nullptr;
    std::vector<Image_Copy> copies;
};

// Where an image node's next frame goes: the whole sprite of a Sequence, or
// the cell `num_exported_frames` of a Flipbook (left to right, then top to
// bottom; a cell covers the whole pixels inside its exact rectangle).
struct Image_Job_Geometry {
    std::array<int32_t, 2> size{};
    std::array<float, 2> cell_size{};
    std::array<float, 2> subpixel_offset{};
    std::array<int32_t, 2> output_offset{};
};
Image_Job_Geometry image_job_geometry(const graph::Node_Export_Image& node);

// For each input pin of `node` (at most six): the component its link carries
// when the link comes from a capture pin of `render` of capture type `type`,
// otherwise -1.
std::array<int32_t, 6> get_mapping(const graph::Node_Export_Image& node, const graph::Node* render,
                                   graph::Capture_Type type);

// Job order: smaller area first, then smaller height, then smaller width,
// then smaller capture type.
bool image_job_before(const Image_Capture_Job& a, const Image_Capture_Job& b);

// The jobs of this frame, sorted: every (Render node, capture type, due
// node) combination, merged where they render the same picture. A Render
// node without a camera gets no jobs and is counted in `missing_cameras`.
std::vector<Image_Capture_Job> make_image_capture_jobs(Export_State& state, const Export_Simulation_Frame& simulation,
                                                       int64_t* missing_cameras = nullptr);

// [SECTION] Channel packing

// Copies the current texture of `source` into the copy's rectangle of its
// output image (rows flipped, so a render's bottom row lands in the
// rectangle's last row), channel c from component mapping[c] where that is
// 0 or more; channels whose pin is not linked take the fill colour, linked
// channels without a component keep their value. Main thread, GL current.
void copy_image(simulator::Simulator_Context& ctx, const simulator::Texture_Swap_Chain& source, const Image_Copy& copy,
                std::array<int32_t, 4> mapping, std::array<int32_t, 2> size);

// [SECTION] Image files

// The extension of a file name: from the last '.' after the last '/' or
// '\' to the end, dot included; empty without one. Trailing NULs are not
// part of the name.
std::string_view image_file_extension(std::string_view filename);

// The file types an image export writes, by the name's extension.
enum class Image_File_Type : uint8_t { None, Png, Tga, Exr };
Image_File_Type image_file_type(std::string_view filename);

// An output image's channels read back for its file: rows tightly packed,
// texture row 0 first; 8 bits a channel for PNG and TGA, half floats for
// EXR.
struct Image_Pixels {
    std::vector<uint8_t> bytes;
    int32_t width = 0, height = 0, components = 0;
    Image_File_Type type = Image_File_Type::None;
};
// Reads the first `components` channels for a file of `type`. False when
// the count does not suit the type or the image has no texture. Main
// thread, GL current.
bool read_image_pixels(const Output_Image& image, Image_File_Type type, int32_t components, Image_Pixels& out);
// Encodes and writes pixels read back, as `write_image` below does. Any
// thread.
bool write_image_pixels(std::string_view filename, const Image_Pixels& pixels, std::string* reason = nullptr);

// Writes the output image's first `components` channels (1 to 4, order R,
// G, B, A) as a file of the name's type: ".png" (8 bit, 1 to 4 channels),
// ".tga" (8 bit, 1, 3 or 4 channels), ".exr" (half float). The texture's
// row 0 is the file's top row. The file is written under a temporary name
// and renamed over the final one only once written and flushed, so a
// failed write leaves an earlier file as it was and no temporary behind;
// the folder is made just before. False when the extension is none of the
// three (logged; nothing is made), the channel count does not suit the
// format, or the file cannot be written; `reason`, when given, then says
// why (the system's error text). Main thread, GL current.
bool write_image(std::string_view filename, const Output_Image& image, int32_t components,
                 std::string* reason = nullptr);

// [SECTION] The frame

struct Image_Frame_Inputs {
    const Export_Simulation_Frame* simulation = nullptr;
    Filename_Environment names;
    double project_time = 0; // seconds; the backplate frame of the renders
    // Where the files go once read back; null: written here, before the
    // frame returns.
    Export_Writer* writer = nullptr;
};

// Renders, packs, counts and writes this frame of every due image node.
// True when every file that was due was written or handed to the writer
// (also when none was due); false at the first failure, after which later
// nodes are neither counted nor written. A frame whose dispatches the
// driver cut (export_frame_cut with the simulator's settled count) writes
// and counts nothing, marks the run's `frame_cut` and is true. Main thread,
// inside the render callback, GL current.
bool dump_images(Export_State& state, simulator::Simulator_Context& ctx, const Image_Frame_Inputs& inputs);

} // namespace app
