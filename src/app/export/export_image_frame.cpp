/*
 * Plans, renders, packs and writes the pictures that the due image nodes need for one simulation
 * frame. dump_images drives it: make_image_capture_jobs groups the requests into distinct renders,
 * render_job draws a job into the shared state.capture_chain, and make_copies packs the result
 * into the output images before the next pass reuses that chain. Finished images are then read
 * back on the GL thread and either encoded at once or handed to the writer. Job planning reads
 * num_exported_frames to choose a flipbook cell, so the counter may advance only after the renders
 * of the frame are done.
 */
#include "app/export/export_image_frame.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>
#include <utility>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "app/export/export_writer.h"
#include "exr/exr.h"
#include "graph/node_capture.h"
#include "graph/node_support.h"
#include "platform/platform.h"
#include "sim_setup/simulator_setup.h"
#include "simulator/context.h"
#include "simulator/render_chain.h"
#include "simulator/shader.h"

namespace app {

namespace {

using graph::Capture_Type;
using graph::Node;
using graph::Node_Export_Image;
using graph::Node_Kind;

bool in_list(const std::vector<Node*>& list, const Node* node) {
    return std::find(list.begin(), list.end(), node) != list.end();
}

// Filters a node down to an image node that belongs to this run and has a frame to export now,
// else null. The tag is tested before the cast, and null is accepted because callers pass the
// owner of a possibly missing link.
Node_Export_Image* due_image_node(const Export_State& state, const Export_Simulation_Frame& simulation, Node* node) {
    if (!node || node->variant.tag != Node_Kind::Export_Image || !in_list(state.image_nodes, node)) return nullptr;
    auto* image = graph::node_cast<Node_Export_Image>(node);
    return should_export_frame(simulation, *image) ? image : nullptr;
}

// Leaves copies out of the comparison, since destinations do not change the picture. Exact float
// equality works because equal inputs go through the same arithmetic in image_job_geometry; two
// flipbook cells with different fractional offsets stay separate jobs.
bool same_job(const Image_Capture_Job& a, const Image_Capture_Job& b) {
    return a.capture_type == b.capture_type && a.size == b.size && a.cell_size == b.cell_size &&
           a.subpixel_offset == b.subpixel_offset && a.blend_mode == b.blend_mode && a.camera == b.camera;
}

} // namespace

// [SECTION] Jobs

Image_Job_Geometry image_job_geometry(const Node_Export_Image& node) {
    Image_Job_Geometry g;
    const std::array<int32_t, 2> image_size = output_image_size(node);
    if (node.export_mode == graph::Export_Image_Mode::Sequence) {
        // A sequence frame fills the whole image, so the output offset stays zero and the first
        // pixel's centre lies exactly half a pixel from the corner.
        g.size = image_size;
        g.cell_size = {float(image_size[0]), float(image_size[1])};
        g.subpixel_offset = {0.5f, 0.5f};
        return g;
    }
    const int64_t columns = graph::whole_number(node.sizes.flipbook_columns);
    const int64_t rows = graph::whole_number(node.sizes.flipbook_rows);
    if (columns < 1 || rows < 1) return g; // no cell: an empty job, never rendered
    // In 32-bit floats throughout, so every frame places its cell alike.
    const float cw = float(image_size[0]) / float(columns);
    const float ch = float(image_size[1]) / float(rows);
    // The number of frames already exported is also the index of the next cell. With 4 columns and
    // n = 5, the cell is column 1, row 1.
    const int64_t n = std::max<int64_t>(0, node.num_exported_frames);
    const int64_t col = n % columns, row = n / columns;
    const float x0 = float(col) * cw, x1 = float(col + 1) * cw;
    const float y0 = float(row) * ch, y1 = float(row + 1) * ch;
    // The y offset is measured from the bottom of the sheet, because the render's rows run bottom
    // up while output rows run top down. For 3 rows in 100 pixels, row 0 has y0 = 0 but yb =
    // 66.67.
    const float yb = float(rows - row - 1) * ch;
    // Rounding the near edge up and the far edge down keeps neighbouring cells from sharing a
    // pixel. With 100 pixels in 3 columns, column 1 spans 33.33 to 66.67, giving offset 34 and
    // width 66 - 34 = 32.
    g.output_offset = {int32_t(std::ceil(x0)), int32_t(std::ceil(y0))};
    // The clamp matters when a cell is narrower than a pixel: 2 pixels over 8 columns put column 1
    // at 0.25 to 0.5, so the difference is 0 - 1 = -1. It becomes 0, and dump_images skips the
    // job.
    g.size = {std::max(0, int32_t(std::floor(x1)) - g.output_offset[0]),
              std::max(0, int32_t(std::floor(y1)) - g.output_offset[1])};
    g.cell_size = {cw, ch};
    // Carries the distance lost by rounding into the camera setup, so the picture stays aligned
    // with the exact cell. Column 1 of the 100-pixel example gets 34 - 33.33 + 0.5 = 1.17, and row
    // 0 gets 67 - 66.67 + 0.5 = 0.83.
    g.subpixel_offset = {std::ceil(x0) - x0 + 0.5f, std::ceil(yb) - yb + 0.5f};
    return g;
}

// Channels fed by another Render node or another capture type stay -1 here and are filled by the
// job for that source. An image taking colour from one Render node and alpha from a second is thus
// assembled from two copies.
std::array<int32_t, 6> get_mapping(const Node_Export_Image& node, const Node* render, Capture_Type type) {
    std::array<int32_t, 6> mapping{-1, -1, -1, -1, -1, -1};
    for (size_t i = 0; i < std::min<size_t>(6, node.node.inputs.size()); ++i) {
        const graph::Input_Pin* pin = node.node.inputs[i];
        // An input takes one link; should a second appear, the first counts.
        if (!pin || pin->links.empty() || !pin->links[0]) continue;
        const graph::Output_Pin* source = pin->links[0];
        if (source->parent != render || !source->info) continue;
        // The pin's extra_id packs both the capture type and the channel; the type has to match
        // before the channel means anything for this job.
        if (graph::capture_pin_type(source->info->extra_id) != uint8_t(type)) continue;
        mapping[i] = int32_t(graph::capture_pin_channel(source->info->extra_id));
    }
    return mapping;
}

// Jobs that tie on area, height, width and type, for example those differing only in camera, have
// no fixed order between them, as std::sort is not stable.
bool image_job_before(const Image_Capture_Job& a, const Image_Capture_Job& b) {
    const uint32_t area_a = uint32_t(a.size[0]) * uint32_t(a.size[1]);
    const uint32_t area_b = uint32_t(b.size[0]) * uint32_t(b.size[1]);
    if (area_a != area_b) return area_a < area_b;
    if (a.size[1] != b.size[1]) return a.size[1] < b.size[1];
    if (a.size[0] != b.size[0]) return a.size[0] < b.size[0];
    return uint8_t(a.capture_type) < uint8_t(b.capture_type);
}

// The jobs borrow the camera nodes and output images by pointer, so the graph nodes and the output
// images in state must stay in place until the frame's copies are made.
std::vector<Image_Capture_Job> make_image_capture_jobs(Export_State& state, const Export_Simulation_Frame& simulation,
                                                       int64_t* missing_cameras) {
    if (missing_cameras) *missing_cameras = 0;
    // 1. The Render nodes feeding the due nodes, in first-seen order.
    std::vector<Node*> renders;
    for (Node* node : state.image_nodes) {
        if (!due_image_node(state, simulation, node)) continue;
        for (const graph::Input_Pin* pin : node->inputs) {
            if (!pin) continue;
            for (const graph::Output_Pin* link : pin->links) {
                Node* owner = link ? link->parent : nullptr;
                // Several channels are usually linked to the same Render node; the list check
                // keeps it from being visited again in step 2.
                if (owner && owner->variant.tag == Node_Kind::Capture && !in_list(renders, owner))
                    renders.push_back(owner);
            }
        }
    }

    // 2. One job per (Render node, capture type, due node), merged by key.
    std::vector<Image_Capture_Job> jobs;
    for (Node* render : renders) {
        auto* camera = graph::node_try_cast<graph::Node_Camera>(
            graph::find_connected_node(render, Node_Kind::Camera, graph::Node_Traversal_Direction::Upstream));
        if (!camera) {
            // The start refuses this; a graph edited during the run must not
            // be rendered from a camera that is gone.
            if (missing_cameras) ++*missing_cameras;
            // Other Render nodes still get their jobs, but dump_images gives up the whole frame
            // once the count is above zero.
            continue;
        }
        // The blend mode is part of the job key, so two Render nodes with the same camera yield
        // one picture only if their blend modes agree too.
        const auto blend_mode = graph::node_cast<graph::Node_Capture>(render)->blend_mode;
        // Remembers which (image node, type) pairs already have a copy for this Render node. A
        // node with R, G and B linked to three pins of one type is reached three times, yet
        // get_mapping has collected all three channels on the first visit.
        std::vector<std::pair<const Node*, uint8_t>> handled;
        for (const graph::Output_Pin* out : render->outputs) {
            if (!out || !out->info) continue;
            const uint8_t type = graph::capture_pin_type(out->info->extra_id);
            for (const graph::Input_Pin* link : out->links) {
                Node_Export_Image* node = due_image_node(state, simulation, link ? link->parent : nullptr);
                if (!node) continue;
                const std::pair<const Node*, uint8_t> pair{&node->node, type};
                if (std::find(handled.begin(), handled.end(), pair) != handled.end()) continue;
                handled.push_back(pair);

                const Image_Job_Geometry g = image_job_geometry(*node);
                Image_Capture_Job key;
                key.capture_type = Capture_Type(type);
                key.size = g.size;
                key.cell_size = g.cell_size;
                key.subpixel_offset = g.subpixel_offset;
                key.blend_mode = blend_mode;
                key.camera = camera;
                Image_Copy copy;
                copy.output_offset = g.output_offset;
                copy.mapping = get_mapping(*node, render, key.capture_type);
                // Points into state rather than holding a copy, so that packing writes to the same
                // image that is read back for the file.
                copy.output_image = &get_output_image(state, node->node.id);
                auto found = std::find_if(jobs.begin(), jobs.end(),
                                          [&](const Image_Capture_Job& job) { return same_job(job, key); });
                if (found != jobs.end()) {
                    // The picture is already planned, so only a further destination is added: two
                    // image nodes of equal size sharing camera, type and blend mode cost one
                    // render and two copies.
                    found->copies.push_back(copy);
                } else {
                    key.copies.push_back(copy);
                    jobs.push_back(std::move(key));
                }
            }
        }
    }

    // 3. Jobs of one size follow one another, so the capture texture is
    // made again only when the size or the texture count changes.
    std::sort(jobs.begin(), jobs.end(), image_job_before);
    return jobs;
}

// [SECTION] Channel packing

void copy_image(simulator::Simulator_Context& ctx, const simulator::Texture_Swap_Chain& source, const Image_Copy& copy,
                std::array<int32_t, 4> mapping, std::array<int32_t, 2> size) {
    using namespace simulator;
    Profile_Zone zone(ctx.profiler, "Export: Copy Image", MV_HERE);
    const Output_Image& image = *copy.output_image;
    const Texture_Swap_Chain& destination = *image.chain;
    const Program_Type program = Program_Type::Image_Pack;
    set_uniform_ivec2(ctx, program, "input_offset", {0, 0});
    set_uniform_ivec2(ctx, program, "output_offset", copy.output_offset);
    set_uniform_ivec2(ctx, program, "size", size);
    set_uniform_ivec4(ctx, program, "mapping", mapping);
    // Together with mapping this gives a channel three outcomes: take a component, take the fill
    // colour when unlinked, or keep its value when linked but mapped to -1. The last case lets
    // several copies build up one image.
    set_uniform_ivec4(ctx, program, "connected_channels",
                      {image.connected[0] ? 1 : 0, image.connected[1] ? 1 : 0, image.connected[2] ? 1 : 0,
                       image.connected[3] ? 1 : 0});
    set_uniform_vec4(ctx, program, "disconnected_color", image.fill_color);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, GLuint(source.current_handle));
    // The destination is bound twice, as a texture on unit 1 and as a write-only image on image
    // unit 0. An image store replaces a whole texel, so channels to be kept have to be read from
    // the old contents.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, GLuint(destination.current_handle));
    // Unit 0 is made active again so that later code that binds a texture without choosing a unit
    // does not replace the one on unit 1.
    glActiveTexture(GL_TEXTURE0);
    glBindImageTexture(0, GLuint(destination.current_handle), 0, GL_TRUE, 0, GL_WRITE_ONLY,
                       gl_internal_format(destination.internal));
    // The dispatch covers the source texture, which prepare_capture_chain has sized to the job, so
    // it matches the size uniform.
    dispatch_compute(ctx, program, {int32_t(source.size[0]), int32_t(source.size[1]), 0}, Gpu_Writes::Images);
}

// [SECTION] Image files

std::string_view image_file_extension(std::string_view filename) {
    while (!filename.empty() && filename.back() == '\0') filename.remove_suffix(1);
    const size_t separator = filename.find_last_of("/\\");
    const size_t dot = filename.rfind('.');
    // A dot before the last separator belongs to a folder: "out.v2/sheet" has no extension, while
    // "out.v2/sheet.png" gives ".png".
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) return {};
    return filename.substr(dot);
}

namespace {

// The output image's first n channels, rows tightly packed, texture row 0
// first; empty when the image has no texture.
std::vector<uint8_t> read_channels(const Output_Image& image, int32_t n, simulator::Texture_Type type) {
    using namespace simulator;
    // An empty result is the failure signal that read_image_pixels tests for.
    if (!image.chain || image.chain->current_handle == 0) return {};
    // Indexed by n - 1, so n must be 1 to 4; read_image_pixels checks that before calling.
    static constexpr Texture_Format formats[] = {Texture_Format::R, Texture_Format::RG, Texture_Format::RGB,
                                                 Texture_Format::RGBA};
    const Texture_Swap_Chain& chain = *image.chain;
    // A stored height of 0 counts as one row. A 64 by 32 image with four half-float channels needs
    // 64 * 32 * 4 * 2 = 16384 bytes.
    std::vector<uint8_t> pixels(size_t(chain.size[0]) * std::max(1u, chain.size[1]) * size_t(n) *
                                size_t(type_to_size(type)));
    // The read-back issues the texture-update barrier, so every copy of the
    // frame has landed.
    get_texture_slot_data(chain, 0, pixels, formats[n - 1], type);
    return pixels;
}

// stb's file writers ignore fwrite and fclose errors: the images are
// encoded into memory and written through the checked atomic write.
void append_bytes(void* context, void* data, int size) {
    // The encoder delivers its output in pieces, in file order, so each call appends to the vector
    // passed as context.
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    if (size > 0) bytes->insert(bytes->end(), p, p + size);
}

// The encoder reports failure without an errno, so one is set here; write_image_pixels builds its
// reason text from errno.
bool write_encoded(const std::string& path, const std::vector<uint8_t>& encoded, bool encoder_ok) {
    if (!encoder_ok || encoded.empty()) {
        errno = ENOMEM;
        return false;
    }
    return platform::write_file_atomic(path, encoded, platform::Link_Rule::Refuse);
}

bool write_png(const std::string& path, const Image_Pixels& p) {
    std::vector<uint8_t> encoded;
    // The last argument is the row stride in bytes. Pixels are tightly packed at one byte a
    // channel, so a 100-pixel RGB row is 300 bytes.
    const bool ok = stbi_write_png_to_func(append_bytes, &encoded, p.width, p.height, p.components, p.bytes.data(),
                                           p.width * p.components) != 0;
    return write_encoded(path, encoded, ok);
}

bool write_tga(const std::string& path, const Image_Pixels& p) {
    std::vector<uint8_t> encoded;
    const bool ok =
        stbi_write_tga_to_func(append_bytes, &encoded, p.width, p.height, p.components, p.bytes.data()) != 0;
    return write_encoded(path, encoded, ok);
}

// The EXR library writes the temporary itself; it replaces the final name
// only once complete.
bool write_exr(const std::string& path, const Image_Pixels& p) {
    platform::Atomic_Write write;
    if (!platform::begin_atomic_write(path, write, platform::Link_Rule::Refuse)) return false;
    // Cleared so that a value left by an earlier call is not taken for the library's own error.
    errno = 0;
    // The stride counts two bytes per half float: 100 pixels of RGBA make a row of 100 * 4 * 2 =
    // 800 bytes.
    if (!exr::exr_write(write.temp.c_str(), p.bytes.data(), p.width, p.height, p.components,
                        p.width * p.components * 2)) {
        if (errno == 0) errno = EIO;
        // After begin_atomic_write succeeds, each path ends in either abort or commit, so the
        // temporary is not left open-ended.
        platform::abort_atomic_write(write);
        return false;
    }
    return platform::commit_atomic_write(write);
}

std::string_view without_trailing_nuls(std::string_view filename) {
    while (!filename.empty() && filename.back() == '\0') filename.remove_suffix(1);
    return filename;
}

} // namespace

// The comparison is case-sensitive: "frame.PNG" yields None and is refused as an unknown
// extension.
Image_File_Type image_file_type(std::string_view filename) {
    const std::string_view extension = image_file_extension(filename);
    return extension == ".png"   ? Image_File_Type::Png
           : extension == ".tga" ? Image_File_Type::Tga
           : extension == ".exr" ? Image_File_Type::Exr
                                 : Image_File_Type::None;
}

bool read_image_pixels(const Output_Image& image, Image_File_Type type, int32_t components, Image_Pixels& out) {
    // Reset first, so after a failure the caller holds empty pixels of type None rather than those
    // of an earlier image.
    out = {};
    if (components < 1 || components > 4 || type == Image_File_Type::None) return false;
    if (type == Image_File_Type::Tga && components == 2) return false; // TGA has no two-channel form
    // EXR keeps the floating-point values as half floats; the two other formats store bytes.
    const simulator::Texture_Type texel =
        type == Image_File_Type::Exr ? simulator::Texture_Type::Half_Float : simulator::Texture_Type::Unsigned_Byte;
    out.bytes = read_channels(image, components, texel);
    if (out.bytes.empty()) return false;
    out.width = int32_t(image.chain->size[0]);
    // Uses the same one-row minimum as the buffer size in read_channels, so the dimensions agree
    // with the byte count.
    out.height = int32_t(std::max(1u, image.chain->size[1]));
    out.components = components;
    out.type = type;
    return true;
}

// Works from the pixel copy alone and touches no GL state, which is what allows the encoding to
// run off the main thread.
bool write_image_pixels(std::string_view filename, const Image_Pixels& pixels, std::string* reason) {
    const std::string path(without_trailing_nuls(filename));
    if (path.empty() || pixels.bytes.empty()) return false;
    // The folder is made by the first file written into it.
    const size_t separator = path.find_last_of("/\\");
    // No folder is made for a bare name or for a file directly under the root, where the separator
    // is at position 0. The result is not tested here, as a folder that could not be made shows up
    // as a failed write.
    if (separator != std::string::npos && separator > 0) platform::make_directory_recursive(path.substr(0, separator));
    // Cleared after the folder step, which may leave an errno of its own even when the folder
    // exists; otherwise the reason below could describe that instead of the write.
    errno = 0;
    bool written = false;
    switch (pixels.type) {
    case Image_File_Type::Png: written = write_png(path, pixels); break;
    case Image_File_Type::Tga: written = write_tga(path, pixels); break;
    case Image_File_Type::Exr: written = write_exr(path, pixels); break;
    case Image_File_Type::None: break;
    }
    if (written) return true;
    if (reason) *reason = errno != 0 ? std::strerror(errno) : "the image could not be encoded";
    return false;
}

bool write_image(std::string_view filename, const Output_Image& image, int32_t components, std::string* reason) {
    filename = without_trailing_nuls(filename);
    if (filename.empty()) return false;
    // The type is settled before any read-back, so an unknown extension costs no transfer from the
    // GPU.
    const Image_File_Type type = image_file_type(filename);
    if (type == Image_File_Type::None) {
        LOG_INFO("Failed to write image to file to do unknown extension: %.*s", int(filename.size()), filename.data());
        if (reason) *reason = "unknown image file extension";
        return false;
    }
    Image_Pixels pixels;
    if (!read_image_pixels(image, type, components, pixels)) {
        if (reason) *reason = "the image could not be encoded";
        return false;
    }
    return write_image_pixels(filename, pixels, reason);
}

// [SECTION] The frame

namespace {

// The export's capture chain is handed to the render passes under the name
// External for the duration of one pass.
struct Installed_Capture_Chain {
    simulator::Simulator_Context& ctx;
    simulator::Texture_Swap_Chain& chain;
    // Swapping exchanges the whole chain objects without copying textures. While this object
    // lives, state.capture_chain holds whatever was under External before, so code that reads the
    // rendered picture through state must wait until it is destroyed.
    Installed_Capture_Chain(simulator::Simulator_Context& ctx, simulator::Texture_Swap_Chain& chain)
        : ctx(ctx), chain(chain) {
        std::swap(ctx.textures[size_t(simulator::Texture_Name::External)], chain);
    }
    // The swap back also returns any change the pass made to the chain, such as a new
    // current_handle, and restores the context's former External chain on every way out of the
    // scope.
    ~Installed_Capture_Chain() { std::swap(ctx.textures[size_t(simulator::Texture_Name::External)], chain); }
    // A copy would run the destructor's swap a second time and undo the restoration.
    Installed_Capture_Chain(const Installed_Capture_Chain&) = delete;
    Installed_Capture_Chain& operator=(const Installed_Capture_Chain&) = delete;
};

void prepare_capture_chain(simulator::Texture_Swap_Chain& chain, int64_t count, std::array<int32_t, 2> size) {
    using namespace simulator;
    const std::array<uint32_t, 3> wanted{uint32_t(size[0]), uint32_t(size[1]), 0};
    // Reuse needs the same length as well as the same size, because lighting and image captures
    // ask for different lengths.
    if (chain.current_handle != 0 && chain.length == count && chain.size == wanted) return;
    // The old textures are released before their handles are overwritten below.
    if (chain.current_handle != 0) delete_texture_chain(chain);
    chain = make_texture_chain(Texture_Name::External, Internal_Texture_Format::RGBA16F, size[0], size[1], 0,
                               Swap_Chain_Size(count), true, Texture_Addressing_Mode::Border, false);
}

// A six_point_pass of -1 leaves the mapping as it is; 0 and 1 select the half of the six
// components that the capture chain holds at that moment.
void make_copies(simulator::Simulator_Context& ctx, const Export_State& state, const Image_Capture_Job& job,
                 int32_t six_point_pass) {
    for (const Image_Copy& copy : job.copies) {
        // An output image is prepared at the start; one without a texture has nowhere to go.
        if (!copy.output_image || !copy.output_image->chain || copy.output_image->chain->current_handle == 0) continue;
        // With mapping {0, 4, 5, -1}, pass 0 uses {0, -1, -1, -1} and pass 1 uses {-1, 1, 2, -1}.
        // The first channel is linked but -1 in the second pass, so it keeps what the first pass
        // wrote.
        std::array<int32_t, 4> mapping{copy.mapping[0], copy.mapping[1], copy.mapping[2], copy.mapping[3]};
        // A six-point pass holds three of the six components: 0 to 2, then 3 to 5.
        if (six_point_pass == 0)
            for (int32_t& m : mapping) m = m >= 3 ? -1 : m;
        else if (six_point_pass == 1)
            for (int32_t& m : mapping) m = m >= 3 ? m - 3 : -1;
        copy_image(ctx, state.capture_chain, copy, mapping, job.size);
    }
}

// False, with the reason logged, when the pass that renders the job's
// capture type is missing: no file is written from a picture never drawn.
bool render_job(Export_State& state, simulator::Simulator_Context& ctx, const Image_Capture_Job& job, double time) {
    using namespace simulator;
    const bool lighting_capture = job.capture_type == Capture_Type::Normal || job.capture_type == Capture_Type::SixPoint;
    const Render_Passes& passes = render_passes(ctx);
    // Only the pass this capture type needs is required, so an export without lighting captures
    // runs even if capture_lighting is missing.
    if (lighting_capture ? !passes.capture_lighting : !passes.render_image) {
        LOG_ERROR("The image export cannot render capture type %s: its render pass is not available",
                  graph::capture_type_names[size_t(job.capture_type)].data());
        return false;
    }
    prepare_capture_chain(state.capture_chain, lighting_capture ? 7 : 3, job.size);

    graph::Node_Camera& camera = *job.camera;
    // The node's update runs before its display resolution is read and before the camera is set up
    // from it.
    if (camera.node.vtable && camera.node.vtable->update) camera.node.vtable->update(&camera.node);
    const float dw = float(camera.display_resolution[0].value), dh = float(camera.display_resolution[1].value);
    // The aspect follows the camera's display resolution, not the job's pixel size: 1920 by 1080
    // gives 1.78 even for a square sprite. A zero height falls back to 1 instead of dividing by
    // it.
    const float aspect = dh != 0 ? dw / dh : 1.0f;
    Simulation_Settings_Block& settings = ctx.settings;
    settings.camera_aspect = aspect;
    settings.viewport_aspect = aspect;
    // Set before resize_bloom_textures, which receives just the context and no size of its own.
    settings.image_size = {int64_t(job.size[0]), int64_t(job.size[1])};
    resize_bloom_textures(ctx);
    // The opaque layer (twice the image in RGBA32F) only for a scene that draws into it.
    if (opaque_layer_drawn(settings.render_chain))
        resize_render_opaque_texture(ctx, job.size[0], job.size[1], settings.opaque_upscale);
    else
        set_render_opaque_size(ctx, job.size[0], job.size[1], settings.opaque_upscale);
    resize_SOIT_textures(ctx, job.size[0], job.size[1]);
    // Takes the exact, possibly fractional cell size instead of the rounded render size. A
    // 32-pixel render of a 33.33-pixel cell thereby keeps the framing and scale of its neighbours.
    sim_setup::do_setup_camera(ctx, camera, job.cell_size[0], job.cell_size[1], job.subpixel_offset[0],
                               job.subpixel_offset[1]);

    const Int2 size{job.size[0], job.size[1]};
    const Vec2 cell{job.cell_size[0], job.cell_size[1]};
    const Vec2 offset{job.subpixel_offset[0], job.subpixel_offset[1]};
    // The chain is installed for one call and given back when the lambda returns, so make_copies
    // can read state.capture_chain right afterwards.
    auto capture_lighting = [&](bool normal, int32_t part) {
        Installed_Capture_Chain installed(ctx, state.capture_chain);
        passes.capture_lighting(ctx, Texture_Name::External, size, cell, offset, normal, part);
    };
    if (job.capture_type == Capture_Type::Normal) {
        capture_lighting(true, 0);
        make_copies(ctx, state, job, -1);
    } else if (job.capture_type == Capture_Type::SixPoint) {
        // Both parts are drawn into the same capture chain, so the first has to be packed before
        // the second replaces it.
        capture_lighting(false, 0);
        make_copies(ctx, state, job, 0);
        capture_lighting(false, 1);
        make_copies(ctx, state, job, 1);
    } else {
        {
            // The enclosing braces end the swap before make_copies runs; without them the copies
            // would read the context's former External chain instead of the new picture.
            Installed_Capture_Chain installed(ctx, state.capture_chain);
            passes.render_image(ctx, Texture_Name::External, job.capture_type, job.blend_mode, size,
                                {job.cell_size[0], job.cell_size[1]}, offset, time);
        }
        make_copies(ctx, state, job, -1);
    }
    return true;
}

} // namespace

bool dump_images(Export_State& state, simulator::Simulator_Context& ctx, const Image_Frame_Inputs& inputs) {
    simulator::Profile_Zone zone(ctx.profiler, "Export: Dump Images", MV_HERE);
    const Export_Simulation_Frame& simulation = *inputs.simulation;

    int64_t missing_cameras = 0;
    // Has to come before the counting loop below, since flipbook cells are chosen from
    // num_exported_frames.
    std::vector<Image_Capture_Job> jobs = make_image_capture_jobs(state, simulation, &missing_cameras);
    // Checked before the first render, so a frame that lacks a camera changes neither the output
    // images nor the frame counts.
    if (missing_cameras > 0) {
        LOG_ERROR("A Render node of the image export has no Camera node any more; the export stops");
        return false;
    }
    for (const Image_Capture_Job& job : jobs) {
        if (job.size[0] < 1 || job.size[1] < 1) {
            // A flipbook sheet with fewer pixels than cells: the cell keeps
            // the clear colour.
            LOG_WARN("An exported flipbook cell is empty (%d x %d pixels); it is not rendered", job.size[0],
                     job.size[1]);
            // The node is still counted below, so the next frame moves on to the next cell.
            continue;
        }
        if (!render_job(state, ctx, job, inputs.project_time)) return false;
    }

    // The read-backs below wait for the renders; finishing them here keeps
    // the render time out of the write time.
    if (!jobs.empty()) glFinish();
    // Nothing of a frame whose dispatches the driver cut is handed over: the
    // driver starts the run again.
    const bool any_due = std::any_of(state.image_nodes.begin(), state.image_nodes.end(), [&](Node* node) {
        return should_export_frame(simulation, *graph::node_cast<Node_Export_Image>(node));
    });
    // Returns before any counter is raised. The result is true because a cut frame is not an
    // export failure; the caller learns of it from the state. With no node due, the dispatches are
    // not settled here.
    if (any_due && export_frame_cut(state, simulator::settle_balanced_dispatches(ctx))) return true;
    const double write_start = platform::unix_time_seconds();
    struct Write_Time {
        Export_State& state;
        double start;
        // Runs on each return below, failures included. With a writer this covers the read-back
        // and the hand-over, not the encoding done on the other thread.
        ~Write_Time() { state.write_seconds += platform::unix_time_seconds() - start; }
    } write_time{state, write_start};
    for (Node* node : state.image_nodes) {
        auto* image = graph::node_cast<Node_Export_Image>(node);
        if (!should_export_frame(simulation, *image)) continue;
        // Raised after this node's own due test and before the completion test and file number
        // below, both of which expect the current frame to be included.
        image->num_exported_frames += 1;
        const int64_t frames = graph::whole_number(image->unbounded_num_frames);
        bool due = true;
        int64_t frame_number = -1;
        if (image->export_mode == graph::Export_Image_Mode::Flipbook) {
            // The sheet is complete with the run's last frame: min(frames, cells).
            due = image->num_exported_frames >= graph::node_export_image_frame_count(image);
        } else if (frames > 1) {
            // Numbers start at 0 because the count was just raised: the first frame has count 1
            // and number 0. Flipbooks and single-frame sequences keep -1.
            frame_number = image->num_exported_frames - 1;
        }
        const std::string filename =
            image->filepath.empty() ? std::string() : export_node_file_path(node, frame_number, inputs.names);
        // An unfinished flipbook stops here, counted but not written. A sheet of 8 cells in a run
        // of 20 frames goes on to be written at the eighth.
        if (!due) continue;
        // The mode is zero-based, so value 0 exports one channel and value 3 exports four.
        const int32_t components = int32_t(image->export_component_mode) + 1;
        std::string reason;
        bool written = false;
        // A name with an unknown extension takes the direct path even when there is a writer, so
        // that write_image rejects it now and the run stops on this frame.
        if (inputs.writer && image_file_type(filename) != Image_File_Type::None) {
            // Read back here; encoded and written on the writer thread,
            // which reports a failure later.
            Export_Write_Job job;
            job.kind = Export_Write_Kind::Image;
            job.path = filename;
            job.frame = state.frames_done;
            // The job owns its pixels, so later frames can draw into the output image while the
            // writer is still encoding this one.
            written = read_image_pixels(get_output_image(state, node->id), image_file_type(filename), components,
                                        job.image);
            if (!written) reason = "the image could not be encoded";
            else submit_export_write(*inputs.writer, std::move(job));
        } else {
            simulator::Profile_Zone write_zone(ctx.profiler, "Export: Write Image", MV_HERE);
            written = write_image(filename, get_output_image(state, node->id), components, &reason);
        }
        if (!written) {
            LOG_ERROR("Could not write the exported image %s: %s", filename.c_str(), reason.c_str());
            // Kept in state besides the log entry, so the run's owner can report why it stopped.
            // Files already written or submitted for earlier nodes are not taken back.
            state.write_error = "\"" + filename + "\": " + reason;
            return false;
        }
    }
    return true;
}

} // namespace app
