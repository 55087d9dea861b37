/*
 * Turns encoded pictures into pixel buffers and makes blank ones, with stb_image compiled
 * privately into this source. The buffers have two owners: an Image holds memory from its
 * allocator and goes back through destroy_image, while decode_rgba hands out stb_image's own
 * buffer, which goes back through free_decoded_pixels. The flip setting lives inside stb_image and
 * has to be set before the decodes it should affect.
 */
#include "qui2/renderer/image.h"

#include <cstring>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace qui2 {

Image create_image_from_file_data(std::span<const uint8_t> bytes, base::Allocator allocator) {
    Image image;
    image.allocator = allocator;
    // stb_image takes the length as an int, so a larger input is refused before the cast could
    // change its value.
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return image;
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 0);
    if (!pixels) return image;
    if (channels < 1 || channels > 4) {
        stbi_image_free(pixels);
        return image;
    }
    size_t size = size_t(w) * size_t(h) * size_t(channels);
    // The pixels are copied out of stb_image's buffer so that destroy_image can release them
    // through the image's allocator.
    image.data = static_cast<uint8_t*>(base::mem_alloc(allocator, size, 16));
    if (image.data) {
        std::memcpy(image.data, pixels, size);
        image.width = w;
        image.height = h;
        image.channels = Channel_Kind(channels);
        image.size = size;
    }
    stbi_image_free(pixels);
    return image;
}

Image create_image_blank(int32_t width, int32_t height, Channel_Kind channels, base::Allocator allocator) {
    Image image;
    image.allocator = allocator;
    // Widened before multiplying: 50000 x 50000 x 4 is 10000000000 bytes, which a 32-bit product
    // cannot hold.
    size_t size = size_t(width) * size_t(height) * channel_count(channels);
    image.data = static_cast<uint8_t*>(base::mem_alloc(allocator, size, 16));
    // Zeroed by the allocator: the pages of a large picture nothing has
    // drawn into yet stay untouched.
    MV_ASSERT(image.data != nullptr || size == 0, "out of memory for a %d x %d image", width, height);
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.size = size;
    return image;
}

// Clearing the pointer makes a second call harmless. Width, height and channels keep their values.
void destroy_image(Image& image) {
    if (image.data) base::mem_free(image.allocator, image.data);
    image.data = nullptr;
    image.size = 0;
}

void set_flip_vertically_on_load(bool flip) { stbi_set_flip_vertically_on_load(flip ? 1 : 0); }

uint8_t* decode_rgba(std::span<const uint8_t> bytes, int32_t* width, int32_t* height, int32_t* file_channels) {
    int w = 0, h = 0, n = 0;
    *width = *height = *file_channels = 0;
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return nullptr;
    // The pixel buffer holds w * h * 4 bytes even when n reports 3 or fewer channels.
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
    if (!pixels) return nullptr;
    *width = w;
    *height = h;
    *file_channels = n;
    return pixels;
}

bool read_image_size(std::span<const uint8_t> bytes, int32_t* width, int32_t* height, int32_t* file_channels) {
    int w = 0, h = 0, n = 0;
    *width = *height = *file_channels = 0;
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX)) return false;
    if (!stbi_info_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n)) return false;
    *width = w;
    *height = h;
    *file_channels = n;
    return true;
}

void free_decoded_pixels(uint8_t* pixels) { stbi_image_free(pixels); }

} // namespace qui2
