/*
 * Finds the image a backplate needs at a given time, decodes it on the CPU, uploads it to
 * Backplate_Texture and composites it into a target with a compute dispatch. render_backplate
 * drives this: backplate_load compares the wanted marker with the one stored in the settings, and
 * only a difference leads to decoding and upload, while the dispatch runs on every call. Decoded
 * pixels pass from decoder to uploader in a Decoded_Image, which load_backplate_image must
 * release. The texture and the marker persist between frames, so an unchanged plate costs no file
 * access. The flat colour path shares only the dispatch size and the in-place binding of the
 * target.
 */
#include "simulator/render_backplate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <epoxy/gl.h>

#include "base/context.h"
#include "exr/exr.h"
#include "platform/platform.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO // images come from memory, read through the regular-file open
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace simulator {

namespace {

using N = Texture_Name;

// A single image or one frame of a sequence, as the decoders deliver it.
struct Decoded_Image {
    // Owned by whoever receives the struct, as there is no destructor. load_backplate_image frees
    // it with the function that matches the decoder.
    void* pixels = nullptr; // malloc'ed by the decoder
    int32_t width = 0, height = 0, channels = 0;
    // Selects the pixel type of the upload: half floats for EXR, unsigned bytes for stb_image.
    bool half_floats = false;
    std::string why; // without pixels: what was wrong, when known
};

// The comparison is case-sensitive, so "plate.EXR" goes to stb_image.
bool is_exr_path(std::string_view path) {
    const size_t dot = path.rfind('.');
    return dot != std::string_view::npos && path.substr(dot + 1) == "exr";
}

// The file and the decoded pixels are bounded alike (as EXR backplates).
constexpr int64_t MAX_IMAGE_BYTES = exr::max_read_bytes;

// stb_image delivers the bottom row first, as the textures expect. The
// file is read through the program's regular-file open (a named pipe
// would hold the render for good), and its size and its pixels' are
// checked before anything is decoded.
Decoded_Image decode_stb(const std::string& path) {
    Decoded_Image d;
    std::string bytes;
    // Asking for one byte more than the limit tells a file of exactly the limit, which is
    // accepted, from a longer one.
    if (!platform::read_file_prefix(path, size_t(MAX_IMAGE_BYTES) + 1, bytes, &d.why)) return d;
    if (int64_t(bytes.size()) > MAX_IMAGE_BYTES) {
        d.why = base::format("it is larger than %lld bytes", (long long)MAX_IMAGE_BYTES);
        return d;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = int(bytes.size());
    int w = 0, h = 0, n = 0;
    // `why` stays empty here, so the caller logs the failure without a reason.
    if (!stbi_info_from_memory(data, length, &w, &h, &n)) return d;
    const int wanted = n >= 3 ? 0 : 4; // grey and grey with alpha become RGBA
    // A decoded pixel takes up to four bytes, hence the limit divided by 4. The product is formed
    // in 64 bits because two large int sides could overflow.
    if (w < 1 || h < 1 || int64_t(w) * int64_t(h) > MAX_IMAGE_BYTES / 4) {
        d.why = base::format("it claims %d x %d pixels", w, h);
        return d;
    }
    // The flip flag belongs to the thread and outlives the call, so it is reset right after
    // decoding to leave other stb_image loads on this thread unflipped.
    stbi_set_flip_vertically_on_load_thread(1);
    int got = 0;
    d.pixels = stbi_load_from_memory(data, length, &w, &h, &got, wanted);
    stbi_set_flip_vertically_on_load_thread(0);
    if (!d.pixels) return d;
    // `got` reports the channels in the file, not those delivered: a grey image gives 1 although
    // its pixels were expanded to 4. The requested count therefore wins when there is one.
    d.width = w, d.height = h, d.channels = wanted ? wanted : got;
    return d;
}

Decoded_Image decode_exr(const std::string& path) {
    Decoded_Image d;
    int32_t w = 0, h = 0, n = 0;
    d.pixels = exr::exr_read(path.c_str(), &w, &h, &n);
    if (d.pixels) d.width = w, d.height = h, d.channels = n, d.half_floats = true;
    return d;
}

// Replaces Backplate_Texture with a chain of the image's size and format
// when they differ, then uploads the pixels into its slot 0.
void upload_backplate(Simulator_Context& ctx, const Decoded_Image& image, Internal_Texture_Format format) {
    Texture_Swap_Chain& chain = ctx.textures[size_t(N::Backplate_Texture)];
    // Frames of a sequence that share size and format reuse the texture. A length of 0 means no
    // chain exists yet, so there is nothing to delete.
    if (chain.internal != format || chain.size[0] != uint32_t(image.width) || chain.size[1] != uint32_t(image.height) ||
        chain.length == 0) {
        if (chain.length != 0) delete_texture_chain(chain);
        chain = make_texture_chain(N::Backplate_Texture, format, image.width, image.height, 0, Swap_Chain_Size::Single,
                                   true, Texture_Addressing_Mode::Border, false);
    }
    const GLenum layout = image.channels == 1   ? GL_RED
                          : image.channels == 2 ? GL_RG
                          : image.channels == 3 ? GL_RGB
                                                : GL_RGBA;
    // Decoded rows are tightly packed. An RGB8 row of 5 pixels has 15 bytes, and GL's default
    // alignment of 4 would step 16 and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTextureSubImage2D(GLuint(get_texture_chain_handle(chain, 0)), 0, 0, 0, image.width, image.height, layout,
                        image.half_floats ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE, image.pixels);
}

Int3 image_extent(const Simulator_Context& ctx) {
    return {int32_t(ctx.settings.image_size[0]), int32_t(ctx.settings.image_size[1]), 0};
}

} // namespace

std::string image_sequence_frame_path(std::string_view path, int64_t offset) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return {};
    const std::string_view stem = path.substr(0, dot), extension = path.substr(dot + 1);
    size_t first = stem.size();
    while (first > 0 && stem[first - 1] >= '0' && stem[first - 1] <= '9') first--;
    const size_t digits = stem.size() - first;
    // Eighteen digits stay below the 64-bit maximum, so the accumulation below cannot overflow;
    // only adding the offset needs a check.
    if (digits == 0 || digits > 18) return std::string(path);
    int64_t value = 0;
    for (size_t i = first; i < stem.size(); i++) value = value * 10 + (stem[i] - '0');
    int64_t frame = 0;
    if (__builtin_add_overflow(value, offset, &frame)) return std::string(path);
    const std::string prefix(stem.substr(0, first));
    // The digit count is a minimum width: "plate_99.png" with offset 1 gives "plate_100.png". The
    // extension is a view without a terminator, so its length is passed along.
    return base::format("%s%0*lld.%.*s", prefix.c_str(), int(digits), (long long)frame, int(extension.size()),
                        extension.data());
}

int64_t backplate_frame_index(double time, int64_t frame_rate, int64_t first_frame, int64_t file_count) {
    // The product stays far inside the 64-bit range before it is truncated.
    const double frames = std::clamp(std::trunc(time * double(frame_rate)), -1e15, 1e15);
    // Both operands lie within 1e15, so the subtraction cannot overflow. At 2.5 s, rate 24 and
    // first frame 10 this is 60 - 10 = 50; with 40 files the clamp below gives 39.
    int64_t i = int64_t(frames) - std::clamp<int64_t>(first_frame, -int64_t(1e15), int64_t(1e15));
    // The inner max keeps the upper bound at 0 for an empty sequence, since std::clamp needs
    // ordered bounds.
    return std::clamp<int64_t>(i, 0, std::max<int64_t>(0, file_count - 1));
}

Backplate_Load backplate_load(const Backplate_Values& b, double time) {
    Backplate_Load l;
    const int64_t i = backplate_frame_index(time, b.backplate_frame_rate, b.backplate_first_frame, b.backplate_file_count);
    l.marker = b.animated_backplate ? i : 1;
    l.load = b.backplate_current_frame != l.marker;
    if (l.load)
        l.path = b.animated_backplate ? image_sequence_frame_path(b.backplate_filename, i) : b.backplate_filename;
    return l;
}

Internal_Texture_Format backplate_texture_format(bool exr, int32_t channels) {
    using F = Internal_Texture_Format;
    // Two channels are the program's own RG exports.
    if (exr)
        return channels == 1   ? F::R16F
               : channels == 2 ? F::RG16F
               : channels == 3 ? F::RGB16F
               : channels == 4 ? F::RGBA16F
                               : F::Invalid;
    return channels == 3 ? F::RGB8 : channels == 4 ? F::RGBA8 : F::Invalid;
}

Vec2 backplate_scale(float camera_aspect, float panel_aspect) {
    // One factor is 1 and the other at least 1: camera aspect 2 on a panel of aspect 1 gives (1,
    // 2), the reverse (2, 1). Both aspects must be nonzero.
    if (camera_aspect > panel_aspect) return {1.0f, camera_aspect / panel_aspect};
    return {panel_aspect / camera_aspect, 1.0f};
}

bool load_backplate_image(Simulator_Context& ctx, const std::string& path) {
    const bool exr = is_exr_path(path);
    Decoded_Image image = exr ? decode_exr(path) : decode_stb(path);
    if (!image.pixels) {
        if (image.why.empty()) LOG_WARN("Cannot read the backplate image '%s'", path.c_str());
        else LOG_WARN("Cannot read the backplate image '%s': %s", path.c_str(), image.why.c_str());
        return false;
    }
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    const Internal_Texture_Format format = backplate_texture_format(exr, image.channels);
    // Checked before the upload touches the chain, so a rejected image leaves the previous texture
    // in place.
    bool ok = format != Internal_Texture_Format::Invalid && image.width > 0 && image.height > 0 &&
              image.width <= max_size && image.height <= max_size;
    if (ok) upload_backplate(ctx, image, format);
    else
        LOG_WARN("The backplate image '%s' (%d x %d, %d channels) cannot be shown", path.c_str(), int(image.width),
                 int(image.height), int(image.channels));
    if (exr) std::free(image.pixels);
    else stbi_image_free(image.pixels);
    return ok;
}

void render_backplate(Simulator_Context& ctx, Texture_Name target, double time) {
    Profile_Zone zone(ctx.profiler, "Render: Backplates", MV_HERE);
    Simulation_Settings_Block& s = ctx.settings;
    const Backplate_Load l = backplate_load(s.backplate, time);
    if (l.load) {
        // An upload from the CPU: the barriers kept back go first.
        const Passes_That_Draw uploading(ctx);
        // Set first, so a file that fails is not retried every frame.
        s.backplate.backplate_current_frame = l.marker;
        // The result is not needed: after a failure the dispatch still runs with whatever
        // Backplate_Texture holds.
        load_backplate_image(ctx, l.path);
    }
    constexpr Program_Type p = Program_Type::Render_Backplate;
    // The target slot is bound both for sampling and as the output image, so the composite happens
    // in place without a second slot.
    const Texture_Ref sampled[] = {{N::Backplate_Texture, 0}, {target, 0}};
    const Texture_Ref images[] = {{target, 0}};
    bind_textures(ctx, sampled, images);
    set_uniform_i32(ctx, p, "frame_count", int32_t(s.render_values.frame_count));
    set_uniform_i32(ctx, p, "frame_oddness", int32_t(s.render_values.frame_oddness));
    set_uniform_f32(ctx, p, "aspect_ratio", s.camera_aspect);
    set_uniform_vec2(ctx, p, "scale", backplate_scale(s.camera_aspect, s.viewport_aspect));
    // The dispatch covers image_size, the size resize_render_textures gives Render_Final, not the
    // size of the plate.
    dispatch_compute(ctx, p, image_extent(ctx), Gpu_Writes::Images);
}

// Keeps no state between calls: the colour goes in as a uniform, and each call blends again over
// what the target then holds.
void render_backcolor(Simulator_Context& ctx, Texture_Name target, Vec4 color) {
    Profile_Zone zone(ctx.profiler, "Render: Backcolor", MV_HERE);
    constexpr Program_Type p = Program_Type::Render_Backcolor;
    const Texture_Ref sampled[] = {{target, 0}};
    const Texture_Ref images[] = {{target, 0}};
    bind_textures(ctx, sampled, images);
    set_uniform_vec4(ctx, p, "color", color);
    dispatch_compute(ctx, p, image_extent(ctx), Gpu_Writes::Images);
}

} // namespace simulator
