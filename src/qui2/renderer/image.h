#pragma once
// Decoded pictures in main memory. Pixels are 8 bits per channel, channels
// interleaved red, green, blue, alpha, rows tightly packed one after the
// other; row 0 is the row a texture upload places at v = 0.
//
// Decoding goes through stb_image. Once the UI renderer has set itself up
// (`set_flip_vertically_on_load(true)` during its first frame) every
// picture decoded here arrives bottom row first, so row 0 is the picture's
// bottom row and v = 1 its top edge; the flip is never switched off.

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/context.h"

namespace qui2 {

// The value is the channel count.
enum class Channel_Kind : int32_t { None = 0, R = 1, RG = 2, RGB = 3, RGBA = 4 };

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    Channel_Kind channels = Channel_Kind::None;
    uint8_t* data = nullptr;
    size_t size = 0;            // bytes in data
    base::Allocator allocator;  // of data, when the image owns it
};

inline size_t channel_count(Channel_Kind kind) { return size_t(kind); }

// Decodes an encoded picture (PNG, JPEG, ...) in its own channel count.
// A picture that does not decode gives an image with `channels` None and no
// data; the caller tests it.
Image create_image_from_file_data(std::span<const uint8_t> bytes, base::Allocator allocator = base::context().allocator);
// width x height pixels of `channels`, all zero.
Image create_image_blank(int32_t width, int32_t height, Channel_Kind channels,
                         base::Allocator allocator = base::context().allocator);
void destroy_image(Image& image);

// stb_image's flip on load, for every decode in the process from now on.
void set_flip_vertically_on_load(bool flip);

// Decodes a picture forcing four channels; the pixels come from stb_image
// and are released with `free_decoded_pixels`. Null when it does not decode;
// `file_channels` receives the channel count the file itself reports.
uint8_t* decode_rgba(std::span<const uint8_t> bytes, int32_t* width, int32_t* height, int32_t* file_channels);
// The size and the file's channel count from the picture's header alone,
// without decoding it; false when the header does not read.
bool read_image_size(std::span<const uint8_t> bytes, int32_t* width, int32_t* height, int32_t* file_channels);
void free_decoded_pixels(uint8_t* pixels);

} // namespace qui2
