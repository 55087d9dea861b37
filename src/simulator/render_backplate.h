#pragma once
// What stands behind a finished image: the camera's backplate (a still image
// or a numbered image sequence, PNG, JPEG and the other stb formats, or EXR)
// and the flat background colour of the layer captures. Both blend in linear
// light over the gamma-encoded, premultiplied image and write it back.

#include <cstdint>
#include <string>
#include <string_view>

#include "simulator/context.h"
#include "simulator/shader.h"
#include "simulator/texture.h"

namespace simulator {

// The name of the frame `offset` frames after the one `path` names: the run
// of digits that ends the stem grows by `offset`, zero-padded to at least
// its length ("plate_0007.png", 5: "plate_0012.png"). A stem without such
// a run gives the path unchanged, a path without "." the empty string. A
// run too long for a 64-bit number, or a sum that overflows, also leaves
// the path unchanged.
std::string image_sequence_frame_path(std::string_view path, int64_t offset);

// The file index of the backplate sequence at `time`: trunc(time x rate)
// minus the first frame, clamped to 0 .. file count - 1.
int64_t backplate_frame_index(double time, int64_t frame_rate, int64_t first_frame, int64_t file_count);

// Whether the backplate must be (re)loaded this frame, the file and the
// marker it leaves in `backplate_current_frame`. An animated plate is loaded
// when the frame index changes (marker: the index), a still one once
// (marker 1); a marker of -1 forces a load.
struct Backplate_Load {
    bool load = false;
    int64_t marker = 0;
    std::string path;
};
Backplate_Load backplate_load(const Backplate_Values& backplate, double time);

// The texture format of a decoded backplate: EXR 1 to 4 channels as
// R16F, RG16F, RGB16F, RGBA16F; other images 3 or 4 channels as RGB8, RGBA8;
// Invalid for anything else.
Internal_Texture_Format backplate_texture_format(bool exr, int32_t channels);

// The zoom about the centre that maps the camera frame of aspect A onto the
// panel of aspect P: (1, A / P) when A > P, else (P / A, 1).
Vec2 backplate_scale(float camera_aspect, float panel_aspect);

// Decodes `path` (EXR when its extension is exactly "exr", else stb_image;
// one- and two-channel images become four channels) into Backplate_Texture,
// replacing the chain when its size or format differs. False, with the
// texture unchanged and a log line, when the file cannot be read.
bool load_backplate_image(Simulator_Context& ctx, const std::string& path);

// Loads the frame the backplate values and `time` ask for (see
// backplate_load) and composites the plate behind slot 0 of `target`.
void render_backplate(Simulator_Context& ctx, Texture_Name target, double time);

// Composites the flat colour `color` (rgb) behind slot 0 of `target`.
void render_backcolor(Simulator_Context& ctx, Texture_Name target, Vec4 color);

} // namespace simulator
